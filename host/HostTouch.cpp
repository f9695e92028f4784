#include "HostTouch.h"

#include "HostGL.h"
#include "HostOverlay.h"
#include "HostView.h"

#include <cmath>
#include <map>

namespace host {

namespace {

// Taps closer than this in time and distance to the last one count on.
constexpr double kMultiTapSeconds = 0.35;
constexpr float kMultiTapPoints = 30.0f;

TouchDelegate* gDelegate = nullptr;
std::map<uint64_t, RefPtr<Touch>> gActive;
// The view each touch began in, when a view over the delegate claimed it.
std::map<const Touch*, RefPtr<View>> gTargets;
struct LastTap {
    bool valid = false;
    CGPoint location;
    double timestamp = 0;
    int count = 0;
} gLastTap;

CGPoint viewOrigin(const View* view)
{
    CGPoint origin = CGPointZero;
    for (const View* v = view; v; v = v->superview()) {
        origin.x += v->frame().origin.x;
        origin.y += v->frame().origin.y;
    }
    return origin;
}

}  // namespace

CGPoint Touch::locationInView(const View* view) const
{
    const CGPoint o = viewOrigin(view);
    return {location_.x - o.x, location_.y - o.y};
}

CGPoint Touch::previousLocationInView(const View* view) const
{
    const CGPoint o = viewOrigin(view);
    return {previous_.x - o.x, previous_.y - o.y};
}

void TouchInput::setDelegate(TouchDelegate* delegate) { gDelegate = delegate; }
TouchDelegate* TouchInput::delegate() { return gDelegate; }
std::size_t TouchInput::activeCount() { return gActive.size(); }

void TouchInput::inject(TouchPhase phase, const std::vector<TouchPoint>& points, double timestamp)
{
    std::vector<TouchPoint> window;
    const ScreenMapping map = Overlay::mapping();
    for (const TouchPoint& p : points) window.push_back({p.id, map.viewToWindow(p.point)});
    deliver(phase, points, window, timestamp);
}

void TouchInput::deliver(TouchPhase phase, const std::vector<TouchPoint>& viewPoints,
                         const std::vector<TouchPoint>& windowPoints, double timestamp)
{
    // The host's panels take their touches first; the engine gets the rest.
    std::vector<TouchPoint> points;
    for (std::size_t i = 0; i < viewPoints.size(); ++i) {
        if (!Overlay::routeTouch(phase, windowPoints[i].id, windowPoints[i].point)) points.push_back(viewPoints[i]);
    }
    // Held here until delivery ends, also those that end now.
    std::vector<RefPtr<Touch>> changed;
    for (const TouchPoint& p : points) {
        auto it = gActive.find(p.id);
        if (phase == TouchPhase::Began) {
            if (it != gActive.end()) continue;
            RefPtr<Touch> touch(autoreleased(new Touch()));
            touch->location_ = touch->previous_ = p.point;
            const float dx = p.point.x - gLastTap.location.x, dy = p.point.y - gLastTap.location.y;
            const bool again = gLastTap.valid && timestamp - gLastTap.timestamp <= kMultiTapSeconds &&
                               std::sqrt(dx * dx + dy * dy) <= kMultiTapPoints;
            touch->tapCount_ = again ? gLastTap.count + 1 : 1;
            gLastTap = {true, p.point, timestamp, touch->tapCount_};
            gActive[p.id] = touch;
            it = gActive.find(p.id);
        } else if (it == gActive.end()) {
            continue;
        }
        Touch* touch = it->second.get();
        if (phase != TouchPhase::Began) {
            touch->previous_ = touch->location_;
            touch->location_ = p.point;
        }
        touch->phase_ = phase;
        touch->timestamp_ = timestamp;
        changed.push_back(it->second);
        if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) gActive.erase(it);
    }
    if (changed.empty()) return;
    TouchSet set;
    for (auto& t : changed) set.push_back(t.get());
    RefPtr<TouchEvent> event(autoreleased(new TouchEvent()));
    event->timestamp_ = timestamp;
    event->all_ = set;
    for (auto& [id, t] : gActive) {
        bool listed = false;
        for (Touch* c : set) listed = listed || c == t.get();
        if (!listed) event->all_.push_back(t.get());
    }
    // A new touch goes to the view it begins in, found from the main window
    // down; one that no view but the window or the delegate (the GL view)
    // claims goes to the delegate as before.
    std::map<View*, TouchSet> byView;
    TouchSet forDelegate;
    for (Touch* t : set) {
        if (phase == TouchPhase::Began) {
            Window* window = Window::mainWindow();
            View* hit = window ? window->hitTest(t->location_, event.get()) : nullptr;
            if (hit && hit != window && hit != dynamic_cast<View*>(gDelegate)) gTargets[t] = hit;
        }
        auto target = gTargets.find(t);
        if (target == gTargets.end()) {
            forDelegate.push_back(t);
            continue;
        }
        View* view = target->second.get();
        // A view taken out of the window gets no more of the touch.
        if (view->window()) byView[view].push_back(t);
    }
    std::vector<RefPtr<View>> targets;
    for (auto& [view, touches] : byView) targets.emplace_back(view);
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled)
        for (Touch* t : set) gTargets.erase(t);
    Overlay::beginTouchDelivery();
    struct EndDelivery {
        ~EndDelivery() { Overlay::endTouchDelivery(); }
    } endDelivery;
    for (auto& view : targets) view->handleTouches(phase, byView[view.get()], event.get());
    TouchDelegate* d = gDelegate;
    if (!d || forDelegate.empty()) return;
    set = forDelegate;
    switch (phase) {
    case TouchPhase::Began: d->touchesBegan(set, event.get()); break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary: d->touchesMoved(set, event.get()); break;
    case TouchPhase::Ended: d->touchesEnded(set, event.get()); break;
    case TouchPhase::Cancelled: d->touchesCancelled(set, event.get()); break;
    }
}

void TouchInput::injectWindow(TouchPhase phase, const std::vector<TouchPoint>& points, double timestamp)
{
    GLDisplay* display = GLDisplay::shared();
    if (!display) return;
    const ScreenMapping map = display->mapping();
    // A touch that begins in a bar beside the picture is no touch; one that
    // began on the picture and strays into a bar stays on its edge.
    std::vector<TouchPoint> turned, window;
    for (const TouchPoint& p : points) {
        if (phase == TouchPhase::Began && !map.showsView(p.point)) continue;
        const CGPoint onPicture = map.clampToContent(p.point);
        turned.push_back({p.id, map.windowToView(onPicture)});
        window.push_back({p.id, onPicture});
    }
    if (!turned.empty()) deliver(phase, turned, window, timestamp);
}

void TouchInput::cancelAll(double timestamp)
{
    std::vector<TouchPoint> points;
    for (auto& [id, t] : gActive) points.push_back({id, t->location_});
    if (!points.empty()) inject(TouchPhase::Cancelled, points, timestamp);
}

void TouchInput::reset()
{
    gActive.clear();
    gTargets.clear();
    gLastTap = LastTap{};
    gDelegate = nullptr;
}

}  // namespace host
