/*
 * Draws a modal panel of nearby peers, asks one of them for a connection and hands the linked
 * session to a delegate. show() gets the session and starts a repeating timer; each refresh()
 * copies the session's peers into peers_ and names_ and checks whether the pending request was
 * answered. Touches run through targetAt() to pick() or cancel(), against the same layout() that
 * draw() uses, so nothing on screen keeps a stored rectangle. gVisible names the one picker that
 * is up, and a path that takes it down must clear it and stop the timer.
 */
#include "PeerPicker.h"

#include "HostText.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

// Sizes in device points; the window shows them at its scale. The colours
// are the alert's, so the two read as one family.
constexpr float kPanelWidth = 270;
constexpr float kPickerPadding = 14;
constexpr float kPickerRowHeight = 36;
constexpr float kButtonHeight = 44;
constexpr float kTitleSize = 17;
constexpr float kPickerRowSize = 15;
constexpr float kNoteSize = 13;

// The game's look (overlay_style): paper with an ink outline over the menu
// sky, the racers as light rows, Cancel the menus' cool slab.
constexpr float kInset = 5;

constexpr const char* kTitle = "Choose a Challenger";
constexpr const char* kSearching = "Looking for players nearby...";
constexpr const char* kCancelTitle = "Cancel";

// The id of the touch clickCancel() and clickRow() make.
constexpr uint64_t kClickTouchId = ~uint64_t(0) - 0x200;

PeerPicker* gVisible = nullptr;   // held by the overlay

}  // namespace

PeerPicker* PeerPicker::picker() { return autoreleased(new PeerPicker); }

PeerPicker::~PeerPicker()
{
    // The timer's callback holds a bare pointer to this picker, so the timer has to be gone before
    // the object is.
    stop();
    if (gVisible == this) gVisible = nullptr;
}

bool PeerPicker::isVisible() const { return gVisible == this; }

PeerPicker* PeerPicker::visiblePicker() { return gVisible; }

void PeerPicker::show()
{
    if (isVisible()) return;
    // One picker at a time: the earlier one leaves without its delegate being told.
    if (gVisible) gVisible->dismiss();
    gVisible = this;
    press_.reset();
    // dismiss() leaves session_ in place, so a picker shown again goes on with the same session.
    // After a cancel or a handover it is null, and the delegate is asked anew.
    if (!session_ && delegate_ && (mask_ & kConnectionTypeNearby))
        session_ = delegate_->peerPickerControllerSessionForConnectionType(this, kConnectionTypeNearby);
    // Filled once before the panel goes up, so the first frame does not wait a timer period for
    // its rows.
    refresh();
    if (!refreshTimer_) refreshTimer_ = RunLoop::main().addTimer(kRefreshSeconds, true, [this] { refresh(); });
    Overlay::addPanel(this);
}

void PeerPicker::dismiss()
{
    // The overlay's reference may be the last one, so this one keeps the picker alive until the
    // function returns.
    RefPtr<PeerPicker> hold(this);
    stop();
    if (gVisible == this) gVisible = nullptr;
    Overlay::removePanel(this);
}

void PeerPicker::stop()
{
    if (refreshTimer_) RunLoop::main().removeTimer(refreshTimer_);
    refreshTimer_ = 0;
    press_.reset();
}

void PeerPicker::removedFromOverlay()
{
    // Taken off the screen by the overlay's reset.
    stop();
    if (gVisible == this) gVisible = nullptr;
}

std::string PeerPicker::titleForRow(int row) const
{
    // names_ runs parallel to peers_, index for index, so one bounds check serves both. A peer
    // with no known name is shown by its id.
    if (row < 0 || row >= int(names_.size())) return {};
    const std::string& name = names_[std::size_t(row)].empty() ? peers_[std::size_t(row)] : names_[std::size_t(row)];
    return peers_[std::size_t(row)] == pending_ ? name + " (connecting)" : name;
}

void PeerPicker::refresh()
{
    if (!session_) return;
    // A request answered yes: the session goes to the delegate with the peer.
    if (!pending_.empty()) {
        // The pending peer is looked for among the connected ones because a linked peer drops out
        // of the available list.
        const auto connected = session_->peersWithConnectionState(PeerState::Connected);
        if (std::find(connected.begin(), connected.end(), pending_) != connected.end()) {
            RefPtr<PeerPicker> hold(this);
            RefPtr<PeerSession> session = session_;
            // Copied before pending_ is cleared, since the delegate is still to be given the id.
            const std::string peer = pending_;
            pending_.clear();
            // Session and request are let go and the panel taken down before the delegate is
            // called, so it finds the picker already closed and may show another. The local
            // reference keeps the session alive during the call; a delegate that wants it longer
            // must retain it.
            session_ = nullptr;
            dismiss();
            if (delegate_) delegate_->peerPickerControllerDidConnectPeer(this, peer, session.get());
            return;
        }
        // Nobody said why it never came: it can be picked again.
        if (RunLoop::main().monotonicNow() - pendingSince_ > kConnectTimeoutSeconds + 1) connectionFailed(pending_);
    }
    std::vector<std::string> peers = session_->peersWithConnectionState(PeerState::Available);
    peers.erase(std::remove(peers.begin(), peers.end(), hidden_), peers.end());
    std::sort(peers.begin(), peers.end(), [this](const std::string& a, const std::string& b) {
        const std::string na = session_->displayNameForPeer(a), nb = session_->displayNameForPeer(b);
        // Equal names are ordered by id, so two players with the same name do not swap rows from
        // one refresh to the next.
        return na != nb ? na < nb : a < b;
    });
    std::vector<std::string> names;
    names.reserve(peers.size());
    for (const std::string& id : peers) names.push_back(session_->displayNameForPeer(id));
    // The names are compared too, as a peer may change its name and keep its id. An unchanged list
    // costs no redraw, though this runs four times a second.
    if (peers != peers_ || names != names_) {
        peers_ = std::move(peers);
        names_ = std::move(names);
        if (isVisible()) Overlay::setNeedsDisplay();
    }
}

void PeerPicker::connectionFailed(const std::string& peerID)
{
    // A late failure of an earlier request must not clear the present one. The argument may be
    // pending_ itself, as in refresh(), so it is not read after the clear.
    if (peerID.empty() || peerID != pending_) return;
    pending_.clear();
    if (isVisible()) Overlay::setNeedsDisplay();
}

void PeerPicker::pick(int row)
{
    // One request at a time: taps on rows do nothing until the pending one is answered, fails or
    // times out.
    if (!session_ || !pending_.empty() || row < 0 || row >= int(peers_.size())) return;
    pending_ = peers_[std::size_t(row)];
    pendingSince_ = RunLoop::main().monotonicNow();
    session_->connectToPeer(pending_, kConnectTimeoutSeconds);
    Overlay::setNeedsDisplay();
}

void PeerPicker::cancel()
{
    // The posted callback takes a copy of this reference, so the picker outlives its removal until
    // the delegate has heard. The delegate is read only then, so one cleared meanwhile is not
    // called.
    RefPtr<PeerPicker> hold(this);
    if (session_) {
        // The request is withdrawn while the session is still open; close() then ends its links
        // and drops its queued callbacks.
        if (!pending_.empty()) session_->cancelConnectToPeer(pending_);
        session_->close();
        session_ = nullptr;
    }
    pending_.clear();
    dismiss();
    // Heard on the next pass, outside the touch delivery under way.
    RunLoop::main().post([hold]() {
        if (PeerPickerDelegate* d = hold->delegate()) d->peerPickerControllerDidCancel(hold.get());
    });
}

// ---- Layout and drawing

const PeerPicker::Fonts& PeerPicker::fonts(float scale) const
{
    // Made again only when the scale changes or the title font is missing. The reference returned
    // is to this one cache, so a call with another scale changes what an earlier caller holds.
    if (fonts_.scale != scale || !fonts_.title) {
        fonts_.scale = scale;
        fonts_.title = overlayFont(kTitleSize * scale);
        fonts_.row = overlayFont(kPickerRowSize * scale);
        fonts_.note = Font::find("Helvetica", kNoteSize * scale);
        fonts_.cancel = overlayFont(kPickerRowSize * scale);
    }
    return fonts_;
}

PeerPicker::Layout PeerPicker::layout(CGSize window, float scale) const
{
    const Fonts& f = fonts(scale);
    // Keeps the row division below from dividing by zero.
    const float k = scale > 0 ? scale : 1;
    Layout out;
    const float width = std::min(kPanelWidth * k, window.width - 20 * k);
    const float titleHeight = f.title ? float(f.title->lineHeight()) : 0;
    // The list keeps its height while peers come and go; rows that do not
    // fit the window are left out.
    const float fixed = 3 * kPickerPadding * k + titleHeight + kButtonHeight * k;
    // At scale 1 with a title 20 high, fixed is 42 + 20 + 44 = 106. A window 480 high has room for
    // 10 rows, cut to kVisibleRows, 4; one 240 high has room for 3. At least one row is kept, for
    // the searching note.
    const int fit = int(std::floor((window.height - 10 * k - fixed) / (kPickerRowHeight * k)));
    const int rows = std::max(1, std::min(kVisibleRows, fit));
    const float listHeight = float(rows) * kPickerRowHeight * k;
    const float height = fixed + listHeight;
    out.panel = CGRectMake(std::round((window.width - width) / 2), std::round((window.height - height) / 2), width,
                           height);
    const float x = out.panel.origin.x + kPickerPadding * k, inner = width - 2 * kPickerPadding * k;
    float y = out.panel.origin.y + kPickerPadding * k;
    out.title = CGRectMake(x, y, inner, titleHeight);
    y += titleHeight + kPickerPadding * k;
    out.list = CGRectMake(x, y, inner, listHeight);
    // Only rows with a peer get a rectangle, so a touch on the empty part of the list hits
    // nothing.
    for (int i = 0; i < std::min(rows, int(peers_.size())); ++i)
        out.rows.push_back(CGRectMake(x, y + float(i) * kPickerRowHeight * k, inner, kPickerRowHeight * k));
    out.cancel = CGRectMake(out.panel.origin.x, CGRectGetMaxY(out.panel) - kButtonHeight * k, width, kButtonHeight * k);
    return out;
}

void PeerPicker::draw(OverlayCanvas& canvas, CGSize window, float scale)
{
    // targetAt() and the rectangle getters convert the scale the same way; a change here alone
    // would part the drawn rows from the touched ones.
    scale = Overlay::panelScale(scale);
    const float k = scale > 0 ? scale : 1;
    const Fonts& f = fonts(scale);
    const Layout l = layout(window, scale);
    auto centred = [&](const Font* font, const std::string& text, const CGRect& box, uint32_t color) {
        if (!font) return;
        const float lineHeight = float(font->lineHeight());
        canvas.text(*font, text,
                    CGRectMake(box.origin.x + 4 * k, box.origin.y + std::round((box.size.height - lineHeight) / 2),
                               box.size.width - 8 * k, lineHeight),
                    kTextAlignmentCenter, color);
    };
    namespace st = overlay_style;
    canvas.fill(CGRectMake(0, 0, window.width, window.height), st::kVeil);
    canvas.roundedRect(l.panel, st::kCorner * 1.5f * k, st::kPanel, st::kOutline * k, st::kInk);
    if (f.title) canvas.text(*f.title, kTitle, l.title, kTextAlignmentCenter, st::kPanelTitle);
    canvas.roundedRect(l.list, st::kCorner * k, st::kRow, st::kOutline * 0.5f * k, st::kInk);
    // Also what shows when the delegate supplied no session and the list is empty.
    if (l.rows.empty()) centred(f.note.get(), kSearching, l.list, st::kText);
    for (std::size_t i = 0; i < l.rows.size(); ++i) {
        const CGRect& r = l.rows[i];
        // Row numbers start at 0 and kCancel and kNothing are negative, so one pressed value tells
        // all three apart.
        const bool lit = int(i) == press_.pressed();
        canvas.roundedRect(insetRect(r, 2 * k, 2 * k), st::kCorner * 0.75f * k, lit ? st::kRowLit : st::kPanel,
                           st::kOutline * 0.5f * k, st::kInk);
        centred(f.row.get(), titleForRow(int(i)), r, st::kText);
    }
    const bool lit = press_.pressed() == kCancel;
    // The slab is drawn smaller than its touch area: at scale 1 it is inset by 20 across and 4
    // down, while the whole bottom strip of the panel takes the tap.
    canvas.roundedRect(insetRect(l.cancel, kInset * 4 * k, kInset * 0.8f * k), st::kCorner * k,
                       lit ? st::kButtonCoolLit : st::kButtonCool, st::kOutline * k, st::kInk, lit ? 0.0f : 0.22f);
    if (f.cancel) {
        const float lineHeight = float(f.cancel->lineHeight());
        overlayOutlinedText(canvas, *f.cancel, kCancelTitle,
                            CGRectMake(l.cancel.origin.x + 4 * k,
                                       l.cancel.origin.y + std::round((l.cancel.size.height - lineHeight) / 2),
                                       l.cancel.size.width - 8 * k, lineHeight),
                            kTextAlignmentCenter, st::kButtonText, k);
    }
}

// ---- Touches

int PeerPicker::targetAt(CGPoint point) const
{
    const Layout l = layout(Overlay::windowSize(), Overlay::panelScale(Overlay::scale()));
    if (CGRectContainsPoint(l.cancel, point)) return kCancel;
    for (std::size_t i = 0; i < l.rows.size(); ++i)
        if (CGRectContainsPoint(l.rows[i], point)) return int(i);
    return kNothing;
}

CGRect PeerPicker::cancelButtonRectInWindow() const
{
    return isVisible() ? layout(Overlay::windowSize(), Overlay::panelScale(Overlay::scale())).cancel : CGRectZero;
}

CGRect PeerPicker::rowRectInWindow(int row) const
{
    if (!isVisible()) return CGRectZero;
    const Layout l = layout(Overlay::windowSize(), Overlay::panelScale(Overlay::scale()));
    return row >= 0 && row < int(l.rows.size()) ? l.rows[std::size_t(row)] : CGRectZero;
}

bool PeerPicker::click(const CGRect& r)
{
    // The rectangle getters answer CGRectZero for a hidden picker or a row not shown, which ends
    // here as false.
    if (r.size.width <= 0) return false;
    const CGPoint centre = CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
    // Sent through the overlay's routing rather than straight to touchBegan(), so the tap takes
    // the path of a real one. True means only that it was sent: pick() may still ignore it.
    Overlay::routeTouch(TouchPhase::Began, kClickTouchId, centre);
    Overlay::routeTouch(TouchPhase::Ended, kClickTouchId, centre);
    return true;
}

bool PeerPicker::clickCancel() { return click(cancelButtonRectInWindow()); }

bool PeerPicker::clickRow(int row) { return click(rowRectInWindow(row)); }

void PeerPicker::touchBegan(uint64_t id, CGPoint point) { press_.began(id, targetAt(point)); }

void PeerPicker::touchMoved(uint64_t id, CGPoint point) { press_.moved(id, targetAt(point)); }

void PeerPicker::touchEnded(uint64_t id, CGPoint point)
{
    const int under = press_.ended(id, targetAt(point));
    // kNothing, -1, passes both tests, so such a release has no effect.
    if (under == kCancel)
        cancel();
    else if (under >= 0)
        pick(under);
}

void PeerPicker::touchCancelled(uint64_t id) { press_.cancelled(id); }

}  // namespace host
