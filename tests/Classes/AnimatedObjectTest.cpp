/*
 * Checks that an animated object builds its sprites from a configuration dictionary, steps through
 * its main animation and stays harmless when its picture is unknown. The helpers make small
 * dictionaries in memory, the fixture registers numbered frames and builds objects into a layer of
 * the scene, and the tests read back sprite properties or the number of the frame shown. The last
 * test feeds the shipped configuration through the same build step and searches the log for
 * missing keys.
 */
#include "WidgetTestSupport.h"

#include "AnimatedObject.h"
#include "../game/GameTestSupport.h"
#include "GameConfiguration.h"
#include "HostFiles.h"
#include "CCSprite.h"
#include "Log.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "TolvaneSprite.h"

#include <initializer_list>

namespace {

using widget_test::WidgetFixture;

RefPtr<PlistArray> names(std::initializer_list<const char*> list)
{
    RefPtr<PlistArray> a(autoreleased(new PlistArray));
    for (const char* n : list) a->addString(n);
    return a;
}

RefPtr<PlistDictionary> animation(const char* name, std::initializer_list<const char*> frames)
{
    RefPtr<PlistDictionary> d(autoreleased(new PlistDictionary));
    d->setString(name, "animationName");
    d->setObject(names(frames).get(), "frameNames");
    return d;
}

// Frames "f0.png" .. "f4.png" (20 x 10) and a 10 x 10 "arm.png".
class AnimatedObjectTest : public WidgetFixture {
protected:
    // The frames must exist before an object is built, because configurations refer to them by
    // name. Their sizes matter too: the expected scales are the configured width and height
    // divided by these.
    void SetUp() override
    {
        WidgetFixture::SetUp();
        for (int i = 0; i < 5; ++i) addFrame("f" + std::to_string(i) + ".png", 20, 10);
        addFrame("arm.png", 10, 10);
        layer = CCLayer::node<CCLayer>();
        scene->addChild(layer);
    }
    // The objects are let go while the fixture, with the scene and layer their sprites were added
    // to, is still standing.
    void TearDown() override
    {
        objects.clear();
        WidgetFixture::TearDown();
    }
    // A complete description with values that are easy to tell apart in the checks. A width of 40
    // over a 20-wide frame gives a scale of 2, and 30 over 10 gives 3; for the children 20 over 10
    // gives 2 and 5 over 10 gives 0.5.
    RefPtr<PlistDictionary> configuration(std::initializer_list<RefPtr<PlistDictionary>> animations)
    {
        RefPtr<PlistDictionary> c(autoreleased(new PlistDictionary));
        c->setString("hint", "name");
        c->setString("f0.png", "spriteImageFrameName");
        c->setReal(40, "width");
        c->setReal(30, "height");
        c->setReal(15, "angle");
        c->setReal(100, "origin_x");
        c->setReal(50, "origin_y");
        c->setReal(0.5, "anchor_x");
        c->setReal(0, "anchor_y");
        // The fraction shows how the value is converted: the test expects 200, so it is cut off,
        // not rounded to 201.
        c->setReal(200.7, "opacity");
        c->setBool(true, "flipX");
        RefPtr<PlistArray> children(autoreleased(new PlistArray));
        for (const char* name : {"arm", "leg"}) {
            RefPtr<PlistDictionary> child(autoreleased(new PlistDictionary));
            child->setString(name, "name");
            child->setString("arm.png", "spriteImageFrameName");
            child->setReal(20, "width");
            child->setReal(5, "height");
            child->setReal(3, "origin_x");
            child->setReal(4, "origin_y");
            children->addObject(child.get());
        }
        c->setObject(children.get(), "childObjects");
        // With no animations the key is left out altogether, so the object also meets a dictionary
        // that lacks it.
        if (animations.size()) {
            RefPtr<PlistArray> list(autoreleased(new PlistArray));
            for (const auto& a : animations) list->addObject(a.get());
            c->setObject(list.get(), "animations");
        }
        return c;
    }
    // Initialisation is expected to succeed even for an unknown picture. The list keeps the object
    // alive, so the plain pointer returned stays good until TearDown clears it.
    AnimatedObject* build(PlistDictionary* c)
    {
        RefPtr<AnimatedObject> object(autoreleased(new AnimatedObject));
        EXPECT_TRUE(object->initWithConfigurationDictionary(c, layer, 4));
        objects.push_back(object);
        return object;
    }
    int shownFrame(AnimatedObject* o)
    {
        for (int i = 0; i < 5; ++i)
            if (o->sprite()->isFrameDisplayed(
                    CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("f" + std::to_string(i) + ".png")))
                return i;
        // No case expects -1, so a sprite showing none of the numbered frames fails the
        // comparison.
        return -1;
    }

    CCLayer* layer = nullptr;
    std::vector<RefPtr<AnimatedObject>> objects;
};

TEST_F(AnimatedObjectTest, BuildsTheMainSpriteInTheCallersNodeWithNamedChildren)
{
    AnimatedObject* o = build(configuration({}));
    CCSprite* s = o->sprite();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->parent(), layer);
    EXPECT_EQ(s->zOrder(), 4);
    EXPECT_EQ(o->children() ? o->children()->count() : 0u, 0u) << "the object holds no sprites itself";
    EXPECT_FLOAT_EQ(s->scaleX(), 2);
    EXPECT_FLOAT_EQ(s->scaleY(), 3);
    EXPECT_FLOAT_EQ(s->rotation(), 15);
    EXPECT_EQ(s->position(), CGPointMake(100, 50));
    EXPECT_EQ(o->startPosition(), CGPointMake(100, 50));
    EXPECT_EQ(s->anchorPoint(), CGPointMake(0.5f, 0));
    EXPECT_EQ(s->opacity(), 200);
    EXPECT_TRUE(s->flipX());
    EXPECT_FALSE(s->flipY());
    EXPECT_TRUE(s->visible());
    EXPECT_EQ(o->name(), "hint");

    // Children in order on the main sprite, found by name.
    ASSERT_EQ(o->childObjectCount(), 2u);
    TolvaneSprite* arm = o->childObject("arm");
    TolvaneSprite* leg = o->childObject("leg");
    ASSERT_NE(arm, nullptr);
    ASSERT_NE(leg, nullptr);
    EXPECT_EQ(arm->parent(), s);
    // The order of the list decides the depth: the first child gets 1 and the second 2.
    EXPECT_EQ(arm->zOrder(), 1);
    EXPECT_EQ(leg->zOrder(), 2);
    EXPECT_FLOAT_EQ(arm->scaleX(), 2);
    EXPECT_FLOAT_EQ(arm->scaleY(), 0.5f);
    EXPECT_EQ(arm->position(), CGPointMake(3, 4));
    o->setAngleOfChildSprite("arm", 30);
    o->setPositionOfChildSprite("leg", CGPointMake(7, 8));
    o->setAngleOfChildSprite("tail", 99);  // no such child: nothing
    o->setPositionOfChildSprite("tail", CGPointMake(1, 1));
    // The changes are checked after the calls for the absent "tail", so those calls must neither
    // fail nor put the children back.
    EXPECT_NE(arm->rotation(), 0);
    EXPECT_NE(leg->position(), CGPointMake(3, 4));

    RefPtr<PlistDictionary> hidden = configuration({});
    hidden->setBool(true, "initHidden");
    EXPECT_FALSE(build(hidden)->sprite()->visible());
}

TEST_F(AnimatedObjectTest, SteppingTheMainAnimation)
{
    // The two result lists need an entry for each step, as they are read with the step's position
    // and no bounds check. The frame shown is the number in the picture's name, while the index is
    // the place in the animation: with f1 to f4, index 3 shows frame 4.
    struct Case {
        const char* name;
        std::vector<RefPtr<PlistDictionary>> animations;
        std::vector<std::string> steps;  // "next", "previous" or a frame number to show
        std::vector<int> shown;          // the frame shown after each step
        std::vector<uint32_t> index;     // the index after each step
    };
    // In the wrapping case the object starts at index 0, so "previous" goes to 3 and "next"
    // returns to 0. Step "4" is one past the last index and must leave f1 showing at index 0. In
    // the last case the missing picture takes up no index, so f2 sits at 1 and the second "next"
    // already wraps.
    const Case cases[] = {
        {"no animations", {}, {"next", "previous", "2"}, {0, 0, 0}, {0, 0, 0}},
        {"four frames wrap both ways",
         {animation("spin", {"f1.png", "f2.png", "f3.png", "f4.png"})},
         {"previous", "next", "3", "next", "4", "0"},
         {4, 1, 4, 1, 1, 1},
         {3, 0, 3, 0, 0, 0}},
        {"the last listed is the main one",
         {animation("first", {"f1.png", "f2.png"}), animation("second", {"f3.png", "f4.png", "f0.png"})},
         {"next", "next", "next"},
         {4, 0, 3},
         {1, 2, 0}},
        {"unknown frames are left out",
         {animation("spin", {"f1.png", "missing.png", "f2.png"})},
         {"next", "next"},
         {2, 1},
         {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is added by hand because a vector cannot be passed as the initializer list that
        // configuration takes.
        RefPtr<PlistDictionary> config = configuration({});
        if (!c.animations.empty()) {
            RefPtr<PlistArray> list(autoreleased(new PlistArray));
            for (const auto& a : c.animations) list->addObject(a.get());
            config->setObject(list.get(), "animations");
        }
        AnimatedObject* o = build(config);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const std::string& step = c.steps[i];
            // Any other word is parsed as a number, and std::stoi throws if it is not one.
            if (step == "next") o->displayNextAnimationFrame();
            else if (step == "previous") o->displayPreviousAnimationFrame();
            else o->displayMainAnimationFrame(unsigned(std::stoi(step)));
            EXPECT_EQ(shownFrame(o), c.shown[i]) << "step " << i;
            EXPECT_EQ(o->mainAnimationIndex(), c.index[i]) << "step " << i;
        }
    }
}

TEST_F(AnimatedObjectTest, AnUnknownMainFrameGivesAnObjectThatDoesNothing)
{
    std::vector<std::string> lines;
    // The hook writes into a local vector, so it is removed right after the build, which also
    // keeps the count of lines to what building logs.
    setLogHook([&](const std::string& line) { lines.push_back(line); });
    RefPtr<PlistDictionary> c = configuration({animation("spin", {"f1.png", "f2.png"})});
    c->setString("nothing.png", "spriteImageFrameName");
    AnimatedObject* o = build(c);
    setLogHook(nullptr);
    EXPECT_EQ(o->sprite(), nullptr);
    EXPECT_EQ(layer->children() ? layer->children()->count() : 0u, 0u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("nothing.png"), std::string::npos);
    // With no sprite to act on, each call must simply return. The index has to stay 0 although
    // both frames of the animation exist.
    o->displayNextAnimationFrame();
    o->displayPreviousAnimationFrame();
    o->displayMainAnimationFrame(0);
    o->setAngleOfChildSprite("arm", 3);
    EXPECT_EQ(o->mainAnimationIndex(), 0u);
}

// Every picture of the race HUD and the builder, as the shipped configuration
// describes it, builds with the strict checks on without a missing key. (The
// slider hints, shown once a slider control is chosen, lacked the keys every
// animated picture reads.)
TEST_F(AnimatedObjectTest, EveryShippedFeedbackPictureHasTheKeysItIsBuiltFrom)
{
    host::setBundlePath(gametest::testData("../../assets"));
    ::setenv("SKARVEL_STRICT_CONFIG", "1", 1);
    // Capturing starts before the sections are loaded, so complaints made while loading are caught
    // as well as those made while building.
    LogCapture log;
    std::size_t built = 0;
    {
        ConfigSections sections = loadConfigurationSections();
        PlistDictionary* feedback = cfgDict(sections[std::size_t(ConfigSection::GameHUD)], "feedbackObjects");
        ASSERT_NE(feedback, nullptr);
        for (const std::string& name : feedback->allKeys()) {
            PlistDictionary* entry = cfgDict(feedback, name);
            ASSERT_NE(entry, nullptr) << name;
            addFrame(entry->stringForKey("spriteImageFrameName"), 20, 10);
            if (PlistArray* children = entry->arrayForKey("childObjects"))
                for (std::size_t i = 0; i < children->count(); ++i)
                    addFrame(children->dictionaryAtIndex(i)->stringForKey("spriteImageFrameName"), 4, 4);
            build(entry);
            ++built;
        }
    }
    forgetConfigurationPaths();
    ::unsetenv("SKARVEL_STRICT_CONFIG");
    // Without a minimum, an empty section would build nothing, log nothing and pass.
    EXPECT_GE(built, 9u);
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("configuration: missing"), std::string::npos) << line;
}

}  // namespace
