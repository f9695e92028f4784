#pragma once

#include "CGGeometry.h"
#include "Object.h"
#include "RefPtr.h"

#include <cstdint>
#include <vector>

// Touches as the device reports them: the mouse is one touch, SDL's fingers
// are several. Each finger keeps one Touch object from began to ended or
// cancelled; locations are in view coordinates (points, origin top left of
// the portrait view), turned back from the window by the status-bar
// orientation. Every change is delivered as a set to one touch delegate.
namespace host {

class View;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch : public Object {
public:
    // The location in a view's coordinates: the view's own origin is taken off
    // (nullptr: the coordinates of the screen, i.e. the full-screen GL view).
    CGPoint locationInView(const View* view) const;
    CGPoint previousLocationInView(const View* view) const;
    double timestamp() const { return timestamp_; }
    int tapCount() const { return tapCount_; }
    TouchPhase phase() const { return phase_; }

private:
    friend class TouchInput;
    CGPoint location_ = CGPointZero;
    CGPoint previous_ = CGPointZero;
    double timestamp_ = 0;
    int tapCount_ = 1;
    TouchPhase phase_ = TouchPhase::Began;
};

// A set of touches, compared by identity; valid during the call that hands it over.
using TouchSet = std::vector<Touch*>;

// The event that goes with a touch set: every touch now on the screen.
class TouchEvent : public Object {
public:
    double timestamp() const { return timestamp_; }
    const TouchSet& allTouches() const { return all_; }

private:
    friend class TouchInput;
    double timestamp_ = 0;
    TouchSet all_;
};

class TouchDelegate {
public:
    virtual ~TouchDelegate() = default;
    virtual void touchesBegan(const TouchSet& touches, TouchEvent* event) = 0;
    virtual void touchesMoved(const TouchSet& touches, TouchEvent* event) = 0;
    virtual void touchesEnded(const TouchSet& touches, TouchEvent* event) = 0;
    virtual void touchesCancelled(const TouchSet& touches, TouchEvent* event) = 0;
};

// One contact point as it arrives: an id that stays the same while it is
// down, and a position (window pixels for the window path, view points for
// injection).
struct TouchPoint {
    uint64_t id = 0;
    CGPoint point = CGPointZero;
};

class TouchInput {
public:
    // The one touch delegate (not retained); nullptr: touches go nowhere.
    static void setDelegate(TouchDelegate* delegate);
    static TouchDelegate* delegate();

    // Tests and the window path: a change of several touches at once, in view
    // coordinates, delivered as one set. A began for an id that is down, or a
    // moved/ended for one that is not, is ignored.
    static void inject(TouchPhase phase, const std::vector<TouchPoint>& points, double timestamp);
    // The same with window pixels, turned back into the view by the open
    // display's mapping (the status-bar orientation). A touch that begins in
    // the bars beside the picture is dropped; one dragged from the picture
    // into a bar is held on the picture's edge.
    static void injectWindow(TouchPhase phase, const std::vector<TouchPoint>& points, double timestamp);
    // Ends every touch that is down with cancelled (focus lost).
    static void cancelAll(double timestamp);
    static std::size_t activeCount();
    // Forgets every touch and the tap history (tests).
    static void reset();

    // The id the mouse uses as its one touch.
    static constexpr uint64_t kMouseTouchId = ~uint64_t(0);

private:
    // The host's overlay panels (HostOverlay.h) take the touches that are
    // theirs; the rest go to the delegate. `windowPoints` are the same
    // touches in window pixels.
    static void deliver(TouchPhase phase, const std::vector<TouchPoint>& viewPoints,
                        const std::vector<TouchPoint>& windowPoints, double timestamp);
};

}  // namespace host
