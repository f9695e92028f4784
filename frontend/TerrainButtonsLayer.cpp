/*
 * Builds the numbered terrain buttons and the exits that the terrain pickers share. init fixes the
 * order: button frames first, because the buttons look up their images by frame name, then the
 * subclass's background, menu and back arrow. The scenes come from virtual methods, so a subclass
 * can lead elsewhere.
 */
#include "TerrainButtonsLayer.h"

#include "CCMenu.h"
#include "CCScene.h"
#include "GameConfiguration.h"
#include "PlistArray.h"
#include "PlistDictionary.h"

bool TerrainButtonsLayer::init()
{
    if (!CCLayer::init()) return false;
    frontend::loadButtonFrames();
    isIPAD_ = frontend::isTablet();
    setIsTouchEnabled(true);
    initGradient();
    initMenu();
    initBackButton();
    return true;
}

void TerrainButtonsLayer::setMenuButtonsEnabled(bool enabled)
{
    frontend::setButtonsEnabled(buttonNumberDictionary_, enabled);
}

void TerrainButtonsLayer::runSelectLevelNodeScene()
{
    frontend::replaceSceneWithFade(levelPickerScene(), frontend::kFadeSeconds);
}

void TerrainButtonsLayer::addTerrainButtons(const CCMenuItemSelector& selector,
                                            const std::function<void(SoundMenuItem*, PlistDictionary*)>& style)
{
    PlistArray* buttons = cfgArray(frontend::selectTerrainSettings(), "buttons");
    const std::size_t count = buttons ? buttons->count() : 0;
    // Sized up front with nulls so that a slot's number stays the entry's place in the list: if
    // the second of three buttons can't be made, the third is still number 2.
    buttonNumberDictionary_.assign(count, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        PlistDictionary* entry = buttons->dictionaryAtIndex(i);
        SoundMenuItem* item = SoundMenuItem::itemFromNormalSpriteFrameName<SoundMenuItem>(
            cfgString(entry, "normalImage"), cfgString(entry, "selectedImage"), this, selector);
        if (!item) continue;
        // Styled before the title is set, so the title is made on an item that already has its
        // font.
        if (style) style(item, entry);
        const std::string icon = cfgString(entry, "icon");
        item->setButtonTitle(cfgString(entry, "title"), icon == "text" ? std::string() : icon,
                             CGPointMake(cfgFloat(entry, "icon_x"), cfgFloat(entry, "icon_y")));
        addChild(frontend::menuWithItem(item, CGPointMake(cfgFloat(entry, "button_x"), cfgFloat(entry, "button_y"))), 2);
        buttonNumberDictionary_[i] = item;
    }
}
