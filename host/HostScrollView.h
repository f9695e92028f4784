#pragma once

#include "HostView.h"
#include "RunLoop.h"

#include <deque>

// A paging scroll view: it draws nothing (its indicators are never shown)
// and moves a content offset that its delegate turns into whatever it
// scrolls. Touches reach the view's touch methods at once; once a finger has
// moved 10 points along an axis that can scroll, the drag takes the touch:
// the touch methods get touchesCancelled for it and nothing more. Released,
// the offset settles on a page by an ease-out stepped on the run loop. A
// touch that lands while the offset moves stops it; lifted (or cancelled)
// without dragging, the offset goes on to where it was going, and a paging
// view caught between pages by it settles on the nearest page, so a paging
// view always comes to rest on a page.
namespace host {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView*) {}
    virtual void scrollViewWillBeginDragging(ScrollView*) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView*) {}
};

class ScrollView : public View {
public:
    // Movement along a scrollable axis that turns a touch into a drag.
    static constexpr float kDragStartPoints = 10;
    // Release speed (over the last kFlickWindowSeconds) that moves on a page.
    static constexpr float kFlickPointsPerSecond = 300;
    static constexpr double kFlickWindowSeconds = 0.1;
    static constexpr double kSettleSeconds = 0.3;
    static constexpr double kSettleStepSeconds = 1.0 / 60;

    ~ScrollView() override;

    CGSize contentSize() const { return contentSize_; }
    void setContentSize(CGSize size) { contentSize_ = size; }
    CGPoint contentOffset() const { return contentOffset_; }
    void setContentOffset(CGPoint offset) { setContentOffset(offset, false); }
    // Animated: the same ease-out as a release; otherwise at once.
    void setContentOffset(CGPoint offset, bool animated);
    ScrollViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ScrollViewDelegate* delegate) { delegate_ = delegate; }  // not retained

    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool on) { paging_ = on; }
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    bool delaysContentTouches() const { return delaysContentTouches_; }
    void setDelaysContentTouches(bool on) { delaysContentTouches_ = on; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool on) { scrollsToTop_ = on; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool on) { showsHorizontal_ = on; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool on) { showsVertical_ = on; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return settleTimer_ != 0; }

    // The platform's own handling of the touches: the drag is watched in
    // handleTouches, so these only end the chain (nothing goes further).
    void touchesBegan(const TouchSet&, TouchEvent*) override {}
    void touchesMoved(const TouchSet&, TouchEvent*) override {}
    void touchesEnded(const TouchSet&, TouchEvent*) override {}
    void touchesCancelled(const TouchSet&, TouchEvent*) override {}
    void handleTouches(TouchPhase phase, const TouchSet& touches, TouchEvent* event) override;
    // Taken out of its superview: tracking and any animation end.
    void didMoveToSuperview() override;

private:
    CGPoint maxOffset() const;
    bool scrollsX() const { return contentSize_.width > frame().size.width; }
    bool scrollsY() const { return contentSize_.height > frame().size.height; }
    void moveOffset(CGPoint offset);
    void trackMove(Touch* touch, TouchEvent* event);
    void endDrag(Touch* touch);
    // Where the offset comes to rest from `offset`: within the content and,
    // paging, on the nearest page, or the next one from `start`'s page when
    // the velocity is a flick.
    CGPoint restingOffset(CGPoint offset, CGPoint start, CGPoint velocity) const;
    // Settles from where the offset is to the resting offset of `from`.
    void comeToRest(CGPoint from);
    void settleTo(CGPoint target);
    void stopSettling();
    void endTracking();

    CGSize contentSize_ = CGSizeZero;
    CGPoint contentOffset_ = CGPointZero;
    ScrollViewDelegate* delegate_ = nullptr;
    bool paging_ = false;
    bool bounces_ = true;
    bool delaysContentTouches_ = true;
    bool scrollsToTop_ = true;
    bool showsHorizontal_ = true;
    bool showsVertical_ = true;
    bool scrollEnabled_ = true;
    bool dragging_ = false;

    RefPtr<Touch> tracked_;          // the one touch watched for a drag
    CGPoint trackStart_ = CGPointZero;
    CGPoint offsetAtStart_ = CGPointZero;
    // The tracked touch stopped a settle towards interruptedTarget_.
    bool interrupted_ = false;
    CGPoint interruptedTarget_ = CGPointZero;
    struct Sample {
        double time;
        CGPoint point;
    };
    std::deque<Sample> samples_;
    RunLoop::TimerId settleTimer_ = 0;
    CGPoint settleFrom_ = CGPointZero;
    CGPoint settleTo_ = CGPointZero;
    double settleElapsed_ = 0;
};

}  // namespace host
