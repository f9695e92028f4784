#pragma once

#include "CCLayer.h"
#include "RefPtr.h"

#include <string>

class CCSprite;

// A horizontal slider for values 0 to 1: a bar and a round knob that follows
// the finger inside the slider's 240 x 45 area, or glides 6 points per drawn
// frame to a value set by code. The knob's x in the slider's own space,
// 22 to 218, stands for the value (x - 22) / 196.
class SliderControl : public CCLayer {
public:
    static constexpr float kMinX = 22;
    static constexpr float kMaxX = 218;
    static constexpr float kGlideStep = 6;

    static SliderControl* sliderWithPosition(CGPoint position, const std::string& name);
    bool initWithPosition(CGPoint position, const std::string& name);

    float value() const;
    // No limit: the knob moves there at the next draw.
    void setValue(float v);
    void animateSliderToValue(float v);
    void setSliderOpacity(GLubyte opacity);
    CGRect rect() const;

    const std::string& sliderName() const { return sliderName_; }
    void setSliderName(const std::string& name) { sliderName_ = name; }
    CCSprite* sliderBar() const { return sliderBar_; }
    CCSprite* sliderCircle() const { return sliderCircle_; }
    bool animatingToValue() const { return animatingToValue_; }
    float targetValueToAnimateTo() const { return targetValueToAnimateTo_; }
    // The knob's x in the slider's space.
    float knobX() const { return value_; }

    void draw() override;
    // Ahead of every other handler, claiming every touch, swallowing none.
    void registerWithTouchDispatcher() override;
    bool ccTouchBegan(host::Touch* touch, host::TouchEvent* event) override;
    void ccTouchMoved(host::Touch* touch, host::TouchEvent* event) override;
    void ccTouchEnded(host::Touch*, host::TouchEvent*) override {}
    void ccTouchCancelled(host::Touch*, host::TouchEvent*) override {}

private:
    RefPtr<CCSprite> sliderBar_;
    RefPtr<CCSprite> sliderCircle_;
    float value_ = kMinX;
    std::string sliderName_;
    bool animatingToValue_ = false;
    float targetValueToAnimateTo_ = 0;
};
