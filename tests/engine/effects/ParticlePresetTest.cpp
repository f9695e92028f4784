/*
 * Builds the eleven ready-made particle systems and compares them with tables of expected
 * settings, then runs and draws them. presets() holds one Row per preset with two type-erased
 * factories, so a single loop can serve eleven different classes; a second table of spreads is
 * matched to it by index and name. The fixture sets the bundle folder and a 480 x 320 window
 * first, because a preset takes its texture and position while it is being built. The last two
 * tests step update() by hand, one to follow the explosion to its end and one to read back drawn
 * pixels.
 */
#include "ParticleFileTestSupport.h"

#include "CCParticlePresets.h"
#include "HostFiles.h"

#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace particle_file_test;

namespace {

// The repository's bundle: beside the test data, or found from this file
// when the test runs without the test environment.
std::string assetsFolder()
{
    // The data folder is taken to lie two levels below the root, hence two steps up here against
    // three from this source file.
    if (const char* data = std::getenv("SKARVEL_TEST_DATA")) return host::joinPath(data, "../../assets");
    const std::string source = __FILE__;  // <root>/tests/engine/effects/ParticlePresetTest.cpp
    // Cutting at the last slash leaves the folder tests/engine/effects, and the three steps up
    // undo effects, engine and tests.
    return host::joinPath(source.substr(0, source.rfind('/')), "../../../assets");
}

// The presets read the bundle's "fire.png" and place themselves by the
// director's window size.
class ParticlePresetTest : public ParticleFileTest {
protected:
    void SetUp() override
    {
        ParticleFileTest::SetUp();
        host::setBundlePath(assetsFolder());
        // The positions in presets() are worked out for this size: a centred emitter stands at
        // (240, 160).
        window(480, 320);
    }
    // Replaces the director's window size for presets made afterwards. The lambda copies w and h,
    // since it is called after this function has returned.
    void window(float w, float h)
    {
        director_link::install({[w, h] { return CGSizeMake(w, h); }, nullptr, nullptr});
    }
};

// One preset's factories and expected values. It is an aggregate filled by position in row(), so a
// field added or moved here must be added or moved there as well.
struct Row {
    const char* name;
    std::function<CCParticleSystemQuad*()> make;                  // with the default count
    // Gives null when the class refuses the count.
    std::function<CCParticleSystemQuad*(unsigned)> makeWithCount;
    unsigned count;
    // A duration of -1 means endless emission; rate is in particles per second, life in seconds.
    float duration, rate, life, lifeVar;
    CGPoint position, posVar;
    float angle, angleVar;
    CGPoint gravity;
    float speed, speedVar, radial, tangential;
    float startSize, startSizeVar;
    ccColor4F startColor, endColor;
    bool additive;
};

// Makes the Row for the preset class T. T appears in no parameter, so the caller has to name it,
// and the two captureless lambdas carry it into the Row as plain factories.
template <typename T>
Row row(const char* name, unsigned count, float duration, float rate, float life, float lifeVar, CGPoint position,
        CGPoint posVar, float angle, float angleVar, CGPoint gravity, float speed, float speedVar, float radial,
        float tangential, float startSize, float startSizeVar, ccColor4F startColor, ccColor4F endColor, bool additive)
{
    return Row{name,
               [] { return static_cast<CCParticleSystemQuad*>(T::template node<T>()); },
               [](unsigned n) -> CCParticleSystemQuad* {
                   // new gives this lambda one reference of its own. A failed init must release it
                   // here, while success hands it to autoreleased().
                   T* system = new T;
                   if (!system->initWithTotalParticles(n)) {
                       system->release();
                       return nullptr;
                   }
                   return autoreleased(system);
               },
               count, duration, rate, life, lifeVar, position, posVar, angle, angleVar, gravity, speed, speedVar,
               radial, tangential, startSize, startSizeVar, startColor, endColor, additive};
}

// Window 480 x 320.
std::vector<Row> presets()
{
    // Most rates are count / life: galaxy has 200 / 4 = 50, flower 250 / 4 = 62.5. Explosion
    // divides by its duration, 700 / 0.1 = 7000, and snow and rain have fixed rates of 10 and 20.
    // Positions come from the window too: fire stands at half the width and a fixed 60, snow at
    // the height plus 10. Keep the order, because other tests index this list.
    return {
        row<CCParticleFireworks>("fireworks", 1500, -1, 1500 / 3.5f, 3.5f, 1, {240, 160}, {0, 0}, 90, 20, {0, -90}, 180,
                                 50, 0, 0, 8, 2, {0.5f, 0.5f, 0.5f, 1}, {0.1f, 0.1f, 0.1f, 0.2f}, false),
        row<CCParticleFire>("fire", 250, -1, 250 / 3.0f, 3, 0.25f, {240, 60}, {40, 20}, 90, 10, {0, 0}, 60, 20, 0, 0, 54,
                            10, {0.76f, 0.25f, 0.12f, 1}, {0, 0, 0, 1}, true),
        row<CCParticleSun>("sun", 350, -1, 350, 1, 0.5f, {240, 160}, {0, 0}, 90, 360, {0, 0}, 20, 5, 0, 0, 30, 10,
                           {0.76f, 0.25f, 0.12f, 1}, {0, 0, 0, 1}, true),
        row<CCParticleGalaxy>("galaxy", 200, -1, 50, 4, 1, {240, 160}, {0, 0}, 90, 360, {0, 0}, 60, 10, -80, 80, 37, 10,
                              {0.12f, 0.25f, 0.76f, 1}, {0, 0, 0, 1}, true),
        row<CCParticleFlower>("flower", 250, -1, 62.5f, 4, 1, {240, 160}, {0, 0}, 90, 360, {0, 0}, 80, 10, -60, 15, 30,
                              10, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 1}, true),
        row<CCParticleMeteor>("meteor", 150, -1, 75, 2, 1, {240, 160}, {0, 0}, 90, 360, {-200, 200}, 15, 5, 0, 0, 60, 10,
                              {0.2f, 0.4f, 0.7f, 1}, {0, 0, 0, 1}, true),
        row<CCParticleSpiral>("spiral", 500, -1, 500 / 12.0f, 12, 0, {240, 160}, {0, 0}, 90, 0, {0, 0}, 150, 0, -380, 45,
                              20, 0, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}, false),
        row<CCParticleExplosion>("explosion", 700, 0.1f, 7000, 5, 2, {240, 160}, {0, 0}, 90, 360, {0, 0}, 70, 40, 0, 0,
                                 15, 10, {0.7f, 0.1f, 0.2f, 1}, {0.5f, 0.5f, 0.5f, 0}, false),
        row<CCParticleSmoke>("smoke", 200, -1, 50, 4, 1, {240, 0}, {20, 0}, 90, 5, {0, 0}, 25, 10, 0, 0, 60, 10,
                             {0.8f, 0.8f, 0.8f, 1}, {0, 0, 0, 1}, false),
        row<CCParticleSnow>("snow", 700, -1, 10, 45, 15, {240, 330}, {240, 0}, -90, 5, {0, -1}, 5, 1, 0, 0, 10, 5,
                            {1, 1, 1, 1}, {1, 1, 1, 0}, false),
        row<CCParticleRain>("rain", 1000, -1, 20, 4.5f, 0, {240, 320}, {240, 0}, -90, 5, {10, -10}, 130, 30, 0, 0, 4, 2,
                            {0.7f, 0.8f, 1, 1}, {0.7f, 0.8f, 1, 0.5f}, false),
    };
}

// Compares each row with a freshly made preset. Failures carry the row's name, since all rows
// share the same lines.
TEST_F(ParticlePresetTest, EachPresetHasItsSettings)
{
    // Loaded first so that the pointer can be compared below: the cache hands out one texture
    // object per file, and a preset with its own copy would fail.
    CCTexture2D* fire = CCTextureCache::sharedTextureCache()->addImage("fire.png");
    ASSERT_NE(fire, nullptr) << "assets/fire.png";
    for (const Row& r : presets()) {
        RefPtr<CCParticleSystemQuad> p = r.make();
        // ASSERT ends the test here, because the checks below dereference the pointer.
        ASSERT_NE(p, nullptr) << r.name;
        EXPECT_EQ(p->totalParticles(), r.count) << r.name;
        EXPECT_FLOAT_EQ(p->duration(), r.duration) << r.name;
        EXPECT_FLOAT_EQ(p->emissionRate(), r.rate) << r.name;
        EXPECT_FLOAT_EQ(p->life(), r.life) << r.name;
        EXPECT_FLOAT_EQ(p->lifeVar(), r.lifeVar) << r.name;
        EXPECT_FLOAT_EQ(p->position().x, r.position.x) << r.name;
        EXPECT_FLOAT_EQ(p->position().y, r.position.y) << r.name;
        EXPECT_FLOAT_EQ(p->posVar().x, r.posVar.x) << r.name;
        EXPECT_FLOAT_EQ(p->posVar().y, r.posVar.y) << r.name;
        EXPECT_FLOAT_EQ(p->angle(), r.angle) << r.name;
        EXPECT_FLOAT_EQ(p->angleVar(), r.angleVar) << r.name;
        // Checked ahead of gravity, speed and the accelerations, whose accessors assert that the
        // system is in gravity mode.
        EXPECT_EQ(p->emitterMode(), kCCParticleModeGravity) << r.name;
        EXPECT_FLOAT_EQ(p->gravity().x, r.gravity.x) << r.name;
        EXPECT_FLOAT_EQ(p->gravity().y, r.gravity.y) << r.name;
        EXPECT_FLOAT_EQ(p->speed(), r.speed) << r.name;
        EXPECT_FLOAT_EQ(p->speedVar(), r.speedVar) << r.name;
        EXPECT_FLOAT_EQ(p->radialAccel(), r.radial) << r.name;
        EXPECT_FLOAT_EQ(p->tangentialAccel(), r.tangential) << r.name;
        EXPECT_FLOAT_EQ(p->startSize(), r.startSize) << r.name;
        EXPECT_FLOAT_EQ(p->startSizeVar(), r.startSizeVar) << r.name;
        // -1 is the marker for an end size equal to the start size, so the particles keep the size
        // they were born with.
        EXPECT_FLOAT_EQ(p->endSize(), -1) << r.name;
        // A sample of the components; the next test compares all four of each colour.
        EXPECT_FLOAT_EQ(p->startColor().r, r.startColor.r) << r.name;
        EXPECT_FLOAT_EQ(p->startColor().b, r.startColor.b) << r.name;
        EXPECT_FLOAT_EQ(p->endColor().g, r.endColor.g) << r.name;
        EXPECT_FLOAT_EQ(p->endColor().a, r.endColor.a) << r.name;
        EXPECT_EQ(p->blendAdditive(), r.additive) << r.name;
        EXPECT_EQ(p->texture(), fire) << r.name;
        EXPECT_EQ(p->positionType(), kCCPositionTypeFree) << r.name;
        EXPECT_FALSE(p->autoRemoveOnFinish()) << r.name;
        EXPECT_FLOAT_EQ(p->sourcePosition().x, 0) << r.name;
    }
}

// The spreads of the motion table and every component of the appearance
// table's colours, in the order of presets().
struct Spreads {
    // Repeats the Row's name so that the pairing by index can be verified.
    const char* name;
    float radialVar, tangentialVar;
    ccColor4F startColor, startColorVar, endColor, endColorVar;
};

// Walks the two tables side by side and compares what Row leaves out: the spreads and the full
// colours.
TEST_F(ParticlePresetTest, EachPresetHasItsSpreadsAndColours)
{
    constexpr ccColor4F none{0, 0, 0, 0};
    constexpr ccColor4F black{0, 0, 0, 1};
    // Alpha is 0 here, which suits a spread with fixed opacity and the explosion's fade-out; the
    // spiral ends opaque and so spells its end colour out.
    constexpr ccColor4F grey{0.5f, 0.5f, 0.5f, 0};
    const Spreads spreads[] = {
        {"fireworks", 0, 0, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0.1f}, {0.1f, 0.1f, 0.1f, 0.2f},
         {0.1f, 0.1f, 0.1f, 0.2f}},
        {"fire", 0, 0, {0.76f, 0.25f, 0.12f, 1}, none, black, none},
        {"sun", 0, 0, {0.76f, 0.25f, 0.12f, 1}, none, black, none},
        {"galaxy", 0, 0, {0.12f, 0.25f, 0.76f, 1}, none, black, none},
        {"flower", 0, 0, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, black, none},
        {"meteor", 0, 0, {0.2f, 0.4f, 0.7f, 1}, {0, 0, 0.2f, 0.1f}, black, none},
        {"spiral", 0, 0, {0.5f, 0.5f, 0.5f, 1}, grey, {0.5f, 0.5f, 0.5f, 1}, grey},
        {"explosion", 0, 0, {0.7f, 0.1f, 0.2f, 1}, grey, grey, grey},
        {"smoke", 0, 0, {0.8f, 0.8f, 0.8f, 1}, {0.02f, 0.02f, 0.02f, 0}, black, none},
        {"snow", 1, 1, {1, 1, 1, 1}, none, {1, 1, 1, 0}, none},
        {"rain", 1, 1, {0.7f, 0.8f, 1, 1}, none, {0.7f, 0.8f, 1, 0.5f}, none},
    };
    const std::vector<Row> rows = presets();
    // A preset added to one table alone stops the test, so the loop cannot read past the end of
    // spreads.
    ASSERT_EQ(rows.size(), std::size(spreads));
    // Uses EXPECT, so one wrong component does not hide the others.
    auto expectColour = [](ccColor4F got, ccColor4F want, const std::string& what) {
        EXPECT_FLOAT_EQ(got.r, want.r) << what;
        EXPECT_FLOAT_EQ(got.g, want.g) << what;
        EXPECT_FLOAT_EQ(got.b, want.b) << what;
        EXPECT_FLOAT_EQ(got.a, want.a) << what;
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Spreads& want = spreads[i];
        // The std::string makes this a comparison of text; two char pointers would compare by
        // address.
        ASSERT_EQ(std::string(rows[i].name), want.name);
        RefPtr<CCParticleSystemQuad> p = rows[i].make();
        ASSERT_NE(p, nullptr) << want.name;
        const std::string name = want.name;
        EXPECT_FLOAT_EQ(p->radialAccelVar(), want.radialVar) << name;
        EXPECT_FLOAT_EQ(p->tangentialAccelVar(), want.tangentialVar) << name;
        expectColour(p->startColor(), want.startColor, name + " start colour");
        expectColour(p->startColorVar(), want.startColorVar, name + " start colour spread");
        expectColour(p->endColor(), want.endColor, name + " end colour");
        expectColour(p->endColorVar(), want.endColorVar, name + " end colour spread");
        // The same for all eleven presets, so these have no column in the table.
        EXPECT_FLOAT_EQ(p->endSizeVar(), 0) << name;
        EXPECT_FLOAT_EQ(p->startSpin(), 0) << name;
        EXPECT_FLOAT_EQ(p->endSpin(), 0) << name;
    }
}

// Makes each preset with 100 particles to show which rates are derived from the count and which
// are fixed.
TEST_F(ParticlePresetTest, RatesFollowTheCountGiven)
{
    for (const Row& r : presets()) {
        RefPtr<CCParticleSystemQuad> p = r.makeWithCount(100);
        ASSERT_NE(p, nullptr) << r.name;
        EXPECT_EQ(p->totalParticles(), 100u) << r.name;
        // For fireworks this is 100 / 3.5, about 28.6 a second: the births in one lifetime equal
        // the count.
        float want = 100 / r.life;
        // The explosion spreads its births over its duration, 1000 a second, not over its life of
        // 5 s, which would give 20.
        if (std::string(r.name) == "explosion") want = 100 / 0.1f;
        // Snow and rain ignore the count. By the general rule they would get about 2.2 and 22.2.
        if (std::string(r.name) == "snow") want = 10;
        if (std::string(r.name) == "rain") want = 20;
        EXPECT_FLOAT_EQ(p->emissionRate(), want) << r.name;
    }
    // Index 1 is fire. The life of 3 is written out here, so this check does not lean on the
    // table's own value.
    RefPtr<CCParticleSystemQuad> fire = presets()[1].makeWithCount(100);
    EXPECT_FLOAT_EQ(fire->emissionRate(), 100 / 3.0f);
}

// A window size of zero strips the window's share from each position and leaves the fixed offsets.
TEST_F(ParticlePresetTest, AnEmptyWindowPlacesPresetsAtTheOrigin)
{
    window(0, 0);
    for (const Row& r : presets()) {
        RefPtr<CCParticleSystemQuad> p = r.make();
        ASSERT_NE(p, nullptr) << r.name;
        CGPoint want = CGPointZero;
        if (std::string(r.name) == "fire") want = CGPointMake(0, 60);
        // The snow's emitter sits 10 above the top edge, which is now at 0.
        if (std::string(r.name) == "snow") want = CGPointMake(0, 10);
        EXPECT_FLOAT_EQ(p->position().x, want.x) << r.name;
        EXPECT_FLOAT_EQ(p->position().y, want.y) << r.name;
    }
}

// Reads the raw blend factors of a finished sun. With a texture present, they show that setting it
// did not replace the additive blend by the one for plain source alpha.
TEST_F(ParticlePresetTest, TheSunStaysAdditiveThoughItsTextureComesLater)
{
    RefPtr<CCParticleSun> sun = CCParticleSun::node<CCParticleSun>();
    ASSERT_NE(sun, nullptr);
    ASSERT_NE(sun->texture(), nullptr);
    EXPECT_EQ(sun->blendFunc().src, static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_EQ(sun->blendFunc().dst, static_cast<GLenum>(GL_ONE));
}

// At 7000 births a second a frame of 1/60 s brings about 117 particles, so 700 take six frames,
// the same 0.1 s as the emission's duration.
TEST_F(ParticlePresetTest, TheExplosionFillsItsPoolInSixFramesAndStops)
{
    RefPtr<CCParticleExplosion> explosion = CCParticleExplosion::node<CCParticleExplosion>();
    ASSERT_NE(explosion, nullptr);
    // Five frames make 0.083 s and about 583 births: the pool still has room and the duration has
    // not run out.
    for (int frame = 0; frame < 5; ++frame) explosion->update(1 / 60.0f);
    EXPECT_LT(explosion->particleCount(), 700u);
    EXPECT_TRUE(explosion->active());
    explosion->update(1 / 60.0f);
    // Six frames land on 0.1 s itself, where float rounding would decide; the seventh goes clearly
    // past it.
    explosion->update(1 / 60.0f);
    EXPECT_EQ(explosion->particleCount(), 700u);
    EXPECT_FALSE(explosion->active());

    // Left to itself with auto-removal, it leaves its parent when the last
    // particle has died.
    RefPtr<CCNode> parent = CCNode::node<CCNode>();
    parent->addChild(explosion);
    explosion->setAutoRemoveOnFinish(true);
    // The longest life is 5 + 2 = 7 s, so 8 s of frames suffice. The loop ends once the parent is
    // gone; the RefPtr keeps the system alive for the checks after its removal.
    for (int frame = 0; frame < 60 * 8 && explosion->parent(); ++frame) explosion->update(1 / 60.0f);
    EXPECT_EQ(explosion->parent(), nullptr);
    EXPECT_EQ(explosion->particleCount(), 0u);
}

// Runs each preset for a quarter second, draws it alone and counts the pixels that are not black.
TEST_F(ParticlePresetTest, EveryPresetDrawsVisibleParticles)
{
    // A window as large as the read-back area keeps the wide snow and rain emitters on it.
    window(kSize, kSize);
    for (const Row& r : presets()) {
        RefPtr<CCParticleSystemQuad> p = r.make();
        ASSERT_NE(p, nullptr) << r.name;
        p->setPosition(CGPointMake(kSize / 2.0f, kSize / 2.0f));
        // Snow and rain place their emitters across the window's width.
        for (int frame = 0; frame < 15; ++frame) p->update(1 / 60.0f);
        // Guards the pixel count below: even the snow, at 10 a second, has had time for two births
        // in the 0.25 s.
        ASSERT_GT(p->particleCount(), 0u) << r.name;

        // Cleared for each preset, so light left by the one before is not counted.
        clear();
        p->visit();
        // Four bytes a pixel, so the rows need no padding under GL's default pack alignment.
        std::vector<uint8_t> pixels(kSize * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int lit = 0;
        // Alpha is ignored: a pixel counts when its red, green and blue add up to more than 0.
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            if (pixels[i] + pixels[i + 1] + pixels[i + 2] > 0) ++lit;
        EXPECT_GT(lit, 4) << r.name;
        // The draw leaves the standing blend.
        GLint src = 0, dst = 0;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        // This holds for fire, sun, galaxy, flower and meteor too, which draw with the additive
        // blend and must put this one back.
        EXPECT_EQ(src, GL_ONE) << r.name;
        EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA) << r.name;
    }
}

} // namespace
