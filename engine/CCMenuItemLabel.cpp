/*
 * Builds menu buttons around one child label and gives them touch feedback: they grow on
 * selection, shrink on release and take another colour while disabled. The text items first create
 * their label from a string, then hand it to initWithLabel, which stores the callback and installs
 * the label through setLabel. Selecting, unselecting and activating share originalScale_:
 * selected() records it, and the other two return to it. Colour and opacity are not kept by the
 * item but read from and written to the label.
 */
#include "CCMenuItemLabel.h"

#include "Assert.h"
#include "CCActionTransform.h"
#include "CCLabelAtlas.h"
#include "CCLabelProtocol.h"
#include "CCLabelTTF.h"

namespace {

using cc::rgbaOf;

// How far a selected label item grows, and how fast.
constexpr float kZoomFactor = 1.2f;
constexpr float kZoomSeconds = 0.1f;

} // namespace

// ---- CCMenuItemLabel -------------------------------------------------------

bool CCMenuItemLabel::initWithLabel(CCNode* label, Object* target, CCMenuItemSelector selector)
{
    if (!CCMenuItem::initWithTarget(target, std::move(selector))) return false;
    originalScale_ = 1.0f;
    colorBackup_ = ccc3(255, 255, 255);
    disabledColor_ = ccc3(126, 126, 126);
    setLabel(label);
    return true;
}

// Runs the target form with no target and stores the block only once that has succeeded, so an
// override of the target form also runs for block items.
bool CCMenuItemLabel::initWithLabel(CCNode* label, Block block)
{
    if (!initWithLabel(label, nullptr, CCMenuItemSelector())) return false;
    block_ = std::move(block);
    return true;
}

void CCMenuItemLabel::setLabel(CCNode* label)
{
    if (label == label_) return;
    // Removing the old label can run callbacks that drop other references to the new one, so the
    // new one is held during the swap.
    RefPtr<CCNode> hold(label);
    if (label_) removeChild(label_, true);
    label_ = nullptr;
    // Asserts that the label is not null and has no parent yet.
    addChild(label);
    label_ = label;
    // With its anchor at the corner, a label at position (0, 0) covers exactly the content size
    // copied below.
    label->setAnchorPoint(CGPointZero);
    setContentSize(label->contentSize());
}

void CCMenuItemLabel::setString(const std::string& text)
{
    if (auto* l = dynamic_cast<CCLabelProtocol*>(label_)) l->setString(text);
    // The item's size is a copy of the label's, so it must be taken again after the text changes.
    if (label_) setContentSize(label_->contentSize());
}

ccColor3B CCMenuItemLabel::color() const
{
    CCRGBAProtocol* l = rgbaOf(label_);
    // A label without colour support gives a default value instead of failing.
    return l ? l->color() : ccColor3B{};
}

void CCMenuItemLabel::setColor(ccColor3B color)
{
    if (CCRGBAProtocol* l = rgbaOf(label_)) l->setColor(color);
}

GLubyte CCMenuItemLabel::opacity() const
{
    CCRGBAProtocol* l = rgbaOf(label_);
    return l ? l->opacity() : 0;
}

void CCMenuItemLabel::setOpacity(GLubyte opacity)
{
    if (CCRGBAProtocol* l = rgbaOf(label_)) l->setOpacity(opacity);
}

void CCMenuItemLabel::activate()
{
    if (!isEnabled_) return;
    // Snap back at once instead of shrinking over the zoom's time.
    stopAllActions();
    setScale(originalScale_);
    CCMenuItem::activate();
}

void CCMenuItemLabel::selected()
{
    if (!isEnabled_) return;
    CCMenuItem::selected();
    // A zoom still running would drive the scale against the new one.
    stopActionByTag(kZoomActionTag);
    // scale() asserts that the x and y scales are equal, so a selectable item must be scaled
    // evenly. From 0.5, the zoom ends at 0.5 * 1.2 = 0.6.
    originalScale_ = scale();
    CCAction* zoom = CCScaleTo::actionWithDuration<CCScaleTo>(kZoomSeconds, originalScale_ * kZoomFactor);
    zoom->setTag(kZoomActionTag);
    runAction(zoom);
}

void CCMenuItemLabel::unselected()
{
    if (!isEnabled_) return;
    CCMenuItem::unselected();
    stopActionByTag(kZoomActionTag);
    CCAction* zoom = CCScaleTo::actionWithDuration<CCScaleTo>(kZoomSeconds, originalScale_);
    zoom->setTag(kZoomActionTag);
    runAction(zoom);
}

void CCMenuItemLabel::setIsEnabled(bool enabled)
{
    // Only a real change may touch the colours. Disabling a white label saves 255, 255, 255 and
    // shows 126, 126, 126; a repeated disable without this test would save the grey, and enabling
    // would then leave the label grey.
    if (enabled != isEnabled_) {
        if (CCRGBAProtocol* l = rgbaOf(label_)) {
            if (enabled) {
                l->setColor(colorBackup_);
            } else {
                colorBackup_ = l->color();
                l->setColor(disabledColor_);
            }
        }
    }
    CCMenuItem::setIsEnabled(enabled);
}

// ---- CCMenuItemAtlasFont ---------------------------------------------------

bool CCMenuItemAtlasFont::initFromString(const std::string& value, const std::string& charMapFile, int itemWidth,
                                         int itemHeight, char startCharMap, Object* target,
                                         CCMenuItemSelector selector)
{
    CCAssert(!value.empty(), "value length must be greater than 0");
    CCLabelAtlas* label = CCLabelAtlas::labelWithString<CCLabelAtlas>(value, charMapFile, itemWidth, itemHeight, startCharMap);
    // A character map that cannot be loaded gives no item.
    if (!label) return false;
    return initWithLabel(label, target, std::move(selector));
}

bool CCMenuItemAtlasFont::initFromString(const std::string& value, const std::string& charMapFile, int itemWidth,
                                         int itemHeight, char startCharMap, Block block)
{
    if (!initFromString(value, charMapFile, itemWidth, itemHeight, startCharMap, nullptr, CCMenuItemSelector()))
        return false;
    // Reached only when the label was made; on failure the block is dropped with the argument.
    block_ = std::move(block);
    return true;
}

// ---- CCMenuItemFont --------------------------------------------------------

namespace {
int gFontSize = 32;
// Built on first call, so the name is ready even if another file's static initialiser asks for it.
std::string& fontNameSetting()
{
    static std::string name = "Marker Felt";
    return name;
}
} // namespace

void CCMenuItemFont::setFontSize(int size)
{
    gFontSize = size;
}

int CCMenuItemFont::fontSize()
{
    return gFontSize;
}

void CCMenuItemFont::setFontName(const std::string& name)
{
    fontNameSetting() = name;
}

const std::string& CCMenuItemFont::fontName()
{
    return fontNameSetting();
}

bool CCMenuItemFont::initFromString(const std::string& value, Object* target, CCMenuItemSelector selector)
{
    CCAssert(!value.empty(), "Value length must be greater than 0");
    // The shared font settings are read here, once per item; changing them later leaves existing
    // items as they are.
    CCLabelTTF* label = CCLabelTTF::labelWithString<CCLabelTTF>(value, fontName(), static_cast<float>(fontSize()));
    if (!label) return false;
    return initWithLabel(label, target, std::move(selector));
}

bool CCMenuItemFont::initFromString(const std::string& value, Block block)
{
    if (!initFromString(value, nullptr, CCMenuItemSelector())) return false;
    block_ = std::move(block);
    return true;
}
