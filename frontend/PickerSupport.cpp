/*
 * Gives the small picker scenes their common steps: loading the button sheet, laying a configured
 * background and telling which button was pressed. The functions keep no state of their own, and
 * loadButtonFrames has to run before buttons are made from its frames.
 */
#include "PickerSupport.h"

#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "FrontendSupport.h"
#include "GameAppDelegate.h"
#include "GameConfiguration.h"
#include "GradientLayer.h"
#include "SoundMenuItem.h"

namespace frontend {

void loadButtonFrames()
{
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    frames->removeSpriteFrames();
    frames->addSpriteFramesWithFile("buttons.plist");
}

void addSectionBackground(CCNode* parent, PlistDictionary* section, bool withOpacity)
{
    PlistDictionary* gradient = cfgDict(section, "gradientBackground");
    if (cfgBool(gradient, "enabled")) {
        if (GradientLayer* layer = gradientFromConfig(gradient)) parent->addChild(layer, -11);
    }
    // This switch is read from the gradient's dictionary, while the file name and opacity come
    // from the section itself.
    if (!cfgBool(gradient, "showBackgroundImage")) return;
    const std::string file = cfgString(section, isTablet() ? "iPadBackgroundImage" : "iPhoneBackgroundImage");
    CCSprite* picture = file.empty() ? nullptr : CCSprite::spriteWithFile<CCSprite>(file);
    if (!picture) return;
    // The setting runs from 0 to 255; going through int drops the fraction, so 127.9 gives 127.
    if (withOpacity) picture->setOpacity(GLubyte(int(cfgFloat(section, "backgroundImageOpacity"))));
    picture->setAnchorPoint(CGPointZero);
    parent->addChild(picture, -10);
}

unsigned numberOfButton(const NumberedButtons& buttons, Object* sender)
{
    // Empty places are passed over, so a null sender matches none of them.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] && buttons[i].get() == sender) return unsigned(i);
    return 0;
}

void setButtonsEnabled(const NumberedButtons& buttons, bool enabled)
{
    for (const RefPtr<SoundMenuItem>& item : buttons)
        if (item) item->setIsEnabled(enabled);
}

PlistDictionary* selectTerrainSettings()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app ? app->selectTerrainConfig() : nullptr;
}

}  // namespace frontend
