/*
 * Keeps a scrolling list of rows on the overlay, with one scroll offset and one selected row as
 * its state. Touches arrive in window pixels, are turned back into the picker's own points, and
 * either drag the offset or pick a row; both end in a timed settle that moves the offset onto the
 * selected row. Drawing reads the same offset, paints an upright image and maps it pixel by pixel
 * through the forward turn. Row counts come from the last reload, so the data source must be
 * reloaded before rows can be selected or drawn.
 */
#include "PickerView.h"

#include "HostGL.h"
#include "HostText.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

// The game's look (overlay_style): ink letters in the titles' face, the
// chosen row under a band of the menus' lit orange edged in ink.
constexpr uint32_t kRowTextColor = overlay_style::kInk;
// Colours are 0xRRGGBBAA: the mask clears the alpha byte and 0x90 (144 of 255) replaces it, so the
// background shows through the band.
constexpr uint32_t kBandColor = (overlay_style::kButtonLit & 0xFFFFFF00) | 0x90;
constexpr uint32_t kBandEdgeColor = overlay_style::kInk;

// A quarter turn clockwise (y down) applied n times to (dx, dy).
CGPoint turn(CGPoint d, int n)
{
    // With y down, (1, 0) becomes (0, 1), then (-1, 0).
    for (int i = 0; i < n; ++i) d = CGPointMake(-d.y, d.x);
    return d;
}

}  // namespace

PickerView* PickerView::pickerWithFrame(const CGRect& frame)
{
    auto* picker = new PickerView;
    picker->frame_ = frame;
    picker->autorelease();
    return picker;
}

// The settle timer's callback captures this, so it must be gone before the object is.
PickerView::~PickerView() { stopSettling(); }

void PickerView::setRotation(float radians)
{
    setQuarterTurns(int(std::lround(radians / (M_PI / 2))));
}

void PickerView::changed() { Overlay::setNeedsDisplay(); }

float PickerView::rowHeight() const
{
    return kRowHeight * Overlay::panelScale(1);
}

void PickerView::setHidden(bool hidden)
{
    if (hidden_ == hidden) return;
    hidden_ = hidden;
    if (hidden) tracking_ = false;
    changed();
}

void PickerView::reloadAllComponents()
{
    int rows = 0;
    // Without a data source or a component there are no rows, and a negative count is taken as
    // none.
    if (dataSource_ && dataSource_->numberOfComponentsInPickerView(this) > 0)
        rows = std::max(0, dataSource_->numberOfRowsInComponent(this, 0));
    rows_ = rows;
    if (rows_ == 0) {
        selected_ = -1;
    } else {
        // A selection of -1 becomes row 0 once rows exist; row 9 of a list cut to 5 rows becomes
        // row 4.
        selected_ = std::clamp(selected_, 0, rows_ - 1);
    }
    // While a settle or a drag runs, it owns the offset, so a reload then only clamps it to the
    // new length.
    if (!settleTimer_ && !tracking_) offset_ = selected_ > 0 ? selected_ * rowHeight() : 0;
    offset_ = std::clamp(offset_, 0.0f, maxOffset());
    changed();
}

std::string PickerView::titleForRow(int row) const
{
    if (row < 0 || row >= rows_ || !delegate_) return {};
    return const_cast<PickerViewDelegate*>(delegate_)->titleForRow(const_cast<PickerView*>(this), row, 0);
}

int PickerView::selectedRowInComponent(int component) const
{
    if (component != 0 || rows_ == 0) return -1;
    return std::clamp(selected_, 0, rows_ - 1);
}

void PickerView::selectRow(int row, int component, bool animated)
{
    if (component != 0 || row < 0 || row >= rows_) return;
    if (animated) {
        // A selection made by code is not reported to the delegate, animated or not.
        settleTo(row, false);
        return;
    }
    // A settle still running would overwrite the new offset at its next tick.
    stopSettling();
    selected_ = row;
    offset_ = row * rowHeight();
    changed();
}

void PickerView::addToView() { Overlay::addPanel(this); }

PickerView* PickerView::visiblePickerWithRow(const std::string& title, int& row)
{
    PickerView* found = nullptr;
    for (OverlayPanel* panel : Overlay::panels()) {
        auto* picker = dynamic_cast<PickerView*>(panel);
        if (!picker || picker->hidden_) continue;
        for (int r = 0; r < picker->rows_; ++r) {
            if (picker->titleForRow(r) != title) continue;
            // Only the row loop ends here: a match in a later panel replaces this one. Without a
            // match, row keeps the caller's value.
            found = picker;
            row = r;
            break;
        }
    }
    return found;
}

void PickerView::removeFromSuperview() { Overlay::removePanel(this); }

bool PickerView::hasSuperview() const { return Overlay::isShowing(this); }

// ---- Geometry

CGPoint PickerView::localToView(CGPoint local) const
{
    // The turn is about the frame's centre, so a frame that is not square reaches outside itself:
    // at the origin, 200 by 100 and turned once, local (200, 50) lands on (100, 150).
    const CGPoint half = CGPointMake(frame_.size.width / 2, frame_.size.height / 2);
    const CGPoint d = turn(CGPointMake(local.x - half.x, local.y - half.y), quarterTurns_);
    return CGPointMake(frame_.origin.x + half.x + d.x, frame_.origin.y + half.y + d.y);
}

CGPoint PickerView::localToWindow(CGPoint local) const { return Overlay::mapping().viewToWindow(localToView(local)); }

CGPoint PickerView::windowToLocal(CGPoint window) const
{
    const CGPoint view = Overlay::mapping().windowToView(window);
    const CGPoint half = CGPointMake(frame_.size.width / 2, frame_.size.height / 2);
    // The remaining turns of the full circle undo the picker's own: one turn is undone by three,
    // none by none.
    const CGPoint d = turn(CGPointMake(view.x - frame_.origin.x - half.x, view.y - frame_.origin.y - half.y),
                           (4 - quarterTurns_) % 4);
    return CGPointMake(half.x + d.x, half.y + d.y);
}

int PickerView::rowAtLocalY(float y) const
{
    if (rows_ == 0) return -1;
    // The inverse of where draw() puts a row. With height 200, rows of 40 and offset 80, y = 150
    // gives 130, or 3.25 rows, so row 3.
    const float fromCentre = y - frame_.size.height / 2 + offset_;
    const int row = int(std::lround(fromCentre / rowHeight()));
    return row >= 0 && row < rows_ ? row : -1;
}

// The middle of what shows of the row: one the picker's edge cuts is
// touched on its visible part, as a finger would (its own middle may lie on
// the edge, or past it, where a touch misses the picker).
bool PickerView::windowPointOfRow(int row, CGPoint& out) const
{
    if (row < 0 || row >= rows_) return false;
    const float middle = frame_.size.height / 2 + row * rowHeight() - offset_;
    // With height 200, rows of 40 and offset 20, row 3 has its middle at 200, on the edge; its
    // visible part is 180 to 200, so the touch goes to 190.
    const float top = std::max(0.0f, middle - rowHeight() / 2);
    const float bottom = std::min(frame_.size.height, middle + rowHeight() / 2);
    if (bottom - top < 1) return false;
    out = localToWindow(CGPointMake(frame_.size.width / 2, (top + bottom) / 2));
    return true;
}

bool PickerView::containsWindowPoint(CGPoint point, CGSize, float) const
{
    if (hidden_) return false;
    const CGPoint local = windowToLocal(point);
    return local.x >= 0 && local.y >= 0 && local.x < frame_.size.width && local.y < frame_.size.height;
}

// ---- Drawing: the picker is painted upright in its own pixels, then laid
// on the window through the quarter turns of the picker and of the view.

void PickerView::draw(OverlayCanvas& canvas, CGSize, float scale)
{
    if (hidden_ || frame_.size.width <= 0 || frame_.size.height <= 0 || scale <= 0) return;
    const int w = int(std::lround(frame_.size.width * scale)), h = int(std::lround(frame_.size.height * scale));
    if (w <= 0 || h <= 0) return;
    PixelImage local;
    local.width = w;
    local.height = h;
    local.rgba.assign(std::size_t(w) * h * 4, 0);
    OverlayCanvas own(local);
    uint32_t background = background_;
    if (opaque_) background |= 0xFF;
    own.fill(CGRectMake(0, 0, float(w), float(h)), background);
    const float rowH = rowHeight() * scale, centre = h / 2.0f;
    if (indicator_) {
        own.fill(CGRectMake(0, centre - rowH / 2, float(w), rowH), kBandColor);
        // The edge lines lie inside the band and are at least one pixel thick, so they do not
        // vanish at small scales.
        own.fill(CGRectMake(0, centre - rowH / 2, float(w), std::max(1.0f, scale)), kBandEdgeColor);
        own.fill(CGRectMake(0, centre + rowH / 2 - std::max(1.0f, scale), float(w), std::max(1.0f, scale)),
                 kBandEdgeColor);
    }
    const float fontPixels = kFontPoints * Overlay::panelScale(scale);
    // The font is kept between draws and fetched again only when the scale changes its pixel size.
    if (!font_ || font_->pixelSize() != fontPixels) font_ = overlayFont(fontPixels);
    if (font_) {
        const float lineH = float(font_->lineHeight());
        for (int row = 0; row < rows_; ++row) {
            const float y = centre + (row * rowHeight() - offset_) * scale;
            // Rows wholly above or below the image are skipped before the delegate is asked for
            // their titles.
            if (y + rowH / 2 < 0 || y - rowH / 2 > h) continue;
            own.text(*font_, titleForRow(row), CGRectMake(0, std::round(y - lineH / 2), float(w), lineH),
                     kTextAlignmentCenter, kRowTextColor);
        }
    }
    // Each local pixel's centre, turned onto the window.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = local.pixel(x, y);
            if ((c & 0xFF) == 0) continue;
            // The half pixel matters when turned: in a half turn a corner at 0 would land on the
            // far edge, one pixel past the last, while a centre stays inside.
            const CGPoint at = localToWindow(CGPointMake((x + 0.5f) / scale, (y + 0.5f) / scale));
            canvas.blend(int(std::floor(at.x)), int(std::floor(at.y)), c, 255);
        }
    }
}

// ---- Touches

void PickerView::touchBegan(uint64_t id, CGPoint point)
{
    // One finger at a time: a second touch is ignored until the first ends or is cancelled.
    if (tracking_ || rows_ == 0) return;
    stopSettling();
    tracking_ = true;
    dragged_ = false;
    touchId_ = id;
    // Kept in the picker's own points, so that the drag's dy runs along the list whichever way the
    // picker is turned.
    touchStart_ = windowToLocal(point);
    offsetAtStart_ = offset_;
}

void PickerView::touchMoved(uint64_t id, CGPoint point)
{
    if (!tracking_ || id != touchId_) return;
    const CGPoint local = windowToLocal(point);
    const float dy = local.y - touchStart_.y;
    // The slop only delays the start of a drag; once dragged_ is set, moving back near the start
    // still scrolls.
    if (!dragged_ && std::fabs(dy) < kTapSlopPoints * Overlay::panelScale(1)) return;
    dragged_ = true;
    // Measured from the offset at touch-down, not step by step: from 80, a finger moved up by 30
    // gives 110.
    offset_ = std::clamp(offsetAtStart_ - dy, 0.0f, maxOffset());
    changed();
}

void PickerView::touchEnded(uint64_t id, CGPoint point)
{
    if (!tracking_ || id != touchId_) return;
    tracking_ = false;
    if (dragged_) {
        // An offset of 110 with rows of 40 is 2.75 rows, so it settles on row 3. The clamp covers
        // a reload that shortened the list during the drag; with no rows left, settleTo() refuses
        // row 0.
        settleTo(std::clamp(int(std::lround(offset_ / rowHeight())), 0, std::max(0, rows_ - 1)), true);
        return;
    }
    const int row = rowAtLocalY(windowToLocal(point).y);
    if (row >= 0) settleTo(row, true);
}

void PickerView::touchCancelled(uint64_t id)
{
    if (!tracking_ || id != touchId_) return;
    tracking_ = false;
    // A cancelled drag still selects the nearest row, but the delegate is not told; a cancelled
    // tap changes nothing.
    if (dragged_) settleTo(std::clamp(int(std::lround(offset_ / rowHeight())), 0, std::max(0, rows_ - 1)), false);
}

void PickerView::removedFromOverlay()
{
    tracking_ = false;
    stopSettling();
    // The settle may have been stopped halfway, so the rows are put on the selection at once.
    offset_ = selected_ > 0 ? selected_ * rowHeight() : 0;
}

// The selection changes at once; the rows ease onto it on the run loop.
void PickerView::settleTo(int row, bool tellDelegate)
{
    stopSettling();
    if (row < 0 || row >= rows_) return;
    selected_ = row;
    settleFrom_ = offset_;
    settleTo_ = row * rowHeight();
    settleStart_ = RunLoop::main().now();
    if (settleFrom_ != settleTo_) {
        settleTimer_ = RunLoop::main().addTimer(kSettleStepSeconds, true, [this] {
            // Progress comes from the clock rather than a count of ticks, so late ticks do not
            // lengthen the settle.
            const double t = std::min(1.0, (RunLoop::main().now() - settleStart_) / kSettleSeconds);
            // Fast at first, then slowing: at half the time three quarters of the way is done, so
            // 110 to 120 stands at 117.5.
            const double eased = 1 - (1 - t) * (1 - t);
            offset_ = settleFrom_ + float(eased) * (settleTo_ - settleFrom_);
            changed();
            if (t >= 1) stopSettling();
        });
    }
    changed();
    // Told last and before the rows arrive, with the selection and the timer already set, so a
    // delegate that reads the selection or selects another row finds consistent state.
    if (tellDelegate && delegate_) delegate_->didSelectRow(this, row, 0);
}

void PickerView::stopSettling()
{
    if (settleTimer_) RunLoop::main().removeTimer(settleTimer_);
    // Zero stands for no timer; reloadAllComponents() relies on it to know that the rows are at
    // rest.
    settleTimer_ = 0;
}

}  // namespace host
