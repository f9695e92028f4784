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

// What one delivery works with, kept from one to the next so that a touch
// change allocates nothing once the buffers have grown. A delivery started
// from inside another (a handler injecting touches) takes the next level;
// deeper than the levels there are, it uses buffers of its own.
struct Scratch {
    std::vector<TouchPoint> converted;   // inject's points turned to the other space
    std::vector<TouchPoint> onWindow;    // and the window points they were taken at
    std::vector<TouchPoint> points;
    std::vector<RefPtr<Touch>> changed;
    TouchSet set, forDelegate;
    // The views the touches go to and their touches; the first `views` used.
    std::vector<std::pair<RefPtr<View>, TouchSet>> byView;
    std::size_t views = 0;
    RefPtr<TouchEvent> event;
};
constexpr int kScratchLevels = 4;
Scratch gScratch[kScratchLevels];
int gDepth = 0;

// The event of this delivery: the one kept, when no one else holds it.
TouchEvent* eventFor(Scratch& s)
{
    if (!s.event || s.event->retainCount() != 1) {
        auto* event = new TouchEvent();
        s.event = event;
        event->release();   // the kept reference is the only one
    }
    return s.event.get();
}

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
    Scratch local;
    Scratch& s = gDepth < kScratchLevels ? gScratch[gDepth] : local;
    const ScreenMapping map = Overlay::mapping();
    s.converted.clear();
    for (const TouchPoint& p : points) s.converted.push_back({p.id, map.viewToWindow(p.point)});
    deliver(phase, points, s.converted, timestamp);
}

void TouchInput::deliver(TouchPhase phase, const std::vector<TouchPoint>& viewPoints,
                         const std::vector<TouchPoint>& windowPoints, double timestamp)
{
    Scratch local;
    Scratch& s = gDepth < kScratchLevels ? gScratch[gDepth] : local;
    ++gDepth;
    // Let go of this delivery's touches, views and event list when it ends,
    // however it ends; the capacity stays for the next one.
    struct Release {
        Scratch& s;
        ~Release()
        {
            s.changed.clear();
            s.set.clear();
            s.forDelegate.clear();
            for (std::size_t i = 0; i < s.views; ++i) {
                s.byView[i].first = nullptr;
                s.byView[i].second.clear();
            }
            s.views = 0;
            if (s.event) s.event->all_.clear();
            --gDepth;
        }
    } release{s};

    // The host's panels take their touches first; the engine gets the rest.
    std::vector<TouchPoint>& points = s.points;
    points.clear();
    for (std::size_t i = 0; i < viewPoints.size(); ++i) {
        if (!Overlay::routeTouch(phase, windowPoints[i].id, windowPoints[i].point)) points.push_back(viewPoints[i]);
    }
    // Held here until delivery ends, also those that end now.
    std::vector<RefPtr<Touch>>& changed = s.changed;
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
    TouchSet& set = s.set;
    for (auto& t : changed) set.push_back(t.get());
    TouchEvent* event = eventFor(s);
    event->timestamp_ = timestamp;
    event->all_ = set;
    for (auto& [id, t] : gActive) {
        bool listed = false;
        for (Touch* c : set) listed = listed || c == t.get();
        if (!listed) event->all_.push_back(t.get());
    }
    // A new touch goes to the view it begins in, found from the main window
    // down; one that no view but the window or the delegate (the GL view)
    // claims goes to the delegate as before. The views are held until the
    // delivery ends.
    TouchSet& forDelegate = s.forDelegate;
    for (Touch* t : set) {
        if (phase == TouchPhase::Began) {
            Window* window = Window::mainWindow();
            View* hit = window ? window->hitTest(t->location_, event) : nullptr;
            if (hit && hit != window && hit != dynamic_cast<View*>(gDelegate)) gTargets[t] = hit;
        }
        auto target = gTargets.find(t);
        if (target == gTargets.end()) {
            forDelegate.push_back(t);
            continue;
        }
        View* view = target->second.get();
        // A view taken out of the window gets no more of the touch.
        if (!view->window()) continue;
        std::size_t i = 0;
        while (i < s.views && s.byView[i].first.get() != view) ++i;
        if (i == s.views) {
            if (s.views == s.byView.size()) s.byView.emplace_back();
            s.byView[i].first = view;
            ++s.views;
        }
        s.byView[i].second.push_back(t);
    }
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled)
        for (Touch* t : set) gTargets.erase(t);
    Overlay::beginTouchDelivery();
    struct EndDelivery {
        ~EndDelivery() { Overlay::endTouchDelivery(); }
    } endDelivery;
    for (std::size_t i = 0; i < s.views; ++i) s.byView[i].first->handleTouches(phase, s.byView[i].second, event);
    TouchDelegate* d = gDelegate;
    if (!d || forDelegate.empty()) return;
    switch (phase) {
    case TouchPhase::Began: d->touchesBegan(forDelegate, event); break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary: d->touchesMoved(forDelegate, event); break;
    case TouchPhase::Ended: d->touchesEnded(forDelegate, event); break;
    case TouchPhase::Cancelled: d->touchesCancelled(forDelegate, event); break;
    }
}

void TouchInput::injectWindow(TouchPhase phase, const std::vector<TouchPoint>& points, double timestamp)
{
    GLDisplay* display = GLDisplay::shared();
    if (!display) return;
    Scratch local;
    Scratch& s = gDepth < kScratchLevels ? gScratch[gDepth] : local;
    const ScreenMapping map = display->mapping();
    // A touch that begins in a bar beside the picture is no touch; one that
    // began on the picture and strays into a bar stays on its edge.
    s.converted.clear();
    s.onWindow.clear();
    for (const TouchPoint& p : points) {
        if (phase == TouchPhase::Began && !map.showsView(p.point)) continue;
        const CGPoint onPicture = map.clampToContent(p.point);
        s.converted.push_back({p.id, map.windowToView(onPicture)});
        s.onWindow.push_back({p.id, onPicture});
    }
    if (!s.converted.empty()) deliver(phase, s.converted, s.onWindow, timestamp);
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
    for (Scratch& s : gScratch) s = Scratch{};
}

}  // namespace host
