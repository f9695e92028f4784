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
    TouchDelegate* d = gDelegate;
    if (!d) return;
    Overlay::beginTouchDelivery();
    struct EndDelivery {
        ~EndDelivery() { Overlay::endTouchDelivery(); }
    } endDelivery;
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
    std::vector<TouchPoint> turned;
    for (const TouchPoint& p : points) turned.push_back({p.id, map.windowToView(p.point)});
    deliver(phase, turned, points, timestamp);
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
    gLastTap = LastTap{};
    gDelegate = nullptr;
}

}  // namespace host
