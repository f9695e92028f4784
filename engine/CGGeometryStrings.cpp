/*
 * Parses the brace notation for points, sizes and rectangles in one pass, with no backtracking.
 * Each public function puts a Reader over the caller's string, chains its readers with && so that
 * the first mismatch ends the parse, and finishes with atEnd to refuse trailing text. The Reader
 * only points into the string, which must outlive it.
 */
#include "CGGeometryStrings.h"

#include <charconv>
#include <cmath>

namespace {

// A cursor over the text; every reader either consumes what it wants and
// returns true, or returns false (the caller then gives up on the whole text).
struct Reader {
    const char* p;
    const char* end;

    void blanks()
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    }
    bool expect(char c)
    {
        blanks();
        if (p >= end || *p != c) return false;
        ++p;
        return true;
    }
    bool number(float& out)
    {
        blanks();
        if (p < end && *p == '+') ++p;  // from_chars takes no plus sign
        double value = 0;
        const auto [next, ec] = std::from_chars(p, end, value, std::chars_format::general);
        // from_chars also accepts words such as "inf" and "nan", which the finite test turns away.
        if (ec != std::errc() || next == p || !std::isfinite(value)) return false;
        const float f = static_cast<float>(value);
        // A second test is needed after narrowing: 1e39 is finite as a double but too large for a
        // float.
        if (!std::isfinite(f)) return false;
        p = next;
        out = f;
        return true;
    }
    bool pair(float& a, float& b) { return expect('{') && number(a) && expect(',') && number(b) && expect('}'); }
    bool atEnd()
    {
        blanks();
        return p == end;
    }
};

Reader readerFor(const std::string& text) { return Reader{text.data(), text.data() + text.size()}; }

} // namespace

std::optional<CGPoint> CGPointFromSheetString(const std::string& text)
{
    Reader r = readerFor(text);
    CGPoint point;
    if (!r.pair(point.x, point.y) || !r.atEnd()) return std::nullopt;
    return point;
}

std::optional<CGSize> CGSizeFromSheetString(const std::string& text)
{
    Reader r = readerFor(text);
    CGSize size;
    if (!r.pair(size.width, size.height) || !r.atEnd()) return std::nullopt;
    return size;
}

std::optional<CGRect> CGRectFromSheetString(const std::string& text)
{
    Reader r = readerFor(text);
    CGRect rect;
    // For "{{1,2},{3,4}}" the outer braces and middle comma are taken here, and each inner pair
    // takes its own braces.
    if (!r.expect('{') || !r.pair(rect.origin.x, rect.origin.y) || !r.expect(',') ||
        !r.pair(rect.size.width, rect.size.height) || !r.expect('}') || !r.atEnd())
        return std::nullopt;
    return rect;
}
