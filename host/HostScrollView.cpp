/*
 * Scrolls by following one finger, then glides to a resting offset on a run-loop timer. Touches go
 * on to the content until the followed one has moved far enough; the content then gets a cancel
 * and the moves drive the offset instead. When the finger lifts, restingOffset picks where to stop
 * and settleTo animates the way there. Offset changes pass through moveOffset, which tells the
 * delegate. Callbacks may take the view out of its superview, which ends tracking and settling at
 * once, so the code holds itself and checks its state after them.
 */
#include "HostScrollView.h"

#include "HostTouch.h"

#include <algorithm>
#include <cmath>

namespace host {

// The timer's closure holds a bare `this` and must not outlive the view.
ScrollView::~ScrollView() { stopSettling(); }

CGPoint ScrollView::maxOffset() const
{
    // Content smaller than the frame gives 0, not a negative limit, which the clamp in
    // restingOffset could not take.
    return {std::max(0.0f, contentSize_.width - frame().size.width),
            std::max(0.0f, contentSize_.height - frame().size.height)};
}

void ScrollView::setContentOffset(CGPoint offset, bool animated)
{
    if (animated) {
        settleTo(offset);
        return;
    }
    // A glide still running would overwrite the new offset at its next step. Neither path limits
    // the offset to maxOffset.
    stopSettling();
    moveOffset(offset);
}

void ScrollView::moveOffset(CGPoint offset)
{
    if (offset.x == contentOffset_.x && offset.y == contentOffset_.y) return;
    // Stored before the delegate is told, so it reads the new offset; setting that same offset
    // again from the callback ends at the test above.
    contentOffset_ = offset;
    if (delegate_) delegate_->scrollViewDidScroll(this);
}

void ScrollView::handleTouches(TouchPhase phase, const TouchSet& touches, TouchEvent* event)
{
    RefPtr<ScrollView> keep(this);  // a touch method may take the view away
    if (!scrollEnabled_) {
        View::handleTouches(phase, touches, event);
        return;
    }
    TouchSet pass;
    for (Touch* touch : touches) {
        const bool isTracked = tracked_.get() == touch;
        switch (phase) {
        case TouchPhase::Began:
            // Only the first finger is followed; further ones just go to the content.
            if (!tracked_) {
                // The touch stops the view where it is; unless it drags,
                // the view goes on where it was going once it is lifted.
                interrupted_ = settleTimer_ != 0;
                interruptedTarget_ = settleTo_;
                stopSettling();
                tracked_ = touch;
                trackStart_ = touch->locationInView(nullptr);
                offsetAtStart_ = contentOffset_;
                samples_.clear();
                samples_.push_back({touch->timestamp(), trackStart_});
            }
            pass.push_back(touch);
            break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            if (isTracked) {
                // A delegate called from trackMove may take the view away, which clears
                // `dragging_`. The earlier value still keeps this move from content that was
                // cancelled when the drag began.
                const bool wasDragging = dragging_;
                trackMove(touch, event);
                if (dragging_ || wasDragging) break;  // the drag has the touch
            }
            pass.push_back(touch);
            break;
        case TouchPhase::Ended:
        case TouchPhase::Cancelled:
            if (isTracked && dragging_) {
                endDrag(touch);
                break;
            }
            if (isTracked) {
                // Read before endTracking clears `interrupted_`. A glide to 320 stopped at 200 by
                // a tap goes on to 320.
                const CGPoint from = interrupted_ ? interruptedTarget_ : contentOffset_;
                endTracking();
                comeToRest(from);
            }
            pass.push_back(touch);
            break;
        }
    }
    if (!pass.empty()) View::handleTouches(phase, pass, event);
}

void ScrollView::trackMove(Touch* touch, TouchEvent* event)
{
    const CGPoint p = touch->locationInView(nullptr);
    samples_.push_back({touch->timestamp(), p});
    // Keeps at least two samples, however old; endDrag does its own check of their age.
    while (samples_.size() > 2 && samples_.front().time < touch->timestamp() - kFlickWindowSeconds)
        samples_.pop_front();
    const float dx = p.x - trackStart_.x, dy = p.y - trackStart_.y;
    if (!dragging_) {
        // Only directions that can scroll count, so a sideways move over a vertical list stays
        // with the content.
        const bool start = (scrollsX() && std::fabs(dx) >= kDragStartPoints) ||
                           (scrollsY() && std::fabs(dy) >= kDragStartPoints);
        if (!start) return;
        dragging_ = true;
        if (delegate_) delegate_->scrollViewWillBeginDragging(this);
        // The content loses the touch: it gets cancelled and nothing more.
        touchesCancelled(TouchSet{touch}, event);
        if (!tracked_) return;  // taken out of its superview meanwhile
    }
    const CGPoint max = maxOffset();
    auto follow = [this](float start, float delta, float limit, bool scrolls) {
        if (!scrolls) return start;
        // Worked out from the start of the touch, not from the last step, so going past an end and
        // back retraces the same offsets. From 10 with the finger 50 further, v is -40: shown as
        // -20 when bouncing, else 0.
        float v = start - delta;
        if (v < 0) v = bounces_ ? v * 0.5f : 0;
        if (v > limit) v = bounces_ ? limit + (v - limit) * 0.5f : limit;
        return v;
    };
    moveOffset({follow(offsetAtStart_.x, dx, max.x, scrollsX()), follow(offsetAtStart_.y, dy, max.y, scrollsY())});
}

void ScrollView::endDrag(Touch* touch)
{
    // Finger speed over the last tenth of a second; the offset moves against it.
    CGPoint velocity = CGPointZero;
    const double now = touch->timestamp();
    samples_.push_back({now, touch->locationInView(nullptr)});
    const Sample* first = nullptr;
    for (const Sample& s : samples_)
        if (s.time >= now - kFlickWindowSeconds) {
            first = &s;
            break;
        }
    // A finger that rested before lifting may leave only the release sample in the window. The
    // time span is then 0 and the speed stays zero.
    if (first && now - first->time > 0) {
        const CGPoint last = samples_.back().point;
        // A finger going from x 200 to 140 in 0.1 s gives +600: the offset grows as the finger
        // moves left.
        velocity = {float(-(last.x - first->point.x) / (now - first->time)),
                    float(-(last.y - first->point.y) / (now - first->time))};
    }
    const CGPoint target = restingOffset(contentOffset_, offsetAtStart_, velocity);
    endTracking();
    if (target.x == contentOffset_.x && target.y == contentOffset_.y) return;
    if (delegate_) delegate_->scrollViewWillBeginDecelerating(this);
    settleTo(target);
}

CGPoint ScrollView::restingOffset(CGPoint offset, CGPoint start, CGPoint velocity) const
{
    const CGPoint max = maxOffset();
    auto land = [this](float offset, float start, float speed, float page, float limit) {
        // Without paging the speed is not used: the view stays where it was let go, or returns to
        // the nearest end.
        float target = offset;
        if (paging_ && page > 0) {
            const float startPage = std::round(start / page);
            float n = std::round(offset / page);
            // A flick goes at least one page on from where the drag began. With pages of 320, a
            // start at 320 and a release at 400, the nearest page is 1, but a fast flick makes it
            // 2, so 640.
            if (speed > kFlickPointsPerSecond) n = std::max(n, startPage + 1);
            if (speed < -kFlickPointsPerSecond) n = std::min(n, startPage - 1);
            target = n * page;
        }
        return std::clamp(target, 0.0f, limit);
    };
    return {land(offset.x, start.x, velocity.x, frame().size.width, max.x),
            land(offset.y, start.y, velocity.y, frame().size.height, max.y)};
}

void ScrollView::comeToRest(CGPoint from)
{
    // The same point as offset and start, with no speed, gives the nearest page or just the
    // limits.
    const CGPoint target = restingOffset(from, from, CGPointZero);
    if (target.x == contentOffset_.x && target.y == contentOffset_.y) return;
    settleTo(target);
}

void ScrollView::settleTo(CGPoint target)
{
    stopSettling();
    settleFrom_ = contentOffset_;
    settleTo_ = target;
    settleElapsed_ = 0;
    settleTimer_ = RunLoop::main().addTimer(kSettleStepSeconds, true, [this] {
        // The delegate may drop the last reference to the view during the step.
        RefPtr<ScrollView> keep(this);
        settleElapsed_ += kSettleStepSeconds;
        const double t = std::min(1.0, settleElapsed_ / kSettleSeconds);
        // Fast at first, then slowing: half the time covers 1 - 0.125 = 0.875 of the way.
        const float e = float(1 - (1 - t) * (1 - t) * (1 - t));  // ease-out
        // Stopped before the last move: a delegate that starts a new glide from that move would
        // otherwise have its timer removed here.
        if (t >= 1) stopSettling();
        moveOffset({settleFrom_.x + (settleTo_.x - settleFrom_.x) * e, settleFrom_.y + (settleTo_.y - settleFrom_.y) * e});
    });
}

void ScrollView::stopSettling()
{
    if (settleTimer_) RunLoop::main().removeTimer(settleTimer_);
    settleTimer_ = 0;
}

void ScrollView::endTracking()
{
    tracked_ = nullptr;
    dragging_ = false;
    interrupted_ = false;
    samples_.clear();
}

void ScrollView::didMoveToSuperview()
{
    // Only leaving a superview ends things. The offset stays where it was, even between pages, and
    // the delegate hears nothing.
    if (superview()) return;
    endTracking();
    stopSettling();
}

}  // namespace host
