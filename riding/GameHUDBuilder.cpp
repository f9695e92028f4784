// The track builder's side of the HUD: add and delete segment buttons, the
// families of editing buttons and their pads, the ten-slot save and load
// menu, its messages and its confirmation alerts.

#include "GameHUD.h"

#include "CCMenu.h"
#include "CCScheduler.h"
#include "EncryptedFileManager.h"
#include "FrontendSupport.h"
#include "GameConfiguration.h"
#include "GameNode.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelStaticObjects.h"
#include "Log.h"
#include "PlistArray.h"
#include "RunLoop.h"
#include "Support/GameAppDelegate.h"
#include "TabletLayout.h"

namespace {

// Alert tags.
constexpr int kLeaveWithChangesAlert = 0;
constexpr int kOverwriteAlert = 1;
constexpr int kLoadWithChangesAlert = 2;
// This tag and the next belong to alerts that only inform: each has a single Ok, and
// builderAlertAnswered does nothing for them beyond counting the answer.
constexpr int kEmptySlotAlert = 2333;
constexpr int kDamagedSlotAlert = 2334;

// Passed to the scheduler as its interval, so it is the time a save result or a length warning
// stays up before hideTempMessage runs.
constexpr float kMessageSeconds = 3;
constexpr int kSlotMenuZ = 2;
constexpr float kMessageScale = 0.4375f;

// Looked up afresh on each use instead of being kept. The result is null while the game node, its
// container or the model is missing, so every caller has to test it.
LevelStaticObjects* builderModel(GameNode* game)
{
    LevelContainer* container = game ? game->levelContainer() : nullptr;
    return container ? container->levelStaticObjects() : nullptr;
}

}  // namespace

const std::array<const char*, 14>& GameHUD::builderPadNames()
{
    // The names are keys into userControls_. The family setters below switch twelve of them; the
    // two track segment type pads belong to no family, so their flag is left alone there. Keep the
    // 14 in step with the list: with fewer names the array would end in null pointers.
    static const std::array<const char*, 14> names = {
        "zoomInTouchPad",     "zoomOutTouchPad",      "hillCountIncTouchPad", "hillCountDecTouchPad",
        "lengthDecTouchPad",  "lengthIncTouchPad",    "heightIncTouchPad",    "heightDecTouchPad",
        "previousTrackSegmentTypeTouchPad", "nextTrackSegmentTypeTouchPad", "moveLeftTouchPad",
        "moveRightTouchPad",  "moveUpTouchPad",       "moveDownTouchPad"};
    return names;
}

// Add on the right, delete on the left, each alone in a menu.
void GameHUD::createTrackSegmentButtons()
{
    // The same frame serves as normal and selected picture. The item is returned so that the
    // caller can keep it and later show or hide it on its own, since its menu is not kept.
    auto make = [this](const char* frame, CCMenuItemSelector selector, CGPoint at) -> SoundMenuItem* {
        SoundMenuItem* item = SoundMenuItem::itemFromNormalSpriteFrameName<SoundMenuItem>(frame, frame, this, selector);
        if (!item) return nullptr;
        // The tablet shows them with the builder's pads, doubled and
        // centred.
        item->setScale(tablet::scale());
        item->setupButtonGrowShrinkAction();
        CCMenu* menu = CCMenu::menuWithItems<CCMenu>({item});
        if (menu) {
            menu->setPosition(tablet::centredPoint(at));
            addChild(menu, kSlotMenuZ);
        }
        return item;
    };
    addTrackSegment_ = make("add.png", CC_SELECTOR(&GameHUD::addTrackSegmentCB), CGPointMake(430, 220));
    deleteTrackSegment_ = make("delete.png", CC_SELECTOR(&GameHUD::deleteTrackSegmentCB), CGPointMake(50, 220));
}

void GameHUD::addTrackSegmentCB(Object*)
{
    if (LevelStaticObjects* model = builderModel(gameNodePtr_)) model->addTrackSegment();
}

void GameHUD::deleteTrackSegmentCB(Object*)
{
    if (LevelStaticObjects* model = builderModel(gameNodePtr_)) model->deleteTrackSegment();
}

// ---- Families ------------------------------------------------------------------

void GameHUD::setFamilyEnabled(std::initializer_list<const char*> pictures, std::initializer_list<const char*> pads,
                               bool on)
{
    // A picture and its pad are separate things, so both have to be switched: the sprite only
    // changes what is seen, while the pad carries its own flag. Names that are not found are
    // passed over, so a layout may leave some out.
    for (const char* name : pictures) {
        AnimatedObject* object = feedbackObject(name);
        if (CCSprite* sprite = object ? object->sprite() : nullptr) sprite->setVisible(on);
    }
    for (const char* name : pads) {
        // The pad stays in userControls_ whatever the state; only its levelBuilderEnabled entry
        // changes.
        if (PlistDictionary* pad = userControls_ ? userControls_->dictionaryForKey(name) : nullptr)
            pad->setBool(on, "levelBuilderEnabled");
    }
}

void GameHUD::setHillIncDecButtonsAndControlsEnabled(bool on)
{
    // There is one picture more than there are pads: "hillCount" sits with the plus and minus but
    // has no pad of its own. The zoom, height and length groups follow the same pattern.
    setFamilyEnabled({"hillCountPlus", "hillCountMinus", "hillCount"}, {"hillCountIncTouchPad", "hillCountDecTouchPad"},
                     on);
}

void GameHUD::setZoomButtonsAndControlsEnabled(bool on)
{
    setFamilyEnabled({"zoomIn", "zoomOut", "zoom"}, {"zoomInTouchPad", "zoomOutTouchPad"}, on);
}

void GameHUD::setTrackBuildingButtonsAndControlsEnabled(bool on)
{
    // The add and delete buttons are menu items without a pad, so they are switched by visibility
    // here and not through setFamilyEnabled.
    if (addTrackSegment_) addTrackSegment_->setVisible(on);
    if (deleteTrackSegment_) deleteTrackSegment_->setVisible(on);
    setFamilyEnabled({"heightPlus", "heightMinus", "height", "lengthPlus", "lengthMinus", "length"},
                     {"heightIncTouchPad", "heightDecTouchPad", "lengthIncTouchPad", "lengthDecTouchPad"}, on);
}

void GameHUD::setPanViewTrackButtonsEnabled(bool on)
{
    setFamilyEnabled({"moveLeft", "moveRight", "moveUp", "moveDown", "useArrowsToMove"},
                     {"moveLeftTouchPad", "moveRightTouchPad", "moveUpTouchPad", "moveDownTouchPad"}, on);
}

void GameHUD::setLoadOrSaveTrackButtonsEnabled(bool on)
{
    // This shows or hides the buttons only. Whether a press is acted on is a separate flag,
    // isSaveLoadMenuEnabled_, tested in saveOrLoadButtonCallback.
    for (const auto& [slot, button] : buttonNumberDictionary_) button->setVisible(on);
}

// ---- Slot menu -------------------------------------------------------------------

SoundMenuItem* GameHUD::slotButton(int slot) const
{
    // Searched by number, not indexed, because the menu set-up skips entries it cannot build. If
    // entry 3 were skipped, the element at position 3 would be slot 4.
    for (const auto& [number, button] : buttonNumberDictionary_)
        if (number == slot) return button;
    return nullptr;
}

void GameHUD::initLevelSaveLoadSelectMenu()
{
    buttonNumberDictionary_.clear();
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    PlistDictionary* c = app ? app->hudConfig() : nullptr;
    PlistArray* entries = cfgArray(c, "saveOrLoadTrackButtons");
    // Without the array there are no slot buttons, but the message labels further down are still
    // made.
    const std::size_t count = entries ? entries->count() : 0;
    const CGPoint offset = CGPointMake(cfgFloat(c, "saveOrLoadButtonOffsetX"), cfgFloat(c, "saveOrLoadButtonOffsetY"));
    for (std::size_t i = 0; i < count; ++i) {
        PlistDictionary* entry = entries->dictionaryAtIndex(i);
        if (!entry) continue;
        SoundMenuItem* item = SoundMenuItem::itemFromNormalSpriteFrameName<SoundMenuItem>(
            cfgString(entry, "normalImage"), cfgString(entry, "selectedImage"), cfgString(entry, "disabledImage"), this,
            CC_SELECTOR(&GameHUD::saveOrLoadButtonCallback));
        if (!item) continue;
        const std::string title = cfgString(entry, "title");
        item->setButtonName(title);
        item->setTextOffsetX(-2.5f);
        item->setTextOffsetY(3);
        item->setFontSize(36);
        // The order of the icon frames matters: setLoadSaveMenuIcons picks frame 0 for an empty
        // slot and frame 1 for a saved one.
        std::vector<std::string> icons;
        if (PlistArray* frames = cfgArray(entry, "icon"))
            for (std::size_t k = 0; k < frames->count(); ++k) icons.push_back(frames->stringAtIndex(k));
        item->setButtonTitle(title, icons, CGPointMake(cfgFloat(entry, "icon_x"), cfgFloat(entry, "icon_y")));
        CCMenu* menu = CCMenu::menuWithItems<CCMenu>({item});
        if (!menu) continue;
        // The slots have phone places only: the tablet shows them twice as
        // large where the phone's screen, doubled and centred, has them.
        menu->setPosition(tablet::centredPoint(
            CGPointMake(offset.x + cfgFloat(entry, "button_x"), offset.y + cfgFloat(entry, "button_y"))));
        item->setScaleX(cfgFloat(c, "saveOrLoadButtonScaleX") * tablet::scale());
        item->setScaleY(cfgFloat(c, "saveOrLoadButtonScaleY") * tablet::scale());
        addChild(menu, kSlotMenuZ);
        // The slot number is the entry's index in the configuration, even after skipped entries.
        // It also names the track's file through customTrackName, so reordering the entries would
        // make the buttons point at other saved tracks.
        buttonNumberDictionary_.emplace_back(static_cast<int>(i), item);
    }
    // The slots start hidden yet ready to answer. The icons are set last because they are found
    // through the list just filled.
    setLoadOrSaveTrackButtonsEnabled(false);
    isSaveLoadMenuEnabled_ = true;
    setLoadSaveMenuIcons();
    // The anchor is the top left corner, so text runs right and down from x 320. Both pairs of
    // labels use the same two rows, y 318 and 299, which is why showTrackBuildingMessage hides one
    // pair whenever it shows the other.
    auto label = [this](const char* text, float y, bool red) -> CCLabelBMFont* {
        CCLabelBMFont* l = CCLabelBMFont::labelWithString<CCLabelBMFont>(text, "chalkboard.fnt");
        if (!l) return nullptr;
        l->setScale(kMessageScale * tablet::scale());
        l->setAnchorPoint(CGPointMake(0, 1));
        l->setPosition(tablet::place(CGPointMake(320, y)));
        l->setVisible(false);
        if (red) l->setColor(ccColor3B{255, 0, 0});
        addChild(l);
        return l;
    };
    // These two texts are placeholders, replaced each time the pair is shown. The length warning
    // below keeps the text and the red given here.
    currentlyEditingTrackNumber1_ = label("Currently editing", 318, false);
    currentlyEditingTrackNumber2_ = label("track -", 299, false);
    maxTrackLengthReached1_ = label("Maximum track", 318, true);
    maxTrackLengthReached2_ = label("length reached.", 299, true);
}

void GameHUD::setLoadSaveMenuIcons()
{
    // Slots 0 to 9, the same range saveOrLoadButtonCallback accepts.
    for (int slot = 0; slot < 10; ++slot) {
        SoundMenuItem* button = slotButton(slot);
        if (!button) continue;
        // Only the file's existence is tested, not whether it can be read, so a damaged track
        // still gets the saved icon and is reported when it is loaded.
        const bool saved = EncryptedFileManager::doesEncryptedFileExistInDocuments(LevelStaticObjects::customTrackName(
            static_cast<unsigned>(slot)));
        button->setIconDisplayFrameNumber(saved ? 1 : 0);
    }
}

// ---- Messages ----------------------------------------------------------------------

void GameHUD::showTrackBuildingMessage(int kind)
{
    // A null text leaves the label's wording as it is and changes only its visibility.
    auto show = [](CCLabelBMFont* label, bool visible, const std::string* text = nullptr) {
        if (!label) return;
        if (text) label->setString(*text);
        label->setVisible(visible);
    };
    // Slots count from 0 but are shown from 1, so slot 0 reads "track 1.".
    const std::string track = stringWithFormat("track %d.", saveOrLoadlevelNumber_ + 1);
    auto editingLabels = [&](const std::string& first, bool red) {
        show(currentlyEditingTrackNumber1_, true, &first);
        show(currentlyEditingTrackNumber2_, true, &track);
        // The colour is set on every call because the same two labels serve the plain messages and
        // the red failure; otherwise red would linger after a failed save.
        const ccColor3B colour = red ? ccColor3B{255, 0, 0} : ccColor3B{255, 255, 255};
        if (currentlyEditingTrackNumber1_) currentlyEditingTrackNumber1_->setColor(colour);
        if (currentlyEditingTrackNumber2_) currentlyEditingTrackNumber2_->setColor(colour);
        show(maxTrackLengthReached1_, false);
        show(maxTrackLengthReached2_, false);
    };
    const SEL_SCHEDULE hide = CC_SELECTOR(&GameHUD::hideTempMessage);
    // 0 clears everything and 1 stays up until something replaces it. 2, -1 and 3 are temporary
    // and schedule their own removal. Any other kind changes nothing.
    switch (kind) {
    case 0:
        for (CCLabelBMFont* label : {currentlyEditingTrackNumber1_.get(), currentlyEditingTrackNumber2_.get(),
                                     maxTrackLengthReached1_.get(), maxTrackLengthReached2_.get()})
            show(label, false);
        break;
    case 1:
        editingLabels("Currently editing", false);
        break;
    case 2:
        editingLabels("Successfully saved", false);
        CCScheduler::sharedScheduler()->scheduleSelector(hide, this, kMessageSeconds, false);
        break;
    case -1:
        editingLabels("Saving failed", true);
        CCScheduler::sharedScheduler()->scheduleSelector(hide, this, kMessageSeconds, false);
        break;
    case 3:
        show(currentlyEditingTrackNumber1_, false);
        show(currentlyEditingTrackNumber2_, false);
        show(maxTrackLengthReached1_, true);
        show(maxTrackLengthReached2_, true);
        CCScheduler::sharedScheduler()->scheduleSelector(hide, this, kMessageSeconds, false);
        break;
    default:
        break;
    }
}

void GameHUD::hideTempMessage(float)
{
    // The scheduler repeats a selector at its interval until it is unscheduled, so without this
    // line the method would run again every three seconds.
    CCScheduler::sharedScheduler()->unscheduleSelector(CC_SELECTOR(&GameHUD::hideTempMessage), this);
    // -1 means that no slot is being edited. The choice rests on the slot number at this moment,
    // so a track saved or loaded in the meantime is the one named.
    showTrackBuildingMessage(saveOrLoadlevelNumber_ != -1 ? 1 : 0);
}

// ---- Slot presses, the back button and the alerts -----------------------------------

void GameHUD::showBuilderAlert(int tag, const std::string& title, const std::string& message,
                               const std::string& cancel, const std::vector<std::string>& others)
{
    host::AlertView* alert = host::AlertView::alertWithTitle(title, message, this, cancel, others);
    if (!alert) return;
    // The tag is all that tells builderAlertAnswered which question was asked, so it is set before
    // the alert can be answered.
    alert->setTag(tag);
    alert->show();
    // A count and not a flag, so that with two alerts open the first answer does not release the
    // touches.
    ++builderAlertsAwaitingAnswer_;
    // The hold is updated from the run loop, not inside this call. The weak pointer lets the task
    // do nothing if the HUD has gone by then. The task reads the count when it runs, so an alert
    // already answered, with the count back at 0, leaves touches free.
    host::RunLoop::main().post([life = std::weak_ptr<char>(life_), self = this] {
        if (!life.expired()) self->updateAlertTouchHold();
    });
}

void GameHUD::updateAlertTouchHold() { alertTouchHold_.set(builderAlertsAwaitingAnswer_ > 0); }

void GameHUD::saveToPressedSlot()
{
    LevelStaticObjects* model = builderModel(gameNodePtr_);
    // The test for a negative number has to come before the cast below, which would turn -1 into a
    // huge slot number.
    if (!model || pressedSaveLoadTrackButton_ < 0) return;
    const bool saved = model->saveCustomTrackWithLevelNumber(static_cast<unsigned>(pressedSaveLoadTrackButton_));
    setLoadSaveMenuIcons();
    if (!saved) {
        // The slot keeps what it held; the message names the slot tried.
        const int editing = saveOrLoadlevelNumber_;
        // The message takes its track number from this member, so the member is changed for the
        // one call and then put back. Say slot 2 is being edited and saving to slot 4 fails: the
        // text says "track 5.", and when it expires hideTempMessage returns to "track 3.".
        saveOrLoadlevelNumber_ = pressedSaveLoadTrackButton_;
        showTrackBuildingMessage(-1);
        saveOrLoadlevelNumber_ = editing;
        return;
    }
    // The number has to change before the message, whose text is built from it.
    setSaveOrLoadlevelNumber(pressedSaveLoadTrackButton_);
    showTrackBuildingMessage(2);
}

void GameHUD::loadPressedSlot()
{
    LevelStaticObjects* model = builderModel(gameNodePtr_);
    if (!model || pressedSaveLoadTrackButton_ < 0) return;
    // Only a successful load changes which track counts as being edited. After a damaged or
    // refused one the number stays as it was, and a refusal shows nothing.
    switch (model->loadSavedTrackNumber(static_cast<unsigned>(pressedSaveLoadTrackButton_))) {
    case LevelStaticObjects::TrackLoad::Loaded:
        setSaveOrLoadlevelNumber(pressedSaveLoadTrackButton_);
        showTrackBuildingMessage(1);
        break;
    case LevelStaticObjects::TrackLoad::Damaged:
        showBuilderAlert(kDamagedSlotAlert, "Damaged Track", "The track could not be read.", "", {"Ok"});
        break;
    case LevelStaticObjects::TrackLoad::Refused:
        break;
    }
}

void GameHUD::saveOrLoadButtonCallback(Object* sender)
{
    // A press acts once (the menu takes one tap of a slot per frame); the
    // slots answer again as soon as its save, load or alert is done, and
    // while an alert asks, it takes every touch.
    if (!isSaveLoadMenuEnabled_) return;
    // The slot is kept in a member because an alert may come between the press and the action;
    // saveToPressedSlot and loadPressedSlot read it once the answer arrives.
    for (const auto& [number, button] : buttonNumberDictionary_)
        if (button.get() == sender) pressedSaveLoadTrackButton_ = number;
    // An eleventh entry in the configuration would get a button numbered 10, and its presses would
    // end here.
    if (pressedSaveLoadTrackButton_ < 0 || pressedSaveLoadTrackButton_ > 9) {
        CCLog("track builder: slot %d refused", pressedSaveLoadTrackButton_);
        return;
    }
    const bool exists = EncryptedFileManager::doesEncryptedFileExistInDocuments(
        LevelStaticObjects::customTrackName(static_cast<unsigned>(pressedSaveLoadTrackButton_)));
    // The same buttons serve both menus. When saving, an existing file calls for a question first;
    // when loading, a missing one ends the press.
    if (isSaveCustomLevel_) {
        if (!exists)
            saveToPressedSlot();
        else
            showBuilderAlert(
                kOverwriteAlert, "WARNING!!!",
                "You are attempting to save the current track over an existing track. Are you sure you want to "
                "do this?",
                "Cancel", {"Save"});
        return;
    }
    if (!exists) {
        showBuilderAlert(kEmptySlotAlert, "Empty Track Memory", "The track does not exist.", "", {"Ok"});
        return;
    }
    LevelStaticObjects* model = builderModel(gameNodePtr_);
    // Loading replaces the track being built, so it goes ahead unasked only when the model reports
    // no edits since the last save. A missing model also leads to the question.
    if (model && model->isCustomTrackSavedSinceLastEdit())
        loadPressedSlot();
    else
        showBuilderAlert(kLoadWithChangesAlert, "Would you like to save the current track?", "", "Cancel",
                         {"Yes, Goto Save Menu", "No, Just Load Track"});
}

void GameHUD::leaveBuilderForMainMenu()
{
    // The delegate's pointer is cleared before the scene changes, so that it does not go on
    // referring to a HUD that is being left.
    if (GameAppDelegate* app = GameAppDelegate::sharedAppDelegate()) app->setGameHudPtr(nullptr);
    showMainMenuScene();
}

void GameHUD::backButtonPressedCallback(Object*)
{
    LevelStaticObjects* model = builderModel(gameNodePtr_);
    // Without a model this counts as unsaved and asks; "Exit to Main Menu" still works then, as
    // leaving does not need the model.
    if (model && model->isCustomTrackSavedSinceLastEdit()) {
        leaveBuilderForMainMenu();
        return;
    }
    showBuilderAlert(kLeaveWithChangesAlert, "Save Track?", "Exiting will delete changes made to this track.", "Cancel",
                     {"Goto Save Menu", "Exit to Main Menu"});
}

void GameHUD::builderAlertAnswered(host::AlertView* alert, int buttonIndex)
{
    if (!alert) return;
    // Touches come back first: the answer may hold them off again (a fade
    // to the main menu, another alert).
    if (builderAlertsAwaitingAnswer_ > 0) --builderAlertsAwaitingAnswer_;
    updateAlertTouchHold();
    LevelStaticObjects* model = builderModel(gameNodePtr_);
    // A slot press waiting for its alert's answer acts now, or not at all.
    switch (alert->tag()) {
    case kLeaveWithChangesAlert:
    case kLoadWithChangesAlert:
        // "Goto Save Menu" in both; the third answer leaves or loads.
        if (buttonIndex == 1 && model)
            model->showSaveLevelScreen();
        else if (buttonIndex == 2 && alert->tag() == kLeaveWithChangesAlert)
            leaveBuilderForMainMenu();
        else if (buttonIndex == 2)
            loadPressedSlot();
        break;
    case kOverwriteAlert:
        // Index 1 is "Save". The slot is still the one pressed before the question, and its old
        // track is untouched until this point.
        if (buttonIndex == 1) saveToPressedSlot();
        break;
    default:
        break;
    }
}
