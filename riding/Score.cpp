#include "Score.h"

#include "EncryptedFileManager.h"
#include "GameAppDelegate.h"
#include "GameConfiguration.h"
#include "Log.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "SelectLevelNode.h"

#include <cmath>

namespace {

struct AchievementRow {
    int terrain, track;
    const char* id;
};

// One row per track whose finish unlocks an achievement (their titles are
// in the bundle's "service.plist").
constexpr AchievementRow kAchievementRows[] = {
    {0, 9, "skarvel.location.1.done"},    {1, 9, "skarvel.location.2.done"},    {2, 9, "skarvel.location.3.done"},
    {1, 4, "skarvel.location.2.track.5"}, {1, 5, "skarvel.location.2.track.6"}, {2, 0, "skarvel.location.3.track.1"},
    {2, 3, "skarvel.location.3.track.4"},
};

GameAppDelegate* app() { return GameAppDelegate::sharedAppDelegate(); }

}  // namespace

bool Score::init()
{
    if (!CCNode::init()) return false;
    host::LeaderboardService::setScoreDelegate(this);
    return true;
}

Score::~Score()
{
    if (host::LeaderboardService::scoreDelegate() == this) host::LeaderboardService::setScoreDelegate(nullptr);
    if (host::LeaderboardService::userDelegate() == this) host::LeaderboardService::setUserDelegate(nullptr);
}

// ---- Tables

std::optional<std::string> Score::leaderboardIdFor(int terrain, int track)
{
    if (terrain < 0 || terrain >= kTerrains || track < 0 || track >= kTracksPerTerrain) return std::nullopt;
    return stringWithFormat("skarvel.track.%d.%d", terrain + 1, track + 1);
}

std::optional<std::string> Score::achievementIdFor(int terrain, int track)
{
    for (const AchievementRow& row : kAchievementRows)
        if (row.terrain == terrain && row.track == track) return std::string(row.id);
    return std::nullopt;
}

host::LeaderboardCatalogue Score::serviceCatalogue()
{
    host::LeaderboardCatalogue catalogue;
    PlistDictionary* content = EncryptedFileManager::loadPlistFromResourceBundle("service.plist");
    if (!content) {
        CCLog("leaderboards: the bundle has no readable service.plist; no titles to show");
        return catalogue;
    }
    if (PlistArray* boards = cfgArray(content, "leaderboards")) {
        for (std::size_t i = 0; i < boards->count(); ++i) {
            PlistDictionary* board = boards->dictionaryAtIndex(i);
            if (board) catalogue.leaderboards.push_back({cfgString(board, "id"), cfgString(board, "title"),
                                                         cfgBool(board, "ascending")});
        }
    }
    if (PlistArray* achievements = cfgArray(content, "achievements")) {
        for (std::size_t i = 0; i < achievements->count(); ++i) {
            PlistDictionary* a = achievements->dictionaryAtIndex(i);
            if (a) catalogue.achievements.push_back(
                {cfgString(a, "id"), cfgString(a, "title"), cfgString(a, "description")});
        }
    }
    return catalogue;
}

// ---- Submission

host::Leaderboard* Score::getLeaderBoard() const
{
    host::LeaderboardService* client = host::LeaderboardService::sharedService();
    const auto id = leaderboardIdFor(int(SelectLevelNode::getTerrainNumber()), int(SelectLevelNode::getLevelNumber()));
    return client && id ? client->leaderboard(*id) : nullptr;
}

void Score::plexaPostScore(double seconds)
{
    // The score is seconds x 100 cut toward zero; anything that would not
    // convert to a 64-bit whole number is refused rather than sent.
    const double hundredths = seconds * 100.0;
    if (!std::isfinite(seconds) || seconds < 0 || hundredths >= 9.0e18) {
        CCLog("score: a finish time of %f is not submitted", seconds);
        return;
    }
    host::LeaderboardService* client = host::LeaderboardService::sharedService();
    if (!client) return;
    // A submission still in flight is replaced without waiting.
    newHighScore_ = client->makeScore(int64_t(hundredths), stringWithFormat("%.2f", double(float(seconds))));
    if (host::Leaderboard* board = getLeaderBoard()) client->submitScore(newHighScore_, board);
}

void Score::didSubmitScore(host::LeaderboardScore* score)
{
    // Only the held submission's result clears it: a replaced one's late
    // result must not drop the newer submission.
    if (score == newHighScore_.get()) newHighScore_ = nullptr;
}

void Score::didFailSubmittingScore(host::LeaderboardScore* score)
{
    if (score == newHighScore_.get()) newHighScore_ = nullptr;
}

void Score::unlockAchievement(const std::string& achievementId)
{
    // The HUD's achievement notices do nothing, so nobody receives them.
    if (host::LeaderboardService* client = host::LeaderboardService::sharedService())
        client->unlockAchievement(achievementId, nullptr);
}

void Score::openDashboard()
{
    host::LeaderboardService* client = host::LeaderboardService::sharedService();
    if (!client) return;
    // The dashboard comes a frame or more later, from the service's worker:
    // until it covers the screen, a tap there ("Next Track" right after
    // "Scores") would change the scene behind it.
    GameAppDelegate* delegate = app();
    Score* score = delegate ? delegate->score() : nullptr;
    if (score) score->dashboardTouchHold_.set(true);
    client->openDashboard();
    // One already on the screen is not asked for again.
    if (score && !client->isDashboardOpening()) score->dashboardTouchHold_.set(false);
}

// ---- Dashboard

// Let go here rather than once it is shown: the dashboard, taking every touch
// as it appears, cancels the touches the engine follows, and the menus and
// pads must hear of that.
void Score::dashboardWillAppear() { dashboardTouchHold_.set(false); }

void Score::dashboardDidAppear()
{
    if (GameAppDelegate* delegate = app()) delegate->pauseGamePlay(true);
}

void Score::dashboardDidDisappear()
{
    GameAppDelegate* delegate = app();
    if (!delegate) return;
    game_ = delegate->getGameNodePtr();
    gameHUD_ = delegate->getGameHudPtr();
    // A race stays paused with its menu until the player continues, or
    // until the other player's resume (or start) that came meanwhile.
    delegate->pauseGamePlay(gameHUD_ != nullptr);
    if (gameHUD_) delegate->raceShownAgain();
}

// The screen it was asked from takes touches again.
void Score::dashboardDidFailToAppear() { dashboardTouchHold_.set(false); }

// ---- Users

void Score::userLoggedIn(const std::string& userId)
{
    if (host::LeaderboardService* client = host::LeaderboardService::sharedService()) client->fetchUser(userId);
}

void Score::didReceiveUser(host::LeaderboardUser* user)
{
    GameAppDelegate* delegate = app();
    if (!delegate || !user) return;
    delegate->setCurrentPlexaUser(user);
    delegate->setCurrentPlexaUserName(user->name() == "Not Logged In" ? "Me" : user->name());
    if (host::LeaderboardService* client = host::LeaderboardService::sharedService()) client->fetchPicture(user);
}

void Score::didFailToReceiveUser(const std::string&)
{
    if (GameAppDelegate* delegate = app()) delegate->setCurrentPlexaUserName("Me");
}

void Score::didReceivePicture(Object* picture, host::LeaderboardUser*)
{
    if (GameAppDelegate* delegate = app()) delegate->setProfilePicture(picture);
}

void Score::didFailToReceivePicture(host::LeaderboardUser*)
{
    if (GameAppDelegate* delegate = app()) delegate->setProfilePicture(nullptr);
}
