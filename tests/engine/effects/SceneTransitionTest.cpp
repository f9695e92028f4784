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
#include "CCRenderTexture.h"
#include "CCTransition.h"
#include "CCTransitionFade.h"
#include "CCTransitionScene.h"
#include "HostGL.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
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
    EXPECT_TRUE(touchesOn()) << "made, not yet playing";
    director->replaceScene(transition);
    frame();
    ASSERT_EQ(director->runningScene(), transition.get());
    EXPECT_EQ(transition->outScene(), a.get());
    EXPECT_FALSE(touchesOn());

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

// A scene change asked for while a transition of the kind plays: the later
// request wins, touches come back, and no scene is left running behind the
// one shown. The request comes from the incoming scene's update in a given
// frame after the install (1: its first update, while its own fade-in still
// runs; the hand-over frame: in the tick whose actions end the transition,
// before its hand-over).
TEST_P(SceneTransitionTest, ASceneAskedForWhileItPlaysArrives)
{
    const Kind& kind = GetParam();
    enum class Ask { TransitionTo, ReplaceBy, PushThenPop, PopOfAPushedTransition };
    struct Case {
        const char* what;
        Ask ask;
        int frame;
        int enters[3];    // of A, B and C over the whole case
        int cleanups[3];  // once each scene that left the stack
    };
    const Case cases[] = {
        {"a transition to C three frames in", Ask::TransitionTo, 3, {1, 1, 1}, {1, 1, 0}},
        {"a transition to C from the incoming scene's first update", Ask::TransitionTo, 1, {1, 1, 1}, {1, 1, 0}},
        {"a transition to C in the tick the transition ends", Ask::TransitionTo, kHandOverFrame, {1, 1, 1}, {1, 1, 0}},
        {"C in place three frames in", Ask::ReplaceBy, 3, {1, 1, 1}, {1, 1, 0}},
        {"C in place in the tick the transition ends", Ask::ReplaceBy, kHandOverFrame, {1, 1, 1}, {1, 1, 0}},
        {"C pushed three frames in, then popped", Ask::PushThenPop, 3, {1, 2, 1}, {1, 0, 1}},
        {"a pop of the pushed transition three frames in", Ask::PopOfAPushedTransition, 3, {2, 1, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trace.clear();
        RefPtr<TraceScene> a = colouredScene("A", ccc4(220, 30, 30, 255));
        RefPtr<TraceScene> b = colouredScene("B", ccc4(30, 30, 220, 255));
        RefPtr<TraceScene> cScene = colouredScene("C", ccc4(30, 220, 30, 255));
        b->scheduleUpdate();
        if (director->runningScene()) director->replaceScene(a);
        else director->runWithScene(a);
        frame();

        RefPtr<CCTransitionScene> first = kind.make(1.0f, b);
        ASSERT_NE(first, nullptr);
        if (c.ask == Ask::PopOfAPushedTransition) director->pushScene(first);
        else director->replaceScene(first);
        frame();
        ASSERT_EQ(director->runningScene(), first.get());

        RefPtr<CCTransitionScene> second;
        for (int n = 1; n < c.frame; ++n) frame();
        b->onUpdate = [&] {
            switch (c.ask) {
            case Ask::TransitionTo:
                second = kind.make(1.0f, cScene);
                director->replaceScene(second);
                break;
            case Ask::ReplaceBy: director->replaceScene(cScene); break;
            case Ask::PushThenPop: director->pushScene(cScene); break;
            case Ask::PopOfAPushedTransition: director->popScene(); break;
            }
        };
        frame();
        ASSERT_FALSE(b->onUpdate) << "asked from the incoming scene's update";

        CCScene* last = c.ask == Ask::PopOfAPushedTransition ? static_cast<CCScene*>(a) : cScene.get();
        int frames = 0;
        while (director->runningScene() != last && frames < 40) {
            frame();
            ++frames;
        }
        ASSERT_EQ(director->runningScene(), last) << "the later request arrives";
        if (c.ask == Ask::PushThenPop) {
            director->popScene();
            frame();
            last = b;
            ASSERT_EQ(director->runningScene(), last);
        }
        for (int n = 0; n < 12; ++n) frame();
        EXPECT_EQ(director->runningScene(), last) << "and stays";
        EXPECT_TRUE(touchesOn());
        const std::pair<const char*, CCScene*> scenes[] = {
            {"A", a.get()}, {"B", b.get()}, {"C", cScene.get()}, {"first transition", first.get()},
            {"second transition", second.get()}};
        for (const auto& [name, scene] : scenes) {
            if (!scene) continue;
            EXPECT_EQ(scene->isRunning(), scene == last) << name << " running";
        }
        // Nothing holds a transition that has ended (its unfinished actions
        // would keep it and both of its scenes for good).
        ReleasePool::drain();
        EXPECT_EQ(first->retainCount(), 1u);
        if (second) {
            EXPECT_EQ(second->retainCount(), 1u);
        }
        // Shown whole: reset, visible, no grid.
        EXPECT_TRUE(last->visible());
        EXPECT_EQ(last->position().x, 0);
        EXPECT_EQ(last->scaleX(), 1.0f);
        EXPECT_EQ(last->rotation(), 0);
        EXPECT_FALSE(gridActive(last));
        // Entered as often as it was shown; cleaned up once it left the stack.
        for (int i = 0; i < 3; ++i) {
            const std::string name = scenes[i].first;
            EXPECT_EQ(std::count(trace.begin(), trace.end(), name + ".enter"), c.enters[i]) << name;
            EXPECT_EQ(std::count(trace.begin(), trace.end(), name + ".cleanup"), c.cleanups[i]) << name;
        }

        director->replaceScene(TraceScene::make(nullptr, "idle"));
        frame();
        ReleasePool::drain();
    }
}

// A duration that is not a positive finite number acts as 0: the
// transition hands over at once, touches come back and both scenes are
// left whole.
TEST_P(SceneTransitionTest, ADurationThatIsNotPositiveAndFiniteHandsOverAsZeroDoes)
{
    const Kind& kind = GetParam();
    int framesForZero = -1;
    for (const float duration : {0.0f, -1.0f, std::nanf(""), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(duration);
        RefPtr<TraceScene> a = colouredScene("A", ccc4(220, 30, 30, 255));
        RefPtr<TraceScene> b = colouredScene("B", ccc4(30, 30, 220, 255));
        if (director->runningScene()) director->replaceScene(a);
        else director->runWithScene(a);
        frame();
        RefPtr<CCTransitionScene> transition = kind.make(duration, b);
        ASSERT_NE(transition, nullptr);
        director->replaceScene(transition);
        int frames = 0;
        while (director->runningScene() != b.get() && frames < 60) {
            frame();
            ++frames;
        }
        ASSERT_EQ(director->runningScene(), b.get());
        if (framesForZero < 0) framesForZero = frames;
        EXPECT_EQ(frames, framesForZero);
        EXPECT_LE(frames, 3);
        EXPECT_TRUE(touchesOn());
        for (TraceScene* scene : {a.get(), b.get()}) {
            EXPECT_TRUE(scene->visible());
            EXPECT_EQ(scene->position().x, 0);
            EXPECT_EQ(scene->position().y, 0);
            EXPECT_EQ(scene->scaleX(), 1.0f);
            EXPECT_EQ(scene->rotation(), 0);
            EXPECT_FALSE(gridActive(scene));
        }
    }
    director->replaceScene(TraceScene::make(nullptr, "idle"));
    frame();
}

INSTANTIATE_TEST_SUITE_P(Every, SceneTransitionTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

class TransitionDetailTest : public DirectorFixture {
protected:
    // Runs `a` (in place of whatever ran), then installs the transition to `b`.
    RefPtr<CCTransitionScene> install(const std::function<CCTransitionScene*(float, CCScene*)>& make, float duration,
                                      CCScene* a, CCScene* b)
    {
        if (director->runningScene()) director->replaceScene(a);
        else director->runWithScene(a);
        frame();
        RefPtr<CCTransitionScene> t = make(duration, b);
        director->replaceScene(t);
        frame();
        return t;
    }
};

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
        RefPtr<CCTransitionScene> t = install(c.make, 0.25f, a, b);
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
        RefPtr<CCTransitionScene> t = install(c.make, 1.0f, a, b);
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

// What a scene shows at one moment of a transition.
struct SceneFigures {
    CGPoint position;
    float scale;
    float rotation;
    CGPoint anchor;
    bool visible;
};

// Both scenes at a time into a one-second transition.
struct Sample {
    double at;  // seconds, on the sixteenth-of-a-second frames
    SceneFigures out;
    SceneFigures in;
};

// Frames of a sixteenth of a second after the frame that installs a
// transition: an interval action's first step only starts its clock, so
// time t is reached t x 16 + 1 frames after the install.
int framesTo(double at) { return static_cast<int>(std::lround(at * 16)) + 1; }

void expectFigures(CCNode* scene, const SceneFigures& want, const char* which)
{
    SCOPED_TRACE(which);
    EXPECT_NEAR(scene->position().x, want.position.x, 0.01);
    EXPECT_NEAR(scene->position().y, want.position.y, 0.01);
    EXPECT_NEAR(scene->scaleX(), want.scale, 1e-4);
    EXPECT_NEAR(scene->scaleY(), want.scale, 1e-4);
    EXPECT_NEAR(scene->rotation(), want.rotation, 0.01);
    EXPECT_NEAR(scene->anchorPoint().x, want.anchor.x, 1e-4);
    EXPECT_NEAR(scene->anchorPoint().y, want.anchor.y, 1e-4);
    EXPECT_EQ(scene->visible(), want.visible);
}

// The figures each family's definition gives its scenes part-way through,
// for a transition of d = 1 s on a window of w by h. The eased families use
// the ease-out of rate 2, t^(1/2): 0.5 at t = 0.25 and 0.75 at t = 0.5625,
// where a linear (or otherwise eased) move would be elsewhere.
TEST_F(TransitionDetailTest, EachFamilyMovesScalesAndTurnsItsScenesAsDefined)
{
    struct Case {
        const char* name;
        std::function<CCTransitionScene*(float, CCScene*)> make;
        std::function<std::vector<Sample>(float w, float h)> samples;
    };
    const CGPoint centre = CGPointMake(0.5f, 0.5f);
    auto plainScene = [centre](CGPoint position) { return SceneFigures{position, 1, 0, centre, true}; };
    // Move-in: the incoming scene from (from) to (0, 0) on top of the still outgoing one.
    auto moveIn = [=](float fx, float fy) {
        return [=](float w, float h) {
            const CGPoint from = CGPointMake(fx * w, fy * h);
            return std::vector<Sample>{
                {0.25, plainScene(CGPointZero), plainScene(CGPointMake(from.x * 0.5f, from.y * 0.5f))},
                {0.5625, plainScene(CGPointZero), plainScene(CGPointMake(from.x * 0.25f, from.y * 0.25f))},
            };
        };
    };
    // Slide-in: both scenes move together by (by), half a point short of the window.
    auto slideIn = [=](float bx, float by) {
        return [=](float w, float h) {
            const CGPoint step = CGPointMake(bx * (w - 0.5f), by * (h - 0.5f));
            auto at = [&](float eased) {
                return Sample{0, plainScene(CGPointMake(step.x * eased, step.y * eased)),
                              plainScene(CGPointMake(step.x * (eased - 1), step.y * (eased - 1)))};
            };
            Sample quarter = at(0.5f), later = at(0.75f);
            quarter.at = 0.25;
            later.at = 0.5625;
            return std::vector<Sample>{quarter, later};
        };
    };
    const Case cases[] = {
        {"MoveInL", plain<CCTransitionMoveInL>(), moveIn(-1, 0)},
        {"MoveInR", plain<CCTransitionMoveInR>(), moveIn(1, 0)},
        {"MoveInT", plain<CCTransitionMoveInT>(), moveIn(0, 1)},
        {"MoveInB", plain<CCTransitionMoveInB>(), moveIn(0, -1)},
        {"SlideInL", plain<CCTransitionSlideInL>(), slideIn(1, 0)},
        {"SlideInR", plain<CCTransitionSlideInR>(), slideIn(-1, 0)},
        {"SlideInT", plain<CCTransitionSlideInT>(), slideIn(0, -1)},
        {"SlideInB", plain<CCTransitionSlideInB>(), slideIn(0, 1)},
        // The outgoing scene shrinks to 0.01 about a third of its width,
        // the incoming one grows from 0.001 about two thirds.
        {"ShrinkGrow", plain<CCTransitionShrinkGrow>(),
         [](float, float) {
             const CGPoint third = CGPointMake(1.0f / 3, 0.5f), twoThirds = CGPointMake(2.0f / 3, 0.5f);
             return std::vector<Sample>{
                 {0.25, {CGPointZero, 1 - 0.99f * 0.5f, 0, third, true}, {CGPointZero, 0.001f + 0.999f * 0.5f, 0, twoThirds, true}},
                 {0.5625, {CGPointZero, 1 - 0.99f * 0.75f, 0, third, true}, {CGPointZero, 0.001f + 0.999f * 0.75f, 0, twoThirds, true}},
             };
         }},
        // The first half turns the outgoing scene twice round while it
        // shrinks by 0.001; the second half undoes both on the incoming one.
        {"RotoZoom", plain<CCTransitionRotoZoom>(),
         [centre](float, float) {
             return std::vector<Sample>{
                 {0.25, {CGPointZero, 1 - 0.999f * 0.5f, 360, centre, true}, {CGPointZero, 0.001f, 0, centre, true}},
                 {0.75, {CGPointZero, 0.001f, 720, centre, true}, {CGPointZero, 0.001f + 0.999f * 0.5f, -360, centre, true}},
             };
         }},
        // Each quarter: the outgoing scene shrinks to 0.5, then jumps left
        // by w (two hops of w/4); the incoming one jumps in from (w, 0),
        // then grows to 1.
        {"JumpZoom", plain<CCTransitionJumpZoom>(),
         [centre](float w, float) {
             const SceneFigures waiting{CGPointMake(w, 0), 0.5f, 0, centre, true};
             const SceneFigures gone{CGPointMake(-w, 0), 0.5f, 0, centre, true};
             return std::vector<Sample>{
                 {0.125, {CGPointZero, 0.75f, 0, centre, true}, waiting},
                 {0.3125, {CGPointMake(-w / 4, w / 4), 0.5f, 0, centre, true}, waiting},  // top of the first hop
                 {0.375, {CGPointMake(-w / 2, 0), 0.5f, 0, centre, true}, waiting},      // between the hops
                 {0.5625, gone, {CGPointMake(w * 3 / 4, w / 4), 0.5f, 0, centre, true}},
                 {0.875, gone, {CGPointZero, 0.75f, 0, centre, true}},
             };
         }},
        // The outgoing scene turns away shrinking to 0.5 and hides; the
        // incoming one shows at 0.5 and grows back while it turns in.
        {"ZoomFlipX", oriented<CCTransitionZoomFlipX>(1),
         [centre](float, float) {
             return std::vector<Sample>{
                 {0.25, {CGPointZero, 0.75f, 0, centre, true}, {CGPointZero, 0.5f, 0, centre, false}},
                 {0.75, {CGPointZero, 0.5f, 0, centre, false}, {CGPointZero, 0.75f, 0, centre, true}},
             };
         }},
    };
    director->setAnimationInterval(1.0 / 16);
    const CGSize win = director->winSize();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<CCScene> a = CCScene::node<CCScene>();
        RefPtr<CCScene> b = CCScene::node<CCScene>();
        RefPtr<CCTransitionScene> t = install(c.make, 1.0f, a, b);
        int done = 0;
        for (const Sample& sample : c.samples(win.width, win.height)) {
            SCOPED_TRACE(sample.at);
            for (; done < framesTo(sample.at); ++done) frame();
            ASSERT_EQ(director->runningScene(), t.get());
            expectFigures(a, sample.out, "outgoing");
            expectFigures(b, sample.in, "incoming");
        }
        while (director->runningScene() != b.get()) frame();
    }
}

// The cross fade shows two captured images: the incoming one added to
// what lies below (one, one), the outgoing one blended over it by its
// alpha, which falls from 255 to 0 over the duration.
TEST_F(TransitionDetailTest, CrossFadeBlendsTheIncomingImageUnderTheFadingOutgoingOne)
{
    director->setAnimationInterval(1.0 / 16);
    RefPtr<CCScene> a = CCScene::node<CCScene>();
    RefPtr<CCScene> b = CCScene::node<CCScene>();
    RefPtr<CCTransitionScene> t = install(plain<CCTransitionCrossFade>(), 1.0f, a, b);
    auto* layer = dynamic_cast<CCLayerColor*>(t->getChildByTag(kSceneFade));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->opacity(), 0);
    ASSERT_EQ(layer->children()->count(), 2u);
    auto* incoming = dynamic_cast<CCRenderTexture*>(layer->children()->objectAtIndex(0));
    auto* outgoing = dynamic_cast<CCRenderTexture*>(layer->children()->objectAtIndex(1));
    ASSERT_TRUE(incoming && outgoing);
    const CGSize win = director->winSize();
    for (CCRenderTexture* image : {incoming, outgoing}) {
        EXPECT_EQ(image->position(), CGPointMake(win.width / 2, win.height / 2));
        EXPECT_EQ(image->anchorPoint(), CGPointMake(0.5f, 0.5f));
        EXPECT_EQ(image->sprite()->anchorPoint(), CGPointMake(0.5f, 0.5f));
    }
    EXPECT_EQ(incoming->sprite()->blendFunc().src, static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(incoming->sprite()->blendFunc().dst, static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(outgoing->sprite()->blendFunc().src, static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_EQ(outgoing->sprite()->blendFunc().dst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));

    struct Step {
        double at;
        GLubyte outgoing;  // 255 x (1 - t), truncated
    };
    int done = 0;
    for (const Step& step : {Step{0, 255}, Step{0.25, 191}, Step{0.5, 127}, Step{0.8125, 47}}) {
        SCOPED_TRACE(step.at);
        for (; done < framesTo(step.at); ++done) frame();
        ASSERT_EQ(director->runningScene(), t.get());
        EXPECT_EQ(outgoing->sprite()->opacity(), step.outgoing);
        EXPECT_EQ(incoming->sprite()->opacity(), 255);
    }
    while (director->runningScene() != b.get()) frame();
}

TEST_F(TransitionDetailTest, CrossFadeAndRadialShowCapturedImagesUnderTheirTags)
{
    director->setAnimationInterval(0.125);
    for (int radial = 0; radial < 3; ++radial) {
        RefPtr<CCScene> a = CCScene::node<CCScene>();
        RefPtr<CCScene> b = CCScene::node<CCScene>();
        RefPtr<CCTransitionScene> held = install(radial == 0   ? plain<CCTransitionCrossFade>()
                                                 : radial == 1 ? plain<CCTransitionRadialCCW>()
                                                               : plain<CCTransitionRadialCW>(),
                                                 1.0f, a, b);
        CCTransitionScene* t = held.get();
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
