// Class factories reached through a subclass. Every engine class that declares
// factories is called through a small test subclass: the object made is of
// the subclass, never a plain base object. A call through a subclass that
// does not name the class to make does not compile.

#include "engine/effects/TGATestSupport.h"
#include "engine/effects/TMXTestSupport.h"
#include "engine/platform/DirectorTestSupport.h"
#include "engine/platform/TextureTestSupport.h"

#include "CCActionCamera.h"
#include "CCActionEase.h"
#include "CCActionGrid.h"
#include "CCActionGrid3D.h"
#include "CCActionInstant.h"
#include "CCActionInterval.h"
#include "CCActionProgressTimer.h"
#include "CCActionTiledGrid.h"
#include "CCActionTween.h"
#include "CCAnimate.h"
#include "CCAnimation.h"
#include "CCAtlasNode.h"
#include "CCBMFontConfiguration.h"
#include "CCFollow.h"
#include "CCGrid3D.h"
#include "CCLabelAtlas.h"
#include "CCLabelBMFont.h"
#include "CCLabelTTF.h"
#include "CCLayer.h"
#include "CCMenu.h"
#include "CCMenuItem.h"
#include "CCMenuItemLabel.h"
#include "CCMotionStreak.h"
#include "CCParallaxNode.h"
#include "CCParticlePresets.h"
#include "CCProgressTimer.h"
#include "CCRenderTexture.h"
#include "CCRepeatForever.h"
#include "CCRibbon.h"
#include "CCScheduler.h"
#include "CCSpeed.h"
#include "CCSprite.h"
#include "CCSpriteBatchNode.h"
#include "CCSpriteFrame.h"
#include "CCTMXLayer.h"
#include "CCTMXMapInfo.h"
#include "CCTMXTiledMap.h"
#include "CCTextureAtlas.h"
#include "CCTextureCache.h"
#include "CCTexturePVR.h"
#include "CCTileMapAtlas.h"
#include "CCTouchHandler.h"
#include "CCTransition.h"
#include "CCTransitionFade.h"
#include "CCTransitionScene.h"
#include "EAGLView.h"
#include "HostFiles.h"
#include "Plist.h"
#include "PlistDictionary.h"

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace director_test;

// The test subclass of an engine class: it adds nothing, so all it needs to
// get working factories is to derive.
template <class Base>
class Sub : public Base {};

// One engine class: a call of one of its factories through Sub<Base>, and
// whether an object is a Sub<Base>.
struct Row {
    // Label shown with a failure. It is free text and need not match the class made: the row
    // labelled CCParticleSystem makes a Sub<CCParticleSystemQuad>. A note such as "(node)" or
    // "(list)" tells apart rows that reach different factories of one class.
    const char* cls;
    // Calls the factory when the row is checked, not when the row is built. The release pool holds
    // the object returned, so it lives until the next drain.
    std::function<Object*()> make;
    // Goes by the object's dynamic type: a null pointer or a plain Base gives false.
    std::function<bool(Object*)> isSub;
};

// Builds the Row for Base from a lambda that calls the factory; Base is written at the call and
// Make is deduced. Sub<A> and Sub<B> are unrelated classes even where A derives from B: a
// Sub<CCScene> is a CCNode but not a Sub<CCNode>, so a row accepts only its own subclass.
template <class Base, class Make>
Row row(const char* cls, Make make)
{
    // The static_cast compiles only when the factory returns a type derived from Object, and it
    // gives the rows one common signature. The dynamic_cast then examines the object itself, so
    // the type the lambda declares may be a base class, as in the CCTMXLayer row.
    return {cls, [make] { return static_cast<Object*>(make()); },
            [](Object* made) { return dynamic_cast<Sub<Base>*>(made) != nullptr; }};
}

// The callbacks of the call-function actions and timers.
class Target : public Object {
public:
    // The bodies are empty because the rows make actions and timers but never run them. What
    // counts is the parameter lists: nothing, the node, the node with a data pointer, an object,
    // or the elapsed time, each matching a different kind of callback.
    void call() {}
    void callN(CCNode*) {}
    void callND(CCNode*, void*) {}
    void callO(Object*) {}
    void tick(float) {}
};

// Adds two things to DirectorFixture: a folder of the test's own, for the files that some
// factories read, and the loop that checks a table of rows. The folder is chosen in SetUp and
// removed in TearDown, so one test's files are not seen by the next.
class FactoryTest : public DirectorFixture {
protected:
    void SetUp() override
    {
        DirectorFixture::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function alone, so the failure
        // has to be asked for here. gtest then skips the test body but still runs TearDown.
        if (HasFatalFailure()) return;
        dir_ = tmxtest::uniqueFolder("factories");
    }

    void TearDown() override
    {
        // With an error_code, remove_all reports a failure instead of throwing, so
        // DirectorFixture::TearDown is reached even when the folder cannot be removed or SetUp
        // stopped before choosing one.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        DirectorFixture::TearDown();
    }

    // Writes a file into the test's folder and returns its full path. The path comes back even
    // when the write fails: gtest's ASSERT macros need a function that returns void, so the
    // failure is recorded with EXPECT and the test goes on.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = host::joinPath(dir_, name);
        EXPECT_TRUE(host::writeFileAtomically(path, bytes));
        return path;
    }

    // Makes every row's object and checks it is the subclass.
    void expectSubclasses(const std::vector<Row>& rows)
    {
        for (const Row& r : rows) {
            // Adds the row's label to the failures reported during this pass of the loop,
            // including those raised inside make().
            SCOPED_TRACE(r.cls);
            Object* made = r.make();
            // A null ends the whole function, so later rows are not tried. The check must come
            // before typeid(*made), which throws for a null pointer. A wrong class, by contrast,
            // is recorded and the loop goes on.
            ASSERT_NE(made, nullptr);
            EXPECT_TRUE(r.isSub(made)) << "made a " << typeid(*made).name();
            // Frees what this row made before the next one starts, so `made` must not be used
            // after this. The drain empties the pool of other objects too: anything a test makes
            // before its table and uses inside the rows needs a reference besides the pool's,
            // which is why the tests keep such objects in a RefPtr.
            ReleasePool::drain();
        }
    }

    std::string dir_;
};

// A new one-second action on each call, for factories that wrap another action. It is a plain
// CCDelayTime because only the wrapper's class is checked. Call it inside a row's lambda: an
// action made before the table would be left to the pool and be gone after the first drain.
CCActionInterval* inner() { return CCDelayTime::actionWithDuration<CCDelayTime>(1); }
// Each call makes a new sprite, so a menu item gets separate nodes for its normal and its selected
// image; a node can have only one parent.
CCSprite* fireSprite() { return CCSprite::spriteWithFile<CCSprite>("fire.png"); }

TEST_F(FactoryTest, NodesLayersScenesAndMenusAreMadeOfTheSubclass)
{
    // The CCTimer row uses the target near the end of the table, after many drains, and the two
    // touch handler rows use the delegate. The pool's references are gone by then, so the RefPtrs
    // are what keep both alive.
    RefPtr<Target> target = autoreleased(new Target);
    RefPtr<CCLayer> delegate = CCLayer::node<CCLayer>();
    const ccColor4B red = ccc4(255, 0, 0, 255);
    const CCMenuItem::Block block = [](Object*) {};
    // The complete list is built before the first factory is called, and expectSubclasses returns
    // before the locals go out of scope, so the lambdas may capture by reference. The subclass
    // stands twice in a row's call: before the :: it is the way the factory is reached, and in the
    // angle brackets it is the class to make.
    expectSubclasses({
        row<CCNode>("CCNode", [] { return Sub<CCNode>::node<Sub<CCNode>>(); }),
        row<CCScene>("CCScene (node)", [] { return Sub<CCScene>::node<Sub<CCScene>>(); }),
        row<CCLayer>("CCLayer (node)", [] { return Sub<CCLayer>::node<Sub<CCLayer>>(); }),
        row<CCLayerColor>("CCLayerColor",
                          [&] { return Sub<CCLayerColor>::layerWithColor<Sub<CCLayerColor>>(red, 10, 20); }),
        row<CCLayerColor>("CCLayerColor (node)", [] { return Sub<CCLayerColor>::node<Sub<CCLayerColor>>(); }),
        row<CCLayerGradient>("CCLayerGradient",
                             [&] { return Sub<CCLayerGradient>::layerWithColor<Sub<CCLayerGradient>>(red, red); }),
        row<CCMultiplexLayer>("CCMultiplexLayer",
                              [] {
                                  // The child is a plain CCLayer, made within the same call and
                                  // passed as a list of one element.
                                  return Sub<CCMultiplexLayer>::layerWithLayers<Sub<CCMultiplexLayer>>(
                                      {CCLayer::node<CCLayer>()});
                              }),
        row<CCParallaxNode>("CCParallaxNode (node)", [] { return Sub<CCParallaxNode>::node<Sub<CCParallaxNode>>(); }),
        row<CGPointObject>("CGPointObject",
                           [] { return Sub<CGPointObject>::pointWithCGPoint<Sub<CGPointObject>>(CGPointZero, CGPointZero); }),
        row<CCMenuItem>("CCMenuItem", [&] { return Sub<CCMenuItem>::itemWithBlock<Sub<CCMenuItem>>(block); }),
        row<CCMenuItemSprite>("CCMenuItemSprite",
                              [] {
                                  return Sub<CCMenuItemSprite>::itemFromNormalSprite<Sub<CCMenuItemSprite>>(fireSprite(),
                                                                                                            fireSprite());
                              }),
        row<CCMenuItemImage>("CCMenuItemImage",
                             [] { return Sub<CCMenuItemImage>::itemFromNormalImage<Sub<CCMenuItemImage>>("fire.png", ""); }),
        row<CCMenuItemToggle>("CCMenuItemToggle",
                              [&] {
                                  // The toggle takes a block of its own and then the list of items
                                  // it switches between. One item is enough, and its class is not
                                  // checked.
                                  return Sub<CCMenuItemToggle>::itemWithBlock<Sub<CCMenuItemToggle>>(
                                      block, {CCMenuItem::itemWithBlock<CCMenuItem>(block)});
                              }),
        row<CCMenuItemLabel>("CCMenuItemLabel",
                             [] {
                                 // This item is built around an existing label node, so the label
                                 // is made first, as a plain CCLabelTTF.
                                 return Sub<CCMenuItemLabel>::itemWithLabel<Sub<CCMenuItemLabel>>(
                                     CCLabelTTF::labelWithString<CCLabelTTF>("Go", "Helvetica", 12));
                             }),
        row<CCMenuItemAtlasFont>("CCMenuItemAtlasFont",
                                 [] {
                                     // The image is cut into cells of 16 by 24, the first of them
                                     // for '.'. A character's cell is its code less that of '.',
                                     // which is 46: '1' is 49 and takes cell 3, '.' takes cell 0
                                     // and '0' takes cell 2.
                                     return Sub<CCMenuItemAtlasFont>::itemFromString<Sub<CCMenuItemAtlasFont>>(
                                         "1.0", "fps_images.png", 16, 24, '.');
                                 }),
        row<CCMenuItemFont>("CCMenuItemFont",
                            [&] { return Sub<CCMenuItemFont>::itemFromString<Sub<CCMenuItemFont>>("Play", block); }),
        row<CCMenu>("CCMenu",
                    [&] { return Sub<CCMenu>::menuWithItems<Sub<CCMenu>>({CCMenuItem::itemWithBlock<CCMenuItem>(block)}); }),
        row<CCTouchHandler>("CCTouchHandler",
                            [&] { return Sub<CCTouchHandler>::handlerWithDelegate<Sub<CCTouchHandler>>(delegate, 0); }),
        row<CCTargetedTouchHandler>("CCTargetedTouchHandler",
                                    [&] {
                                        // The 0 is the priority, as for the plain handler above.
                                        // The extra argument says whether the handler swallows the
                                        // touches it claims.
                                        return Sub<CCTargetedTouchHandler>::handlerWithDelegate<
                                            Sub<CCTargetedTouchHandler>>(delegate, 0, true);
                                    }),
        row<CCTimer>("CCTimer",
                     [&] { return Sub<CCTimer>::timerWithTarget<Sub<CCTimer>>(target, CC_SELECTOR(&Target::tick)); }),
        row<CCArray>("CCArray", [] { return Sub<CCArray>::arrayWithCapacity<Sub<CCArray>>(4); }),
        row<EAGLView>("EAGLView", [] { return Sub<EAGLView>::viewWithFrame<Sub<EAGLView>>(CGRectMake(0, 0, 320, 480)); }),
    });
}

TEST_F(FactoryTest, ActionsAreMadeOfTheSubclass)
{
    // Receiver for the four call-function rows that take a target. Like the followed node, it is
    // shared between lambdas and has to outlast the drains.
    RefPtr<Target> target = autoreleased(new Target);
    RefPtr<CCNode> followed = CCNode::node<CCNode>();
    // The numbers here and in the rows below only have to be accepted by the factories. The test
    // looks at the class of each object; it neither starts an action nor reads its settings back.
    const ccBezierConfig bezier{CGPointMake(10, 0), CGPointMake(0, 5), CGPointMake(5, 5)};
    expectSubclasses({
        row<CCAction>("CCAction", [] { return Sub<CCAction>::action<Sub<CCAction>>(); }),
        row<CCShow>("CCShow (action)", [] { return Sub<CCShow>::action<Sub<CCShow>>(); }),
        row<CCActionInterval>("CCActionInterval",
                              [] { return Sub<CCActionInterval>::actionWithDuration<Sub<CCActionInterval>>(1); }),
        row<CCDelayTime>("CCDelayTime", [] { return Sub<CCDelayTime>::actionWithDuration<Sub<CCDelayTime>>(1); }),
        row<CCSequence>("CCSequence", [] { return Sub<CCSequence>::actionOne<Sub<CCSequence>>(inner(), inner()); }),
        row<CCSequence>("CCSequence (list)",
                        [] { return Sub<CCSequence>::actions<Sub<CCSequence>>({inner(), inner(), inner()}); }),
        row<CCSpawn>("CCSpawn", [] { return Sub<CCSpawn>::actions<Sub<CCSpawn>>({inner(), inner()}); }),
        row<CCRepeat>("CCRepeat", [] { return Sub<CCRepeat>::actionWithAction<Sub<CCRepeat>>(inner(), 2); }),
        row<CCReverseTime>("CCReverseTime",
                           [] { return Sub<CCReverseTime>::actionWithAction<Sub<CCReverseTime>>(inner()); }),
        row<CCFlipX>("CCFlipX", [] { return Sub<CCFlipX>::actionWithFlipX<Sub<CCFlipX>>(true); }),
        row<CCFlipY>("CCFlipY", [] { return Sub<CCFlipY>::actionWithFlipY<Sub<CCFlipY>>(true); }),
        row<CCPlace>("CCPlace", [] { return Sub<CCPlace>::actionWithPosition<Sub<CCPlace>>(CGPointZero); }),
        row<CCCallFunc>("CCCallFunc",
                        [&] { return Sub<CCCallFunc>::actionWithTarget<Sub<CCCallFunc>>(target, CC_SELECTOR(&Target::call)); }),
        row<CCCallFuncN>("CCCallFuncN",
                         [&] {
                             // callN takes a node, so its selector has another parameter list than
                             // `call` in the row above.
                             return Sub<CCCallFuncN>::actionWithTarget<Sub<CCCallFuncN>>(target, CC_SELECTOR(&Target::callN));
                         }),
        row<CCCallFuncND>("CCCallFuncND",
                          [&] {
                              // The nullptr is the data pointer meant for callND's second
                              // parameter. The row needs no data, since the action is not run.
                              return Sub<CCCallFuncND>::actionWithTarget<Sub<CCCallFuncND>>(
                                  target, CC_SELECTOR(&Target::callND), nullptr);
                          }),
        row<CCCallFuncO>("CCCallFuncO",
                         [&] {
                             // The target is passed twice: first as the receiver of the call, then
                             // as the object to hand to callO.
                             return Sub<CCCallFuncO>::actionWithTarget<Sub<CCCallFuncO>>(
                                 target, CC_SELECTOR(&Target::callO), target);
                         }),
        row<CCCallBlock>("CCCallBlock", [] { return Sub<CCCallBlock>::actionWithBlock<Sub<CCCallBlock>>([] {}); }),
        row<CCCallBlockN>("CCCallBlockN",
                          [] { return Sub<CCCallBlockN>::actionWithBlock<Sub<CCCallBlockN>>([](CCNode*) {}); }),
        row<CCActionEase>("CCActionEase", [] { return Sub<CCActionEase>::actionWithAction<Sub<CCActionEase>>(inner()); }),
        row<CCEaseRateAction>("CCEaseRateAction",
                              [] { return Sub<CCEaseRateAction>::actionWithAction<Sub<CCEaseRateAction>>(inner(), 2); }),
        row<CCEaseIn>("CCEaseIn", [] { return Sub<CCEaseIn>::actionWithAction<Sub<CCEaseIn>>(inner(), 2); }),
        row<CCEaseElastic>("CCEaseElastic",
                           [] { return Sub<CCEaseElastic>::actionWithAction<Sub<CCEaseElastic>>(inner(), 0.4f); }),
        row<CCEaseBounceOut>("CCEaseBounceOut",
                             [] { return Sub<CCEaseBounceOut>::actionWithAction<Sub<CCEaseBounceOut>>(inner()); }),
        row<CCRotateTo>("CCRotateTo", [] { return Sub<CCRotateTo>::actionWithDuration<Sub<CCRotateTo>>(1, 90); }),
        row<CCRotateBy>("CCRotateBy", [] { return Sub<CCRotateBy>::actionWithDuration<Sub<CCRotateBy>>(1, 90); }),
        row<CCMoveTo>("CCMoveTo", [] { return Sub<CCMoveTo>::actionWithDuration<Sub<CCMoveTo>>(1, CGPointZero); }),
        row<CCMoveBy>("CCMoveBy", [] { return Sub<CCMoveBy>::actionWithDuration<Sub<CCMoveBy>>(1, CGPointZero); }),
        row<CCJumpBy>("CCJumpBy",
                      [] { return Sub<CCJumpBy>::actionWithDuration<Sub<CCJumpBy>>(1, CGPointZero, 10, 2); }),
        row<CCBezierBy>("CCBezierBy", [&] { return Sub<CCBezierBy>::actionWithDuration<Sub<CCBezierBy>>(1, bezier); }),
        row<CCScaleTo>("CCScaleTo", [] { return Sub<CCScaleTo>::actionWithDuration<Sub<CCScaleTo>>(1, 2, 3); }),
        row<CCBlink>("CCBlink", [] { return Sub<CCBlink>::actionWithDuration<Sub<CCBlink>>(1, 3u); }),
        row<CCFadeIn>("CCFadeIn", [] { return Sub<CCFadeIn>::actionWithDuration<Sub<CCFadeIn>>(1); }),
        row<CCFadeTo>("CCFadeTo", [] { return Sub<CCFadeTo>::actionWithDuration<Sub<CCFadeTo>>(1, GLubyte{9}); }),
        row<CCTintTo>("CCTintTo",
                      [] { return Sub<CCTintTo>::actionWithDuration<Sub<CCTintTo>>(1, GLubyte{1}, GLubyte{2}, GLubyte{3}); }),
        row<CCTintBy>("CCTintBy",
                      [] {
                          // These are changes of colour, not colours, so they are signed: a
                          // channel may move by anything from -255 to 255, which needs 16 bits.
                          // CCTintTo above takes final values of 0 to 255, for which GLubyte is
                          // enough.
                          return Sub<CCTintBy>::actionWithDuration<Sub<CCTintBy>>(1, int16_t{1}, int16_t{2}, int16_t{3});
                      }),
        row<CCOrbitCamera>("CCOrbitCamera",
                           [] { return Sub<CCOrbitCamera>::actionWithDuration<Sub<CCOrbitCamera>>(1, 1, 0, 0, 90, 0, 0); }),
        row<CCActionTween>("CCActionTween",
                           [] { return Sub<CCActionTween>::actionWithDuration<Sub<CCActionTween>>(1, "scale", 0, 1); }),
        row<CCAnimate>("CCAnimate",
                       [] {
                           // The inner animation is a plain CCAnimation with a name and a delay
                           // but no frames, which is enough to make the action. The animation's
                           // own factory is checked in the next row.
                           return Sub<CCAnimate>::actionWithAnimation<Sub<CCAnimate>>(
                               CCAnimation::animationWithName<CCAnimation>("walk", 0.1f));
                       }),
        row<CCAnimation>("CCAnimation",
                         [] { return Sub<CCAnimation>::animationWithName<Sub<CCAnimation>>("walk", 0.1f); }),
        row<CCFollow>("CCFollow", [&] { return Sub<CCFollow>::actionWithTarget<Sub<CCFollow>>(followed); }),
        row<CCSpeed>("CCSpeed", [] { return Sub<CCSpeed>::actionWithAction<Sub<CCSpeed>>(inner(), 2); }),
        row<CCRepeatForever>("CCRepeatForever",
                             [] { return Sub<CCRepeatForever>::actionWithAction<Sub<CCRepeatForever>>(inner()); }),
        row<CCProgressTo>("CCProgressTo", [] { return Sub<CCProgressTo>::actionWithDuration<Sub<CCProgressTo>>(1, 50); }),
        row<CCProgressFromTo>("CCProgressFromTo",
                              [] { return Sub<CCProgressFromTo>::actionWithDuration<Sub<CCProgressFromTo>>(1, 0, 100); }),
    });
}

TEST_F(FactoryTest, GridEffectsAndTransitionsAreMadeOfTheSubclass)
{
    // A grid of 2 by 2 cells, shared by the rows that take a size. The 1 after it in those calls
    // is the duration in seconds.
    const ccGridSize g = ccg(2, 2);
    // The incoming scene of the five transition rows at the end of the table. It is held here
    // because the pool lets go of it at the first drain.
    RefPtr<CCScene> scene = CCScene::node<CCScene>();
    // Two labels here differ from the class made: CCAmplitudeAction is checked through
    // CCAccelAmplitude, and CCGridBase through CCGrid3D. The check goes by the template argument
    // of row, so the first of them asks for a Sub<CCAccelAmplitude>.
    expectSubclasses({
        row<CCGridAction>("CCGridAction", [&] { return Sub<CCGridAction>::actionWithSize<Sub<CCGridAction>>(g, 1); }),
        row<CCPageTurn3D>("CCPageTurn3D (grid action)",
                          [&] { return Sub<CCPageTurn3D>::actionWithSize<Sub<CCPageTurn3D>>(g, 1); }),
        row<CCAccelAmplitude>("CCAmplitudeAction",
                              [] { return Sub<CCAccelAmplitude>::actionWithAction<Sub<CCAccelAmplitude>>(inner(), 1); }),
        row<CCStopGrid>("CCStopGrid (action)", [] { return Sub<CCStopGrid>::action<Sub<CCStopGrid>>(); }),
        row<CCReuseGrid>("CCReuseGrid", [] { return Sub<CCReuseGrid>::actionWithTimes<Sub<CCReuseGrid>>(1); }),
        row<CCWaves3D>("CCWaves3D", [&] { return Sub<CCWaves3D>::actionWithWaves<Sub<CCWaves3D>>(2, 5, g, 1); }),
        row<CCFlipX3D>("CCFlipX3D", [] { return Sub<CCFlipX3D>::actionWithDuration<Sub<CCFlipX3D>>(1); }),
        row<CCFlipY3D>("CCFlipY3D", [] { return Sub<CCFlipY3D>::actionWithDuration<Sub<CCFlipY3D>>(1); }),
        row<CCLens3D>("CCLens3D",
                      [&] { return Sub<CCLens3D>::actionWithPosition<Sub<CCLens3D>>(CGPointZero, 10, g, 1); }),
        row<CCRipple3D>("CCRipple3D",
                        [&] { return Sub<CCRipple3D>::actionWithPosition<Sub<CCRipple3D>>(CGPointZero, 10, 2, 5, g, 1); }),
        row<CCShaky3D>("CCShaky3D", [&] { return Sub<CCShaky3D>::actionWithRange<Sub<CCShaky3D>>(2, true, g, 1); }),
        row<CCLiquid>("CCLiquid", [&] { return Sub<CCLiquid>::actionWithWaves<Sub<CCLiquid>>(2, 5, g, 1); }),
        row<CCWaves>("CCWaves", [&] { return Sub<CCWaves>::actionWithWaves<Sub<CCWaves>>(2, 5, true, true, g, 1); }),
        row<CCTwirl>("CCTwirl", [&] { return Sub<CCTwirl>::actionWithPosition<Sub<CCTwirl>>(CGPointZero, 1, 5, g, 1); }),
        row<CCShakyTiles3D>("CCShakyTiles3D",
                            [&] { return Sub<CCShakyTiles3D>::actionWithRange<Sub<CCShakyTiles3D>>(2, true, g, 1); }),
        row<CCShatteredTiles3D>("CCShatteredTiles3D",
                                [&] {
                                    return Sub<CCShatteredTiles3D>::actionWithRange<Sub<CCShatteredTiles3D>>(2, true, g, 1);
                                }),
        row<CCShuffleTiles>("CCShuffleTiles",
                            [&] { return Sub<CCShuffleTiles>::actionWithSeed<Sub<CCShuffleTiles>>(3, g, 1); }),
        row<CCFadeOutUpTiles>("CCFadeOutUpTiles (grid action)",
                              [&] { return Sub<CCFadeOutUpTiles>::actionWithSize<Sub<CCFadeOutUpTiles>>(g, 1); }),
        row<CCTurnOffTiles>("CCTurnOffTiles",
                            [&] { return Sub<CCTurnOffTiles>::actionWithSeed<Sub<CCTurnOffTiles>>(3, g, 1); }),
        row<CCWavesTiles3D>("CCWavesTiles3D",
                            [&] { return Sub<CCWavesTiles3D>::actionWithWaves<Sub<CCWavesTiles3D>>(2, 5, g, 1); }),
        row<CCJumpTiles3D>("CCJumpTiles3D",
                           [&] { return Sub<CCJumpTiles3D>::actionWithJumps<Sub<CCJumpTiles3D>>(2, 5, g, 1); }),
        row<CCSplitRows>("CCSplitRows", [] { return Sub<CCSplitRows>::actionWithRows<Sub<CCSplitRows>>(3, 1); }),
        row<CCSplitCols>("CCSplitCols", [] { return Sub<CCSplitCols>::actionWithCols<Sub<CCSplitCols>>(3, 1); }),
        row<CCGrid3D>("CCGridBase", [&] { return Sub<CCGrid3D>::gridWithSize<Sub<CCGrid3D>>(g); }),
        row<CCTransitionScene>("CCTransitionScene",
                               [&] {
                                   // The duration comes first, then the scene to show. Some
                                   // transitions below add an argument of their own: an
                                   // orientation, the direction of a page turn, or the colour to
                                   // fade through.
                                   return Sub<CCTransitionScene>::transitionWithDuration<Sub<CCTransitionScene>>(1, scene);
                               }),
        row<CCTransitionSceneOriented>("CCTransitionSceneOriented",
                                       [&] {
                                           return Sub<CCTransitionSceneOriented>::transitionWithDuration<
                                               Sub<CCTransitionSceneOriented>>(1, scene, 1);
                                       }),
        row<CCTransitionFlipX>("CCTransitionFlipX (transition)",
                               [&] {
                                   return Sub<CCTransitionFlipX>::transitionWithDuration<Sub<CCTransitionFlipX>>(1, scene);
                               }),
        row<CCTransitionPageTurn>("CCTransitionPageTurn",
                                  [&] {
                                      return Sub<CCTransitionPageTurn>::transitionWithDuration<Sub<CCTransitionPageTurn>>(
                                          1, scene, true);
                                  }),
        row<CCTransitionFade>("CCTransitionFade",
                              [&] {
                                  return Sub<CCTransitionFade>::transitionWithDuration<Sub<CCTransitionFade>>(
                                      1, scene, ccc3(0, 0, 255));
                              }),
    });
}

// Many of these factories read a file or need a texture, so the test first writes small input
// files and then runs the table. The written files are passed by full path, while bare names such
// as fire.png are left to the engine to find.
TEST_F(FactoryTest, TexturedNodesAndFileReadersAreMadeOfTheSubclass)
{
    // A 4x4 RGBA8888 PVR file.
    std::vector<uint8_t> pvr(52 + 64, 0);
    // Each pair is a byte offset and a 32-bit value, stored lowest byte first whatever the
    // machine's byte order: 52 at offset 0 becomes 0x34, 0, 0, 0, and the value at 44 starts with
    // 0x50 and ends with 0x21. Offsets not listed keep the zeros of the vector. The 64 at offset
    // 20 is the size of the pixel data, 4 * 4 pixels of 4 bytes, which follows the 52-byte header.
    // Only the first pair spells out its type; the others take it from there.
    for (auto [at, v] : {std::pair<std::size_t, uint32_t>{0, 52}, {4, 4}, {8, 4}, {16, 0x12}, {20, 64}, {40, 0xFF},
                         {44, 0x21525650}})
        for (int i = 0; i < 4; ++i) pvr[at + i] = static_cast<uint8_t>(v >> (8 * i));
    const std::string pvrPath = write("tiny.pvr", pvr);
    // Tiles and a one-cell tile map (tile 1).
    std::vector<std::vector<uint8_t>> rows(64, std::vector<uint8_t>(128 * 4, 255));
    // An opaque white image of 128 by 64: 64 rows of 128 * 4 bytes, all 255. In PNG terms 6 is the
    // colour type, RGB with alpha, and 8 the bits per channel, so the row length has to be four
    // bytes a pixel.
    const std::string tiles = write("tiles.png", texturetest::makePNG(128, 64, 6, 8, rows));
    tgatest::Header header;
    header.width = 1;
    header.height = 1;
    // The map is a single pixel. 0x010000 has red 1 and no green or blue, and the red value is
    // what a tile map atlas reads as the tile number.
    const std::string tga = write("map.tga", tgatest::makeTGA(header, tgatest::rawBGR({{0x010000}}, false)));
    // The layer is 2 by 2, so the list needs four tile numbers; each is 1. The file serves the
    // CCTMXMapInfo, CCTMXTiledMap and CCTMXLayer rows.
    const std::string tmx = tmxtest::writeText(dir_, "map.tmx", tmxtest::mapText(tmxtest::base64Layer("ground", 2, 2, {1, 1, 1, 1})));
    // A particle file.
    RefPtr<PlistDictionary> particles = PlistDictionary::dictionary();
    // The value comes first and the key second. The file holds just this count and the texture's
    // name.
    particles->setInteger(10, "maxParticles");
    particles->setString("fire.png", "textureFileName");
    const std::string plist = host::joinPath(dir_, "p.plist");
    // Unlike the EXPECT in write(), this ends the test at once, before a particle system is made
    // from a file that is not there.
    ASSERT_TRUE(host::writePlistXMLFile(particles, plist));
    // A plain pointer, used in rows that come after other drains. It relies on the shared texture
    // cache holding the texture, so purging that cache inside a row would leave it dangling.
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage("fire.png");
    ASSERT_NE(texture, nullptr);
    const ccColor4B white = ccc4(255, 255, 255, 255);

    expectSubclasses({
        row<CCSprite>("CCSprite", [] { return Sub<CCSprite>::spriteWithFile<Sub<CCSprite>>("fire.png"); }),
        row<CCSprite>("CCSprite (texture)", [&] { return Sub<CCSprite>::spriteWithTexture<Sub<CCSprite>>(texture); }),
        row<CCSpriteBatchNode>("CCSpriteBatchNode",
                               [] { return Sub<CCSpriteBatchNode>::batchNodeWithFile<Sub<CCSpriteBatchNode>>("fire.png"); }),
        row<CCSpriteFrame>("CCSpriteFrame",
                           [&] {
                               return Sub<CCSpriteFrame>::frameWithTexture<Sub<CCSpriteFrame>>(texture, CGRectMake(0, 0, 8, 8));
                           }),
        row<CCTextureAtlas>("CCTextureAtlas",
                            [] { return Sub<CCTextureAtlas>::textureAtlasWithFile<Sub<CCTextureAtlas>>("fire.png", 4); }),
        row<CCTexturePVR>("CCTexturePVR",
                          [&] { return Sub<CCTexturePVR>::pvrTextureWithContentsOfFile<Sub<CCTexturePVR>>(pvrPath); }),
        row<CCAtlasNode>("CCAtlasNode",
                         [] { return Sub<CCAtlasNode>::atlasWithTileFile<Sub<CCAtlasNode>>("fps_images.png", 16, 24, 4); }),
        row<CCLabelAtlas>("CCLabelAtlas",
                          [] {
                              // The same image, cell size and first character as in the
                              // CCMenuItemAtlasFont row, so "1.0" again takes cells 3, 0 and 2.
                              return Sub<CCLabelAtlas>::labelWithString<Sub<CCLabelAtlas>>("1.0", "fps_images.png", 16, 24, '.');
                          }),
        row<CCLabelBMFont>("CCLabelBMFont",
                           [] { return Sub<CCLabelBMFont>::labelWithString<Sub<CCLabelBMFont>>("Go", "chalkboard.fnt"); }),
        row<CCBMFontConfiguration>("CCBMFontConfiguration",
                                   [] {
                                       return Sub<CCBMFontConfiguration>::configurationWithFNTFile<Sub<CCBMFontConfiguration>>(
                                           "chalkboard.fnt");
                                   }),
        row<CCLabelTTF>("CCLabelTTF",
                        [] { return Sub<CCLabelTTF>::labelWithString<Sub<CCLabelTTF>>("Go", "Helvetica", 12); }),
        row<CCParticleSystemQuad>("CCParticleSystem",
                                  [&] {
                                      // Loads the file written above, which in turn names fire.png
                                      // as its texture. Reading the plist and loading the image
                                      // are thus both part of this row.
                                      return Sub<CCParticleSystemQuad>::particleWithFile<Sub<CCParticleSystemQuad>>(plist);
                                  }),
        row<CCParticleSun>("CCParticleSun (node)", [] { return Sub<CCParticleSun>::node<Sub<CCParticleSun>>(); }),
        row<CCProgressTimer>("CCProgressTimer",
                             [] { return Sub<CCProgressTimer>::progressWithFile<Sub<CCProgressTimer>>("fire.png"); }),
        row<CCRibbon>("CCRibbon",
                      [&] { return Sub<CCRibbon>::ribbonWithWidth<Sub<CCRibbon>>(4, "fire.png", 16, white, 1); }),
        row<CCMotionStreak>("CCMotionStreak",
                            [&] { return Sub<CCMotionStreak>::streakWithFade<Sub<CCMotionStreak>>(1, 1, "fire.png", 4, 16, white); }),
        row<CCRenderTexture>("CCRenderTexture",
                             [] { return Sub<CCRenderTexture>::renderTextureWithWidth<Sub<CCRenderTexture>>(16, 16); }),
        row<CCTileMapAtlas>("CCTileMapAtlas",
                            [&] {
                                // Tiles of 32 by 32 divide the 128 by 64 image into 4 columns and
                                // 2 rows, 8 tiles in all, so tile number 1 of the one-cell map
                                // exists.
                                return Sub<CCTileMapAtlas>::tileMapAtlasWithTileFile<Sub<CCTileMapAtlas>>(tiles, tga, 32, 32);
                            }),
        row<CCTMXMapInfo>("CCTMXMapInfo", [&] { return Sub<CCTMXMapInfo>::formatWithTMXFile<Sub<CCTMXMapInfo>>(tmx); }),
        row<CCTMXTiledMap>("CCTMXTiledMap",
                           [&] { return Sub<CCTMXTiledMap>::tiledMapWithTMXFile<Sub<CCTMXTiledMap>>(tmx); }),
        row<CCTMXLayer>("CCTMXLayer",
                        [&]() -> CCTMXLayer* {
                            // A layer cannot be made from a file name alone: it needs the parsed
                            // map with one of its layers and a tileset. The map info is a plain
                            // object left to the pool, so it lives until the drain that ends this
                            // row. The lambda states its return type because it returns both a
                            // nullptr and a layer pointer.
                            CCTMXMapInfo* info = CCTMXMapInfo::formatWithTMXFile<CCTMXMapInfo>(tmx);
                            // Returning null makes the row fail at the null check in
                            // expectSubclasses, under its label, instead of crashing on the next
                            // line.
                            if (!info) return nullptr;
                            // objectAtIndex gives no element type, so the casts state what the two
                            // arrays hold. Index 0 is the "ground" layer written above.
                            auto* layerInfo = static_cast<CCTMXLayerInfo*>(info->layers()->objectAtIndex(0));
                            auto* tileset = static_cast<CCTMXTilesetInfo*>(info->tilesets()->objectAtIndex(0));
                            CCTMXLayer* layer =
                                Sub<CCTMXLayer>::layerWithTilesetInfo<Sub<CCTMXLayer>>(tileset, layerInfo, info);
                            // The layer and its info point to the same tile array, and both may go
                            // at the same drain, so only one of them may free it. When no layer
                            // was made the flag stays as it was and the info still frees the
                            // tiles.
                            if (layer) layerInfo->setOwnTiles(false);  // the layer owns the tiles now
                            return layer;
                        }),
    });
}

// A factory named through a subclass without the class to make does not
// compile; named with it, it does; a class outside the family is refused.
template <class S>
concept SpriteWithoutClass = requires(std::string f) { S::spriteWithFile(f); };
// The word `template` is needed because S is a parameter: without it the compiler would take the <
// after the name for a less-than sign. This is the counterpart of SpriteWithoutClass with the same
// argument, so the two differ only in the class being named.
template <class S>
concept SpriteNamed = requires(std::string f) { S::template spriteWithFile<S>(f); };
// A requires expression only asks whether the call would compile; nothing is run, and a call that
// would not compile makes the concept false instead of stopping the build.
template <class S>
concept BatchWithoutClass = requires(std::string f) { S::batchNodeWithFile(f); };
// The parameters in the requires list are never created. They only lend their types to the call,
// so no sprite or node is needed here.
template <class S>
concept ItemWithoutClass = requires(CCNode* n) { S::itemFromNormalSprite(n, n); };
template <class S>
concept ColorLayerWithoutClass = requires(ccColor4B c) { S::layerWithColor(c); };
// A call without arguments gives the compiler nothing from which to deduce a class, so node() is
// valid only if a version exists that picks the class itself.
template <class S>
concept NodeWithoutClass = requires { S::node(); };
// The positive side of NodeWithoutClass. It shows that node can be called once the class is given,
// so the negative check is not false merely because the name is unknown.
template <class S>
concept NodeNamed = requires { S::template node<S>(); };
template <class S>
concept ActionWithoutClass = requires { S::actionWithDuration(1.0f); };
template <class S>
concept TransitionWithoutClass = requires(CCScene* s) { S::transitionWithDuration(1.0f, s); };
// The braces matter: the list form of `actions` is called here just as in the CCSequence and
// CCSpawn rows.
template <class S>
concept ListWithoutClass = requires(CCFiniteTimeAction* a) { S::actions({a, a}); };
template <class S>
concept LabelWithoutClass = requires(std::string s) { S::labelWithString(s, s); };
// Separates the class the factory is reached through, S, from the class to make, T. SpriteNamed is
// the case where both are the same.
template <class S, class T>
concept SpriteAs = requires(std::string f) { S::template spriteWithFile<T>(f); };

// These checks are made while compiling, so a broken rule stops the build before a test can run.
// The class must be named on the engine class as well as on a subclass: CCSprite itself is refused
// without it.
static_assert(!SpriteWithoutClass<Sub<CCSprite>> && !SpriteWithoutClass<CCSprite>);
static_assert(SpriteNamed<Sub<CCSprite>> && SpriteNamed<CCSprite>);
static_assert(!BatchWithoutClass<Sub<CCSpriteBatchNode>>);
static_assert(!ItemWithoutClass<Sub<CCMenuItemSprite>>);
static_assert(!ColorLayerWithoutClass<Sub<CCLayerColor>>);
// CCLayerColor is an engine class, but it derives from others that have a node factory. If an
// inherited node() could be called through it unnamed, the result could be a plain base object.
static_assert(!NodeWithoutClass<CCLayerColor> && !NodeWithoutClass<Sub<CCScene>>);
static_assert(NodeNamed<CCLayerColor> && NodeNamed<Sub<CCScene>>);
// CCFadeIn and the sequence, transition and label classes below stand for their families. The
// tables above call the same factory names with the class given.
static_assert(!ActionWithoutClass<Sub<CCFadeIn>>);
static_assert(!TransitionWithoutClass<Sub<CCTransitionFade>>);
static_assert(!ListWithoutClass<Sub<CCSequence>>);
static_assert(!LabelWithoutClass<Sub<CCLabelBMFont>>);
// The concept sees only the factory's declaration, so the class has to be refused there, by a
// constraint or a failed substitution. An error inside the factory's body would not make the
// concept false.
static_assert(!SpriteAs<CCSprite, CCLayer>, "a sprite factory does not make a layer");

}  // namespace
