#pragma once

#include "HostTouch.h"

#include <string>
#include <utility>
#include <vector>

// A touch delegate that writes down each touch it is given: the phase and
// the location in the view.
struct TouchLog : host::TouchDelegate {
    std::vector<std::pair<std::string, CGPoint>> calls;
    void add(const char* phase, const host::TouchSet& t)
    {
        for (host::Touch* touch : t) calls.emplace_back(phase, touch->locationInView(nullptr));
    }
    void touchesBegan(const host::TouchSet& t, host::TouchEvent*) override { add("began", t); }
    void touchesMoved(const host::TouchSet& t, host::TouchEvent*) override { add("moved", t); }
    void touchesEnded(const host::TouchSet& t, host::TouchEvent*) override { add("ended", t); }
    void touchesCancelled(const host::TouchSet& t, host::TouchEvent*) override { add("cancelled", t); }
};
