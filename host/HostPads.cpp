#include "HostPads.h"

#include "HostGL.h"
#include "HostTouch.h"
#include "RunLoop.h"

#include <vector>

namespace host {

namespace {

struct Pad {
    std::string name;
    CGRect rect;
    uint64_t touchId;
    bool held = false;
    bool enabled = true;
};

// Touch ids of pads: far from SDL's finger ids and the mouse's.
constexpr uint64_t kFirstPadTouchId = 0x7AD0000000000000ull;

std::vector<Pad> gPads;
uint64_t gNextId = kFirstPadTouchId;

Pad* find(const std::string& name)
{
    for (Pad& pad : gPads) {
        if (pad.name == name) return &pad;
    }
    return nullptr;
}

void press(Pad& pad, TouchPhase phase)
{
    const CGPoint centre = CGPointMake(pad.rect.origin.x + pad.rect.size.width / 2,
                                       pad.rect.origin.y + pad.rect.size.height / 2);
    GLDisplay* display = GLDisplay::shared();
    const CGPoint window = display ? display->mapping().viewToWindow(centre) : centre;
    TouchInput::injectWindow(phase, {{pad.touchId, window}}, RunLoop::main().now());
}

}  // namespace

void setPad(const std::string& name, CGRect viewRect)
{
    if (Pad* pad = find(name)) {
        pad->rect = viewRect;
        return;
    }
    gPads.push_back(Pad{name, viewRect, gNextId++});
}

void removePad(const std::string& name)
{
    for (auto it = gPads.begin(); it != gPads.end(); ++it) {
        if (it->name != name) continue;
        // The pad goes away under its finger (its scene leaves): the touch
        // is cancelled, not lifted, so what took it (a menu button under
        // the pad) lets it go without taking it for a tap.
        if (it->held && it->enabled) press(*it, TouchPhase::Cancelled);
        gPads.erase(it);
        return;
    }
}

void clearPads() { gPads.clear(); }

void setPadEnabled(const std::string& name, bool enabled)
{
    Pad* pad = find(name);
    if (!pad || pad->enabled == enabled) return;
    pad->enabled = enabled;
    if (pad->held) press(*pad, enabled ? TouchPhase::Began : TouchPhase::Cancelled);
}

bool isPadEnabled(const std::string& name)
{
    const Pad* pad = find(name);
    return pad && pad->enabled;
}

bool hasPad(const std::string& name) { return find(name) != nullptr; }

bool holdPad(const std::string& name, bool down)
{
    Pad* pad = find(name);
    if (!pad) return false;
    if (pad->held == down) return true;
    pad->held = down;
    if (pad->enabled) press(*pad, down ? TouchPhase::Began : TouchPhase::Ended);
    return true;
}

bool isPadHeld(const std::string& name)
{
    const Pad* pad = find(name);
    return pad && pad->held;
}

bool tapPad(const std::string& name)
{
    Pad* pad = find(name);
    if (!pad) return false;
    if (pad->held || !pad->enabled) return true;
    press(*pad, TouchPhase::Began);
    // The began may have removed the pad (a menu that changes the scene).
    if ((pad = find(name))) press(*pad, TouchPhase::Ended);
    return true;
}

void releaseAllPads()
{
    for (Pad& pad : gPads) {
        if (!pad.held) continue;
        pad.held = false;
        if (pad.enabled) press(pad, TouchPhase::Ended);
    }
}

}  // namespace host
