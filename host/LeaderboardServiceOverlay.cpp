// The service's panels on the host overlay drawn over the GL view: the
// achievement banner and the dashboard with its "Done" button. The overlay
// draws them; the service only says what to show and when.

#include "LeaderboardService.h"

namespace host {

void LeaderboardService::overlayShowBanner(const std::string& text, double seconds)
{
    // The overlay's banner: `text` for `seconds`.
    (void)text;
    (void)seconds;
}

void LeaderboardService::overlayShowDashboard(const DashboardContent& content)
{
    // The overlay's dashboard panel: the tracks' best texts, the achievements
    // and "Done", which calls closeDashboard().
    (void)content;
}

void LeaderboardService::overlayHideDashboard() {}

}  // namespace host
