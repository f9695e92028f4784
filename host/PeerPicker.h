#pragma once

#include "HostOverlay.h"
#include "PeerSession.h"
#include "RefPtr.h"
#include "RunLoop.h"

#include <memory>
#include <string>
#include <vector>

// The platform's picker of nearby peers, drawn on the host's overlay: a panel
// listing the players found on a session the delegate supplies, a tap on one
// asking it for a connection, and "Cancel". While it is up it takes every
// touch, so the scene under it (the lobby) waits unchanged and goes on when
// the picker closes. Main thread only.
namespace host {

class Font;
class PeerPicker;

class PeerPickerDelegate {
public:
    virtual ~PeerPickerDelegate() = default;
    // The session whose peers are shown (connection type 2: nearby); the
    // picker keeps it until a connection hands it over.
    virtual PeerSession* peerPickerControllerSessionForConnectionType(PeerPicker* picker, int type) = 0;
    virtual void peerPickerControllerDidSelectConnectionType(PeerPicker*, int) {}
    // A connection was made: the session is the delegate's from now on.
    virtual void peerPickerControllerDidConnectPeer(PeerPicker* picker, const std::string& peerID,
                                                    PeerSession* session) = 0;
    virtual void peerPickerControllerDidCancel(PeerPicker* picker) = 0;
};

class PeerPicker : public OverlayPanel {
public:
    static constexpr int kConnectionTypeOnline = 1;
    static constexpr int kConnectionTypeNearby = 2;
    // How often the list is read again from the session while shown.
    static constexpr double kRefreshSeconds = 0.25;
    static constexpr double kConnectTimeoutSeconds = 10;
    // Rows shown at most; more peers than that wait below the last one.
    static constexpr int kVisibleRows = 4;

    static PeerPicker* picker();   // autoreleased
    ~PeerPicker() override;

    PeerPickerDelegate* delegate() const { return delegate_; }
    void setDelegate(PeerPickerDelegate* delegate) { delegate_ = delegate; }   // not retained
    int connectionTypesMask() const { return mask_; }
    void setConnectionTypesMask(int mask) { mask_ = mask; }

    // Puts the picker on the overlay and asks the delegate for its session
    // (only nearby play exists here, so no type is offered to choose).
    void show();
    // Takes the picker off the overlay; the delegate hears nothing.
    void dismiss();
    bool isVisible() const;
    static PeerPicker* visiblePicker();

    PeerSession* session() const { return session_.get(); }
    // A peer never listed: this device's own other session, which the
    // picker's session finds like any other.
    void setHiddenPeer(const std::string& peerID) { hidden_ = peerID; }
    // The peers listed, top first; the one asked for a connection, if any.
    const std::vector<std::string>& peerIDs() const { return peers_; }
    std::string titleForRow(int row) const;
    const std::string& pendingPeer() const { return pending_; }
    // Reads the session's available peers again (a timer does it while shown).
    void refresh();
    // The request to `peerID` was turned down or failed: it can be picked again.
    void connectionFailed(const std::string& peerID);

    // Window rectangles while shown (CGRectZero otherwise), and taps on them.
    CGRect cancelButtonRectInWindow() const;
    CGRect rowRectInWindow(int row) const;
    bool clickCancel();
    bool clickRow(int row);

    bool isModal() const override { return true; }
    bool containsWindowPoint(CGPoint, CGSize, float) const override { return true; }
    void draw(OverlayCanvas& canvas, CGSize window, float scale) override;
    void touchBegan(uint64_t id, CGPoint point) override;
    void touchMoved(uint64_t id, CGPoint point) override;
    void touchEnded(uint64_t id, CGPoint point) override;
    void touchCancelled(uint64_t id) override;
    void removedFromOverlay() override;

private:
    // What a touch is on: the cancel button, a row, or nothing.
    static constexpr int kCancel = -2, kNothing = -1;
    struct Layout {
        CGRect panel = CGRectZero;
        CGRect title = CGRectZero;
        CGRect list = CGRectZero;
        std::vector<CGRect> rows;
        CGRect cancel = CGRectZero;
    };
    struct Fonts {
        float scale = 0;
        std::shared_ptr<Font> title, row, note, cancel;
    };
    PeerPicker() = default;
    Layout layout(CGSize window, float scale) const;
    const Fonts& fonts(float scale) const;
    int targetAt(CGPoint point) const;
    bool click(const CGRect& rect);
    void pick(int row);
    void cancel();
    void stop();

    PeerPickerDelegate* delegate_ = nullptr;
    int mask_ = kConnectionTypeNearby;
    RefPtr<PeerSession> session_;
    std::vector<std::string> peers_;
    std::vector<std::string> names_;
    std::string pending_;
    std::string hidden_;
    double pendingSince_ = 0;
    RunLoop::TimerId refreshTimer_ = 0;
    OverlayPress press_{kNothing};
    mutable Fonts fonts_;
};

}  // namespace host
