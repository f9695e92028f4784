#pragma once

#include "CCNode.h"
#include "CCProtocols.h"
#include "ccTypes.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

// What a menu item calls when it is activated: a method of a target object,
// taking the item as its sender or nothing. The item holds no reference to
// its target.
class CCMenuItemSelector {
public:
    CCMenuItemSelector() = default;
    CCMenuItemSelector(SEL_MenuHandler withSender) : withSender_(std::move(withSender)) {}
    CCMenuItemSelector(SEL_CallFunc plain) : plain_(std::move(plain)) {}

    bool isNull() const { return withSender_.isNull() && plain_.isNull(); }
    void operator()(Object* target, Object* sender) const
    {
        if (withSender_) withSender_(target, sender);
        else if (plain_) plain_(target);
    }

private:
    SEL_MenuHandler withSender_;
    SEL_CallFunc plain_;
};

// A button of a menu: a node with a callback, an enabled flag and a selected
// flag. The menu calls selected() while a finger is on it, unselected() when
// the finger leaves or lifts, and activate() when it lifts on it.
class CCMenuItem : public CCNode {
public:
    // A callable that receives the item as its sender.
    using Block = std::function<void(Object* sender)>;

    template <std::derived_from<CCMenuItem> T>
    static T* itemWithTarget(Object* target, CCMenuItemSelector selector)
    {
        return made<T>([&](T* i) { return i->initWithTarget(target, selector); });
    }
    template <std::derived_from<CCMenuItem> T>
    static T* itemWithBlock(Block block) { return made<T>([&](T* i) { return i->initWithBlock(std::move(block)); }); }

    // Refused: an item is made with its callback.
    bool init() override;
    virtual bool initWithTarget(Object* target, CCMenuItemSelector selector);
    virtual bool initWithBlock(Block block);

    virtual void selected();
    virtual void unselected();
    // Runs the callback when enabled.
    virtual void activate();
    virtual void setIsEnabled(bool enabled);
    virtual bool isEnabled() const { return isEnabled_; }
    // Where the item lies in its parent, in points.
    virtual CGRect rect();
    virtual bool isSelected() const { return isSelected_; }
    // The frame a tap last activated this item in (CCMenu acts on one tap
    // an item per frame).
    uint64_t tappedInFrame() const { return tappedInFrame_; }
    void setTappedInFrame(uint64_t frame) { tappedInFrame_ = frame; }

protected:
    Object* target_ = nullptr;  // not retained
    CCMenuItemSelector selector_;
    Block block_;
    bool isEnabled_ = true;
    bool isSelected_ = false;
    uint64_t tappedInFrame_ = UINT64_MAX;  // none yet
};

// An item showing one of three image nodes: normal, selected (optional) and
// disabled (optional). The images are children of the item.
class CCMenuItemSprite : public CCMenuItem, public CCRGBAProtocol {
public:
    template <std::derived_from<CCMenuItemSprite> T>
    static T* itemFromNormalSprite(CCNode* normal, CCNode* selected)
    {
        return itemFromNormalSprite<T>(normal, selected, nullptr, nullptr, CCMenuItemSelector());
    }
    template <std::derived_from<CCMenuItemSprite> T>
    static T* itemFromNormalSprite(CCNode* normal, CCNode* selected, Object* target, CCMenuItemSelector selector)
    {
        return itemFromNormalSprite<T>(normal, selected, nullptr, target, std::move(selector));
    }
    template <std::derived_from<CCMenuItemSprite> T>
    static T* itemFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled, Object* target,
                                   CCMenuItemSelector selector)
    {
        return made<T>([&](T* i) { return i->initFromNormalSprite(normal, selected, disabled, target, selector); });
    }
    template <std::derived_from<CCMenuItemSprite> T>
    static T* itemFromNormalSprite(CCNode* normal, CCNode* selected, Block block)
    {
        return itemFromNormalSprite<T>(normal, selected, nullptr, std::move(block));
    }
    template <std::derived_from<CCMenuItemSprite> T>
    static T* itemFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled, Block block)
    {
        return made<T>([&](T* i) { return i->initFromNormalSprite(normal, selected, disabled, std::move(block)); });
    }
    virtual bool initFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled, Object* target,
                                      CCMenuItemSelector selector);
    virtual bool initFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled, Block block);

    CCNode* normalImage() const { return normalImage_; }
    virtual void setNormalImage(CCNode* image);
    CCNode* selectedImage() const { return selectedImage_; }
    virtual void setSelectedImage(CCNode* image);
    CCNode* disabledImage() const { return disabledImage_; }
    virtual void setDisabledImage(CCNode* image);

    ccColor3B color() const override;
    void setColor(ccColor3B color) override;
    GLubyte opacity() const override;
    void setOpacity(GLubyte opacity) override;

    void selected() override;
    void unselected() override;
    void setIsEnabled(bool enabled) override;

protected:
    void replaceImage(CCNode*& slot, CCNode* image, bool visible);

    CCNode* normalImage_ = nullptr;    // children
    CCNode* selectedImage_ = nullptr;
    CCNode* disabledImage_ = nullptr;
};

// A sprite item made from image files.
class CCMenuItemImage : public CCMenuItemSprite {
public:
    template <std::derived_from<CCMenuItemImage> T>
    static T* itemFromNormalImage(const std::string& normal, const std::string& selected)
    {
        return itemFromNormalImage<T>(normal, selected, std::string(), nullptr, CCMenuItemSelector());
    }
    template <std::derived_from<CCMenuItemImage> T>
    static T* itemFromNormalImage(const std::string& normal, const std::string& selected, Object* target,
                                  CCMenuItemSelector selector)
    {
        return itemFromNormalImage<T>(normal, selected, std::string(), target, std::move(selector));
    }
    template <std::derived_from<CCMenuItemImage> T>
    static T* itemFromNormalImage(const std::string& normal, const std::string& selected, const std::string& disabled)
    {
        return itemFromNormalImage<T>(normal, selected, disabled, nullptr, CCMenuItemSelector());
    }
    template <std::derived_from<CCMenuItemImage> T>
    static T* itemFromNormalImage(const std::string& normal, const std::string& selected, const std::string& disabled,
                                  Object* target, CCMenuItemSelector selector)
    {
        return made<T>([&](T* i) { return i->initFromNormalImage(normal, selected, disabled, target, selector); });
    }
    template <std::derived_from<CCMenuItemImage> T>
    static T* itemFromNormalImage(const std::string& normal, const std::string& selected, Block block)
    {
        return itemFromNormalImage<T>(normal, selected, std::string(), std::move(block));
    }
    template <std::derived_from<CCMenuItemImage> T>
    static T* itemFromNormalImage(const std::string& normal, const std::string& selected, const std::string& disabled,
                                  Block block)
    {
        return made<T>([&](T* i) { return i->initFromNormalImage(normal, selected, disabled, std::move(block)); });
    }
    // An empty name means no image for that slot; false when an image that
    // was named cannot be loaded.
    virtual bool initFromNormalImage(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, Object* target, CCMenuItemSelector selector);
    virtual bool initFromNormalImage(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, Block block);
};

// An item that shows one of several sub-items and steps to the next each
// time it is activated.
class CCMenuItemToggle : public CCMenuItem, public CCRGBAProtocol {
public:
    // The sub-items in order, up to the first null entry; at least one.
    template <std::derived_from<CCMenuItemToggle> T>
    static T* itemWithTarget(Object* target, CCMenuItemSelector selector, std::initializer_list<CCMenuItem*> items)
    {
        return made<T>([&](T* i) { return i->initWithTarget(target, selector, items); });
    }
    template <std::derived_from<CCMenuItemToggle> T>
    static T* itemWithBlock(Block block, std::initializer_list<CCMenuItem*> items)
    {
        return made<T>([&](T* i) { return i->initWithBlock(std::move(block), items); });
    }
    virtual bool initWithTarget(Object* target, CCMenuItemSelector selector, std::initializer_list<CCMenuItem*> items);
    virtual bool initWithBlock(Block block, std::initializer_list<CCMenuItem*> items);

    unsigned int selectedIndex() const { return selectedIndex_; }
    virtual void setSelectedIndex(unsigned int index);
    CCMenuItem* selectedItem() const;
    CCArray* subItems() const { return subItems_; }
    // Must hold at least one menu item; the shown index is kept when the
    // new list is long enough, else it starts again at 0.
    virtual void setSubItems(CCArray* items);

    ccColor3B color() const override { return color_; }
    void setColor(ccColor3B color) override;
    GLubyte opacity() const override { return opacity_; }
    void setOpacity(GLubyte opacity) override;

    void selected() override;
    void unselected() override;
    void activate() override;
    void setIsEnabled(bool enabled) override;

    // Tag of the shown sub-item among the toggle's children.
    static constexpr int kCurrentItemTag = static_cast<int>(0xC0C05001);

protected:
    bool takeItems(std::initializer_list<CCMenuItem*> items);

    unsigned int selectedIndex_ = 0;
    RefPtr<CCArray> subItems_;
    GLubyte opacity_ = 0;
    ccColor3B color_;
};

namespace cc {
// The colour and opacity side of a menu item's image or label, or nullptr.
inline CCRGBAProtocol* rgbaOf(CCNode* node) { return dynamic_cast<CCRGBAProtocol*>(node); }
}  // namespace cc
