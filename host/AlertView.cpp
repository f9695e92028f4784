/*
 * Puts up alerts on the overlay one at a time and tells a delegate which button was pressed.
 * show() presents an alert at once or queues it behind the visible one, and close() brings up the
 * next in order. Drawing and touch handling both take their rectangles from layout(), worked out
 * from the window, the scale and the texts. A press ends in answer(), which closes the alert and
 * posts the delegate call to the main run loop. The visible alert, the queue and the list of
 * living alerts are shared by all alerts.
 */
#include "AlertView.h"

#include "HostText.h"
#include "RunLoop.h"

#include <algorithm>
#include <deque>

namespace host {

namespace {

// Sizes in device points; the window shows them at its scale.
constexpr float kPanelWidth = 270;
constexpr float kPadding = 16;
constexpr float kTextGap = 6;
constexpr float kButtonHeight = 44;
constexpr float kTitleSize = 17;
constexpr float kMessageSize = 14;
constexpr float kButtonSize = 16;
// Side by side up to this many buttons, else one under another.
constexpr int kButtonsInARow = 2;

// The game's look (overlay_style): paper with an ink outline over the
// menu sky, the buttons the menus' orange slabs.
constexpr float kButtonInset = 5;

// The id of the touch clickButtonAtIndex() makes.
constexpr uint64_t kClickTouchId = ~uint64_t(0) - 0x100;

// Holds no references: initWithTitle() enters an alert and the destructor takes it out. Through it
// a dying delegate is also cleared from alerts that are queued or already answered.
std::vector<AlertView*> gAlerts;             // every alert alive
std::deque<RefPtr<AlertView>> gQueue;        // shown while another was up
AlertView* gVisible = nullptr;               // held by the overlay

// No font or no text counts as zero lines, so layout() gives that text no height and leaves out
// the gap between title and message.
int lineCount(const Font* font, const std::string& text, float width)
{
    return (font && !text.empty()) ? int(font->wrap(text, width).size()) : 0;
}

}  // namespace

// Lets an owner go away while its alert is up, queued or waiting to report an answer.
AlertViewDelegate::~AlertViewDelegate() { AlertView::unregisterDelegate(this); }

AlertView* AlertView::alertWithTitle(const std::string& title, const std::string& message,
                                     AlertViewDelegate* delegate, const std::string& cancelButtonTitle,
                                     const std::vector<std::string>& otherButtonTitles)
{
    auto* alert = new AlertView;
    if (!alert->initWithTitle(title, message, delegate, cancelButtonTitle, otherButtonTitles)) {
        alert->release();
        return nullptr;
    }
    // Once shown, the alert is kept by the overlay or the queue; otherwise it goes with the pool
    // unless the caller retains it.
    return autoreleased(alert);
}

bool AlertView::initWithTitle(const std::string& title, const std::string& message, AlertViewDelegate* delegate,
                              const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles)
{
    title_ = title;
    message_ = message;
    delegate_ = delegate;
    buttons_.clear();
    hasCancel_ = !cancelButtonTitle.empty();
    // The cancel button goes in first and so has index 0. With cancel "No" and the others "Yes"
    // and "Later", "Yes" is 1; without a cancel title "Yes" would be 0.
    if (hasCancel_) buttons_.push_back(cancelButtonTitle);
    buttons_.insert(buttons_.end(), otherButtonTitles.begin(), otherButtonTitles.end());
    if (std::find(gAlerts.begin(), gAlerts.end(), this) == gAlerts.end()) gAlerts.push_back(this);
    return true;
}

AlertView::~AlertView()
{
    gAlerts.erase(std::remove(gAlerts.begin(), gAlerts.end(), this), gAlerts.end());
    if (gVisible == this) gVisible = nullptr;
}

void AlertView::removedFromOverlay()
{
    // Taken off the screen by someone else than close() (the overlay reset).
    if (gVisible == this) gVisible = nullptr;
    press_.reset();
}

void AlertView::setTitle(const std::string& title)
{
    title_ = title;
    // The layout is worked out anew on each draw, so a redraw is enough to fit the panel to the
    // new text.
    if (isVisible()) Overlay::setNeedsDisplay();
}

void AlertView::setMessage(const std::string& message)
{
    message_ = message;
    if (isVisible()) Overlay::setNeedsDisplay();
}

std::string AlertView::buttonTitleAtIndex(int index) const
{
    return index >= 0 && index < numberOfButtons() ? buttons_[std::size_t(index)] : std::string();
}

bool AlertView::isVisible() const { return gVisible == this; }

AlertView* AlertView::visibleAlert() { return gVisible; }

std::size_t AlertView::queuedAlertCount() { return gQueue.size(); }

// Does nothing for an alert that is already up or queued, so none can stand in the queue twice.
void AlertView::show()
{
    if (isVisible()) return;
    for (const auto& queued : gQueue)
        if (queued.get() == this) return;
    if (gVisible) {
        gQueue.emplace_back(this);
        return;
    }
    present();
}

void AlertView::present()
{
    gVisible = this;
    press_.reset();
    Overlay::addPanel(this);
}

void AlertView::close()
{
    // The overlay's reference may be the last one, and the alert must outlive its own removal.
    RefPtr<AlertView> hold(this);
    press_.reset();
    // Must be cleared before the check below, which presents a queued alert only while none is
    // visible.
    if (gVisible == this) gVisible = nullptr;
    Overlay::removePanel(this);
    if (!gVisible && !gQueue.empty()) {
        // Takes its own reference, because pop_front() drops the queue's before present() hands
        // the alert to the overlay.
        RefPtr<AlertView> next = gQueue.front();
        gQueue.pop_front();
        next->present();
    }
}

// Takes the alert down without telling the delegate; both arguments are ignored. A visible alert
// makes way for the next one, a waiting one just leaves the queue.
void AlertView::dismissWithClickedButtonIndex(int, bool)
{
    if (isVisible()) {
        close();
        return;
    }
    // The queue's reference may have been the last, so nothing may use this alert after the erase.
    gQueue.erase(std::remove_if(gQueue.begin(), gQueue.end(), [&](const auto& a) { return a.get() == this; }),
                 gQueue.end());
}

void AlertView::answer(int index)
{
    RefPtr<AlertView> hold(this);
    // Closing comes first, so the next queued alert is already up when the delegate is told, and
    // an alert the delegate then shows waits its turn behind it.
    close();
    // The delegate hears of it on the next pass, and only if it is still there then.
    RunLoop::main().post([hold, index]() {
        // The delegate is read here and not captured at the press, so that unregisterDelegate()
        // can still clear it in between; hold keeps the alert itself alive until then.
        if (AlertViewDelegate* d = hold->delegate()) d->alertView(hold.get(), index);
    });
}

void AlertView::reset()
{
    // The queue is emptied and close() is not used, so no waiting alert comes up in place of the
    // removed one. No delegate is told.
    gQueue.clear();
    if (AlertView* shown = gVisible) {
        gVisible = nullptr;
        Overlay::removePanel(shown);
    }
}

void AlertView::unregisterDelegate(AlertViewDelegate* delegate)
{
    for (AlertView* alert : gAlerts)
        if (alert->delegate_ == delegate) alert->delegate_ = nullptr;
}

const AlertView::Fonts& AlertView::fonts(float scale) const
{
    // Looked up again when the scale changes, and on each call for as long as there is no title
    // font.
    if (fonts_.scale != scale || !fonts_.title) {
        fonts_.scale = scale;
        fonts_.title = overlayFont(kTitleSize * scale);
        fonts_.message = Font::find("Helvetica", kMessageSize * scale);
        fonts_.button = overlayFont(kButtonSize * scale);
        fonts_.boldButton = fonts_.button;
    }
    return fonts_;
}

AlertView::Layout AlertView::layout(CGSize window, float scale) const
{
    const Fonts& f = fonts(scale);
    Layout out;
    const float k = scale > 0 ? scale : 1;
    // At scale 1 a window 320 wide gives a panel of 270 with 238 for the text; a window 200 wide
    // narrows the panel to 180.
    const float width = std::min(kPanelWidth * k, window.width - 20 * k);
    const float inner = width - 2 * kPadding * k;
    const float titleHeight =
        float(lineCount(f.title.get(), title_, inner) * (f.title ? f.title->lineHeight() : 0));
    float messageHeight =
        float(lineCount(f.message.get(), message_, inner) * (f.message ? f.message->lineHeight() : 0));
    const int count = numberOfButtons();
    // At scale 1 two buttons share one row 44 high, while three take three rows, 132 in all. No
    // buttons take no room.
    const int rows = count <= kButtonsInARow ? (count > 0 ? 1 : 0) : count;
    const float buttonsHeight = float(rows) * kButtonHeight * k;
    const float gap = (titleHeight > 0 && messageHeight > 0) ? kTextGap * k : 0;
    float height = 2 * kPadding * k + titleHeight + gap + messageHeight + buttonsHeight;
    // A message too long for the window is cut at the window's height.
    const float room = window.height - 10 * k;
    // Only the message gives way. With 500 of content in a window 480 high at scale 1, room is
    // 470, so the message loses 30 and the title and buttons keep their heights.
    if (height > room) {
        messageHeight = std::max(0.0f, messageHeight - (height - room));
        height = room;
    }
    out.panel = CGRectMake(std::round((window.width - width) / 2), std::round((window.height - height) / 2), width,
                           height);
    const float x = out.panel.origin.x + kPadding * k;
    float y = out.panel.origin.y + kPadding * k;
    out.title = CGRectMake(x, y, inner, titleHeight);
    y += titleHeight + gap;
    out.message = CGRectMake(x, y, inner, messageHeight);
    // Measured up from the panel's bottom edge, so the buttons stay on the panel when the message
    // is cut.
    const float top = CGRectGetMaxY(out.panel) - buttonsHeight;
    for (int i = 0; i < count; ++i) {
        if (rows == 1) {
            const float w = width / float(count);
            out.buttons.push_back(CGRectMake(out.panel.origin.x + w * float(i), top, w, kButtonHeight * k));
        } else {
            out.buttons.push_back(
                CGRectMake(out.panel.origin.x, top + float(i) * kButtonHeight * k, width, kButtonHeight * k));
        }
    }
    return out;
}

int AlertView::buttonAt(CGPoint point) const
{
    // Must use the same panel scale as draw(), or touches would be tested against other rectangles
    // than those on screen.
    const Layout l = layout(Overlay::windowSize(), Overlay::panelScale(Overlay::scale()));
    for (std::size_t i = 0; i < l.buttons.size(); ++i)
        if (CGRectContainsPoint(l.buttons[i], point)) return int(i);
    return -1;
}

CGRect AlertView::buttonRectInWindow(int index) const
{
    if (!isVisible() || index < 0 || index >= numberOfButtons()) return CGRectZero;
    return layout(Overlay::windowSize(), Overlay::panelScale(Overlay::scale())).buttons[std::size_t(index)];
}

bool AlertView::clickButtonAtIndex(int index)
{
    const CGRect r = buttonRectInWindow(index);
    // An empty rectangle means that the alert is not up or the index is out of range; no touch is
    // sent then.
    if (r.size.width <= 0) return false;
    const CGPoint centre = CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
    // Takes the route of a finger's touch, so the delegate hears of it only on a later run loop
    // pass. True says that the touches were sent, not that the answer was delivered.
    Overlay::routeTouch(TouchPhase::Began, kClickTouchId, centre);
    Overlay::routeTouch(TouchPhase::Ended, kClickTouchId, centre);
    return true;
}

void AlertView::draw(OverlayCanvas& canvas, CGSize window, float scale)
{
    scale = Overlay::panelScale(scale);
    const float k = scale > 0 ? scale : 1;
    const Fonts& f = fonts(scale);
    const Layout l = layout(window, scale);
    namespace st = overlay_style;
    canvas.fill(CGRectMake(0, 0, window.width, window.height), st::kVeil);
    canvas.roundedRect(l.panel, st::kCorner * 1.5f * k, st::kPanel, st::kOutline * k, st::kInk);
    if (f.title) canvas.text(*f.title, title_, l.title, kTextAlignmentCenter, st::kPanelTitle);
    if (f.message) canvas.text(*f.message, message_, l.message, kTextAlignmentCenter, st::kText);
    for (std::size_t i = 0; i < l.buttons.size(); ++i) {
        const CGRect& b = l.buttons[i];
        // the cancel button (first) is the cool one, the others the menus' orange
        const bool cool = hasCancel_ && i == 0 && l.buttons.size() > 1;
        const bool lit = int(i) == press_.pressed();
        // A lone cancel button is not cool and gets the orange face.
        const uint32_t face = cool ? (lit ? st::kButtonCoolLit : st::kButtonCool) : (lit ? st::kButtonLit : st::kButton);
        // The slab is smaller than the area that takes presses: at scale 1 it is inset by 5 at the
        // sides and 4 above and below, while buttonAt() tests the full rectangle.
        const CGRect slab = insetRect(b, kButtonInset * k, kButtonInset * k * 0.8f);
        canvas.roundedRect(slab, st::kCorner * k, face, st::kOutline * k, st::kInk, lit ? 0.0f : 0.22f);
        const Font* font = (hasCancel_ && i == 0 ? f.boldButton : f.button).get();
        if (!font) continue;
        const float lineHeight = float(font->lineHeight());
        const CGRect box = CGRectMake(b.origin.x + 4 * k, b.origin.y + std::round((b.size.height - lineHeight) / 2),
                                      b.size.width - 8 * k, lineHeight);
        overlayOutlinedText(canvas, *font, buttons_[i], box, kTextAlignmentCenter, st::kButtonText, k);
    }
}

void AlertView::touchBegan(uint64_t id, CGPoint point) { press_.began(id, buttonAt(point)); }

void AlertView::touchMoved(uint64_t id, CGPoint point) { press_.moved(id, buttonAt(point)); }

void AlertView::touchEnded(uint64_t id, CGPoint point)
{
    // buttonAt() gives -1 off the buttons, and only an index of 0 or more closes the alert.
    const int under = press_.ended(id, buttonAt(point));
    if (under >= 0) answer(under);
}

void AlertView::touchCancelled(uint64_t id) { press_.cancelled(id); }

}  // namespace host
