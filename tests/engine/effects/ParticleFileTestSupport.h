/*
 * Builds the inputs that a particle loader reads. solidPNG makes image bytes, which a test either
 * writes to a file or passes through deflated and then base64 to embed them as text; a loader has
 * to undo those two steps in reverse. gravityDictionary returns a fresh description for a test to
 * alter, and writePlist stores it in the test's folder. The fixture adds its own seeding and
 * cleanup around those of the shared GL fixture.
 */
#pragma once

// Fixtures for the particle file and preset tests: a GL context with the
// engine's standing draw state, a bundle folder of the test's own, and
// particle files written in the test (plain, named image, embedded image).

#include "EffectsTestSupport.h"

#include "CCActionManager.h"
#include "CCScheduler.h"
#include "DirectorLink.h"
#include "HostImage.h"
#include "Plist.h"
#include "RefPtr.h"

#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace particle_file_test {

// Packs three bytes into 24 bits and writes them as four 6-bit digits: the bytes of "not" become
// bm90. Empty input gives an empty string.
inline std::string base64(const std::vector<uint8_t>& in)
{
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < in.size(); i += 3) {
        const uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    // One byte left fills two digits, the second padded with zero bits: "A" becomes QQ==.
    if (i + 1 == in.size()) {
        const uint32_t v = in[i] << 16;
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        // Two bytes left fill three digits: "AB" becomes QUI=.
        const uint32_t v = (in[i] << 16) | (in[i + 1] << 8);
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += "=";
    }
    return out;
}

// zlib (windowBits 15) or gzip (31) stream of the bytes.
inline std::vector<uint8_t> deflated(const std::vector<uint8_t>& in, bool gzip)
{
    // Zero-initialised, so zlib finds null allocator fields and uses its default ones.
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound depends on the settings given to deflateInit2, so it has to follow that call. A
    // buffer of this size lets a single deflate with Z_FINISH complete the stream.
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(in.size())) + 64);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer down to the bytes actually produced.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A square PNG of one colour.
inline std::vector<uint8_t> solidPNG(int side, uint8_t r, uint8_t g, uint8_t b, uint8_t a, bool alpha = true)
{
    host::Image image;
    image.width = image.height = side;
    image.hasAlpha = alpha;
    // Four bytes go in per pixel even when hasAlpha is false, so a side of 8 gives 64 pixels and
    // 256 bytes.
    for (int i = 0; i < side * side; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, a});
    std::vector<uint8_t> png;
    host::encodePNG(image, png);
    return png;
}

// A complete gravity-mode emitter description with distinct values.
inline PlistDictionary* gravityDictionary()
{
    PlistDictionary* d = PlistDictionary::dictionary();
    d->setInteger(50, "maxParticles");
    d->setReal(30, "angle");
    d->setReal(4, "angleVariance");
    d->setReal(2.5, "duration");
    d->setInteger(1, "blendFuncSource");
    d->setInteger(771, "blendFuncDestination");
    const char* parts[] = {"Red", "Green", "Blue", "Alpha"};
    // Each channel gets its own value, so swapped channels show up: for Blue, i is 2 and the start
    // is 0.3, its variance 0.03, the finish 0.6 and its variance 0.06.
    for (int i = 0; i < 4; ++i) {
        d->setReal(0.1 * (i + 1), std::string("startColor") + parts[i]);
        d->setReal(0.01 * (i + 1), std::string("startColorVariance") + parts[i]);
        d->setReal(0.2 * (i + 1), std::string("finishColor") + parts[i]);
        d->setReal(0.02 * (i + 1), std::string("finishColorVariance") + parts[i]);
    }
    d->setReal(12, "startParticleSize");
    d->setReal(3, "startParticleSizeVariance");
    d->setReal(6, "finishParticleSize");
    d->setReal(1, "finishParticleSizeVariance");
    d->setReal(40, "sourcePositionx");
    d->setReal(50, "sourcePositiony");
    d->setReal(7, "sourcePositionVariancex");
    d->setReal(8, "sourcePositionVariancey");
    d->setInteger(0, "emitterType");
    d->setReal(-5, "gravityx");
    d->setReal(-9, "gravityy");
    d->setReal(33, "speed");
    d->setReal(3, "speedVariance");
    d->setReal(11, "radialAcceleration");
    d->setReal(1, "radialAccelVariance");
    d->setReal(13, "tangentialAcceleration");
    d->setReal(2, "tangentialAccelVariance");
    // Together with the pool of 50 this fixes the derived emission rate at 25 per second.
    d->setReal(2, "particleLifespan");
    d->setReal(0.5, "particleLifespanVariance");
    d->setString("spark.png", "textureFileName");
    return d;
}

// The GL fixture: no shared object or particle system may outlive a test.
class ParticleFileTest : public effects_test::EffectsGLTest {
protected:
    ParticleFileTest() : EffectsGLTest(true) {}

    void SetUp() override
    {
        EffectsGLTest::SetUp();
        // The same seed before each test makes the sequence from random() repeat from run to run.
        srandom(1);
    }
    void TearDown() override
    {
        director_link::uninstall();
        EffectsGLTest::TearDown();
    }

    // Returns the full path, though tests may also load the file by its bare name. The check is an
    // EXPECT because gtest's ASSERT macros can't be used in a function that returns a value, so a
    // failed write is recorded and the path still comes back.
    std::string writePlist(const std::string& name, PlistDictionary* d)
    {
        const std::string path = host::joinPath(dir_, name);
        EXPECT_TRUE(host::writePlistXMLFile(d, path));
        return path;
    }
};

} // namespace particle_file_test
