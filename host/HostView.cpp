/*
 * Implements a tree of views under one main window: a parent holds its children through counted
 * references, while a child points back with a plain pointer. Touches come in through hitTest,
 * which picks a view, and handleTouches, which sorts them by phase; the default touch methods pass
 * them on to the next responder. Frame changes and insertions only mark views, and the run-loop
 * observer set up by makeMainWindow lays out the marked ones on a later pass, a parent before its
 * children.
 */
#include "HostView.h"

#include "HostTouch.h"

#include "HostDevice.h"
#include "RunLoop.h"

#include <algorithm>

namespace host {

namespace {

RefPtr<Window> gMainWindow;
RunLoop::PassObserverId gLayoutObserver = 0;

}  // namespace

View::~View()
{
    // A child held elsewhere can outlive its parent, so its plain back pointer has to be cleared
    // here.
    for (auto& child : subviews_) child->superview_ = nullptr;
}

bool View::initWithFrame(const CGRect& frame)
{
    frame_ = frame;
    return true;
}

void View::setFrame(const CGRect& frame)
{
    if (frame == frame_) return;
    frame_ = frame;
    needsLayout_ = true;
}

void View::addSubview(View* view)
{
    if (!view || view == this) return;
    RefPtr<View> keep(view);
    // This also runs when the view is already a child of this one: it then moves to the end of the
    // list, which hitTest treats as the front.
    view->removeFromSuperview();
    subviews_.push_back(keep);
    view->superview_ = this;
    view->setNeedsLayoutRecursively();
}

void View::removeFromSuperview()
{
    View* parent = superview_;
    if (!parent) return;
    superview_ = nullptr;
    // Erasing may release the last reference to this view: keep it alive
    // until the erase has finished.
    RefPtr<View> keep(this);
    auto& list = parent->subviews_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const RefPtr<View>& v) { return v.get() == this; }),
               list.end());
    // Also reached when addSubview takes the view from an old parent; superview() is nullptr at
    // this moment in both cases.
    didMoveToSuperview();
}

void View::touchesBegan(const TouchSet& touches, TouchEvent* event)
{
    if (View* next = nextResponder()) next->touchesBegan(touches, event);
}

void View::touchesMoved(const TouchSet& touches, TouchEvent* event)
{
    if (View* next = nextResponder()) next->touchesMoved(touches, event);
}

void View::touchesEnded(const TouchSet& touches, TouchEvent* event)
{
    if (View* next = nextResponder()) next->touchesEnded(touches, event);
}

void View::touchesCancelled(const TouchSet& touches, TouchEvent* event)
{
    if (View* next = nextResponder()) next->touchesCancelled(touches, event);
}

bool View::pointInside(CGPoint point, TouchEvent*) const
{
    // The right and bottom edges are outside: with a width of 100, x = 99.5 is inside and x = 100
    // is not, so views side by side do not both claim their shared edge.
    return point.x >= 0 && point.y >= 0 && point.x < frame_.size.width && point.y < frame_.size.height;
}

View* View::hitTest(CGPoint point, TouchEvent* event)
{
    if (!userInteraction_ || !pointInside(point, event)) return nullptr;
    // A copy: a hit test may change the hierarchy.
    const std::vector<RefPtr<View>> subviews = subviews_;
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        const CGPoint origin = (*it)->frame().origin;
        // A child tests in its own coordinates: (15, 50) here becomes (5, 30) for a child whose
        // origin is (10, 20).
        if (View* hit = (*it)->hitTest(CGPoint{point.x - origin.x, point.y - origin.y}, event)) return hit;
    }
    return this;
}

void View::handleTouches(TouchPhase phase, const TouchSet& touches, TouchEvent* event)
{
    switch (phase) {
    case TouchPhase::Began: touchesBegan(touches, event); break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary: touchesMoved(touches, event); break;
    case TouchPhase::Ended: touchesEnded(touches, event); break;
    case TouchPhase::Cancelled: touchesCancelled(touches, event); break;
    }
}

Window* View::window() const
{
    const View* v = this;
    while (v->superview_) v = v->superview_;
    // The topmost ancestor need not be a Window; a detached tree gives nullptr.
    const Window* w = dynamic_cast<const Window*>(v);
    return const_cast<Window*>(w);
}

void View::setNeedsLayoutRecursively()
{
    needsLayout_ = true;
    for (auto& child : subviews_) child->setNeedsLayoutRecursively();
}

bool View::needsLayoutInTree() const
{
    if (needsLayout_) return true;
    for (const auto& child : subviews_)
        if (child->needsLayoutInTree()) return true;
    return false;
}

void View::layoutIfNeeded()
{
    // Most passes of the loop have nothing to lay out: then no snapshot is
    // made (a frame allocates nothing).
    if (!needsLayoutInTree()) return;
    RefPtr<View> keep(this);
    if (needsLayout_) {
        // Cleared before the call, so that a request made inside layoutSubviews stays set for the
        // next pass.
        needsLayout_ = false;
        layoutSubviews();
    }
    // A layout may add or remove subviews: walk a snapshot.
    const std::vector<RefPtr<View>> children = subviews_;
    for (auto& child : children) {
        // Skips a child that a sibling's layout has removed or moved to another parent.
        if (child->superview_ == this) child->layoutIfNeeded();
    }
}

Window* Window::makeMainWindow()
{
    // Removes the old observer as well, so that there is one layout call per pass however often a
    // window is made.
    purgeMainWindow();
    Window* window = autoreleased(new Window());
    window->initWithFrame(screenBounds());
    gMainWindow = window;
    // Views are laid out once per run-loop pass when they need it, as the
    // device does before drawing.
    gLayoutObserver = RunLoop::main().addPassObserver([] {
        if (gMainWindow) gMainWindow->layoutIfNeeded();
    });
    return window;
}

Window* Window::mainWindow() { return gMainWindow.get(); }

void Window::purgeMainWindow()
{
    if (gLayoutObserver) RunLoop::main().removePassObserver(gLayoutObserver);
    gLayoutObserver = 0;
    gMainWindow = nullptr;
}

void Window::makeKeyAndVisible()
{
    key_ = true;
    setNeedsLayoutRecursively();
}

}  // namespace host
