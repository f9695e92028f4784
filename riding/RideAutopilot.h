#pragma once

#include <cstdint>

class GameHUD;
class GameNode;
class LevelVertices;
class VehicleLayer;

// Rides the player's motorbike as a player would, through the HUD's pads:
// before each frame it holds "throttle" (let go above a cruise speed when it
// has one) and holds the horizontal rider slider at the position that turns
// the chassis toward the slope of the ground ahead. It does nothing until
// the HUD's controls are enabled.
//
// The lean: the chassis should point along the ground-cover segment at
// x + 0.15 vx with a wheel on the track (x + 0.35 vx in the air); the wanted
// spin is w* = -Ka (angle - target), at most 2 rad/s either way, and the
// slider position is the one whose steady spin is w*:
// g = 0.5 - w* x I / 1.2952e7 (I the chassis moment), within 0..1.
//
// A gap (a crevasse, a ledge) within the next 1.5 s of road is taken at full
// throttle whatever the style, as a player takes a jump: a cruise speed can
// be too slow to clear it.
//
// The late style rides as a beginner does: full throttle, and no lean until
// the chassis is 0.35 rad off the slope under it (or, in the air, of the
// ground it will land on), then a lean until it is back within 0.1 rad.
//
// A lean correction is a firm lean (one asking for a spin of at least
// 1 rad/s, half the limit) begun after the lean had eased (below
// 0.3 rad/s): what a track asks of the player's hands, counted over a
// ride.
class RideAutopilot {
public:
    enum class Style {
        Steady,  // Ka 3, cruises at 70 % of the bike's top speed
        Fast,    // Ka 5, full throttle throughout
        Late,    // Ka 3 outside a dead band, full throttle throughout
    };
    explicit RideAutopilot(Style style = Style::Steady) : style_(style) {}

    // Writes the pads of the race now running (the application's gameplay
    // layer); nothing without a race, a vehicle or enabled controls.
    void drive();
    // The same for a given race.
    void drive(GameNode* game);
    // The same with everything given (tests).
    void drive(GameHUD* hud, VehicleLayer* vehicle, const LevelVertices* level);

    Style style() const { return style_; }
    // The last values written: rider position and whether the throttle was held.
    double riderPosition() const { return riderPosition_; }
    bool throttle() const { return throttle_; }
    // Lean corrections made since this autopilot was made.
    int leanCorrections() const { return leanCorrections_; }
    // The slope angle (radians, counter-clockwise) of the ground cover at x;
    // 0 off the ends or without points.
    static double groundAngleAt(const LevelVertices* level, double x);
    // Whether the track's ground falls away in a wall (at least 300 down,
    // steeper than 2 in 1) between from and to.
    static bool gapAhead(const LevelVertices* level, double from, double to);

    // Gains per second and the cruise share of the top speed by style.
    static double gain(Style style) { return style == Style::Fast ? 5.0 : 3.0; }
    static double cruiseShare(Style style) { return style == Style::Steady ? 0.7 : 0.0; }
    // The late style's dead band: it starts leaning beyond the first angle
    // (radians off the target) and stops within the second.
    static constexpr double kLateStart = 0.35, kLateStop = 0.1;

private:
    Style style_;
    double riderPosition_ = 0.5;
    bool throttle_ = false;
    bool leaning_ = false;   // the late style is leaning
    bool firm_ = false;      // a firm lean is held
    int leanCorrections_ = 0;
};

// The script steps "autopilot on [steady|fast]" and "autopilot off": the
// autopilot presses the running race's pads after every pass of the main
// loop until it is turned off.
void registerAutopilotScriptSteps();
