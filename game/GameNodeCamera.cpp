// The race camera: it follows the level's focal point with a filtered focus
// and look-ahead, zooms out with speed, and after the finish flies between
// the score board and the vehicle. Also the scenery windows, which follow the
// same focal point.

#include "GameNode.h"

#include "CCCamera.h"
#include "CCDirector.h"
#include "CCScheduler.h"
#include "Character.h"
#include "GameConfiguration.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "LevelManagement/LevelStaticObjects.h"
#include "LevelManagement/LevelVertices.h"
#include "LevelManagement/StaticObjectOptimizer.h"
#include "Support/GameAppDelegate.h"

#include <algorithm>
#include <cmath>

namespace {

// The fly-around's zoom-out limit settles in this band, moving this much a frame.
constexpr float kFlyZoomLow = 7900, kFlyZoomHigh = 8100, kFlyZoomStep = 80;


}  // namespace

void GameNode::readCameraSettings()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    PlistDictionary* c = cfgDict(app ? app->levelGroundConfig() : nullptr, "camera");
    camera_.zoomAlpha = cfgFloat(c, "zoomAlpha") * (isBuildingCustomLevel_ ? 3 : 1);
    camera_.alphaCamera = cfgFloat(c, "alphaCamera") * 2;
    camera_.alphaCameraOffset = cfgFloat(c, "alphaCameraOffset");
    camera_.zoomInMax = cfgFloat(c, "zoomInMax");
    camera_.zoomOutMax = cfgFloat(c, "zoomOutMax");
    camera_.zoomInFullyAtSpeed = cfgFloat(c, "zoomInFullyAtSpeed");
    camera_.zoomOutFullyAtSpeed = cfgFloat(c, "zoomOutFullyAtSpeed");
    camera_.eyeXOffsetFromCenter = isBuildingCustomLevel_ ? 0 : cfgFloat(c, "eyeXOffsetFromCenter");
    camera_.eyeYOffsetFromCenter = cfgFloat(c, "eyeYOffsetFromCenter");
    camera_.eyeZOffsetFromCenter = cfgFloat(c, "eyeZOffsetFromCenter");
    cameraStartZoomValue_ = cfgFloat(c, "cameraStartZoomValue");
    currentZoomValue_ = cameraStartZoomValue_;
    const CGPoint start = levelContainer_ ? levelContainer_->getVehicleStartPoint() : CGPointZero;
    cameraFocusHistory_ = CGPointMake(start.x + cfgFloat(c, "cameraStartOffsetFromCharacterX"),
                                      start.y + cfgFloat(c, "cameraStartOffsetFromCharacterY"));
    offsetHistory_ = CGPointZero;
}

void GameNode::setTheCameraFollowSpeedFactor(float f)
{
    cameraFollowSpeedFactor_ = f;
    camera_.alphaCamera = f;
    camera_.alphaCameraOffset = 5 * f;
}

void GameNode::updateCammera()
{
    const CameraSettings& c = camera_;
    LevelDynamicObjects* objects = levelContainer_ ? levelContainer_->levelDynamicObjects() : nullptr;

    // 1. The zoom-out limit: the player's factor before the finish, a band
    // the fly-around settles into after it.
    float L;
    if (!isLevelComplete_) {
        L = c.zoomOutMax * maxCameraZoomFactor_ + 4000;
        zoomToScoreBoardTracking_ = L;
    } else {
        if (zoomToScoreBoardTracking_ > kFlyZoomHigh)
            zoomToScoreBoardTracking_ -= kFlyZoomStep;
        else if (zoomToScoreBoardTracking_ < kFlyZoomLow)
            zoomToScoreBoardTracking_ += kFlyZoomStep;
        L = zoomToScoreBoardTracking_;
    }

    // 2-5. The zoom follows the speed: fully in at one speed, fully out at
    // another (below the first it comes closer still). Equal speeds zoom
    // fully out.
    const CGPoint v = objects ? objects->mainObjectVelocity() : CGPointZero;
    const float s = std::hypot(v.x, v.y);
    const float speedSpan = c.zoomOutFullyAtSpeed - c.zoomInFullyAtSpeed;
    const float t = std::min(speedSpan != 0 ? (s - c.zoomInFullyAtSpeed) / speedSpan : 1.0f, 1.0f);
    const float target = isBuildingCustomLevel_ ? cameraZoomValue_ : c.zoomInMax + t * (L - c.zoomInMax);
    currentZoomValue_ += c.zoomAlpha * (target - currentZoomValue_);

    // 6. The focus eases toward the focal point.
    const CGPoint F = objects ? objects->cameraFocalPoint() : cameraFocusHistory_;
    CGPoint& H = cameraFocusHistory_;
    H.x += c.alphaCamera * (F.x - H.x);
    H.y += c.alphaCamera * (F.y - H.y);

    // 7. The look-ahead: ahead of a fast focus, scaled to the frame rate.
    double ahead = 0;
    if (isBuildingCustomLevel_)
        ahead = -(static_cast<double>(currentZoomValue_) * H.x) / 400000.0;
    else if (offsetCameraWhenMovingFast_)
        ahead = (static_cast<double>(F.x) - H.x) * 1.4 * (static_cast<double>(averageFPS_) / 60.0);
    offsetHistory_.x += c.alphaCameraOffset * (static_cast<float>(ahead) - offsetHistory_.x);
    offsetHistory_.y += c.alphaCameraOffset * (0 - offsetHistory_.y);

    // 8-11. Centre and eye; the eye's offsets grow as the zoom goes out.
    float cx = H.x - 240 + offsetHistory_.x;
    float cy = H.y - 160;
    const float zoomSpan = L - c.zoomInMax;
    const float z = zoomSpan != 0 ? (currentZoomValue_ - c.zoomInMax) / zoomSpan : 0.0f;
    float ex = cx + 0.5f * c.eyeXOffsetFromCenter * (1 + z);
    float ey = isBuildingCustomLevel_ ? cy + c.eyeYOffsetFromCenter * (0.5f + z)
                                      : cy + 0.5f * c.eyeYOffsetFromCenter * (1 + z);
    float ez = currentZoomValue_ + c.eyeZOffsetFromCenter;
    float cz = -500;
    if (isIPAD_) {
        // The numbers above frame the phone's 480 x 320 window. The tablet
        // shows the same view of the world in its larger window: the focus
        // in the window's middle (the centre and the eye move by the
        // difference of the half windows) and the eye and the centre
        // nearer by the difference of the projection's own eye distances
        // (the window's height / 1.1566), so that as much of the world
        // fills the window as on the phone, seen from the same angle (a
        // closer eye showed the finish board filling the window).
        const CGSize window = CCDirector::sharedDirector()->winSize();
        const float dx = window.width / 2 - 240, dy = window.height / 2 - 160;
        const float dz = (window.height - 320) / 1.1566f;
        cx -= dx;
        ex -= dx;
        cy -= dy;
        ey -= dy;
        ez -= dz;
        cz -= dz;
    }

    // 12.
    if (!levelContainer_) return;
    if (LevelStaticObjects* statics = levelContainer_->levelStaticObjects())
        statics->updateSkyBoxWithCharacterPosition(CGPointMake(cx, cy));
    CCCamera* camera = levelContainer_->camera();
    camera->setCenterX(cx, cy, cz);
    camera->setEyeX(ex, ey, ez);
}

void GameNode::updateSceneryWindows()
{
    LevelStaticObjects* statics = levelContainer_ ? levelContainer_->levelStaticObjects() : nullptr;
    LevelDynamicObjects* objects = levelContainer_ ? levelContainer_->levelDynamicObjects() : nullptr;
    if (!statics || !objects) return;
    const float x = objects->cameraFocalPoint().x;
    for (StaticObjectOptimizer* window : {statics->treeObjects(), statics->cloudsOptimized(), statics->rocksOptimized(),
                                          statics->rocksBackgroundOptimized()})
        if (window) window->updateActiveWindowWithVehiclePosition(x);
}

void GameNode::flyCameraAroundPlayer()
{
    LevelDynamicObjects* objects = levelContainer_ ? levelContainer_->levelDynamicObjects() : nullptr;
    if (objects) {
        std::vector<RefPtr<Character>> all;
        objects->copyObjects(all);
        for (const RefPtr<Character>& character : all) character->setHasCameraFocus(false);
        // Full speed: the zoom target is the zoom-out limit.
        objects->setMainObjectVelocity(CGPointMake(camera_.zoomOutFullyAtSpeed, 0));
    }
    camera_.zoomAlpha *= 0.5f;
    camera_.alphaCamera /= 6;
    camera_.alphaCameraOffset /= 11;
    helicoptorFlyCamereaIndex_ = 0;
    CCScheduler::sharedScheduler()->scheduleSelector(CC_SELECTOR(&GameNode::helicoptorFlyCamaeraAroundPlayer), this,
                                                     10, gamePaused());
    helicoptorFlyCamaeraAroundPlayer(0);
}

void GameNode::helicoptorFlyCamaeraAroundPlayer(float)
{
    CCScheduler* scheduler = CCScheduler::sharedScheduler();
    const auto selector = CC_SELECTOR(&GameNode::helicoptorFlyCamaeraAroundPlayer);
    scheduler->unscheduleSelector(selector, this);
    helicoptorFlyCamereaIndex_ = helicoptorFlyCamereaIndex_ == 1 ? 2 : 1;
    isLevelComplete_ = true;
    LevelDynamicObjects* objects = levelContainer_ ? levelContainer_->levelDynamicObjects() : nullptr;
    if (helicoptorFlyCamereaIndex_ == 1) {
        // The score board, seen from above its sign.
        scheduler->scheduleSelector(selector, this, 16, gamePaused());
        LevelVertices* store = levelContainer_ ? levelContainer_->levelVertices() : nullptr;
        if (!store) return;
        const LevelPoint3 board = store->scoreBillBoardPoint();
        desiredNewCameraFocalPoint_ = CGPointMake(board.x, board.y + 3500);
    } else {
        // The vehicle; without one the camera stays where it aims.
        scheduler->scheduleSelector(selector, this, 5, gamePaused());
        CGPoint body;
        if (!vehicleBodyPosition(body)) return;
        desiredNewCameraFocalPoint_ = CGPointMake(body.x, body.y + 600);
    }
    if (objects) objects->setCameraFocalPoint(desiredNewCameraFocalPoint_);
}
