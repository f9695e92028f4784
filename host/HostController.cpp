/*
 * Turns SDL keyboard and controller events into held pads, arrow-key tilts and pause taps. Each
 * pad keeps a bit mask of the sources holding it, and the stick's last tilt is remembered, so only
 * real changes are passed on. Controller events flow once openControllers has started the
 * subsystem; closeControllers releases every source and shuts it down. The state is shared without
 * a lock, so these calls belong on one thread.
 */
#include "HostController.h"

#include "HostKeys.h"
#include "HostPads.h"

#include <vector>

namespace host {

namespace {

// Sources of a held pad.
enum Source : unsigned { kKey = 1, kTrigger = 2, kButton = 4 };

// Past this much of its travel a stick tilts and a trigger presses.
constexpr Sint16 kStickThreshold = 16000;
// SDL reports a trigger from 0 to 32767, so this is just under half its travel.
constexpr Sint16 kTriggerThreshold = 16000;

struct PadSources {
    const char* name;
    unsigned held = 0;
};
PadSources gThrottle{"throttle"}, gBrake{"footBreak"};
bool gStickLeft = false, gStickRight = false;
bool gControllersOpen = false;
std::vector<SDL_GameController*> gControllers;

void setSource(PadSources& pad, unsigned source, bool down)
{
    const unsigned before = pad.held;
    pad.held = down ? (pad.held | source) : (pad.held & ~source);
    // Reports only the step between no source and some source. Up then A takes the mask from 1 to
    // 5 with no second call; letting go of Up leaves 4 and the pad held; letting go of A gives 0
    // and releases it. Key repeats change nothing.
    if ((before != 0) != (pad.held != 0)) holdPad(pad.name, pad.held != 0);
}

void setStick(bool left, bool right)
{
    // Passing on changes only means that small movements of a stick near its centre do not release
    // an arrow key held on the keyboard.
    if (left != gStickLeft) setKeyDown(Key::Left, left);
    if (right != gStickRight) setKeyDown(Key::Right, right);
    gStickLeft = left;
    gStickRight = right;
}

void openController(int deviceIndex)
{
    if (!SDL_IsGameController(deviceIndex)) return;
    if (SDL_GameController* c = SDL_GameControllerOpen(deviceIndex)) gControllers.push_back(c);
}

void closeController(SDL_JoystickID id)
{
    for (auto it = gControllers.begin(); it != gControllers.end(); ++it) {
        // A removal event carries the instance id, unlike an added event, which carries a device
        // index, so the open controllers are searched for it.
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) != id) continue;
        SDL_GameControllerClose(*it);
        gControllers.erase(it);
        // What the unplugged controller held is let go.
        setStick(false, false);
        // The kKey bit is left alone: a pad also held from the keyboard stays held.
        setSource(gThrottle, kTrigger | kButton, false);
        setSource(gBrake, kTrigger | kButton, false);
        return;
    }
}

}  // namespace

bool padInputEvent(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = e.type == SDL_KEYDOWN;
        switch (e.key.keysym.scancode) {
        case SDL_SCANCODE_LEFT: setKeyDown(Key::Left, down); return true;
        case SDL_SCANCODE_RIGHT: setKeyDown(Key::Right, down); return true;
        case SDL_SCANCODE_UP: setSource(gThrottle, kKey, down); return true;
        case SDL_SCANCODE_DOWN: setSource(gBrake, kKey, down); return true;
        case SDL_SCANCODE_ESCAPE:
            // Repeats are skipped so that holding Escape pauses once, yet the key still counts as
            // handled.
            if (down && !e.key.repeat) tapPad("pauseButton");
            return true;
        default: return false;
        }
    }
    case SDL_CONTROLLERDEVICEADDED:
        openController(e.cdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        closeController(e.cdevice.which);
        return true;
    case SDL_CONTROLLERAXISMOTION:
        switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            // The comparisons are strict: 16000 is still neutral and 16001 tilts right. Both
            // directions are set together, so a quick swing from left to right releases one as it
            // presses the other.
            setStick(e.caxis.value < -kStickThreshold, e.caxis.value > kStickThreshold);
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: setSource(gThrottle, kTrigger, e.caxis.value > kTriggerThreshold); break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: setSource(gBrake, kTrigger, e.caxis.value > kTriggerThreshold); break;
        default: break;
        }
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
        switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A: setSource(gThrottle, kButton, down); break;
        case SDL_CONTROLLER_BUTTON_B: setSource(gBrake, kButton, down); break;
        case SDL_CONTROLLER_BUTTON_START:
            if (down) tapPad("pauseButton");
            break;
        default: break;
        }
        return true;
    }
    default:
        return false;
    }
}

void openControllers()
{
    if (gControllersOpen) return;
    // Headless and scripted runs have no focused window; a controller still
    // drives them.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // On failure the flag stays false, so a later call tries again.
    gControllersOpen = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    // Controllers present at start arrive as added events.
}

void closeControllers()
{
    setStick(false, false);
    setSource(gThrottle, kKey | kTrigger | kButton, false);
    setSource(gBrake, kKey | kTrigger | kButton, false);
    for (SDL_GameController* c : gControllers) SDL_GameControllerClose(c);
    gControllers.clear();
    // SDL counts subsystem starts, so only a start that succeeded is undone.
    if (gControllersOpen) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    gControllersOpen = false;
}

}  // namespace host
