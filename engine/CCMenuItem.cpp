/*
 * Implements the buttons that a CCMenu holds: a plain item, one drawn with up to three images, and
 * one that steps through a list of sub-items. The menu drives them by calling selected() when a
 * finger comes onto an item, unselected() when it goes, then activate() after a tap, which runs
 * the stored block or else the target's selector. The image item answers these calls by switching
 * which child is visible. The toggle passes the highlight on to the sub-item it shows, and moves
 * to the next one before its callback runs.
 */
#include "CCMenuItem.h"

#include "Assert.h"
#include "CCSprite.h"

// ---- CCMenuItem ------------------------------------------------------------

bool CCMenuItem::init()
{
    CCAssert(false, "MenuItemInit: Init not supported.");
    return false;
}

bool CCMenuItem::initWithTarget(Object* target, CCMenuItemSelector selector)
{
    if (!CCNode::init()) return false;
    // The anchor directly: its value in points follows the size the kinds set.
    anchorPoint_ = CGPointMake(0.5f, 0.5f);
    target_ = nullptr;
    selector_ = CCMenuItemSelector();
    // Target and selector are kept as a pair or not at all, which is why activate() can test
    // target_ alone. A target given with a null selector leaves an item that does nothing when
    // tapped.
    if (target && !selector.isNull()) {
        target_ = target;
        selector_ = std::move(selector);
    }
    isEnabled_ = true;
    isSelected_ = false;
    return true;
}

bool CCMenuItem::initWithBlock(Block block)
{
    if (!initWithTarget(nullptr, CCMenuItemSelector())) return false;
    block_ = std::move(block);
    return true;
}

void CCMenuItem::selected()
{
    isSelected_ = true;
}

void CCMenuItem::unselected()
{
    isSelected_ = false;
}

void CCMenuItem::activate()
{
    if (!isEnabled_) return;
    // The callback may remove the item from its menu and let it go.
    RefPtr<CCMenuItem> hold(this);
    if (block_) {
        // Runs a local copy, so the closure being executed stays alive even if block_ is assigned
        // during the call.
        Block block = block_;
        block(this);
    } else if (target_) {
        selector_(target_, this);
    }
}

void CCMenuItem::setIsEnabled(bool enabled)
{
    isEnabled_ = enabled;
}

// The unscaled box in the parent's coordinates. With position (100, 50), size 40 x 20 and the
// centre anchor, the origin is (80, 40). CCMenu's hit test takes just the size from it, since it
// zeroes the origin and compares in the item's own space.
CGRect CCMenuItem::rect()
{
    return CGRectMake(position_.x - contentSize_.width * anchorPoint_.x,
                      position_.y - contentSize_.height * anchorPoint_.y, contentSize_.width, contentSize_.height);
}

// ---- CCMenuItemSprite ------------------------------------------------------

bool CCMenuItemSprite::initFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled, Object* target,
                                            CCMenuItemSelector selector)
{
    if (!CCMenuItem::initWithTarget(target, std::move(selector))) return false;
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    // The normal image alone sets the item's size, and through rect() its touch area; a larger
    // selected or disabled image does not widen it. The images must be set first.
    setContentSize(normalImage_ ? normalImage_->contentSize() : CGSizeZero);
    return true;
}

bool CCMenuItemSprite::initFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled, Block block)
{
    if (!initFromNormalSprite(normal, selected, disabled, nullptr, CCMenuItemSelector())) return false;
    block_ = std::move(block);
    return true;
}

// Puts an image in one of the three slots. The slots are plain pointers to children, so the old
// child is removed and its slot cleared before the new one goes in. Setting the image already
// there changes nothing, not even its visibility.
void CCMenuItemSprite::replaceImage(CCNode*& slot, CCNode* image, bool visible)
{
    if (image == slot) return;
    // Hold the new image: removing the old one may release the last other
    // reference when the caller swaps two slots.
    RefPtr<CCNode> hold(image);
    if (image) {
        // With a zero anchor the image's bottom-left corner sits on the item's origin, so the
        // normal image exactly covers the content size taken from it.
        image->setAnchorPoint(CGPointZero);
        image->setVisible(visible);
    }
    if (slot) removeChild(slot, true);
    slot = nullptr;
    addChild(image);
    slot = image;
}

void CCMenuItemSprite::setNormalImage(CCNode* image)
{
    replaceImage(normalImage_, image, true);
}

void CCMenuItemSprite::setSelectedImage(CCNode* image)
{
    replaceImage(selectedImage_, image, false);
}

void CCMenuItemSprite::setDisabledImage(CCNode* image)
{
    replaceImage(disabledImage_, image, false);
}

namespace {
using cc::rgbaOf;
} // namespace

ccColor3B CCMenuItemSprite::color() const
{
    // The normal image answers for the whole item; without one that has a colour, a default value
    // is returned.
    CCRGBAProtocol* n = rgbaOf(normalImage_);
    return n ? n->color() : ccColor3B{};
}

void CCMenuItemSprite::setColor(ccColor3B color)
{
    for (CCNode* image : {normalImage_, selectedImage_, disabledImage_})
        if (CCRGBAProtocol* p = rgbaOf(image)) p->setColor(color);
}

GLubyte CCMenuItemSprite::opacity() const
{
    CCRGBAProtocol* n = rgbaOf(normalImage_);
    return n ? n->opacity() : 0;
}

void CCMenuItemSprite::setOpacity(GLubyte opacity)
{
    for (CCNode* image : {normalImage_, selectedImage_, disabledImage_})
        if (CCRGBAProtocol* p = rgbaOf(image)) p->setOpacity(opacity);
}

namespace {
// Accepts an empty slot, so the state changes below need not check which images were supplied.
void show(CCNode* image, bool visible)
{
    if (image) image->setVisible(visible);
}
} // namespace

void CCMenuItemSprite::selected()
{
    CCMenuItem::selected();
    // Without a selected image the normal one stays up, or the button would vanish under the
    // finger.
    show(normalImage_, selectedImage_ == nullptr);
    show(selectedImage_, true);
    show(disabledImage_, false);
}

void CCMenuItemSprite::unselected()
{
    CCMenuItem::unselected();
    show(normalImage_, true);
    show(selectedImage_, false);
    show(disabledImage_, false);
}

void CCMenuItemSprite::setIsEnabled(bool enabled)
{
    CCMenuItem::setIsEnabled(enabled);
    // A disabled item that has no disabled image goes on showing its normal one.
    const bool showDisabled = !enabled && disabledImage_ != nullptr;
    show(normalImage_, !showDisabled);
    show(selectedImage_, false);
    show(disabledImage_, showDisabled);
}

// ---- CCMenuItemImage -------------------------------------------------------

bool CCMenuItemImage::initFromNormalImage(const std::string& normal, const std::string& selected,
                                          const std::string& disabled, Object* target, CCMenuItemSelector selector)
{
    CCNode* images[3] = {};
    const std::string* names[3] = {&normal, &selected, &disabled};
    for (int i = 0; i < 3; ++i) {
        // An empty name leaves that slot null, which the sprite item treats as an image not
        // supplied; a name that fails to load makes the whole init fail.
        if (names[i]->empty()) continue;
        images[i] = CCSprite::spriteWithFile<CCSprite>(*names[i]);
        // A missing file is no image: refuse rather than show a blank button.
        if (!images[i]) return false;
    }
    return initFromNormalSprite(images[0], images[1], images[2], target, std::move(selector));
}

bool CCMenuItemImage::initFromNormalImage(const std::string& normal, const std::string& selected,
                                          const std::string& disabled, Block block)
{
    if (!initFromNormalImage(normal, selected, disabled, nullptr, CCMenuItemSelector())) return false;
    block_ = std::move(block);
    return true;
}

// ---- CCMenuItemToggle ------------------------------------------------------

bool CCMenuItemToggle::takeItems(std::initializer_list<CCMenuItem*> items)
{
    RefPtr<CCArray> list = CCArray::arrayWithCapacity<CCArray>(2);
    for (CCMenuItem* item : items) {
        if (!item) break;
        list->addObject(item);
    }
    // A toggle always shows one of its sub-items.
    if (list->count() == 0) return false;
    subItems_ = list;
    // An index outside the list, so that setSelectedIndex(0) cannot take its early return and
    // leave the toggle without a child.
    selectedIndex_ = 0xFFFFFFFF;
    setSelectedIndex(0);
    return true;
}

bool CCMenuItemToggle::initWithTarget(Object* target, CCMenuItemSelector selector,
                                      std::initializer_list<CCMenuItem*> items)
{
    if (!CCMenuItem::initWithTarget(target, std::move(selector))) return false;
    return takeItems(items);
}

bool CCMenuItemToggle::initWithBlock(Block block, std::initializer_list<CCMenuItem*> items)
{
    if (!CCMenuItem::initWithBlock(std::move(block))) return false;
    return takeItems(items);
}

CCMenuItem* CCMenuItemToggle::selectedItem() const
{
    if (!subItems_ || selectedIndex_ >= subItems_->count()) return nullptr;
    return static_cast<CCMenuItem*>(subItems_->objectAtIndex(selectedIndex_));
}

// Makes one sub-item the toggle's sole tagged child and takes over its size, so the touch area can
// change with each step. The outgoing one is removed without cleanup because it stays in the list
// and may be shown again.
void CCMenuItemToggle::setSelectedIndex(unsigned int index)
{
    if (index == selectedIndex_) return;
    CCAssert(subItems_ && index < subItems_->count(), "MenuItemToggle: index %u out of range", index);
    selectedIndex_ = index;
    removeChildByTag(kCurrentItemTag, false);
    CCMenuItem* item = static_cast<CCMenuItem*>(subItems_->objectAtIndex(index));
    addChild(item, 0, kCurrentItemTag);
    const CGSize s = item->contentSize();
    setContentSize(s);
    // Sub-items have the centre anchor from initWithTarget, so half the size makes the two boxes
    // coincide: a 60 x 20 sub-item goes to (30, 10).
    item->setPosition(CGPointMake(s.width / 2, s.height / 2));
}

void CCMenuItemToggle::setSubItems(CCArray* items)
{
    CCAssert(items && items->count() > 0, "MenuItemToggle: needs at least one sub-item");
    for (Object* o : *items) CCAssert(dynamic_cast<CCMenuItem*>(o), "MenuItemToggle: sub-items must be menu items");
    // The toggle keeps showing the same position when the new list has it.
    const unsigned int shown = selectedIndex_ < items->count() ? selectedIndex_ : 0;
    RefPtr<CCArray> hold(items);
    removeChildByTag(kCurrentItemTag, false);
    subItems_ = items;
    // The position shown may equal the old index, and setSelectedIndex would then return without
    // adding the new list's item.
    selectedIndex_ = 0xFFFFFFFF;
    setSelectedIndex(shown);
}

void CCMenuItemToggle::selected()
{
    CCMenuItem::selected();
    if (CCMenuItem* item = selectedItem()) item->selected();
}

// CCMenu calls this before activate(), so the highlight is cleared on the sub-item that was
// pressed, not on the one that replaces it.
void CCMenuItemToggle::unselected()
{
    CCMenuItem::unselected();
    if (CCMenuItem* item = selectedItem()) item->unselected();
}

// Steps first and calls back second, so the callback reads the new index. The modulo wraps: with
// three sub-items, index 2 goes to 3 % 3 = 0. The enabled test is repeated here because the base
// class makes its own only after the step.
void CCMenuItemToggle::activate()
{
    if (isEnabled_ && subItems_ && subItems_->count() > 0)
        setSelectedIndex((selectedIndex_ + 1) % subItems_->count());
    CCMenuItem::activate();
}

void CCMenuItemToggle::setIsEnabled(bool enabled)
{
    CCMenuItem::setIsEnabled(enabled);
    if (!subItems_) return;
    // Hidden sub-items are told too, so that one shown later matches the toggle's state.
    for (Object* o : *subItems_) static_cast<CCMenuItem*>(o)->setIsEnabled(enabled);
}

void CCMenuItemToggle::setColor(ccColor3B color)
{
    color_ = color;
    if (!subItems_) return;
    for (Object* o : *subItems_)
        if (auto* p = dynamic_cast<CCRGBAProtocol*>(o)) p->setColor(color);
}

void CCMenuItemToggle::setOpacity(GLubyte opacity)
{
    opacity_ = opacity;
    if (!subItems_) return;
    for (Object* o : *subItems_)
        if (auto* p = dynamic_cast<CCRGBAProtocol*>(o)) p->setOpacity(opacity);
}
