#pragma once

#include "CGGeometry.h"
#include "HostApplication.h"
#include "Object.h"
#include "Plist.h"
#include "RefPtr.h"

#include <cstdint>
#include <string>

class AssetTransferManager;
class CCScene;
class GameHUD;
class GameNode;
class GameStats;
class LevelProgress;
class OptionsConfiguration;
class PlistDictionary;
class Score;
class TolvaneGameKitManager;
class TolvanePlexaBragDelegate;
class TolvanePlexaChallengeDelegate;
class TolvanePlexaNotificationDelegate;
class WexoPanelScene;
namespace host {
class Reachability;
class Window;
}

// The one global object of the game: builds everything at launch, answers the
// window's lifecycle, pauses and resumes a race, and holds the configuration
// sections, options, progress, statistics and the pointers to the current
// gameplay layer and HUD. Everything reaches it through sharedAppDelegate().
//
// The game's other objects (the gameplay layer, the HUD, the vehicle, the
// session manager, the service adapters) are reached through one function
// each, in GameAppDelegateCalls.cpp, so that this file need not know them.
class GameAppDelegate : public Object, public host::ApplicationDelegate {
public:
    GameAppDelegate();
    ~GameAppDelegate() override;

    // The application's delegate, when it is one of these.
    static GameAppDelegate* sharedAppDelegate();
    // Registers the class under "GameAppDelegate" for the application entry.
    static void registerClass();

    // Lifecycle (called by the host).
    bool didFinishLaunchingWithOptions(PlistDictionary* launchOptions) override;
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token) override;
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& error) override;
    void didReceiveRemoteNotification(PlistDictionary* userInfo) override;
    void applicationWillResignActive() override;
    void applicationDidBecomeActive() override;
    void applicationDidReceiveMemoryWarning() override;
    void applicationSignificantTimeChange() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationWillTerminate() override;

    // Pause (true) or resume (false) the race; a pause request while the
    // track builder runs resumes.
    void pauseGamePlay(bool pause);
    // Whether a scene is over the race: the options screen pushed over it,
    // or the scores board opening or open. Nothing of the race runs then.
    bool isRaceCovered() const;
    // The race is on screen again after such a scene: what the other player
    // asked meanwhile (start, resume) takes effect.
    void raceShownAgain();
    // A uniform whole number from min to max inclusive from the self-seeding
    // generator; max < min gives min.
    static int getRandWithMin(int min, int max);
    // The rider-lean control: 0 tilt, 2 vertical slider, 1 or any other the
    // horizontal slider. Rewrites the "enabled" flags in "GameHUD".
    void setControlPadType(int type);
    void unloadSoundEffects();
    // Effects at the options' level; music the same when the options play it
    // and no other application's audio plays, else silent.
    void setVolumes();
    void updateVehicleGhostVisibility();
    bool appleHostAccessible() const { return networkReachableViaWiMax_ || networkReachableViaWiFi_; }
    // Count network operations; the count never goes below 0.
    void didStartNetworking();
    void didStopNetworking();

    // Launch steps.
    void loadGameConfiguration();
    void loadOptionsConfiguration();
    void initAudioSettings();
    void initializeDeviceType();
    // 1 when either side is 480 points, else 2 for 960, else 3 for 1024;
    // any other size fails the assertion "Device type could not be
    // identified and/or unknown screen size: (w,h)".
    static int deviceTypeForSize(CGSize size);
    void loadTextures() {}
    // Logs "screenCapture: Stopped recording" and unschedules itself.
    void stopRecording(float dt);
    // The development asset server, as a URL prefix and as a bare address.
    static std::string getHostName();
    static std::string getHostIPAddress();
    // The pause menu's variable button text: "nextLevelText" while the HUD
    // offers the next track, else "continueText" ("GameHUD" -> "pauseMenu").
    std::string pauseMenuVariableText(bool showingPlayNextLevel) const;

    // Configuration sections (nullptr when the file lacks one).
    PlistDictionary* generalGameConfig() const { return generalGameConfig_; }
    PlistDictionary* menuConfig() const { return menuConfig_; }
    PlistDictionary* selectTerrainConfig() const { return selectTerrainConfig_; }
    PlistDictionary* selectLevelConfig() const { return selectLevelConfig_; }
    PlistDictionary* howToPlayConfig() const { return howToPlayConfig_; }
    PlistDictionary* optionsNodeConfig() const { return optionsNodeConfig_; }
    PlistDictionary* hudConfig() const { return hudConfig_; }
    PlistDictionary* levelGroundConfig() const { return levelGroundConfig_; }
    PlistDictionary* multiPlayerMenuConfig() const { return multiPlayerMenuConfig_; }
    PlistDictionary* vehicleConfig() const { return vehicleConfig_; }
    PlistDictionary* loadingNextLevelConfig() const { return loadingNextLevelConfig_; }
    PlistDictionary* levelStructureConfig() const { return levelStructureConfig_; }
    void setGeneralGameConfig(PlistDictionary* d) { generalGameConfig_ = d; }
    void setMenuConfig(PlistDictionary* d) { menuConfig_ = d; }
    void setSelectTerrainConfig(PlistDictionary* d) { selectTerrainConfig_ = d; }
    void setSelectLevelConfig(PlistDictionary* d) { selectLevelConfig_ = d; }
    void setHowToPlayConfig(PlistDictionary* d) { howToPlayConfig_ = d; }
    void setOptionsNodeConfig(PlistDictionary* d) { optionsNodeConfig_ = d; }
    void setHudConfig(PlistDictionary* d) { hudConfig_ = d; }
    void setLevelGroundConfig(PlistDictionary* d) { levelGroundConfig_ = d; }
    void setMultiPlayerMenuConfig(PlistDictionary* d) { multiPlayerMenuConfig_ = d; }
    void setVehicleConfig(PlistDictionary* d) { vehicleConfig_ = d; }
    void setLoadingNextLevelConfig(PlistDictionary* d) { loadingNextLevelConfig_ = d; }
    void setLevelStructureConfig(PlistDictionary* d) { levelStructureConfig_ = d; }

    // The game's data.
    OptionsConfiguration* optionsConfig() const { return optionsConfig_; }
    void setOptionsConfig(OptionsConfiguration* options);
    LevelProgress* levelProgress() const { return levelProgress_; }
    GameStats* gameStats() const { return gameStats_; }
    Score* score() const { return score_; }
    void setScore(Score* score);
    TolvaneGameKitManager* tolvaneGameKitManager() const { return tolvaneGameKitManager_; }
    // Replaces the manager (the old one's session ends); tests give a fake.
    void setTolvaneGameKitManager(TolvaneGameKitManager* manager);

    // Not retained: set by the scene builders, cleared by the layer's teardown.
    GameNode* getGameNodePtr() const { return game_; }
    void setGameNodePtr(GameNode* game) { game_ = game; }
    GameHUD* getGameHudPtr() const { return gameHUD_; }
    void setGameHudPtr(GameHUD* hud) { gameHUD_ = hud; }
    WexoPanelScene* scrollingMenuNode() const { return scrollingMenuNode_; }
    void setScrollingMenuNode(WexoPanelScene* node) { scrollingMenuNode_ = node; }
    AssetTransferManager* assetTransferManager() const { return assetTransferManager_; }
    void setAssetTransferManager(AssetTransferManager* manager) { assetTransferManager_ = manager; }

    bool isPaused() const { return isPaused_; }
    void setIsPaused(bool paused) { isPaused_ = paused; }
    bool isPlaying() const { return isPlaying_; }
    void setIsPlaying(bool playing) { isPlaying_ = playing; }
    bool isRunningLevelBuilder() const { return isRunningLevelBuilder_; }
    void setIsRunningLevelBuilder(bool on) { isRunningLevelBuilder_ = on; }
    int deviceType() const { return deviceType_; }
    void setDeviceType(int type) { deviceType_ = type; }
    host::Window* window() const { return window_; }
    void setWindow(host::Window* window);
    uint32_t musicLoopSoundEffectID() const { return musicLoopSoundEffectID_; }
    void setMusicLoopSoundEffectID(uint32_t id) { musicLoopSoundEffectID_ = id; }
    uint32_t previousMusicLoopNumber() const { return previousMusicLoopNumber_; }
    void setPreviousMusicLoopNumber(uint32_t n) { previousMusicLoopNumber_ = n; }
    const std::string& currentPlexaUserName() const { return currentPlexaUserName_; }
    void setCurrentPlexaUserName(const std::string& name) { currentPlexaUserName_ = name; }
    Object* currentPlexaUser() const { return currentPlexaUser_; }
    void setCurrentPlexaUser(Object* user) { currentPlexaUser_ = user; }
    Object* profilePicture() const { return profilePicture_; }
    void setProfilePicture(Object* picture) { profilePicture_ = picture; }
    TolvanePlexaNotificationDelegate* plexaNotificationDelegate() const { return plexaNotificationDelegate_; }
    TolvanePlexaChallengeDelegate* plexaChallengeDelegate() const { return plexaChallengeDelegate_; }
    TolvanePlexaBragDelegate* plexaBragDelegate() const { return plexaBragDelegate_; }
    host::Reachability* hostReach() const { return hostReach_; }

    // Reachability: the watcher's notice (its object must be a watcher) and
    // the flags it sets. Only the delegate's own watcher counts: status 2
    // sets cellular and 1 Wi-Fi, each only when no connection is required;
    // 0 clears both.
    void reachabilityChanged(Object* noticeObject);
    void updateReachabilityStatus(host::Reachability* watcher);
    const std::string& appVersionString() const { return appVersionString_; }
    void setAppVersionString(const std::string& version) { appVersionString_ = version; }
    // Seconds on the run loop's clock.
    double timeLastPlayedButtonSoundEffect() const { return timeLastPlayedButtonSoundEffect_; }
    void setTimeLastPlayedButtonSoundEffect(double t) { timeLastPlayedButtonSoundEffect_ = t; }
    bool networkReachableViaWiMax() const { return networkReachableViaWiMax_; }
    void setNetworkReachableViaWiMax(bool on) { networkReachableViaWiMax_ = on; }
    bool networkReachableViaWiFi() const { return networkReachableViaWiFi_; }
    void setNetworkReachableViaWiFi(bool on) { networkReachableViaWiFi_ = on; }
    int networkingCount() const { return networkingCount_; }
    void setNetworkingCount(int count) { networkingCount_ = count < 0 ? 0 : count; }

private:
    // ---- Calls into the game's other objects (GameAppDelegateCalls.cpp).
    void initPlexa(PlistDictionary* launchOptions);
    void initReachability();
    void setNetworkActivityIndicatorVisible(bool visible);
    void createSessionManager();
    void releaseSessionManager();
    void endTheSession();
    void runIntroScene();
    std::string bundleVersion() const;
    bool isRunningTrackBuilder() const;
    void setPhysicsSpritesPaused(bool paused);
    void pauseRaceNodes(bool pause);
    void setRaceTiltEnabled(bool enabled);
    void setHudShowingNormalPauseMenu(bool showing);
    // The race's run has finished, failed or timed out.
    bool hasRaceRunEnded() const;
    void showHudPauseMenu();
    void hudWillEnterBackground();
    void gameWillEnterBackground();
    void stopVehicleEngineAndMusic();
    void startVehicleEngineAndMusic();

    bool launched_ = false;  // the engine was set up (teardown empties its texture cache)

    // Fields, in the order the game declares them.
    double timeLastPlayedButtonSoundEffect_ = 0;
    WexoPanelScene* scrollingMenuNode_ = nullptr;  // not retained
    RefPtr<host::Window> window_;
    int deviceType_ = 0;
    RefPtr<OptionsConfiguration> optionsConfig_;
    RefPtr<Score> score_;
    RefPtr<GameStats> gameStats_;
    AssetTransferManager* assetTransferManager_ = nullptr;  // never set by the game
    bool isPaused_ = false;
    bool isPlaying_ = false;
    [[maybe_unused]] bool isLandscapeLeft_ = false;   // never read or written
    [[maybe_unused]] bool sendGlobalScores_ = false;  // never read or written
    GameNode* game_ = nullptr;       // not retained
    GameHUD* gameHUD_ = nullptr;     // not retained
    RefPtr<LevelProgress> levelProgress_;
    RefPtr<TolvanePlexaNotificationDelegate> plexaNotificationDelegate_;
    RefPtr<TolvanePlexaChallengeDelegate> plexaChallengeDelegate_;
    RefPtr<TolvanePlexaBragDelegate> plexaBragDelegate_;
    RefPtr<host::Reachability> hostReach_;
    [[maybe_unused]] host::Reachability* internetReach_ = nullptr;  // never set
    [[maybe_unused]] host::Reachability* wifiReach_ = nullptr;      // never set
    uint64_t reachabilityObserver_ = 0;  // the notification centre's id
    bool networkReachableViaWiMax_ = false;
    bool networkReachableViaWiFi_ = false;
    RefPtr<PlistDictionary> generalGameConfig_;
    RefPtr<PlistDictionary> menuConfig_;
    RefPtr<PlistDictionary> selectTerrainConfig_;
    RefPtr<PlistDictionary> selectLevelConfig_;
    RefPtr<PlistDictionary> howToPlayConfig_;
    RefPtr<PlistDictionary> optionsNodeConfig_;
    RefPtr<PlistDictionary> hudConfig_;
    RefPtr<PlistDictionary> levelGroundConfig_;
    RefPtr<PlistDictionary> multiPlayerMenuConfig_;
    RefPtr<PlistDictionary> vehicleConfig_;
    RefPtr<PlistDictionary> loadingNextLevelConfig_;
    RefPtr<PlistDictionary> levelStructureConfig_;
    // Retained: made on first use, released with the delegate.
    TolvaneGameKitManager* tolvaneGameKitManager_ = nullptr;
    uint32_t musicLoopSoundEffectID_ = 0;
    [[maybe_unused]] Object* currentUser_ = nullptr;  // never used
    std::string currentPlexaUserName_ = "Me";
    RefPtr<Object> profilePicture_;
    int networkingCount_ = 0;
    bool isRunningLevelBuilder_ = false;
    std::string appVersionString_;
    uint32_t previousMusicLoopNumber_ = 0;
    RefPtr<Object> currentPlexaUser_;
};

// Registers GameAppDelegate under the name "GameAppDelegate", the class the
// application entry makes its delegate from; main() calls it first.
void registerGameAppDelegateClass();

// Whether the game is paused (false before the delegate exists).
inline bool gamePaused()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app && app->isPaused();
}

// The HUD's section of the configuration (nullptr before the delegate exists).
inline PlistDictionary* hudSection()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app ? app->hudConfig() : nullptr;
}
