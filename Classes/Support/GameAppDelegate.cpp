/*
 * Runs the game from launch to exit. Launch loads saved data, configuration and options first,
 * then opens the window and the GL view, then starts the services and the intro scene, since the
 * later steps read what the earlier ones set. Host lifecycle calls then steer the shared director
 * and sound engine, and pass the news to the HUD, the gameplay layer and the two-player session.
 * Pausing a race and coming back to the foreground meet in pauseGamePlay, which keeps frame rate,
 * mute, sprites, race nodes and tilt input in step with isPaused_.
 */
#include "GameAppDelegate.h"

#include "Assert.h"
#include "CCDirectorIOS.h"
#include "CCScheduler.h"
#include "CCSpriteFrameCache.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"
#include "CCTexturePixels.h"
#include "CDAudioManager.h"
#include "EAGLView.h"
#include "EncryptedFileManager.h"
#include "GameConfiguration.h"
#include "GameStats.h"
#include "HostGL.h"
#include "HostView.h"
#include "LaunchBundleCheck.h"
#include "LevelManagement/LevelProgress.h"
#include "LeaderboardService.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "OptionsConfiguration.h"
#include "Plist.h"
#include "ProductSettings.h"
#include "Reachability.h"
#include "RunLoop.h"
#include "Score.h"
#include "SimpleAudioEngine.h"
#include "TolvaneGameKitManager.h"
#include "TolvanePlexaAdapters.h"

#include <cmath>
#include <cstdlib>

namespace {

// Seconds per frame. A paused race still draws, at ten frames a second instead of sixty, so its
// menu keeps answering at a lower cost.
constexpr double kRaceInterval = 1.0 / 60;
constexpr double kPausedInterval = 0.1;

}  // namespace

GameAppDelegate::GameAppDelegate() = default;

GameAppDelegate::~GameAppDelegate()
{
    // The sections, options, progress and statistics go with their RefPtrs;
    // the textures the game loaded go too.
    if (reachabilityObserver_) host::NotificationCenter::shared().removeObserver(reachabilityObserver_);
    // The observer's callback holds a plain pointer to this object, so it is removed before the
    // watcher is stopped and the members go.
    if (hostReach_) hostReach_->stopNotifier();
    // The client finishes its queued writes before the receivers go.
    if (score_ && host::LeaderboardService::sharedService()) host::LeaderboardService::purgeSharedService();
    // The manager is held by a plain retained pointer, not a RefPtr, so it has to be released by
    // hand; its session is ended first.
    releaseSessionManager();
    if (launched_) {
        CCTextureCache::sharedTextureCache()->removeAllTextures();
        CCDirector::purgeSharedDirector();
    }
    // The sound engine goes after the scenes and their sounds: it closes the
    // audio device, which the sound library reports as an error at exit when
    // it is left open.
    SimpleAudioEngine::end();
    forgetConfigurationPaths();
    // Clears the global only while it still points here, so a delegate installed in the meantime
    // stays in place.
    if (host::applicationDelegate() == this) host::setApplicationDelegate(nullptr);
}

// Gives nullptr both before a delegate is installed and when the installed one is of another type,
// so callers that may run early have to check the result.
GameAppDelegate* GameAppDelegate::sharedAppDelegate()
{
    return dynamic_cast<GameAppDelegate*>(host::applicationDelegate());
}

void GameAppDelegate::registerClass()
{
    host::registerApplicationDelegateClass(
        "GameAppDelegate", {[]() -> host::ApplicationDelegate* { return new GameAppDelegate; },
                            [](host::ApplicationDelegate* d) {
                                // Objects are reference counted: the host gives back the reference
                                // made by new through release(), not delete.
                                if (auto* app = dynamic_cast<GameAppDelegate*>(d)) app->release();
                            },
                            launchBundleProblem});
}

void registerGameAppDelegateClass() { GameAppDelegate::registerClass(); }

// ---- Launch

bool GameAppDelegate::didFinishLaunchingWithOptions(PlistDictionary* launchOptions)
{
    // 1-5: the game's data, options and sound. First what a run killed in
    // the middle of a write left behind.
    EncryptedFileManager::removeAbandonedTemporaryFiles();
    timeLastPlayedButtonSoundEffect_ = host::RunLoop::main().now();
    // Both ends count, so this starts from one of seven values, 2 to 8.
    previousMusicLoopNumber_ = uint32_t(getRandWithMin(2, 8));
    gameStats_ = GameStats::create();
    // Must come before loadOptionsConfiguration(), which writes the chosen lean control into the
    // HUD section loaded here.
    loadGameConfiguration();
    levelProgress_ = LevelProgress::create();
    loadOptionsConfiguration();

    // 6-11: the window and the engine, as the game draws.
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA4444);
    isPaused_ = false;
    isPlaying_ = false;
    window_ = host::Window::makeMainWindow();
    window_->setUserInteractionEnabled(true);
    window_->setMultipleTouchEnabled(true);
    // The director's type has to be chosen before the first sharedDirector() call creates it; the
    // cast on the next line also relies on that order.
    CCDirector::setDirectorType(kCCDirectorTypeTimer);
    auto* director = static_cast<CCDirectorIOS*>(CCDirector::sharedDirector());
    director->setDisplayFPS(false);
    EAGLView* view = EAGLView::viewWithFrame<EAGLView>(window_->bounds(), kEAGLColorFormatRGB565, GL_DEPTH_COMPONENT16_OES);
    if (!view) {
        CCLog("launch: the device surface cannot be drawn into");
        // The 16-bit RGBA4444 default serves only while the window and engine are set up. Both
        // ways out of that stretch put back RGBA8888, so textures loaded later keep full colour.
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
        return false;
    }
    view->setUserInteractionEnabled(true);
    view->setMultipleTouchEnabled(true);
    director->setOpenGLView(view);
    // The platform names interface and device landscape from opposite sides: an interface turned
    // landscape-right belongs to a device turned landscape-left. A missing or different setting
    // gives portrait.
    const bool landscape =
        cfgString(generalGameConfig_, "deviceOrientation") == "UIInterfaceOrientationLandscapeRight";
    director->setDeviceOrientation(landscape ? kCCDeviceOrientationLandscapeLeft : kCCDeviceOrientationPortrait);
    window_->addSubview(view);
    window_->makeKeyAndVisible();
    director->setDisplayFPS(false);
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
    // From here on the destructor empties the texture cache and purges the director; a launch that
    // returned false above skips both.
    launched_ = true;

    // 12-16: the device class, the services, the session manager, the first scene.
    initializeDeviceType();
    initPlexa(launchOptions);
    initReachability();
    createSessionManager();
    runIntroScene();
    return true;
}

// Hands the loaded sections to the RefPtr fields, which keep them alive once the local array is
// gone. A section the file lacks is stored as nullptr.
void GameAppDelegate::loadGameConfiguration()
{
    const ConfigSections sections = loadConfigurationSections();
    auto at = [&](ConfigSection s) { return sections[static_cast<std::size_t>(s)].get(); };
    setGeneralGameConfig(at(ConfigSection::General));
    setMenuConfig(at(ConfigSection::Menu));
    setSelectTerrainConfig(at(ConfigSection::SelectTerrain));
    setSelectLevelConfig(at(ConfigSection::SelectLevel));
    setHowToPlayConfig(at(ConfigSection::HowToPlay));
    setOptionsNodeConfig(at(ConfigSection::Options));
    setHudConfig(at(ConfigSection::GameHUD));
    setLevelGroundConfig(at(ConfigSection::LevelGround));
    setMultiPlayerMenuConfig(at(ConfigSection::MultiPlayerMenu));
    setVehicleConfig(at(ConfigSection::Vehicles));
    setLoadingNextLevelConfig(at(ConfigSection::LoadingNextLevel));
    setLevelStructureConfig(at(ConfigSection::LevelStructure));
}

void GameAppDelegate::loadOptionsConfiguration()
{
    setOptionsConfig(OptionsConfiguration::create());
    int padType = 1;
    // Tilt is tested first and wins: with tilt and the vertical slider both on, the type is 0 and
    // both sliders are switched off. With neither on it stays 1, the horizontal slider.
    if (optionsConfig_->isAccelerometerEnabled())
        padType = 0;
    else if (optionsConfig_->isVerticalSliderEnabled())
        padType = 2;
    setControlPadType(padType);
    initAudioSettings();
}

void GameAppDelegate::setOptionsConfig(OptionsConfiguration* options) { optionsConfig_ = options; }

void GameAppDelegate::setWindow(host::Window* window) { window_ = window; }

void GameAppDelegate::setScore(Score* score) { score_ = score; }

void GameAppDelegate::initAudioSettings()
{
    // Music that was playing stops on resignation and comes back on
    // reactivation; the manager watches the application's notices itself.
    CDAudioManager::sharedManager()->setResignBehavior(kAMRBStopPlay, true);
    setVolumes();
}

void GameAppDelegate::setVolumes()
{
    // Without options both volumes become 0. With a level of 0.6 while another application plays
    // audio, effects get 0.6 and music 0.
    const float level = optionsConfig_ ? optionsConfig_->soundEffectsVolumeLevel() : 0.0f;
    const bool music = optionsConfig_ && optionsConfig_->isPlayBackgroundMusic() &&
                       !CDAudioManager::sharedManager()->isOtherAudioPlaying();
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    audio->setEffectsVolume(level);
    audio->setBackgroundMusicVolume(music ? level : 0.0f);
}

// Compares either side, so the orientation does not matter: 320x480 and 480x320 both give 1, and
// 1024x768 gives 3. The match is exact, and 0 is returned if the assertion lets execution go on.
int GameAppDelegate::deviceTypeForSize(CGSize size)
{
    auto either = [&](float side) { return size.width == side || size.height == side; };
    if (either(480)) return 1;
    if (either(960)) return 2;
    if (either(1024)) return 3;
    CCAssert(false, "Device type could not be identified and/or unknown screen size: (%.2f,%.2f)",
             double(size.width), double(size.height));
    return 0;
}

void GameAppDelegate::initializeDeviceType()
{
    // The size comes from the director, so this has to run after the GL view has been attached to
    // it.
    deviceType_ = deviceTypeForSize(CCDirector::sharedDirector()->winSize());
}

// Changes the loaded section in memory, so it takes effect when the flags are next read. Type 0
// turns off the five entries, 2 turns on the two vertical ones, and other values turn on the three
// horizontal ones. An entry missing from the section is skipped.
void GameAppDelegate::setControlPadType(int type)
{
    // Which lean control the HUD builds, and the animations that teach it.
    const bool horizontal = type != 0 && type != 2;
    const bool vertical = type == 2;
    PlistDictionary* controls = cfgDict(hudConfig_, "userControls");
    PlistDictionary* feedback = cfgDict(hudConfig_, "feedbackObjects");
    auto set = [](PlistDictionary* group, const char* name, bool on) {
        if (PlistDictionary* entry = cfgDict(group, name)) entry->setBool(on, "enabled");
    };
    set(controls, "horizontalRiderPositionSlider", horizontal);
    set(controls, "verticalRiderPositionSlider", vertical);
    set(feedback, "verticalRiderPositionSliderAnimatedCharacter", vertical);
    set(feedback, "horizontalRiderPositionSliderAnimatedCharacter", horizontal);
    set(feedback, "horizontalRiderPositionSliderAnimatedCharacterRing", horizontal);
}

int GameAppDelegate::getRandWithMin(int min, int max)
{
    if (max < min) return min;
    // The span in 64 bits: a full 32-bit span takes the number unreduced.
    const uint64_t span = uint64_t(int64_t(max) - int64_t(min)) + 1;
    // For 2 to 8 the span is 7, so a raw 16 leaves 2 and the result is 4. The offset is added in
    // 64 bits because it can exceed an int: from the lowest int, 4294967295 reaches the highest.
    const uint32_t r = arc4random();
    const uint64_t offset = span > UINT32_MAX ? r : r % span;
    return int(int64_t(min) + int64_t(offset));
}

std::string GameAppDelegate::getHostName() { return product::kAssetServerURL; }
std::string GameAppDelegate::getHostIPAddress() { return product::kAssetServerAddress; }

void GameAppDelegate::stopRecording(float)
{
    CCLog("screenCapture: Stopped recording");
    CCScheduler::sharedScheduler()->unscheduleSelector(CC_SELECTOR(&GameAppDelegate::stopRecording), this);
}

std::string GameAppDelegate::pauseMenuVariableText(bool showingPlayNextLevel) const
{
    PlistDictionary* menu = cfgDict(hudConfig_, "pauseMenu");
    return cfgString(menu, showingPlayNextLevel ? "nextLevelText" : "continueText");
}

void GameAppDelegate::unloadSoundEffects() { SimpleAudioEngine::sharedEngine()->unloadAllEffects(); }

// Starts and stops are counted because operations overlap: after two starts, the first stop leaves
// 1 and the indicator stays on, and the second brings 0 and hides it.
void GameAppDelegate::didStartNetworking()
{
    ++networkingCount_;
    setNetworkActivityIndicatorVisible(true);
}

void GameAppDelegate::didStopNetworking()
{
    // An unmatched stop must not drive the count below 0 and leave the
    // indicator on.
    if (networkingCount_ > 0) --networkingCount_;
    setNetworkActivityIndicatorVisible(networkingCount_ != 0);
}

void GameAppDelegate::reachabilityChanged(Object* noticeObject)
{
    auto* watcher = dynamic_cast<host::Reachability*>(noticeObject);
    CCAssert(watcher != nullptr, "reachabilityChanged: the notice's object is not a reachability watcher");
    updateReachabilityStatus(watcher);
}

void GameAppDelegate::updateReachabilityStatus(host::Reachability* watcher)
{
    // The notification is observed for whichever watcher posts it, so notices from others, and a
    // null from a failed cast, are dropped here.
    if (!watcher || watcher != hostReach_.get()) return;
    const host::NetworkStatus status = watcher->currentReachabilityStatus();
    const bool required = watcher->connectionRequired();
    // A set flag stays set until the host is unreachable.
    if (status == host::ReachableViaWWAN && !required) networkReachableViaWiMax_ = true;
    // Both flags can be set together: going from Wi-Fi to cellular leaves the Wi-Fi flag on, and
    // the host still counts as accessible. A status that needs a connection first changes neither
    // flag.
    if (status == host::ReachableViaWiFi && !required) networkReachableViaWiFi_ = true;
    if (status == host::NotReachable) {
        networkReachableViaWiMax_ = false;
        networkReachableViaWiFi_ = false;
    }
}

// ---- Pause and resume

void GameAppDelegate::pauseGamePlay(bool pause)
{
    CCDirector* director = CCDirector::sharedDirector();
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    const bool tilt = optionsConfig_ && optionsConfig_->isAccelerometerEnabled();
    // A race whose run has ended has nothing to hold: its finish menu has no
    // Continue, and its rivals and ghost ride on to the board. Back from
    // elsewhere over it, the race goes on as it was.
    if (!pause || isRunningTrackBuilder() || hasRaceRunEnded()) {
        setPhysicsSpritesPaused(false);
        director->setAnimationInterval(kRaceInterval);
        audio->setMute(false);
        isPaused_ = false;
        pauseRaceNodes(false);
        // Tilt input is touched only when the options use it, so resuming a slider game does not
        // switch the accelerometer on.
        if (tilt) setRaceTiltEnabled(true);
        setHudShowingNormalPauseMenu(false);
        return;
    }
    setPhysicsSpritesPaused(true);
    // The director itself keeps running, only slower, and the HUD is not among the nodes paused
    // below, so the menu shown at the end can still be drawn and used.
    director->setAnimationInterval(kPausedInterval);
    isPaused_ = true;
    pauseRaceNodes(true);
    audio->setMute(true);
    setHudShowingNormalPauseMenu(true);
    if (tilt) setRaceTiltEnabled(false);
    showHudPauseMenu();
}

// ---- Lifecycle

void GameAppDelegate::applicationWillResignActive()
{
    // isPaused_ is left alone here: the director's own pause halts the game, and the race pause
    // with its menu follows on reactivation.
    hudWillEnterBackground();
    gameWillEnterBackground();
    CCDirector::sharedDirector()->pause();
    CDAudioManager::sharedManager()->pauseBackgroundMusic();
    if (tolvaneGameKitManager_) tolvaneGameKitManager_->endTheSessionOnLeavingTheForeground();
}

void GameAppDelegate::applicationDidBecomeActive()
{
    appVersionString_ = bundleVersion();
    loadTextures();
    // Has to precede pauseGamePlay(): the director's resume() restores the frame interval it had
    // before its pause, which would overwrite the one chosen there. When nothing is being played,
    // that call takes the resume path and sets the race interval and sound.
    CCDirector::sharedDirector()->resume();
    // A two-player race that could not start any more goes back to the lobby.
    if (tolvaneGameKitManager_ && tolvaneGameKitManager_->comeBackToTheForeground()) return;
    // A race or the builder comes back paused with its menu.
    pauseGamePlay(isPlaying_);
}

void GameAppDelegate::applicationDidReceiveMemoryWarning()
{
    // Engine and music stop before their buffers are unloaded and start again afterwards. Without
    // a player vehicle both calls do nothing, but the unloading still happens.
    stopVehicleEngineAndMusic();
    unloadSoundEffects();
    CCSpriteFrameCache::sharedSpriteFrameCache()->removeUnusedSpriteFrames();
    startVehicleEngineAndMusic();
    setVolumes();
}

// A clock change would otherwise reach the scheduler as one huge time step; the next frame counts
// as 0 seconds instead.
void GameAppDelegate::applicationSignificantTimeChange() { CCDirector::sharedDirector()->setNextDeltaTimeZero(true); }

void GameAppDelegate::applicationDidEnterBackground()
{
    CCDirector* director = CCDirector::sharedDirector();
    // Drawing has to stop first, because the platform does not allow GL work in the background;
    // applicationWillEnterForeground() starts it again.
    director->stopAnimation();
    hudWillEnterBackground();
    endTheSession();
    director->purgeCachedData();
}

void GameAppDelegate::applicationWillEnterForeground() { CCDirector::sharedDirector()->startAnimation(); }

void GameAppDelegate::applicationWillTerminate()
{
    endTheSession();
    CCDirector* director = CCDirector::sharedDirector();
    // The view is fetched and detached while the director still has it, since end() lets go of it.
    if (host::View* view = director->openGLView()) view->removeFromSuperview();
    window_ = nullptr;
    director->end();
}
