#include "HostDevice.h"
#include "HostGL.h"
#include "HostTouch.h"
#include "PickerView.h"
#include "RefPtr.h"
#include "ReleasePool.h"
#include "RunLoop.h"
#include "host/TouchLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using host::TouchPhase;

struct Rows : host::PickerViewDataSource, host::PickerViewDelegate {
    std::vector<std::string> titles;
    std::vector<int> selected;
    int numberOfComponentsInPickerView(host::PickerView*) override { return 1; }
    int numberOfRowsInComponent(host::PickerView*, int) override { return int(titles.size()); }
    std::string titleForRow(host::PickerView*, int row, int) override { return titles.at(std::size_t(row)); }
    void didSelectRow(host::PickerView*, int row, int) override { selected.push_back(row); }
};

// The landscape window (orientation 3) with a picker laid as the lobby lays
// it: 480 x 160 at (-160, 160) in the view's portrait points, a quarter turn,
// so it covers the window's bottom half (window y 160 to 320).
class PickerViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReleasePool::drain();
        baseline_ = Object::liveObjects();
        host::resetDeviceFacts();
        host::RunLoop::main().reset();
        host::RunLoop::main().setManualClock(true);
        host::TouchInput::reset();
        host::Overlay::reset();
        host::DisplayOptions options;
        options.headless = true;
        std::string error;
        ASSERT_TRUE(host::GLDisplay::open(options, &error)) << error;
        host::setStatusBarOrientation(3);
        host::TouchInput::setDelegate(&engine);
        picker = host::PickerView::pickerWithFrame(CGRectMake(-160, 160, 480, 160));
        picker->setRotation(float(M_PI / 2));
        picker->setDataSource(&rows);
        picker->setDelegate(&rows);
        picker->addToView();
    }
    void TearDown() override
    {
        picker->removeFromSuperview();
        picker = nullptr;
        host::Overlay::reset();
        host::TouchInput::reset();
        host::RunLoop::main().reset();
        host::GLDisplay::close();
        host::resetDeviceFacts();
        ReleasePool::drain();
        EXPECT_EQ(Object::liveObjects(), baseline_) << "an object leaked";
    }
    static void window(TouchPhase phase, CGPoint p)
    {
        host::TouchInput::injectWindow(phase, {{1, p}}, host::RunLoop::main().now());
    }
    static void settle() { host::RunLoop::main().advance(0.5); }

    TouchLog engine;
    Rows rows;
    RefPtr<host::PickerView> picker;
    long baseline_ = 0;
};

TEST_F(PickerViewTest, SelectionIsMinusOneOnlyWithoutRows)
{
    struct Case {
        std::vector<std::string> before;
        int select;
        std::vector<std::string> after;
        int expected;
    } const cases[] = {
        {{}, -1, {}, -1},
        {{"Ada"}, -1, {"Ada"}, 0},
        {{"Ada", "Bo", "Cy"}, 2, {"Ada", "Bo", "Cy"}, 2},
        {{"Ada", "Bo", "Cy"}, 2, {"Ada"}, 0},
        {{"Ada", "Bo"}, 1, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before.size()) + " -> " + std::to_string(c.after.size()));
        rows.titles = c.before;
        picker->reloadAllComponents();
        picker->selectRow(c.select, 0, false);
        rows.titles = c.after;
        picker->reloadAllComponents();
        EXPECT_EQ(picker->selectedRowInComponent(0), c.expected);
        EXPECT_EQ(picker->selectedRowInComponent(1), -1);
    }
}

TEST_F(PickerViewTest, DragSnapsTapSelectsAndTheViewNeverSeesEither)
{
    rows.titles = {"Ada", "Bo", "Cy", "Di"};
    picker->reloadAllComponents();
    CGPoint at = CGPointZero;
    ASSERT_TRUE(picker->windowPointOfRow(0, at));
    EXPECT_NEAR(at.x, 240, 0.5);
    EXPECT_NEAR(at.y, 240, 0.5);
    ASSERT_TRUE(picker->windowPointOfRow(1, at));
    EXPECT_NEAR(at.y, 280, 0.5);

    // Up by 1.6 rows: settles on row 2.
    window(TouchPhase::Began, CGPointMake(240, 300));
    window(TouchPhase::Moved, CGPointMake(240, 270));
    window(TouchPhase::Moved, CGPointMake(240, 236));
    window(TouchPhase::Ended, CGPointMake(240, 236));
    settle();
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
    ASSERT_TRUE(picker->windowPointOfRow(2, at));
    EXPECT_NEAR(at.y, 240, 0.5);

    // A tap one row above the band selects that row.
    window(TouchPhase::Began, CGPointMake(100, 201));
    window(TouchPhase::Ended, CGPointMake(100, 201));
    settle();
    EXPECT_EQ(picker->selectedRowInComponent(0), 1);
    EXPECT_EQ(rows.selected, (std::vector<int>{2, 1}));
    EXPECT_TRUE(engine.calls.empty());

    // Above the strip, or with the picker hidden, touches reach the view.
    window(TouchPhase::Began, CGPointMake(240, 100));
    window(TouchPhase::Ended, CGPointMake(240, 100));
    picker->setHidden(true);
    window(TouchPhase::Began, CGPointMake(240, 240));
    window(TouchPhase::Ended, CGPointMake(240, 240));
    EXPECT_EQ(engine.calls.size(), 4u);
    EXPECT_EQ(picker->selectedRowInComponent(0), 1);
}

// A row that the picker's edge cuts is tapped on the part that shows, as a
// finger would, and the tap selects it, at either edge. Before, the third
// row of the lobby's list, its middle on the picker's lower edge (the
// window's), was given a point on that edge, a tap there missed the
// picker, and the script went on with the row picked before.
TEST_F(PickerViewTest, ARowTheEdgeCutsIsTappedWhereItShows)
{
    rows.titles = {"Ada", "Bo", "Cy", "Di"};
    picker->reloadAllComponents();
    struct Case {
        const char* edge;
        int row;
        float above, below;   // where on the window the point must lie
    };
    // The third row is cut by the lower edge; once it is picked, the first
    // by the upper one.
    for (const Case& c : {Case{"lower", 2, 300, 320}, Case{"upper", 0, 160, 180}}) {
        SCOPED_TRACE(c.edge);
        CGPoint at = CGPointZero;
        ASSERT_TRUE(picker->windowPointOfRow(c.row, at));
        EXPECT_GT(at.y, c.above);
        EXPECT_LT(at.y, c.below);
        window(TouchPhase::Began, at);
        window(TouchPhase::Ended, at);
        settle();
        EXPECT_EQ(picker->selectedRowInComponent(0), c.row);
    }
}

TEST_F(PickerViewTest, VisiblePickerIsFoundByRowTitle)
{
    rows.titles = {"Ada", "Bo"};
    picker->reloadAllComponents();
    int row = -1;
    EXPECT_EQ(host::PickerView::visiblePickerWithRow("Bo", row), picker.get());
    EXPECT_EQ(row, 1);
    EXPECT_EQ(host::PickerView::visiblePickerWithRow("Cy", row), nullptr);
    picker->setHidden(true);
    EXPECT_EQ(host::PickerView::visiblePickerWithRow("Bo", row), nullptr);
}

}  // namespace
