#pragma once

#include "CCNode.h"
#include "CCProtocols.h"
#include "CCTouchDelegateProtocol.h"
#include "HostAccelerometer.h"
#include "ccTypes.h"

#include <initializer_list>
#include <vector>

// A window-sized node that can take touches and accelerometer samples. Both
// switches only take effect while the layer is in the running scene: the
// layer registers when it enters and unregisters when it leaves, so a layer
// that is not on screen never hears of input. That holds whatever a
// subclass's own onEnter or onExit does to the tree before or after calling
// the layer's: the layer is registered once, exactly while it runs.
class CCLayer : public CCNode,
                public CCStandardTouchDelegate,
                public CCTargetedTouchDelegate,
                public host::AccelerometerDelegate {
public:
    bool init() override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    // Registers as a standard delegate at priority 0; layers that want single
    // touches override it and register as targeted delegates.
    virtual void registerWithTouchDispatcher();

    bool isTouchEnabled() const { return isTouchEnabled_; }
    virtual void setIsTouchEnabled(bool enabled);
    bool isAccelerometerEnabled() const { return isAccelerometerEnabled_; }
    virtual void setIsAccelerometerEnabled(bool enabled);

    // Layers registered as targeted delegates must override this.
    bool ccTouchBegan(host::Touch* touch, host::TouchEvent* event) override;

    // The accelerometer's samples; layers that tilt override it.
    void accelerometer(host::Accelerometer*, const host::Acceleration&) override {}

protected:
    bool isTouchEnabled_ = false;
    bool isAccelerometerEnabled_ = false;

private:
    // Registers with the touch dispatcher or removes the layer, once each:
    // an onEnter that finds the layer registered (its own onExit override
    // put it back on a running tree, which entered it) registers it no
    // second time.
    void setTouchRegistered(bool registered);
    bool touchRegistered_ = false;
};

// A layer filled with one colour, with an opacity and a blend function.
class CCLayerColor : public CCLayer, public CCRGBAProtocol, public CCBlendProtocol {
public:
    template <std::derived_from<CCLayerColor> T>
    static T* layerWithColor(ccColor4B color, float width, float height)
    {
        return made<T>([&](T* l) { return l->initWithColor(color, width, height); });
    }
    template <std::derived_from<CCLayerColor> T>
    static T* layerWithColor(ccColor4B color) { return made<T>([&](T* l) { return l->initWithColor(color); }); }
    virtual bool initWithColor(ccColor4B color, float width, float height);
    virtual bool initWithColor(ccColor4B color);

    void setContentSize(CGSize size) override;
    void draw() override;

    void changeWidth(float width, float height);
    void changeWidth(float width);
    void changeHeight(float height);

    ccColor3B color() const override { return color_; }
    void setColor(ccColor3B color) override;
    GLubyte opacity() const override { return opacity_; }
    void setOpacity(GLubyte opacity) override;
    ccBlendFunc blendFunc() const override { return blendFunc_; }
    void setBlendFunc(ccBlendFunc blendFunc) override { blendFunc_ = blendFunc; }

    // The corners as drawn: bottom-left, bottom-right, top-left, top-right.
    const GLfloat* squareVertices() const { return squareVertices_; }
    const GLubyte* squareColors() const { return squareColors_; }

protected:
    virtual void updateColor();

    GLubyte opacity_ = 0;
    ccColor3B color_;
    GLfloat squareVertices_[8] = {};
    GLubyte squareColors_[16] = {};
    ccBlendFunc blendFunc_;
};

// A colour layer shaded from its colour (the start) to an end colour along a
// direction.
class CCLayerGradient : public CCLayerColor {
public:
    template <std::derived_from<CCLayerGradient> T>
    static T* layerWithColor(ccColor4B start, ccColor4B end)
    {
        return made<T>([&](T* l) { return l->initWithColor(start, end); });
    }
    template <std::derived_from<CCLayerGradient> T>
    static T* layerWithColor(ccColor4B start, ccColor4B end, CGPoint vector)
    {
        return made<T>([&](T* l) { return l->initWithColor(start, end, vector); });
    }
    virtual bool initWithColor(ccColor4B start, ccColor4B end);
    virtual bool initWithColor(ccColor4B start, ccColor4B end, CGPoint vector);
    using CCLayerColor::initWithColor;

    ccColor3B startColor() const { return color_; }
    void setStartColor(ccColor3B color) { setColor(color); }
    ccColor3B endColor() const { return endColor_; }
    void setEndColor(ccColor3B color);
    GLubyte startOpacity() const { return startOpacity_; }
    void setStartOpacity(GLubyte opacity);
    GLubyte endOpacity() const { return endOpacity_; }
    void setEndOpacity(GLubyte opacity);
    CGPoint vector() const { return vector_; }
    void setVector(CGPoint vector);

protected:
    void updateColor() override;

    ccColor3B endColor_;
    GLubyte startOpacity_ = 0;
    GLubyte endOpacity_ = 0;
    CGPoint vector_ = CGPointZero;
};

// Shows one of several layers at a time.
class CCMultiplexLayer : public CCLayer {
public:
    // The layers in order, up to the first null entry.
    template <std::derived_from<CCMultiplexLayer> T>
    static T* layerWithLayers(std::initializer_list<CCLayer*> layers)
    {
        return made<T>([&](T* l) { return l->initWithLayers(layers); });
    }
    virtual bool initWithLayers(std::initializer_list<CCLayer*> layers);

    void switchTo(unsigned int n);
    // Switches and lets go of the layer shown until now: its slot stays empty.
    void switchToAndReleaseMe(unsigned int n);

    unsigned int enabledLayer() const { return enabledLayer_; }
    std::size_t layerCount() const { return layers_.size(); }
    CCLayer* layerAt(std::size_t i) const { return i < layers_.size() ? layers_[i].get() : nullptr; }

protected:
    void checkTarget(unsigned int n, bool releasingShown) const;

    unsigned int enabledLayer_ = 0;
    std::vector<RefPtr<CCLayer>> layers_;  // an empty slot: released by switchToAndReleaseMe
};
