/*
 * Builds PVR, CCZ and gzip data in memory and checks which of it the texture loader and the two
 * decompressing readers accept, and what they give back. Declared lengths are passed apart from
 * the payload, so a test can make one header field lie while the rest stays right. The bytes go
 * straight to unpackPVRData or ccInflateCCZData, or through the fixture's write to a reader that
 * takes a path. Which pixel formats are accepted depends on the shared CCConfiguration, so SetUp
 * plants known facts before a test runs and TearDown takes them away.
 */
#include "CCConfiguration.h"
#include "CCTexturePVR.h"
#include "HostFiles.h"
#include "Log.h"
#include "RefPtr.h"
#include "SpecialFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Stores v low byte first in bytes[at] to bytes[at + 3]: 52 becomes 34 00 00 00 in hex. The vector
// has to reach that far already, as nothing here grows it.
void putLE32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The defaults agree with each other: 4 x 4 pixels of 4 bytes make the 64 bytes of dataLength. A
// test that changes size or format has to bring dataLength and the payload along, unless the
// mismatch is its point.
struct PVRHeader {
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t flags = 0x12;
    uint32_t dataLength = 64;
    uint32_t alphaMask = 0xFF;
    uint32_t tag = 0x21525650;
};

// A PVR file: the header, then `payload` bytes (the header's data length is
// what `header` says, which may lie).
std::vector<uint8_t> makePVR(const PVRHeader& h, std::size_t payload)
{
    // The vector starts as zeros, so header words not stored below, such as the one at offset 12,
    // read as 0. Height comes before width in the layout, the reverse of the struct.
    std::vector<uint8_t> bytes(52 + payload);
    putLE32(bytes, 0, 52);
    putLE32(bytes, 4, h.height);
    putLE32(bytes, 8, h.width);
    putLE32(bytes, 16, h.flags);
    putLE32(bytes, 20, h.dataLength);
    putLE32(bytes, 40, h.alphaMask);
    putLE32(bytes, 44, h.tag);
    for (std::size_t i = 52; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    return bytes;
}

std::vector<uint8_t> zlibCompress(const std::vector<uint8_t>& data)
{
    // compressBound gives the worst case for the buffer; compress then overwrites size with the
    // length it used, which the resize keeps. The check is an EXPECT because GoogleTest's ASSERT
    // macros cannot be used in a function that returns a value.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, data.data(), static_cast<uLong>(data.size())), Z_OK);
    out.resize(size);
    return out;
}

// Puts a 16-byte header before the zlib stream. Unlike the PVR header, its numbers are stored high
// byte first: a length of 3000 is 00 00 0B B8. Type, version and length are written as given,
// without a look at the payload. The stream starts at index 16, which the corrupt-stream case
// relies on.
std::vector<uint8_t> makeCCZ(const std::vector<uint8_t>& payload, uint16_t type, uint16_t version, uint32_t length)
{
    std::vector<uint8_t> bytes = {'C', 'C', 'Z', '!', static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type),
                                  static_cast<uint8_t>(version >> 8), static_cast<uint8_t>(version), 0, 0, 0, 0,
                                  static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                                  static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    const std::vector<uint8_t> stream = zlibCompress(payload);
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    return bytes;
}

// No GL here: the configuration is a device with BGRA8888 but no PVRTC.
class PVRFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old shared configuration goes before the new facts are planted, so that a test does
        // not work with one left by an earlier test.
        CCConfiguration::purgeSharedConfiguration();
        CCConfiguration::Facts facts;
        facts.extensions = "GL_OES_framebuffer_object GL_APPLE_texture_format_BGRA8888";
        facts.maxTextureSize = 2048;
        facts.maxModelviewStackDepth = 16;
        facts.maxSamples = 0;
        facts.systemVersion = "4.3";
        CCConfiguration::setFactsForTesting(facts);
        // The directory stays in place after the test, so a test writes what it reads, and takes a
        // name that no test writes, such as missing.gz, where it needs an absent file.
        dir_ = testing::TempDir() + "pvrfile-" + std::to_string(reinterpret_cast<uintptr_t>(this));
        host::createDirectories(dir_);
    }
    void TearDown() override
    {
        CCConfiguration::purgeSharedConfiguration();
        CCConfiguration::clearFactsForTesting();
    }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = host::joinPath(dir_, name);
        EXPECT_TRUE(host::writeFileAtomically(path, bytes));
        return path;
    }
    std::string dir_;
};

TEST_F(PVRFileTest, FullPVRTCChainCutsNineLevelsWithTheTwoBlockMinimum)
{
    PVRHeader h;
    h.width = h.height = 256;
    h.flags = 0x19;
    h.dataLength = 43776;
    const std::vector<uint8_t> file = makePVR(h, 43776);
    RefPtr<CCTexturePVR> pvr = autoreleased(new CCTexturePVR);
    ASSERT_TRUE(pvr->unpackPVRData(file.data(), file.size()));
    // At 4 bits a pixel 256 x 256 takes 256 * 256 / 2 = 32768 bytes, and each level down to 8 x 8
    // takes a quarter of the one before. 8 x 8 is 2 x 2 blocks of 8 bytes, 32 in all. The three
    // smaller levels would need a single block but are held at two each way, so they stay at 32.
    const uint32_t expected[] = {32768, 8192, 2048, 512, 128, 32, 32, 32, 32};
    ASSERT_EQ(pvr->numberOfMipmaps(), 9);
    std::size_t offset = 52;
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(pvr->mipmap(i).len, expected[i]) << "level " << i;
        // A level's address points into the buffer that was passed in, not to a copy, so the file
        // bytes have to stay alive while the levels are read.
        EXPECT_EQ(pvr->mipmap(i).address, file.data() + offset) << "level " << i;
        offset += expected[i];
    }
    EXPECT_EQ(pvr->tableFormatIndex(), 7u);
    EXPECT_EQ(pvr->width(), 256u);
    EXPECT_TRUE(pvr->hasAlpha());
}

TEST_F(PVRFileTest, UncompressedLevelsFollowTheTable)
{
    struct Case {
        uint32_t flags;
        uint32_t width, height;
        std::vector<uint32_t> levels;
        uint32_t row;
    };
    // In the last case 2 bits a pixel in 8 x 4 blocks of 8 bytes makes 32 x 32 into 4 x 8 = 32
    // blocks, 256 bytes, and 16 x 16 into 2 x 4 = 8 blocks, 64 bytes.
    const Case cases[] = {
        // RGBA8888 128x64 with two levels; non-square levels come as they are.
        {0x12, 128, 64, {128 * 64 * 4, 64 * 32 * 4}, 2},
        // RGB565 2x1: the 2-block minimum makes level 0 2x2 and level 1 2x2.
        {0x13, 2, 1, {8, 8}, 3},
        // Upper flag bits are ignored; RGBA4444 4x4 and its 2x2.
        {0xFF10, 4, 4, {32, 8}, 0},
        {0x16, 8, 8, {64}, 4},
        {0x17, 8, 8, {128}, 5},
        {0x1B, 4, 4, {16, 4}, 9},
        {0x11, 4, 4, {32}, 1},
        // BGRA8888 is accepted on this configuration.
        {0x1A, 4, 4, {64}, 8},
        // PVRTC 2-bit: 8x4 blocks, at least 2 each way.
        {0x18, 32, 32, {256, 64}, 6},
    };
    for (const Case& c : cases) {
        PVRHeader h;
        h.flags = c.flags;
        h.width = c.width;
        h.height = c.height;
        // The data length decides where the chain ends: with 0xFF10 the 4 x 4 level takes 32 bytes
        // and the 2 x 2 level 8, and at 40 the data is used up, so no 1 x 1 level is expected.
        uint32_t total = 0;
        for (uint32_t len : c.levels) total += len;
        h.dataLength = total;
        const std::vector<uint8_t> file = makePVR(h, total);
        RefPtr<CCTexturePVR> pvr = autoreleased(new CCTexturePVR);
        ASSERT_TRUE(pvr->unpackPVRData(file.data(), file.size())) << std::hex << c.flags;
        ASSERT_EQ(pvr->numberOfMipmaps(), static_cast<int>(c.levels.size())) << std::hex << c.flags;
        for (std::size_t i = 0; i < c.levels.size(); ++i)
            EXPECT_EQ(pvr->mipmap(static_cast<int>(i)).len, c.levels[i]) << std::hex << c.flags << " level " << i;
        EXPECT_EQ(pvr->tableFormatIndex(), c.row);
    }
}

TEST_F(PVRFileTest, MalformedFilesAreRefusedWithAReason)
{
    // logged is a piece of the message the refusal must leave, so that a case cannot pass by being
    // refused for some other reason.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* logged;
    };
    auto with = [](auto change, std::size_t payload) {
        PVRHeader h;
        change(h);
        return makePVR(h, payload);
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "shorter than"});
    std::vector<uint8_t> shortHeader = makePVR(PVRHeader{}, 64);
    shortHeader.resize(51);
    cases.push_back({"short header", shortHeader, "shorter than"});
    cases.push_back({"bad tag", with([](PVRHeader& h) { h.tag = 0x21525651; }, 64), "tag"});
    cases.push_back({"width not a power of two", with([](PVRHeader& h) { h.width = 100; h.dataLength = 0; }, 0), "power-of-two"});
    cases.push_back({"height not a power of two", with([](PVRHeader& h) { h.height = 3; }, 64), "power-of-two"});
    cases.push_back({"zero width", with([](PVRHeader& h) { h.width = 0; }, 64), "empty size"});
    cases.push_back({"unknown type 0x14", with([](PVRHeader& h) { h.flags = 0x14; }, 64), "unknown pixel type"});
    cases.push_back({"data length beyond the file", with([](PVRHeader& h) { h.dataLength = 65; }, 64), "the file has"});
    // Added to the 52 bytes of the header in 32 bits, this length would wrap round to 36 and seem
    // to fit the file of 116 bytes.
    cases.push_back({"data length near 4 GiB", with([](PVRHeader& h) { h.dataLength = 0xFFFFFFF0u; }, 64), "the file has"});
    // Level 0 uses 64 of the 74 bytes; level 1 is 2 x 2 and needs 16, but 10 remain.
    cases.push_back({"truncated last level", with([](PVRHeader& h) { h.dataLength = 64 + 10; }, 74), "are left"});
    // The level needs 2^30 * 2^30 * 4 = 2^62 bytes, which in 32-bit arithmetic comes out as 0 and
    // would seem to fit the 64 bytes there are.
    cases.push_back({"level bigger than all data", with([](PVRHeader& h) { h.width = 1u << 30; h.height = 1u << 30; }, 64), "are left"});
    // 1x1 RGBA8888 levels take 16 bytes each (2x2 minimum): 16 of them overflow the level table.
    cases.push_back({"level count overflow", with([](PVRHeader& h) { h.width = h.height = 1; h.dataLength = 16 * 16; }, 16 * 16), "levels"});
    cases.push_back({"no level", with([](PVRHeader& h) { h.dataLength = 0; }, 0), "no level"});

    for (const Case& c : cases) {
        LogCapture log;
        RefPtr<CCTexturePVR> pvr = autoreleased(new CCTexturePVR);
        EXPECT_FALSE(pvr->unpackPVRData(c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what;
        // Nothing of a half-read chain may remain: in the truncated case level 0 fits and it is
        // level 1 that fails.
        EXPECT_EQ(pvr->numberOfMipmaps(), 0) << c.what;
    }
}

TEST_F(PVRFileTest, FifteenLevelsAreTheMost)
{
    PVRHeader h;
    h.width = h.height = 1;
    // A 1 x 1 level is held at 2 x 2 pixels, 16 bytes, so 240 bytes hold fifteen. The malformed
    // cases refuse sixteen, which puts both sides of the limit under test.
    h.dataLength = 15 * 16;
    const std::vector<uint8_t> file = makePVR(h, 15 * 16);
    RefPtr<CCTexturePVR> pvr = autoreleased(new CCTexturePVR);
    EXPECT_TRUE(pvr->unpackPVRData(file.data(), file.size()));
    EXPECT_EQ(pvr->numberOfMipmaps(), 15);
}

TEST_F(PVRFileTest, BGRAIsRefusedWithoutTheExtension)
{
    CCConfiguration::purgeSharedConfiguration();
    CCConfiguration::Facts facts;
    facts.extensions = "GL_OES_framebuffer_object";
    facts.maxTextureSize = 2048;
    facts.maxModelviewStackDepth = 16;
    facts.systemVersion = "4.3";
    CCConfiguration::setFactsForTesting(facts);

    // The default 4 x 4 size needs 64 bytes in this format too, so the sizes agree and the format
    // alone can be refused. UncompressedLevelsFollowTheTable accepts the same flags with the
    // extension listed.
    PVRHeader h;
    h.flags = 0x1A;
    const std::vector<uint8_t> file = makePVR(h, 64);
    LogCapture log;
    RefPtr<CCTexturePVR> pvr = autoreleased(new CCTexturePVR);
    EXPECT_FALSE(pvr->unpackPVRData(file.data(), file.size()));
    EXPECT_TRUE(log.contains("BGRA8888"));
}

TEST_F(PVRFileTest, CCZContainerChecks)
{
    std::vector<uint8_t> payload(3000);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i % 251);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        long expected;
    };
    // The declared length has to match the stream exactly: 2999 and 3001 both fail. Cutting 6
    // bytes takes the 4-byte checksum that ends a zlib stream and 2 bytes of the data before it.
    // The lambdas spoil a file of their own, so the cases do not touch one another.
    std::vector<Case> cases = {
        {"version 0", makeCCZ(payload, 0, 0, 3000), 3000},
        {"version 1", makeCCZ(payload, 0, 1, 3000), 3000},
        {"version 2", makeCCZ(payload, 0, 2, 3000), 3000},
        {"version 3", makeCCZ(payload, 0, 3, 3000), -1},
        {"compression type 1", makeCCZ(payload, 1, 2, 3000), -1},
        {"length says more than the stream holds", makeCCZ(payload, 0, 2, 3001), -1},
        {"length says less than the stream holds", makeCCZ(payload, 0, 2, 2999), -1},
        {"length beyond the cap", makeCCZ(payload, 0, 2, 0xFFFFFFFFu), -1},
        {"short header", std::vector<uint8_t>{'C', 'C', 'Z', '!', 0, 0, 0, 2}, -1},
        {"bad signature", [&] { auto b = makeCCZ(payload, 0, 2, 3000); b[3] = '?'; return b; }(), -1},
        {"truncated stream", [&] { auto b = makeCCZ(payload, 0, 2, 3000); b.resize(b.size() - 6); return b; }(), -1},
        {"corrupt stream", [&] { auto b = makeCCZ(payload, 0, 2, 3000); b[16] ^= 0xFF; return b; }(), -1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        EXPECT_EQ(ccInflateCCZData(c.bytes.data(), c.bytes.size(), out), c.expected) << c.what;
        if (c.expected >= 0) EXPECT_EQ(out, payload) << c.what;
        else EXPECT_TRUE(out.empty()) << c.what;
        // The file reader gives the same answer.
        std::vector<uint8_t> fromFile;
        EXPECT_EQ(ccReadCCZFile(write("c.ccz", c.bytes), fromFile), c.expected) << c.what;
    }
    std::vector<uint8_t> out;
    EXPECT_EQ(ccReadCCZFile(host::joinPath(dir_, "missing.ccz"), out), -1);
}

TEST_F(PVRFileTest, GzipReaderReadsAcrossBufferGrowth)
{
    // Exactly 512 KiB (a second read returns 0) and a larger file that grows
    // the buffer twice.
    for (std::size_t size : {std::size_t{524288}, std::size_t{524288 * 3 + 17}, std::size_t{10}}) {
        std::vector<uint8_t> data(size);
        for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>((i * 31) >> 3);
        const std::string path = host::joinPath(dir_, "g.gz");
        gzFile file = gzopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(gzwrite(file, data.data(), static_cast<unsigned>(data.size())), static_cast<int>(data.size()));
        gzclose(file);

        std::vector<uint8_t> out;
        EXPECT_EQ(ccReadGzipFile(path, out), static_cast<long>(size));
        EXPECT_EQ(out, data);
    }
    std::vector<uint8_t> out;
    EXPECT_EQ(ccReadGzipFile(host::joinPath(dir_, "missing.gz"), out), -1);
}

// The gzip reader reads as zlib's file reader does: members one after
// another, a cut-short member as a failure, bytes that are not gzip as they
// stand.
TEST_F(PVRFileTest, GzipReaderReadsMembersInTurnAndPlainBytesAsTheyStand)
{
    auto gzip = [](const std::string& text) {
        // compressBound allows for zlib's own wrapper of 6 bytes; the gzip header and trailer take
        // 18, and the 64 extra cover that. The single deflate call can end with Z_STREAM_END only
        // if the output has room for everything.
        std::vector<uint8_t> out(compressBound(uLong(text.size())) + 64);
        z_stream stream{};
        EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        stream.avail_in = uInt(text.size());
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
        out.resize(stream.total_out);
        deflateEnd(&stream);
        return out;
    };
    std::vector<uint8_t> two = gzip("first member, ");
    const std::vector<uint8_t> second = gzip("second member");
    two.insert(two.end(), second.begin(), second.end());
    // A gzip member ends with 8 bytes, a checksum and a length. Cutting 6 leaves the compressed
    // data whole and the trailer short, and the member is still refused, with no text handed out.
    std::vector<uint8_t> cut = gzip(std::string(5000, 'a'));
    cut.resize(cut.size() - 6);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        long length;
        std::string text;
    };
    const Case cases[] = {
        {"two members", two, 27, "first member, second member"},
        {"plain bytes", {'p', 'l', 'a', 'i', 'n'}, 5, "plain"},
        {"a member cut short", cut, -1, ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        EXPECT_EQ(ccReadGzipFile(write("m.gz", c.bytes), out), c.length) << c.what;
        EXPECT_EQ(std::string(out.begin(), out.end()), c.text) << c.what;
    }
}

// What is not a regular file at a texture's name is refused at once by every
// reader, as a missing file is: a FIFO held the gzip reader in its open for
// good. The suite runs under a short time limit of its own
// (tests/engine/CMakeLists.txt): a read that waits runs past it.
class BundleSpecialFiles : public PVRFileTest {};

TEST_F(BundleSpecialFiles, ATextureThatIsNoRegularFileIsRefusedAtOnce)
{
    struct Reader {
        const char* name;
        std::function<bool(const std::string&)> reads;
    };
    const Reader readers[] = {
        {"a.pvr.gz", [](const std::string& path) {
             std::vector<uint8_t> out;
             return ccReadGzipFile(path, out) >= 0;
         }},
        {"a.pvr.ccz", [](const std::string& path) {
             std::vector<uint8_t> out;
             return ccReadCCZFile(path, out) >= 0;
         }},
        {"a.pvr", [](const std::string& path) {
             return CCTexturePVR::pvrTextureWithContentsOfFile<CCTexturePVR>(path) != nullptr;
         }},
    };
    for (const Reader& reader : readers) {
        for (const auto& [kindName, kind] : specialfiles::kKinds) {
            SCOPED_TRACE(std::string(reader.name) + ", " + kindName);
            const std::string path = host::joinPath(dir_, reader.name);
            // A fatal failure inside a helper only leaves the helper; the wrapper makes it end the
            // test, so no reader is tried on a path where planting failed.
            ASSERT_NO_FATAL_FAILURE(specialfiles::plant(path, kind, host::joinPath(dir_, "elsewhere.fifo")));
            LogCapture quiet;
            EXPECT_FALSE(reader.reads(path));
        }
    }
}

TEST_F(PVRFileTest, BadFilesGiveNoObjectAndNoCrash)
{
    PVRHeader h;
    h.tag = 0;
    const std::vector<uint8_t> bad = makePVR(h, 64);
    // 116 is the 52-byte header and 64 bytes of data, so the declared length is right and the cut
    // is the only thing wrong.
    std::vector<uint8_t> truncatedCCZ = makeCCZ(makePVR(PVRHeader{}, 64), 0, 2, 116);
    truncatedCCZ.resize(truncatedCCZ.size() / 2);

    for (const std::string& path : {write("bad.pvr", bad), write("bad.pvr.ccz", truncatedCCZ),
                                    write("short.pvr", std::vector<uint8_t>(10, 0)),
                                    host::joinPath(dir_, "missing.pvr")}) {
        LogCapture log;
        EXPECT_EQ(CCTexturePVR::pvrTextureWithContentsOfFile<CCTexturePVR>(path), nullptr) << path;
        EXPECT_FALSE(log.lines().empty()) << path;
    }
    // The top-level name .invalid is reserved and does not resolve, so the result does not hang on
    // a network.
    EXPECT_EQ(CCTexturePVR::pvrTextureWithContentsOfURL<CCTexturePVR>("http://example.invalid/a.pvr"), nullptr);
}

}  // namespace
