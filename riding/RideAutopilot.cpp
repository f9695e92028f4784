/*
 * Turns the chassis state and the ground profile into a throttle and a rider position, written
 * into the HUD's pad dictionaries as touches. The drive overloads narrow from the application to
 * the race to its HUD, vehicle and level; the last does the work, asking gapAhead for the throttle
 * and groundAngleAt for the lean. The late style's dead band and the firm-lean flag carry over
 * between calls, so a result depends on earlier ones. The script step switches one shared
 * autopilot, which a run-loop observer drives.
 */
#include "RideAutopilot.h"

#include "GameHUD.h"
#include "GameNode.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "LevelManagement/LevelVertices.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "RunLoop.h"
#include "Support/GameAppDelegate.h"
#include "Support/ScriptRunner.h"
#include "VehicleLayer.h"

#include <algorithm>
#include <cmath>
#include <memory>

double RideAutopilot::groundAngleAt(const LevelVertices* level, double x)
{
    if (!level) return 0;
    const std::vector<CGPoint>& points = level->groundCoverVerts();
    const std::size_t n = std::min<std::size_t>(level->groundCoverVertsCount(), points.size());
    if (n < 2 || !std::isfinite(x) || x < points[0].x || x >= points[n - 1].x) return 0;
    // The ground cover runs left to right: the last point at or before x.
    const auto end = points.begin() + static_cast<std::ptrdiff_t>(n);
    auto it = std::upper_bound(points.begin(), end, x, [](double v, const CGPoint& p) { return v < p.x; });
    // With points at x 0, 50 and 100, x = 50 finds the third point and steps back to the second,
    // so a point belongs to the segment on its right.
    const std::size_t i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - points.begin(), 1)) - 1;
    const CGPoint a = points[i], b = points[std::min(i + 1, n - 1)];
    if (b.x <= a.x) return 0;
    return std::atan2(b.y - a.y, b.x - a.x);
}

bool RideAutopilot::gapAhead(const LevelVertices* level, double from, double to)
{
    constexpr double kWall = 300;
    if (!level || !(from < to)) return false;
    const std::vector<CGPoint>& points = level->groundCoverVerts();
    const std::size_t n = std::min<std::size_t>(level->groundCoverVertsCount(), points.size());
    if (n < 2) return false;
    // The ground cover runs left to right; a wall is a steep step down.
    const auto end = points.begin() + static_cast<std::ptrdiff_t>(n);
    // Starting at the second point keeps it - 1 valid. The first segment tested may begin before
    // from; one that ends past to is not tested.
    auto it = std::lower_bound(points.begin() + 1, end, from, [](const CGPoint& p, double v) { return p.x < v; });
    for (; it != end && it->x <= to; ++it) {
        const double fall = (it - 1)->y - it->y;
        // A fall of 300 over 100 across counts (300 > 200); over 150 it does not, as 300 is not
        // above 300.
        if (fall >= kWall && fall > 2 * (it->x - (it - 1)->x)) return true;
    }
    return false;
}

void RideAutopilot::drive()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    drive(app ? app->getGameNodePtr() : nullptr);
}

void RideAutopilot::drive(GameNode* game)
{
    LevelContainer* level = game ? game->levelContainer() : nullptr;
    LevelDynamicObjects* objects = level ? level->levelDynamicObjects() : nullptr;
    auto* vehicle = objects ? dynamic_cast<VehicleLayer*>(objects->objectForKey("vehicle")) : nullptr;
    // Without level vertices the ride goes on: the slope reads as 0 and no gap is found.
    drive(game ? game->hud() : nullptr, vehicle, level ? level->levelVertices() : nullptr);
}

void RideAutopilot::drive(GameHUD* hud, VehicleLayer* vehicle, const LevelVertices* level)
{
    // On this return the pads and the last values stay as they were.
    if (!hud || !vehicle || !vehicle->vehicleBody() || !hud->padsAnswer() || !hud->userControls()) return;
    cpBody* chassis = vehicle->vehicleBody();
    const cpVect p = cpBodyGetPosition(chassis), v = cpBodyGetVelocity(chassis);
    const VehicleProperties& props = vehicle->properties();

    // Throttle, let go above the cruise speed when the style has one, but
    // not on the way to a gap.
    const double top = std::fabs(props.maxWheelRate * props.maxForwardWheelSpeedScale * props.wheelRadius);
    // A share of 0 means no cruise speed, which the throttle test below takes as always held.
    const double cruise = cruiseShare(style_) * top;
    constexpr double kGapLookAhead = 1.5;  // seconds of road
    throttle_ = cruise <= 0 || v.x < cruise || gapAhead(level, p.x, p.x + kGapLookAhead * std::max(v.x, 0.0));

    // Lean toward the slope ahead (the late style looks no further than the
    // ground under it, or where it lands).
    const bool touching = vehicle->frontWheelTrackContact() || vehicle->rearWheelTrackContact();
    const bool late = style_ == Style::Late;
    // At 400 units a second this looks 60 ahead on the ground and 140 in the air; the late style
    // uses 0 and 140.
    const double ahead = p.x + (touching ? (late ? 0.0 : 0.15) : 0.35) * v.x;
    const double target = groundAngleAt(level, ahead);
    // Wrapped to within half a turn, so the lean takes the short way round: 6.0 rad off becomes
    // about -0.28.
    double angle = std::remainder(cpBodyGetAngle(chassis) - target, 2 * M_PI);
    if (late) {
        // Between the two angles the previous state holds: 0.2 rad off keeps a lean going but does
        // not start one.
        leaning_ = std::fabs(angle) > (leaning_ ? kLateStop : kLateStart);
        if (!leaning_) angle = 0;
    }
    const double wanted = std::clamp(-gain(style_) * angle, -2.0, 2.0);
    const double moment = cpBodyGetMoment(chassis);
    riderPosition_ = std::clamp(0.5 - wanted * moment / 1.2952e7, 0.0, 1.0);
    // A NaN passes through the clamp, so the slider is centred instead.
    if (!std::isfinite(riderPosition_)) riderPosition_ = 0.5;
    // The gap between 1.0 and 0.3 keeps a wavering lean from counting twice: 1.2, 0.6, 1.1 is one
    // correction, 1.2, 0.2, 1.1 is two.
    if (!firm_ && std::fabs(wanted) >= 1.0) {
        firm_ = true;
        ++leanCorrections_;
    } else if (firm_ && std::fabs(wanted) <= 0.3) {
        firm_ = false;
    }

    PlistDictionary* pads = hud->userControls();
    auto pad = [pads](const char* name) {
        if (!pads->dictionaryForKey(name)) pads->setObject(PlistDictionary::dictionary(), name);
        return pads->dictionaryForKey(name);
    };
    pad("throttle")->setBool(throttle_, "touchDown");
    PlistDictionary* slider = pad("horizontalRiderPositionSlider");
    // With origin 0 and width 1 the touch's x is itself the rider position, and 0.5 is the middle.
    slider->setReal(0, "origin_x");
    slider->setReal(1, "width");
    slider->setReal(riderPosition_, "currentTouch_x");
    slider->setBool(true, "touchDown");
}

// ---- Script steps -----------------------------------------------------------

namespace {

// The autopilot a script turned on, and its pass observer.
struct ScriptAutopilot {
    std::unique_ptr<RideAutopilot> pilot;
    host::RunLoop::PassObserverId observer = 0;

    void off()
    {
        if (observer) host::RunLoop::main().removePassObserver(observer);
        observer = 0;
        pilot.reset();
    }
    void on(RideAutopilot::Style style)
    {
        // Turning it on again first removes the old observer, so one pilot at most is driven, and
        // the new one starts with its counts at zero.
        off();
        pilot = std::make_unique<RideAutopilot>(style);
        observer = host::RunLoop::main().addPassObserver([this] {
            if (pilot) pilot->drive();
        });
    }
};

ScriptAutopilot& scriptAutopilot()
{
    // The observer captures this object's address, which a static keeps valid between script
    // steps.
    static ScriptAutopilot autopilot;
    return autopilot;
}

class AutopilotStep : public ScriptStep {
public:
    AutopilotStep(bool on, RideAutopilot::Style style) : on_(on), style_(style) {}
    State run(ScriptContext&) override
    {
        if (on_)
            scriptAutopilot().on(style_);
        else
            scriptAutopilot().off();
        // The step ends at once; the riding goes on while later steps run.
        return State::Done;
    }

private:
    bool on_;
    RideAutopilot::Style style_;
};

}  // namespace

void registerAutopilotScriptSteps()
{
    ScriptRunner::registerStep("autopilot", [](ScriptArguments& a) -> std::unique_ptr<ScriptStep> {
        std::size_t which = 0, style = 0;
        if (a.count() < 1 || a.count() > 2) {
            a.fail("autopilot takes on [steady|fast] or off");
            return nullptr;
        }
        if (!a.choice(0, {"on", "off"}, which)) return nullptr;
        // Without a second word style stays 0, which gives Steady. For "off" the style word is not
        // looked up, only refused.
        if (a.count() == 2 && (which == 1 || !a.choice(1, {"steady", "fast"}, style))) {
            if (which == 1) a.fail("autopilot off takes no style");
            return nullptr;
        }
        return std::make_unique<AutopilotStep>(which == 0,
                                               style == 1 ? RideAutopilot::Style::Fast : RideAutopilot::Style::Steady);
    });
}
