/*
 * Runs camera orbits, property tweens and follow actions on nodes in a scene and compares the
 * outcome with tables of worked positions and values. Orbits and tweens go through runThrough(),
 * which plays an action to each listed fraction and calls back so that the node can be checked
 * there. Follow actions have no such fractions: they are run on a world node and advanced with
 * tick() after the hero has been moved. Each table row builds its own node and removes it at the
 * end, so rows do not affect one another.
 */
#include "ActionTestSupport.h"

#include "CCActionCamera.h"
#include "CCActionTween.h"
#include "CCCamera.h"
#include "CCFollow.h"

#include <cfloat>
#include <cmath>
#include <typeinfo>

using namespace action_test;

namespace {

class ActionCamera : public ActionFixture {
protected:
    static std::vector<float> eyeOf(CCNode* n)
    {
        float x, y, z;
        n->camera()->eyeX(x, y, z);
        return {x, y, z};
    }
};

// A radius that puts the eye a readable distance away: r = radius x getZEye().
const float kRadius = 100.0f / FLT_EPSILON;

} // namespace

TEST_F(ActionCamera, OrbitEyePositions)
{
    struct Row {
        const char* name;
        float angleZ, deltaAngleZ, angleX, deltaAngleX, deltaRadius;
        std::vector<std::pair<float, std::vector<float>>> eyes;  // fraction -> eye relative to a centre (10, 20, 0)
    };
    // At 45 degrees on a sphere of radius 100 the eye is 100 * sqrt(0.5), about 70.7, from the
    // centre along both x and z.
    const float h = 100 * std::sqrt(0.5f);
    const std::vector<Row> rows = {
        {"zenith 0 stays straight above the centre whatever the azimuth", 0, 0, 30, 90, 0,
         {{0, {0, 0, 100}}, {0.5f, {0, 0, 100}}, {1, {0, 0, 100}}}},
        {"zenith 0 to 90 over the duration: 45 degrees halfway, in the centre's plane at the end", 0, 90, 0, 0, 0,
         {{0.5f, {h, 0, h}}, {1, {100, 0, 0}}}},
        {"azimuth 90 points the eye along +y", 90, 0, 90, 0, 0, {{0, {0, 100, 0}}}},
        {"azimuth 0 to 180 at zenith 90 swings from +x to -x", 90, 0, 0, 180, 0,
         {{0, {100, 0, 0}}, {0.5f, {0, 100, 0}}, {1, {-100, 0, 0}}}},
        {"the radius grows linearly", 0, 0, 0, 0, kRadius, {{0.5f, {0, 0, 150}}, {1, {0, 0, 200}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestNode* n = node();
        // The centre is off the origin, so an orbit that went round the origin instead would be
        // caught.
        n->camera()->setCenterX(10, 20, 0);
        std::vector<float> fractions;
        for (const auto& e : row.eyes) fractions.push_back(e.first);
        // Walks through the row's eyes in step with the callbacks, which relies on one call for
        // each fraction, in the order given.
        size_t i = 0;
        // In the row where the radius grows, start and change are both 100 once scaled, so the eye
        // is 100 + 100 * 0.5 = 150 away halfway and 200 at the end.
        auto* orbit = CCOrbitCamera::actionWithDuration<CCOrbitCamera>(2, kRadius, row.deltaRadius, row.angleZ, row.deltaAngleZ,
                                                        row.angleX, row.deltaAngleX);
        runThrough(n, orbit, fractions, [&](float f) {
            const std::vector<float> eye = eyeOf(n);
            const std::vector<float>& want = row.eyes[i++].second;
            EXPECT_NEAR(eye[0], 10 + want[0], 1e-3f) << f;
            EXPECT_NEAR(eye[1], 20 + want[1], 1e-3f) << f;
            EXPECT_NEAR(eye[2], want[2], 1e-3f) << f;
        });
        // Centre and up are left alone.
        float cx, cy, cz, ux, uy, uz;
        n->camera()->centerX(cx, cy, cz);
        n->camera()->upX(ux, uy, uz);
        EXPECT_EQ((std::vector<float>{cx, cy, cz, ux, uy, uz}), (std::vector<float>{10, 20, 0, 0, 1, 0}));
        n->removeFromParentAndCleanup(true);
    }
}

TEST_F(ActionCamera, SphericalRadiusOfTheEye)
{
    struct Row {
        const char* name;
        float eyeX, eyeY, eyeZ;
        float radius, zenith, azimuth;
    };
    const float pi = 3.1415927f;
    // Zenith is measured from +z and azimuth from +x towards +y, so an eye at (0, 50, 0) has both
    // at 90 degrees. The radius is the distance divided by FLT_EPSILON. An eye on the centre is
    // expected to give radius 1, not 0, with zenith at 90 degrees.
    const Row rows[] = {
        {"straight above: zenith 0, azimuth 0, no division by zero", 0, 0, 50, 50 / FLT_EPSILON, 0, 0},
        {"along +x", 50, 0, 0, 50 / FLT_EPSILON, pi / 2, 0},
        {"along -x", -50, 0, 0, 50 / FLT_EPSILON, pi / 2, pi},
        {"along +y", 0, 50, 0, 50 / FLT_EPSILON, pi / 2, pi / 2},
        {"on the centre itself", 0, 0, 0, 1, pi / 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestNode* n = node();
        auto* orbit = CCOrbitCamera::actionWithDuration<CCOrbitCamera>(1, 1, 0, 0, 0, 0, 0);
        n->runAction(orbit);
        // The eye is placed after the action has started, and no tick comes before it is read, so
        // the orbit cannot move it in between.
        n->camera()->setEyeX(row.eyeX, row.eyeY, row.eyeZ);
        // No row expects -1, so an output that was never written would fail the checks.
        float radius = -1, zenith = -1, azimuth = -1;
        orbit->sphericalRadius(radius, zenith, azimuth);
        // Compared as a ratio because 50 / FLT_EPSILON is about 4e8, where neighbouring floats lie
        // much further apart than the tolerance.
        EXPECT_NEAR(radius / row.radius, 1, 1e-5f);
        EXPECT_NEAR(zenith, row.zenith, 1e-5f);
        EXPECT_NEAR(azimuth, row.azimuth, 1e-5f);
        n->stopAllActions();
        n->removeFromParentAndCleanup(true);
    }
}

TEST_F(ActionCamera, OrbitCopyAndReverse)
{
    auto* orbit = CCOrbitCamera::actionWithDuration<CCOrbitCamera>(1, kRadius, 0, 0, 90, 0, 0);
    auto* copy = static_cast<CCOrbitCamera*>(orbit->copy());
    EXPECT_EQ(typeid(*copy), typeid(CCOrbitCamera));

    // The reverse plays the orbit backwards: the eye starts in the plane.
    auto* reverse = dynamic_cast<CCReverseTime*>(orbit->reverse());
    ASSERT_NE(reverse, nullptr);
    EXPECT_EQ(typeid(*reverse->other()), typeid(CCOrbitCamera));
    TestNode* n = node();
    runThrough(n, reverse, {0, 1}, [&](float f) {
        const std::vector<float> eye = eyeOf(n);
        // The orbit takes the zenith from 0 to 90 degrees, so its reverse starts at (100, 0, 0)
        // from the centre and ends at (0, 0, 100).
        EXPECT_NEAR(eye[0], f == 0 ? 100 : 0, 1e-3f) << f;
        EXPECT_NEAR(eye[2], f == 0 ? 0 : 100, 1e-3f) << f;
    });

    // The copy runs the same orbit.
    TestNode* m = node();
    runThrough(m, copy, {1}, [&](float) { EXPECT_NEAR(eyeOf(m)[0], 100, 1e-3f); });
}

namespace {

// A node with a property of its own, tweened through its table.
class Gauge : public TestNode, public CCFloatPropertyProtocol {
public:
    static Gauge* make() { return Gauge::node<Gauge>(); }
    // A key that the table lacks, such as vertexZ, still has to reach the properties every node
    // has; a row in the test below checks this.
    bool setFloatProperty(const std::string& key, float value) override { return properties().set(*this, key, value); }
    float level = 0;

private:
    static const CCFloatPropertyTable<Gauge>& properties()
    {
        // Built on first use and shared by all gauges, which is why the setter is given the gauge
        // as an argument and captures nothing.
        static const CCFloatPropertyTable<Gauge> table{{"level", [](Gauge& g, float v) { g.level = v; }}};
        return table;
    }
};

using ActionTween = ActionFixture;

} // namespace

TEST_F(ActionTween, SetsTheNamedPropertyFromStartToEnd)
{
    struct Row {
        const char* name;
        std::function<CCNode*(CCScene*)> make;
        const char* key;
        std::function<float(CCNode*)> read;
    };
    const Row rows[] = {
        {"own table", [](CCScene* s) { Gauge* g = Gauge::make(); s->addChild(g); return g; }, "level",
         [](CCNode* n) { return static_cast<Gauge*>(n)->level; }},
        {"node rotation", [](CCScene* s) { TestNode* t = TestNode::make(); s->addChild(t); return t; }, "rotation",
         [](CCNode* n) { return n->rotation(); }},
        {"node scaleY", [](CCScene* s) { TestNode* t = TestNode::make(); s->addChild(t); return t; }, "scaleY",
         [](CCNode* n) { return n->scaleY(); }},
        {"node vertexZ through a subclass with its own table", [](CCScene* s) { Gauge* g = Gauge::make(); s->addChild(g); return g; },
         "vertexZ", [](CCNode* n) { return n->vertexZ(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CCNode* n = row.make(scene_);
        auto* tween = CCActionTween::actionWithDuration<CCActionTween>(2, row.key, 10, 20);
        runThrough(n, tween, {0, 0.25f, 1}, [&](float f) {
            // A quarter of the way from 10 to 20 is 10 + 10 * 0.25 = 12.5. These values are exact
            // in a float, so they can be compared with ==.
            const float want = f == 0 ? 10 : f == 0.25f ? 12.5f : 20;
            EXPECT_EQ(row.read(n), want) << f;  // exactly 20 at the end
        });
        // The reverse runs from 20 down to 10, which gives 15 halfway.
        runThrough(n, CCActionTween::actionWithDuration<CCActionTween>(2, row.key, 10, 20)->reverse(), {0.5f, 1},
                   [&](float f) { EXPECT_FLOAT_EQ(row.read(n), f == 1 ? 10 : 15) << f; });
        n->removeFromParentAndCleanup(true);
    }
}

TEST_F(ActionTween, CopyKeepsKeyAndValuesAndUnknownNamesAreReported)
{
    auto* tween = CCActionTween::actionWithDuration<CCActionTween>(3, "scaleX", -1, 4);
    auto* copy = static_cast<CCActionTween*>(tween->copy());
    EXPECT_EQ(copy->key(), "scaleX");
    EXPECT_FLOAT_EQ(copy->from(), -1);
    EXPECT_FLOAT_EQ(copy->to(), 4);
    EXPECT_FLOAT_EQ(copy->duration(), 3);
    TestNode* n = node();
    runThrough(n, copy, {1}, [&](float) { EXPECT_FLOAT_EQ(n->scaleX(), 4); });

    LogCapture log;
    runThrough(n, CCActionTween::actionWithDuration<CCActionTween>(1, "wobble", 0, 1), {0.5f, 1}, [](float) {});
    int reports = 0;
    for (const std::string& line : log.lines())
        if (line.find("wobble") != std::string::npos) ++reports;
    // The tween is played to two fractions, yet one line is expected: an unknown name is not
    // reported again at each update.
    EXPECT_EQ(reports, 1);
}

namespace {

class ActionFollow : public ActionFixture {
protected:
    void SetUp() override
    {
        ActionFixture::SetUp();
        director_link::Functions functions;
        // Half of this screen, (240, 160), is the point where the followed node is kept when no
        // edge gets in the way.
        functions.winSize = [] { return CGSizeMake(480, 320); };
        director_link::install(functions);
    }
};

} // namespace

TEST_F(ActionFollow, KeepsTheFollowedNodeCentredWithinTheWorld)
{
    struct Row {
        const char* name;
        std::function<CCFollow*(CCNode* hero)> make;
        std::vector<std::pair<CGPoint, CGPoint>> steps;  // hero position -> world layer position
    };
    // Without a boundary the layer goes to half the screen minus the hero: 240 - 1000 = -760 and
    // 160 + 50 = 210. In the 1000 by 800 world that result is held between 480 - 1000 = -520 and 0
    // across, and between 320 - 800 = -480 and 0 upwards. A world 200 wide is narrower than the
    // screen and sits at (480 - 200) / 2 = 140.
    const std::vector<Row> rows = {
        {"no boundary", [](CCNode* hero) { return CCFollow::actionWithTarget<CCFollow>(hero); },
         {{{0, 0}, {240, 160}}, {{1000, -50}, {-760, 210}}}},
        {"a wide world clamps at its edges",
         [](CCNode* hero) { return CCFollow::actionWithTarget<CCFollow>(hero, CGRectMake(0, 0, 1000, 800)); },
         {{{500, 400}, {-260, -240}}, {{0, 0}, {0, 0}}, {{2000, 2000}, {-520, -480}}}},
        {"a world narrower than the screen is centred horizontally and moves only vertically",
         [](CCNode* hero) { return CCFollow::actionWithTarget<CCFollow>(hero, CGRectMake(0, 0, 200, 800)); },
         {{{100, 400}, {140, -240}}, {{900, 0}, {140, 0}}}},
        {"a world that fits both ways never moves the target",
         [](CCNode* hero) { return CCFollow::actionWithTarget<CCFollow>(hero, CGRectMake(0, 0, 200, 100)); },
         {{{100, 50}, {7, 7}}, {{900, 900}, {7, 7}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestNode* world = node();
        // Starts away from the origin, so that a layer left alone can be told from one moved to
        // (0, 0).
        world->setPosition(CGPointMake(7, 7));
        TestNode* hero = TestNode::make();
        world->addChild(hero);
        world->runAction(row.make(hero));
        for (const auto& [heroAt, worldAt] : row.steps) {
            hero->setPosition(heroAt);
            tick(0.016f);
            EXPECT_EQ(world->position(), worldAt) << heroAt.x << "," << heroAt.y;
        }
        EXPECT_EQ(running(world), 1u);
        // Done once the followed node leaves the running scene.
        hero->removeFromParentAndCleanup(true);
        // The action notices that the hero has gone when it is next stepped, so it takes one more
        // tick to finish.
        tick(0.016f);
        EXPECT_EQ(running(world), 0u);
        world->removeFromParentAndCleanup(true);
    }
}

TEST_F(ActionFollow, CopyFollowsTheSameNodeWithinTheSameWorld)
{
    TestNode* world = node();
    TestNode* hero = TestNode::make();
    world->addChild(hero);
    auto* follow = CCFollow::actionWithTarget<CCFollow>(hero, CGRectMake(0, 0, 200, 800));
    follow->setTag(4);
    auto* copy = static_cast<CCFollow*>(follow->copy());
    EXPECT_EQ(copy->followedNode(), hero);
    EXPECT_TRUE(copy->boundarySet());
    EXPECT_EQ(copy->tag(), 4);

    hero->setPosition(CGPointMake(900, 0));
    world->runAction(copy);
    tick(0.016f);
    // Across, the narrow world is centred at 140; upwards, 160 - 0 is held to 0. Without the
    // boundary the copy would have gone to (-660, 160).
    EXPECT_EQ(world->position(), CGPointMake(140, 0));
    EXPECT_EQ(running(world), 1u);
}
