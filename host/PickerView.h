#pragma once

#include "HostOverlay.h"
#include "RunLoop.h"

#include <memory>
#include <string>

// A spinning list of rows laid over the GL view, on the host's overlay. Its
// frame is in the GL view's (portrait) points, and it can be turned by
// quarter turns about its centre; the overlay then maps it onto the window
// with the view's own turn, so a picker turned against the view's landscape
// turn shows upright. One finger drags the rows up and down and, released,
// they settle on the row nearest the selection band; a tap on a row selects
// it. Touches that begin on the picker never reach the GL view. Main thread
// only.
namespace host {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView* picker) = 0;
    virtual int numberOfRowsInComponent(PickerView* picker, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::string titleForRow(PickerView* picker, int row, int component) = 0;
    virtual void didSelectRow(PickerView*, int /*row*/, int /*component*/) {}
};

class PickerView : public OverlayPanel {
public:
    // A row's height and a tap's slop in the view's points, and the rows'
    // letters: on a tablet-sized surface twice these, as the host's other
    // panels are (Overlay::panelScale), so the list reads as the phone's.
    static constexpr float kRowHeight = 40;
    static constexpr float kTapSlopPoints = 10;
    static constexpr float kFontPoints = 22;
    float rowHeight() const;
    static constexpr double kSettleSeconds = 0.2;
    static constexpr double kSettleStepSeconds = 1.0 / 60;

    // Autoreleased; `frame` in the GL view's points.
    static PickerView* pickerWithFrame(const CGRect& frame);
    ~PickerView() override;

    const CGRect& frame() const { return frame_; }
    void setFrame(const CGRect& frame) { frame_ = frame; changed(); }
    // Quarter turns clockwise about the centre (a rotation of n * pi / 2).
    int quarterTurns() const { return quarterTurns_; }
    void setQuarterTurns(int n) { quarterTurns_ = ((n % 4) + 4) % 4; changed(); }
    // The nearest quarter turn to an angle in radians.
    void setRotation(float radians);

    PickerViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(PickerViewDataSource* s) { dataSource_ = s; }  // not retained
    PickerViewDelegate* delegate() const { return delegate_; }
    void setDelegate(PickerViewDelegate* d) { delegate_ = d; }  // not retained

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; changed(); }
    // 0xRRGGBBAA.
    uint32_t backgroundColor() const { return background_; }
    void setBackgroundColor(uint32_t c) { background_ = c; changed(); }
    bool showsSelectionIndicator() const { return indicator_; }
    void setShowsSelectionIndicator(bool on) { indicator_ = on; changed(); }

    // Asks the data source again; the selection stays on a row that exists.
    void reloadAllComponents();
    int numberOfRows() const { return rows_; }
    std::string titleForRow(int row) const;
    // -1 only while there are no rows.
    int selectedRowInComponent(int component) const;
    void selectRow(int row, int component, bool animated);

    // Placing on the GL view: the overlay shows it (and feeds it touches)
    // from addToView until removeFromSuperview.
    void addToView();
    void removeFromSuperview();
    bool hasSuperview() const;
    // The visible picker on the view with a row of this title (the top one
    // when several have it), and the row; nullptr when none has it.
    static PickerView* visiblePickerWithRow(const std::string& title, int& row);

    // Where to touch a row on the window (window pixels): the middle of the
    // part of it the picker shows; false when the row does not exist or none
    // of it shows now.
    bool windowPointOfRow(int row, CGPoint& out) const;

    bool containsWindowPoint(CGPoint point, CGSize window, float scale) const override;
    void draw(OverlayCanvas& canvas, CGSize window, float scale) override;
    void touchBegan(uint64_t id, CGPoint point) override;
    void touchMoved(uint64_t id, CGPoint point) override;
    void touchEnded(uint64_t id, CGPoint point) override;
    void touchCancelled(uint64_t id) override;
    void removedFromOverlay() override;

private:
    // The picker's own points (x along the rows, y down the list) <-> window pixels.
    CGPoint localToWindow(CGPoint local) const;
    CGPoint windowToLocal(CGPoint window) const;
    CGPoint localToView(CGPoint local) const;
    float maxOffset() const { return rows_ > 0 ? (rows_ - 1) * rowHeight() : 0; }
    int rowAtLocalY(float y) const;
    void settleTo(int row, bool tellDelegate);
    void stopSettling();
    void changed();

    CGRect frame_ = CGRectZero;
    int quarterTurns_ = 0;
    PickerViewDataSource* dataSource_ = nullptr;
    PickerViewDelegate* delegate_ = nullptr;
    bool hidden_ = false;
    bool opaque_ = false;
    uint32_t background_ = 0;
    bool indicator_ = false;
    int rows_ = 0;
    int selected_ = -1;
    // The list's scroll: row r's centre is at the band's centre plus
    // r * rowHeight() - offset_.
    float offset_ = 0;

    uint64_t touchId_ = 0;
    bool tracking_ = false;
    bool dragged_ = false;
    CGPoint touchStart_ = CGPointZero;
    float offsetAtStart_ = 0;
    RunLoop::TimerId settleTimer_ = 0;
    float settleFrom_ = 0, settleTo_ = 0;
    double settleStart_ = 0;
    std::shared_ptr<class Font> font_;
};

}  // namespace host
