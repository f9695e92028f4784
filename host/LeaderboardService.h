#pragma once

#include "CGGeometry.h"
#include "Object.h"
#include "Plist.h"
#include "RefPtr.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace host {

class Window;

// ---- What the service hands to the game.

// A score made for submission: the score, its display text and, once
// submitted, the leaderboard it went to. Each one made is a distinct
// submission (compare pointers).
class LeaderboardScore : public Object {
public:
    int64_t score() const { return score_; }
    const std::string& displayText() const { return displayText_; }
    void setDisplayText(const std::string& text) { displayText_ = text; }
    const std::string& leaderboardId() const { return leaderboardId_; }

private:
    friend class LeaderboardService;
    int64_t score_ = 0;
    std::string displayText_;
    std::string leaderboardId_;
};

class Leaderboard : public Object {
public:
    const std::string& leaderboardId() const { return id_; }
    const std::string& title() const { return title_; }
    // Lower scores are better (times).
    bool isAscending() const { return ascending_; }

private:
    friend class LeaderboardService;
    std::string id_, title_;
    bool ascending_ = true;
};

class LeaderboardUser : public Object {
public:
    const std::string& userId() const { return userId_; }
    const std::string& name() const { return name_; }

private:
    friend class LeaderboardService;
    std::string userId_, name_;
};

// The service's own notice to the player (an achievement unlocked).
class LeaderboardNotification : public Object {
public:
    const std::string& title() const { return title_; }
    const std::string& text() const { return text_; }

private:
    friend class LeaderboardService;
    std::string title_, text_;
};

// One stored entry of a leaderboard, best first.
struct LeaderboardEntry {
    int64_t score = 0;
    std::string displayText;
    std::string playerName;
    double date = 0;  // seconds since 1970
};

struct AchievementRecord {
    double percentComplete = 0;
    double date = 0;  // of the first unlock
};

// ---- Receivers. Results are dropped for a receiver that has gone: each
// receiver carries a life token that ends with it.

class ServiceReceiver {
public:
    ServiceReceiver() : life_(std::make_shared<char>(0)) {}
    ServiceReceiver(const ServiceReceiver&) : ServiceReceiver() {}
    ServiceReceiver& operator=(const ServiceReceiver&) { return *this; }
    virtual ~ServiceReceiver() = default;
    std::weak_ptr<void> lifeToken() const { return life_; }

private:
    std::shared_ptr<char> life_;
};

class LeaderboardScoreDelegate : public ServiceReceiver {
public:
    virtual void didSubmitScore(LeaderboardScore* score) { (void)score; }
    virtual void didFailSubmittingScore(LeaderboardScore* score) { (void)score; }
};

// Dashboard, log-in and approval notices.
class LeaderboardMainDelegate : public ServiceReceiver {
public:
    virtual void dashboardWillAppear() {}
    virtual void dashboardDidAppear() {}
    virtual void dashboardWillDisappear() {}
    virtual void dashboardDidDisappear() {}
    // A dashboard asked for that will not come: reading its entries failed
    // on the worker, or the client ended first.
    virtual void dashboardDidFailToAppear() {}
    virtual void userLoggedIn(const std::string& userId) { (void)userId; }
    // YES when the game shows its own approval screen.
    virtual bool showCustomApprovalScreen() { return false; }
};

class LeaderboardUserDelegate : public ServiceReceiver {
public:
    virtual void didReceiveUser(LeaderboardUser* user) { (void)user; }
    virtual void didFailToReceiveUser(const std::string& userId) { (void)userId; }
    virtual void didReceivePicture(Object* picture, LeaderboardUser* user) { (void)picture; (void)user; }
    virtual void didFailToReceivePicture(LeaderboardUser* user) { (void)user; }
};

class LeaderboardAchievementDelegate : public ServiceReceiver {
public:
    virtual void didUpdateProgress(const std::string& achievementId, double percent) { (void)achievementId; (void)percent; }
    virtual void didFailUpdatingProgress(const std::string& achievementId) { (void)achievementId; }
};

class LeaderboardNotificationDelegate : public ServiceReceiver {
public:
    virtual bool isNotificationAllowed(LeaderboardNotification* notice) { (void)notice; return true; }
    virtual void handleDisallowedNotification(LeaderboardNotification* notice) { (void)notice; }
    virtual void notificationWillShow(LeaderboardNotification* notice) { (void)notice; }
};

class LeaderboardChallengeDelegate : public ServiceReceiver {
public:
    virtual void userLaunchedChallenge(const std::string& challengeTitle, const std::vector<uint8_t>& data)
    {
        (void)challengeTitle;
        (void)data;
    }
    virtual void userRestartedChallenge() {}
};

// The two strings a share text is made of; a brag delegate may replace them.
struct BragStrings {
    std::string title;
    std::string message;
};

class LeaderboardBragDelegate : public ServiceReceiver {
public:
    virtual void bragAboutAchievement(const std::string& achievementId, BragStrings& strings)
    {
        (void)achievementId;
        (void)strings;
    }
    virtual void bragAboutAllAchievements(unsigned total, unsigned unlocked, BragStrings& strings)
    {
        (void)total;
        (void)unlocked;
        (void)strings;
    }
    virtual void bragAboutHighScore(LeaderboardScore* score, Leaderboard* board, BragStrings& strings)
    {
        (void)score;
        (void)board;
        (void)strings;
    }
};

// The delegates container handed to the service at initialisation. Not retained.
struct LeaderboardDelegates {
    LeaderboardMainDelegate* main = nullptr;
    LeaderboardChallengeDelegate* challenge = nullptr;
    LeaderboardNotificationDelegate* notification = nullptr;
    LeaderboardBragDelegate* brag = nullptr;
};

// The client's settings, by role.
struct LeaderboardSettings {
    int dashboardOrientation = 1;
    std::string shortDisplayName;
    bool pushNotificationsEnabled = false;
    bool userGeneratedContentDisabled = false;
    bool promptsInDebug = false;
    Window* presentationWindow = nullptr;  // not retained
    int developmentMode = 0;
};

// What the service offers: the leaderboards and achievements registered for
// the product.
struct LeaderboardCatalogue {
    struct Board {
        std::string id, title;
        bool ascending = true;
    };
    struct Achievement {
        std::string id, title, description;
    };
    std::vector<Board> leaderboards;
    std::vector<Achievement> achievements;
};

// The leaderboard and achievement service of this machine. Scores and
// achievements are kept in the documents folder as "leaderboards.plist",
// which only the service's own worker thread reads and writes, always whole
// and atomically; every result and notice reaches its receiver on the main
// run loop, and is dropped when the receiver or the service has gone. At
// teardown the jobs still queued are finished, so no submission is lost.
//
// The signed-in player is the setting SKARVEL_PLAYER_NAME; the machine's
// login name is never used, since the name reaches the other machine in a
// two-player race. Unset, nobody logs in.
//
// The product key and secret identify the product; they are kept in memory
// only, never logged or written.
class LeaderboardService {
public:
    static constexpr const char* kFileName = "leaderboards.plist";
    static constexpr std::size_t kMaxEntries = 100;
    static constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;
    static constexpr std::size_t kMaxPlayerNameCharacters = 32;
    static constexpr double kBannerSeconds = 3.0;

    // The shared client, made by initialize(); nullptr before.
    static LeaderboardService* sharedService();
    // Makes the shared client (replacing one made before), starts its worker
    // and schedules the start-up notices (approval question, log-in).
    static LeaderboardService* initialize(const std::string& productKey, const std::string& productSecret,
                                          const std::string& displayName, const LeaderboardSettings& settings,
                                          const LeaderboardDelegates& delegates,
                                          const LeaderboardCatalogue& catalogue);
    // Finishes the queued jobs, joins the worker and destroys the client.
    static void purgeSharedService();

    ~LeaderboardService();
    LeaderboardService(const LeaderboardService&) = delete;
    LeaderboardService& operator=(const LeaderboardService&) = delete;

    const std::string& displayName() const { return displayName_; }
    const LeaderboardSettings& settings() const { return settings_; }
    const LeaderboardDelegates& delegates() const { return delegates_; }
    int loggingLevel() const { return loggingLevel_; }
    void setLoggingLevel(int level) { loggingLevel_ = level; }

    // Class-level, so the game may set them before the client is made: the
    // user class's delegate (user and picture notices) and the
    // score-submission delegate. Not retained; main thread.
    static void setUserDelegate(LeaderboardUserDelegate* delegate);
    static void setScoreDelegate(LeaderboardScoreDelegate* delegate);
    static LeaderboardUserDelegate* userDelegate();
    static LeaderboardScoreDelegate* scoreDelegate();

    // ---- Scores
    // Autoreleased; nullptr for an id the catalogue lacks.
    Leaderboard* leaderboard(const std::string& leaderboardId) const;
    // Autoreleased, not yet submitted.
    LeaderboardScore* makeScore(int64_t score, const std::string& displayText) const;
    // The score joins the board under the signed-in player's name (or "Me")
    // with the submission's date; the score delegate then gets success, or
    // failure when the file cannot be written.
    void submitScore(LeaderboardScore* score, Leaderboard* board);

    // ---- Achievements
    // Sets the achievement to 100 % (the first unlock's date is kept); the
    // delegate gets progress-updated or failed. On success the notification
    // delegate is asked whether the service's notice may show: YES gives
    // notificationWillShow and the 3 s banner "Achievement Unlocked: <title>";
    // NO gives handleDisallowedNotification.
    void unlockAchievement(const std::string& achievementId, LeaderboardAchievementDelegate* delegate);

    // ---- Dashboard: will/did appear once the best entries are read, or
    // did-fail-to-appear; Done (closeDashboard) gives will/did disappear.
    void openDashboard();
    void closeDashboard();
    bool isDashboardOpen() const { return dashboardOpen_; }
    // Asked for, and its best entries still being read.
    bool isDashboardOpening() const { return dashboardOpening_; }
    // Tests: the worker's reads for the dashboards asked for from now on fail.
    static void failDashboardReadsForTesting(bool fail);
    struct DashboardRow {
        std::string title;
        std::string text;  // best display text, or empty; for achievements "unlocked" or ""
    };
    struct DashboardContent {
        std::vector<DashboardRow> leaderboards;
        std::vector<DashboardRow> achievements;
    };
    // What the open dashboard shows.
    const DashboardContent& dashboardContent() const { return dashboardContent_; }

    // ---- Users
    const std::string& signedInPlayerName() const { return playerName_; }  // empty: nobody
    static std::string localUserId() { return "local-player"; }
    // User received, or failed for an unknown id.
    void fetchUser(const std::string& userId);
    // This machine has no pictures: the request fails unless a test gave one.
    void fetchPicture(LeaderboardUser* user);
    static void setPictureForTesting(Object* picture);
    // SKARVEL_PLAYER_NAME made safe: valid UTF-8 only, control characters
    // removed, at most 32 characters; empty means nobody.
    static std::string sanitisePlayerName(const std::string& raw);

    // ---- Handed over by the application, recorded only.
    void setLaunchOptions(PlistDictionary* options) { launchOptions_ = options; }
    PlistDictionary* launchOptions() const { return launchOptions_; }
    void setDeviceToken(const std::vector<uint8_t>& token) { deviceToken_ = token; }
    const std::vector<uint8_t>& deviceToken() const { return deviceToken_; }
    void setRegistrationError(const std::string& error) { registrationError_ = error; }
    const std::string& registrationError() const { return registrationError_; }
    void addRemoteNotification(PlistDictionary* notice);
    std::size_t remoteNotificationCount() const { return remoteNotifications_.size(); }

    // ---- What the host overlay shows. The banner and the dashboard panel are
    // drawn by the overlay; these are the service's record of them.
    const std::string& lastBannerText() const { return lastBanner_; }
    std::size_t bannerCount() const { return bannerCount_; }
    bool isBannerShowing() const;
    // Where the banner is drawn in a window of `window` pixels drawn at
    // `panelScale` pixels per point (Overlay::panelScale): the window's top
    // right corner, clear of the top left one, where a race keeps its pause
    // button and clock.
    static CGRect bannerRectInWindow(CGSize window, float panelScale);
    // The open dashboard's "Done" button in window pixels (CGRectZero when closed).
    CGRect dashboardDoneRectInWindow() const;

    // ---- Reading the stored state (tests, the dashboard). Waits for the jobs
    // queued before it.
    std::vector<LeaderboardEntry> entriesForTesting(const std::string& leaderboardId);
    std::optional<AchievementRecord> achievementForTesting(const std::string& achievementId);
    // Blocks until every job queued so far has run on the worker (its results
    // are then waiting on the main run loop).
    void waitForIdle();

    // Made by initialize(); public for std::unique_ptr.
    LeaderboardService(const std::string& key, const std::string& secret, const std::string& displayName,
                       const LeaderboardSettings& settings, const LeaderboardDelegates& delegates,
                       const LeaderboardCatalogue& catalogue);

private:
    struct State {
        std::vector<std::pair<std::string, std::vector<LeaderboardEntry>>> boards;
        std::vector<std::pair<std::string, AchievementRecord>> achievements;
    };
    using Job = std::function<void(State&)>;
    void enqueue(Job job);
    void workerMain();
    // Worker only.
    void loadState(State& state);
    bool saveState(const State& state);
    // Posts `fn` to the main run loop; dropped when this service has gone.
    void deliver(std::function<void(LeaderboardService&)> fn);
    template <class D>
    static bool alive(D* delegate, const std::weak_ptr<void>& token)
    {
        return delegate && !token.expired();
    }
    // Runs `read` on the worker after the jobs queued before it and returns its result.
    template <class R>
    R readOnWorker(std::function<R(const State&)> read);
    void startUp();
    void presentBanner(const std::string& text);
    // The host overlay's side (LeaderboardServiceOverlay.cpp).
    void overlayShowBanner(const std::string& text, double seconds);
    void overlayShowDashboard(const DashboardContent& content);
    void overlayHideDashboard();
    void overlayTeardown();  // takes the banner and the dashboard off the overlay
    void showNotification(LeaderboardNotification* notice);
    // The container's receivers while they live; nullptr once gone.
    LeaderboardMainDelegate* mainDelegate() const;
    LeaderboardNotificationDelegate* notificationDelegate() const;
    bool isAscending(const std::string& leaderboardId) const;
    const LeaderboardCatalogue::Achievement* achievementInfo(const std::string& id) const;

    const std::string productKey_;
    const std::string productSecret_;
    const std::string displayName_;
    const LeaderboardSettings settings_;
    const LeaderboardDelegates delegates_;
    // The container's receivers' life tokens, taken when the client is made.
    const std::weak_ptr<void> mainToken_;
    const std::weak_ptr<void> notificationToken_;
    const LeaderboardCatalogue catalogue_;
    const std::string filePath_;  // read on the main thread at start, used by the worker
    std::string playerName_;
    int loggingLevel_ = 0;
    bool dashboardOpen_ = false;
    bool dashboardOpening_ = false;
    DashboardContent dashboardContent_;
    RefPtr<PlistDictionary> launchOptions_;
    std::vector<uint8_t> deviceToken_;
    std::string registrationError_;
    std::vector<RefPtr<PlistDictionary>> remoteNotifications_;
    std::string lastBanner_;
    std::size_t bannerCount_ = 0;
    RefPtr<Object> bannerPanel_;     // the overlay's banner panel, made on first use
    uint64_t bannerTimer_ = 0;       // takes the banner down
    RefPtr<Object> dashboardPanel_;  // while the dashboard is open

    std::shared_ptr<char> life_;  // ends with the service: late results are dropped
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool running_ = false;  // a job is running
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace host
