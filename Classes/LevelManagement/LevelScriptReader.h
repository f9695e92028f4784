#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reads the text of a level script: the race parser and the custom-track
// loader both see a script through this reader, so they split, number and
// convert lines the same way.
//
// The text is split at "\n"; every piece is a line, numbered from 1. One
// trailing "\r" per line and a leading UTF-8 byte-order mark are dropped, so
// a script saved with Windows line ends reads as its LF twin. Lines are split
// at "," into untrimmed fields; field 0 is the keyword, compared exactly.
//
// Numbers are read leniently (leading white space skipped, the longest
// number-shaped prefix taken, a field without one reads 0), but a value that
// is not finite or lies beyond the magnitude bound is refused: scripts come
// from the documents folder and from the other player, and nothing downstream
// (the physics engine least of all) survives an infinite coordinate.
namespace LevelScriptLimits {
// A bigger script is not read at all (it is treated as missing).
constexpr std::size_t kMaxScriptBytes = 1u << 20;
// Every number in a script, after conversion.
constexpr double kMaxMagnitude = 1000000.0;
// Points one geometry command may generate (hill count, jump length / 50,
// crevasse floor / 50).
constexpr double kMaxPointsPerCommand = 20000.0;
// Track points of one script, and how far right and up or down they may go.
constexpr std::uint32_t kMaxTrackPoints = 100000;
constexpr double kMaxX = 1000000.0;
constexpr double kMaxAbsY = 1000000.0;
// Tree placements kept; nothing reads them, the rest are dropped.
constexpr std::uint32_t kMaxTreePlacements = 100000;
// Fields kept per line: no command reads past field 10, and a line of a
// megabyte of commas must not become a million fields.
constexpr std::size_t kMaxFieldsPerLine = 16;
// The work one load may do, per pass: points the geometry commands compute
// (refused ones included), and in the filling pass the placements: the
// vertex steps of those that walk the last addition (trees,
// treeOffsetToLeft, rockGround), kPlacedObjectWork for each object placed
// (sign, animatedCharacter) and one step per byte of a sign's text (a
// sprite per character). The longest shipped track needs a few thousand of
// each, a script at the track point cap a hundred thousand points; a line
// that would pass either budget is refused.
constexpr std::uint64_t kMaxGeometryWork = 120000;
constexpr std::uint64_t kMaxPlacementWork = 120000;
// A placed object's sprite and its set-up. At this weight the budget admits
// at most 15,000 signs, fewer than the 16,384 quads one sprite batch
// addresses (the signs share theirs with the start and finish equipment).
constexpr std::uint64_t kPlacedObjectWork = 8;
// Refused lines listed and logged one by one; the rest are counted in one
// closing line.
constexpr std::size_t kMaxListedRefusals = 100;
}  // namespace LevelScriptLimits

class LevelScriptReader {
public:
    struct Line {
        std::uint32_t number = 0;  // 1-based
        std::vector<std::string_view> fields;
    };

    // The lines of `text` one at a time into one reused Line, so reading a
    // script costs no memory per line. The views point into `text`, which
    // must outlive the cursor. At most kMaxFieldsPerLine fields: the last
    // one kept holds the rest of the line, separators included.
    class Cursor {
    public:
        explicit Cursor(std::string_view text);
        // The next line into `out`; false after the last.
        bool next(Line& out);

    private:
        std::string_view text_;
        std::size_t start_ = 0;
        std::uint32_t number_ = 0;
        bool done_ = false;
    };

    // Splits `text` into numbered lines of fields, as the cursor reads them.
    // The views point into `text`, which must outlive the result.
    static std::vector<Line> split(std::string_view text);
    // At most `maxFields` fields (at least 1); the last holds the rest.
    static void splitFields(std::string_view line, char separator, std::vector<std::string_view>& out,
                            std::size_t maxFields = SIZE_MAX);

    // The lenient decimal conversion: skips leading white space, then reads
    // the longest prefix of sign, digits, point, digits and exponent. No hex;
    // without such a prefix the result is 0, except that the words "inf",
    // "infinity" and "nan" (any case) read as what they name, so that a
    // number field holding one is refused, as a value beyond a double is. A
    // value too large for a double reads as an infinity of its sign, one too
    // small as zero.
    static double scanDecimal(std::string_view field);
    // The lenient integer conversion: white space, sign, digits, saturated to
    // the 32-bit range.
    static std::int32_t scanInteger(std::string_view field);

    // A number field of a command: finite and within kMaxMagnitude, else
    // false with the reason.
    static bool readNumber(std::string_view field, float& out, std::string& reason);
    // An integer field that the game then holds unsigned: read as a 32-bit
    // integer, bounded like every number, made float and then unsigned
    // (negative becomes 0).
    static bool readUnsigned(std::string_view field, std::uint32_t& out, std::string& reason);

    // The three track-shaping commands, as the race parser and the
    // custom-track loader both read them: "point,dx,dy",
    // "smoothJump,length,height" and
    // "hillSegments,count,slope,a1~f1,...,a8~f8".
    struct SegmentCommand {
        enum Kind { Point, SmoothJump, HillSegments } kind = Point;
        float length = 0, height = 0;  // point: dx, dy
        float count = 0, slope = 0;
        std::array<float, 8> a{}, f{};
        // A hill pair that did not split into two numbers.
        bool brokenPair = false;
    };
    enum class SegmentRead { Other, Read, Refused };
    // Other: the line is none of the three. Refused: the reason says why (a
    // missing field, a number out of bounds, a leftward point, a command
    // over the per-command point cap, a broken hill pair).
    static SegmentRead readSegmentCommand(const Line& line, SegmentCommand& out, std::string& reason);
};
