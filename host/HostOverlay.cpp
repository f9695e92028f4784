/*
 * Keeps one process-wide stack of panels, paints it in software into an RGBA image and decides for
 * each touch whether a panel or the engine gets it. A touch is bound to a panel when it begins,
 * and its later phases follow that binding without a new hit test. Changes to the stack or to a
 * pressed target raise a generation counter, which tells a reader that an image composed earlier
 * is out of date. Panel callbacks may add or remove panels, so the code holds references and
 * settles its own state before it calls them.
 */
#include "HostOverlay.h"

#include "HostDevice.h"
#include "HostGL.h"
#include "HostText.h"
#include "RunLoop.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace host {

namespace {

// `captured` maps a touch id to the panel that took its beginning, and each entry keeps that panel
// alive. `deliveryDepth` counts beginTouchDelivery calls not yet matched by an end.
struct State {
    std::vector<RefPtr<OverlayPanel>> panels;  // bottom first
    std::map<uint64_t, RefPtr<OverlayPanel>> captured;
    uint64_t generation = 1;
    int deliveryDepth = 0;
    bool cancelPending = false;
};

State& state()
{
    static State s;
    return s;
}

// Searches from the top down, so of several modal panels the uppermost wins. routeTouch asks here
// before any hit test: a non-modal panel above a modal one gets no new touches.
OverlayPanel* topModal()
{
    auto& panels = state().panels;
    for (auto it = panels.rbegin(); it != panels.rend(); ++it)
        if ((*it)->isModal()) return it->get();
    return nullptr;
}

// During a delivery this only leaves a note; the endTouchDelivery that brings the depth back to 0
// calls it again to do the work.
void cancelEngineTouches()
{
    State& s = state();
    if (s.deliveryDepth > 0) {
        s.cancelPending = true;
        return;
    }
    // Cleared before the call: if cancelAll brackets its own work with begin and endTouchDelivery,
    // a flag still set would start a second cancel from inside the first.
    s.cancelPending = false;
    TouchInput::cancelAll(RunLoop::main().now());
}

}  // namespace

// ---------------------------------------------------------------------------

int OverlayCanvas::width() const { return image_.width; }
int OverlayCanvas::height() const { return image_.height; }

void OverlayCanvas::blend(int x, int y, uint32_t color, int coverage)
{
    if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return;
    // Alpha 0x99 (153) at coverage 128 gives 153 * 128 / 255 = 76. A product that rounds down to 0
    // leaves the pixel as it was.
    const int sa = int(color & 0xFF) * coverage / 255;
    if (sa <= 0) return;
    uint8_t* d = image_.rgba.data() + (std::size_t(y) * image_.width + x) * 4;
    // Straight (not premultiplied) alpha, source over destination.
    const int da = d[3];
    // The resulting alpha, by which the weighted colours are divided below. Over an empty pixel
    // (da 0) it equals sa, so the source colour is stored undimmed; over an opaque one, sa 128
    // gives 128 + 127 = 255 and the colours mix about half and half.
    const int oa = sa + da * (255 - sa) / 255;
    if (oa <= 0) return;
    const int src[3] = {int(color >> 24), int((color >> 16) & 0xFF), int((color >> 8) & 0xFF)};
    for (int c = 0; c < 3; ++c) d[c] = uint8_t((src[c] * sa + d[c] * da * (255 - sa) / 255) / oa);
    d[3] = uint8_t(oa);
}

void OverlayCanvas::roundedRect(const CGRect& rect, float radius, uint32_t fill, float outline, uint32_t outlineColor,
                                float shadeShare)
{
    const float x0 = CGRectGetMinX(rect), y0 = CGRectGetMinY(rect);
    const float x1 = CGRectGetMaxX(rect), y1 = CGRectGetMaxY(rect);
    // Written as a negated test so that a NaN edge is refused along with an empty or reversed
    // rectangle.
    if (!(x1 > x0 && y1 > y0)) return;
    // At most half the shorter side: a 100 by 40 rectangle asked for radius 30 gets 20. A larger
    // radius would cross the bounds of the clamps in `distance`, which std::clamp does not allow.
    const float r = std::clamp(radius, 0.0f, std::min(x1 - x0, y1 - y0) / 2);
    // the shade: the fill's colour a fifth darker
    const uint32_t shade = ((uint32_t((fill >> 24) * 4 / 5) << 24) | (uint32_t(((fill >> 16) & 0xFF) * 4 / 5) << 16) |
                            (uint32_t(((fill >> 8) & 0xFF) * 4 / 5) << 8) | (fill & 0xFF));
    // With top 10, bottom 50 and a share of 0.25 the shade starts at 40; rows whose centre is at
    // or below that take the darker colour.
    const float shadeTop = y1 - (y1 - y0) * std::clamp(shadeShare, 0.0f, 1.0f);
    // Signed distance from the rounded outline, negative inside.
    auto distance = [&](float px, float py) {
        // The nearest point of the rectangle drawn in by r on each side. Near a corner that is the
        // centre of the corner's arc, which makes the rounding; within the inner rectangle the
        // result is a flat -r.
        const float cx = std::clamp(px, x0 + r, x1 - r), cy = std::clamp(py, y0 + r, y1 - r);
        const float dx = px - cx, dy = py - cy;
        const float outside = std::sqrt(dx * dx + dy * dy) - r;
        return outside;
    };
    // Widened by a pixel to take in the partly covered rim, then cut to the image.
    const int ix0 = std::max(0, int(std::floor(x0)) - 1), iy0 = std::max(0, int(std::floor(y0)) - 1);
    const int ix1 = std::min(image_.width, int(std::ceil(x1)) + 1), iy1 = std::min(image_.height, int(std::ceil(y1)) + 1);
    for (int y = iy0; y < iy1; ++y)
        for (int x = ix0; x < ix1; ++x) {
            const float d = distance(float(x) + 0.5f, float(y) + 0.5f);
            // Coverage falls over one pixel across the edge: full at d = -0.5, half at 0, none at
            // 0.5.
            const float shape = std::clamp(0.5f - d, 0.0f, 1.0f);
            if (shape <= 0) continue;
            // The same ramp moved inward by the outline's width: for an outline of 2, half at d =
            // -2 and full at -2.5.
            const float inner = outline > 0 ? std::clamp(0.5f - (d + outline), 0.0f, 1.0f) : shape;
            // The outline colour is laid over the whole shape and the fill on top of it, which
            // leaves no gap between their soft edges. A see-through fill therefore shows the
            // outline colour beneath it.
            if (outline > 0) blend(x, y, outlineColor, int(std::lround(shape * 255)));
            const uint32_t colour = float(y) + 0.5f >= shadeTop ? shade : fill;
            if (inner > 0) blend(x, y, colour, int(std::lround(inner * 255)));
        }
}

std::shared_ptr<Font> overlayFont(float pixelSize)
{
    std::shared_ptr<Font> font = Font::find(overlay_style::kFace, pixelSize);
    return font ? font : Font::find("Helvetica-Bold", pixelSize);
}

void overlayOutlinedText(OverlayCanvas& canvas, const Font& font, const std::string& utf8, const CGRect& box,
                         int alignment, uint32_t color, float scale)
{
    // the outline: the text laid in ink at eight offsets around it
    const float d = std::max(1.0f, std::round(1.5f * (scale > 0 ? scale : 1)));
    // Each copy moves its box along with the text, so the ink can reach d pixels outside `box`. At
    // scale 1, d is 2; at scale 2 it is 3.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy)
                canvas.text(font, utf8, offsetRect(box, float(dx) * d, float(dy) * d), alignment, overlay_style::kInk);
    // Last, or the ink copies would cover the letters.
    canvas.text(font, utf8, box, alignment, color);
}

void OverlayCanvas::fill(const CGRect& rect, uint32_t color)
{
    // The edges are rounded rather than the width, so rectangles sharing an edge neither overlap
    // nor leave a gap: 0 to 10.4 and 10.4 to 20 both meet at 10.
    const int x0 = std::max(0, int(std::lround(CGRectGetMinX(rect))));
    const int y0 = std::max(0, int(std::lround(CGRectGetMinY(rect))));
    const int x1 = std::min(image_.width, int(std::lround(CGRectGetMaxX(rect))));
    const int y1 = std::min(image_.height, int(std::lround(CGRectGetMaxY(rect))));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) blend(x, y, color, 255);
}

void OverlayCanvas::frame(const CGRect& r, float t, uint32_t color)
{
    fill(CGRectMake(r.origin.x, r.origin.y, r.size.width, t), color);
    fill(CGRectMake(r.origin.x, CGRectGetMaxY(r) - t, r.size.width, t), color);
    // The sides stop short of the top and bottom strips; overlapping corners would be blended
    // twice and show with a see-through colour.
    fill(CGRectMake(r.origin.x, r.origin.y + t, t, r.size.height - 2 * t), color);
    fill(CGRectMake(CGRectGetMaxX(r) - t, r.origin.y + t, t, r.size.height - 2 * t), color);
}

void OverlayCanvas::text(const Font& font, const std::string& utf8, const CGRect& box, int alignment, uint32_t color)
{
    const int x0 = int(std::lround(box.origin.x)), y0 = int(std::lround(box.origin.y));
    const int w = int(std::lround(box.size.width)), h = int(std::lround(box.size.height));
    if (w <= 0 || h <= 0 || utf8.empty()) return;
    // The font draws into a mask of the box's own size, with the origin at its corner. blend then
    // shifts it into place and drops what falls off the image.
    std::vector<uint8_t> coverage(std::size_t(w) * h, 0);
    font.draw(utf8, float(w), float(h), alignment, coverage.data(), w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (const int c = coverage[std::size_t(y) * w + x]) blend(x0 + x, y0 + y, color, c);
}

// ---------------------------------------------------------------------------

void Overlay::addPanel(OverlayPanel* panel)
{
    if (!panel || isShowing(panel)) return;
    auto& panels = state().panels;
    // The first panel of a strictly higher level, so equals go on top: with levels 0, 0, 1 shown,
    // a new 0 lands third and a new 1 last.
    const auto above =
        std::find_if(panels.begin(), panels.end(), [&](const auto& p) { return p->level() > panel->level(); });
    panels.emplace(above, panel);
    ++state().generation;
    if (panel->isModal()) cancelEngineTouches();
}

void Overlay::removePanel(OverlayPanel* panel)
{
    State& s = state();
    // The list may own the last reference; the panel must outlive its erasure to be told of it
    // below.
    RefPtr<OverlayPanel> hold(panel);
    auto it = std::find_if(s.panels.begin(), s.panels.end(), [&](const auto& p) { return p.get() == panel; });
    if (it == s.panels.end()) return;
    s.panels.erase(it);
    // Touches the panel had taken are forgotten without a touchCancelled, and routeTouch answers
    // false to their later phases.
    for (auto c = s.captured.begin(); c != s.captured.end();) {
        if (c->second.get() == panel) c = s.captured.erase(c);
        else ++c;
    }
    ++s.generation;
    // Last, when list, captures and generation already agree, so the panel may add or remove
    // others from here.
    panel->removedFromOverlay();
}

bool Overlay::isShowing(const OverlayPanel* panel)
{
    for (const auto& p : state().panels)
        if (p.get() == panel) return true;
    return false;
}

std::size_t Overlay::panelCount() { return state().panels.size(); }

// The pointers are not retained: one is good only while something else, such as the stack, holds
// its panel.
std::vector<OverlayPanel*> Overlay::panels()
{
    std::vector<OverlayPanel*> shown;
    for (const auto& p : state().panels) shown.push_back(p.get());
    return shown;
}
bool Overlay::isModal() { return topModal() != nullptr; }
void Overlay::setNeedsDisplay() { ++state().generation; }
uint64_t Overlay::generation() { return state().generation; }

ScreenMapping Overlay::mapping()
{
    if (GLDisplay* display = GLDisplay::shared()) return display->mapping();
    // No window: one the size of the device surface, turned as it would be.
    const CGSize view = screenBounds().size;
    const int orientation = statusBarOrientation();
    const bool landscape = orientation == 3 || orientation == 4;
    // Orientations 3 and 4 lie on their side: a 320 by 480 surface gets a 480 by 320 window.
    const CGSize window = landscape ? CGSizeMake(view.height, view.width) : view;
    return ScreenMapping(orientation, window, view);
}

CGSize Overlay::windowSize()
{
    if (GLDisplay* display = GLDisplay::shared())
        return CGSizeMake(float(display->windowWidth()), float(display->windowHeight()));
    const CGRect content = mapping().contentRect();
    return content.size;
}

float Overlay::scale() { return mapping().scale(); }

float Overlay::panelScale(float scale)
{
    const CGSize view = screenBounds().size;
    // Judged by the shorter side, so turning the surface changes nothing: 768 by 1024 turns 1.5
    // into 3, 320 by 480 keeps 1.5.
    return std::min(view.width, view.height) >= 768 ? scale * 2 : scale;
}

bool Overlay::compose(PixelImage& image, int windowWidth, int windowHeight, float scale)
{
    State& s = state();
    if (s.panels.empty()) return false;
    image.width = windowWidth;
    image.height = windowHeight;
    image.rgba.assign(std::size_t(windowWidth) * windowHeight * 4, 0);
    OverlayCanvas canvas(image);
    // A panel may close itself while painting: paint over a snapshot.
    const std::vector<RefPtr<OverlayPanel>> panels = s.panels;
    // The snapshot's references also keep a closed panel alive; one closed by an earlier panel's
    // draw is still painted this time.
    for (const auto& p : panels) p->draw(canvas, CGSizeMake(float(windowWidth), float(windowHeight)), scale);
    return true;
}

bool Overlay::routeTouch(TouchPhase phase, uint64_t id, CGPoint windowPoint)
{
    State& s = state();
    auto it = s.captured.find(id);
    if (phase == TouchPhase::Began) {
        // A repeated beginning of a captured touch is swallowed, and its panel is not told again.
        if (it != s.captured.end()) return true;
        OverlayPanel* panel = topModal();
        if (!panel) {
            const CGSize window = windowSize();
            const float k = scale();
            for (auto p = s.panels.rbegin(); p != s.panels.rend() && !panel; ++p)
                if ((*p)->containsWindowPoint(windowPoint, window, k)) panel = p->get();
        }
        if (!panel) return false;
        RefPtr<OverlayPanel> hold(panel);
        // Captured before the panel hears of it: if touchBegan removes the panel, removePanel
        // finds this entry and drops it.
        s.captured[id] = panel;
        panel->touchBegan(id, windowPoint);
        return true;
    }
    // A touch that no panel took at its beginning stays the engine's, even when it slides onto a
    // panel.
    if (it == s.captured.end()) return false;
    RefPtr<OverlayPanel> panel = it->second;
    // Erased before the callback, which may remove the panel or change the map and leave `it`
    // dangling. The copy above keeps the panel alive.
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) s.captured.erase(it);
    switch (phase) {
    case TouchPhase::Moved:
    case TouchPhase::Stationary: panel->touchMoved(id, windowPoint); break;
    case TouchPhase::Ended: panel->touchEnded(id, windowPoint); break;
    case TouchPhase::Cancelled: panel->touchCancelled(id); break;
    case TouchPhase::Began: break;
    }
    return true;
}

void Overlay::beginTouchDelivery() { ++state().deliveryDepth; }

void Overlay::endTouchDelivery()
{
    State& s = state();
    // A reset during a delivery has already put the depth at 0. Going to -1 would make the next
    // delivery count as none, and a cancel would run in its midst.
    if (s.deliveryDepth > 0) --s.deliveryDepth;
    if (s.deliveryDepth == 0 && s.cancelPending) cancelEngineTouches();
}

void Overlay::reset()
{
    State& s = state();
    s.captured.clear();
    // Panels may hold others through their delegates: let go after the list is empty.
    std::vector<RefPtr<OverlayPanel>> panels;
    // Swapped out first, so removedFromOverlay sees an empty stack, and a panel added from there
    // survives the reset.
    panels.swap(s.panels);
    s.deliveryDepth = 0;
    s.cancelPending = false;
    ++s.generation;
    for (const auto& p : panels) p->removedFromOverlay();
}

// ---- A pressed target

void OverlayPress::began(uint64_t id, int target)
{
    if (tracking_) return;
    tracking_ = true;
    id_ = id;
    // May be `none`: tracking is kept apart from the target, so a finger that starts beside the
    // buttons can still slide onto one.
    pressed_ = target;
    Overlay::setNeedsDisplay();
}

void OverlayPress::moved(uint64_t id, int target)
{
    if (!tracking_ || id != id_ || target == pressed_) return;
    pressed_ = target;
    Overlay::setNeedsDisplay();
}

int OverlayPress::ended(uint64_t id, int target)
{
    if (!tracking_ || id != id_) return none_;
    tracking_ = false;
    pressed_ = none_;
    Overlay::setNeedsDisplay();
    // The target under the release counts, not the first one pressed: down on 1 and up on 2 gives
    // 2.
    return target;
}

void OverlayPress::cancelled(uint64_t id)
{
    if (!tracking_ || id != id_) return;
    tracking_ = false;
    pressed_ = none_;
    Overlay::setNeedsDisplay();
}

void OverlayPress::reset()
{
    tracking_ = false;
    pressed_ = none_;
}

}  // namespace host
