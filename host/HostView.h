#pragma once

#include "CGGeometry.h"
#include "Object.h"
#include "RefPtr.h"

#include <vector>

namespace host {
class Touch;
class TouchEvent;
using TouchSet = std::vector<Touch*>;
enum class TouchPhase;
}  // namespace host

// A minimal view hierarchy: the window holds views, each view its subviews.
// The engine's GL view derives from View; the director attaches it to the
// window and detaches it.
namespace host {

class View : public Object {
public:
    View() = default;
    ~View() override;

    bool initWithFrame(const CGRect& frame);

    CGRect frame() const { return frame_; }
    void setFrame(const CGRect& frame);
    // Origin zero, the frame's size.
    CGRect bounds() const { return CGRect{CGPointZero, frame_.size}; }

    // Not retained: the parent holds its subviews.
    View* superview() const { return superview_; }
    const std::vector<RefPtr<View>>& subviews() const { return subviews_; }
    // Adds (retains) a view, first taking it from any other parent; it is laid
    // out on the run loop's next pass.
    void addSubview(View* view);
    void removeFromSuperview();
    // The window the view is in, or nullptr.
    class Window* window() const;

    // Touches: the view a touch began in gets all of that touch's events.
    // By default a view hands them to its next responder (the superview).
    virtual View* nextResponder() const { return superview_; }
    virtual void touchesBegan(const TouchSet& touches, TouchEvent* event);
    virtual void touchesMoved(const TouchSet& touches, TouchEvent* event);
    virtual void touchesEnded(const TouchSet& touches, TouchEvent* event);
    virtual void touchesCancelled(const TouchSet& touches, TouchEvent* event);
    // The deepest view under `point` (in this view's own coordinates) that
    // takes touches: subviews front to back, then this view; nullptr when
    // the point is outside or the view takes no touches.
    virtual View* hitTest(CGPoint point, TouchEvent* event);
    virtual bool pointInside(CGPoint point, TouchEvent* event) const;
    // How the touch input hands a view its touches; views that watch the
    // touches before their own touch methods (the scroll view) override it.
    virtual void handleTouches(TouchPhase phase, const TouchSet& touches, TouchEvent* event);
    // Called when the view leaves its superview.
    virtual void didMoveToSuperview() {}

    bool isUserInteractionEnabled() const { return userInteraction_; }
    void setUserInteractionEnabled(bool on) { userInteraction_ = on; }
    bool isMultipleTouchEnabled() const { return multipleTouch_; }
    void setMultipleTouchEnabled(bool on) { multipleTouch_ = on; }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool on) { opaque_ = on; }
    float contentScaleFactor() const { return contentScale_; }
    void setContentScaleFactor(float scale) { contentScale_ = scale; }

    // Overridden by views that lay out their contents (the GL view sizes its
    // buffers here).
    virtual void layoutSubviews() {}
    void setNeedsLayout() { needsLayout_ = true; }
    bool needsLayout() const { return needsLayout_; }
    void setNeedsLayoutRecursively();
    // Lays out this view if needed, then its subviews.
    void layoutIfNeeded();

private:
    bool needsLayoutInTree() const;

    CGRect frame_ = CGRectZero;
    View* superview_ = nullptr;
    std::vector<RefPtr<View>> subviews_;
    bool userInteraction_ = true;
    bool multipleTouch_ = false;
    bool opaque_ = false;
    bool needsLayout_ = false;
    float contentScale_ = 1.0f;
};

// The application's window: the screen's bounds (the device's portrait size).
class Window : public View {
public:
    // Creates the main window (autoreleased) covering the screen bounds; the
    // host keeps it until purgeMainWindow().
    static Window* makeMainWindow();
    static Window* mainWindow();
    static void purgeMainWindow();
    // Makes the window the key window and shows it.
    void makeKeyAndVisible();
    bool isKeyWindow() const { return key_; }

private:
    bool key_ = false;
};

}  // namespace host
