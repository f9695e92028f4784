#pragma once

#include "CCNode.h"
#include "CCTouchDispatcher.h"
#include "LeaderboardService.h"
#include "RefPtr.h"

#include <cstdint>
#include <optional>
#include <string>

class GameHUD;
class GameNode;

// The game's one receiver of the leaderboard service's score, dashboard,
// log-in and user notices, kept by the application delegate for the whole
// process (a node that is never added to a scene). It submits finish times,
// unlocks achievements and keeps the player's service name and picture in
// the application delegate.
class Score : public CCNode,
              public host::LeaderboardScoreDelegate,
              public host::LeaderboardMainDelegate,
              public host::LeaderboardUserDelegate {
public:
    bool init() override;
    ~Score() override;

    // Submits a finish time of `seconds` to the current track's leaderboard:
    // score trunc(seconds x 100), text "%.2f". A time that is not finite, is
    // negative or too large for the score is not submitted (logged).
    void plexaPostScore(double seconds);
    // The current terrain and track's leaderboard (autoreleased), or nullptr
    // for a custom track, a received track or no client.
    host::Leaderboard* getLeaderBoard() const;
    host::LeaderboardScore* newHighScore() const { return newHighScore_; }

    // Unlocks an achievement at 100 % with the service's notice.
    static void unlockAchievement(const std::string& achievementId);
    // Opens the service's dashboard: the one call of every button that asks
    // for it. The screen pressed on takes no tap until the dashboard has come
    // and gone, and is there as it was when it closes: touch dispatch is held
    // off from the press, as during a fade, until the dashboard is about to
    // cover the window (it then takes every touch itself until it closes), or
    // will not come.
    static void openDashboard();

    // ---- Service notices
    void didSubmitScore(host::LeaderboardScore* score) override;
    void didFailSubmittingScore(host::LeaderboardScore* score) override;
    void dashboardWillAppear() override;
    void dashboardDidAppear() override;
    void dashboardWillDisappear() override {}
    void dashboardDidDisappear() override;
    void dashboardDidFailToAppear() override;
    void userLoggedIn(const std::string& userId) override;
    bool showCustomApprovalScreen() override { return false; }
    void didReceiveUser(host::LeaderboardUser* user) override;
    void didFailToReceiveUser(const std::string& userId) override;
    void didReceivePicture(Object* picture, host::LeaderboardUser* user) override;
    void didFailToReceivePicture(host::LeaderboardUser* user) override;

    // The service's own share texts are used.
    static bool shouldOverrideAllAchievementBrag() { return false; }
    static bool shouldOverrideOneAchievementBrag() { return false; }
    static bool shouldOverrideOneScoreBrag() { return false; }

    float trackTime() const { return trackTime_; }
    void setTrackTime(float t) { trackTime_ = t; }
    int64_t trackScore() const { return trackScore_; }
    void setTrackScore(int64_t s) { trackScore_ = s; }
    GameNode* game() const { return game_; }
    void setGame(GameNode* game) { game_ = game; }
    GameHUD* gameHUD() const { return gameHUD_; }
    void setGameHUD(GameHUD* hud) { gameHUD_ = hud; }

    // ---- The product's registration on the service.
    static constexpr int kTerrains = 3;
    static constexpr int kTracksPerTerrain = 10;
    // The leaderboard of shipped track `track` (0-9) of terrain `terrain`
    // (0-2); nullopt for anything else.
    static std::optional<std::string> leaderboardIdFor(int terrain, int track);
    // The achievement a finish of that track unlocks, if any.
    static std::optional<std::string> achievementIdFor(int terrain, int track);
    static constexpr const char kBackFlipAchievement[] = "skarvel.flip.back";
    static constexpr const char kFrontFlipAchievement[] = "skarvel.flip.front";
    // Every leaderboard (times: lower is better) and achievement with titles.
    static host::LeaderboardCatalogue serviceCatalogue();

private:
    GameNode* game_ = nullptr;       // not retained
    GameHUD* gameHUD_ = nullptr;     // not retained
    RefPtr<host::LeaderboardScore> newHighScore_;
    float trackTime_ = 0;
    int64_t trackScore_ = 0;
    // Kept for a dashboard asked for and not yet shown.
    CCTouchDispatchHold dashboardTouchHold_;
};
