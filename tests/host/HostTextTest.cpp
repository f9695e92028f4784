#include "HostFiles.h"
#include "HostText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// The repository's bundle (assets/), two folders above tests/data (found
// beside this source file when the environment does not name it).
std::string assetsPath()
{
    if (const char* data = std::getenv("SKARVEL_TEST_DATA")) return std::string(data) + "/../../assets";
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string() + "/assets";
}

class HostTextTest : public ::testing::Test {
protected:
    void SetUp() override { host::setBundlePath(assetsPath()); }
    void TearDown() override { host::setBundlePath(""); }

    std::shared_ptr<host::Font> sans(float size = 16)
    {
        auto font = host::Font::find("Helvetica", size);
        EXPECT_NE(font, nullptr);
        return font;
    }
};

// The ink's bounding box in a coverage buffer; empty (-1) when nothing is drawn.
struct Ink {
    int minX = -1, maxX = -1, minY = -1, maxY = -1;
};

Ink inkOf(const std::vector<uint8_t>& buffer, int width, int height, uint8_t threshold = 64)
{
    Ink ink;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (buffer[static_cast<std::size_t>(y * width + x)] >= threshold) {
                if (ink.minX < 0 || x < ink.minX) ink.minX = x;
                if (x > ink.maxX) ink.maxX = x;
                if (ink.minY < 0) ink.minY = y;
                ink.maxY = y;
            }
    return ink;
}

TEST_F(HostTextTest, FontsFoundByTableOrExactInstalledFamilyOnly)
{
    struct Case {
        const char* name;
        float size;
        bool found;
        const char* family;
    };
    const Case cases[] = {
        {"Helvetica", 16, true, "Liberation Sans"},        // the bundle's table
        {"Helvetica-Bold", 12, true, "Liberation Sans"},   // another table entry
        {"DejaVu Sans", 16, true, "DejaVu Sans"},          // installed, exact family (scripts/install-deps)
        {"dejavu sans", 16, true, "DejaVu Sans"},          // families compare without case, as fontconfig does
        {"Skarvel No Such Face", 16, false, ""},           // fontconfig would substitute: refused
        {"Helvetica Neue", 16, false, ""},                 // near a table name is not the name
        {"", 16, false, ""},
        {"Helvetica", 0, false, ""},
        {"Helvetica", -3, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto font = host::Font::find(c.name, c.size);
        ASSERT_EQ(font != nullptr, c.found);
        if (font) {
            EXPECT_EQ(font->familyName(), c.family);
            EXPECT_GT(font->lineHeight(), 0);
            EXPECT_GT(font->ascender(), 0);
            EXPECT_LE(font->ascender(), font->lineHeight());
        }
    }
}

TEST_F(HostTextTest, BundleTableNamesOnlyFilesInItsOwnFolder)
{
    const std::string dir = testing::TempDir() + "fonttable-" + std::to_string(::getpid());
    ASSERT_TRUE(host::createDirectories(dir + "/fonts"));
    ASSERT_TRUE(host::writeFileAtomically(dir + "/fonts/fonts.txt",
                                          std::string("# comment = nothing\r\n"
                                                      "Escape = ../secret.ttf\r\n"
                                                      "Absolute = /usr/share/fonts/x.ttf\n"
                                                      "Missing = missing.ttf\n"
                                                      "  Spaced Name  =  spaced.ttf  \n")));
    host::setBundlePath(dir);
    EXPECT_EQ(host::Font::bundleFontFile("Escape"), "");
    EXPECT_EQ(host::Font::bundleFontFile("Absolute"), "");
    EXPECT_EQ(host::Font::bundleFontFile("# comment"), "");
    EXPECT_EQ(host::Font::bundleFontFile("Spaced Name"), host::joinPath(dir + "/fonts", "spaced.ttf"));
    // A table entry whose file is missing is unknown, not handed to fontconfig.
    EXPECT_EQ(host::Font::find("Missing", 16), nullptr);
    std::filesystem::remove_all(dir);
}

TEST_F(HostTextTest, MeasuresLongestLineAndLineCount)
{
    auto font = sans();
    ASSERT_NE(font, nullptr);
    const int h = font->lineHeight();
    const int hi = font->advanceOf(U"Hi");
    const int there = font->advanceOf(U"there");
    ASSERT_GT(hi, 0);
    ASSERT_GT(there, hi);

    struct Case {
        const char* text;
        int width;
        int height;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"Hi", hi, h},
        {"Hi\nthere", there, 2 * h},
        {"there\nHi", there, 2 * h},
        {"Hi\n", hi, 2 * h},   // the platform counts the empty last line
        {"Hi\r", hi, h},       // a carriage return takes no room
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const host::TextExtent e = font->measure(c.text);
        EXPECT_EQ(e.width, c.width);
        EXPECT_EQ(e.height, c.height);
    }
}

TEST_F(HostTextTest, WrapsAtWordsAndBreaksOverlongWords)
{
    auto font = sans();
    ASSERT_NE(font, nullptr);
    const float twoWords = static_cast<float>(font->advanceOf(U"aaa bbb"));

    struct Case {
        const char* text;
        float width;
        std::vector<std::u32string> lines;
    };
    const Case cases[] = {
        {"aaa bbb ccc", twoWords, {U"aaa bbb", U"ccc"}},
        {"aaa   bbb ccc", twoWords - 1, {U"aaa", U"bbb ccc"}},  // spaces at the wrap are dropped
        {"aaa\n\nbbb", 1000, {U"aaa", U"", U"bbb"}},
        {"aaa bbb\nccc", 1000, {U"aaa bbb", U"ccc"}},
        {"", 100, {U""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(font->wrap(c.text, c.width), c.lines);
    }

    // A word wider than the box is cut into pieces that each fit.
    const float narrow = static_cast<float>(font->advanceOf(U"abcd"));
    const auto pieces = font->wrap("abcdefghijklmnop", narrow);
    ASSERT_GT(pieces.size(), 2u);
    std::u32string joined;
    for (const auto& p : pieces) {
        EXPECT_FALSE(p.empty());
        EXPECT_LE(font->advanceOf(p), static_cast<int>(narrow));
        joined += p;
    }
    EXPECT_EQ(joined, U"abcdefghijklmnop");
    // A box narrower than one character still makes progress.
    EXPECT_EQ(font->wrap("ab", 1), (std::vector<std::u32string>{U"a", U"b"}));
}

TEST_F(HostTextTest, DrawsTopRowFirstAlignedInsideTheBox)
{
    auto font = sans();
    ASSERT_NE(font, nullptr);
    constexpr int W = 128, H = 32;
    constexpr float boxW = 100, boxH = 20;

    struct Case {
        int alignment;
        const char* name;
    };
    const Case cases[] = {{host::kTextAlignmentLeft, "left"},
                          {host::kTextAlignmentCenter, "centre"},
                          {host::kTextAlignmentRight, "right"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> buffer(W * H, 0);
        font->draw("II", boxW, boxH, c.alignment, buffer.data(), W, H);
        const Ink ink = inkOf(buffer, W, H);
        ASSERT_GE(ink.minX, 0) << "nothing drawn";
        // Top row first: the capitals start within a few rows of the top and
        // end above the baseline's depth.
        EXPECT_LT(ink.minY, 6);
        EXPECT_LE(ink.maxY, font->ascender());
        const int centre = (ink.minX + ink.maxX) / 2;
        if (c.alignment == host::kTextAlignmentLeft) {
            EXPECT_LT(ink.minX, 6);
        }
        if (c.alignment == host::kTextAlignmentCenter) {
            EXPECT_NEAR(centre, 50, 3);
        }
        if (c.alignment == host::kTextAlignmentRight) {
            EXPECT_GT(ink.maxX, 90);
            EXPECT_LT(ink.maxX, 100);
        }
    }
}

TEST_F(HostTextTest, DrawingNeverLeavesTheBox)
{
    auto font = sans(24);
    ASSERT_NE(font, nullptr);
    constexpr int W = 64, H = 64;
    std::vector<uint8_t> buffer(W * H, 0);
    // Much more text than fits a 40 x 30 box: clipped to it, and the rest of
    // the buffer is untouched.
    font->draw("WWWWWWWWWW MMMMMMMM\nWWWW\nWWWW\nWWWW", 40, 30, host::kTextAlignmentRight, buffer.data(), W, H);
    const Ink ink = inkOf(buffer, W, H, 1);
    ASSERT_GE(ink.minX, 0);
    EXPECT_LT(ink.maxX, 40);
    EXPECT_LT(ink.maxY, 30);
    // A box larger than the buffer is cut to the buffer.
    std::vector<uint8_t> small(8 * 8, 0);
    font->draw("WWWW\nWWWW", 500, 500, host::kTextAlignmentLeft, small.data(), 8, 8);
    EXPECT_GE(inkOf(small, 8, 8, 1).minX, 0);
}

TEST(HostUTF8Test, DecodesAndReplacesMalformedSequences)
{
    struct Case {
        std::string in;
        std::u32string out;
    };
    const Case cases[] = {
        {"AZ", U"AZ"},
        {"\xC3\xA9", U"\u00E9"},
        {"\xE2\x82\xAC", U"\u20AC"},
        {"\xF0\x9F\x8F\x8D", U"\U0001F3CD"},
        {"\xC3", U"\uFFFD"},                       // truncated
        {"\xE2\x82", U"\uFFFD\uFFFD"},             // truncated, then a stray continuation
        {"\xC0\x80", U"\uFFFD\uFFFD"},             // over-long
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},   // surrogate
        {"\xFF" "A", U"\uFFFDA"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::decodeUTF8(c.in), c.out);
}

}  // namespace
