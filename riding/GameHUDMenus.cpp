// The pause button and the one menu that serves as pause, finish, try-again
// and time-out menu: the same buttons with some hidden or retitled.

#include "GameHUD.h"

#include "CCAction.h"
#include "CCDirector.h"
#include "CCLabelBMFont.h"
#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "GameConfiguration.h"
#include "GameNode.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "SelectLevelNode.h"
#include "SoundMenuItem.h"
#include "Support/GameAppDelegate.h"
#include "TabletLayout.h"

#include <algorithm>

namespace {

bool isMenuObject(CCNode* node) { return dynamic_cast<SoundMenuItem*>(node) || dynamic_cast<CCLabelTTF*>(node); }

}  // namespace

void GameHUD::createPauseButton()
{
    PlistDictionary* c = hudSection();
    CGPoint at = CGPointMake(cfgFloat(c, "pauseButton_x"), cfgFloat(c, "pauseButton_y"));
    if (isBuildingCustomLevel_) {
        pauseButton_ = SoundMenuItem::itemFromNormalSpriteFrameName<SoundMenuItem>(
            "bArrowNormal.png", "bArrowSelected.png", this, CC_SELECTOR(&GameHUD::backButtonPressedCallback));
        at = CGPointMake(at.x + 10, at.y - 10);
    } else {
        pauseButton_ = SoundMenuItem::itemFromNormalSpriteFrameName<SoundMenuItem>(
            "btn-pause-normal.png", "btn-pause-selected.png", this, CC_SELECTOR(&GameHUD::pauseButtonPressedCallback));
    }
    if (!pauseButton_) return;
    // The tablet keeps it in the top left corner, at twice the size.
    pauseButton_->setPosition(tablet::place(at));
    pauseButton_->setScale(tablet::scale());
    CCMenu* menu = CCMenu::menuWithItems<CCMenu>({pauseButton_.get()});
    if (!menu) return;
    menu->setPosition(CGPointZero);
    addChild(menu);
}

void GameHUD::createPauseMenu() { buildMenu(cfgDict(hudSection(), "pauseMenu"), 12, true); }

void GameHUD::createLevelBuilderPauseMenu() { buildMenu(cfgDict(hudSection(), "levelBuilderPauseMenu"), 32, false); }

// A configured button ("normalImage", "selectedImage", "title", "icon" with
// its offset, "name", "button_x"/"button_y") alone in a menu of its own, added
// at z; `style` runs before the title is laid out. nullptr when it cannot be
// made.
SoundMenuItem* GameHUD::addConfiguredButton(PlistDictionary* entry, CCMenuItemSelector selector, int z,
                                           const std::function<void(SoundMenuItem*)>& style)
{
    if (!entry) return nullptr;
    SoundMenuItem* item = SoundMenuItem::itemFromNormalSpriteFrameName<SoundMenuItem>(
        cfgString(entry, "normalImage"), cfgString(entry, "selectedImage"), this, std::move(selector));
    if (!item) return nullptr;
    if (style) style(item);
    const std::string icon = cfgString(entry, "icon");
    item->setButtonTitle(cfgString(entry, "title"), icon == "text" ? std::string() : icon,
                         CGPointMake(cfgFloat(entry, "icon_x"), cfgFloat(entry, "icon_y")));
    item->setButtonName(cfgString(entry, "name"));
    CCMenu* menu = CCMenu::menuWithItems<CCMenu>({item});
    if (!menu) return nullptr;
    // The tablet shows the phone's column twice as large, evenly spaced, in
    // the middle of the window's height.
    menu->setPosition(tablet::centredPoint(CGPointMake(cfgFloat(entry, "button_x"), cfgFloat(entry, "button_y"))));
    item->setScale(item->scale() * tablet::scale());
    addChild(menu, z);
    return item;
}

// One button per entry, each alone in a menu of its own, found later by its
// configured name; the whole menu starts hidden.
void GameHUD::buildMenu(PlistDictionary* section, int z, bool race)
{
    pauseMenuItems_.clear();
    pauseMenuSlots_.clear();
    PlistArray* buttons = cfgArray(section, "buttons");
    const std::size_t count = buttons ? buttons->count() : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto style = [&](SoundMenuItem* button) {
            button->setFontSize(cfgFloat(section, "fontSize"));
            button->setFontName(cfgString(section, "fontType"));
            // The fifth button keeps its full opacity.
            if (race && i != 4) {
                const int opacity = std::clamp(cfgInt(section, "pauseButtonOpacity"), 0, 255);
                button->setOpacity(static_cast<GLubyte>(opacity));
            }
        };
        SoundMenuItem* item =
            addConfiguredButton(buttons->dictionaryAtIndex(i), CC_SELECTOR(&GameHUD::pauseMenuCallback), z, style);
        if (!item) continue;
        const std::string name = item->buttonName();
        // An entry without a name cannot be found by name.
        if (!name.empty()) pauseMenuItems_.emplace_back(name, item);
        if (CCNode* menu = item->parent()) pauseMenuSlots_.emplace_back(menu->position(), item);
    }
    std::stable_sort(pauseMenuSlots_.begin(), pauseMenuSlots_.end(),
                     [](const auto& a, const auto& b) { return a.first.y > b.first.y; });
    showMenu(false);
}

// The buttons shown fill the configured places from the top, in the
// configured order: a two-player race hides "Restart" and, at its finish,
// the next track, and the column closes up over them.
void GameHUD::stackShownMenuButtons()
{
    std::size_t next = 0;
    for (const auto& [slot, item] : pauseMenuSlots_) {
        if (!item->visible() || !item->parent()) continue;
        item->parent()->setPosition(pauseMenuSlots_[next++].first);
    }
}

SoundMenuItem* GameHUD::pauseMenuItem(const std::string& name) const
{
    for (const auto& [key, node] : pauseMenuItems_) {
        if (key == name) return dynamic_cast<SoundMenuItem*>(node.get());
    }
    return nullptr;
}

void GameHUD::showMenu(bool show, const MenuObjects& menu, const std::vector<std::string>& hide)
{
    for (const auto& [name, node] : menu) {
        if (isMenuObject(node)) node->setVisible(show);
    }
    for (const std::string& name : hide) {
        for (const auto& [key, node] : menu) {
            if (key == name && isMenuObject(node)) node->setVisible(false);
        }
    }
    auto hideButton = [](SoundMenuItem* item) {
        if (item) item->setVisible(false);
    };
    // Laid out from how the race began, not from the session now: a race
    // that began with two players keeps their menus to its end. Its clock
    // has run once the seconds run are more than 0, whichever way it counts.
    if (isTwoPlayerRace_) {
        hideButton(pauseMenuItem("Restart"));
        if ((!isGameTimerRunning_ && raceSecondsRun() > 0) || isShowingPlayNextLevel_)
            hideButton(pauseMenuItem("variable"));
    }
    if (isLevelFailed_) hideButton(pauseMenuItem("variable"));
    SoundMenuItem* ghost = pauseMenuItem("Save Ghost");
    if (ghost && !(isShowingPlayNextLevel_ && !isGhostDataSaved_)) ghost->setVisible(false);
    // A joiner's race on the host's custom track is stored under the
    // player's own slot: its ghost must not replace the player's.
    const unsigned terrain = SelectLevelNode::getTerrainNumber();
    if (ghost && isJoiningGame_ && (terrain == 2 || terrain == 3)) ghost->setVisible(false);
    // A button shown answers (a disabled one would show without its title
    // and do nothing); one hidden takes no touch.
    for (const auto& [name, node] : menu) {
        if (auto* item = dynamic_cast<SoundMenuItem*>(node.get())) item->setIsEnabled(item->visible());
    }
    // The race's controls after the buttons: a key held through the menu
    // puts its finger down again only once the buttons are gone.
    setMenuShowing(show);
    if (!show) return;
    stackShownMenuButtons();
    // Whoever shows the pause menu (the pause button, the game coming back
    // active, a closed dashboard or scene that covered the race, the other
    // player's pause), the pause button is not shown with it: the menu's own
    // buttons lead on.
    if (&menu == &pauseMenuItems_ && pauseButton_ && !isBuildingCustomLevel_) pauseButton_->setVisible(false);
}

void GameHUD::setVariablePauseMenuButtonText(const std::string& text)
{
    if (SoundMenuItem* item = pauseMenuItem("variable")) item->setButtonTitle(text);
}

void GameHUD::pauseButtonPressedCallback(Object*)
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (app && app->isPaused()) {
        if (resumeRace() && !isPlayer2Crashed_) sessionSendSetGamePaused(false);
        return;
    }
    if (!isPlayer2Crashed_) sessionSendSetGamePaused(true);
    if (pauseButton_) pauseButton_->setVisible(false);
    if (app) app->pauseGamePlay(true);
    if (isRaceFailed()) {
        showMenu(true, {"variable"});
        return;
    }
    PlistDictionary* menu = cfgDict(hudSection(), "pauseMenu");
    setVariablePauseMenuButtonText(cfgString(menu, isShowingPlayNextLevel_ ? "nextLevelText" : "continueText"));
    showMenu(true);
}

bool GameHUD::resumeRace()
{
    if (hasRunEnded()) return false;
    if (pauseButton_) pauseButton_->setVisible(true);
    if (GameAppDelegate* app = GameAppDelegate::sharedAppDelegate()) app->pauseGamePlay(false);
    showMenu(false);
    return true;
}

void GameHUD::resumeFromMenu()
{
    if (!resumeRace()) return;
    if (!isPlayer2Crashed_) sessionSendSetGamePaused(false);
    if (GameAppDelegate* app = GameAppDelegate::sharedAppDelegate()) app->setVolumes();
    if (!isPlayer2Crashed_) sessionSendSetGamePaused(false);
}

void GameHUD::pauseMenuCallback(Object* sender)
{
    auto* item = dynamic_cast<SoundMenuItem*>(sender);
    if (!item) return;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    const std::string& name = item->buttonName();
    if (name == "Menu") {
        stopRaceMusic();
        sessionEndTheSession();
        if (app) app->setGameHudPtr(nullptr);
        showMainMenuScene();
    } else if (name == "Clear Track") {
        if (app) app->setGameHudPtr(nullptr);
        showClearTrackScene();
    } else if (name == "Restart") {
        stopRaceMusic();
        sessionEndTheSession();
        if (app) app->setGameHudPtr(nullptr);
        showRestartScene();
    } else if (name == "Options") {
        CCDirector::sharedDirector()->setAnimationInterval(1.0 / 60);
        if (gameNodePtr_) gameNodePtr_->setIsShowingOptionsMenu(true);
        showOptionsScene();
    } else if (name == "Plexa") {
        servicesShowDashboard();
    }
    PlistDictionary* menu = cfgDict(hudSection(), "pauseMenu");
    const std::string& title = item->buttonTittle();
    if (title == cfgString(menu, "continueText")) {
        resumeFromMenu();
    } else if (title == cfgString(menu, "nextLevelText")) {
        if (SelectLevelNode::isAnotherLevelAvailable()) {
            if (app) app->setGameHudPtr(nullptr);
            SelectLevelNode::incrementCurrentLevel();
            showNextTrackScene();
        }
    } else if (title == "Save Ghost") {
        isGhostDataSaved_ = true;
        const bool saved = recordingsSaveGhost();
        item->setVisible(false);
        // The answer takes the button's place in the menu's column, where
        // nothing else is drawn (the finish board stands right of the
        // column, and in the window's top right corner while the camera
        // turns to it). Only a written file is reported as updated.
        const char* answer = saved ? "Ghost Updated" : "Ghost Not Saved";
        if (CCLabelBMFont* label = CCLabelBMFont::labelWithString<CCLabelBMFont>(answer, "chalkboard.fnt")) {
            label->setScale(0.5f * tablet::scale());
            label->setAnchorPoint(CGPointMake(0.5f, 0.5f));
            label->setPosition(item->parent() ? item->parent()->position() : item->position());
            addChild(label, 16);
            ghostSaveLabel_ = label;
        }
    }
}

// The other player paused or resumed; after its crash it is not heard. Its
// pause shows the menu without the pause button, as this player's own does.
// It keeps two races in step: once this side's run has ended there is none
// to keep, and neither pauses it (its rivals ride on) nor takes its menu.
void GameHUD::peerPlayerRequestingSetPauseGame(bool pause)
{
    if (isPlayer2Crashed_ || hasRunEnded()) return;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    const bool paused = app && app->isPaused();
    if (pause && !paused) {
        if (app) app->pauseGamePlay(true);
        setVariablePauseMenuButtonText(cfgString(cfgDict(hudSection(), "pauseMenu"), "continueText"));
        showMenu(true);
    } else if (!pause && paused) {
        resumeRace();
    }
}
