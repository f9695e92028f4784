/*
 * Checks free functions against known results: rounding up to a power of two, point math, base64
 * decoding and inflating zlib or gzip data. Several tests loop over a table and use SCOPED_TRACE
 * to name the failing row. The inflate tests need no stored files, because they build their input
 * with compress(), from sample() bytes or zeros, and compare with the data they started from.
 * Failure cases look at the output buffer as well as the return value.
 */
#include "CGPointExtension.h"
#include "Log.h"
#include "ZipUtils.h"
#include "base64.h"
#include "ccUtils.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(NextPowerOfTwo, Table)
{
    // Zero stays 0 and a power of two maps to itself. Anything above 0x80000000 would need 2^32,
    // which does not fit in 32 bits, so the result is 0.
    const struct {
        uint32_t in, out;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {64, 64}, {65, 128}, {1000, 1024}, {1024, 1024},
                 {0x80000000u, 0x80000000u}, {0x80000001u, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& c : cases) EXPECT_EQ(ccNextPowerOfTwo(c.in), c.out) << c.in;
}

TEST(PointFunctions, Arithmetic)
{
    EXPECT_FLOAT_EQ(ccPointLength({3, 4}), 5);
    const CGPoint u = ccPointUnitVector({3, 4});
    EXPECT_FLOAT_EQ(u.x, 0.6f);
    EXPECT_FLOAT_EQ(u.y, 0.8f);
    const CGPoint z = ccPointUnitVector({0, 0});
    // A zero vector has no direction: dividing by its length of 0 gives NaN in both fields, so
    // callers must handle that input themselves.
    EXPECT_TRUE(std::isnan(z.x) && std::isnan(z.y));
    EXPECT_FLOAT_EQ(ccPointToAngle({0, 1}), static_cast<float>(M_PI / 2));
    EXPECT_FLOAT_EQ(ccPointToAngle({-1, 0}), static_cast<float>(M_PI));
    // A quarter of the way from the first point to the second: 0 + 0.25 * 10 = 2.5 and 10 + 0.25 *
    // 10 = 12.5.
    const CGPoint b = ccPointBlend({0, 10}, {10, 20}, 0.25f);
    EXPECT_FLOAT_EQ(b.x, 2.5f);
    EXPECT_FLOAT_EQ(b.y, 12.5f);
    const CGPoint p = ccPointComponentProduct({2, 3}, {4, -5});
    EXPECT_FLOAT_EQ(p.x, 8);
    EXPECT_FLOAT_EQ(p.y, -15);
    const CGPoint r = ccPointRotateAroundPivot({1, 0}, {0, 0}, static_cast<float>(M_PI / 2));
    EXPECT_NEAR(r.x, 0, 1e-6);
    EXPECT_NEAR(r.y, 1, 1e-6);
    // The offset from the pivot is (1, 0); half a turn makes it (-1, 0), and adding the pivot back
    // gives (0, 1).
    const CGPoint q = ccPointRotateAroundPivot({2, 1}, {1, 1}, static_cast<float>(M_PI));
    EXPECT_NEAR(q.x, 0, 1e-6);
    EXPECT_NEAR(q.y, 1, 1e-6);
}

TEST(PointFunctions, NearlyEqualBoundsAreInclusive)
{
    EXPECT_TRUE(ccPointNearlyEqual({1, 1}, {1.5f, 0.5f}, 0.5f));
    // Here y differs by 0.6, just over the tolerance, while a difference of exactly 0.5 still
    // passes above.
    EXPECT_FALSE(ccPointNearlyEqual({1, 1}, {1.5f, 0.4f}, 0.5f));
    EXPECT_FALSE(ccPointNearlyEqual({NAN, 0}, {0, 0}, 1));
    EXPECT_FALSE(ccPointNearlyEqual({0, 0}, {0, NAN}, 1));
}

TEST(PointFunctions, LineIntersection)
{
    // s and t are positions along the first and second line, as fractions of p1 to p2 and p3 to
    // p4. They are not limited to 0..1: in the second row the lines meet at (3, 0), three lengths
    // along the first, so s is 3 and the result is still true.
    const struct {
        const char* name;
        CGPoint p1, p2, p3, p4;
        bool meets;
        float s, t;
    } cases[] = {
        {"crossing diagonals", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, 0.5f, 0.5f},
        {"lines beyond the segments", {0, 0}, {1, 0}, {3, -1}, {3, 1}, true, 3.0f, 0.5f},
        {"parallel", {0, 0}, {1, 1}, {0, 1}, {1, 2}, false, 0, 0},
        {"first line degenerate", {1, 1}, {1, 1}, {0, 2}, {2, 0}, false, 0, 0},
        {"second line degenerate", {0, 0}, {2, 2}, {5, 5}, {5, 5}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Marker values outside the expected results; when there is no intersection both must come
        // back untouched.
        float s = -99, t = -99;
        EXPECT_EQ(ccLineIntersection(c.p1, c.p2, c.p3, c.p4, s, t), c.meets);
        if (c.meets) {
            EXPECT_NEAR(s, c.s, 1e-6);
            EXPECT_NEAR(t, c.t, 1e-6);
        } else {
            EXPECT_EQ(s, -99);
            EXPECT_EQ(t, -99);
        }
    }
}

std::vector<uint8_t> bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(Base64, DecodeTable)
{
    // A null message means that nothing may be logged. Groups completed before an error are kept,
    // so "YWJjY" reports one error and still yields "abc".
    const struct {
        const char* in;
        std::string out;
        int errors;
        const char* message;
    } cases[] = {
        {"YWJj", "abc", 0, nullptr},
        {"YWI=", "ab", 0, nullptr},
        {"YQ==", "a", 0, nullptr},
        {"", "", 0, nullptr},
        {"YW\nJj\r\n", "abc", 0, nullptr},
        {"Y W!J*j", "abc", 0, nullptr},        // bytes outside the alphabet are skipped
        {"YWJjZA==trailing", "abcd", 0, nullptr},  // "=" ends the text
        {"aGVsbG8gd29ybGQ=", "hello world", 0, nullptr},
        {"+/+/", "\xfb\xff\xbf", 0, nullptr},
        {"Y=", "", 1, "base64Decode: encoding incomplete: at least 2 bits missing"},
        {"YWJ", "", 1, "base64 encoding incomplete: at least 6 bits truncated"},  // the unfinished group writes nothing
        {"YWJjY", "abc", 1, "base64 encoding incomplete: at least 18 bits truncated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // Created afresh for each row, so that a line logged by one case cannot satisfy or spoil
        // the next.
        LogCapture log;
        const std::vector<uint8_t> in = bytes(c.in);
        std::vector<uint8_t> out;
        EXPECT_EQ(base64Decode(in.data(), in.size(), out), c.errors);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.out);
        if (c.errors == 0) {
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_TRUE(log.contains(c.message)) << (log.lines().empty() ? "" : log.lines()[0]);
        }
    }
}

TEST(Base64, DecodeAllocFailsCleanly)
{
    std::vector<uint8_t> out;
    const std::vector<uint8_t> good = bytes("YWJjZGVm");
    EXPECT_EQ(base64DecodeAlloc(good.data(), good.size(), out), 6u);
    EXPECT_EQ(std::string(out.begin(), out.end()), "abcdef");

    LogCapture log;
    const std::vector<uint8_t> bad = bytes("YWJjZ");
    // The first four characters decode to "abc", but this variant discards partial output. The
    // vector also still held "abcdef" from the call above, so being empty shows that old contents
    // are cleared too.
    EXPECT_EQ(base64DecodeAlloc(bad.data(), bad.size(), out), 0u);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(log.contains("Base64Utils: error decoding"));
}

std::vector<uint8_t> compress(const std::vector<uint8_t>& data, bool gzip)
{
    z_stream s{};
    // In zlib, 15 window bits select the zlib wrapper and adding 16 selects gzip.
    EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The bound covers the worst case, so a single deflate() with Z_FINISH can complete; the
    // buffer is then trimmed to the bytes really written.
    std::vector<uint8_t> out(deflateBound(&s, data.size()));
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

std::vector<uint8_t> sample(std::size_t n)
{
    std::vector<uint8_t> data(n);
    uint32_t x = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned overflow wraps by definition, so the fixed seed gives the same bytes on every
        // run and platform. The next line reduces them to the seven letters a to g.
        x = x * 1103515245u + 12345u;
        data[i] = static_cast<uint8_t>((x >> 16) % 7 + 'a');  // compressible, not trivial
    }
    return data;
}

TEST(Inflate, GzipAndZlibGiveTheSameBytes)
{
    // 600 KiB falls between 512 KiB and 1 MiB, so the output buffer has to grow more than once and
    // ends up larger than the data.
    const std::vector<uint8_t> data = sample(600 * 1024);
    for (bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "zlib");
        const std::vector<uint8_t> packed = compress(data, gzip);
        std::vector<uint8_t> out;
        EXPECT_EQ(ccInflateData(packed.data(), packed.size(), out), data.size());
        EXPECT_EQ(out, data);
        // 256 KiB, 512 KiB, then 1 MiB.
        EXPECT_EQ(out.capacity(), 1024u * 1024u);
    }
}

TEST(Inflate, BadInputFailsWithoutRunaway)
{
    const std::vector<uint8_t> data = sample(100000);
    const std::vector<uint8_t> packed = compress(data, true);
    // A gzip stream ends with an 8-byte trailer. Cutting 3 bytes leaves the compressed data whole
    // but the trailer incomplete, and that must still count as a failure.
    const struct {
        const char* name;
        std::vector<uint8_t> in;
    } cases[] = {
        {"truncated in the middle", std::vector<uint8_t>(packed.begin(), packed.begin() + packed.size() / 2)},
        {"truncated trailer", std::vector<uint8_t>(packed.begin(), packed.end() - 3)},
        {"header only", std::vector<uint8_t>(packed.begin(), packed.begin() + 10)},
        {"not compressed", bytes("plain text, not a stream at all")},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with contents, so that an empty vector afterwards proves the failure path cleared
        // it.
        std::vector<uint8_t> out{1, 2, 3};
        EXPECT_EQ(ccInflateData(c.in.data(), c.in.size(), out), 0u);
        EXPECT_TRUE(out.empty());
    }
}

TEST(Inflate, OutputIsCapped)
{
    // A small stream that would inflate beyond the limit.
    const std::vector<uint8_t> zeros(kCCMaxDecodedBytes + 1, 0);
    const std::vector<uint8_t> bomb = compress(zeros, false);
    std::vector<uint8_t> out;
    EXPECT_EQ(ccInflateData(bomb.data(), bomb.size(), out), 0u);
    EXPECT_TRUE(out.empty());

    const std::vector<uint8_t> exact(kCCMaxDecodedBytes, 0);
    const std::vector<uint8_t> fits = compress(exact, false);
    EXPECT_EQ(ccInflateData(fits.data(), fits.size(), out), kCCMaxDecodedBytes);
}

}  // namespace
