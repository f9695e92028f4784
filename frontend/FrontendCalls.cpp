// The front end's calls into the rest of the game (the session manager, the
// leaderboard service, the track builder, the tutorial, tilt input), kept in
// one file so the menus need not know those classes.

#include "FrontendSupport.h"
#include "GameNode.h"

#include "HostAccelerometer.h"
#include "HowToPlayNode.h"
#include "MultiPlayerNode.h"
#include "Score.h"
#include "Support/GameAppDelegate.h"
#include "TolvaneGameKitManager.h"

namespace frontend {

// ---- Two-player: the session manager's roles (no host, no joiner)
// and the lobby scene.
void clearSessionRoles()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (TolvaneGameKitManager* manager = app ? app->tolvaneGameKitManager() : nullptr) {
        manager->setIsHost(false);
        manager->setIsJoiningGame(false);
    }
}

CCScene* lobbyScene() { return MultiPlayerNode::scene(); }

// ---- Services: the leaderboard service's dashboard.
void openDashboard() { Score::openDashboard(); }

// ---- The track builder: an empty track builder.
CCScene* trackBuilderScene() { return GameNode::sceneForCustomLevelBuilding(); }

// ---- The tutorial: the tutorial scene.
CCScene* tutorialScene() { return HowToPlayNode::scene(); }

// ---- The location panel's tilt input: the same filtering as the race's
// reader (each axis moves 55 % of the way to the sample), at 30 samples a
// second while on. The race's reader is a node the HUD owns; this one lives
// for the process without a scene, so it is a plain delegate.
namespace {
struct PanelTilt : host::AccelerometerDelegate {
    float y = 0;
    void accelerometer(host::Accelerometer*, const host::Acceleration& a) override
    {
        y = y * 0.45f + float(a.y) * 0.55f;
    }
} gPanelTilt;
}  // namespace

void setPanelTiltEnabled(bool enabled)
{
    host::Accelerometer* accelerometer = host::Accelerometer::sharedAccelerometer();
    if (enabled) {
        accelerometer->setDelegate(&gPanelTilt);
        accelerometer->setUpdateInterval(1.0 / 30);
    } else if (accelerometer->delegate() == &gPanelTilt) {
        accelerometer->setDelegate(nullptr);
        accelerometer->setUpdateInterval(1.0);
    }
}

float panelTiltY() { return gPanelTilt.y; }

}  // namespace frontend
