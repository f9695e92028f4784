// The review prompt after a finish, and the answers of the alerts the HUD
// raises.

#include "GameHUD.h"

#include "GameStats.h"
#include "HostOpenURL.h"
#include "Log.h"
#include "ProductSettings.h"
#include "Support/GameAppDelegate.h"

namespace {

enum RateAnswer { kNoThanks = 0, kRateIt = 1, kRemindMe = 2 };

GameStats* stats()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app ? app->gameStats() : nullptr;
}

}  // namespace

void GameHUD::checkIfShouldAskToRateApp()
{
    // Offline (the default install) nothing is counted: there is no store.
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (!app || !app->appleHostAccessible()) return;
    GameStats* s = stats();
    if (!s || !s->shouldPromptForReview()) return;
    host::AlertView* alert = host::AlertView::alertWithTitle("Like Skarvel?\nRate it on the App Store!", "\n\n", this,
                                                             "No Thanks", {"Rate It", "Remind Me"});
    alert->setTag(kRateAppAlertTag);
    alert->show();
}

void GameHUD::alertView(host::AlertView* alert, int buttonIndex)
{
    if (!alert) return;
    if (alert->tag() != kRateAppAlertTag) {
        builderAlertAnswered(alert, buttonIndex);
        return;
    }
    GameStats* s = stats();
    switch (buttonIndex) {
    case kRateIt: {
        if (s) s->setCurrentAppVersionToReviewed();
        const std::string link = reviewLink();
        if (link.empty())
            CCLog("review: no review page is set");
        else if (!host::openURL(link))
            CCLog("review: cannot open the review page");
        break;
    }
    case kNoThanks:
        if (s) s->setCurrentAppVersionToReviewed();
        break;
    default:  // "Remind Me": asked again eight counted finishes on
        break;
    }
}

std::string GameHUD::reviewLink() const { return product::kReviewLink; }
