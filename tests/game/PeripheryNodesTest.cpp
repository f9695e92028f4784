// The particle presets, the parallax background and the loading bar: classes
// nothing in the game makes, exercised here in a launched application.

#include "../audio/AudioTestSupport.h"
#include "GameplayTestSupport.h"
#include "LevelManagement/BackgroundScrollingNode.h"
#include "Support/LoadingBarNode.h"
#include "BackgroundThreads.h"
#include "Support/ParticlePresets.h"
#include "CDBufferManager.h"
#include "Assert.h"
#include "../RunLoopPump.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using gameplaytest::GameplayFixture;

// Adds nothing to the base fixture; its own name only gives the particle tests a suite of their
// own.
class PeripheryNodes : public GameplayFixture {};

// Compares the four channels one by one, each with a tolerance of 1e-6, so rounding in a float
// channel doesn't fail a test while a difference of 0.01 in a table still does.
bool sameColor(ccColor4F a, ccColor4F b)
{
    return std::fabs(a.r - b.r) < 1e-6f && std::fabs(a.g - b.g) < 1e-6f && std::fabs(a.b - b.b) < 1e-6f &&
           std::fabs(a.a - b.a) < 1e-6f;
}

// Each preset's fields as its table gives them.
TEST_F(PeripheryNodes, TheParticlePresetsSetTheirTablesFields)
{
    // One preset and the values expected of it. The systems are made while the array is being
    // filled, so all five exist before the first check runs.
    struct Row {
        const char* name;
        CCParticleSystem* system;
        unsigned total;
        CGPoint gravity;
        float speed, speedVar, angle, angleVar;
        CGPoint position, posVar;
        float life, lifeVar, size, sizeVar;
        ccColor4F start, startVar, end, endVar;
        bool additive;
    };
    // The presets place themselves on a 480 x 320 screen, so w / 2 is 240 and h / 2 is 160. The
    // fire and smoke rows pass (7, 7) to emitterWithPosition yet expect (240, 60) and (240, 0):
    // the preset's own position wins over the argument.
    const float w = 480, h = 320;
    const ccColor4F none{0, 0, 0, 0}, black{0, 0, 0, 1};
    // The second row repeats the fire with 300 particles and shows that the count changes nothing
    // but the total and, through it, the emission rate. The two jets differ in life, life variance
    // and colours and share the rest.
    const Row rows[] = {
        {"fire", FireParticleEmitter::emitterWithPosition(CGPointMake(7, 7)), 1250, {0, 0}, 60, 20, 90, 10,
         {w / 2, 60}, {40, 20}, 0.5f, 0.25f, 24, 15, {0.76f, 0.25f, 0.12f, 1}, none, black, none, true},
        {"fire, 300", made<FireParticleEmitter>([](FireParticleEmitter* e) { return e->initWithTotalParticles(300); }),
         300, {0, 0}, 60, 20, 90, 10, {w / 2, 60}, {40, 20}, 0.5f, 0.25f, 24, 15, {0.76f, 0.25f, 0.12f, 1}, none,
         black, none, true},
        {"smoke", SmokeParticleEmitter::emitterWithPosition(CGPointMake(7, 7)), 1200, {0, 0}, 35, 10, 90, 5,
         {w / 2, 0}, {20, 0}, 10, 3, 20, 16, {0.5f, 0.5f, 0.5f, 0.7f}, {0.01f, 0.01f, 0.01f, 0.2f},
         {0, 0, 0, 0.2f}, none, false},
        {"red jet", made<RocketParticleSystem>([](RocketParticleSystem* e) { return e->init(); }), 150, {0, -200}, 15,
         5, 90, 360, {w / 2, h / 2}, {0, 0}, 0.1f, 0.5f, 25, 10, {0.7f, 0.4f, 0.2f, 1}, {0.2f, 0, 0, 0.1f}, black,
         none, true},
        {"blue jet", RocketParticleSystem::rocketWithTotalParticles(150, false), 150, {0, -200}, 15, 5, 90, 360,
         {w / 2, h / 2}, {0, 0}, 0.7f, 0.2f, 25, 10, {0.2f, 0.4f, 0.7f, 1}, {0, 0, 0.2f, 0.1f}, black, none, true},
    };
    for (const Row& r : rows) {
        // Puts the preset's name into each failure message, since all rows fail on the same source
        // lines.
        SCOPED_TRACE(r.name);
        CCParticleSystem* s = r.system;
        // Ends the whole test at a missing preset, because the checks below dereference the
        // pointer.
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->totalParticles(), r.total);
        EXPECT_EQ(s->duration(), -1);
        EXPECT_EQ(s->emitterMode(), kCCParticleModeGravity);
        EXPECT_EQ(s->gravity().x, r.gravity.x);
        EXPECT_EQ(s->gravity().y, r.gravity.y);
        EXPECT_EQ(s->speed(), r.speed);
        EXPECT_EQ(s->speedVar(), r.speedVar);
        EXPECT_EQ(s->radialAccel(), 0);
        EXPECT_EQ(s->angle(), r.angle);
        EXPECT_EQ(s->angleVar(), r.angleVar);
        EXPECT_EQ(s->position().x, r.position.x);
        EXPECT_EQ(s->position().y, r.position.y);
        EXPECT_EQ(s->posVar().x, r.posVar.x);
        EXPECT_EQ(s->posVar().y, r.posVar.y);
        EXPECT_FLOAT_EQ(s->life(), r.life);
        EXPECT_FLOAT_EQ(s->lifeVar(), r.lifeVar);
        EXPECT_EQ(s->startSize(), r.size);
        EXPECT_EQ(s->startSizeVar(), r.sizeVar);
        EXPECT_EQ(s->endSize(), kCCParticleStartSizeEqualToEndSize);
        EXPECT_TRUE(sameColor(s->startColor(), r.start));
        EXPECT_TRUE(sameColor(s->startColorVar(), r.startVar));
        EXPECT_TRUE(sameColor(s->endColor(), r.end));
        EXPECT_TRUE(sameColor(s->endColorVar(), r.endVar));
        // The rate keeps the particle count steady: as many are born in one lifetime as may be
        // alive. The fire gives 1250 / 0.5 = 2500 a second, with 300 particles 600, and the red
        // jet 150 / 0.1 = 1500.
        EXPECT_FLOAT_EQ(s->emissionRate(), float(r.total) / r.life);
        EXPECT_EQ(s->blendAdditive(), r.additive);
        // The cache hands back the same texture object for a name it has already loaded, so
        // comparing pointers is enough to show which image the preset uses.
        EXPECT_EQ(s->texture(), CCTextureCache::sharedTextureCache()->addImage("fire.png"));
    }
}

// One second of the fire, drawn headless: additive orange around (240, 60)
// over black, and nothing high above it.
TEST_F(PeripheryNodes, TheFirePresetBurnsOrangeAtTheBottomMiddle)
{
    CCScene* stage = CCScene::node<CCScene>();
    // The zero point has no effect on where the flame appears; the preset moves itself to (240,
    // 60), and the sampling below relies on that.
    stage->addChild(FireParticleEmitter::emitterWithPosition(CGPointZero));
    director()->replaceScene(stage);
    frames(60);
    host::PixelImage shot;
    ASSERT_TRUE(host::GLDisplay::shared()->readWindow(shot));
    // Turns a y counted upwards from the bottom into an image row counted downwards from the top:
    // y 60 reads row 260, y 300 reads row 20.
    auto at = [&](int x, int y) { return shot.pixel(x, 320 - y); };
    // Many particles add up to white in the core; the fringe shows the
    // orange of a single particle.
    int bright = 0, orange = 0;
    // A grid of 31 rows by 41 columns, 1271 samples around the emitter. The thresholds below ask
    // for only a small part of them, as the particles' places vary from run to run.
    for (int y = 30; y <= 120; y += 3)
        for (int x = 180; x <= 300; x += 3) {
            const uint32_t p = at(x, y);
            // Red sits in the top byte of the packed pixel, then green, then blue.
            const int r = int(p >> 24), g = int((p >> 16) & 0xFF), b = int((p >> 8) & 0xFF);
            if (r > 200) ++bright;
            // The two counts are independent. White (255, 255, 255) is bright but not orange, as
            // red doesn't exceed green by 40. The start colour at full strength, about (194, 64,
            // 31), is orange but not bright.
            if (r > 60 && r > g + 40 && g >= b) ++orange;
        }
    EXPECT_GT(bright, 100) << "the flame burns around (240, 60)";
    EXPECT_GT(orange, 10) << "its fringe is orange";
    // This point lies 240 above the emitter. Red alone is tested because it is the flame's
    // strongest channel.
    const uint32_t sky = at(240, 300);
    EXPECT_LT(int(sky >> 24), 20) << "the flame stays low";
    stage->removeAllChildrenWithCleanup(true);
}

// A 1024 x 1024 uncompressed PVR of one colour.
void writeSheet(const std::string& path)
{
    // The size must agree with the rectangles the scrolling tests expect: pictures 900 wide
    // starting at x 62 and a lower one from y 524 to 1024.
    const uint32_t side = 1024;
    // 52 header bytes and 4 bytes for each pixel, 4194356 in all. Everything starts as 0x80, so
    // the pixels need no further writing, and header words not put below keep that filler.
    std::vector<uint8_t> bytes(52 + std::size_t(side) * side * 4, 0x80);
    // Writes the lowest byte first whatever the host's byte order: 1024, or 0x400, becomes 00 04
    // 00 00.
    auto put = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = uint8_t(v >> (8 * i));
    };
    put(0, 52);
    put(4, side);
    put(8, side);
    put(12, 0);
    put(16, 0x12);  // RGBA8888
    put(20, side * side * 4);
    put(24, 32);
    put(40, 0xFF);
    put(44, 0x21525650);
    gametest::writeAll(path, bytes);
}

// Builds a race and a background setting for its ground, then checks the node's two pairs of
// pictures. Whatever the node depends on, such as the device type, has to be set before makeNode
// is called.
class Scrolling : public GameplayFixture {
protected:
    // Gives null if the race can't be built, so callers assert on the result first. The vertical
    // scroll factor is half the horizontal one, and the clouds have no vertical speed.
    BackgroundScrollingNode* makeNode(float scroll, float cloud)
    {
        useTrack("tracks/hills");
        if (!buildRace()) return nullptr;
        // The file has to exist before the node is made. The setting names only "sky", without the
        // suffix and extension, so the node must find this file from the shorter name.
        writeSheet(doc("sky-per-4.pvr"));
        RefPtr<PlistDictionary> background = PlistDictionary::dictionary();
        background->setString(doc("sky"), "imageName");
        background->setReal(scroll, "scrollFactorX");
        background->setReal(scroll / 2, "scrollFactorY");
        background->setReal(cloud, "cloudSpeedX");
        background->setReal(0, "cloudSpeedY");
        RefPtr<PlistDictionary> type = PlistDictionary::dictionary();
        type->setObject(background.get(), "background");
        RefPtr<PlistDictionary> types = PlistDictionary::dictionary();
        // The key is the ground type of the level just built, which is why the race comes first:
        // the entry must be the one this track looks up.
        types->setObject(type.get(), app->getGameNodePtr()->levelContainer()->levelVertices()->groundType());
        ground->setObject(types.get(), "groundTypes");
        return BackgroundScrollingNode::nodeWithRaceTrackNumber(0);
    }
    // Both pictures of a pair side by side, together covering the screen's
    // 480 points from x 0.
    static void expectCovering(CCSprite* a, CCSprite* b, float frameWidth)
    {
        // Takes left and right by position, not by argument, because each wrap swaps the two
        // pictures' places.
        const float l = std::min(a->position().x, b->position().x), r = std::max(a->position().x, b->position().x);
        EXPECT_FLOAT_EQ(r - l, frameWidth);
        EXPECT_LE(l, 0);
        // With a width of 900 the left picture may be anywhere from -1320 to 0: at -1320 the pair
        // ends exactly at 480.
        EXPECT_GE(l + 2 * frameWidth, 480);
    }
};

TEST_F(Scrolling, TheSheetGivesFourPicturesAndTheSettingsTheirSpeeds)
{
    BackgroundScrollingNode* node = makeNode(0.5f, 3);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->mountain1(), nullptr);
    EXPECT_EQ(node->frameWidth(), 900);
    EXPECT_EQ(node->scrollFactor().x, 0.5f);
    EXPECT_EQ(node->scrollFactor().y, 0.25f);
    const CGRect cloud = node->clouds1()->textureRect(), mountain = node->mountain2()->textureRect();
    // The 900-wide picture is centred in the 1024-wide sheet: (1024 - 900) / 2 = 62. Clouds start
    // at the top; mountains take the last 500 rows, from 1024 - 500 = 524.
    EXPECT_EQ(cloud.origin.x, 62);
    EXPECT_EQ(cloud.origin.y, 0);
    EXPECT_EQ(mountain.origin.y, 524);
    EXPECT_EQ(mountain.size.width, 900);
    EXPECT_EQ(mountain.size.height, 500);
    // The second picture of each pair is mirrored, so the edges that meet come from the same
    // column of the sheet and show no seam.
    EXPECT_TRUE(node->mountain2()->flipX());
    EXPECT_TRUE(node->clouds2()->flipX());
    EXPECT_FALSE(node->mountain1()->flipX());
    EXPECT_EQ(node->mountain2()->position().x, 900);
    node->setBackgroundLighting(90);
    EXPECT_EQ(node->mountain1()->opacity(), 90);
    EXPECT_EQ(node->mountain2()->opacity(), 90);
    // Lighting reaches the mountains only; the clouds keep full opacity.
    EXPECT_EQ(node->clouds1()->opacity(), 255);
}

// Moves of the vehicle (scroll factor 1, so the mountains move as far): each
// way by less and by more than a frame width, the pair stays side by side
// over the screen.
TEST_F(Scrolling, MovesOfMoreThanAFrameWidthEachWayKeepTheScreenCovered)
{
    BackgroundScrollingNode* node = makeNode(1, 1000);
    ASSERT_NE(node, nullptr);
    // Steps build on each other: each move is the difference from the previous vehicleX, so
    // reordering or removing a row changes the expectations after it.
    struct Step {
        float vehicleX;
        float expectLeft;  // the left mountain after the step
    };
    // From 100 (first call: stored, no move).
    const Step steps[] = {
        {100, 0},       // first position only stored
        {400, -300},    // left by 300
        {1450, -450},   // left by 1050: -1350 wraps to the right, the other is at -450
        {-950, -750},   // right by 2400: wraps until both sit over the screen
        {-2300, -300},  // right by 1350
    };
    // A wrap shifts a picture by two widths, 1800. In the fourth step -450 and 450 move to 1950
    // and 2850; one wrap each gives 150 and 1050, which leaves the screen's left side bare, so the
    // second wraps again to -750.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.vehicleX);
        node->updateBackgroundScrollerWithVehiclePosition(CGPointMake(s.vehicleX, 10));
        EXPECT_FLOAT_EQ(std::min(node->mountain1()->position().x, node->mountain2()->position().x), s.expectLeft);
        expectCovering(node->mountain1(), node->mountain2(), 900);
    }
    // Clouds drift on their own and wrap the same way.
    for (int i = 0; i < 5; ++i) {
        // Called directly, without running frames. Only the covering is checked, not where the
        // clouds stand.
        node->updateCloudPosition();
        expectCovering(node->clouds1(), node->clouds2(), 900);
    }
}

// The tablet doubles the pictures and the frame width: the clouds wrap by
// the same width as the mountains, side by side without a gap.
TEST_F(Scrolling, OnTheTabletCloudsAndMountainsAreDoubledAndWrapAlike)
{
    // Must precede makeNode, as the width and scale are checked on the node as it was built.
    app->setDeviceType(3);
    BackgroundScrollingNode* node = makeNode(1, 1000);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->frameWidth(), 1800);
    for (CCSprite* s : {node->mountain1(), node->mountain2(), node->clouds1(), node->clouds2()}) {
        ASSERT_NE(s, nullptr);
        EXPECT_FLOAT_EQ(s->scale(), 2);
    }
    expectCovering(node->clouds1(), node->clouds2(), 1800);
    for (int i = 0; i < 5; ++i) {
        node->updateCloudPosition();
        expectCovering(node->clouds1(), node->clouds2(), 1800);
    }
}

// The target of the bar's callbacks. It keeps every sender, so a test can tell one call from two,
// and the front's width at the moment of the call; -1 means that no bar has called.
class Completion : public Object {
public:
    void done(Object* sender)
    {
        calls.push_back(sender);
        if (auto* bar = dynamic_cast<LoadingBarNode*>(sender)) width = bar->frontSprite()->textureRect().size.width;
    }
    std::vector<Object*> calls;
    float width = -1;
};

// Supplies the bar's settings and a fresh Completion for each test.
class LoadingBar : public GameplayFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the configuration is handed to the app it provides.
        GameplayFixture::SetUp();
        RefPtr<PlistDictionary> bar = PlistDictionary::dictionary();
        bar->setString("fire.png", "loadingBarImage");
        bar->setReal(20, "loadingBarBack_x");
        bar->setReal(16, "loadingBarBack_y");
        bar->setReal(12, "loadingBarBack_width");
        bar->setReal(16, "loadingBarBack_height");
        bar->setReal(0, "loadingBarFront_x");
        bar->setReal(0, "loadingBarFront_y");
        // A front width of 20 makes each of five files worth exactly 4.
        bar->setReal(20, "loadingBarFront_width");
        bar->setReal(16, "loadingBarFront_height");
        RefPtr<PlistDictionary> general = PlistDictionary::dictionary();
        general->setObject(bar.get(), "loadingBar");
        app->setGeneralGameConfig(general);
        completion = autoreleased(new Completion);
    }
    void TearDown() override
    {
        // Lets go of the target before the base fixture takes the application down.
        completion = nullptr;
        GameplayFixture::TearDown();
    }
    RefPtr<Completion> completion;
};

// Three images and two sounds: the front grows by a fifth per file, the
// target is told once, with the bar, and the sounds are buffers afterwards.
TEST_F(LoadingBar, FiveFilesGrowTheBarByFifthsAndCompleteOnce)
{
    const std::string a = doc("a.wav"), b = doc("b.wav");
    audiotest::writeWav(a, audiotest::sine(4410, 440));
    audiotest::writeWav(b, audiotest::sine(4410, 660));
    RefPtr<LoadingBarNode> bar = made<LoadingBarNode>([](LoadingBarNode* n) { return n->init(); });
    ASSERT_NE(bar->frontSprite(), nullptr);
    EXPECT_EQ(bar->frontSprite()->position().x, -10);
    EXPECT_EQ(bar->contentSize().width, 16);

    std::vector<float> widths;
    bar->loadSoundEffectsWithArray({a, b}, {"fire.png", "buttons.png", "fps_images.png"}, completion.get(),
                                   CC_SELECTOR(&Completion::done));
    EXPECT_EQ(bar->total(), 5);
    float last = 0;
    ASSERT_TRUE(pumpMainLoopUntil([&] {
        const float w = bar->frontSprite()->textureRect().size.width;
        // Keeps a width only once a file has loaded and only when it changed. Two files may finish
        // between two polls, so steps can be missing here and the number of widths isn't checked.
        if (bar->filesLoaded() > 0 && (widths.empty() || w != last)) widths.push_back(last = w);
        return !completion->calls.empty();
    }, 20));
    // Runs the loop a little longer so that a second, unwanted completion would have time to
    // arrive.
    pumpMainLoopUntil([] { return false; }, 0.1);
    ASSERT_EQ(completion->calls.size(), 1u);
    EXPECT_EQ(completion->calls[0], bar.get());
    EXPECT_FLOAT_EQ(completion->width, 20);
    // The permitted widths are 4, 8, 12, 16 and 20; fmod leaves a remainder for anything between.
    for (float w : widths) EXPECT_FLOAT_EQ(std::fmod(w, 4.0f), 0.0f) << w << " is not a fifth of 20";
    // With false the manager only looks the file up and doesn't load it, so a non-negative id
    // proves that the bar's loading made the buffer.
    EXPECT_GE(SimpleAudioEngine::bufferManager()->bufferForFile(a, false), 0);
    EXPECT_GE(SimpleAudioEngine::bufferManager()->bufferForFile(b, false), 0);
}

// The sounds' threads are joined, not left to run on into the game's exit:
// once the background threads are joined (the director's end), every load
// has ended and its result waits on the run loop.
TEST_F(LoadingBar, SoundsLoadingWhenTheGameEndsAreFinishedFirst)
{
    std::vector<std::string> sounds;
    for (int i = 0; i < 4; ++i) {
        sounds.push_back(doc("long" + std::to_string(i) + ".wav"));
        // A hundred times the samples of the previous test, to make it likely that loads are still
        // running when the join begins.
        audiotest::writeWav(sounds.back(), audiotest::sine(441000, 220.0f * float(i + 1)));
    }
    RefPtr<LoadingBarNode> bar = made<LoadingBarNode>([](LoadingBarNode* n) { return n->init(); });
    bar->loadSoundEffectsWithArray(sounds, {}, completion.get(), CC_SELECTOR(&Completion::done));
    // The order matters: the join waits for the loads, and running the posted work then delivers
    // their results on this thread. The other way round, results posted late would remain
    // uncounted.
    cc::joinBackgroundThreads();
    host::RunLoop::main().runPosted();
    EXPECT_EQ(bar->filesLoaded(), 4) << "every load had ended";
    EXPECT_EQ(completion->calls.size(), 1u);
}

// With no file to finish, no load can trigger the completion, so the bar has to post it itself. It
// must arrive after the call returns, letting callers finish their own set-up first.
TEST_F(LoadingBar, EmptyListsCompleteOnTheNextPassAndAnEmptyNameFails)
{
    RefPtr<LoadingBarNode> bar = made<LoadingBarNode>([](LoadingBarNode* n) { return n->init(); });
    bar->loadImagesWithArray({}, completion.get(), CC_SELECTOR(&Completion::done));
    EXPECT_TRUE(completion->calls.empty()) << "not during the call";
    host::RunLoop::main().runOnce(0);
    ASSERT_EQ(completion->calls.size(), 1u);
    EXPECT_EQ(completion->calls[0], bar.get());

    try {
        bar->addSoundEffectAsync("", completion.get(), CC_SELECTOR(&Completion::done));
        // Reached only if nothing was thrown. The message below is compared letter for letter, so
        // its spelling is part of what the test holds fixed.
        FAIL() << "no assertion";
    } catch (const AssertionFailure& e) {
        EXPECT_STREQ(e.what(), "LoadingBarNode: file name MUST not be nill");
    }
}

}  // namespace
