#pragma once

#include "HostOverlay.h"

#include <memory>
#include <string>
#include <vector>

// The platform's alert, drawn on the host's overlay: a title, a message,
// buttons and an integer tag by which the game tells its alerts apart. While
// one is on screen it takes every touch; a second shown meanwhile waits and
// appears when the first is answered. Button indices are as on the device:
// the cancel button is 0 when there is one, the other buttons follow in
// order. The answer closes the alert and reaches the delegate on the main
// run loop's next pass, outside any touch delivery.
namespace host {

class AlertView;
class Font;

class AlertViewDelegate {
public:
    // A delegate going away stops being every alert's delegate.
    virtual ~AlertViewDelegate();
    virtual void alertView(AlertView* alert, int buttonIndex) = 0;
};

class AlertView : public OverlayPanel {
public:
    // Autoreleased. The delegate is not retained.
    static AlertView* alertWithTitle(const std::string& title, const std::string& message,
                                     AlertViewDelegate* delegate, const std::string& cancelButtonTitle,
                                     const std::vector<std::string>& otherButtonTitles);
    // An empty cancel title means no cancel button.
    bool initWithTitle(const std::string& title, const std::string& message, AlertViewDelegate* delegate,
                       const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles);
    ~AlertView() override;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    const std::string& message() const { return message_; }
    void setMessage(const std::string& message);
    AlertViewDelegate* delegate() const { return delegate_; }
    void setDelegate(AlertViewDelegate* delegate) { delegate_ = delegate; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    int numberOfButtons() const { return int(buttons_.size()); }
    // "" for an index out of range.
    std::string buttonTitleAtIndex(int index) const;
    // -1 without a cancel button.
    int cancelButtonIndex() const { return hasCancel_ ? 0 : -1; }

    // Shows the alert, or queues it behind the one on screen; an alert that
    // is already shown or waiting stays as it is.
    void show();
    // Closes the alert (or takes it out of the queue) without answering.
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);
    bool isVisible() const;

    // The alert on screen, or nullptr; how many wait behind it.
    static AlertView* visibleAlert();
    static std::size_t queuedAlertCount();
    // A button's rectangle in window pixels while the alert is on screen
    // (CGRectZero otherwise or out of range).
    CGRect buttonRectInWindow(int index) const;
    // The button being pressed, or -1.
    int pressedButtonIndex() const { return press_.pressed(); }
    // A tap on button `index` of the alert on screen: false when it is not
    // on screen or has no such button.
    bool clickButtonAtIndex(int index);
    // Every alert closed, the queue emptied (tests).
    static void reset();
    // Clears `delegate` from every alert.
    static void unregisterDelegate(AlertViewDelegate* delegate);

    bool isModal() const override { return true; }
    // Above every other panel, also one put up after it (a list the next
    // scene lays over the window while the alert waits for its answer).
    int level() const override { return 1; }
    bool containsWindowPoint(CGPoint, CGSize, float) const override { return true; }
    void draw(OverlayCanvas& canvas, CGSize window, float scale) override;
    void touchBegan(uint64_t id, CGPoint point) override;
    void touchMoved(uint64_t id, CGPoint point) override;
    void touchEnded(uint64_t id, CGPoint point) override;
    void touchCancelled(uint64_t id) override;
    void removedFromOverlay() override;

private:
    struct Layout {
        CGRect panel = CGRectZero;
        CGRect title = CGRectZero;
        CGRect message = CGRectZero;
        std::vector<CGRect> buttons;
    };
    struct Fonts {
        float scale = 0;
        std::shared_ptr<Font> title, message, button, boldButton;
    };
    Layout layout(CGSize window, float scale) const;
    const Fonts& fonts(float scale) const;
    int buttonAt(CGPoint point) const;
    void present();
    void close();
    void answer(int index);

    std::string title_;
    std::string message_;
    AlertViewDelegate* delegate_ = nullptr;  // not retained
    std::vector<std::string> buttons_;
    bool hasCancel_ = false;
    int tag_ = 0;
    // The touch pressing a button, and the button under it (-1: none).
    OverlayPress press_{-1};
    mutable Fonts fonts_;
};

}  // namespace host
