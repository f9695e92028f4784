/*
 * Tests the application delegate through its public calls: what a launch writes and builds, the
 * control-pad flags, the device type, random numbers, the lifecycle events and some small
 * services. The fixtures derived from AppFixture start with a delegate that is not launched; some
 * tests launch it, others only load the configuration they need. The Lifecycle tests launch in
 * SetUp and schedule a counter, so that a paused or stopped application shows as a tick count that
 * stands still while frames() moves time on. Static functions that need no application are tested
 * without a fixture.
 */
#include "../audio/AudioTestSupport.h"
#include "AppDelegateSupport.h"
#include "TolvaneGameKitManager.h"
#include "Assert.h"
#include "CDAudioManager.h"
#include "CDBufferManager.h"
#include "EAGLView.h"
#include "EncryptedFileManager.h"
#include "GameConfiguration.h"
#include "GameStats.h"
#include "LevelManagement/LevelProgress.h"
#include "Log.h"
#include "Plist.h"
#include "Support/OptionsConfiguration.h"

#include "ProductSettings.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <unistd.h>

namespace {

using apptest::AppFixture;
using gametest::bytesOf;
using gametest::readAll;
using gametest::writeAll;

class AppLaunch : public AppFixture {};

TEST_F(AppLaunch, AFreshDocumentsFolderGetsTheThreeFilesAndASecondLaunchKeepsThem)
{
    // The fixture has made the delegate but not launched it, so the files checked below come from
    // this call.
    launch();
    // options.plist as the bundle's, prog an encrypted empty dictionary, stats.plist's starting values.
    EXPECT_EQ(readAll(doc("options.plist")), readAll(apptest::assetsFolder() + "/options.plist"));
    PlistDictionary* prog = EncryptedFileManager::readEncryptedDictionaryFileName("prog", 0);
    ASSERT_NE(prog, nullptr);
    EXPECT_EQ(prog->count(), 0u);
    PlistDictionary* stats = host::readPlistDictionaryFile(doc("stats.plist"));
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->intForKey("completeTrackCount"), 0);
    EXPECT_EQ(stats->intForKey("failedTrackCount"), 0);
    EXPECT_EQ(stats->stringForKey("reviewedVersionString"), "0");

    // What the launch built.
    ASSERT_NE(app->optionsConfig(), nullptr);
    ASSERT_NE(app->levelProgress(), nullptr);
    ASSERT_NE(app->gameStats(), nullptr);
    EXPECT_EQ(GameAppDelegate::sharedAppDelegate(), app);
    EXPECT_EQ(app->levelProgress()->terrainCount(), 4u);
    EXPECT_EQ(app->deviceType(), 1);
    // The bundle's configuration names UIInterfaceOrientationLandscapeRight. Interface and device
    // orientations are named from opposite sides, so the director's device orientation is
    // LandscapeLeft.
    EXPECT_EQ(director()->deviceOrientation(), kCCDeviceOrientationLandscapeLeft);
    EXPECT_GE(app->previousMusicLoopNumber(), 2u);
    EXPECT_LE(app->previousMusicLoopNumber(), 8u);
    EXPECT_EQ(app->currentPlexaUserName(), "Me");
    EXPECT_FALSE(app->isPaused());
    EXPECT_FALSE(app->isPlaying());
    EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), kCCTexture2DPixelFormat_RGBA8888);
    ASSERT_NE(app->window(), nullptr);
    EXPECT_TRUE(app->window()->isKeyWindow());
    EXPECT_EQ(director()->openGLView()->superview(), app->window());
    // Frames draw the intro's picture landscape, right way up: sky at the
    // top, green ground at the bottom.
    frames(3);
    ASSERT_NE(director()->runningScene(), nullptr);
    host::PixelImage image;
    ASSERT_TRUE(host::GLDisplay::shared()->readWindow(image));
    ASSERT_EQ(image.width, 480);
    // Points at the first of the pixel's four bytes, with row 0 at the top: [0] is red, [1] green
    // and [2] blue. Sky is therefore a high [2] well above [0], and grass a low [2] below [1].
    auto pixel = [&](int x, int y) { return &image.rgba[std::size_t(y * image.width + x) * 4]; };
    EXPECT_GT(pixel(60, 20)[2], 200);
    EXPECT_GT(pixel(60, 20)[2], pixel(60, 20)[0] + 60);
    EXPECT_LT(pixel(300, 300)[2], 120);
    EXPECT_GT(pixel(300, 300)[1], pixel(300, 300)[2]);

    // The bytes are taken before quit() and compared after a new delegate has launched on the same
    // folder, so a launch that replaced existing files with different contents would show.
    const auto options = readAll(doc("options.plist")), progBytes = readAll(doc("prog")),
               statsBytes = readAll(doc("stats.plist"));
    quit();
    app = newApp();
    launch();
    EXPECT_EQ(readAll(doc("options.plist")), options);
    EXPECT_EQ(readAll(doc("prog")), progBytes);
    EXPECT_EQ(readAll(doc("stats.plist")), statsBytes);
}

TEST_F(AppLaunch, AnyOtherOrientationInTheDocumentsConfigurationIsPortrait)
{
    // The text is copied within this one statement, because a temporary result of readAll would
    // not live beyond it.
    std::string text(reinterpret_cast<const char*>(readAll(apptest::assetsFolder() + "/configuration.plist").data()),
                     readAll(apptest::assetsFolder() + "/configuration.plist").size());
    const std::string from = "UIInterfaceOrientationLandscapeRight";
    // The name has to be in the bundle's file: if find returned npos, replace would throw
    // std::out_of_range and the test would end here.
    text.replace(text.find(from), from.size(), "UIInterfaceOrientationPortrait");
    writeAll(doc("configuration.plist"), bytesOf(text));
    launch();
    EXPECT_EQ(cfgString(app->generalGameConfig(), "deviceOrientation"), "UIInterfaceOrientationPortrait");
    EXPECT_EQ(director()->deviceOrientation(), kCCDeviceOrientationPortrait);
    // Portrait swaps the sides of the 480 x 320 window, so the width is 320. The device type stays
    // 1, since 320 x 480 and 480 x 320 belong to the same type.
    EXPECT_EQ(director()->winSize().width, 320.0f);
    EXPECT_EQ(app->deviceType(), 1);
}

TEST_F(AppLaunch, ControlPadTypeFollowsTheOptions)
{
    // Tilt wins over the vertical setting: with both true neither slider is on. Without tilt,
    // isVerticalSliderEnabled picks the vertical slider or, when false, the horizontal one.
    struct Case {
        bool tilt, vertical;
        bool horizontalOn, verticalOn;
    } cases[] = {{true, true, false, false}, {false, true, false, true}, {false, false, true, false}};
    for (const auto& c : cases) {
        // Each case starts from the bundle's options, so nothing the case before wrote is carried
        // over.
        writeAll(doc("options.plist"), readAll(apptest::assetsFolder() + "/options.plist"));
        PlistDictionary* o = EncryptedFileManager::loadPlistFromDocuments("options.plist");
        o->setBool(c.tilt, "isAccelerometerEnabled");
        o->setBool(c.vertical, "isVerticalSliderEnabled");
        writeAll(doc("options.plist"), EncryptedFileManager::dictionaryToData(o).value());
        // The order matters: the first load brings the HUD section back to what its file says, and
        // the second sets the sliders in it from the options. The other way round, the reload
        // would drop the flags just set.
        app->loadGameConfiguration();
        app->loadOptionsConfiguration();
        PlistDictionary* controls = cfgDict(app->hudConfig(), "userControls");
        EXPECT_EQ(cfgBool(cfgDict(controls, "horizontalRiderPositionSlider"), "enabled"), c.horizontalOn);
        EXPECT_EQ(cfgBool(cfgDict(controls, "verticalRiderPositionSlider"), "enabled"), c.verticalOn);
    }
}

// ---- The control-pad table

class ControlPad : public AppFixture {};

TEST_F(ControlPad, EachTypeSetsTheFiveFlags)
{
    // setControlPadType writes into the loaded HUD section, so the section has to be there first.
    app->loadGameConfiguration();
    struct Case {
        int type;
        bool hSlider, vSlider, vCharacter, hCharacter, hRing;
    } cases[] = {
        {0, false, false, false, false, false},
        {2, false, true, true, false, false},
        {1, true, false, false, true, true},
        {7, true, false, false, true, true},
    };
    // The cases run on one HUD section without a reload, so each type must also switch off what
    // the one before switched on: type 1 follows type 2 and has to clear both vertical flags.
    for (const auto& c : cases) {
        app->setControlPadType(c.type);
        PlistDictionary* controls = cfgDict(app->hudConfig(), "userControls");
        PlistDictionary* feedback = cfgDict(app->hudConfig(), "feedbackObjects");
        auto flag = [](PlistDictionary* group, const char* name) {
            PlistDictionary* entry = cfgDict(group, name);
            EXPECT_NE(entry, nullptr) << name;
            // The stored type is checked as well as the value, so a flag written back as a number
            // or a string fails even if it reads as the right truth value.
            EXPECT_EQ(cfgDict(group, name)->objectForKey("enabled")->type(), PlistValue::Type::Boolean);
            return cfgBool(entry, "enabled");
        };
        EXPECT_EQ(flag(controls, "horizontalRiderPositionSlider"), c.hSlider) << c.type;
        EXPECT_EQ(flag(controls, "verticalRiderPositionSlider"), c.vSlider) << c.type;
        EXPECT_EQ(flag(feedback, "verticalRiderPositionSliderAnimatedCharacter"), c.vCharacter) << c.type;
        EXPECT_EQ(flag(feedback, "horizontalRiderPositionSliderAnimatedCharacter"), c.hCharacter) << c.type;
        EXPECT_EQ(flag(feedback, "horizontalRiderPositionSliderAnimatedCharacterRing"), c.hRing) << c.type;
    }
    // A reload forgets what was written.
    app->loadGameConfiguration();
    // Type 7 came last and had switched this slider on, so false shows that the section was loaded
    // afresh.
    EXPECT_FALSE(cfgBool(cfgDict(cfgDict(app->hudConfig(), "userControls"), "horizontalRiderPositionSlider"), "enabled"));
}

TEST_F(ControlPad, AHudSectionWithoutTheDictionariesIsLeftAlone)
{
    PlistDictionary* hud = PlistDictionary::dictionary();
    PlistDictionary* controls = PlistDictionary::dictionary();
    hud->setObject(controls, "userControls");  // no slider entries, no feedback objects
    app->setHudConfig(hud);
    // The setter must skip what it does not find: it may neither add slider entries to
    // userControls nor create the feedback dictionary.
    for (int type : {0, 1, 2, 7}) app->setControlPadType(type);
    EXPECT_EQ(hud->allKeys(), std::vector<std::string>{"userControls"});
    EXPECT_EQ(controls->count(), 0u);
    // With no HUD section at all there is nothing left to compare; the calls only have to return.
    app->setHudConfig(nullptr);
    for (int type : {0, 1, 2, 7}) app->setControlPadType(type);
}

// ---- Device type

TEST(DeviceType, FromTheWindowSizeInPoints)
{
    // The two orientations of a size share a type: 480 x 320 and 320 x 480 are both 1.
    struct Case {
        float w, h;
        int type;
    } cases[] = {{480, 320, 1}, {320, 480, 1}, {960, 640, 2}, {640, 960, 2}, {1024, 768, 3}, {768, 1024, 3}};
    for (const auto& c : cases) EXPECT_EQ(GameAppDelegate::deviceTypeForSize(CGSizeMake(c.w, c.h)), c.type) << c.w;
    // Caught by hand so that the message can be compared too, with the size printed to two
    // decimals. If nothing is thrown, FAIL() ends the test.
    try {
        GameAppDelegate::deviceTypeForSize(CGSizeMake(568, 320));
        FAIL() << "568x320 must fail the assertion";
    } catch (const AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(), "Device type could not be identified and/or unknown screen size: (568.00,320.00)");
    }
}

class TabletLaunch : public AppFixture {
protected:
    void SetUp() override
    {
        // The size must be set before the base SetUp, which opens the display with it.
        windowWidth = 1024;
        windowHeight = 768;
        AppFixture::SetUp();
    }
};

TEST_F(TabletLaunch, A1024WindowIsTheTablet)
{
    launch();
    EXPECT_EQ(app->deviceType(), 3);
}

// ---- Random numbers

TEST(RandomNumbers, UniformInclusiveAndSafeAtTheEdges)
{
    // The range 2 to 8 has seven values. With uniform draws the chance that a given one is missing
    // after 2000 is (6/7)^2000, practically zero, so a set of seven shows that both ends are
    // included.
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int r = GameAppDelegate::getRandWithMin(2, 8);
        ASSERT_GE(r, 2);
        ASSERT_LE(r, 8);
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(GameAppDelegate::getRandWithMin(5, 5), 5);
    EXPECT_EQ(GameAppDelegate::getRandWithMin(9, 3), 9);  // max below min
    // For this range max - min + 1 fits neither an int nor 32 unsigned bits, where it would wrap
    // to 0. Among 64 draws from so many values repeats are very rare, hence more than 60 distinct
    // ones.
    std::set<int> wide;
    for (int i = 0; i < 64; ++i) wide.insert(GameAppDelegate::getRandWithMin(INT_MIN, INT_MAX));  // a 2^32 span
    EXPECT_GT(wide.size(), 60u);
    for (int i = 0; i < 100; ++i) {
        const int r = GameAppDelegate::getRandWithMin(-3, -1);
        ASSERT_GE(r, -3);
        ASSERT_LE(r, -1);
    }
}

// ---- Lifecycle with the manual clock

// Counts the scheduler's ticks: frames that ran.
class TickCounter : public Object {
public:
    void tick(float) { ++ticks; }
    int ticks = 0;
};

class Lifecycle : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        launch();
        // The pool gives up the reference from new when it drains, while counter_ keeps the
        // counter alive for the whole test.
        counter_ = autoreleased(new TickCounter);
        // An interval of 0 asks for a call on every tick, and false schedules it unpaused.
        CCScheduler::sharedScheduler()->scheduleSelector(CC_SELECTOR(&TickCounter::tick), counter_, 0, false);
    }
    void TearDown() override
    {
        // counter_ is a member and would hold the counter beyond TearDown, so it is unscheduled
        // and let go first; the base class then purges the scheduler and drains the pool.
        CCScheduler::sharedScheduler()->unscheduleAllSelectorsForTarget(counter_);
        counter_ = nullptr;
        AppFixture::TearDown();
    }
    RefPtr<TickCounter> counter_;
};

TEST_F(Lifecycle, ResignPausesTheDirectorAndBecomingActiveWithNoRaceResumes)
{
    app->applicationWillResignActive();
    EXPECT_TRUE(director()->isPaused());
    const int ticks = counter_->ticks;
    frames(4);
    EXPECT_EQ(counter_->ticks, ticks);  // the scheduler stands still while paused

    // Leftovers of a pause that the next activation must clear.
    app->setIsPaused(true);
    SimpleAudioEngine::sharedEngine()->setMute(true);
    director()->setAnimationInterval(0.1);
    // isPlaying is false here, so activation resumes everything: the director, the 1/60 s
    // interval, the delegate's own flag and the sound. During a race it would come back paused
    // instead.
    app->applicationDidBecomeActive();
    EXPECT_FALSE(director()->isPaused());
    EXPECT_DOUBLE_EQ(director()->animationInterval(), 1.0 / 60);
    EXPECT_FALSE(app->isPaused());
    EXPECT_FALSE(SimpleAudioEngine::sharedEngine()->mute());
    frames(2);
    EXPECT_GT(counter_->ticks, ticks);
}

// The launch makes the one session manager; resigning, the background and
// termination (in the order a closing window sends them) each end its session (another window's click too, unless the
// host keeps the application active).
TEST_F(Lifecycle, ResignBackgroundAndTerminationEndTheTwoPlayerSession)
{
    TolvaneGameKitManager* manager = app->tolvaneGameKitManager();
    ASSERT_NE(manager, nullptr);
    host::PeerSessionSettings settings;
    // The process id picks one of 1000 base ports, eight apart, so that test processes running
    // together seldom meet: id 12345 gives 36000 + 345 * 8 = 38760. The highest, 36000 + 999 * 8 =
    // 43992, still fits in 16 bits.
    settings.discoveryBasePort = uint16_t(36000 + (::getpid() % 1000) * 8);
    manager->setSessionSettings(settings);
    for (void (GameAppDelegate::*event)() : {&GameAppDelegate::applicationWillResignActive,
                                             &GameAppDelegate::applicationDidEnterBackground,
                                             &GameAppDelegate::applicationWillTerminate}) {
        // Each round needs a new session and both flags set again, because the event of the round
        // before has cleared them; the manager stays the same object throughout.
        manager->setupSession();
        ASSERT_NE(manager->mSession(), nullptr);
        manager->setIsMultiPlayerActive(true);
        manager->setIsHost(true);
        (app->*event)();
        EXPECT_EQ(manager->mSession(), nullptr);
        EXPECT_FALSE(manager->isMultiPlayerActive());
        EXPECT_FALSE(manager->isHost());
    }
}

TEST_F(Lifecycle, PausingARaceSlowsTheClockAndMutesAndResumeUndoesIt)
{
    app->setIsPlaying(true);
    app->applicationDidBecomeActive();  // a race comes back paused
    EXPECT_TRUE(app->isPaused());
    // A paused race runs at ten frames a second in place of sixty.
    EXPECT_DOUBLE_EQ(director()->animationInterval(), 0.1);
    EXPECT_TRUE(SimpleAudioEngine::sharedEngine()->mute());
    // Passing false resumes: the flag, the interval and the mute must all go back together.
    app->pauseGamePlay(false);
    EXPECT_FALSE(app->isPaused());
    EXPECT_DOUBLE_EQ(director()->animationInterval(), 1.0 / 60);
    EXPECT_FALSE(SimpleAudioEngine::sharedEngine()->mute());
    app->setIsPlaying(false);
}

TEST_F(Lifecycle, BackgroundStopsTheFrameTimerAndForegroundStartsIt)
{
    frames(2);
    const int before = counter_->ticks;
    // Shows that frames did run before; without this, a count that stands still in the background
    // would prove nothing.
    ASSERT_GT(before, 0);
    app->applicationDidEnterBackground();
    frames(10);
    EXPECT_EQ(counter_->ticks, before);
    app->applicationWillEnterForeground();
    frames(3);
    EXPECT_GT(counter_->ticks, before);
}

TEST_F(Lifecycle, ASignificantTimeChangeZeroesTheNextDelta)
{
    EXPECT_FALSE(director()->nextDeltaTimeZero());
    // The clock may have jumped, so the next frame must not count the jump as elapsed time. The
    // flag holds for a single frame, after which deltas are measured again.
    app->applicationSignificantTimeChange();
    EXPECT_TRUE(director()->nextDeltaTimeZero());
    frames(1);
    EXPECT_FALSE(director()->nextDeltaTimeZero());
}

TEST_F(Lifecycle, AMemoryWarningOutsideARaceUnloadsEffectsAndSetsTheVolumes)
{
    const std::string effect = doc("click.wav");
    audiotest::writeWav(effect, audiotest::sine(4410, 440.0));
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    audio->preloadEffect(effect);
    // Passing false only looks the file up and does not load it: an index of 0 or more means that
    // the effect is loaded, and -1 that it is not. The same lookup after the warnings must give
    // -1.
    ASSERT_GE(SimpleAudioEngine::bufferManager()->bufferForFile(effect, false), 0);

    struct Case {
        float level;
        bool music;
        float musicVolume;
    } cases[] = {{0.3f, true, 0.3f}, {0.6f, false, 0.0f}};
    // Both volumes are set to 1 before each warning, so the expected values must come from the
    // warning itself. Music takes the effects' level when it is switched on and 0 otherwise: level
    // 0.3 with music gives 0.3, level 0.6 without it gives 0.
    for (const auto& c : cases) {
        app->optionsConfig()->setSoundEffectsVolumeLevel(c.level);
        app->optionsConfig()->setIsPlayBackgroundMusic(c.music);
        audio->setEffectsVolume(1);
        audio->setBackgroundMusicVolume(1);
        app->applicationDidReceiveMemoryWarning();
        EXPECT_FLOAT_EQ(audio->effectsVolume(), c.level);
        EXPECT_FLOAT_EQ(audio->backgroundMusicVolume(), c.musicVolume);
    }
    EXPECT_EQ(SimpleAudioEngine::bufferManager()->bufferForFile(effect, false), -1);
}

TEST_F(Lifecycle, StopRecordingLogsAndUnschedulesItself)
{
    // Scheduled for every tick, it would log three lines in three frames if it did not unschedule
    // itself; exactly one line shows that it ran once.
    CCScheduler::sharedScheduler()->scheduleSelector(CC_SELECTOR(&GameAppDelegate::stopRecording), app, 0, false);
    LogCapture log;
    frames(3);
    int lines = 0;
    for (const auto& line : log.lines()) lines += line == "screenCapture: Stopped recording";
    EXPECT_EQ(lines, 1);
}

TEST_F(Lifecycle, TerminationRemovesTheViewAndEndsTheDirector)
{
    EAGLView* view = director()->openGLView();
    ASSERT_NE(view, nullptr);
    app->applicationWillTerminate();
    EXPECT_EQ(director()->openGLView(), nullptr);
    EXPECT_EQ(app->window(), nullptr);
    // The host's main window is still there after the delegate has dropped its own pointer, so its
    // list of subviews can show that the GL view was removed.
    EXPECT_TRUE(host::Window::mainWindow()->subviews().empty());
}

// ---- Small services

TEST_F(AppLaunch, PauseMenuTextNetworkingCountAndServerSettings)
{
    // No launch is needed: both texts come from the HUD section, and without that section the
    // answer is an empty string.
    app->loadGameConfiguration();
    EXPECT_EQ(app->pauseMenuVariableText(true), "Next Track");
    EXPECT_EQ(app->pauseMenuVariableText(false), "Continue");
    app->setHudConfig(nullptr);
    EXPECT_EQ(app->pauseMenuVariableText(true), "");

    // The stop without a start must not take the count below zero. Two starts and a stop then give
    // 1, whereas a count that had gone to -1 would end at 0.
    app->didStopNetworking();  // unmatched
    EXPECT_EQ(app->networkingCount(), 0);
    app->didStartNetworking();
    app->didStartNetworking();
    app->didStopNetworking();
    EXPECT_EQ(app->networkingCount(), 1);

    // The development asset server is a build setting (empty by default).
    EXPECT_EQ(GameAppDelegate::getHostName(), product::kAssetServerURL);
    EXPECT_EQ(GameAppDelegate::getHostIPAddress(), product::kAssetServerAddress);
    EXPECT_FALSE(app->appleHostAccessible());
    app->setNetworkReachableViaWiFi(true);
    EXPECT_TRUE(app->appleHostAccessible());
}

TEST_F(AppLaunch, TheClassIsRegisteredUnderItsName)
{
    // The class is registered and then found by its name alone, which must lead to something that
    // makes a real GameAppDelegate. The object made here is separate from the fixture's app and is
    // destroyed through the same class record.
    registerGameAppDelegateClass();
    const host::ApplicationDelegateClass* cls = host::applicationDelegateClass("GameAppDelegate");
    ASSERT_NE(cls, nullptr);
    host::ApplicationDelegate* made = cls->make();
    ASSERT_NE(dynamic_cast<GameAppDelegate*>(made), nullptr);
    cls->destroy(made);  // leak-checked by the fixture
}

}  // namespace
