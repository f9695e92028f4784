/*
 * Loads particle systems from property lists and checks the resulting emitter. Most tests take the
 * dictionary from gravityDictionary, change a few keys, and then either write it to the test's
 * folder for particleWithFile or pass it directly to initWithDictionary. The texture comes from
 * the named image if that can be loaded, otherwise from the embedded data, which is base64 around
 * a zlib or gzip stream around an image. Image files must be written before the system is created,
 * because loading happens during its initialisation. Bad input has to yield null or false along
 * with a log line.
 */
#include "ParticleFileTestSupport.h"

#include "CCParticleFile.h"
#include "CCParticlePresets.h"
#include "CCParticleSystemPoint.h"
#include "CCParticleSystemQuad.h"
#include "Log.h"
#include "ZipUtils.h"

#include <cmath>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>

using namespace particle_file_test;
using texturetest::RGBA;

namespace {

// The tolerance is absolute and absorbs the rounding between the doubles stored in the dictionary
// and the float components, such as 0.1 * 3 against 0.3f.
void expectColor(ccColor4F got, float r, float g, float b, float a, const char* what)
{
    EXPECT_NEAR(got.r, r, 1e-6f) << what;
    EXPECT_NEAR(got.g, g, 1e-6f) << what;
    EXPECT_NEAR(got.b, b, 1e-6f) << what;
    EXPECT_NEAR(got.a, a, 1e-6f) << what;
}

// Follows each key of the dictionary to the property it sets. Several names differ between the
// two: finishColor becomes endColor, particleLifespan becomes life, and the source position
// becomes the node's position.
TEST_F(ParticleFileTest, GravityFileFillsTheEmitter)
{
    write("spark.png", solidPNG(8, 255, 255, 255, 255));
    PlistDictionary* d = gravityDictionary();
    d->setString("2.5", "duration");  // a number held in a string reads the same
    writePlist("gravity.plist", d);

    RefPtr<CCParticleSystemQuad> p = CCParticleSystem::particleWithFile<CCParticleSystemQuad>("gravity.plist");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->totalParticles(), 50u);
    EXPECT_FLOAT_EQ(p->angle(), 30);
    EXPECT_FLOAT_EQ(p->angleVar(), 4);
    EXPECT_FLOAT_EQ(p->duration(), 2.5f);
    // The file holds the GL enum values as plain integers, 1 and 771 (0x0303). They come through
    // unchanged here; a texture without premultiplied alpha changes the source factor, as a later
    // test shows.
    EXPECT_EQ(p->blendFunc().src, static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(p->blendFunc().dst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
    expectColor(p->startColor(), 0.1f, 0.2f, 0.3f, 0.4f, "start");
    expectColor(p->startColorVar(), 0.01f, 0.02f, 0.03f, 0.04f, "start variance");
    expectColor(p->endColor(), 0.2f, 0.4f, 0.6f, 0.8f, "finish");
    expectColor(p->endColorVar(), 0.02f, 0.04f, 0.06f, 0.08f, "finish variance");
    EXPECT_FLOAT_EQ(p->startSize(), 12);
    EXPECT_FLOAT_EQ(p->startSizeVar(), 3);
    EXPECT_FLOAT_EQ(p->endSize(), 6);
    EXPECT_FLOAT_EQ(p->endSizeVar(), 1);
    EXPECT_FLOAT_EQ(p->position().x, 40);
    EXPECT_FLOAT_EQ(p->position().y, 50);
    // The file's source position moves the node itself to (40, 50), so the emitter's own
    // sourcePosition stays at zero and the offset isn't applied twice.
    EXPECT_FLOAT_EQ(p->sourcePosition().x, 0);
    EXPECT_FLOAT_EQ(p->sourcePosition().y, 0);
    EXPECT_FLOAT_EQ(p->posVar().x, 7);
    EXPECT_FLOAT_EQ(p->posVar().y, 8);
    EXPECT_EQ(p->emitterMode(), kCCParticleModeGravity);
    EXPECT_FLOAT_EQ(p->gravity().x, -5);
    EXPECT_FLOAT_EQ(p->gravity().y, -9);
    EXPECT_FLOAT_EQ(p->speed(), 33);
    EXPECT_FLOAT_EQ(p->speedVar(), 3);
    EXPECT_FLOAT_EQ(p->radialAccel(), 11);
    EXPECT_FLOAT_EQ(p->radialAccelVar(), 1);
    EXPECT_FLOAT_EQ(p->tangentialAccel(), 13);
    EXPECT_FLOAT_EQ(p->tangentialAccelVar(), 2);
    EXPECT_FLOAT_EQ(p->life(), 2);
    EXPECT_FLOAT_EQ(p->lifeVar(), 0.5f);
    // No key holds the rate; it is derived as maxParticles / particleLifespan, 50 / 2 = 25.
    EXPECT_FLOAT_EQ(p->emissionRate(), 25);
    // What no key sets keeps the defaults.
    EXPECT_EQ(p->positionType(), kCCPositionTypeFree);
    EXPECT_FALSE(p->autoRemoveOnFinish());
    EXPECT_FLOAT_EQ(p->startSpin(), 0);
    EXPECT_TRUE(p->active());
}

TEST_F(ParticleFileTest, RadiusFileStartsOnTheLargerRadius)
{
    write("spark.png", solidPNG(8, 255, 255, 255, 255));
    PlistDictionary* d = gravityDictionary();
    // The gravity keys stay in the dictionary, so this also shows that emitterType alone picks the
    // mode.
    d->setInteger(1, "emitterType");
    d->setReal(80, "maxRadius");
    d->setReal(5, "maxRadiusVariance");
    d->setReal(20, "minRadius");
    d->setReal(90, "rotatePerSecond");
    d->setReal(10, "rotatePerSecondVariance");
    RefPtr<CCParticleSystemQuad> p = autoreleased(new CCParticleSystemQuad);
    ASSERT_TRUE(p->initWithDictionary(d));
    EXPECT_EQ(p->emitterMode(), kCCParticleModeRadius);
    // maxRadius is where particles start and minRadius where they end.
    EXPECT_FLOAT_EQ(p->startRadius(), 80);
    EXPECT_FLOAT_EQ(p->startRadiusVar(), 5);
    EXPECT_FLOAT_EQ(p->endRadius(), 20);
    // The dictionary has no variance for the smaller radius, so the end variance is 0.
    EXPECT_FLOAT_EQ(p->endRadiusVar(), 0);
    EXPECT_FLOAT_EQ(p->rotatePerSecond(), 90);
    EXPECT_FLOAT_EQ(p->rotatePerSecondVar(), 10);
}

TEST_F(ParticleFileTest, ANamedImageIsUsedBeforeTheEmbeddedOne)
{
    // The named file exists: the embedded bytes (not even an image) are ignored.
    write("spark.png", solidPNG(8, 0, 255, 0, 255));
    PlistDictionary* d = gravityDictionary();
    // These bytes decode and inflate without error but hold no image, so loading would fail if
    // they were used in place of the named file.
    d->setString(base64(deflated({'n', 'o', 't'}, false)), "textureImageData");
    const std::string path = writePlist("named.plist", d);

    RefPtr<CCParticleSystemQuad> p = CCParticleSystem::particleWithFile<CCParticleSystemQuad>("named.plist");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->texture(), nullptr);
    // Asking the cache for the full path must return the texture already loaded, which shows that
    // the system loaded it under that same path.
    CCTexture2D* cached = CCTextureCache::sharedTextureCache()->addImage(host::joinPath(dir_, "spark.png"));
    EXPECT_EQ(p->texture(), cached);
    // A second system from the file shares the texture.
    RefPtr<CCParticleSystemQuad> q = CCParticleSystem::particleWithFile<CCParticleSystemQuad>(path);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->texture(), cached);
}

TEST_F(ParticleFileTest, AnEmbeddedImageIsCachedUnderItsName)
{
    // Both stream wrappers have to be accepted. Each pass uses its own name, since a shared one
    // would find the first pass's texture in the cache and never decode the second stream.
    for (bool gzip : {false, true}) {
        const std::string name = gzip ? "embedded-gz.png" : "embedded-z.png";
        PlistDictionary* d = gravityDictionary();
        d->setString(name, "textureFileName");
        d->setString(base64(deflated(solidPNG(16, 255, 0, 0, 255), gzip)), "textureImageData");
        RefPtr<CCParticleSystemQuad> p = autoreleased(new CCParticleSystemQuad);
        ASSERT_TRUE(p->initWithDictionary(d)) << name;
        CCTexture2D* texture = p->texture();
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_EQ(texture->pixelsWide(), 16u);
        EXPECT_EQ(CCTextureCache::sharedTextureCache()->textureForKey(name), texture) << name;
        // No file of this name is written, so addImage can only succeed by finding the cached
        // texture.
        EXPECT_EQ(CCTextureCache::sharedTextureCache()->addImage(name), texture) << name;
        // The decoded image is the one that was embedded.
        glDisableClientState(GL_COLOR_ARRAY);  // drawn in the current colour
        drawOneToOne(texture);
        // Switched back on so that later drawing finds the colour array enabled again.
        glEnableClientState(GL_COLOR_ARRAY);
        EXPECT_TRUE(texturetest::near(imagePixel(texture, 3, 3), RGBA{255, 0, 0, 255})) << name;
    }
}

// Each case spoils one thing in an otherwise complete dictionary and expects a refusal along both
// routes, from a file and directly from the dictionary, with a log text that tells the cause.
TEST_F(ParticleFileTest, MalformedFilesFailCleanly)
{
    write("spark.png", solidPNG(8, 255, 255, 255, 255));
    write("notaplist.plist", {'h', 'e', 'l', 'l', 'o'});
    // Zeros compress to a tiny stream that inflates to 1024 bytes more than the decoder's limit,
    // so the size of the input gives no hint of the size of the output.
    std::vector<uint8_t> bomb(kCCMaxDecodedBytes + 1024, 0);
    const std::string bombText = base64(deflated(bomb, false));
    // The large buffer is no longer needed once the text exists; clear alone would keep its
    // memory, so shrink_to_fit asks for its release.
    bomb.clear();
    bomb.shrink_to_fit();
    const std::vector<uint8_t> png = solidPNG(16, 1, 2, 3, 255);
    std::vector<uint8_t> truncated = deflated(png, true);
    // Half a gzip stream has a valid header but no end, so the failure shows up only while
    // inflating.
    truncated.resize(truncated.size() / 2);

    // The name points to a file that doesn't exist, because a loadable named image would be used
    // first and the embedded text never reached.
    auto embedded = [](PlistDictionary* d, const std::string& text) {
        d->setString("absent.png", "textureFileName");
        d->setString(text, "textureImageData");
    };
    // log is a fragment to look for, not a whole line, so it can stop short where the exact
    // wording isn't checked, as for the pool size too large for 32 bits.
    struct Case {
        const char* what;
        std::function<void(PlistDictionary*)> change;
        std::string log;
    };
    // The pool sizes sit on either side of the accepted range: 0 and 16385 are refused, while
    // another test accepts 1 and 16384. The text QUJ has three characters, though base64 comes in
    // groups of four. The lambdas that capture by reference use locals declared above, which must
    // outlive this list.
    const std::vector<Case> cases = {
        {"no pool size", [](PlistDictionary* d) { d->removeObjectForKey("maxParticles"); }, "maxParticles 0"},
        {"pool size 0", [](PlistDictionary* d) { d->setInteger(0, "maxParticles"); }, "maxParticles 0"},
        {"negative pool", [](PlistDictionary* d) { d->setInteger(-3, "maxParticles"); }, "maxParticles -3"},
        {"pool too large", [](PlistDictionary* d) { d->setInteger(16385, "maxParticles"); }, "maxParticles 16385"},
        {"huge pool", [](PlistDictionary* d) { d->setString("99999999999", "maxParticles"); }, "maxParticles"},
        {"emitter type 2", [](PlistDictionary* d) { d->setInteger(2, "emitterType"); },
         "Invalid emitterType in config file"},
        {"emitter type -1", [](PlistDictionary* d) { d->setInteger(-1, "emitterType"); },
         "Invalid emitterType in config file"},
        {"no texture at all", [](PlistDictionary* d) { d->removeObjectForKey("textureFileName"); },
         "CCParticleSystem: error loading the texture"},
        {"missing image, no data", [](PlistDictionary* d) { d->setString("absent.png", "textureFileName"); },
         "CCParticleSystem: error loading the texture"},
        {"name leaving the bundle", [](PlistDictionary* d) { d->setString("../spark.png", "textureFileName"); },
         "refused the texture name"},
        {"absolute name", [&](PlistDictionary* d) { d->setString(host::joinPath(dir_, "spark.png"), "textureFileName"); },
         "refused the texture name"},
        {"bad base64", [&](PlistDictionary* d) { embedded(d, "QUJ"); }, "CCParticleSystem: error decoding textureImageData"},
        {"empty data", [&](PlistDictionary* d) { embedded(d, ""); }, "CCParticleSystem: error decoding textureImageData"},
        {"not compressed", [&](PlistDictionary* d) { embedded(d, base64(png)); },
         "CCParticleSystem: error ungzipping textureImageData"},
        {"truncated stream", [&](PlistDictionary* d) { embedded(d, base64(truncated)); },
         "CCParticleSystem: error ungzipping textureImageData"},
        {"oversized stream", [&](PlistDictionary* d) { embedded(d, bombText); },
         "CCParticleSystem: error ungzipping textureImageData"},
        {"not an image", [&](PlistDictionary* d) { embedded(d, base64(deflated({'h', 'i', '!', '\n'}, true))); },
         "textureImageData holds no image"},
    };
    for (const Case& c : cases) {
        // A fresh dictionary per case keeps one case's change from reaching the next.
        PlistDictionary* d = gravityDictionary();
        c.change(d);
        writePlist("bad.plist", d);
        LogCapture log;
        EXPECT_EQ(CCParticleSystem::particleWithFile<CCParticleSystemQuad>("bad.plist"), nullptr) << c.what;
        EXPECT_TRUE(log.contains(c.log)) << c.what;
        RefPtr<CCParticleSystemQuad> direct = autoreleased(new CCParticleSystemQuad);
        EXPECT_FALSE(direct->initWithDictionary(d)) << c.what;
        // The pool lets go of the refused systems before the tick below, so the tick runs after
        // that cleanup.
        ReleasePool::drain();
        // A refused system is not left behind in the scheduler.
        CCScheduler::sharedScheduler()->tick(0.1f);
    }

    struct FileCase {
        const char* what;
        std::string file;
    };
    // A file that is absent and one that can't be parsed give the same log text, so callers can't
    // tell them apart by it.
    const FileCase files[] = {{"missing file", "nothing-here.plist"}, {"not a property list", "notaplist.plist"}};
    for (const FileCase& c : files) {
        LogCapture log;
        EXPECT_EQ(CCParticleSystem::particleWithFile<CCParticleSystemQuad>(c.file), nullptr) << c.what;
        EXPECT_TRUE(log.contains("Particles: file not found")) << c.what;
    }
    // This file is a well-formed property list, but its root is an array where a dictionary is
    // needed, so loading must still return null.
    PlistArray* array = PlistArray::array();
    host::writePlistXMLFile(array, host::joinPath(dir_, "array.plist"));
    EXPECT_EQ(CCParticleSystem::particleWithFile<CCParticleSystemQuad>("array.plist"), nullptr);
}

TEST_F(ParticleFileTest, APresetsOwnSettingsAreOverwrittenByTheFile)
{
    // Both images are provided: the preset sets itself up with its own texture before the file
    // names another.
    write("fire.png", solidPNG(8, 255, 255, 255, 128));
    write("spark.png", solidPNG(8, 255, 255, 255, 255));
    writePlist("preset.plist", gravityDictionary());
    RefPtr<CCParticleFire> p = CCParticleSystem::particleWithFile<CCParticleFire>("preset.plist");
    ASSERT_NE(p, nullptr);
    // The fire's own settings were applied first (its additive blend among
    // them) and the file's replaced them.
    EXPECT_EQ(p->totalParticles(), 50u);
    EXPECT_FLOAT_EQ(p->life(), 2);
    EXPECT_FLOAT_EQ(p->angle(), 30);
    EXPECT_FLOAT_EQ(p->speed(), 33);
    EXPECT_FLOAT_EQ(p->startSize(), 12);
    EXPECT_FLOAT_EQ(p->endSize(), 6);
    EXPECT_FLOAT_EQ(p->tangentialAccel(), 13);
    EXPECT_FLOAT_EQ(p->position().x, 40);
    EXPECT_FLOAT_EQ(p->posVar().x, 7);
    EXPECT_FLOAT_EQ(p->emissionRate(), 25);
    // The file's blend of GL_ONE and GL_ONE_MINUS_SRC_ALPHA is not additive, so the preset's flag
    // must read false once it is applied.
    EXPECT_FALSE(p->blendAdditive());
    EXPECT_EQ(p->texture(), CCTextureCache::sharedTextureCache()->addImage(host::joinPath(dir_, "spark.png")));
}

// A file sent to a renderer or a preset class makes an object of that class
// (the base class alone draws nothing).
static_assert(std::is_same_v<decltype(CCParticleSystemQuad::particleWithFile<CCParticleSystemQuad>("")), CCParticleSystemQuad*>);
// decltype doesn't evaluate the call, so nothing is loaded; the return type alone is checked, at
// compile time.
static_assert(std::is_same_v<decltype(CCParticleSystemPoint::particleWithFile<CCParticleSystemPoint>("")), CCParticleSystemPoint*>);
static_assert(std::is_same_v<decltype(CCParticleSun::particleWithFile<CCParticleSun>("")), CCParticleSun*>);

TEST_F(ParticleFileTest, EachClassReadsAFileAsItself)
{
    write("fire.png", solidPNG(8, 255, 255, 255, 128));
    write("spark.png", solidPNG(8, 255, 255, 255, 255));
    writePlist("any.plist", gravityDictionary());
    struct Case {
        const char* what;
        std::function<CCParticleSystem*()> make;
        // A reference, because std::type_info can't be copied; the objects typeid refers to last
        // until the program ends.
        const std::type_info& type;
    } cases[] = {
        {"quad renderer", [] { return CCParticleSystemQuad::particleWithFile<CCParticleSystemQuad>("any.plist"); },
         typeid(CCParticleSystemQuad)},
        {"point renderer", [] { return CCParticleSystemPoint::particleWithFile<CCParticleSystemPoint>("any.plist"); },
         typeid(CCParticleSystemPoint)},
        {"a preset", [] { return CCParticleSun::particleWithFile<CCParticleSun>("any.plist"); }, typeid(CCParticleSun)},
        {"another preset", [] { return CCParticleRain::particleWithFile<CCParticleRain>("any.plist"); }, typeid(CCParticleRain)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<CCParticleSystem> p = c.make();
        ASSERT_NE(p, nullptr);
        // typeid on the dereferenced pointer gives the dynamic type, so an object of a base class
        // would fail even though it converts to the same pointer type.
        EXPECT_EQ(typeid(*p), c.type);
        EXPECT_EQ(p->totalParticles(), 50u);
        EXPECT_FLOAT_EQ(p->angle(), 30);
    }
}

TEST_F(ParticleFileTest, TheDefaultBlendFollowsATextureWithoutPremultipliedAlpha)
{
    // The last argument marks the image as having no alpha, so its texture isn't premultiplied.
    write("opaque.png", solidPNG(8, 10, 20, 30, 255, false));
    PlistDictionary* d = gravityDictionary();
    d->setString("opaque.png", "textureFileName");
    RefPtr<CCParticleSystemQuad> p = autoreleased(new CCParticleSystemQuad);
    ASSERT_TRUE(p->initWithDictionary(d));
    ASSERT_FALSE(p->texture()->hasPremultipliedAlpha());
    // The dictionary asks for GL_ONE, the factor for premultiplied colours. For this texture the
    // source factor is replaced by GL_SRC_ALPHA, while the destination stays as the file gave it.
    EXPECT_EQ(p->blendFunc().src, static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_EQ(p->blendFunc().dst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
}

TEST_F(ParticleFileTest, ALifespanOfZeroFillsThePoolAndEveryParticleDiesAtOnce)
{
    write("spark.png", solidPNG(8, 255, 255, 255, 255));
    PlistDictionary* d = gravityDictionary();
    d->setReal(0, "particleLifespan");
    d->setReal(0, "particleLifespanVariance");
    // A duration of -1 means emission without end in cocos2d, so the system can't stop by running
    // out of time.
    d->setReal(-1, "duration");
    RefPtr<CCParticleSystemQuad> p = autoreleased(new CCParticleSystemQuad);
    ASSERT_TRUE(p->initWithDictionary(d));
    // The rate is 50 / 0, which is infinite in floating point, so the update must cope with an
    // infinite rate and still return.
    EXPECT_TRUE(std::isinf(p->emissionRate()));
    p->update(1 / 60.0f);
    // Particles born with no life left are gone by the end of the same update, yet the emitter
    // itself stays active.
    EXPECT_EQ(p->particleCount(), 0u);
    EXPECT_TRUE(p->active());
}

// Reads settings without creating a system. No image is written although the dictionary names one,
// so reading must not depend on the texture being there.
TEST_F(ParticleFileTest, ReaderChecksOnlyWhatCouldHurt)
{
    PlistDictionary* d = gravityDictionary();
    CCParticleFileSettings s;
    ASSERT_TRUE(ccReadParticleFileSettings(*d, s));
    EXPECT_EQ(s.maxParticles, 50);
    EXPECT_FALSE(s.hasTextureImageData);
    // The largest pool accepted; 16385 is refused in the malformed cases.
    d->setInteger(16384, "maxParticles");
    ASSERT_TRUE(ccReadParticleFileSettings(*d, s));
    EXPECT_EQ(s.maxParticles, 16384);
    d->setInteger(1, "maxParticles");
    EXPECT_TRUE(ccReadParticleFileSettings(*d, s));
}

} // namespace
