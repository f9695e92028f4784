/*
 * Answers the leaderboard client's challenge, notification and share-text calls with log lines,
 * one alert and fixed texts. Challenge calls start nothing in the game and are only logged. A
 * notice handed over as disallowed becomes an alert, whose texts come from a separate static
 * function. The share-text calls ask Score each time whether to swap in the game's own pair of
 * strings. The adapters keep no state between calls, so the order of the calls does not matter.
 */
#include "TolvanePlexaAdapters.h"

#include "AlertView.h"
#include "Log.h"
#include "Score.h"

namespace {
constexpr int kVerboseLevel = 100;
}

bool plexaVerboseLogging()
{
    // Read anew on each call, so a changed level counts from the next log line on. Without a
    // client the answer is false; with one, level 99 gives false and 100 gives true.
    const host::LeaderboardService* client = host::LeaderboardService::sharedService();
    return client && client->loggingLevel() >= kVerboseLevel;
}

// ---- Challenges

TolvanePlexaChallengeDelegate* TolvanePlexaChallengeDelegate::create()
{
    // The caller gets no reference of its own, so whoever keeps the object must retain it.
    return autoreleased(new TolvanePlexaChallengeDelegate);
}

void TolvanePlexaChallengeDelegate::userLaunchedChallenge(const std::string& challengeTitle,
                                                          const std::vector<uint8_t>&)
{
    if (plexaVerboseLogging()) CCLog("Launched Challenge: %s", challengeTitle.c_str());
}

void TolvanePlexaChallengeDelegate::userRestartedChallenge()
{
    if (plexaVerboseLogging()) CCLog("Ignoring challenge restart.");
}

// ---- Notifications

TolvanePlexaNotificationDelegate* TolvanePlexaNotificationDelegate::create()
{
    return autoreleased(new TolvanePlexaNotificationDelegate);
}

bool TolvanePlexaNotificationDelegate::isPlexaNotificationAllowed(host::LeaderboardNotification*) { return true; }

TolvanePlexaNotificationDelegate::AlertTexts TolvanePlexaNotificationDelegate::disallowedAlertTexts(
    host::LeaderboardNotification* notice)
{
    // A null notice still gives a complete alert, just with an empty message.
    return {"Achievement Unlocked!", notice ? notice->title() : std::string(), "Ok"};
}

void TolvanePlexaNotificationDelegate::handleDisallowedNotification(host::LeaderboardNotification* notice)
{
    const AlertTexts texts = disallowedAlertTexts(notice);
    // The one button is the alert's only one, so it goes in as the cancel
    // button (index 0); nothing listens for the answer.
    if (host::AlertView* alert = host::AlertView::alertWithTitle(texts.title, texts.message, nullptr, texts.button, {}))
        alert->show();
}

void TolvanePlexaNotificationDelegate::notificationWillShow(host::LeaderboardNotification* notice)
{
    if (plexaVerboseLogging() && notice) CCLog("An Plexa notification is about to pop-up: %s", notice->text().c_str());
}

// ---- Share texts

TolvanePlexaBragDelegate* TolvanePlexaBragDelegate::create() { return autoreleased(new TolvanePlexaBragDelegate); }

void TolvanePlexaBragDelegate::bragAboutAchievement(const std::string&, host::BragStrings& strings)
{
    if (Score::shouldOverrideOneAchievementBrag()) strings = achievementStrings();
}

void TolvanePlexaBragDelegate::bragAboutAllAchievements(unsigned, unsigned, host::BragStrings& strings)
{
    if (Score::shouldOverrideAllAchievementBrag()) strings = allAchievementsStrings();
}

void TolvanePlexaBragDelegate::bragAboutHighScore(host::LeaderboardScore*, host::Leaderboard*,
                                                  host::BragStrings& strings)
{
    if (Score::shouldOverrideOneScoreBrag()) strings = highScoreStrings();
}
