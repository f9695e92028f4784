/*
 * Scrolls in pages over the engine's view while letting taps through to it. Touches are passed on
 * before the base class handles them, so each drag test sees the state from before the current
 * event. Every change of offset then comes back through the delegate call and shifts the target
 * layer.
 */
#include "GLOverlayScrollView.h"

#include "CCDirector.h"
#include "CCNode.h"
#include "EAGLView.h"

GLOverlayScrollView* GLOverlayScrollView::viewWithFrame(const CGRect& frame, int numPages, float width, CCNode* layer)
{
    return made<GLOverlayScrollView>([&](GLOverlayScrollView* v) { return v->initWithFrame(frame, numPages, width, layer); });
}

bool GLOverlayScrollView::initWithFrame(const CGRect& frame, int numPages, float width, CCNode* layer)
{
    if (!View::initWithFrame(frame)) return false;
    // The pages extend along the view's own y: 3 pages of 480 give a content height of 1440.
    // scrollViewDidScroll() turns that offset into movement along the layer's x.
    setContentSize(CGSizeMake(CCDirector::sharedDirector()->winSize().height, width * float(numPages)));
    setBounces(true);
    setDelaysContentTouches(false);
    setDelegate(this);
    setPagingEnabled(true);
    setScrollsToTop(false);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setUserInteractionEnabled(true);
    setScrollEnabled(true);
    // Set last, so a scroll callback during the set-up finds no layer and returns.
    targetLayer_ = layer;
    return true;
}

template <typename Call>
void GLOverlayScrollView::passOn(Call call)
{
    host::View* next = nextResponder();
    host::View* glView = CCDirector::sharedDirector()->openGLView();
    if (next) call(next);
    // Without the comparison a tap would reach the GL view twice when it is also the next
    // responder.
    if (glView && glView != next) call(glView);
}

void GLOverlayScrollView::touchesBegan(const host::TouchSet& touches, host::TouchEvent* event)
{
    if (!isDragging()) passOn([&](host::View* v) { v->touchesBegan(touches, event); });
    ScrollView::touchesBegan(touches, event);
}

// Moves of a touch that has not become a drag reach the engine too, so the
// panel menu follows a finger sliding from one panel onto the next.
void GLOverlayScrollView::touchesMoved(const host::TouchSet& touches, host::TouchEvent* event)
{
    if (!isDragging()) passOn([&](host::View* v) { v->touchesMoved(touches, event); });
    ScrollView::touchesMoved(touches, event);
}

void GLOverlayScrollView::touchesEnded(const host::TouchSet& touches, host::TouchEvent* event)
{
    if (!isDragging()) passOn([&](host::View* v) { v->touchesEnded(touches, event); });
    ScrollView::touchesEnded(touches, event);
}

void GLOverlayScrollView::touchesCancelled(const host::TouchSet& touches, host::TouchEvent* event)
{
    // Passed on even during a drag: the engine may have received the touch's beginning before the
    // drag started, and this closes it.
    passOn([&](host::View* v) { v->touchesCancelled(touches, event); });
    ScrollView::touchesCancelled(touches, event);
}

void GLOverlayScrollView::scrollViewDidScroll(host::ScrollView* view)
{
    if (!targetLayer_) return;
    const CGPoint gl = CCDirector::sharedDirector()->convertToGL(view->contentOffset());
    // A GL x of 480 at a layer scale of 2 gives -240, which the enlarged parent shows as 480
    // points. The layer's y is reset to 0 each time.
    targetLayer_->setPosition(CGPointMake(-gl.x / layerScale_, 0));
}
