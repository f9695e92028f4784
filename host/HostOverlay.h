#pragma once

#include "CGGeometry.h"
#include "HostTouch.h"
#include "Object.h"
#include "RefPtr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The host's own panels, drawn over the device surface after it is presented,
// in window space (upright in the window whatever the device's orientation),
// from the presenting context, so the engine's GL state is never touched.
// A panel takes the touches that begin inside it; while a modal panel is up
// it takes every touch, and the touches the engine was following are
// cancelled for the engine. Main thread only.
namespace host {

class Font;
struct PixelImage;
class ScreenMapping;

// Window pixels (RGBA, rows top first) the panels paint on. Colours are
// 0xRRGGBBAA, laid over what is there by their alpha.
class OverlayCanvas {
public:
    explicit OverlayCanvas(PixelImage& image) : image_(image) {}
    int width() const;
    int height() const;
    void fill(const CGRect& rect, uint32_t color);
    // A rectangle's outline `thickness` pixels wide, inside it.
    void frame(const CGRect& rect, float thickness, uint32_t color);
    // Text wrapped inside the box, lines from its top, placed by `alignment`
    // (TextAlignment); nothing outside the box is touched.
    void text(const Font& font, const std::string& utf8, const CGRect& box, int alignment, uint32_t color);
    // One pixel laid over what is there, `coverage` 0-255 scaling its alpha.
    void blend(int x, int y, uint32_t color, int coverage);
    // A rounded rectangle with soft (anti-aliased) edges: `fill` inside an
    // outline `outline` pixels wide (none when 0); the lower part of the
    // fill `shadeShare` of its height darker (the game's one soft shade).
    void roundedRect(const CGRect& rect, float radius, uint32_t fill, float outline, uint32_t outlineColor,
                     float shadeShare = 0);

private:
    PixelImage& image_;
};

// The game's look for the host's panels: its outline ink, its dark-blue
// menu sky, its paper, its orange buttons and its titles' face.
namespace overlay_style {
constexpr uint32_t kInk = 0x2B2233FF;
constexpr uint32_t kVeil = 0x1F2D4A99;        // the menu sky, see-through
constexpr uint32_t kPanel = 0xFBF3DFFF;       // paper
constexpr uint32_t kPanelTitle = 0x2B2233FF;
constexpr uint32_t kText = 0x3A3340FF;
constexpr uint32_t kButton = 0xF4AD3DFF;      // the menu buttons' orange
constexpr uint32_t kButtonLit = 0xFFD66BFF;   // pressed
constexpr uint32_t kButtonCool = 0x5BB8E6FF;  // second choice, rows
constexpr uint32_t kButtonCoolLit = 0x93DCFFFF;
constexpr uint32_t kButtonText = 0xFFFFFFFF;
constexpr uint32_t kRow = 0xEFE4C8FF;         // a list row on the paper
constexpr uint32_t kRowLit = 0xFFD66BFF;
// The titles' face (the bundle's font table names it) and the plain one.
constexpr const char* kFace = "Comic Neue Bold";
// Corner radius and outline, in device points.
constexpr float kCorner = 8;
constexpr float kOutline = 2;
}  // namespace overlay_style

inline CGRect insetRect(const CGRect& r, float dx, float dy)
{
    return CGRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
}
inline CGRect offsetRect(const CGRect& r, float dx, float dy)
{
    return CGRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width, r.size.height);
}

// The titles' face at a pixel size (the plain bold face where the bundle
// lacks it).
std::shared_ptr<Font> overlayFont(float pixelSize);
// Text with the game's dark outline around its letters, as its titles are
// drawn (`scale`: window pixels per device point).
void overlayOutlinedText(OverlayCanvas& canvas, const Font& font, const std::string& utf8, const CGRect& box,
                         int alignment, uint32_t color, float scale);

class OverlayPanel : public Object {
public:
    // Whether the panel takes every touch (and shuts the engine out).
    virtual bool isModal() const { return false; }
    // Panels of a higher level stay over those of a lower one, whichever
    // came first; within a level the later stays on top.
    virtual int level() const { return 0; }
    // Whether a touch beginning at this window point is the panel's.
    virtual bool containsWindowPoint(CGPoint point, CGSize window, float scale) const = 0;
    // Paints the panel; `scale` is window pixels per device point.
    virtual void draw(OverlayCanvas& canvas, CGSize window, float scale) = 0;
    // The panel's touches, in window pixels.
    virtual void touchBegan(uint64_t, CGPoint) {}
    virtual void touchMoved(uint64_t, CGPoint) {}
    virtual void touchEnded(uint64_t, CGPoint) {}
    virtual void touchCancelled(uint64_t) {}
    // Told when the overlay lets go of the panel (removed, or the overlay reset).
    virtual void removedFromOverlay() {}
};

// One finger at a time pressing one of a panel's targets (buttons, rows):
// the touch followed and the target under it, `none` when there is none.
// Every change of what shows pressed asks for a repaint.
class OverlayPress {
public:
    explicit OverlayPress(int none) : none_(none), pressed_(none) {}
    int pressed() const { return pressed_; }
    // A touch beginning on `target`; ignored while another is followed.
    void began(uint64_t id, int target);
    void moved(uint64_t id, int target);
    // The target the followed touch is released on (`none` for any other
    // touch, or a release off every target).
    int ended(uint64_t id, int target);
    void cancelled(uint64_t id);
    // Follows nothing, without a repaint (the panel comes or goes).
    void reset();

private:
    int none_;
    int pressed_;
    bool tracking_ = false;
    uint64_t id_ = 0;
};

class Overlay {
public:
    // Puts a panel on top of those of its level and below any of a higher
    // level (retained while shown); a modal one cancels the engine's touches
    // (after the touch delivery under way, if any).
    static void addPanel(OverlayPanel* panel);
    static void removePanel(OverlayPanel* panel);
    static bool isShowing(const OverlayPanel* panel);
    static std::size_t panelCount();
    // The panels shown, bottom first.
    static std::vector<OverlayPanel*> panels();
    static bool isModal();
    // Asks for the panels to be painted again at the next present.
    static void setNeedsDisplay();
    // Changes each time what the overlay shows may have changed.
    static uint64_t generation();

    // The window's size and the window pixels per device point: the open
    // display's, else what a window for the device surface would be.
    static ScreenMapping mapping();
    static CGSize windowSize();
    static float scale();
    // The scale the host's own panels (alerts, the peer picker, the
    // leaderboard service's sheets) are drawn at from the window's `scale`:
    // on a tablet-sized device surface (768 points or more across) twice
    // it, so they take the share of the window they take on a phone.
    static float panelScale(float scale);

    // Paints every panel, bottom first, into `image` (made the window's size,
    // transparent where no panel paints). False when there is no panel.
    static bool compose(PixelImage& image, int windowWidth, int windowHeight, float scale);

    // Touch delivery (TouchInput): true when the overlay takes this change
    // of the touch `id` (a window point), so the engine must not see it.
    static bool routeTouch(TouchPhase phase, uint64_t id, CGPoint windowPoint);
    // TouchInput tells when it starts and ends handing touches to the engine,
    // so that cancelling the engine's touches waits for the delivery to end.
    static void beginTouchDelivery();
    static void endTouchDelivery();

    // Removes every panel and forgets every touch (tests).
    static void reset();
};

}  // namespace host
