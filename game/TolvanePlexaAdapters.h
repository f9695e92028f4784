#pragma once

#include "LeaderboardService.h"
#include "Object.h"

#include <string>

// The three small receivers of the leaderboard client's challenge,
// notification and share-text calls. The client calls them on the main
// thread. Their log lines are written only while the client's logging level
// is 100 or more.

class TolvanePlexaChallengeDelegate : public Object, public host::LeaderboardChallengeDelegate {
public:
    static TolvanePlexaChallengeDelegate* create();  // autoreleased
    // Logs "Launched Challenge: <title>".
    void userLaunchedChallenge(const std::string& challengeTitle, const std::vector<uint8_t>& data) override;
    // Logs "Ignoring challenge restart.".
    void userRestartedChallenge() override;
};

class TolvanePlexaNotificationDelegate : public Object, public host::LeaderboardNotificationDelegate {
public:
    static TolvanePlexaNotificationDelegate* create();  // autoreleased

    // Always allowed.
    bool isPlexaNotificationAllowed(host::LeaderboardNotification* notice);
    // Shows the host's alert "Achievement Unlocked!" with the notice's title
    // as its message and one button "Ok", no alert delegate.
    void handleDisallowedNotification(host::LeaderboardNotification* notice) override;
    // Logs "An Plexa notification is about to pop-up: <text>".
    void notificationWillShow(host::LeaderboardNotification* notice) override;

    bool isNotificationAllowed(host::LeaderboardNotification* notice) override
    {
        return isPlexaNotificationAllowed(notice);
    }

    struct AlertTexts {
        std::string title, message, button;
    };
    static AlertTexts disallowedAlertTexts(host::LeaderboardNotification* notice);
};

class TolvanePlexaBragDelegate : public Object, public host::LeaderboardBragDelegate {
public:
    static TolvanePlexaBragDelegate* create();  // autoreleased

    // Each replaces the two strings with its own pair when Score asks for it
    // (Score answers NO: the client's own texts stay).
    void bragAboutAchievement(const std::string& achievementId, host::BragStrings& strings) override;
    void bragAboutAllAchievements(unsigned total, unsigned unlocked, host::BragStrings& strings) override;
    void bragAboutHighScore(host::LeaderboardScore* score, host::Leaderboard* board,
                            host::BragStrings& strings) override;

    static host::BragStrings achievementStrings() { return {"Skarvel 2012 Achievement", "Check out my achievement!"}; }
    static host::BragStrings allAchievementsStrings()
    {
        return {"Skarvel 2012 Achievements", "Check out my achievements!"};
    }
    static host::BragStrings highScoreStrings() { return {"Skarvel 2012 Best Track Time", "Check out my track time!"}; }
};

// The client's logging level reaches 100: the adapters may log.
bool plexaVerboseLogging();
