/*
 * Keeps one program-wide set of director callbacks and a frame counter. Queries go to the
 * installed callback, or compute the viewless answer when that member is empty.
 */
#include "DirectorLink.h"

#include "ContentScaleFactor.h"

#include <cmath>

namespace director_link {

namespace {
Functions& installed()
{
    // A local static is built on first use, so calls made during static initialisation find it
    // ready.
    static Functions functions;
    return functions;
}
} // namespace

void install(Functions functions) { installed() = std::move(functions); }

void uninstall() { installed() = Functions{}; }

// Judged by winSize alone; a set holding only conversions counts as absent.
bool present() { return static_cast<bool>(installed().winSize); }

CGSize winSize()
{
    const Functions& f = installed();
    return f.winSize ? f.winSize() : CGSizeZero;
}

// Portrait with a window 0 points high: y turns over about 0.
CGPoint convertToGL(CGPoint viewPoint)
{
    const Functions& f = installed();
    if (f.convertToGL) return f.convertToGL(viewPoint);
    return CGPointMake(viewPoint.x, 0 - viewPoint.y);
}

CGPoint convertToUI(CGPoint glPoint)
{
    const Functions& f = installed();
    if (f.convertToUI) return f.convertToUI(glPoint);
    const float s = 1.0f / ccContentScaleFactor();
    // Only y is truncated, toward zero and before scaling: y 10.7 at scale factor 2 gives -10 *
    // 0.5 = -5.
    return CGPointMake(glPoint.x * s, std::trunc(0 - glPoint.y) * s);
}

namespace {
uint64_t gFrames = 0;
} // namespace

uint64_t frameCount() { return gFrames; }

void countFrame() { ++gFrames; }

} // namespace director_link
