#pragma once

#include "HostView.h"
#include "RefPtr.h"

class GLOverlayScrollView;

// A transparent view that sends every touch in its area to the scroll view.
class TouchDelegatingView : public host::View {
public:
    static TouchDelegatingView* viewWithFrame(const CGRect& frame);
    host::View* hitTest(CGPoint point, host::TouchEvent* event) override;
    GLOverlayScrollView* scrollView() const { return scrollView_; }
    void setScrollView(GLOverlayScrollView* view);

private:
    RefPtr<GLOverlayScrollView> scrollView_;
};
