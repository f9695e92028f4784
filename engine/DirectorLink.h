#pragma once

#include "CGGeometry.h"

#include <cstdint>
#include <functional>

// What the scene graph asks of the director: the window size in points and
// the conversions between the view's coordinates (origin top left) and GL's
// (origin bottom left). The director installs its own answers when it is
// made and removes them when it goes; until then nodes see what a director
// without a view would answer: a 0 x 0 portrait window.
namespace director_link {

struct Functions {
    std::function<CGSize()> winSize;
    std::function<CGPoint(CGPoint)> convertToGL;
    std::function<CGPoint(CGPoint)> convertToUI;
};

// Empty members fall back to the viewless answers.
void install(Functions functions);
void uninstall();
// True while a director has installed its answers (a director exists).
bool present();

CGSize winSize();
CGPoint convertToGL(CGPoint viewPoint);
CGPoint convertToUI(CGPoint glPoint);
// The frames a director has begun so far, drawn or not: the input one
// frame brings is what comes between two counts.
uint64_t frameCount();
void countFrame();

} // namespace director_link
