#pragma once

#include "CCLayer.h"
#include "CCMenuItem.h"

#include <initializer_list>
#include <vector>

// A menu takes single touches before every layer and hides those it claims.
inline constexpr int kCCMenuTouchPriority = -128;

enum {
    kCCMenuStateWaiting = 0,        // no touch tracked
    kCCMenuStateTrackingTouch = 1,  // a claimed touch is in progress
};

// A layer of menu items. A touch that begins on an enabled, visible item
// selects it; moving selects whichever item is under the finger; lifting
// deselects and activates the selected item. The menu also lays its items
// out in a column, a row or a grid, and passes opacity and colour on.
class CCMenu : public CCLayer, public CCRGBAProtocol {
public:
    // The items in order, up to the first null entry.
    template <std::derived_from<CCMenu> T>
    static T* menuWithItems(std::initializer_list<CCMenuItem*> items)
    {
        return made<T>([&](T* m) { return m->initWithItems(items); });
    }
    template <std::derived_from<CCMenu> T>
    static T* menuWithItems(const std::vector<CCMenuItem*>& items)
    {
        return made<T>([&](T* m) { return m->initWithItems(items); });
    }
    virtual bool initWithItems(std::initializer_list<CCMenuItem*> items);
    virtual bool initWithItems(const std::vector<CCMenuItem*>& items);
    // Refused: a menu is made with its items.
    bool init() override;

    // Only menu items may be added.
    void addChild(CCNode* child, int z, int tag) override;
    using CCLayer::addChild;
    // An item taken away while a finger is on it is first deselected and
    // forgotten, so the touch's later phases never reach it.
    void removeChild(CCNode* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // The hit test: the first visible, enabled item (lowest z first) under
    // the touch, or nullptr.
    virtual CCMenuItem* itemForTouch(host::Touch* touch);

    void registerWithTouchDispatcher() override;
    bool ccTouchBegan(host::Touch* touch, host::TouchEvent* event) override;
    void ccTouchMoved(host::Touch* touch, host::TouchEvent* event) override;
    void ccTouchEnded(host::Touch* touch, host::TouchEvent* event) override;
    void ccTouchCancelled(host::Touch* touch, host::TouchEvent* event) override;
    // Leaving the running tree, or switching touches off, deselects the
    // item of a touch in progress and forgets the last selected item.
    void setIsTouchEnabled(bool enabled) override;
    void onExit() override;

    void alignItemsVertically();
    void alignItemsVerticallyWithPadding(float padding);
    void alignItemsHorizontally();
    void alignItemsHorizontallyWithPadding(float padding);
    // Rows of the given numbers of items, top row first.
    void alignItemsInColumns(std::initializer_list<unsigned int> rows);
    void alignItemsInColumns(const std::vector<unsigned int>& rows);
    // Columns of the given numbers of items, left column first.
    void alignItemsInRows(std::initializer_list<unsigned int> columns);
    void alignItemsInRows(const std::vector<unsigned int>& columns);

    ccColor3B color() const override { return color_; }
    void setColor(ccColor3B color) override;
    GLubyte opacity() const override { return opacity_; }
    void setOpacity(GLubyte opacity) override;

    int state() const { return state_; }
    CCMenuItem* selectedItem() const { return selectedItem_; }

protected:
    void forgetSelection(CCNode* leaving);
    void letGoOfTouches();

    int state_ = kCCMenuStateWaiting;
    CCMenuItem* selectedItem_ = nullptr;  // a child, not retained
    GLubyte opacity_ = 0;
    ccColor3B color_;
};
