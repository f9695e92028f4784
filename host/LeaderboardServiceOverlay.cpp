// The service's panels on the host overlay drawn over the GL view: the
// achievement banner and the dashboard with its "Done" button. The overlay
// draws them; the service says what to show and when.

#include "LeaderboardService.h"

#include "HostOverlay.h"
#include "HostText.h"
#include "RunLoop.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace host {

namespace {

// Sizes in device points; the window shows them at its scale. The banner
// is as wide as a phone screen less its left 200 points (the race's pause
// button and clock, whose six digits end near x 150).
constexpr float kBannerHeight = 34;
constexpr float kBannerWidth = 280;
constexpr float kBannerTextSize = 14;
constexpr float kBannerSmallestTextSize = 9;
constexpr float kPadding = 10;
constexpr float kHeadingSize = 15;
constexpr float kRowSize = 12;   // capitals about 9 points tall
constexpr float kRowHeight = 15;
constexpr float kValueWidth = 52;  // the right-hand value's room in a row
constexpr float kDoneWidth = 90;
constexpr float kDoneHeight = 30;
constexpr int kBoardColumns = 3;        // one per location
constexpr int kAchievementColumns = 3;

// The game's look (overlay_style): the menus' dark sky, white headings in
// the titles' face with their ink outline, gold best times, the menus'
// orange slab for Done.
constexpr uint32_t kBannerFill = 0x1F2D4AEE;
constexpr uint32_t kBannerText = 0xFFFFFFFF;
constexpr uint32_t kSheet = 0x1F2D4AFF;
constexpr uint32_t kHeading = 0xFFFFFFFF;
constexpr uint32_t kRowText = 0xFBF3DFFF;
constexpr uint32_t kBest = 0xF7C531FF;
constexpr uint32_t kLocked = 0x9AA1ABFF;

float pointScale(float scale) { return scale > 0 ? scale : 1; }

// The service keeps its panels as plain objects; they are always overlay panels.
void removeShown(const RefPtr<Object>& panel)
{
    auto* p = static_cast<OverlayPanel*>(panel.get());
    if (p && Overlay::isShowing(p)) Overlay::removePanel(p);
}

// The banner in the window's top right corner; it takes no touches. A long
// text is set smaller to fit it.
class BannerPanel : public OverlayPanel {
public:
    std::string text;
    bool containsWindowPoint(CGPoint, CGSize, float) const override { return false; }
    void draw(OverlayCanvas& canvas, CGSize window, float scale) override
    {
        scale = Overlay::panelScale(scale);
        const float k = pointScale(scale);
        const CGRect strip = LeaderboardService::bannerRectInWindow(window, scale);
        canvas.fill(strip, kBannerFill);
        const uint32_t ink = overlay_style::kInk;
        canvas.fill(CGRectMake(strip.origin.x, strip.size.height - 2 * k, strip.size.width, 2 * k), ink);
        canvas.fill(CGRectMake(strip.origin.x, 0, 2 * k, strip.size.height), ink);
        const float inner = strip.size.width - 2 * kPadding * k;
        if (text != fittedText_ || k != fittedScale_) {
            fittedText_ = text;
            fittedScale_ = k;
            font_ = overlayFont(kBannerTextSize * k);
            const float width = font_ ? float(font_->measure(text).width) : 0.0f;
            if (width > inner) {
                const float fitting = std::floor(kBannerTextSize * k * inner / width);
                font_ = overlayFont(std::max(kBannerSmallestTextSize * k, fitting));
            }
        }
        if (!font_) return;
        const float line = float(font_->lineHeight());
        canvas.text(*font_, text,
                    CGRectMake(strip.origin.x + kPadding * k, std::round((strip.size.height - line) / 2), inner, line),
                    kTextAlignmentCenter, kBannerText);
    }

private:
    std::shared_ptr<Font> font_;
    std::string fittedText_;
    float fittedScale_ = 0;
};

// The whole window: the tracks' best texts by location, the achievements and
// "Done". Modal: the game under it gets no touches while it is up.
class DashboardPanel : public OverlayPanel {
public:
    LeaderboardService::DashboardContent content;
    std::function<void()> done;  // "Done" was tapped

    static CGRect doneRect(CGSize window, float scale)
    {
        const float k = pointScale(scale);
        return CGRectMake(std::round((window.width - kDoneWidth * k) / 2),
                          window.height - (kDoneHeight + kPadding) * k, kDoneWidth * k, kDoneHeight * k);
    }

    bool isModal() const override { return true; }
    bool containsWindowPoint(CGPoint, CGSize, float) const override { return true; }
    void draw(OverlayCanvas& canvas, CGSize window, float scale) override
    {
        scale = Overlay::panelScale(scale);
        const float k = pointScale(scale);
        loadFonts(k);
        canvas.fill(CGRectMake(0, 0, window.width, window.height), kSheet);
        if (!heading_ || !row_) return;
        const float inner = window.width - 2 * kPadding * k;
        float y = kPadding * k;
        y = headingAt(canvas, "Leaderboards", y, inner, k);
        y = grid(canvas, content.leaderboards, kBoardColumns, y, inner, k, false);
        y = headingAt(canvas, "Achievements", y + kPadding * k / 2, inner, k);
        grid(canvas, content.achievements, kAchievementColumns, y, inner, k, true);

        const CGRect button = doneRect(window, scale);
        namespace st = overlay_style;
        canvas.roundedRect(button, st::kCorner * k, pressed_ ? st::kButtonLit : st::kButton, st::kOutline * k, st::kInk,
                           pressed_ ? 0.0f : 0.22f);
        const float line = float(heading_->lineHeight());
        overlayOutlinedText(canvas, *heading_, "Done",
                            CGRectMake(button.origin.x, button.origin.y + std::round((button.size.height - line) / 2),
                                       button.size.width, line),
                            kTextAlignmentCenter, st::kButtonText, k);
    }
    void touchBegan(uint64_t id, CGPoint point) override
    {
        if (tracking_) return;
        tracking_ = true;
        touch_ = id;
        setPressed(onDone(point));
    }
    void touchMoved(uint64_t id, CGPoint point) override
    {
        if (tracking_ && id == touch_) setPressed(onDone(point));
    }
    void touchEnded(uint64_t id, CGPoint point) override
    {
        if (!tracking_ || id != touch_) return;
        tracking_ = false;
        setPressed(false);
        if (onDone(point) && done) done();
    }
    void touchCancelled(uint64_t id) override
    {
        if (!tracking_ || id != touch_) return;
        tracking_ = false;
        setPressed(false);
    }

private:
    bool onDone(CGPoint point) const
    {
        return CGRectContainsPoint(doneRect(Overlay::windowSize(), Overlay::panelScale(Overlay::scale())), point);
    }
    void setPressed(bool pressed)
    {
        if (pressed == pressed_) return;
        pressed_ = pressed;
        Overlay::setNeedsDisplay();
    }
    void loadFonts(float k)
    {
        if (fontScale_ == k && heading_) return;
        fontScale_ = k;
        heading_ = overlayFont(kHeadingSize * k);
        row_ = Font::find("Helvetica", kRowSize * k);
    }
    float headingAt(OverlayCanvas& canvas, const std::string& text, float y, float width, float k)
    {
        const float line = float(heading_->lineHeight());
        overlayOutlinedText(canvas, *heading_, text, CGRectMake(kPadding * k, y, width, line), kTextAlignmentCenter,
                            kHeading, k);
        return y + line + 2 * k;
    }
    // Rows filled column by column (a location's tracks stay together): the
    // title on the left, the best text or the achievement's state on the right.
    float grid(OverlayCanvas& canvas, const std::vector<LeaderboardService::DashboardRow>& rows, int columns,
               float top, float width, float k, bool achievements)
    {
        if (rows.empty()) return top;
        const int perColumn = int((rows.size() + std::size_t(columns) - 1) / std::size_t(columns));
        const float columnWidth = width / float(columns);
        const float rowHeight = kRowHeight * k;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int column = int(i) / perColumn;
            const int line = int(i) % perColumn;
            const CGRect box = CGRectMake(kPadding * k + columnWidth * float(column) + 2 * k,
                                          top + rowHeight * float(line), columnWidth - 14 * k, rowHeight);
            const auto& row = rows[i];
            const bool shown = !row.text.empty();
            // the title keeps clear of the value on its right
            const CGRect titleBox = CGRectMake(box.origin.x, box.origin.y, box.size.width - kValueWidth * k, box.size.height);
            canvas.text(*row_, row.title, titleBox, kTextAlignmentLeft, achievements && !shown ? kLocked : kRowText);
            // The value in its room, on one line: a best text of any length
            // (the file bounds it only by its size) is cut there with an
            // ellipsis, so only what shows is measured.
            const float valueWidth = kValueWidth * k;
            const CGRect valueBox = CGRectMake(CGRectGetMaxX(box) - valueWidth, box.origin.y, valueWidth, box.size.height);
            const std::string value = achievements ? (shown ? "Unlocked" : "Locked") : (shown ? row.text : "-");
            canvas.text(*row_, row_->cutToWidth(value, valueWidth), valueBox, kTextAlignmentRight, shown ? kBest : kLocked);
        }
        return top + rowHeight * float(perColumn);
    }

    std::shared_ptr<Font> heading_, row_;
    float fontScale_ = 0;
    bool tracking_ = false;
    bool pressed_ = false;
    uint64_t touch_ = 0;
};

}  // namespace

void LeaderboardService::overlayShowBanner(const std::string& text, double seconds)
{
    // A banner already up shows the new text for the full time again.
    if (!bannerPanel_) bannerPanel_ = autoreleased(new BannerPanel);
    auto* banner = static_cast<BannerPanel*>(bannerPanel_.get());
    banner->text = text;
    if (!Overlay::isShowing(banner)) Overlay::addPanel(banner);
    Overlay::setNeedsDisplay();
    if (bannerTimer_) RunLoop::main().removeTimer(bannerTimer_);
    bannerTimer_ = RunLoop::main().addTimer(seconds, false, [this] {
        bannerTimer_ = 0;
        removeShown(bannerPanel_);
    });
}

void LeaderboardService::overlayShowDashboard(const DashboardContent& content)
{
    auto* panel = new DashboardPanel;
    dashboardPanel_ = panel;
    panel->release();  // the RefPtr holds the one reference
    panel->content = content;
    // Closed on the next pass, not inside the overlay's touch delivery.
    panel->done = [this] { deliver([](LeaderboardService& self) { self.closeDashboard(); }); };
    Overlay::addPanel(panel);
}

void LeaderboardService::overlayHideDashboard()
{
    removeShown(dashboardPanel_);
    dashboardPanel_ = nullptr;
}

void LeaderboardService::overlayTeardown()
{
    if (bannerTimer_) RunLoop::main().removeTimer(bannerTimer_);
    bannerTimer_ = 0;
    removeShown(bannerPanel_);
    bannerPanel_ = nullptr;
    overlayHideDashboard();
}

CGRect LeaderboardService::dashboardDoneRectInWindow() const
{
    if (!dashboardPanel_ || !Overlay::isShowing(static_cast<OverlayPanel*>(dashboardPanel_.get()))) return CGRectZero;
    return DashboardPanel::doneRect(Overlay::windowSize(), Overlay::panelScale(Overlay::scale()));
}

CGRect LeaderboardService::bannerRectInWindow(CGSize window, float panelScale)
{
    const float k = pointScale(panelScale);
    const float width = std::min(window.width, kBannerWidth * k);
    return CGRectMake(window.width - width, 0, width, kBannerHeight * k);
}

bool LeaderboardService::isBannerShowing() const
{
    return bannerPanel_ && Overlay::isShowing(static_cast<OverlayPanel*>(bannerPanel_.get()));
}

}  // namespace host
