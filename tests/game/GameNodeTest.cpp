#include "GameplayTestSupport.h"

#include "CCSpriteBatchNode.h"
#include "CCTextureCache.h"
#include "GameHUD.h"
#include "Support/TolvaneSprite.h"
#include "Support/TolvaneSpriteBatchNode.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using gameplaytest::GameplayFixture;

// A test-only character: one wheel (radius 30, front-wheel type 10, group 2)
// whose shape carries a smoothed sprite of a batch in the level.
class WheelCharacter : public Character {
public:
    static constexpr cpFloat kRadius = 30;

    static WheelCharacter* wheelAt(CGPoint at, TolvaneSpriteBatchNode* batch)
    {
        auto* wheel = new WheelCharacter;
        if (!wheel->initAt(at, batch)) {
            wheel->release();
            return nullptr;
        }
        return autoreleased(wheel);
    }
    bool initAt(CGPoint at, TolvaneSpriteBatchNode* batch)
    {
        if (!Character::init() || !game_ || !game_->space()) return false;
        sprite = CCSprite::spriteWithTexture<TolvaneSprite>(batch->texture());
        batch->addChild(sprite);
        body = physics::newBody(1, physics::momentForCircle(1, 0, kRadius, cpvzero), "wheel");
        physics::setBodyOwner(body, this);
        physics::setPosition(body, cpv(at.x, at.y));
        game_->chipmunkAddDynamicBody(body);
        shape = physics::newCircleShape(body, kRadius, cpvzero, "wheel");
        cpShapeSetCollisionType(shape, 10);
        physics::setShapeGroup(shape, 2);
        physics::setFriction(shape, 0.9, "wheel");
        cpShapeSetUserData(shape, static_cast<Object*>(sprite));
        game_->chipmunkAddShape(shape);
        return true;
    }
    void updateCharacterGraphics(float dt) override
    {
        const cpVect p = cpBodyGetPosition(body), v = cpBodyGetVelocity(body);
        currentPoint_ = CGPointMake(float(p.x), float(p.y));
        velocity_ = CGPointMake(float(v.x), float(v.y));
        ++graphicsUpdates;
        Character::updateCharacterGraphics(dt);
    }
    cpVect position() const { return cpBodyGetPosition(body); }

    TolvaneSprite* sprite = nullptr;  // the batch holds it
    cpBody* body = nullptr;           // the space frees it
    cpShape* shape = nullptr;
    int graphicsUpdates = 0;
};

class GameplayRun : public GameplayFixture {
protected:
    // Runs the race scene and drops a wheel 300 above the vehicle start.
    void startRaceWithWheel()
    {
        useTrack("gameplay/slope");
        GameNode* game = buildRace();
        ASSERT_NE(game, nullptr);
        director()->replaceScene(scene);
        frames(1);
        ASSERT_EQ(app->getGameNodePtr(), game);
        level = game->levelContainer();
        objects = level->levelDynamicObjects();
        start = level->getVehicleStartPoint();
        CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage("fire.png");
        ASSERT_NE(texture, nullptr);
        auto* batch = CCSpriteBatchNode::batchNodeWithTexture<TolvaneSpriteBatchNode>(texture);
        level->addChild(batch, 50);
        wheel = WheelCharacter::wheelAt(CGPointMake(start.x, start.y + 300), batch);
        ASSERT_NE(wheel, nullptr);
        objects->setObject(wheel, "wheel");
        objects->setCameraFocusOnDynamicObject("wheel");
    }
    LevelContainer* level = nullptr;
    LevelDynamicObjects* objects = nullptr;
    WheelCharacter* wheel = nullptr;
    CGPoint start;
};

TEST_F(GameplayRun, AWheelDroppedOnTheTrackRestsRollsDownTheSlopeAndDrivesTheCamera)
{
    startRaceWithWheel();
    ASSERT_NE(wheel, nullptr);

    // Falls and rests on the flat ground within 2 s.
    frames(120);
    EXPECT_NEAR(wheel->position().y, start.y + WheelCharacter::kRadius, 1.0);
    EXPECT_GT(wheel->graphicsUpdates, 100);

    // While focused it drives the level's focal point and velocity.
    EXPECT_FLOAT_EQ(objects->cameraFocalPoint().x, float(wheel->position().x));
    EXPECT_FLOAT_EQ(objects->cameraFocalPoint().y, float(wheel->position().y));

    // The sprite eases a quarter of the way toward the body each frame.
    for (int i = 0; i < 5; ++i) {
        const CGPoint before = wheel->sprite->position();
        physics::setVelocity(wheel->body, cpv(300, 0));
        frames(1);
        const cpVect body = wheel->position();
        EXPECT_NEAR(wheel->sprite->position().x, before.x + 0.25 * (body.x - before.x), 1e-2);
        EXPECT_NEAR(wheel->sprite->position().y, before.y + 0.25 * (body.y - before.y), 1e-2);
        EXPECT_FLOAT_EQ(objects->mainObjectVelocity().x, float(cpBodyGetVelocity(wheel->body).x));
    }

    // Pushed along, it rolls down the 30 % slope and past its foot.
    const double foot = start.x + 300 + 2000;
    int frame = 0;
    for (; frame < 20 * 60 && wheel->position().x < foot + 100; ++frame) frames(1);
    EXPECT_LT(frame, 20 * 60) << "never passed the foot of the slope at x " << foot;
    EXPECT_LT(wheel->position().y, start.y - 600 + WheelCharacter::kRadius + 5);

    // Without the focus it leaves the camera alone.
    objects->setCameraFocusOnDynamicObject("nobody");
    frames(3);
    EXPECT_TRUE(CGPointEqualToPoint(objects->cameraFocalPoint(), start));
    EXPECT_TRUE(CGPointEqualToPoint(objects->mainObjectVelocity(), CGPointZero));

    // Paused: no physics, no character updates, sprites held.
    objects->setCameraFocusOnDynamicObject("wheel");
    app->pauseGamePlay(true);
    const cpVect held = wheel->position();
    const CGPoint shown = wheel->sprite->position();
    const int updates = wheel->graphicsUpdates;
    frames(30);
    EXPECT_EQ(wheel->position().x, held.x);
    EXPECT_EQ(wheel->position().y, held.y);
    EXPECT_TRUE(CGPointEqualToPoint(wheel->sprite->position(), shown));
    EXPECT_EQ(wheel->graphicsUpdates, updates);
    app->pauseGamePlay(false);
    frames(2);
    EXPECT_GT(wheel->graphicsUpdates, updates);
}

class GameplayFrame : public GameplayFixture {};

// One frame of free fall: the velocity gained is g x the simulated time, and
// the running race clock counts that time, not the frame's. A frame of 1/30 s
// is simulated whole, as two of 1/60 s are; only a frame longer than its
// sub-steps cover moves the race less than the wall clock.
TEST_F(GameplayFrame, SubStepsPerFrameFollowTheTable)
{
    struct Row {
        double dt;
        int steps;
        double simulated;
    };
    const Row rows[] = {{1.0 / 60, 3, 1.0 / 60}, {1.0 / 30, 3, 1.0 / 30}, {1.0 / 45, 3, 1.0 / 45},
                        {0.5, 3, 0.18},          {0, 3, 0},               {1.0 / 60, 1, 0.01},
                        {1.0 / 30, 1, 0.02},     {1.0 / 60, 0, 0}};
    useTrack("gameplay/slope");
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "dt " << row.dt << ", " << row.steps << " steps");
        ground->setInteger(row.steps, "kCpSpaceStepCount");
        ground->setReal(0, "windFluidResistanceCoefficient");
        ground->setReal(1, "kSpaceDamping");
        GameNode* game = buildRace();
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(game->stepCount(), unsigned(row.steps));
        cpBody* body = physics::newBody(1, 1, "falling");
        physics::setPosition(body, cpv(0, 1e6));
        game->chipmunkAddDynamicBody(body);
        ASSERT_NE(game->hud(), nullptr);
        game->hud()->setIsGameTimerRunning(true);
        game->update(float(row.dt));
        EXPECT_NEAR(cpBodyGetVelocity(body).y, -1000 * row.simulated, 1e-3);
        EXPECT_NEAR(game->hud()->levelTimeDuration(), row.simulated, 1e-6);
        dropScene();
    }

    // The builder has no space at all.
    scene = GameNode::sceneForCustomLevelBuilding();
    ASSERT_NE(scene, nullptr);
    GameNode* builder = app->getGameNodePtr();
    EXPECT_TRUE(builder->isBuildingCustomLevel());
    EXPECT_EQ(builder->space(), nullptr);
    builder->update(1.0f / 60);
    builder->draw();
}

TEST_F(GameplayFrame, DragOpposesTheVelocitySquaredAndTheFrameRateAverages)
{
    useTrack("gameplay/slope");
    ground->setReal(0.001, "windFluidResistanceCoefficient");
    GameNode* game = buildRace();
    ASSERT_NE(game, nullptr);
    cpBody* body = physics::newBody(2, 1, "drag");
    game->chipmunkAddDynamicBody(body);
    physics::setVelocity(body, cpv(10, 0));
    game->updateWindResistanceOnAllBodies();
    EXPECT_NEAR(physics::force(body).x, -0.2, 1e-6);
    EXPECT_EQ(physics::force(body).y, 0);

    EXPECT_FLOAT_EQ(game->averageFPS(), 45);
    game->update(0);
    EXPECT_FLOAT_EQ(game->averageFPS(), 45) << "a frame of no time counts 45";
    game->update(1.0f / 60);
    EXPECT_NEAR(game->averageFPS(), 45.15f, 1e-3);
    game->update(NAN);
    EXPECT_NEAR(game->averageFPS(), 45.15f - 0.0015f, 1e-3) << "no number counts 45 too";
}

TEST_F(GameplayFrame, TheSpaceIsSetUpFromTheSettings)
{
    useTrack("gameplay/slope");
    GameNode* game = buildRace();
    ASSERT_NE(game, nullptr);
    cpSpace* space = game->space();
    EXPECT_EQ(cpSpaceGetIterations(space), 10);
    EXPECT_DOUBLE_EQ(cpSpaceGetDamping(space), 0.9f);
    EXPECT_DOUBLE_EQ(cpSpaceGetGravity(space).y, -1000);
    EXPECT_DOUBLE_EQ(cpSpaceGetSleepTimeThreshold(space), 5.0);
    EXPECT_DOUBLE_EQ(cpSpaceGetCollisionBias(space), physics::collisionBiasForStepsPerFrame(3));
    EXPECT_EQ(game->getWorldStaticBody(), cpSpaceGetStaticBody(space));
    EXPECT_GT(game->staticShapeCount(), 0u);
    EXPECT_TRUE(game->levelContainer()->levelStaticObjects()->islevelDrawArraysReady());
    EXPECT_TRUE(game->offsetCameraWhenMovingFast());
    EXPECT_TRUE(app->isPlaying());
    // The race holds the player's vehicle, which has the focus; the focal
    // point is the start until the first frame.
    LevelDynamicObjects* objects = game->levelContainer()->levelDynamicObjects();
    // The player's vehicle with its rag doll (parked until a crash; its
    // number counts the dolls made since launch) and the two rivals and the
    // ghost it brings.
    std::vector<std::string> keys = objects->allKeys();
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_TRUE(keys[0].starts_with("ragDoll")) << keys[0];
    keys[0] = "ragDoll";
    EXPECT_EQ(keys, (std::vector<std::string>{"ragDoll", "Red Computer", "Yellow Computer", "Ghost", "vehicle"}));
    ASSERT_NE(objects->objectForKey("vehicle"), nullptr);
    EXPECT_TRUE(objects->objectForKey("vehicle")->hasCameraFocus());
    EXPECT_TRUE(CGPointEqualToPoint(objects->cameraFocalPoint(), game->levelContainer()->getVehicleStartPoint()));
}

TEST_F(GameplayFrame, ComingBackFromTheOptionsScreenLeavesTheRacePaused)
{
    useTrack("gameplay/slope");
    GameNode* game = buildRace();
    ASSERT_NE(game, nullptr);
    director()->replaceScene(scene);
    frames(1);
    EXPECT_FALSE(app->isPaused());
    game->setIsShowingOptionsMenu(true);
    game->onEnterTransitionDidFinish();
    EXPECT_TRUE(app->isPaused());
    EXPECT_FALSE(game->isShowingOptionsMenu());
    EXPECT_TRUE(TolvaneSprite::allSpritesPaused());
    app->pauseGamePlay(false);
}

TEST_F(GameplayFrame, TwentyRaceLevelsBuiltAndTornDownLeaveNothingBehind)
{
    useTrack("tracks/hills");
    auto cycle = [this] {
        director()->replaceScene(GameNode::scene());
        frames(3);
        director()->replaceScene(CCScene::node<CCScene>());
        frames(3);
        ReleasePool::drain();
    };
    cycle();
    const long live = Object::liveObjects();
    for (int i = 0; i < 20; ++i) cycle();
    EXPECT_EQ(Object::liveObjects(), live);
    EXPECT_EQ(app->getGameNodePtr(), nullptr);
    EXPECT_FALSE(app->isPlaying());
}

}  // namespace
