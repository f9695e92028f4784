#include "TextureTestSupport.h"

#include "AllocatedBytes.h"

#include "Assert.h"
#include "HostImage.h"
#include "Log.h"
#include "RefPtr.h"

#include <zlib.h>

#include <algorithm>
#include <iterator>

using namespace texturetest;

namespace {

std::vector<uint8_t> solidPNG(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<std::vector<uint8_t>> rows(static_cast<std::size_t>(h));
    for (auto& row : rows)
        for (int x = 0; x < w; ++x) row.insert(row.end(), {r, g, b});
    return makePNG(w, h, 2, 8, rows);
}

// Receives background loads on the main thread.
class Receiver : public Object {
public:
    void loaded(CCTexture2D* texture)
    {
        ++calls;
        result = texture;
    }
    int calls = 0;
    RefPtr<CCTexture2D> result;
};

using TextureCacheTest = GLTextureTest;

TEST_F(TextureCacheTest, OneTexturePerKey)
{
    write("a.png", solidPNG(4, 4, 255, 0, 0));
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    CCTexture2D* first = cache->addImage("a.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->retainCount(), 1u);  // the cache is its only owner
    EXPECT_EQ(cache->addImage("a.png"), first);
    EXPECT_EQ(cache->textureForKey("a.png"), first);
    EXPECT_EQ(cache->textureForKey(host::joinPath(dir_, "a.png")), nullptr);

    // At content scale 1 the "-hd" name is a second entry.
    write("a-hd.png", solidPNG(8, 8, 0, 255, 0));
    CCTexture2D* hd = cache->addImage("a-hd.png");
    ASSERT_NE(hd, nullptr);
    EXPECT_NE(hd, first);
    EXPECT_EQ(cache->keys().size(), 2u);
    EXPECT_NE(cache->description().find("num of textures =  2"), std::string::npos);
}

TEST_F(TextureCacheTest, AtScaleTwoTheHDFileIsReadUnderThePlainKey)
{
    write("b.png", solidPNG(4, 4, 255, 0, 0));
    write("b-hd.png", solidPNG(8, 8, 0, 255, 0));
    write("c.png", solidPNG(4, 4, 0, 0, 255));
    ccSetContentScaleFactor(2);
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();

    CCTexture2D* hd = cache->addImage("b-hd.png");
    ASSERT_NE(hd, nullptr);
    EXPECT_EQ(cache->addImage("b.png"), hd);
    EXPECT_EQ(cache->keys(), std::vector<std::string>{"b.png"});
    EXPECT_EQ(hd->pixelsWide(), 8u);  // the -hd file was read

    CCTexture2D* plain = cache->addImage("c.png");  // no -hd file: the plain one
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->pixelsWide(), 4u);
}

TEST_F(TextureCacheTest, MissingFilesAreNotCached)
{
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    EXPECT_EQ(cache->addImage("late.png"), nullptr);
    EXPECT_TRUE(cache->keys().empty());
    write("late.png", solidPNG(2, 2, 1, 2, 3));
    EXPECT_NE(cache->addImage("late.png"), nullptr);

    write("junk.png", std::vector<uint8_t>(100, 0x42));
    EXPECT_EQ(cache->addImage("junk.png"), nullptr);
    EXPECT_EQ(cache->keys().size(), 1u);

    try {
        cache->addImage("");
        FAIL() << "an empty path was accepted";
    } catch (const AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(), "TextureCache: fileimage MUST not be nill");
    }
    try {
        cache->addPVRTCImage("x.pvr", 3, true, 8);
        FAIL() << "3 bits per pixel accepted";
    } catch (const AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(), "TextureCache: bpp must be either 2 or 4");
    }
}

TEST_F(TextureCacheTest, RemoveUnusedTexturesKeepsHeldOnes)
{
    write("used.png", solidPNG(2, 2, 1, 1, 1));
    write("unused.png", solidPNG(2, 2, 2, 2, 2));
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    RefPtr<CCTexture2D> held = cache->addImage("used.png");
    CCTexture2D* unused = cache->addImage("unused.png");
    ASSERT_TRUE(held);
    ASSERT_NE(unused, nullptr);

    cache->removeUnusedTextures();
    EXPECT_EQ(cache->keys(), std::vector<std::string>{"used.png"});
    EXPECT_EQ(cache->textureForKey("used.png"), held.get());

    // A texture the release pool still holds stays until the pool drains.
    host::Image image;
    image.width = image.height = 1;
    image.rgba = {1, 2, 3, 255};
    CCTexture2D* pooled = cache->addCGImage(image, "pooled");
    ASSERT_NE(pooled, nullptr);
    cache->removeUnusedTextures();
    EXPECT_EQ(cache->textureForKey("pooled"), pooled);
    ReleasePool::drain();
    cache->removeUnusedTextures();
    EXPECT_EQ(cache->textureForKey("pooled"), nullptr);

    // Removing a texture that is not in the cache changes nothing.
    RefPtr<CCTexture2D> stranger = autoreleased(new CCTexture2D);
    cache->removeTexture(stranger);
    cache->removeTexture(nullptr);
    cache->removeTextureForKey("");
    EXPECT_EQ(cache->keys().size(), 1u);
    cache->removeTexture(held);
    EXPECT_TRUE(cache->keys().empty());
    EXPECT_EQ(held->retainCount(), 1u);
}

// A picture's decoded pixels live only until its texture is made: once the
// texture goes nothing of the picture is left (a race's sheets were held
// twice, as a texture and as pixels kept for a later load).
TEST_F(TextureCacheTest, NothingKeepsAPicturesPixelsOnceItsTextureGoes)
{
    // 1024 x 512: 2 MB of decoded pixels.
    write("first.png", solidPNG(1024, 512, 10, 20, 30));
    write("sheet.png", solidPNG(1024, 512, 40, 50, 60));
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    // The first texture of the size takes the GL's own lasting state.
    ASSERT_NE(cache->addImage("first.png"), nullptr);
    cache->removeAllTextures();
    const std::size_t before = allocatedbytes::current();

    ASSERT_NE(cache->addImage("sheet.png"), nullptr);
    cache->removeAllTextures();
    EXPECT_LT(allocatedbytes::current(), before + (256u << 10));
}

// A decoded picture is laid out for the GL in its own buffer: its load holds
// the pixels once besides the GL's copy (a 1024 x 1024 sheet held 4 MB
// more, a second layout of it, at the race build's busiest moment).
TEST_F(TextureCacheTest, APicturesLoadHoldsItsPixelsOnceBesidesTheGLs)
{
    if (!allocatedbytes::kPeaksWatched) GTEST_SKIP() << "the most held is read from the sanitizer's allocator";
    // 1024 x 512 with alpha: 2 MB of pixels, laid out as RGBA8888.
    std::vector<std::vector<uint8_t>> rows(512);
    for (auto& row : rows)
        for (int x = 0; x < 1024; ++x) row.insert(row.end(), {uint8_t(x), 40, 50, uint8_t(x * 7)});
    write("sheet.png", makePNG(1024, 512, 6, 8, rows));
    rows.clear();
    rows.shrink_to_fit();
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    constexpr std::size_t kPixels = std::size_t(1024) * 512 * 4;
    std::size_t peak = 0;
    {
        allocatedbytes::PeakWatch watch;
        ASSERT_NE(cache->addImage("sheet.png"), nullptr);
        peak = watch.peak();
    }
    EXPECT_LT(peak, kPixels * 5 / 2) << "the load held " << peak << " bytes";
}

// A file's texture still on show after the table let it go is taken back
// when the file is asked for again, not loaded a second time (the race held
// the buttons sheet twice, 2 MB, once the HUD's copy had been let go of) -
// unless it is no longer what a new load would give: its filtering changed,
// the content scale now reads another file, the pixel format differs. One
// that nobody holds any more is loaded anew.
TEST_F(TextureCacheTest, ATextureStillShownIsTakenBackRatherThanLoadedAgain)
{
    write("sheet.png", solidPNG(8, 8, 1, 2, 3));
    write("sheet-hd.png", solidPNG(16, 16, 1, 2, 3));
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    RefPtr<CCTexture2D> shown = cache->addImage("sheet.png");
    ASSERT_TRUE(shown);

    struct Removal {
        const char* name;
        void (*remove)(CCTextureCache*, CCTexture2D*);
    };
    const Removal removals[] = {
        {"all", [](CCTextureCache* c, CCTexture2D*) { c->removeAllTextures(); }},
        {"by key", [](CCTextureCache* c, CCTexture2D*) { c->removeTextureForKey("sheet.png"); }},
        {"by texture", [](CCTextureCache* c, CCTexture2D* t) { c->removeTexture(t); }},
    };
    for (const Removal& r : removals) {
        r.remove(cache, shown);
        EXPECT_TRUE(cache->keys().empty()) << r.name;
        EXPECT_EQ(cache->addImage("sheet.png"), shown.get()) << r.name;
        EXPECT_EQ(cache->keys(), std::vector<std::string>{"sheet.png"}) << r.name;
    }

    struct Change {
        const char* name;
        void (*change)(CCTexture2D*);
    };
    const Change changes[] = {
        {"aliased", [](CCTexture2D* t) { t->setAliasTexParameters(); }},
        {"mipmapped", [](CCTexture2D* t) { t->generateMipmap(); }},
        {"pixel format", [](CCTexture2D*) { CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA4444); }},
        {"content scale", [](CCTexture2D*) { ccSetContentScaleFactor(2); }},
    };
    for (const Change& c : changes) {
        RefPtr<CCTexture2D> old = cache->addImage("sheet.png");
        ASSERT_TRUE(old) << c.name;
        c.change(old);
        cache->removeAllTextures();
        CCTexture2D* fresh = cache->addImage("sheet.png");
        ASSERT_NE(fresh, nullptr) << c.name;
        EXPECT_NE(fresh, old.get()) << c.name;
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
        ccSetContentScaleFactor(1);
        cache->removeAllTextures();
    }
    EXPECT_EQ(cache->addImage("sheet.png")->pixelsWide(), 8u);

    // Let go of by the table and then by its holder: gone, and loaded anew.
    shown = cache->addImage("sheet.png");
    cache->removeAllTextures();
    shown = nullptr;
    CCTexture2D* anew = cache->addImage("sheet.png");
    ASSERT_NE(anew, nullptr);
    EXPECT_TRUE(anew->isAsMade());
    EXPECT_EQ(anew->pixelsWide(), 8u);
}

TEST_F(TextureCacheTest, ImagesWithoutAKeyAreNeverCached)
{
    host::Image image;
    image.width = image.height = 1;
    image.rgba = {9, 9, 9, 255};
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    CCTexture2D* a = cache->addCGImage(image, "");
    CCTexture2D* b = cache->addCGImage(image, "");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_TRUE(cache->keys().empty());
    CCTexture2D* keyed = cache->addCGImage(image, "k");
    EXPECT_EQ(cache->addCGImage(image, "k"), keyed);
}

TEST_F(TextureCacheTest, PVRSuffixesAreRoutedWhateverTheirCase)
{
    // A 2x2 RGBA8888 PVR with one level, gzip-compressed.
    std::vector<uint8_t> file(52);
    auto put = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(4, 2);
    put(8, 2);
    put(16, 0x12);
    put(20, 16);
    put(44, 0x21525650);
    for (int i = 0; i < 4; ++i) file.insert(file.end(), {0, 200, 0, 255});
    const std::string path = host::joinPath(dir_, "t.PVR.GZ");
    gzFile gz = gzopen(path.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    gzwrite(gz, file.data(), static_cast<unsigned>(file.size()));
    gzclose(gz);

    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    CCTexture2D* texture = cache->addImage("t.PVR.GZ");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(cache->addImage("t.PVR.GZ"), texture);
    drawOneToOne(texture);
    EXPECT_TRUE(near(probe(1, 1), {0, 200, 0, 255}, 0));

    write("bad.pvr", std::vector<uint8_t>(60, 0));
    LogCapture log;
    EXPECT_EQ(cache->addImage("bad.pvr"), nullptr);
    EXPECT_TRUE(log.contains("PVR"));
}

TEST_F(TextureCacheTest, JPEGFilesPassThroughPNG)
{
    host::Image image;
    image.width = 16;
    image.height = 16;
    image.rgba.assign(16 * 16 * 4, 0);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = 40;
        image.rgba[i + 1] = 160;
        image.rgba[i + 2] = 220;
        image.rgba[i + 3] = 255;
    }
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(host::encodeJPEG(image, 0.95f, jpeg));
    write("photo.JPG", jpeg);
    for (const char* version : {"4.3", "3.1"}) {
        CCTextureCache::purgeSharedTextureCache();
        CCConfiguration::purgeSharedConfiguration();
        CCConfiguration::Facts facts;
        facts.systemVersion = version;
        CCConfiguration::setFactsForTesting(facts);
        CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage("photo.JPG");
        ASSERT_NE(texture, nullptr) << version;
        EXPECT_FALSE(texture->hasPremultipliedAlpha());
        drawOneToOne(texture);
        EXPECT_TRUE(near(imagePixel(texture, 8, 8), {40, 160, 220, 255}, 4)) << version;
    }
}

TEST_F(TextureCacheTest, AsyncLoadsCallBackOnTheMainLoop)
{
    write("async.png", solidPNG(4, 4, 10, 20, 30));
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    RefPtr<Receiver> ok = autoreleased(new Receiver);
    RefPtr<Receiver> failed = autoreleased(new Receiver);

    cache->addImageAsync("async.png", ok, CC_SELECTOR(&Receiver::loaded));
    cache->addImageAsync("nothing-here.png", failed, CC_SELECTOR(&Receiver::loaded));
    // The loads run on their own threads; the callbacks wait for the loop.
    for (int pass = 0; pass < 400 && (ok->calls == 0 || failed->calls == 0); ++pass)
        host::RunLoop::main().runOnce(0.05);

    EXPECT_EQ(ok->calls, 1);
    ASSERT_TRUE(ok->result);
    EXPECT_EQ(cache->textureForKey("async.png"), ok->result.get());
    EXPECT_EQ(failed->calls, 1);
    EXPECT_FALSE(failed->result);

    // The texture loaded on the worker context is usable here.
    drawOneToOne(ok->result);
    EXPECT_TRUE(near(imagePixel(ok->result, 0, 0), {10, 20, 30, 255}, 0));

    // A cached path calls back at once, before the call returns.
    RefPtr<Receiver> cached = autoreleased(new Receiver);
    cache->addImageAsync("async.png", cached, CC_SELECTOR(&Receiver::loaded));
    EXPECT_EQ(cached->calls, 1);
    EXPECT_EQ(cached->result.get(), ok->result.get());
}

// The game ends (the director's end purges the cache) with background loads
// under way: each is finished before the purge returns, so no loading thread
// runs on into the display's closing and the process's exit. Their results
// are then waiting on the main loop.
TEST_F(TextureCacheTest, LoadsUnderWayWhenTheCacheGoesAreFinishedFirst)
{
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    std::vector<RefPtr<Receiver>> receivers;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "big" + std::to_string(i) + ".png";
        write(name, solidPNG(512, 512, 10, 20, uint8_t(30 + i)));
        receivers.push_back(autoreleased(new Receiver));
        cache->addImageAsync(name, receivers.back(), CC_SELECTOR(&Receiver::loaded));
    }
    CCTextureCache::purgeSharedTextureCache();
    EXPECT_EQ(host::RunLoop::main().runPosted(), receivers.size()) << "every load had ended";
    for (const RefPtr<Receiver>& r : receivers) {
        EXPECT_EQ(r->calls, 1);
        EXPECT_TRUE(r->result);
    }
}

// Runs the main loop until every receiver has been called back.
void awaitCallbacks(const std::vector<RefPtr<Receiver>>& receivers)
{
    const auto waiting = [&] {
        return std::any_of(receivers.begin(), receivers.end(), [](const RefPtr<Receiver>& r) { return r->calls == 0; });
    };
    for (int pass = 0; pass < 400 && waiting(); ++pass) host::RunLoop::main().runOnce(0.05);
}

// The shared cache is purged and replaced while the results of its loads
// wait on the main loop; the new cache loads the same files at once, and
// the old cache goes (with the last of its results) while the new cache's
// loads run. Every load, old or new, delivers its texture, or nothing for a
// file that cannot be read, with the reason in the log.
TEST_F(TextureCacheTest, LoadsAcrossAPurgeAndANewCacheEachDeliverTheirTexture)
{
    struct File {
        const char* name;
        bool readable;
        uint8_t red;
    };
    const File files[] = {{"q0.png", true, 40}, {"q1.png", true, 80}, {"absent.png", false, 0}, {"q3.png", true, 160}};
    for (const File& f : files) {
        if (f.readable) write(f.name, solidPNG(512, 512, f.red, 20, 30));
    }
    LogCapture log;
    const auto loadAll = [&files](std::vector<RefPtr<Receiver>>& receivers) {
        for (const File& f : files) {
            receivers.push_back(autoreleased(new Receiver));
            CCTextureCache::sharedTextureCache()->addImageAsync(f.name, receivers.back(), CC_SELECTOR(&Receiver::loaded));
        }
    };
    std::vector<RefPtr<Receiver>> first, second;
    loadAll(first);
    CCTextureCache::purgeSharedTextureCache();
    loadAll(second);
    // The first cache's results (its loads ended with the purge), with
    // perhaps some of the second's.
    host::RunLoop::main().runPosted();
    for (const RefPtr<Receiver>& r : first) EXPECT_EQ(r->calls, 1);
    awaitCallbacks(second);

    for (const auto* round : {&first, &second}) {
        for (std::size_t i = 0; i < std::size(files); ++i) {
            const File& f = files[i];
            const Receiver& r = *(*round)[i];
            SCOPED_TRACE(std::string(round == &first ? "first cache, " : "second cache, ") + f.name);
            EXPECT_EQ(r.calls, 1);
            ASSERT_EQ(r.result != nullptr, f.readable);
            if (!r.result) continue;
            drawOneToOne(r.result);
            EXPECT_TRUE(near(probe(0, 0), {f.red, 20, 30, 255}, 0));
        }
    }
    EXPECT_TRUE(log.contains("cannot read"));
    EXPECT_FALSE(log.contains("no GL context"));
}

// A callback purges the cache midway through twelve loads and a later one
// loads a file again on the new cache: every load delivers its texture.
TEST_F(TextureCacheTest, ACallbackPurgingTheCacheMidwayLeavesEveryLoadItsTexture)
{
    class Purger : public Object {
    public:
        void loaded(CCTexture2D* texture)
        {
            results.emplace_back(texture);
            if (results.size() == 3) CCTextureCache::purgeSharedTextureCache();
            if (results.size() == 6)
                CCTextureCache::sharedTextureCache()->addImageAsync("p0.png", again, CC_SELECTOR(&Receiver::loaded));
        }
        std::vector<RefPtr<CCTexture2D>> results;
        RefPtr<Receiver> again = autoreleased(new Receiver);
    };
    for (int i = 0; i < 12; ++i) write("p" + std::to_string(i) + ".png", solidPNG(256, 256, 10, uint8_t(20 * i), 30));
    LogCapture log;
    RefPtr<Purger> purger = autoreleased(new Purger);
    for (int i = 0; i < 12; ++i)
        CCTextureCache::sharedTextureCache()->addImageAsync("p" + std::to_string(i) + ".png", purger,
                                                          CC_SELECTOR(&Purger::loaded));
    for (int pass = 0; pass < 400 && (purger->results.size() < 12 || purger->again->calls == 0); ++pass)
        host::RunLoop::main().runOnce(0.05);

    ASSERT_EQ(purger->results.size(), 12u);
    for (const RefPtr<CCTexture2D>& texture : purger->results) EXPECT_TRUE(texture);
    EXPECT_EQ(purger->again->calls, 1);
    ASSERT_TRUE(purger->again->result) << "the load on the new cache";
    drawOneToOne(purger->again->result);
    EXPECT_TRUE(near(probe(0, 0), {10, 0, 30, 255}, 0));
    EXPECT_FALSE(log.contains("no GL context"));
}

TEST_F(TextureCacheTest, ASecondCacheIsRefused)
{
    CCTextureCache::sharedTextureCache();
    try {
        CCTextureCache second;
        FAIL() << "a second cache was made";
    } catch (const AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(), "Attempted to allocate a second instance of a singleton.");
    }
}

}  // namespace
