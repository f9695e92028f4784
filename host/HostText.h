#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Text with FreeType. A font is asked for by name and pixel size: the name is
// looked up first in the bundle's own table ("fonts/fonts.txt": lines of
// "Name = file", the file beside the table), then through fontconfig, whose
// answer is taken only when its family is the name asked for (fontconfig
// otherwise substitutes any font it likes). Anything else is unknown, so the
// game's look never depends on what a machine happens to have installed.
namespace host {

// Horizontal placement of each line inside the box.
enum TextAlignment : int { kTextAlignmentLeft = 0, kTextAlignmentCenter = 1, kTextAlignmentRight = 2 };

// Size of a text in whole pixels.
struct TextExtent {
    int width = 0;
    int height = 0;
};

// One rendered glyph (the font baking tool packs these into a page image).
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    int left = 0;     // from the pen to the bitmap's left column
    int top = 0;      // from the baseline up to the bitmap's top row
    int advance = 0;  // pen advance in whole pixels
    std::vector<uint8_t> coverage;  // width * height, top row first
};

class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The font of that name at `pixelSize` pixels per em; nullptr when the
    // name is neither in the bundle's table nor an installed family, or the
    // size is not positive.
    static std::shared_ptr<Font> find(const std::string& name, float pixelSize);
    // A font file opened directly (face `faceIndex`); nullptr when unreadable.
    static std::shared_ptr<Font> fromFile(const std::string& path, float pixelSize, int faceIndex = 0);

    // The bundle table's file for a name (empty when the table lacks it or
    // names a file outside the fonts folder).
    static std::string bundleFontFile(const std::string& name);

    float pixelSize() const { return pixelSize_; }
    const std::string& familyName() const { return familyName_; }
    // Distance between baselines of successive lines, and the baseline's
    // depth below a line's top, in whole pixels.
    int lineHeight() const { return lineHeight_; }
    int ascender() const { return ascender_; }

    // Width of the longest line and height of all lines (lines broken only at
    // line feeds); an empty text measures 0 x 0.
    TextExtent measure(const std::string& utf8) const;

    // Lines of the text inside a box `boxWidth` wide: broken at line feeds
    // and wrapped at word boundaries (a word longer than the box at a
    // character). Spaces at a wrap are dropped. Each character is measured
    // once, however the text falls into words and lines.
    std::vector<std::u32string> wrap(const std::string& utf8, float boxWidth) const;

    // The text's first line as one line at most `width` pixels wide: as it
    // stands when it fits and no other line follows it; else the longest
    // beginning of the line that fits with an ellipsis after it ("…", or
    // "..." where the font has no glyph for that), spaces before the
    // ellipsis left out; empty when not even the ellipsis fits. Cut between
    // characters, never inside a UTF-8 sequence, and at most one character
    // a pixel. Only that beginning is measured, so a text of any length
    // costs what one line does.
    std::string cutToWidth(const std::string& utf8, float width) const;

    // Draws the wrapped text into the box (0, 0, boxWidth, boxHeight) of an
    // 8-bit coverage buffer `bufferWidth` x `bufferHeight`, top row first;
    // each line placed by `alignment`, lines from the top. Pixels outside the
    // box or buffer are never touched; glyph coverage is combined by maximum.
    void draw(const std::string& utf8, float boxWidth, float boxHeight, int alignment, uint8_t* buffer,
              int bufferWidth, int bufferHeight) const;

    // The glyph of a character; false when the font has none for it.
    bool glyph(char32_t codepoint, GlyphBitmap& out) const;
    // Horizontal kerning between two characters, whole pixels (0 when none).
    int kerning(char32_t left, char32_t right) const;
    // Advance width of a run of characters including kerning, whole pixels.
    int advanceOf(const std::u32string& text) const;

    struct Face;

private:
    Font() = default;

    std::shared_ptr<Face> face_;
    float pixelSize_ = 0;
    std::string familyName_;
    int lineHeight_ = 0;
    int ascender_ = 0;
};

// UTF-8 to code points; a malformed sequence gives U+FFFD and resumes at the
// next byte.
std::u32string decodeUTF8(const std::string& utf8);

// The length (1 to 4) of the well-formed UTF-8 sequence at the start of the
// `size` bytes at `s`, with its code point in `codePoint`; 0 when the bytes
// there are not one (overlong forms, surrogates, past U+10FFFF, cut short).
std::size_t utf8SequenceLength(const uint8_t* s, std::size_t size, char32_t* codePoint);

}  // namespace host
