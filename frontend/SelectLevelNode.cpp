/*
 * Keeps the process-wide track selection and builds the screen where the player picks a level.
 * init goes from background to buttons to enabled states, because the last step works on the
 * buttons that initMenu stored under their list index. A press writes that index into the
 * selection and fades to the scene LoadNextScene builds, while the back arrow fades to the panel
 * scene. Both ways out share isMenuActive_, so the first press wins and later ones are ignored
 * during the fade.
 */
#include "SelectLevelNode.h"

#include "CCAction.h"
#include "CCLabelBMFont.h"
#include "CCMenu.h"
#include "CCScene.h"
#include "CCSpriteFrameCache.h"
#include "FrontendSupport.h"
#include "GameAppDelegate.h"
#include "GameConfiguration.h"
#include "GameNode.h"
#include "GradientLayer.h"
#include "LevelProgress.h"
#include "LoadNextScene.h"
#include "PlistArray.h"
#include "SoundMenuItem.h"
#include "WexoPanelScene.h"
#include "TabletLayout.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct Selection {
    unsigned level = 0;
    unsigned terrain = 0;
    unsigned vehicle = 1;
    unsigned countOfLevels = 0;
};
// One copy for the process, so the choice outlives the picker's scene and the scene that replaces
// it can read it.
Selection gSelection;

}  // namespace

void SelectLevelNode::setLevel(unsigned level) { gSelection.level = level; }
unsigned SelectLevelNode::getLevelNumber() { return gSelection.level; }
void SelectLevelNode::setTerrain(unsigned terrain) { gSelection.terrain = terrain; }
unsigned SelectLevelNode::getTerrainNumber() { return gSelection.terrain; }
void SelectLevelNode::setVehicle(unsigned vehicle) { gSelection.vehicle = vehicle; }
unsigned SelectLevelNode::getVehicleNumber() { return gSelection.vehicle; }
void SelectLevelNode::setCountOfLevels(unsigned count) { gSelection.countOfLevels = count; }
void SelectLevelNode::setCountOfTerrains(unsigned) {}
// Does not look at the count: with 10 levels, level 9 becomes 10 here, so isAnotherLevelAvailable
// has to be asked before this call.
void SelectLevelNode::incrementCurrentLevel() { ++gSelection.level; }

bool SelectLevelNode::isAnotherLevelAvailable()
{
    // Compared in 64 bits: level + 1 must not wrap to 0 and pass.
    return uint64_t(gSelection.level) + 1 < gSelection.countOfLevels;
}

void SelectLevelNode::resetSelectionForTesting() { gSelection = Selection{}; }

// ---- The level picker.

CCScene* SelectLevelNode::scene()
{
    CCScene* scene = CCScene::node<CCScene>();
    if (SelectLevelNode* layer = SelectLevelNode::node<SelectLevelNode>()) scene->addChild(layer);
    return scene;
}

bool SelectLevelNode::init()
{
    if (!CCLayer::init()) return false;
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("buttons.plist");
    setIsTouchEnabled(true);
    initGradient();
    initMenu();
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    LevelProgress* progress = app ? app->levelProgress() : nullptr;
    // Must follow initMenu, which creates the buttons this enables or disables. Without a progress
    // object the highest open level is 0, so on the shipped terrains just the button named 1 is
    // enabled.
    setMaxLevelEnabled(progress ? progress->getHighestLevelAvailableForTerrain(getTerrainNumber()) : 0);
    initBackButton();
    // The tablet shows the phone's picker twice as large in the middle.
    tablet::centrePhoneLayer(this);
    isMenuActive_ = true;
    return true;
}

namespace {
PlistDictionary* selectLevelSection()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app ? app->selectLevelConfig() : nullptr;
}
}  // namespace

// The gradient and the backdrop have separate switches, so the settings can show either, both or
// neither. The gradient goes in at z -11, behind the buttons at 2 and the title at 10.
void SelectLevelNode::initGradient()
{
    PlistDictionary* gradient = cfgDict(selectLevelSection(), "gradientBackground");
    if (cfgBool(gradient, "enabled")) {
        if (GradientLayer* layer = frontend::gradientFromConfig(gradient)) {
            tablet::coverFromWindowCorner(layer);
            addChild(layer, -11);
        }
    }
    if (cfgBool(gradient, "showBackgroundImage")) frontend::addTerrainBackdrop(this, getTerrainNumber(), -5);
}

void SelectLevelNode::initMenu()
{
    PlistDictionary* config = selectLevelSection();
    // The configured size is turned into a factor of 32: 48 is passed as 1.5.
    if (CCLabelBMFont* title = frontend::chalkboardLabel(
            cfgString(config, "nodeTitle"), float(cfgBounded(config, configrange::kSelectLevelFontSize)) / 32)) {
        title->setPosition(CGPointMake(cfgFloat(config, "nodeTitle_x"), cfgFloat(config, "nodeTitle_y")));
        title->setVertexZ(0);
        addChild(title, 10);
    }
    PlistArray* buttons = cfgArray(config, getTerrainNumber() == 3 ? "buttonsCustomTerrain" : "buttons");
    // Counts the configured entries, not the buttons built, so an entry skipped below still counts
    // as a level for isAnotherLevelAvailable.
    setCountOfLevels(buttons ? unsigned(buttons->count()) : 0);
    const float scaleX = cfgFloat(config, "buttonScaleX"), scaleY = cfgFloat(config, "buttonScaleY");
    const float offsetX = cfgFloat(config, "buttonOffsetX"), offsetY = cfgFloat(config, "buttonOffsetY");
    // Clamped before the cast, since a byte would wrap: 300 would turn into 44.
    const GLubyte opacity = GLubyte(std::clamp(int(cfgFloat(config, "buttonOpacity")), 0, 255));
    for (std::size_t i = 0; buttons && i < buttons->count(); ++i) {
        PlistDictionary* b = buttons->dictionaryAtIndex(i);
        if (!b) continue;
        SoundMenuItem* item = frontend::sheetButton(cfgString(b, "normalImage"), cfgString(b, "selectedImage"),
                                                    cfgString(b, "disabledImage"), this,
                                                    CC_SELECTOR(&SelectLevelNode::buttonCallback));
        // A skipped entry leaves a gap in the map; the entries after it keep their own list index.
        if (!item) continue;
        item->setTextOffsetX(0);
        item->setTextOffsetY(3);
        const std::string title = cfgString(b, "title");
        // Set even when the title is drawn with an icon, because setMaxLevelEnabled reads the
        // track number back from this name.
        item->setButtonName(title);
        item->setFontSize(36);
        const std::string icon = cfgString(b, "icon");
        if (icon.empty() || icon == "text")
            item->setButtonTitle(title);
        else
            item->setButtonTitle(title, icon, CGPointMake(cfgFloat(b, "icon_x"), cfgFloat(b, "icon_y")));
        // The offset shifts the whole grid: an offset of 20 and a button_x of 100 put the button
        // at 120.
        addChild(frontend::menuWithItem(item, CGPointMake(offsetX + cfgFloat(b, "button_x"), offsetY + cfgFloat(b, "button_y"))), 2);
        item->setScaleX(scaleX);
        item->setScaleY(scaleY);
        item->setOpacity(opacity);
        // The list index is the key because buttonCallback stores it directly as the 0-based
        // level.
        buttonNumberDictionary_[unsigned(i)] = item;
    }
}

// Shipped terrains open every track up to highestOpenLevel. Terrain 3 ignores that argument, since
// custom slots may be filled in any order: a slot is enabled when the saved dictionary has its
// index as a key, "0" to "9". Without saved progress these slots are all disabled.
void SelectLevelNode::setMaxLevelEnabled(unsigned highestOpenLevel)
{
    if (getTerrainNumber() == 3) {
        GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
        LevelProgress* progress = app ? app->levelProgress() : nullptr;
        PlistDictionary* saved = progress ? progress->getAvailableLevelsForTerrain(3) : nullptr;
        for (unsigned i = 0; i < 10; ++i) {
            auto it = buttonNumberDictionary_.find(i);
            if (it != buttonNumberDictionary_.end()) it->second->setIsEnabled(saved && saved->hasKey(std::to_string(i)));
        }
        return;
    }
    for (auto& [index, item] : buttonNumberDictionary_) {
        // The name's leading whole number, as the track number from 1; a
        // name that is no number reads 0 and stays disabled.
        const uint32_t number = uint32_t(std::strtoul(item->buttonName().c_str(), nullptr, 10));
        // With a highest open level of 2, the name "3" gives 3 - 1 = 2 and is enabled, while "4"
        // gives 3 and is not.
        item->setIsEnabled(number != 0 && number - 1 <= highestOpenLevel);
    }
}

void SelectLevelNode::buttonCallback(Object* sender)
{
    if (!isMenuActive_) return;
    isMenuActive_ = false;
    // Level 0 is the fallback if the sender matches no stored button. The level is settled before
    // the next scene is built below.
    setLevel(0);
    for (auto& [index, item] : buttonNumberDictionary_)
        if (item.get() == sender) setLevel(index);
    frontend::replaceSceneWithFade(LoadNextScene::sceneWithNextScene(), frontend::kQuickFadeSeconds);
}

void SelectLevelNode::initBackButton()
{
    CCMenuItem* item = nullptr;
    // The arrow's item comes back through the last argument, because the tablet adjustment needs
    // the item as well as its menu.
    CCMenu* back = frontend::backArrowMenu(this, CC_SELECTOR(&SelectLevelNode::backCB), &item);
    tablet::keepInCentredLayer(back, item);
    addChild(back);
}

void SelectLevelNode::backCB(Object*)
{
    if (!isMenuActive_) return;
    isMenuActive_ = false;
    frontend::replaceSceneWithFade(WexoPanelScene::scene(), frontend::kFadeSeconds);
}

// Goes straight to the game scene, without LoadNextScene and without checking or clearing
// isMenuActive_.
void SelectLevelNode::startGame() { frontend::replaceSceneWithFade(GameNode::scene(), frontend::kFadeSeconds); }
