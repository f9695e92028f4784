#include "PickerSupport.h"

#include "CCDirector.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "CCTransitionFade.h"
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

ccColor4B colorFromSettings(PlistDictionary* settings, const std::string& prefix)
{
    auto byte = [&](const char* c) { return GLubyte(int(cfgFloat(settings, prefix + c))); };
    return ccc4(byte("_r"), byte("_g"), byte("_b"), byte("_a"));
}

ccColor3B color3FromSettings(PlistDictionary* settings, const std::string& prefix)
{
    const ccColor4B c = colorFromSettings(settings, prefix);
    return ccc3(c.r, c.g, c.b);
}

GradientLayer* windowGradient(ccColor4B bottom, ccColor4B top)
{
    GradientLayer* layer = GradientLayer::layerWithColor(bottom);
    if (layer) layer->setBottomColor(bottom, top);
    return layer;
}

void addSectionBackground(CCNode* parent, PlistDictionary* section, bool withOpacity)
{
    PlistDictionary* gradient = cfgDict(section, "gradientBackground");
    if (cfgBool(gradient, "enabled")) {
        if (GradientLayer* layer = windowGradient(colorFromSettings(gradient, "bottomColor"),
                                                  colorFromSettings(gradient, "topColor")))
            parent->addChild(layer, -11);
    }
    if (!cfgBool(gradient, "showBackgroundImage")) return;
    const std::string file = cfgString(section, isTabletLayout() ? "iPadBackgroundImage" : "iPhoneBackgroundImage");
    CCSprite* picture = file.empty() ? nullptr : CCSprite::spriteWithFile<CCSprite>(file);
    if (!picture) return;
    if (withOpacity) picture->setOpacity(GLubyte(int(cfgFloat(section, "backgroundImageOpacity"))));
    picture->setAnchorPoint(CGPointZero);
    parent->addChild(picture, -10);
}

void addBackArrow(CCNode* parent, Object* target, const CCMenuItemSelector& selector, int z)
{
    SoundMenuItem* back =
        SoundMenuItem::itemFromNormalSpriteFrameName<SoundMenuItem>("bArrowNormal.png", "bArrowSelected.png", target, selector);
    if (back) addInMenuOfItsOwn(parent, back, CGPointMake(25, windowSize().height - 30), z);
}

void addInMenuOfItsOwn(CCNode* parent, CCMenuItem* item, CGPoint at, int z)
{
    CCMenu* menu = CCMenu::menuWithItems<CCMenu>({item});
    menu->setPosition(at);
    parent->addChild(menu, z);
}

void fadeTo(CCScene* next)
{
    if (!next) return;
    CCDirector::sharedDirector()->replaceScene(CCTransitionFade::transitionWithDuration<CCTransitionFade>(
        0.5f, next, ccc3(0, 0, 0)));
}

unsigned numberOfButton(const NumberedButtons& buttons, Object* sender)
{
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

CGSize windowSize() { return CCDirector::sharedDirector()->winSize(); }

bool isTabletLayout()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app && app->deviceType() == 3;
}

}  // namespace frontend
