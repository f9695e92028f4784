/*
 * Builds a sprite button whose title, shadow and icon are child nodes found by tag. The first
 * title call creates them and works out two sets of positions, resting and pressed; selected and
 * unselected then switch between the sets and play the clicks. Font size, colours and text offsets
 * are read only while a title is being made, so set them after init, which overwrites the font
 * values, and before the first title call.
 */
#include "SoundMenuItem.h"

#include "CCActionInterval.h"
#include "CCActionTransform.h"
#include "CCLabelBMFont.h"
#include "CCLabelTTF.h"
#include "CCSprite.h"
#include "CCSpriteFrame.h"
#include "CCSpriteFrameCache.h"
#include "GameConfiguration.h"
#include "Log.h"
#include "SimpleAudioEngine.h"
#include "Support/GameAppDelegate.h"

namespace {

constexpr const char* kPressSound = "buttonPress1.m4v";
constexpr const char* kReleaseSound = "buttonPress2.m4v";
constexpr float kClickGain = 0.1f;
constexpr const char* kTitleFont = "chalkboard.fnt";

CCSpriteFrame* frameNamed(const std::string& name)
{
    if (name.empty()) return nullptr;
    CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name);
    if (!frame) CCLog("SoundMenuItem: no sprite frame \"%s\"", name.c_str());
    return frame;
}

CCSprite* spriteNamed(const std::string& name)
{
    CCSpriteFrame* frame = frameNamed(name);
    return frame ? CCSprite::spriteWithSpriteFrame<CCSprite>(frame) : nullptr;
}

void playClick(const char* sound) { SimpleAudioEngine::sharedEngine()->playEffect(sound, 1.0f, 0.0f, kClickGain); }

ccColor3B colorFrom(const PlistDictionary* section, const char* prefix)
{
    // The prefix "textColor" reads the keys textColor_r, textColor_g and textColor_b. A channel of
    // 300 would wrap to 44.
    const std::string p(prefix);
    // Each channel read as an unsigned number; its low byte is kept.
    return ccc3(static_cast<GLubyte>(cfgUnsigned(section, p + "_r")), static_cast<GLubyte>(cfgUnsigned(section, p + "_g")),
                static_cast<GLubyte>(cfgUnsigned(section, p + "_b")));
}

void setText(CCNode* label, const std::string& text)
{
    // Both kinds of label are reached through the shared protocol. A null node fails the cast and
    // is skipped, which is how a bitmap-font title gets by without a shadow.
    if (auto* l = dynamic_cast<CCLabelProtocol*>(label)) l->setString(text);
}

}  // namespace

bool SoundMenuItem::initFromNormalSpriteFrameName(const std::string& normal, const std::string& selected,
                                                  const std::string& disabled, Object* target,
                                                  CCMenuItemSelector selector)
{
    buttonTittle_.clear();
    textOffsetY_ = 0;
    keepTextWhenDisabled_ = false;
    buttonAction_ = nullptr;
    iconSprite_ = nullptr;
    setDefaultFontValues();
    return initFromNormalSprite(spriteNamed(normal), spriteNamed(selected), spriteNamed(disabled), target,
                                std::move(selector));
}

void SoundMenuItem::setDefaultFontValues()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    const PlistDictionary* menu = app ? app->menuConfig() : nullptr;
    fontSize_ = cfgFloat(menu, "fontSize");
    // Used by the system-font title alone; the bitmap-font title takes kTitleFont.
    fontName_ = "Helvetica";
    shadowColor_ = colorFrom(menu, "shadowColor");
    fontColor_ = colorFrom(menu, "textColor");
    shadowOffsetX_ = 1;
    shadowOffsetY_ = 1;
}

// Only the reference changes: the sprite is not added to the button, and an icon child already
// there stays. Later frame changes go to the new sprite.
void SoundMenuItem::setIconSprite(CCSprite* sprite) { iconSprite_ = sprite; }

// The action plays on release only while hasFastGrid_ is true, so an action set here also needs
// that flag.
void SoundMenuItem::setButtonAction(CCAction* action) { buttonAction_ = action; }

bool SoundMenuItem::retitle(const std::string& text)
{
    // Both title kinds share this tag, so whichever was made first stays, and later calls of
    // either kind only change its text. Their icon arguments are then ignored and the positions
    // are not worked out again.
    CCNode* label = getChildByTag(kTitleTag);
    if (!label) return false;
    setText(label, text);
    setText(getChildByTag(kShadowTag), text);
    buttonTittle_ = text;
    return true;
}

void SoundMenuItem::setButtonTitle(const std::string& text) { setButtonTitle(text, std::string(), CGPointZero); }

void SoundMenuItem::setButtonTitle(const std::string& text, const std::string& iconFrameName, CGPoint iconOffset)
{
    if (retitle(text)) return;
    addTitle(text, spriteNamed(iconFrameName), iconOffset, false, 0);
}

void SoundMenuItem::setButtonTitle(const std::string& text, const std::vector<std::string>& iconFrameNames,
                                   CGPoint iconOffset)
{
    if (retitle(text)) return;
    iconSpriteFrames_.clear();
    for (const std::string& name : iconFrameNames) {
        // Names without a frame are skipped, so later frames move down: of three names with the
        // second unknown, frame 1 is the third name's.
        if (CCSpriteFrame* frame = frameNamed(name)) iconSpriteFrames_.emplace_back(frame);
    }
    CCSprite* icon =
        iconSpriteFrames_.empty() ? nullptr : CCSprite::spriteWithSpriteFrame<CCSprite>(iconSpriteFrames_.front());
    // This form tints the title with fontColor_ and lifts the icon with it on a press; the
    // single-icon form leaves the font's own colours and keeps the icon still.
    addTitle(text, icon, iconOffset, true, 1);
}

void SoundMenuItem::addTitle(const std::string& text, CCSprite* icon, CGPoint iconOffset, bool tinted, float iconLift)
{
    buttonTittle_ = text;
    iconSprite_ = icon;
    CCLabelBMFont* label = CCLabelBMFont::labelWithString<CCLabelBMFont>(text, kTitleFont);
    const CGSize size = contentSize();
    // The title sits 5 points left of the middle. A 200 x 50 button with no text offsets gives
    // (95, 25) at rest and (95, 26) pressed.
    labelPositionNormal_ = CGPointMake(size.width / 2 - 5 + textOffsetX_, size.height / 2 + textOffsetY_);
    labelPositionSelected_ = CGPointMake(labelPositionNormal_.x, labelPositionNormal_.y + 1);
    iconPositionNormal_ = iconOffset;
    iconPositionSelected_ = CGPointMake(iconOffset.x, iconOffset.y + iconLift);
    if (label) {
        // The factor is 1/32: a font size of 32 shows the bitmap font at its own size, and 24
        // scales it to 0.75.
        label->setScale(fontSize_ * 0.03125f);
        if (tinted) label->setColor(fontColor_);
        addChild(label, 2, kTitleTag);
    } else {
        CCLog("SoundMenuItem: no title font \"%s\"", kTitleFont);
    }
    if (icon) {
        icon->setPosition(iconPositionNormal_);
        addChild(icon, 3, kIconTag);
    }
    // The label has no position of its own until this call, so it must come after the label is
    // added under its tag.
    setLabelPositionNormal();
}

void SoundMenuItem::setIconDisplayFrameNumber(unsigned n)
{
    // The check on the frame list also covers a single-icon button, whose list is empty. The
    // frames are held by this button, so a switch needs no cache lookup.
    if (n >= iconSpriteFrames_.size() || !iconSprite_) return;
    iconSprite_->setDisplayFrame(iconSpriteFrames_[n]);
}

void SoundMenuItem::setButtonTitleTTF(const std::string& text)
{
    if (retitle(text)) return;
    buttonTittle_ = text;
    CCLabelTTF* label = CCLabelTTF::labelWithString<CCLabelTTF>(text, fontName_, fontSize_);
    CCLabelTTF* shadow = CCLabelTTF::labelWithString<CCLabelTTF>(text, fontName_, fontSize_);
    if (label) label->setColor(fontColor_);
    if (shadow) shadow->setColor(shadowColor_);
    const CGSize size = contentSize();
    labelPositionNormal_ = CGPointMake(size.width / 2 - 5 + textOffsetX_, size.height / 2 + textOffsetY_);
    // Pressed, the title moves by how much the pressed image differs in size.
    const CGSize normal = normalImage_ ? normalImage_->contentSize() : CGSizeZero;
    const CGSize pressed = selectedImage_ ? selectedImage_->contentSize() : CGSizeZero;
    // A pressed image 4 points narrower and 2 shorter than the normal one moves the title and icon
    // 4 right and 2 up.
    const CGPoint shift = CGPointMake(normal.width - pressed.width, normal.height - pressed.height);
    labelPositionSelected_ = CGPointMake(labelPositionNormal_.x + shift.x, labelPositionNormal_.y + shift.y);
    iconPositionSelected_ = CGPointMake(iconPositionNormal_.x + shift.x, iconPositionNormal_.y + shift.y);
    if (label) addChild(label, 2, kTitleTag);
    if (shadow) addChild(shadow, 1, kShadowTag);
    setLabelPositionNormal();
}

// Positions are absolute, so repeated presses never add up to a drift. The shadow follows the
// title at its current offset, and children that don't exist are skipped.
void SoundMenuItem::placeChildren(CGPoint label, CGPoint icon)
{
    if (CCNode* title = getChildByTag(kTitleTag)) title->setPosition(label);
    if (CCNode* shadow = getChildByTag(kShadowTag))
        shadow->setPosition(CGPointMake(label.x + shadowOffsetX_, label.y + shadowOffsetY_));
    if (CCNode* iconNode = getChildByTag(kIconTag)) iconNode->setPosition(icon);
}

void SoundMenuItem::setLabelPositionSelected() { placeChildren(labelPositionSelected_, iconPositionSelected_); }

void SoundMenuItem::setLabelPositionNormal() { placeChildren(labelPositionNormal_, iconPositionNormal_); }

void SoundMenuItem::setupButtonGrowShrinkAction()
{
    hasFastGrid_ = true;
    // It plays on the normal image, inside the button: from and back to the
    // image's own scale, never the button's. The button's scale (the
    // tablet's enlarged buttons) already applies to the image, and the area
    // that answers a tap follows the button's size, not the image's.
    const float restX = normalImage_ ? normalImage_->scaleX() : 1.0f;
    const float restY = normalImage_ ? normalImage_->scaleY() : 1.0f;
    // An image at scale 0.5 grows to 0.6 and returns to 0.5, taking 0.4 seconds in all. The scales
    // are fixed here, so call this again after changing the image's own scale.
    CCFiniteTimeAction* grow =
        CCSpawn::actions<CCSpawn>({CCScaleTo::actionWithDuration<CCScaleTo>(0.2f, 1.2f * restX, 1.2f * restY)});
    CCFiniteTimeAction* shrink = CCSpawn::actions<CCSpawn>({CCScaleTo::actionWithDuration<CCScaleTo>(0.2f, restX, restY)});
    buttonAction_ = CCSequence::actionOne<CCSequence>(grow, shrink);
}

void SoundMenuItem::setIsEnabled(bool enabled)
{
    CCMenuItemSprite::setIsEnabled(enabled);
    // Set the flag before disabling the button: this return also skips showing the title again, so
    // one already hidden would stay hidden.
    if (keepTextWhenDisabled_) return;
    if (CCNode* title = getChildByTag(kTitleTag)) title->setVisible(enabled);
}

void SoundMenuItem::selected()
{
    CCMenuItemSprite::selected();
    setLabelPositionSelected();
    playClick(kPressSound);
}

void SoundMenuItem::unselected()
{
    CCMenuItemSprite::unselected();
    // A button disabled during the press keeps its pressed positions, though the release click
    // still plays. CCMenu also calls this when the finger slides off, so a release here does not
    // mean the item was activated.
    if (isEnabled()) setLabelPositionNormal();
    playClick(kReleaseSound);
    // The grow-and-shrink never restarts while it still runs.
    if (hasFastGrid_ && buttonAction_ && normalImage_ && normalImage_->numberOfRunningActions() == 0)
        normalImage_->runAction(buttonAction_);
}
