// Every scene transition driven through the director on the manual clock:
// when it hands over, what it leaves on both scenes, which scene it draws on
// top half-way, which node carries its grid, and what the screen shows. Each
// midpoint picture is written as a PNG into the test's working folder
// ("transition-strip/<class>.png", in the build tree) for a person to look at.

#include "engine/platform/DirectorTestSupport.h"

#include "CCActionGrid.h"
#include "CCGridBase.h"
#include "CCLayer.h"
#include "CCProgressTimer.h"
#include "CCTransition.h"
#include "CCTransitionFade.h"
#include "CCTransitionScene.h"
#include "HostGL.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace director_test;

// Which scene a transition draws last (on top) half-way.
enum class Top { In, Out, Neither };
// Which node carries the active grid half-way.
enum class GridOn { None, Out, In, Transition };

struct Kind {
    const char* name;
    std::function<CCTransitionScene*(float, CCScene*)> make;
    Top top;
    GridOn grid;
};

// Test names and failure messages show the transition's name.
void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

template <typename T>
std::function<CCTransitionScene*(float, CCScene*)> plain()
{
    return [](float d, CCScene* s) -> CCTransitionScene* { return T::template transitionWithDuration<T>(d, s); };
}

template <typename T>
std::function<CCTransitionScene*(float, CCScene*)> oriented(int orientation)
{
    return [orientation](float d, CCScene* s) -> CCTransitionScene* {
        return T::template transitionWithDuration<T>(d, s, orientation);
    };
}

std::function<CCTransitionScene*(float, CCScene*)> pageTurn(bool backwards)
{
    return [backwards](float d, CCScene* s) -> CCTransitionScene* {
        return CCTransitionPageTurn::transitionWithDuration<CCTransitionPageTurn>(d, s, backwards);
    };
}

const Kind kKinds[] = {
    {"Fade", plain<CCTransitionFade>(), Top::In, GridOn::None},
    {"RotoZoom", plain<CCTransitionRotoZoom>(), Top::In, GridOn::None},
    {"JumpZoom", plain<CCTransitionJumpZoom>(), Top::In, GridOn::None},
    {"MoveInL", plain<CCTransitionMoveInL>(), Top::In, GridOn::None},
    {"MoveInR", plain<CCTransitionMoveInR>(), Top::In, GridOn::None},
    {"MoveInT", plain<CCTransitionMoveInT>(), Top::In, GridOn::None},
    {"MoveInB", plain<CCTransitionMoveInB>(), Top::In, GridOn::None},
    {"SlideInL", plain<CCTransitionSlideInL>(), Top::Out, GridOn::None},
    {"SlideInR", plain<CCTransitionSlideInR>(), Top::In, GridOn::None},
    {"SlideInT", plain<CCTransitionSlideInT>(), Top::Out, GridOn::None},
    {"SlideInB", plain<CCTransitionSlideInB>(), Top::In, GridOn::None},
    {"ShrinkGrow", plain<CCTransitionShrinkGrow>(), Top::In, GridOn::None},
    {"FlipX", oriented<CCTransitionFlipX>(0), Top::In, GridOn::None},
    {"FlipY", oriented<CCTransitionFlipY>(0), Top::In, GridOn::None},
    {"FlipAngular", oriented<CCTransitionFlipAngular>(1), Top::In, GridOn::None},
    {"ZoomFlipX", oriented<CCTransitionZoomFlipX>(1), Top::In, GridOn::None},
    {"ZoomFlipY", oriented<CCTransitionZoomFlipY>(1), Top::In, GridOn::None},
    {"ZoomFlipAngular", oriented<CCTransitionZoomFlipAngular>(0), Top::In, GridOn::None},
    {"CrossFade", plain<CCTransitionCrossFade>(), Top::Neither, GridOn::None},
    {"TurnOffTiles", plain<CCTransitionTurnOffTiles>(), Top::Out, GridOn::Out},
    {"SplitCols", plain<CCTransitionSplitCols>(), Top::In, GridOn::Transition},
    {"SplitRows", plain<CCTransitionSplitRows>(), Top::In, GridOn::Transition},
    {"FadeTR", plain<CCTransitionFadeTR>(), Top::Out, GridOn::Out},
    {"FadeBL", plain<CCTransitionFadeBL>(), Top::Out, GridOn::Out},
    {"FadeUp", plain<CCTransitionFadeUp>(), Top::Out, GridOn::Out},
    {"FadeDown", plain<CCTransitionFadeDown>(), Top::Out, GridOn::Out},
    {"PageTurnForwards", pageTurn(false), Top::Out, GridOn::Out},
    {"PageTurnBackwards", pageTurn(true), Top::In, GridOn::In},
    {"RadialCCW", plain<CCTransitionRadialCCW>(), Top::Out, GridOn::None},
    {"RadialCW", plain<CCTransitionRadialCW>(), Top::Out, GridOn::None},
};

// The share of pixels whose colours differ clearly between two pictures.
double differingShare(const host::PixelImage& a, const host::PixelImage& b)
{
    if (a.width != b.width || a.height != b.height || a.width == 0) return 1.0;
    long differing = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint32_t p = a.pixel(x, y), q = b.pixel(x, y);
            int distance = 0;
            for (int shift = 8; shift <= 24; shift += 8)
                distance += std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
            if (distance > 60) ++differing;
        }
    return static_cast<double>(differing) / (static_cast<double>(a.width) * a.height);
}

bool gridActive(CCNode* node) { return node && node->grid() && node->grid()->active(); }

class SceneTransitionTest : public DirectorFixture, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override
    {
        DirectorFixture::SetUp();
        // Frames of an eighth of a second land exactly on a one-second
        // transition's midpoint and end.
        director->setAnimationInterval(0.125);
    }

    TraceScene* colouredScene(const std::string& name, ccColor4B colour)
    {
        TraceScene* scene = TraceScene::make(&trace, name);
        scene->traceUpdates = false;
        const CGSize win = director->winSize();
        // A plain half and a marked quarter, so moves and turns show.
        scene->addChild(ColorQuad::make(colour, CGPointZero, win));
        scene->addChild(ColorQuad::make(ccc4(255, 255, 255, 255), CGPointMake(win.width / 2, win.height / 2),
                                        CGSizeMake(win.width / 4, win.height / 4)));
        return scene;
    }

    bool touchesOn() { return CCTouchDispatcher::sharedDispatcher()->dispatchEvents(); }

    // The order of the two scenes' visits in the trace of one frame.
    Top topOf(const Trace& frameTrace)
    {
        auto a = std::find(frameTrace.begin(), frameTrace.end(), "A.visit");
        auto b = std::find(frameTrace.begin(), frameTrace.end(), "B.visit");
        if (a == frameTrace.end() || b == frameTrace.end()) return Top::Neither;
        return a < b ? Top::In : Top::Out;
    }
};

// Frames after the one that installs the transition: an interval action's
// first step only starts its clock, so half of one second is 5 frames of an
// eighth, and the hand-over comes 9 frames after the install.
constexpr int kMiddleFrame = 5;
constexpr int kHandOverFrame = 9;

TEST_P(SceneTransitionTest, HandsOverAtItsDurationAndLeavesBothScenesReset)
{
    const Kind& kind = GetParam();
    RefPtr<TraceScene> a = colouredScene("A", ccc4(220, 30, 30, 255));
    RefPtr<TraceScene> b = colouredScene("B", ccc4(30, 30, 220, 255));
    director->runWithScene(a);
    frame();
    const host::PixelImage start = surface();

    RefPtr<CCTransitionScene> transition = kind.make(1.0f, b);
    ASSERT_NE(transition, nullptr);
    EXPECT_FALSE(touchesOn());
    director->replaceScene(transition);
    frame();
    ASSERT_EQ(director->runningScene(), transition.get());

    host::PixelImage middle;
    int handOver = -1;
    for (int n = 1; n <= 20; ++n) {
        trace.clear();
        frame();
        if (director->runningScene() == b.get()) {
            handOver = n;
            break;
        }
        EXPECT_FALSE(touchesOn()) << "frame " << n;
        if (n == kMiddleFrame) {
            middle = surface();
            EXPECT_EQ(topOf(trace), kind.top) << "the scene drawn on top half-way";
            EXPECT_EQ(gridActive(a), kind.grid == GridOn::Out);
            EXPECT_EQ(gridActive(b), kind.grid == GridOn::In);
            EXPECT_EQ(gridActive(transition), kind.grid == GridOn::Transition);
            std::filesystem::create_directories("transition-strip");
            EXPECT_TRUE(host::writePNG(std::string("transition-strip/") + kind.name + ".png", middle));
        }
    }
    EXPECT_EQ(handOver, kHandOverFrame) << "hand-over at the duration";
    const host::PixelImage end = surface();

    // Both scenes reset; every grid off; touches back.
    for (TraceScene* scene : {a.get(), b.get()}) {
        SCOPED_TRACE(scene == a.get() ? "outgoing" : "incoming");
        EXPECT_TRUE(scene->visible());
        EXPECT_EQ(scene->position().x, 0);
        EXPECT_EQ(scene->position().y, 0);
        EXPECT_EQ(scene->scaleX(), 1.0f);
        EXPECT_EQ(scene->scaleY(), 1.0f);
        EXPECT_EQ(scene->rotation(), 0);
        EXPECT_FALSE(scene->camera()->dirty());
        EXPECT_FALSE(gridActive(scene));
    }
    EXPECT_FALSE(gridActive(transition));
    EXPECT_TRUE(touchesOn());
    EXPECT_EQ(transition->children() ? transition->children()->count() : 0u, 0u) << "own children removed";

    // The frame that hands over shows the incoming scene alone; the middle
    // shows neither scene as it stands alone.
    EXPECT_LT(differingShare(end, surface()), 0.001);
    ASSERT_GT(middle.width, 0);
    EXPECT_GT(differingShare(middle, start), 0.02) << "the middle differs from the start";
    EXPECT_GT(differingShare(middle, end), 0.02) << "the middle differs from the end";
    EXPECT_GT(differingShare(start, end), 0.5);

    director->replaceScene(TraceScene::make(nullptr, "idle"));
    frame();
}

TEST_P(SceneTransitionTest, HandsOverWhenNoSceneWasRunning)
{
    const Kind& kind = GetParam();
    RefPtr<TraceScene> b = colouredScene("B", ccc4(30, 30, 220, 255));
    RefPtr<CCTransitionScene> transition = kind.make(0.5f, b);
    ASSERT_NE(transition, nullptr);
    director->runWithScene(transition);
    int frames = 0;
    while (director->runningScene() != b.get() && frames < 30) {
        frame();
        ++frames;
    }
    EXPECT_EQ(director->runningScene(), b.get());
    EXPECT_LE(frames, 7);
    EXPECT_TRUE(touchesOn());
    EXPECT_TRUE(b->visible());
    EXPECT_FALSE(gridActive(b));
}

INSTANTIATE_TEST_SUITE_P(Every, SceneTransitionTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

using TransitionDetailTest = DirectorFixture;

TEST_F(TransitionDetailTest, TileAndPageGridsFollowTheWindowsShape)
{
    struct Case {
        int orientation;
        std::function<CCTransitionScene*(float, CCScene*)> make;
        ccGridSize grid;
    };
    // Portrait 320 x 480: 8 columns of tiles, a 12 by 16 page; landscape
    // 480 x 320: 18 columns, a 16 by 12 page.
    const Case cases[] = {
        {kCCDeviceOrientationPortrait, plain<CCTransitionTurnOffTiles>(), ccg(8, 12)},
        {kCCDeviceOrientationPortrait, plain<CCTransitionFadeUp>(), ccg(8, 12)},
        {kCCDeviceOrientationPortrait, pageTurn(false), ccg(12, 16)},
        // Made without a direction: forwards, the outgoing scene's page.
        {kCCDeviceOrientationPortrait, plain<CCTransitionPageTurn>(), ccg(12, 16)},
        {kCCDeviceOrientationLandscapeLeft, plain<CCTransitionFadeTR>(), ccg(18, 12)},
        {kCCDeviceOrientationLandscapeLeft, pageTurn(false), ccg(16, 12)},
        {kCCDeviceOrientationLandscapeLeft, pageTurn(true), ccg(16, 12)},
    };
    for (const Case& c : cases) {
        director->setDeviceOrientation(c.orientation);
        RefPtr<CCScene> a = CCScene::node<CCScene>();
        RefPtr<CCScene> b = CCScene::node<CCScene>();
        if (director->runningScene()) director->replaceScene(a);
        else director->runWithScene(a);
        frame();
        RefPtr<CCTransitionScene> t = c.make(0.25f, b);
        director->replaceScene(t);
        frame();
        frame();
        CCGridBase* grid = a->grid() ? a->grid() : b->grid();
        ASSERT_NE(grid, nullptr);
        EXPECT_TRUE(grid->gridSize() == c.grid) << grid->gridSize().x << " x " << grid->gridSize().y;
        while (director->runningScene() != b.get()) frame();
    }
    director->setDeviceOrientation(kCCDeviceOrientationPortrait);
}

TEST_F(TransitionDetailTest, FlipsTurnOneWayForTheTriggerOrientationAndTheOtherOtherwise)
{
    struct Case {
        const char* what;
        std::function<CCTransitionScene*(float, CCScene*)> make;
        float azimuth;      // the camera's fixed angle X, degrees
        float startZenith;  // the incoming camera's angle Z, degrees
        float turn;
    };
    const Case cases[] = {
        {"FlipX 1", oriented<CCTransitionFlipX>(1), 0, 270, 90},
        {"FlipX 0", oriented<CCTransitionFlipX>(0), 0, 90, -90},
        {"FlipX 7", oriented<CCTransitionFlipX>(7), 0, 90, -90},
        {"FlipY 0", oriented<CCTransitionFlipY>(0), 90, 270, 90},
        {"FlipY 1", oriented<CCTransitionFlipY>(1), 90, 90, -90},
        {"ZoomFlipY 0", oriented<CCTransitionZoomFlipY>(0), 90, 270, 90},
        {"FlipAngular 1", oriented<CCTransitionFlipAngular>(1), -45, 270, 90},
        {"ZoomFlipAngular 2", oriented<CCTransitionZoomFlipAngular>(2), -45, 90, -90},
        // Made without an orientation: orientation 0.
        {"FlipX plain", plain<CCTransitionFlipX>(), 0, 90, -90},
        {"FlipY plain", plain<CCTransitionFlipY>(), 90, 270, 90},
        {"ZoomFlipY plain", plain<CCTransitionZoomFlipY>(), 90, 270, 90},
        {"FlipAngular plain", plain<CCTransitionFlipAngular>(), -45, 90, -90},
    };
    director->setAnimationInterval(0.125);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<CCScene> a = CCScene::node<CCScene>();
        RefPtr<CCScene> b = CCScene::node<CCScene>();
        if (director->runningScene()) director->replaceScene(a);
        else director->runWithScene(a);
        frame();
        RefPtr<CCTransitionScene> t = c.make(1.0f, b);
        director->replaceScene(t);
        frame();
        // Three quarters through: the incoming camera half-way round.
        for (int n = 0; n < 7; ++n) frame();
        ASSERT_EQ(director->runningScene(), t.get());
        EXPECT_TRUE(b->visible());
        float ex, ey, ez, cx, cy, cz;
        b->camera()->eyeX(ex, ey, ez);
        b->camera()->centerX(cx, cy, cz);
        // The eye's angle from +z within the plane of the fixed azimuth.
        const float az = c.azimuth * 3.1415927f / 180;
        const float across = (ex - cx) * std::cos(az) + (ey - cy) * std::sin(az);
        const float zenith = std::atan2(across, ez - cz) * 180 / 3.1415927f;
        const float want = c.startZenith + c.turn * 0.5f;
        float diff = std::fmod(zenith - want + 720.0f, 360.0f);
        if (diff > 180) diff -= 360;
        EXPECT_NEAR(diff, 0, 1.0f) << "zenith " << zenith;
        while (director->runningScene() != b.get()) frame();
    }
}

TEST_F(TransitionDetailTest, CrossFadeAndRadialShowCapturedImagesUnderTheirTags)
{
    director->setAnimationInterval(0.125);
    for (int radial = 0; radial < 3; ++radial) {
        RefPtr<CCScene> a = CCScene::node<CCScene>();
        RefPtr<CCScene> b = CCScene::node<CCScene>();
        if (director->runningScene()) director->replaceScene(a);
        else director->runWithScene(a);
        frame();
        CCTransitionScene* t = radial == 0   ? static_cast<CCTransitionScene*>(CCTransitionCrossFade::transitionWithDuration<CCTransitionCrossFade>(1, b))
                               : radial == 1 ? CCTransitionRadialCCW::transitionWithDuration<CCTransitionRadialCCW>(1, b)
                                             : CCTransitionRadialCW::transitionWithDuration<CCTransitionRadialCW>(1, b);
        RefPtr<CCTransitionScene> held = t;
        director->replaceScene(t);
        frame();
        if (radial == 0) {
            auto* layer = dynamic_cast<CCLayerColor*>(t->getChildByTag(kSceneFade));
            ASSERT_NE(layer, nullptr);
            EXPECT_EQ(layer->zOrder(), 2);
            EXPECT_EQ(layer->children()->count(), 2u) << "one image of each scene";
        } else {
            auto* timer = dynamic_cast<CCProgressTimer*>(t->getChildByTag(kSceneRadial));
            ASSERT_NE(timer, nullptr);
            EXPECT_EQ(timer->zOrder(), 2);
            EXPECT_EQ(timer->type(), radial - 1);
            EXPECT_TRUE(timer->sprite()->flipY());
            EXPECT_FALSE(a->visible()) << "the live incoming scene shows under the image";
            EXPECT_TRUE(b->visible());
            for (int n = 0; n < 5; ++n) frame();
            EXPECT_NEAR(timer->percentage(), 50, 0.5);
        }
        while (director->runningScene() != b.get()) frame();
        EXPECT_EQ(held->children()->count(), 0u);
    }
    EXPECT_EQ(kSceneRadial, 0xC001);
}

} // namespace
