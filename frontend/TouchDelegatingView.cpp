/*
 * Claims touches inside its own bounds for the scroll view, which it holds by reference; with none
 * set, hitTest gives nullptr and claims nothing.
 */
#include "TouchDelegatingView.h"

#include "GLOverlayScrollView.h"

TouchDelegatingView* TouchDelegatingView::viewWithFrame(const CGRect& frame)
{
    return made<TouchDelegatingView>([&](TouchDelegatingView* v) { return v->initWithFrame(frame); });
}

void TouchDelegatingView::setScrollView(GLOverlayScrollView* view) { scrollView_ = view; }

host::View* TouchDelegatingView::hitTest(CGPoint point, host::TouchEvent* event)
{
    return pointInside(point, event) ? static_cast<host::View*>(scrollView_.get()) : nullptr;
}
