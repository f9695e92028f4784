/*
 * Turns script text into numbered lines of fields, fields into bounded numbers, and track-shaping
 * lines into a SegmentCommand. The cursor cuts off one line at a time and passes it to
 * splitFields; readSegmentCommand then sends the number fields through readNumber, which relies on
 * scanDecimal. The scan functions always return some value, and refusal happens one level up,
 * where the reason is filled in. Fields stay views into the caller's text throughout.
 */
#include "LevelScriptReader.h"

#include "Log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Unlike isspace, this does not depend on the locale and accepts bytes above 0x7F, which can be
// negative as char.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Where a number's digits begin: after leading white space and one sign.
std::size_t skipBlanksAndSign(std::string_view field, bool& negative)
{
    // The result may equal field.size(), so callers test it before reading a character. For "
    // -12" it is 3, with negative set.
    std::size_t i = 0;
    while (i < field.size() && isBlank(field[i]))
        ++i;
    negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    return i;
}

// Whether `field` holds `word` (lower case; any case matches) at `at`.
bool startsWithWord(std::string_view field, std::size_t at, std::string_view word)
{
    // The first test guards the subtraction, which is unsigned and would wrap for a position past
    // the end.
    if (at > field.size() || field.size() - at < word.size())
        return false;
    // Setting bit 0x20 turns an ASCII capital into its small letter. Only a prefix is compared, so
    // "inf" also covers "Infinity".
    for (std::size_t k = 0; k < word.size(); ++k)
        if ((field[at + k] | 0x20) != word[k])
            return false;
    return true;
}

// A field as it may appear in a message: a peer's script can hold a field of
// a megabyte.
std::string shown(std::string_view field)
{
    // The copy also gives the messages' %s a terminated string, which a view into the script is
    // not.
    constexpr std::size_t kShown = 24;
    if (field.size() <= kShown)
        return std::string(field);
    return std::string(field.substr(0, kShown)) + "...";
}

}  // namespace

LevelScriptReader::Cursor::Cursor(std::string_view text) : text_(text)
{
    static constexpr std::string_view kBOM = "\xEF\xBB\xBF";
    // Left in place, the mark would become part of the first keyword, which is compared exactly.
    if (text_.substr(0, kBOM.size()) == kBOM)
        text_.remove_prefix(kBOM.size());
}

bool LevelScriptReader::Cursor::next(Line& out)
{
    if (done_)
        return false;
    const std::size_t end = text_.find('\n', start_);
    std::string_view line = text_.substr(start_, end == std::string_view::npos ? std::string_view::npos : end - start_);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    out.number = ++number_;
    splitFields(line, ',', out.fields, LevelScriptLimits::kMaxFieldsPerLine);
    // The end is marked by a flag, not by an empty rest: "a\n" gives two lines, the second empty,
    // and an empty text gives one line with one empty field.
    if (end == std::string_view::npos)
        done_ = true;
    else
        start_ = end + 1;
    return true;
}

std::vector<LevelScriptReader::Line> LevelScriptReader::split(std::string_view text)
{
    std::vector<Line> lines;
    Cursor cursor(text);
    Line line;
    while (cursor.next(line))
        lines.push_back(line);
    return lines;
}

void LevelScriptReader::splitFields(std::string_view line, char separator, std::vector<std::string_view>& out,
                                    std::size_t maxFields)
{
    out.clear();
    std::size_t start = 0;
    while (true) {
        // The + 1 counts the field about to be added. With maxFields 2, "a,b,c" gives "a" and
        // "b,c". An empty line still gives one empty field, so the keyword field exists.
        const std::size_t end = out.size() + 1 < maxFields ? line.find(separator, start) : std::string_view::npos;
        if (end == std::string_view::npos) {
            out.push_back(line.substr(start));
            return;
        }
        out.push_back(line.substr(start, end - start));
        start = end + 1;
    }
}

double LevelScriptReader::scanDecimal(std::string_view field)
{
    bool negative = false;
    std::size_t i = skipBlanksAndSign(field, negative);
    // The walk from here only finds where the number ends; from_chars converts that range later.
    // It accepts no leading plus sign, so the sign stays outside the range and is applied at the
    // end.
    const std::size_t mantissa = i;
    std::size_t digits = 0;
    // Decimal magnitude of the mantissa's leading digit, for values beyond a
    // double: the count of integer digits after leading zeros, or minus the
    // zeros after the point.
    long magnitude = 0;
    bool seenNonZero = false;
    while (i < field.size() && isDigit(field[i])) {
        if (field[i] != '0')
            seenNonZero = true;
        if (seenNonZero)
            ++magnitude;
        ++digits;
        ++i;
    }
    if (i < field.size() && field[i] == '.') {
        ++i;
        while (i < field.size() && isDigit(field[i])) {
            // Only zeros ahead of the first other digit count: "0.001" has magnitude -2 and
            // "123.4" has 3.
            if (!seenNonZero) {
                if (field[i] != '0')
                    seenNonZero = true;
                else
                    --magnitude;
            }
            ++digits;
            ++i;
        }
    }
    if (digits == 0) {
        // The words C's conversion knows read as what they name, so the
        // caller refuses them instead of reading a silent 0.
        if (startsWithWord(field, mantissa, "nan"))
            return std::numeric_limits<double>::quiet_NaN();
        if (startsWithWord(field, mantissa, "inf"))
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return 0.0;
    }
    long exponent = 0;
    if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < field.size() && (field[j] == '+' || field[j] == '-')) {
            negativeExponent = field[j] == '-';
            ++j;
        }
        // Without a digit here the "e" is not part of the number, and i stays in front of it:
        // "12e+" reads as 12.
        if (j < field.size() && isDigit(field[j])) {
            while (j < field.size() && isDigit(field[j])) {
                if (exponent < 1000000000L)
                    exponent = exponent * 10 + (field[j] - '0');
                ++j;
            }
            if (negativeExponent)
                exponent = -exponent;
            i = j;
        }
    }
    double value = 0.0;
    const char* first = field.data() + mantissa;
    const char* last = field.data() + i;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars reports too large and too small alike and leaves value untouched, so the
    // magnitude decides: "1e400" gives 1 + 400, an infinity, and "1e-400" gives 1 - 400, a zero.
    if (result.ec == std::errc::result_out_of_range) {
        if (!seenNonZero)
            value = 0.0;
        else
            value = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

std::int32_t LevelScriptReader::scanInteger(std::string_view field)
{
    bool negative = false;
    std::size_t i = skipBlanksAndSign(field, negative);
    std::int64_t value = 0;
    // One above the largest positive value, so that "-9999999999" can reach -2147483648, while
    // "9999999999" is cut to 2147483647 at the end. Clamping at each digit keeps the 64-bit
    // product from overflowing.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    while (i < field.size() && isDigit(field[i])) {
        value = std::min(kLimit, value * 10 + (field[i] - '0'));
        ++i;
    }
    if (negative)
        return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

bool LevelScriptReader::readNumber(std::string_view field, float& out, std::string& reason)
{
    const double value = scanDecimal(field);
    // This has to be tested apart from the bound: a comparison with NaN is false, so NaN would
    // pass the next test.
    if (!std::isfinite(value)) {
        reason = stringWithFormat("number \"%s\" is not finite", shown(field).c_str());
        return false;
    }
    if (std::fabs(value) > LevelScriptLimits::kMaxMagnitude) {
        reason = stringWithFormat("number \"%s\" is beyond +-%.0f", shown(field).c_str(), LevelScriptLimits::kMaxMagnitude);
        return false;
    }
    out = static_cast<float>(value);
    return true;
}

bool LevelScriptReader::readUnsigned(std::string_view field, std::uint32_t& out, std::string& reason)
{
    bool negative = false;
    const std::size_t digits = skipBlanksAndSign(field, negative);
    // scanInteger finds no digits in these words and would return 0, so they are caught before it
    // runs.
    if (startsWithWord(field, digits, "nan") || startsWithWord(field, digits, "inf")) {
        reason = stringWithFormat("number \"%s\" is not finite", shown(field).c_str());
        return false;
    }
    // Reading stops at the first character that is not a digit: "12.9" gives 12 and "1e3" gives 1.
    // A saturated value is far beyond the bound and is refused below.
    const std::int32_t value = scanInteger(field);
    if (std::abs(static_cast<double>(value)) > LevelScriptLimits::kMaxMagnitude) {
        reason = stringWithFormat("number \"%s\" is beyond +-%.0f", shown(field).c_str(), LevelScriptLimits::kMaxMagnitude);
        return false;
    }
    const float asFloat = static_cast<float>(value);
    // Converting a negative float to unsigned is undefined in C++, so "-5" becomes 0 here. Values
    // within the bound are whole numbers a float holds exactly.
    out = asFloat < 0 ? 0u : static_cast<std::uint32_t>(asFloat);
    return true;
}

namespace {

// The field count rule of every command: the keyword and `n` fields after it.
bool hasFields(const LevelScriptReader::Line& line, std::size_t n, std::string& reason)
{
    // The line must have at least its keyword, since the message reads f[0]. Extra fields are
    // accepted.
    const auto& f = line.fields;
    if (f.size() >= n + 1) return true;
    reason = std::string(f[0]) + " needs " + std::to_string(n) + (n == 1 ? " field" : " fields") +
             " after the keyword, has " + std::to_string(f.size() - 1);
    return false;
}

bool numberField(const LevelScriptReader::Line& line, std::size_t index, float& out, std::string& reason)
{
    if (LevelScriptReader::readNumber(line.fields[index], out, reason)) return true;
    reason = "field " + std::to_string(index) + ": " + reason;
    return false;
}

}  // namespace

LevelScriptReader::SegmentRead LevelScriptReader::readSegmentCommand(const Line& line, SegmentCommand& out,
                                                                     std::string& reason)
{
    namespace L = LevelScriptLimits;
    constexpr float kStep = 50.0f;
    // Clears what an earlier line left in a reused object, brokenPair included. After a refusal,
    // out may be partly filled, but its kind is already set.
    out = SegmentCommand();
    if (line.fields.empty()) return SegmentRead::Other;
    const std::string_view keyword = line.fields[0];
    if (keyword == "point" || keyword == "smoothJump") {
        const bool point = keyword == "point";
        out.kind = point ? SegmentCommand::Point : SegmentCommand::SmoothJump;
        // hasFields has to come first: numberField indexes the fields without a check of its own.
        if (!hasFields(line, 2, reason) || !numberField(line, 1, out.length, reason) ||
            !numberField(line, 2, out.height, reason))
            return SegmentRead::Refused;
        // A dx of 0 is accepted. The test is for point alone; a negative smoothJump length is read
        // as it stands.
        if (point && out.length < 0) {
            reason = "point moves left (dx below 0)";
            return SegmentRead::Refused;
        }
        if (!point && out.length / kStep > L::kMaxPointsPerCommand) {
            reason = "smoothJump is longer than 20000 steps";
            return SegmentRead::Refused;
        }
        return SegmentRead::Read;
    }
    if (keyword == "hillSegments") {
        out.kind = SegmentCommand::HillSegments;
        if (!hasFields(line, 10, reason) || !numberField(line, 1, out.count, reason) ||
            !numberField(line, 2, out.slope, reason))
            return SegmentRead::Refused;
        std::vector<std::string_view> parts;
        for (std::size_t k = 0; k < 8; ++k) {
            // Asking for up to 3 parts exposes a surplus "~": "1~2~3" gives three parts and is
            // refused. With a limit of 2 it would give "1" and "2~3", and the lenient conversion
            // would read the latter as 2.
            splitFields(line.fields[3 + k], '~', parts, 3);
            if (parts.size() != 2) {
                // Set only for a wrong number of parts; a pair whose number is out of bounds is
                // refused without it.
                out.brokenPair = true;
                reason = "field " + std::to_string(3 + k) + " is not 2 numbers joined by ~";
                return SegmentRead::Refused;
            }
            if (!readNumber(parts[0], out.a[k], reason) || !readNumber(parts[1], out.f[k], reason)) {
                reason = "field " + std::to_string(3 + k) + ": " + reason;
                return SegmentRead::Refused;
            }
        }
        if (out.count > L::kMaxPointsPerCommand) {
            reason = "hillSegments count is over 20000";
            return SegmentRead::Refused;
        }
        return SegmentRead::Read;
    }
    // The reason is left untouched, and out holds its defaults.
    return SegmentRead::Other;
}
