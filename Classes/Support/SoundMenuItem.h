#pragma once

#include "CCAction.h"
#include "CCMenuItem.h"
#include "CCSprite.h"
#include "RefPtr.h"
#include "ccTypes.h"

#include <concepts>
#include <string>
#include <vector>

class CCSpriteFrame;

// The game's menu and HUD button: a sprite item made from sprite-frame names,
// with a bitmap-font title, an optional icon (one frame or a choice of
// frames), a click on press and another on release, the title (and a
// multi-frame icon) one point higher while pressed, an optional grow-and-
// shrink on release, and a name the menus' callbacks compare. Font size and
// colours default to the "Menu" configuration section.
//
// Children by tag: the title (z 2), the system-font title's shadow (z 1),
// the icon (z 3).
class SoundMenuItem : public CCMenuItemSprite {
public:
    static constexpr int kTitleTag = 1;
    static constexpr int kShadowTag = 2;
    static constexpr int kIconTag = 3;

    // An unknown frame name gives no image for that slot (logged); an empty
    // disabled name gives no disabled image.
    template <std::derived_from<SoundMenuItem> T>
    static T* itemFromNormalSpriteFrameName(const std::string& normal, const std::string& selected, Object* target,
                                            CCMenuItemSelector selector)
    {
        return itemFromNormalSpriteFrameName<T>(normal, selected, std::string(), target, std::move(selector));
    }
    template <std::derived_from<SoundMenuItem> T>
    static T* itemFromNormalSpriteFrameName(const std::string& normal, const std::string& selected,
                                            const std::string& disabled, Object* target, CCMenuItemSelector selector)
    {
        return made<T>([&](T* item) {
            return item->initFromNormalSpriteFrameName(normal, selected, disabled, target, std::move(selector));
        });
    }
    bool initFromNormalSpriteFrameName(const std::string& normal, const std::string& selected,
                                       const std::string& disabled, Object* target, CCMenuItemSelector selector);

    // Font size, font name and colours from the "Menu" section.
    void setDefaultFontValues();

    // The bitmap-font title, with no icon, one icon frame or a choice of
    // icon frames (empty: none). Once a title exists only its text changes.
    void setButtonTitle(const std::string& text);
    void setButtonTitle(const std::string& text, const std::string& iconFrameName, CGPoint iconOffset);
    void setButtonTitle(const std::string& text, const std::vector<std::string>& iconFrameNames, CGPoint iconOffset);
    // Shows frame n of a multi-frame icon; n beyond the frames does nothing.
    void setIconDisplayFrameNumber(unsigned n);
    // The system-font title with a shadow label.
    void setButtonTitleTTF(const std::string& text);

    void setLabelPositionSelected();
    void setLabelPositionNormal();
    // Makes every release play a grow-and-shrink of the normal image, to
    // 1.2 times the scale the image has now and back to it.
    void setupButtonGrowShrinkAction();

    void setIsEnabled(bool enabled) override;
    void selected() override;
    void unselected() override;

    bool keepTextWhenDisabled() const { return keepTextWhenDisabled_; }
    void setKeepTextWhenDisabled(bool keep) { keepTextWhenDisabled_ = keep; }
    CGPoint labelPositionNormal() const { return labelPositionNormal_; }
    void setLabelPositionNormal(CGPoint p) { labelPositionNormal_ = p; }
    CGPoint labelPositionSelected() const { return labelPositionSelected_; }
    void setLabelPositionSelected(CGPoint p) { labelPositionSelected_ = p; }
    CGPoint iconPositionNormal() const { return iconPositionNormal_; }
    void setIconPositionNormal(CGPoint p) { iconPositionNormal_ = p; }
    CGPoint iconPositionSelected() const { return iconPositionSelected_; }
    void setIconPositionSelected(CGPoint p) { iconPositionSelected_ = p; }
    const std::string& buttonName() const { return buttonName_; }
    void setButtonName(const std::string& name) { buttonName_ = name; }
    const std::string& buttonTittle() const { return buttonTittle_; }
    void setButtonTittle(const std::string& title) { buttonTittle_ = title; }
    const std::string& fontName() const { return fontName_; }
    void setFontName(const std::string& name) { fontName_ = name; }
    float fontSize() const { return fontSize_; }
    void setFontSize(float size) { fontSize_ = size; }
    ccColor3B shadowColor() const { return shadowColor_; }
    void setShadowColor(ccColor3B color) { shadowColor_ = color; }
    ccColor3B fontColor() const { return fontColor_; }
    void setFontColor(ccColor3B color) { fontColor_ = color; }
    float shadowOffsetX() const { return shadowOffsetX_; }
    void setShadowOffsetX(float v) { shadowOffsetX_ = v; }
    float shadowOffsetY() const { return shadowOffsetY_; }
    void setShadowOffsetY(float v) { shadowOffsetY_ = v; }
    CCSprite* iconSprite() const { return iconSprite_; }
    void setIconSprite(CCSprite* sprite);
    const std::vector<RefPtr<CCSpriteFrame>>& iconSpriteFrames() const { return iconSpriteFrames_; }
    CCAction* buttonAction() const { return buttonAction_; }
    void setButtonAction(CCAction* action);
    bool hasFastGrid() const { return hasFastGrid_; }
    void setHasFastGrid(bool v) { hasFastGrid_ = v; }
    float textOffsetX() const { return textOffsetX_; }
    void setTextOffsetX(float v) { textOffsetX_ = v; }
    float textOffsetY() const { return textOffsetY_; }
    void setTextOffsetY(float v) { textOffsetY_ = v; }

private:
    // The title's text changes when there is one; true then.
    bool retitle(const std::string& text);
    // Steps 3 to 6 of a bitmap-font title: the label, its positions, the icon.
    void addTitle(const std::string& text, CCSprite* icon, CGPoint iconOffset, bool tinted, float iconLift);
    void placeChildren(CGPoint label, CGPoint icon);

    bool keepTextWhenDisabled_ = false;
    CGPoint labelPositionNormal_ = CGPointZero;
    CGPoint labelPositionSelected_ = CGPointZero;
    CGPoint iconPositionNormal_ = CGPointZero;
    CGPoint iconPositionSelected_ = CGPointZero;
    std::string buttonName_;
    std::string buttonTittle_;
    std::string fontName_ = "Helvetica";
    float fontSize_ = 0;
    ccColor3B shadowColor_;
    ccColor3B fontColor_;
    float shadowOffsetX_ = 1;
    float shadowOffsetY_ = 1;
    RefPtr<CCSprite> iconSprite_;
    std::vector<RefPtr<CCSpriteFrame>> iconSpriteFrames_;
    RefPtr<CCAction> buttonAction_;
    bool hasFastGrid_ = false;
    float textOffsetX_ = 0;
    float textOffsetY_ = 0;
};
