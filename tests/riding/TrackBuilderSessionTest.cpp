// Whole builder sessions: a track built with the pads, saved into a slot,
// loaded back and saved again, the slot menu's alerts and messages, failed
// saves and damaged slots, the ways into an empty builder, what the screen
// shows, and a race on the saved track.

#include "TrackBuilderTestSupport.h"

#include "../Classes/LevelTestSupport.h"
#include "CCSpriteFrameCache.h"
#include "GameConfiguration.h"
#include "HostGL.h"
#include "MainMenuNode.h"
#include "RideAutopilot.h"
#include "VehicleLayer.h"

#include <algorithm>
#include <cmath>

namespace {

using buildertest::BuilderFixture;

const char* const kHillsTail = ",0~0,0~0,0~0,0~0,0~0,0~0,0~0";

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find('\n', from);
        lines.push_back(text.substr(from, at - from));
        if (at == std::string::npos) return lines;
        from = at + 1;
    }
}

std::string join(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

std::string withoutSigns(const std::string& text)
{
    std::vector<std::string> kept;
    for (const std::string& line : split(text))
        if (line != "sign,1,0,-100,6,6") kept.push_back(line);
    return join(kept);
}

class BuilderSession : public BuilderFixture {
protected:
    // The next random() draw above the sign chance (a sign follows the next
    // committed segment) or not.
    static void seedNextDraw(bool sign)
    {
        for (unsigned seed = 1;; ++seed) {
            ::srandom(seed);
            if ((double(::random()) / 2147483648.0 > 0.96) == sign) {
                ::srandom(seed);
                return;
            }
        }
    }
    void commit(bool sign = false)
    {
        seedNextDraw(sign);
        hud->addTrackSegmentCB(nullptr);
        frames(2);
    }
    // A finger on a GL point for a few frames, once the last press's
    // debounce is over.
    void touch(float glX, float glY, int heldFrames = 3)
    {
        for (int wait = 0; wait < 20 && !model->customLevelBuilderDebounceButtonComplete(); ++wait) frames(1);
        const CGPoint at = CGPointMake(glX, 320 - glY);
        host::TouchInput::injectWindow(host::TouchPhase::Began, {{5, at}}, host::RunLoop::main().now());
        frames(heldFrames);
        host::TouchInput::injectWindow(host::TouchPhase::Ended, {{5, at}}, host::RunLoop::main().now());
        frames(2);
    }
    // A slot button's centre in GL points.
    CGPoint slotCentre(int slot) const
    {
        SoundMenuItem* button = hud->slotButton(slot);
        return button->parent()->position();
    }
    bool iconSaved(int slot) const
    {
        // The HUD's entry keeps only the race sheet's frames in the cache.
        CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("buildTrackButtons.plist");
        CCSpriteFrame* saved = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("slotSaved.png");
        CCSprite* icon = hud->slotButton(slot)->iconSprite();
        return icon && saved && icon->isFrameDisplayed(saved);
    }
    // Whether the running scene holds a main menu.
    bool mainMenuRuns()
    {
        CCScene* running = director()->runningScene();
        CCArray* children = running ? running->children() : nullptr;
        return children && std::any_of(children->begin(), children->end(),
                                       [](Object* o) { return dynamic_cast<MainMenuNode*>(o) != nullptr; });
    }
    void toMode(unsigned mode)
    {
        while (model->segmentType() != mode) press("nextTrackSegmentTypeTouchPad");
    }

    // The session: a straight, a jump and a three-hill run, each committed;
    // the last deleted and a new one committed. The lines it leaves.
    std::vector<std::string> buildSession()
    {
        press("lengthIncTouchPad");
        press("heightIncTouchPad");
        EXPECT_EQ(model->segmentLength(), 1500);
        EXPECT_EQ(model->segmentHeight(), 50);
        commit();
        // One real finger on the next-mode pad (the right half of the
        // segment-type picture).
        touch(270, 290);
        EXPECT_EQ(model->segmentType(), 1u);
        commit();
        press("nextTrackSegmentTypeTouchPad");
        press("lengthIncTouchPad", 2);
        press("hillCountIncTouchPad", 2);
        EXPECT_EQ(model->segmentLength(), 6000);
        EXPECT_EQ(model->hillCount(), 3);
        commit();
        hud->deleteTrackSegmentCB(nullptr);
        frames(2);
        press("lengthIncTouchPad");
        EXPECT_EQ(model->segmentLength(), 5500);
        commit();
        return {LevelStaticObjects::customTrackHeader(),
                "point,100,0",
                "point,1500,50",
                "trees,800",
                "point,100,0",
                "smoothJump,1000,500",
                "trees,800",
                "point,100,0",
                std::string("hillSegments,110,0,500~55") + kHillsTail,
                "trees,800"};
    }
};

TEST_F(BuilderSession, APadSessionSavesItsLinesIntoAnEmptySlot)
{
    const char* recordings[] = {"OPTI0_3_2", "computer_0_3_2", "computer_1_3_2", "ghost_0_3_2"};
    for (const char* name : recordings) gametest::writeAll(doc(name), {1, 2, 3});
    gametest::writeAll(doc("ghost_0_3_3"), {1});
    runBuilder();
    const std::vector<std::string> lines = buildSession();
    toMode(5);
    EXPECT_TRUE(hud->isSaveCustomLevel());
    EXPECT_FALSE(iconSaved(2));
    const CGPoint slot = slotCentre(2);
    touch(slot.x, slot.y, 1);
    EXPECT_EQ(host::AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(slotText(2), join(lines));
    EXPECT_EQ(split(slotText(2)).size(), 17u + lines.size() - 1);
    EXPECT_TRUE(iconSaved(2));
    EXPECT_FALSE(iconSaved(3));
    EXPECT_TRUE(model->isCustomTrackSavedSinceLastEdit());
    for (const char* name : recordings) EXPECT_FALSE(std::filesystem::exists(doc(name))) << name;
    EXPECT_TRUE(std::filesystem::exists(doc("ghost_0_3_3")));
    // "Successfully saved" for 3 s, then the slot being edited.
    const std::pair<std::string, std::string> saved{"Successfully saved", "track 3."};
    EXPECT_EQ(editingMessage(), saved);
    seconds(2.9);
    EXPECT_EQ(editingMessage(), saved);
    seconds(0.2);
    EXPECT_EQ(editingMessage(), (std::pair<std::string, std::string>{"Currently editing", "track 3."}));
    EXPECT_EQ(lengthMessage(), (std::pair<std::string, std::string>{"-", "-"}));
}

TEST_F(BuilderSession, ASignFollowsASegmentWhenTheDrawIsAboveTheChance)
{
    runBuilder();
    commit(true);
    commit(false);
    const PlistArray* lines = model->customLevelCommands();
    std::vector<std::string> got;
    for (std::size_t i = 1; i < lines->count(); ++i) got.push_back(lines->stringAtIndex(i));
    EXPECT_EQ(got, (std::vector<std::string>{"point,100,0", "point,1000,0", "trees,800", "sign,1,0,-100,6,6",
                                             "point,100,0", "point,1000,0", "trees,800"}));
    // Deleting the last segment takes its lines; the sign stays with the
    // segment before.
    hud->deleteTrackSegmentCB(nullptr);
    EXPECT_EQ(lines->count(), 5u);
    EXPECT_EQ(lines->stringAtIndex(4), "sign,1,0,-100,6,6");
}

// Loaded lines become segments of their own: a second save writes the
// second form, and a third save the same again; the races agree.
TEST_F(BuilderSession, SavedTracksRoundTripToAFixedPoint)
{
    runBuilder();
    const std::vector<std::string> first = buildSession();
    ASSERT_TRUE(model->saveCustomTrackWithLevelNumber(2));

    runBuilder();
    ASSERT_EQ(model->loadSavedTrackNumber(2), LevelStaticObjects::TrackLoad::Loaded);
    ASSERT_TRUE(model->saveCustomTrackWithLevelNumber(3));
    std::vector<std::string> second = {LevelStaticObjects::customTrackHeader()};
    for (std::size_t i = 1; i < first.size(); ++i) {
        if (first[i] == "trees,800") continue;
        second.push_back(first[i]);
        second.push_back("trees,800");
    }
    EXPECT_EQ(withoutSigns(slotText(3)), join(second));

    runBuilder();
    ASSERT_EQ(model->loadSavedTrackNumber(3), LevelStaticObjects::TrackLoad::Loaded);
    ASSERT_TRUE(model->saveCustomTrackWithLevelNumber(4));
    EXPECT_EQ(withoutSigns(slotText(4)), withoutSigns(slotText(3)));

    const BuiltLevel two = buildLevel(slotText(2), false, "3_2");
    const BuiltLevel three = buildLevel(slotText(3), false, "3_3");
    EXPECT_TRUE(two.log.empty());
    EXPECT_TRUE(three.log.empty());
    ASSERT_EQ(two.store->physicsVertsIndex(), three.store->physicsVertsIndex());
    const std::uint32_t n = two.store->physicsVertsIndex();
    for (std::uint32_t i = 0; i < n; ++i) {
        ASSERT_FLOAT_EQ(two.store->physicsVerts()[i].x, three.store->physicsVerts()[i].x) << i;
        ASSERT_FLOAT_EQ(two.store->physicsVerts()[i].y, three.store->physicsVerts()[i].y) << i;
        ASSERT_EQ(two.store->physicsVertType()[i], three.store->physicsVertType()[i]) << i;
    }
}

// A slot press acts once: two taps on a slot that reach the game in one
// frame (a slow frame) make one press, so a save into an empty slot tapped
// twice saves once and does not then ask to overwrite the track it has just
// saved. The slots answer again as soon as that save, load or alert is
// done: another slot saves, the slot just saved asks before it is
// overwritten, and Cancel or Ok leaves the slots answering.
TEST_F(BuilderSession, ASlotPressActsOnceAndTheSlotsAnswerAgainWhenItIsDone)
{
    runBuilder();
    commit();
    ASSERT_TRUE(model->saveCustomTrackWithLevelNumber(0));
    ASSERT_TRUE(model->saveCustomTrackWithLevelNumber(1));
    const std::string saved = slotText(0);
    commit();
    const auto tapsInOneFrame = [&](std::initializer_list<int> slots) {
        for (int slot : slots) {
            const CGPoint at = slotCentre(slot);
            for (host::TouchPhase phase : {host::TouchPhase::Began, host::TouchPhase::Ended})
                host::TouchInput::injectWindow(phase, {{5, CGPointMake(at.x, 320 - at.y)}}, host::RunLoop::main().now());
        }
        frames(2);
    };
    // The save (5) or load (4) screen.
    const auto visit = [&](unsigned mode) {
        model->setSegmentType(mode);
        model->updateButtons();
    };

    visit(5);
    tapsInOneFrame({3, 3});
    EXPECT_EQ(host::AlertView::visibleAlert(), nullptr) << "asked to overwrite the track just saved";
    EXPECT_NE(slotText(3), "");
    EXPECT_EQ(editingMessage(), (std::pair<std::string, std::string>{"Successfully saved", "track 4."}));
    // The same visit: the next slots save, each with its message.
    tapsInOneFrame({4});
    EXPECT_NE(slotText(4), "") << "the slots went deaf after a save";
    EXPECT_EQ(editingMessage(), (std::pair<std::string, std::string>{"Successfully saved", "track 5."}));
    EXPECT_EQ(host::AlertView::visibleAlert(), nullptr);
    tapsInOneFrame({5});
    EXPECT_NE(slotText(5), "");
    // The slot just saved asks before it is overwritten.
    tapsInOneFrame({3});
    ASSERT_NE(host::AlertView::visibleAlert(), nullptr) << "no overwrite question";
    EXPECT_EQ(host::AlertView::visibleAlert()->title(), "WARNING!!!");
    answer(0);

    // Saving over a track asks once, also tapped twice in one frame; Cancel
    // leaves the slots answering, and the next press asks again.
    commit();
    visit(5);
    tapsInOneFrame({0, 0});
    ASSERT_NE(host::AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(host::AlertView::visibleAlert()->title(), "WARNING!!!");
    EXPECT_EQ(host::AlertView::queuedAlertCount(), 0u);
    answer(0);
    EXPECT_EQ(slotText(0), saved);
    tapsInOneFrame({0});
    ASSERT_NE(host::AlertView::visibleAlert(), nullptr);
    answer(1);
    EXPECT_NE(slotText(0), saved);
    tapsInOneFrame({7});
    EXPECT_NE(slotText(7), "") << "no save after the confirmed overwrite";
    EXPECT_EQ(host::AlertView::visibleAlert(), nullptr);

    // Loading: an empty slot's "Ok" leaves the slots answering; a saved
    // slot tapped twice in one frame loads once (and leaves the slot
    // screen); the next visit loads again, over the loaded track, which
    // asks first.
    visit(4);
    tapsInOneFrame({8});
    ASSERT_NE(host::AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(host::AlertView::visibleAlert()->title(), "Empty Track Memory");
    answer(0);
    tapsInOneFrame({1, 1});
    EXPECT_EQ(host::AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(hud->saveOrLoadlevelNumber(), 1);
    visit(4);
    tapsInOneFrame({3});
    ASSERT_NE(host::AlertView::visibleAlert(), nullptr);
    answer(2);  // "No, Just Load Track"
    EXPECT_EQ(hud->saveOrLoadlevelNumber(), 3);
}

// The slot menu's answers: overwrite, empty slots, loading over changes,
// the back button, and a maximum-length notice over the saved message.
TEST_F(BuilderSession, TheSlotMenuAsksBeforeItOverwritesLoadsOrLeaves)
{
    runBuilder();
    commit();
    ASSERT_TRUE(model->saveCustomTrackWithLevelNumber(2));
    const std::string two = slotText(2);
    commit();
    toMode(5);

    // Saving over a track asks; Cancel keeps it, Save writes.
    hud->saveOrLoadButtonCallback(hud->slotButton(2));
    host::AlertView* alert = host::AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "WARNING!!!");
    EXPECT_EQ(alert->tag(), 1);
    answer(0);
    EXPECT_EQ(slotText(2), two);
    EXPECT_FALSE(model->isCustomTrackSavedSinceLastEdit());
    hud->saveOrLoadButtonCallback(hud->slotButton(2));
    answer(1);
    EXPECT_NE(slotText(2), two);
    EXPECT_EQ(editingMessage(), (std::pair<std::string, std::string>{"Successfully saved", "track 3."}));

    // Loading: an empty slot only says so.
    model->setSegmentType(4);
    model->updateButtons();
    EXPECT_FALSE(hud->isSaveCustomLevel());
    const std::uint32_t points = model->trackPoints2DIndex();
    hud->saveOrLoadButtonCallback(hud->slotButton(6));
    alert = host::AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Empty Track Memory");
    EXPECT_EQ(alert->tag(), 2333);
    EXPECT_EQ(alert->numberOfButtons(), 1);
    answer(0);
    EXPECT_EQ(model->trackPoints2DIndex(), points);

    // Saved since the last edit: slot 2 loads at once and is named.
    gametest::writeAll(aaa("3_4"), gametest::readAll(aaa("3_2")));
    hud->saveOrLoadButtonCallback(hud->slotButton(4));
    EXPECT_EQ(host::AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(hud->saveOrLoadlevelNumber(), 4);
    EXPECT_EQ(editingMessage(), (std::pair<std::string, std::string>{"Currently editing", "track 5."}));

    // With changes it asks: Cancel, then "Yes, Goto Save Menu" (the save
    // screen, nothing loaded), then "No, Just Load Track".
    commit();
    const std::uint32_t edited = model->trackPoints2DIndex();
    for (int button : {0, 1, 2}) {
        SCOPED_TRACE(button);
        model->setSegmentType(4);
        model->updateButtons();
        hud->saveOrLoadButtonCallback(hud->slotButton(2));
        alert = host::AlertView::visibleAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Would you like to save the current track?");
        EXPECT_EQ(alert->tag(), 2);
        answer(button);
        EXPECT_EQ(model->segmentType(), button == 1 ? 5u : button == 2 ? 0u : 4u);
        EXPECT_EQ(hud->isSaveCustomLevel(), button == 1);
        if (button < 2) {
            EXPECT_EQ(model->trackPoints2DIndex(), edited);
        }
    }
    EXPECT_NE(model->trackPoints2DIndex(), edited);
    EXPECT_EQ(hud->saveOrLoadlevelNumber(), 2);
    EXPECT_EQ(editingMessage(), (std::pair<std::string, std::string>{"Currently editing", "track 3."}));

    // A maximum-length notice during "Successfully saved" replaces it; both
    // fall back 3 s after the first.
    hud->showTrackBuildingMessage(2);
    seconds(1);
    hud->showTrackBuildingMessage(3);
    EXPECT_EQ(editingMessage(), (std::pair<std::string, std::string>{"-", "-"}));
    EXPECT_EQ(lengthMessage(), (std::pair<std::string, std::string>{"Maximum track", "length reached."}));
    seconds(1.9);
    EXPECT_EQ(lengthMessage(), (std::pair<std::string, std::string>{"Maximum track", "length reached."}));
    seconds(0.2);
    EXPECT_EQ(lengthMessage(), (std::pair<std::string, std::string>{"-", "-"}));
    EXPECT_EQ(editingMessage(), (std::pair<std::string, std::string>{"Currently editing", "track 3."}));

    // Back with changes asks: Cancel stays, "Goto Save Menu" shows the save
    // screen, "Exit to Main Menu" leaves.
    commit();
    for (int button : {0, 1}) {
        hud->backButtonPressedCallback(nullptr);
        alert = host::AlertView::visibleAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Save Track?");
        EXPECT_EQ(alert->tag(), 0);
        answer(button);
        EXPECT_EQ(app->getGameHudPtr(), hud);
    }
    EXPECT_EQ(model->segmentType(), 5u);
    hud->backButtonPressedCallback(nullptr);
    answer(2);
    EXPECT_EQ(app->getGameHudPtr(), nullptr);
}

// An alert takes every touch while it shows, but its answer reaches the
// builder on the next pass; a tap queued behind the answering one (a slow
// frame) reaches none of the builder's buttons meanwhile: "Exit to Main
// Menu" and the back arrow again in one frame leave once, with no second
// "Save Track?" over the main menu. Once answered, the buttons take taps.
TEST_F(BuilderSession, ATapQueuedBehindAnAlertsAnswerWaitsForIt)
{
    runBuilder();
    commit();
    const CGPoint arrow = hud->pauseButton()->position();
    const auto tapAt = [](CGPoint window) {
        for (host::TouchPhase phase : {host::TouchPhase::Began, host::TouchPhase::Ended})
            host::TouchInput::injectWindow(phase, {{5, window}}, host::RunLoop::main().now());
    };
    const CGPoint back = CGPointMake(arrow.x, 320 - arrow.y);
    const auto button = [](int index) {
        const CGRect r = host::AlertView::visibleAlert()->buttonRectInWindow(index);
        return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
    };

    tapAt(back);
    host::RunLoop::main().runOnce(0);
    frames(1);
    ASSERT_NE(host::AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(host::AlertView::visibleAlert()->title(), "Save Track?");
    tapAt(button(0));  // "Cancel"
    host::RunLoop::main().runOnce(0);
    frames(1);
    EXPECT_EQ(host::AlertView::visibleAlert(), nullptr);
    tapAt(back);  // asks again
    host::RunLoop::main().runOnce(0);
    frames(1);
    ASSERT_NE(host::AlertView::visibleAlert(), nullptr);

    tapAt(button(2));  // "Exit to Main Menu"
    tapAt(back);
    host::RunLoop::main().runOnce(0);
    EXPECT_EQ(host::AlertView::visibleAlert(), nullptr) << "the back arrow asked again behind the answer";
    EXPECT_EQ(host::AlertView::queuedAlertCount(), 0u);
    frames(60);
    EXPECT_TRUE(mainMenuRuns());
    EXPECT_EQ(host::AlertView::visibleAlert(), nullptr);
}

TEST_F(BuilderSession, BackWithoutChangesLeavesAtOnce)
{
    runBuilder();
    commit();
    ASSERT_TRUE(model->saveCustomTrackWithLevelNumber(0));
    hud->backButtonPressedCallback(nullptr);
    EXPECT_EQ(host::AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(app->getGameHudPtr(), nullptr);
    frames(60);
    EXPECT_TRUE(mainMenuRuns());
}

// A write that fails says so and keeps the rivals' recordings; a slot file
// that cannot be read loads nothing.
TEST_F(BuilderSession, AFailedSaveAndADamagedSlot)
{
    const char* recordings[] = {"OPTI0_3_1", "computer_0_3_1", "computer_1_3_1", "ghost_0_3_1"};
    for (const char* name : recordings) gametest::writeAll(doc(name), {1});
    std::filesystem::remove_all(doc("aaa"));
    gametest::writeAll(doc("aaa"), {1});
    runBuilder();
    commit();
    toMode(5);
    // Slots outside 0-9 are refused: a press that is no slot's before any
    // slot was pressed, and the model's own calls.
    LogCapture capture;
    hud->saveOrLoadButtonCallback(nullptr);
    EXPECT_EQ(hud->pressedSaveLoadTrackButton(), -1);
    EXPECT_EQ(host::AlertView::visibleAlert(), nullptr);
    EXPECT_FALSE(model->saveCustomTrackWithLevelNumber(10));
    EXPECT_EQ(model->loadSavedTrackNumber(10), LevelStaticObjects::TrackLoad::Refused);
    EXPECT_EQ(capture.lines().size(), 3u);
    EXPECT_EQ(editingMessage(), (std::pair<std::string, std::string>{"-", "-"}));

    hud->saveOrLoadButtonCallback(hud->slotButton(1));
    EXPECT_FALSE(model->isCustomTrackSavedSinceLastEdit());
    EXPECT_EQ(editingMessage(), (std::pair<std::string, std::string>{"Saving failed", "track 2."}));
    EXPECT_EQ(hud->currentlyEditingTrackNumber1()->color().g, 0);
    for (const char* name : recordings) EXPECT_TRUE(std::filesystem::exists(doc(name))) << name;
    EXPECT_FALSE(iconSaved(1));
    EXPECT_EQ(hud->saveOrLoadlevelNumber(), -1);
    seconds(3.1);
    EXPECT_EQ(editingMessage(), (std::pair<std::string, std::string>{"-", "-"}));

    std::filesystem::remove(doc("aaa"));
    std::filesystem::create_directories(doc("aaa"));
    gametest::writeAll(aaa("3_5"), {'n', 'o', 't', ' ', 'a', ' ', 't', 'r', 'a', 'c', 'k'});
    const std::vector<CGPoint> before(model->trackPoints2D().begin(),
                                      model->trackPoints2D().begin() + model->trackPoints2DIndex());
    const std::size_t lines = model->customLevelCommands()->count();
    model->setSegmentType(4);
    model->updateButtons();
    hud->saveOrLoadButtonCallback(hud->slotButton(5));
    answer(2);  // load without saving
    host::AlertView* alert = host::AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Damaged Track");
    EXPECT_EQ(alert->message(), "The track could not be read.");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Ok");
    answer(0);
    ASSERT_EQ(model->trackPoints2DIndex(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(model->trackPoints2D()[i].x, before[i].x);
    EXPECT_EQ(model->customLevelCommands()->count(), lines);
    EXPECT_EQ(hud->saveOrLoadlevelNumber(), -1);
}

// "Clear Track" of the builder's menu and the main menu's build button both
// open an empty builder.
TEST_F(BuilderSession, ClearTrackAndTheMainMenuOpenAnEmptyBuilder)
{
    runBuilder();
    commit();
    GameHUD* old = hud;
    old->pauseMenuCallback(old->pauseMenuItem("Clear Track"));
    frames(30);
    GameNode* fresh = app->getGameNodePtr();
    ASSERT_NE(fresh, game);
    ASSERT_TRUE(fresh->isBuildingCustomLevel());
    EXPECT_EQ(fresh->parent(), director()->runningScene());
    LevelStaticObjects* empty = fresh->levelContainer()->levelStaticObjects();
    EXPECT_EQ(empty->customLevelCommands()->count(), 1u);
    EXPECT_EQ(empty->segmentIndex2D(), 2u);
    // The old builder's teardown leaves the new one's flags alone.
    scene->cleanup();
    scene = nullptr;
    ReleasePool::drain();
    frames(2);
    EXPECT_EQ(app->getGameNodePtr(), fresh);
    EXPECT_TRUE(app->isPlaying());
    EXPECT_FALSE(app->isPaused());

    RefPtr<MainMenuNode> menu = MainMenuNode::node<MainMenuNode>();
    CCScene* menuScene = CCScene::node<CCScene>();
    menuScene->addChild(menu.get());
    director()->replaceScene(menuScene);
    frames(30);
    ASSERT_TRUE(mainMenuRuns());
    menu->buildTrackCallback(nullptr);
    frames(60);
    GameNode* built = app->getGameNodePtr();
    ASSERT_NE(built, nullptr);
    EXPECT_NE(built, fresh);
    EXPECT_TRUE(built->isBuildingCustomLevel());
    EXPECT_EQ(built->parent(), director()->runningScene());
}

// The screen after a session, in the save screen: the strips with the start
// line's colours at the middle, the builder's buttons and the slots.
TEST_F(BuilderSession, TheScreenShowsTheStripsAndTheSlotMenu)
{
    runBuilder();
    buildSession();
    toMode(5);
    // The still rider at the end of the track has the camera: held at the
    // start for this picture.
    LevelDynamicObjects* objects = game->levelContainer()->levelDynamicObjects();
    objects->setCameraFocusOnDynamicObject("nobody");
    objects->setCameraFocalPoint(game->levelContainer()->getVehicleStartPoint());
    frames(120);
    host::PixelImage image;
    ASSERT_TRUE(host::GLDisplay::shared()->readWindow(image));
    if (const char* out = std::getenv("SKARVEL_BUILDER_SCREENSHOT")) host::GLDisplay::shared()->screenshot(out);
    auto rgb = [&](int x, int y) {
        const uint32_t p = image.pixel(x, y);
        return std::array<int, 3>{int(p >> 24), int((p >> 16) & 0xFF), int((p >> 8) & 0xFF)};
    };
    // The road's brown, anywhere.
    int road = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const auto c = rgb(x, y);
            road += c[0] > c[1] && c[1] > c[2] && c[0] >= 150 && c[0] <= 215 && c[2] >= 55 && c[2] <= 115;
        }
    EXPECT_GT(road, 2000);
    // The start line's chalked road under the middle of the screen, where
    // the camera looks at the start: its colours as configured (never
    // tinted), between the road's near and far edge.
    PlistDictionary* dirtRoad = cfgArray(cfgDict(cfgDict(app->levelGroundConfig(), "groundTypes"), "dirt"), "layersMiddle")
                                ->dictionaryAtIndex(1);
    const auto channel = [&](const char* key, const char* c) { return int(cfgFloat(dirtRoad, std::string(key) + c)); };
    int startLine = 0;
    for (int y = 165; y < 240; ++y)
        for (int x = 200; x < 280; ++x) {
            const auto c = rgb(x, y);
            bool band = true;
            int i = 0;
            for (const char* ch : {"_r", "_g", "_b"}) {
                const int a = channel("startLineTopColor", ch), b = channel("startLineBottomColor", ch);
                band = band && c[i] >= std::min(a, b) - 6 && c[i] <= std::max(a, b) + 6;
                ++i;
            }
            startLine += band;
        }
    EXPECT_GT(startLine, 20);
    // A slot button's face (orange), and the same place without the menu.
    const CGPoint slot = slotCentre(7);
    const auto face = rgb(int(slot.x) - 22, 320 - int(slot.y));
    EXPECT_GT(face[0], 200);
    EXPECT_GT(face[0], face[1] + 40);
    EXPECT_LT(face[2], 140);
    model->setSegmentType(0);
    model->updateButtons();
    frames(2);
    ASSERT_TRUE(host::GLDisplay::shared()->readWindow(image));
    EXPECT_NE(rgb(int(slot.x) - 22, 320 - int(slot.y)), face);
}

// The saved track races: its level has ground, meshes and lamps, and the
// autopilot rides it to the finish.
TEST_F(BuilderSession, TheSavedTrackRacesToItsFinish)
{
    runBuilder();
    buildSession();
    ASSERT_TRUE(model->saveCustomTrackWithLevelNumber(2));
    scene->cleanup();
    scene = nullptr;
    SelectLevelNode::setTerrain(3);
    SelectLevelNode::setLevel(2);
    SelectLevelNode::setVehicle(1);
    scene = GameNode::scene();
    ASSERT_NE(scene, nullptr);
    game = app->getGameNodePtr();
    hud = game->hud();
    hud->setIsUserControlsEnabled(true);
    hud->setIsGameTimerRunning(true);
    LevelStaticObjects* level = game->levelContainer()->levelStaticObjects();
    EXPECT_GT(game->staticShapeCount(), 100u);
    ASSERT_EQ(level->groundLayerHandle().size(), 4u);
    for (const LevelLayerRecord& layer : level->groundLayerHandle()) EXPECT_GT(layer.vertexCount, 0u) << layer.key;
    EXPECT_EQ(level->startLightCount(), 10u);
    auto* vehicle = dynamic_cast<VehicleLayer*>(game->levelContainer()->levelDynamicObjects()->objectForKey("vehicle"));
    ASSERT_NE(vehicle, nullptr);
    RideAutopilot pilot(RideAutopilot::Style::Steady);
    for (int i = 0; i < 30 * 120 && vehicle->vehicleRaceState() == VehicleLayer::kRacing; ++i) {
        pilot.drive(game);
        host::RunLoop::main().advance(1.0 / 30);
    }
    EXPECT_EQ(vehicle->vehicleRaceState(), int(VehicleLayer::kFinished));
    scene->cleanup();
    scene = nullptr;
}

}  // namespace
