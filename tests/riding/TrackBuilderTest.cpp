// The track builder's model in a running builder scene: the chain of track
// points and its segments, the preview strips, the pads with their limits
// and sounds, and the loader's refusals.

#include "TrackBuilderTestSupport.h"

#include "../Classes/LevelTestSupport.h"
#include "ComputerVehicleLayer.h"
#include "Log.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using buildertest::BuilderFixture;

class TrackBuilder : public BuilderFixture {
protected:
    CGPoint point(std::uint32_t i) const { return model->trackPoints2D().at(i); }
    CGPoint lastPoint() const { return point(model->trackPoints2DIndex() - 1); }
    // Index of the last point of segment k.
    std::uint32_t segmentEnd(std::uint32_t k) const { return model->trackSegment2DEndIndex().at(k); }
    // The points from index `from` to the end of the chain.
    std::vector<CGPoint> pointsFrom(std::uint32_t from) const
    {
        const std::uint32_t end = model->trackPoints2DIndex();
        return {model->trackPoints2D().begin() + std::min(from, end), model->trackPoints2D().begin() + end};
    }
};

TEST_F(TrackBuilder, ThePendingSegmentAndTheChainsEdgeCases)
{
    runBuilder();
    // The platform is segment 0; the first frame built the pending straight
    // behind it: a flat run of two steps, then the straight in steps of 50,
    // short of its own end point.
    ASSERT_EQ(model->segmentIndex2D(), 2u);
    ASSERT_EQ(model->segmentIndex3D(), 2u);
    const std::uint32_t platformEnd = segmentEnd(0);
    const CGPoint P = point(platformEnd);
    EXPECT_EQ(model->trackPoints2DIndex(), platformEnd + 1 + 22);
    EXPECT_FLOAT_EQ(lastPoint().x, P.x + 1050);
    EXPECT_FLOAT_EQ(model->previousPoint().x, P.x + 1100);
    for (const CGPoint& p : pointsFrom(platformEnd + 1)) EXPECT_LT(p.x, P.x + 1100);

    // Deleting the pending segment that follows the platform: the platform's
    // last point goes with it, and nothing is rebuilt until a value changes.
    model->deleteTrackSegment();
    EXPECT_EQ(model->segmentIndex2D(), 1u);
    EXPECT_EQ(model->trackPoints2DIndex(), platformEnd);
    frames(5);
    EXPECT_EQ(model->trackPoints2DIndex(), platformEnd);
    // Deleting again changes no points: only the platform is on record.
    model->deleteTrackSegment();
    EXPECT_EQ(model->trackPoints2DIndex(), platformEnd);
    const CGPoint kept = point(platformEnd - 1);

    struct Case {
        const char* what;
        unsigned type;
        float length, height, hills;
        std::size_t points;  // the pending segment's
    };
    const Case cases[] = {
        {"a straight of 1500", 0, 1500, 0, 1, 2 + 30},
        {"a jump of 50: its four flat points only", 1, 50, 500, 1, 4},
        {"a jump of 1000", 1, 1000, 500, 1, 4 + 19},
        {"hills under 100 units add no points", 2, 50, 500, 1, 0},
        {"hills of 5000 in one wave", 2, 5000, 500, 1, 99},
        {"hill count 0 is built as one wave", 2, 5000, 500, 0, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->setSegmentType(c.type);
        frames(1);
        model->setSegmentLength(c.length);
        model->setSegmentHeight(c.height);
        model->setHillCount(c.hills);
        frames(1);
        EXPECT_EQ(model->segmentIndex2D(), 2u);
        // Each rebuild starts where the deletion left the chain.
        const std::vector<CGPoint> pending = pointsFrom(platformEnd);
        ASSERT_EQ(pending.size(), c.points);
        if (c.type == 1 && c.length == 50) {
            for (const CGPoint& p : pending) EXPECT_FLOAT_EQ(p.y, kept.y);
            EXPECT_FLOAT_EQ(pending.back().x, kept.x + 200);
        }
        if (c.type == 2 && c.points) {
            // One wave of twice the height, its crest in the middle.
            EXPECT_EQ(model->hillCount(), 1.0f);
            std::size_t crest = 0;
            for (std::size_t i = 0; i < pending.size(); ++i)
                if (pending[i].y > pending[crest].y) crest = i;
            EXPECT_EQ(crest, 49u);
            EXPECT_NEAR(pending[crest].y - kept.y, 2 * c.height, 1);
            EXPECT_NEAR(pending.front().y, kept.y, 5);
        }
    }
}

// The primitives: a straight's end point is not in the chain; a following
// straight adds it back, a jump starts one step right of it.
TEST_F(TrackBuilder, AStraightsEndEntersTheChainOnlyWithTheNextStraight)
{
    runBuilder();
    const CGPoint start = model->previousPoint();
    const std::uint32_t straightFrom = model->trackPoints2DIndex();
    model->addTrackPoint(CGPointMake(1000, 200));
    const CGPoint end = CGPointMake(start.x + 1100, start.y + 200);
    EXPECT_FLOAT_EQ(model->previousPoint().x, end.x);
    EXPECT_FLOAT_EQ(model->previousPoint().y, end.y);
    auto inChain = [&](CGPoint p) {
        for (std::uint32_t i = 0; i < model->trackPoints2DIndex(); ++i)
            if (std::fabs(point(i).x - p.x) < 1e-3 && std::fabs(point(i).y - p.y) < 1e-3) return true;
        return false;
    };
    EXPECT_FALSE(inChain(end));
    // The straight rises evenly over its steps.
    EXPECT_NEAR(lastPoint().y, end.y - 10, 1e-2);

    ASSERT_EQ(model->trackPoints2DIndex() - straightFrom, 2u + 1 + 19);
    const std::uint32_t jumpFrom = model->trackPoints2DIndex();
    model->createSmoothConcaveJumpWithLength(1000, 500);
    const std::vector<CGPoint> jump = pointsFrom(jumpFrom);
    ASSERT_EQ(jump.size(), 23u);
    EXPECT_FLOAT_EQ(jump.front().x, end.x + 50);
    EXPECT_FALSE(inChain(end));
    // Rising: steepest at the far end, ending at the full height.
    EXPECT_GT(jump.back().y, end.y + 450);
    EXPECT_LT(jump.back().y, end.y + 500);
    EXPECT_LT(jump[3].y - jump[2].y, jump[20].y - jump[19].y);

    model->addTrackPoint(CGPointMake(500, 0));
    model->addTrackPoint(CGPointMake(500, 0));
    // The first straight's end came back with the second straight.
    const CGPoint firstEnd = CGPointMake(jump.back().x + 100 + 500, jump.back().y);
    EXPECT_TRUE(inChain(firstEnd));
}

// Every appended point from the second on adds one column to each strip: the
// road's top, a surface 200 lower and the face hanging from the road's near
// edge; falling ground in the shadow colours, the start in its own.
TEST_F(TrackBuilder, PreviewStripsFollowTheChain)
{
    runBuilder();
    PlistDictionary* layer = cfgArray(cfgDict(cfgDict(app->levelGroundConfig(), "groundTypes"), "dirt"),
                                      "layersMiddle")
                                 ->dictionaryAtIndex(1);
    ASSERT_NE(layer, nullptr);
    auto colour = [&](const char* key) {
        return ccColor4B{levelColorByte(cfgFloat(layer, std::string(key) + "_r")),
                         levelColorByte(cfgFloat(layer, std::string(key) + "_g")),
                         levelColorByte(cfgFloat(layer, std::string(key) + "_b")),
                         levelColorByte(cfgFloat(layer, std::string(key) + "_a"))};
    };
    auto same = [](ccColor4B a, ccColor4B b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
    const std::uint32_t n = model->trackPoints2DIndex();
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(model->dlbvIndex()[slot], 2 * (n - 1));
        EXPECT_EQ(model->dynamicLevelBuildingVerts()[slot].size(), 2 * (n - 1));
    }
    // The platform's rider start is set after its first hills: the columns
    // made before it measure from the placeholder start (10000, 10000).
    const CGPoint start = game->levelContainer()->levelVertices()->vehicleStartPoint();
    std::uint32_t startIndex = 0;
    while (startIndex < n && (point(startIndex).x != start.x || point(startIndex).y != start.y)) ++startIndex;
    ASSERT_LT(startIndex, n);
    int falling = 0, rising = 0, startLine = 0;
    for (std::uint32_t i = 1; i + 1 < n; ++i) {
        SCOPED_TRACE(i);
        const CGPoint p = point(i);
        const float S = i < startIndex ? 10000 : start.x;
        const bool nearStart = p.x >= 1000 && std::fabs(S - p.x) <= 100;
        const bool falls = p.y < point(i - 1).y;
        falling += falls && !nearStart;
        rising += !falls && !nearStart;
        startLine += nearStart;
        const char* top = nearStart ? (falls ? "startLineShadowTopColor" : "startLineTopColor")
                                    : (falls ? "shadowTopColor" : "topColor");
        const char* bottom = nearStart ? (falls ? "startLineShadowBottomColor" : "startLineBottomColor")
                                       : (falls ? "shadowBottomColor" : "bottomColor");
        for (int slot = 0; slot < 3; ++slot) {
            const LevelMeshVertex& t = model->dynamicLevelBuildingVerts()[slot][2 * i];
            const LevelMeshVertex& b = model->dynamicLevelBuildingVerts()[slot][2 * i + 1];
            EXPECT_TRUE(same(t.color, colour(top))) << "slot " << slot << " top";
            EXPECT_TRUE(same(b.color, colour(bottom))) << "slot " << slot << " bottom";
            EXPECT_FLOAT_EQ(t.x, p.x);
        }
        const auto& v = model->dynamicLevelBuildingVerts();
        EXPECT_FLOAT_EQ(v[0][2 * i].y, p.y + cfgFloat(layer, "offsetFromPhysics"));
        EXPECT_FLOAT_EQ(v[1][2 * i].y, v[0][2 * i].y - 200);
        EXPECT_FLOAT_EQ(v[2][2 * i].y, v[0][2 * i + 1].y);
        EXPECT_FLOAT_EQ(v[2][2 * i + 1].y, v[2][2 * i].y - 200);
    }
    EXPECT_GT(falling, 0);
    EXPECT_GT(rising, 0);
    EXPECT_GT(startLine, 0);
    // A deletion shrinks the strips back to the segment before.
    model->deleteTrackSegment();
    for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(model->dlbvIndex()[slot], 2 * (model->trackPoints2DIndex() - 1));
}

// One press at a time: the value, the camera zoom and the sound it answers
// with.
TEST_F(TrackBuilder, PadsKeepTheValuesInsideTheLimits)
{
    runBuilder();
    audiotest::render(output(), audiotest::kRate);
    struct Case {
        const char* what;
        unsigned type;
        float length, height, hills, zoom;
        std::vector<const char*> pads;
        float wantLength, wantHeight, wantHills, wantZoom;
        const char* sound;  // "" for none
    };
    const Case cases[] = {
        {"zoom in at 5000", 0, 1000, 0, 1, 5000, {"zoomInTouchPad"}, 1000, 0, 1, 4000, ""},
        {"both zooms: only zoom in acts", 0, 1000, 0, 1, 12000, {"zoomInTouchPad", "zoomOutTouchPad"}, 1000, 0, 1,
         7000, ""},
        {"zoom in at 700 does nothing: zoom out is taken", 0, 1000, 0, 1, 700, {"zoomInTouchPad", "zoomOutTouchPad"},
         1000, 0, 1, 1200, ""},
        {"length down from 50 stays 50", 0, 50, 0, 1, 5000, {"lengthDecTouchPad"}, 50, 0, 1, 5000,
         "cannotBuild.m4v"},
        {"length up from 20000 stays 20000, silently", 0, 20000, 0, 1, 5000, {"lengthIncTouchPad"}, 20000, 0, 1, 5000,
         ""},
        {"height up from 0", 0, 1000, 0, 1, 5000, {"heightIncTouchPad"}, 1000, 50, 1, 5000, "clack.m4v"},
        {"height up from 50", 0, 1000, 50, 1, 5000, {"heightIncTouchPad"}, 1000, 150, 1, 5000, "clack.m4v"},
        {"height down from 150", 0, 1000, 150, 1, 5000, {"heightDecTouchPad"}, 1000, 100, 1, 5000,
         "buttonPress1.m4v"},
        {"a straight of 1000 is at most 600 high", 0, 1000, 600, 1, 5000, {"heightIncTouchPad"}, 1000, 600, 1, 5000,
         "cannotBuild.m4v"},
        {"hills of 1500 cannot hold 2 hills", 2, 1500, 100, 2, 5000, {"zoomInTouchPad"}, 1500, 100, 0, 4000,
         "cannotBuild.m4v"},
        {"one hill over 6000: every press is refused", 2, 6000, 500, 1, 5000, {"zoomOutTouchPad"}, 6000, 500, 1, 6000,
         "cannotBuild.m4v"},
        {"a hill more", 0, 1000, 0, 1, 5000, {"hillCountIncTouchPad"}, 1000, 0, 2, 5000, "clickClack.m4v"},
        {"length down by its band", 1, 1200, 500, 1, 5000, {"lengthDecTouchPad"}, 700, 500, 1, 5000,
         "buttonPress1.m4v"},
        {"a jump is at most 4000 high", 1, 5000, 4000, 1, 5000, {"heightIncTouchPad"}, 5000, 4000, 1, 5000,
         "cannotBuild.m4v"},
    };
    PlistDictionary* pads = hud->userControls();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->setSegmentType(c.type);
        model->setSegmentLength(c.length);
        model->setSegmentHeight(c.height);
        model->setHillCount(c.hills);
        game->setCameraZoomValue(c.zoom);
        model->resetButtonDebounce(0);
        for (const char* pad : c.pads) pads->dictionaryForKey(pad)->setBool(true, "touchDown");
        model->checkForButtonPressing();
        for (const char* pad : c.pads) pads->dictionaryForKey(pad)->setBool(false, "touchDown");
        EXPECT_EQ(model->segmentLength(), c.wantLength);
        EXPECT_EQ(model->segmentHeight(), c.wantHeight);
        EXPECT_EQ(model->hillCount(), c.wantHills);
        EXPECT_EQ(game->cameraZoomValue(), c.wantZoom);
        EXPECT_EQ(heard(), c.sound);
    }

    // The mode pads step the segment-type picture; the mode and its
    // default values follow it, with the mode click.
    model->resetButtonDebounce(0);
    pads->dictionaryForKey("nextTrackSegmentTypeTouchPad")->setBool(true, "touchDown");
    model->setSegmentType(0);
    model->checkForButtonPressing();
    pads->dictionaryForKey("nextTrackSegmentTypeTouchPad")->setBool(false, "touchDown");
    EXPECT_EQ(hud->feedbackObject("segmentTypeDisplay")->mainAnimationIndex(), 1u);
    EXPECT_EQ(model->segmentType(), 1u);
    EXPECT_EQ(model->segmentLength(), 1000);
    EXPECT_EQ(model->segmentHeight(), 500);
    EXPECT_EQ(heard(), "buttonPress2.m4v");
}

// A held pad repeats one step every 0.13 s (and the wait for the next
// frame); the view pads move the camera's focus.
TEST_F(TrackBuilder, AHeldPadRepeatsAfterTheDebounce)
{
    runBuilder();
    PlistDictionary* lengthUp = hud->userControls()->dictionaryForKey("lengthIncTouchPad");
    lengthUp->setBool(true, "touchDown");
    std::vector<double> steps;
    float last = model->segmentLength();
    for (int i = 0; i < 60; ++i) {
        frames(1);
        if (model->segmentLength() != last) steps.push_back(host::RunLoop::main().now());
        last = model->segmentLength();
    }
    lengthUp->setBool(false, "touchDown");
    ASSERT_GE(steps.size(), 5u);
    for (std::size_t i = 1; i < steps.size(); ++i) {
        EXPECT_GE(steps[i] - steps[i - 1], 0.13 - 1e-6);
        EXPECT_LE(steps[i] - steps[i - 1], 0.13 + 2.0 / 60);
    }

    LevelDynamicObjects* dynamics = game->levelContainer()->levelDynamicObjects();
    // Pan view: the move pads are on.
    model->setSegmentType(3);
    model->updateButtons();
    const CGPoint focus = dynamics->cameraFocalPoint();
    press("moveLeftTouchPad");
    press("moveUpTouchPad");
    EXPECT_FLOAT_EQ(dynamics->cameraFocalPoint().x, focus.x - 4000);
    EXPECT_FLOAT_EQ(dynamics->cameraFocalPoint().y, focus.y + 1000);
}

// A finger that touches a pad and lifts again between two frames (a tap
// shorter than a frame, a normal click in a slow frame) steps its value
// once, as a longer press does: the segment picture's halves, the height,
// length and zoom pads. So does one made during the pause after a step.
TEST_F(TrackBuilder, APressShorterThanAFrameStepsOnce)
{
    struct Case {
        const char* pad;
        std::function<float()> value;
    };
    const auto type = [this] { return float(model->segmentType()); };
    const auto height = [this] { return model->segmentHeight(); };
    const auto length = [this] { return model->segmentLength(); };
    const auto zoom = [this] { return game->cameraZoomValue(); };
    const Case cases[] = {{"nextTrackSegmentTypeTouchPad", type},  {"previousTrackSegmentTypeTouchPad", type},
                          {"heightIncTouchPad", height},            {"heightDecTouchPad", height},
                          {"lengthIncTouchPad", length},            {"lengthDecTouchPad", length},
                          {"zoomInTouchPad", zoom},                 {"zoomOutTouchPad", zoom}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pad);
        runBuilder();
        PlistDictionary* pad = hud->userControls()->dictionaryForKey(c.pad);
        ASSERT_NE(pad, nullptr);
        const CGPoint at = CGPointMake(pad->floatForKey("origin_x") + pad->floatForKey("width") / 2,
                                       320 - (pad->floatForKey("origin_y") + pad->floatForKey("height") / 2));
        const auto tap = [&] {
            for (host::TouchPhase phase : {host::TouchPhase::Began, host::TouchPhase::Ended})
                host::TouchInput::injectWindow(phase, {{7, at}}, host::RunLoop::main().now());
        };
        const float before = c.value();
        tap();
        frames(2);
        const float once = c.value();
        EXPECT_NE(once, before) << "the tap was lost";
        frames(20);
        EXPECT_EQ(c.value(), once) << "one tap stepped twice";
        // Tapped again in the frame after a step, while the next step
        // waits: it steps once the wait is over.
        press(c.pad);
        const float pressed = c.value();
        ASSERT_FALSE(model->customLevelBuilderDebounceButtonComplete());
        tap();
        frames(20);
        EXPECT_NE(c.value(), pressed) << "the tap in the pause was lost";
    }
}

// Which families each mode shows and switches on.
TEST_F(TrackBuilder, EachModeShowsItsButtonsAndSwitchesItsPads)
{
    runBuilder();
    auto padOn = [&](const char* pad) {
        return hud->userControls()->dictionaryForKey(pad)->boolForKey("levelBuilderEnabled");
    };
    auto shown = [&](const char* picture) { return hud->feedbackObject(picture)->sprite()->visible(); };
    struct Case {
        unsigned mode;
        bool building, hills, zoom, slots, pan;
    };
    // The starting mode (straight) as configured, before any switch.
    EXPECT_TRUE(padOn("lengthIncTouchPad"));
    EXPECT_FALSE(padOn("hillCountIncTouchPad"));
    EXPECT_FALSE(shown("moveLeft"));
    for (const Case& c : {Case{2, true, true, true, false, false}, Case{0, true, false, true, false, false},
                          Case{1, true, false, true, false, false}, Case{3, false, false, true, false, true},
                          Case{4, false, false, false, true, false}, Case{5, false, false, false, true, false}}) {
        SCOPED_TRACE(c.mode);
        model->setSegmentType(c.mode);
        model->updateButtons();
        EXPECT_EQ(padOn("heightIncTouchPad"), c.building);
        EXPECT_EQ(shown("length"), c.building);
        EXPECT_EQ(hud->addTrackSegmentButton()->visible(), c.building);
        EXPECT_EQ(hud->deleteTrackSegmentButton()->visible(), c.building);
        EXPECT_EQ(padOn("hillCountDecTouchPad"), c.hills);
        EXPECT_EQ(shown("hillCountPlus"), c.hills);
        EXPECT_EQ(padOn("zoomOutTouchPad"), c.zoom);
        EXPECT_EQ(shown("zoom"), c.zoom);
        EXPECT_EQ(padOn("moveDownTouchPad"), c.pan);
        EXPECT_EQ(shown("useArrowsToMove"), c.pan);
        for (int slot = 0; slot < 10; ++slot) EXPECT_EQ(hud->slotButton(slot)->visible(), c.slots);
        if (c.mode >= 4) {
            EXPECT_EQ(hud->isSaveCustomLevel(), c.mode == 5);
        }
    }
    // A switched-off pad keeps a press it had and takes no new one.
    EXPECT_FALSE(padOn("lengthIncTouchPad"));
    hud->userControls()->dictionaryForKey("lengthIncTouchPad")->setBool(false, "touchDown");
    const float before = model->segmentLength();
    host::TouchInput::injectWindow(host::TouchPhase::Began, {{7, CGPointMake(440, 320 - 82)}},
                                   host::RunLoop::main().now());
    frames(3);
    EXPECT_FALSE(hud->userControls()->dictionaryForKey("lengthIncTouchPad")->boolForKey("touchDown"));
    EXPECT_EQ(model->segmentLength(), before);
    host::TouchInput::injectWindow(host::TouchPhase::Ended, {{7, CGPointMake(440, 320 - 82)}},
                                   host::RunLoop::main().now());
    frames(1);
}

// The tablet's window, where the add and delete buttons are shown at twice
// their size: after each tap they are drawn as large as before, and a tap
// anywhere on what they draw answers.
class TabletTrackBuilder : public TrackBuilder {
protected:
    TabletTrackBuilder()
    {
        windowWidth = 1024;
        windowHeight = 768;
    }
    static CGRect drawnBox(CCNode* node)
    {
        const CGSize size = node->contentSize();
        const CGPoint a = node->convertToWorldSpace(CGPointZero);
        const CGPoint b = node->convertToWorldSpace(CGPointMake(size.width, size.height));
        return CGRectMake(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    }
    void tap(CGPoint gl)
    {
        for (host::TouchPhase phase : {host::TouchPhase::Began, host::TouchPhase::Ended}) {
            host::TouchInput::injectWindow(phase, {{7, CGPointMake(gl.x, 768 - gl.y)}}, host::RunLoop::main().now());
            frames(1);
        }
    }
};

TEST_F(TabletTrackBuilder, TheAddAndDeleteButtonsKeepTheirSizeAfterTaps)
{
    runBuilder();
    ASSERT_EQ(app->deviceType(), 3);
    struct Case {
        const char* what;
        SoundMenuItem* button;
        int step;  // what a tap does to the segment count
    };
    for (Case c : {Case{"add", hud->addTrackSegmentButton(), 1}, Case{"delete", hud->deleteTrackSegmentButton(), -1}}) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.button, nullptr);
        CCNode* picture = c.button->normalImage();
        ASSERT_NE(picture, nullptr);
        const CGRect built = drawnBox(picture);
        EXPECT_NEAR(built.size.width, 2 * picture->contentSize().width, 0.01f) << "doubled on the tablet";
        for (int tap = 1; tap <= 3; ++tap) {
            SCOPED_TRACE(tap);
            const std::uint32_t before = model->segmentIndex2D();
            // A tap inside the top right corner of what is drawn.
            const CGRect drawn = drawnBox(picture);
            this->tap(CGPointMake(drawn.origin.x + drawn.size.width - 2, drawn.origin.y + drawn.size.height - 2));
            seconds(0.6);
            EXPECT_EQ(int(model->segmentIndex2D()) - int(before), c.step) << "the tap answered";
            const CGRect now = drawnBox(picture);
            EXPECT_NEAR(now.size.width, built.size.width, 0.01f);
            EXPECT_NEAR(now.size.height, built.size.height, 0.01f);
            EXPECT_NEAR(now.origin.x, built.origin.x, 0.01f);
            EXPECT_NEAR(now.origin.y, built.origin.y, 0.01f);
        }
    }
}

// The loader reads segment lines as the race parser does: the lines the race
// refuses are skipped, with a log line each, and the rest built.
TEST_F(TrackBuilder, TheLoaderRefusesWhatTheRaceRefuses)
{
    const std::vector<std::string> lines = {
        LevelStaticObjects::customTrackHeader(),
        "point,500,100",
        "point,-100,0",
        "hillSegments,20,0,5,1~1,1~1,1~1,1~1,1~1,1~1,1~1",
        "smoothJump,1000",
        "point,1e39,0",
        "hillSegments,30000,0,1~1,1~1,1~1,1~1,1~1,1~1,1~1,1~1",
        "hillSegments,20,50000,1~1,1~1,1~1,1~1,1~1,1~1,1~1,1~1",
        "smoothJump,800,-300",
        "sign,1,0,-100,6,6",
        "hillSegments,40,0,200~10,0~0,0~0,0~0,0~0,0~0,0~0,0~0",
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    gametest::writeAll(doc(LevelStaticObjects::customTrackName(7)), std::vector<uint8_t>(text.begin(), text.end()));
    runBuilder();
    LogCapture capture;
    ASSERT_EQ(model->loadSavedTrackNumber(7), LevelStaticObjects::TrackLoad::Loaded);
    // The header is one entry of 17 lines: the refused lines are 19 to 24.
    std::vector<unsigned> skipped;
    for (const std::string& line : capture.lines()) {
        unsigned number = 0;
        if (std::sscanf(line.c_str(), "custom track \"3_7\" line %u:", &number) == 1) skipped.push_back(number);
    }
    const BuiltLevel race = buildLevel(text, false, "3_7");
    std::vector<unsigned> raceSkipped;
    for (const auto& refusal : race.builder->refusals()) raceSkipped.push_back(refusal.line);
    EXPECT_EQ(skipped, (std::vector<unsigned>{19, 20, 21, 22, 23, 24}));
    EXPECT_EQ(skipped, raceSkipped);

    const std::vector<std::string> expected = {LevelStaticObjects::customTrackHeader(),
                                               "point,500,100",
                                               "trees,800",
                                               "smoothJump,800,-300",
                                               "trees,800",
                                               "hillSegments,40,0,200~10,0~0,0~0,0~0,0~0,0~0,0~0,0~0",
                                               "trees,800"};
    std::vector<std::string> got;
    for (std::size_t i = 0; i < model->customLevelCommands()->count(); ++i) {
        const std::string line = model->customLevelCommands()->stringAtIndex(i);
        if (line != "sign,1,0,-100,6,6") got.push_back(line);
    }
    EXPECT_EQ(got, expected);
    // Three loaded segments, the platform and the new pending straight.
    EXPECT_EQ(model->segmentIndex2D(), 5u);
    EXPECT_FALSE(model->isLoadingTrackconfig());
}

}  // namespace

namespace {

// Near the builder's finish limit one more segment is taken, with the notice;
// after that only the notice. A deletion far enough back, or a load, lets
// the track grow again.
TEST_F(TrackBuilder, TheFinishLimitStopsTheTrackWithANotice)
{
    runBuilder();
    // A straight whose last point is 4950 short of the limit.
    model->addTrackPoint(CGPointMake(300000 - 4900 - 100 - model->previousPoint().x, 0));
    frames(1);
    std::size_t lines = model->customLevelCommands()->count();
    model->addTrackSegment();
    EXPECT_TRUE(model->maximumLengthReached());
    EXPECT_GE(model->customLevelCommands()->count(), lines + 3);
    lines = model->customLevelCommands()->count();
    EXPECT_EQ(lengthMessage(), (std::pair<std::string, std::string>{"Maximum track", "length reached."}));
    const std::uint32_t points = model->trackPoints2DIndex();
    seconds(3.1);
    EXPECT_EQ(lengthMessage(), (std::pair<std::string, std::string>{"-", "-"}));
    model->addTrackSegment();
    EXPECT_EQ(model->customLevelCommands()->count(), lines);
    EXPECT_EQ(model->trackPoints2DIndex(), points);
    EXPECT_EQ(lengthMessage(), (std::pair<std::string, std::string>{"Maximum track", "length reached."}));
    // Deleting the committed straight leaves the end too close still.
    model->deleteTrackSegment();
    EXPECT_TRUE(model->maximumLengthReached());
    model->deleteTrackSegment();
    EXPECT_FALSE(model->maximumLengthReached());

    model->addTrackPoint(CGPointMake(300000 - 4900 - 100 - model->previousPoint().x, 0));
    model->addTrackSegment();
    ASSERT_TRUE(model->maximumLengthReached());
    ASSERT_EQ(model->loadSavedTrackNumber(8), LevelStaticObjects::TrackLoad::Loaded);
    EXPECT_FALSE(model->maximumLengthReached());
    EXPECT_EQ(model->customLevelCommands()->count(), 1u);
}

}  // namespace

namespace {

// With the strict configuration checks on from the launch: the builder's
// still rider (vehicle number 5, "Custom Rider") is built whole from the
// shipped configuration, which its number does not select an entry of, and
// nothing the builder reads is missing from the file.
class StrictTrackBuilder : public buildertest::BuilderFixture {
protected:
    void SetUp() override
    {
        ::setenv("SKARVEL_STRICT_CONFIG", "1", 1);
        BuilderFixture::SetUp();
    }
    void TearDown() override
    {
        BuilderFixture::TearDown();
        ::unsetenv("SKARVEL_STRICT_CONFIG");
        forgetConfigurationPaths();
    }
};

TEST_F(StrictTrackBuilder, TheStillRiderReadsNoKeyTheShippedConfigurationLacks)
{
    LogCapture log;
    runBuilder();
    frames(10);
    auto* rider = dynamic_cast<ComputerVehicleLayer*>(
        game->levelContainer()->levelDynamicObjects()->objectForKey("Custom Rider"));
    ASSERT_NE(rider, nullptr);
    ASSERT_NE(rider->vehicleSprite(), nullptr);
    ASSERT_NE(rider->vehicleRider(), nullptr);
    EXPECT_TRUE(rider->vehicleSprite()->visible());
    EXPECT_FALSE(rider->failedToLoadVehicleData());
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("configuration: missing"), std::string::npos) << line;
}

}  // namespace
