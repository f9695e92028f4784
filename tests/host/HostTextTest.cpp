#include "GlyphLoads.h"
#include "HostFiles.h"
#include "HostText.h"

#include <gtest/gtest.h>

#include <cmath>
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

std::string testDataPath()
{
    if (const char* data = std::getenv("SKARVEL_TEST_DATA")) return data;
    return std::filesystem::path(__FILE__).parent_path().parent_path().string() + "/data";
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

// The wrap as first written: each candidate line measured whole from its
// start, a long word measured again for every piece broken off it. What it
// gives is the wrap's definition; the wrap must give the same lines.
std::vector<std::u32string> wrapMeasuringWholeLines(const host::Font& font, const std::string& utf8, float boxWidth)
{
    std::vector<std::u32string> lines;
    const std::u32string text = host::decodeUTF8(utf8);
    const int limit = static_cast<int>(std::floor(boxWidth));
    auto fits = [&](const std::u32string& s) { return font.advanceOf(s) <= limit; };
    auto trimRight = [](std::u32string s) {
        while (!s.empty() && s.back() == U' ') s.pop_back();
        return s;
    };
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(U'\n', start);
        const std::u32string paragraph =
            text.substr(start, (end == std::u32string::npos ? text.size() : end) - start);
        std::u32string line;
        std::size_t i = 0;
        while (i < paragraph.size()) {
            std::size_t j = i;
            while (j < paragraph.size() && paragraph[j] == U' ') ++j;
            while (j < paragraph.size() && paragraph[j] != U' ') ++j;
            const std::u32string piece = paragraph.substr(i, j - i);
            if (fits(trimRight(line + piece))) {
                line += piece;
                i = j;
            } else if (!trimRight(line).empty()) {
                lines.push_back(trimRight(line));
                line.clear();
                while (i < paragraph.size() && paragraph[i] == U' ') ++i;
            } else {
                std::size_t k = i;
                while (k < paragraph.size() && paragraph[k] == U' ') ++k;
                std::u32string part;
                while (k < j && (part.empty() || fits(part + paragraph[k]))) part += paragraph[k++];
                if (k < j) lines.push_back(part);
                else line = part;
                i = k < j ? k : j;
            }
        }
        lines.push_back(trimRight(line));
        if (end == std::u32string::npos) break;
        start = end + 1;
    }
    return lines;
}

TEST_F(HostTextTest, WrapGivesTheLinesOfWholeLineMeasuring)
{
    auto font = sans();
    ASSERT_NE(font, nullptr);
    const char* texts[] = {
        "AVAVA To Ta WAVE yo LT Wa",                             // kerning pairs
        "  leading spaces and   runs   of spaces  ",
        "a\tb\rc d\te\r\n",                                      // characters that draw nothing
        "\xC3\xA9lan caf\xC3\xA9 na\xC3\xAFve \xE2\x82\xAC\xF0\x9F\x98\x80 \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1",
        "\xFF\xFE broken \xE2\x82 bytes \xC0\x80",
        "supercalifragilisticexpialidocious word anotherlongwordthatbreaks",
        "a\n\n b \nW ",
        " ",
    };
    for (const char* text : texts)
        for (float width : {0.0f, 1.0f, 20.0f, 45.5f, 80.0f, 200.0f}) {
            SCOPED_TRACE(std::string(text) + " in " + std::to_string(width));
            EXPECT_EQ(font->wrap(text, width), wrapMeasuringWholeLines(*font, text, width));
        }
}

// Each character is measured once whatever the text: one enormous word
// broken over many lines, many words, words of two-, three- and four-byte
// characters. (Measuring each line whole from its start loads a long
// word's rest again for every line broken off it.)
TEST_F(HostTextTest, WrapMeasuresEachCharacterOnce)
{
    auto font = sans();
    ASSERT_NE(font, nullptr);
    std::string word, words, multibyte;
    for (int i = 0; i < 3000; ++i) word += char('a' + i % 26);
    for (int i = 0; i < 600; ++i) words += "word ";
    for (int i = 0; i < 300; ++i) multibyte += "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xCE\xA9 ";
    struct Case {
        const char* name;
        const std::string& text;
    };
    const Case cases[] = {{"one word", word}, {"many words", words}, {"multibyte words", multibyte}};
    constexpr float width = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t characters = host::decodeUTF8(c.text).size();
        const long before = glyphloads::count();
        const auto lines = font->wrap(c.text, width);
        const long loads = glyphloads::count() - before;
        EXPECT_LE(loads, long(2 * characters));
        ASSERT_GT(lines.size(), 5u);
        for (const auto& line : lines) EXPECT_LE(font->advanceOf(line), int(width));
    }
}

TEST_F(HostTextTest, CutsALineToTheWidthWithAnEllipsis)
{
    auto font = sans();
    ASSERT_NE(font, nullptr);
    const std::string ellipsis = "\xE2\x80\xA6";
    const float dots = float(font->advanceOf(U"\u2026"));
    ASSERT_GT(dots, 0);

    struct Case {
        const char* name;
        std::string text;
        float width;
        std::string cut;
    };
    const Case cases[] = {
        {"a line that fits", "59.99", 100, "59.99"},
        {"nothing", "", 100, ""},
        {"a line feed ending the text", "59.99\n", 100, "59.99"},
        {"the first of two lines", "59.99\nmore", 100, "59.99" + ellipsis},
        {"spaces before the ellipsis", "aaa bbbbbbbbbbbbbbbb", float(font->advanceOf(U"aaa b\u2026") - 1),
         "aaa" + ellipsis},
        {"room for the ellipsis alone", "WWWWWWWW", float(font->advanceOf(U"W\u2026") - 1), ellipsis},
        {"no room for the ellipsis", "WWWWWWWW", dots - 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(font->cutToWidth(c.text, c.width), c.cut);
    }

    // Long texts of one- to four-byte characters and bytes that begin none:
    // the longest beginning that fits with the ellipsis, cut between
    // characters.
    const std::string pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF", "\xE2\x82"};
    for (const std::string& piece : pieces) {
        std::string text;
        for (int i = 0; i < 200; ++i) text += piece + "m";
        SCOPED_TRACE(text.substr(0, 12));
        constexpr float width = 60;
        const std::string cut = font->cutToWidth(text, width);
        ASSERT_GT(cut.size(), ellipsis.size());
        ASSERT_EQ(cut.substr(cut.size() - ellipsis.size()), ellipsis);
        const std::u32string kept = host::decodeUTF8(cut.substr(0, cut.size() - ellipsis.size()));
        const std::u32string all = host::decodeUTF8(text);
        ASSERT_EQ(all.substr(0, kept.size()), kept);  // a beginning, not cut inside a character
        EXPECT_LE(font->advanceOf(kept + U"\u2026"), int(width));
        EXPECT_GT(font->advanceOf(all.substr(0, kept.size() + 1) + U"\u2026"), int(width));
    }
}

// What a cut costs is what its line does: the glyphs loaded do not grow
// with the text, and characters that take no room (control characters,
// combining marks) end the line at one a pixel.
TEST_F(HostTextTest, ACutMeasuresOnlyTheLineItKeeps)
{
    auto font = sans();
    ASSERT_NE(font, nullptr);
    constexpr float width = 60;
    std::string letters, controls, marks = "a";
    for (int i = 0; i < 1000000; ++i) letters += char('a' + i % 26);
    controls.assign(1000000, '\r');
    for (int i = 0; i < 300000; ++i) marks += "\xCC\x81";  // a combining acute
    struct Case {
        const char* name;
        const std::string& text;
    };
    const Case cases[] = {{"letters", letters}, {"control characters", controls}, {"combining marks", marks}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long before = glyphloads::count();
        const std::string cut = font->cutToWidth(c.text, width);
        EXPECT_LE(glyphloads::count() - before, long(2 * width));
        EXPECT_LE(host::decodeUTF8(cut).size(), std::size_t(width) + 1);
        EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6");
    }
}

// A font with no glyph for the ellipsis gets three full stops instead (a
// bitmap font whose three glyphs are each 8 pixels wide).
TEST_F(HostTextTest, AFontWithoutTheEllipsisCutsWithThreeFullStops)
{
    auto dots = host::Font::fromFile(testDataPath() + "/fonts/dots16.bdf", 16);
    ASSERT_NE(dots, nullptr);
    ASSERT_EQ(dots->advanceOf(U"a"), 8);
    host::GlyphBitmap glyph;
    EXPECT_FALSE(dots->glyph(U'\u2026', glyph));
    struct Case {
        float width;
        const char* cut;
    };
    const Case cases[] = {{80, "aaaaaaaaaa"}, {79, "aaaaaa..."}, {40, "aa..."}, {24, "..."}, {23, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(dots->cutToWidth("aaaaaaaaaa", c.width), c.cut);
    }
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
