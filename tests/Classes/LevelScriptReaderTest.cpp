/*
 * Pins down how level script text becomes lines, fields and numbers. Splitting yields numbered
 * lines of raw fields; the scan functions turn a field into a number leniently, giving 0 when
 * there is none; the read functions put a range check on top and report a refusal through their
 * result and a reason. The tables are mostly edge cases, since scripts that already load depend on
 * the lenient results as much as on the refusals.
 */
#include "LevelManagement/LevelScriptReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Leading whitespace and a sign are accepted, then as many characters as form a decimal number,
// and the rest is ignored. A zero stays zero under a huge exponent, as in 0e999, and an exponent
// too long for a 64-bit integer must still end in infinity rather than wrap.
TEST(LevelScriptReader, DecimalScannerReadsTheLongestNumberPrefix)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::string field;
        double value;
    } cases[] = {
        {"", 0},
        {"12", 12},
        {"  -3.5", -3.5},
        {"\t+7", 7},
        {" \r\n8", 8},
        {"1e3", 1000},
        {"1E2", 100},
        {"2.5e-1", 0.25},
        {"1e", 1},       // an exponent without digits is not taken
        {"1e+", 1},
        {".5", 0.5},
        {"5.", 5},
        {"00012", 12},
        {"12abc", 12},
        {"1.5.5", 1.5},
        {"0x10", 0},     // "0", then stop at "x": no hex
        {"inf", inf},    // the words for what is not a number read as what they
        {"-infinity", -inf},  // name, so a number field refuses them
        {" +INF", inf},
        {"in", 0},       // other words read 0
        {"abc", 0},
        {"- 5", 0},
        {".", 0},
        {"e5", 0},
        {"1e400", inf},  // too large for a double
        {"-1e400", -inf},
        {"1e-400", 0},   // too small
        {"0e999", 0},
        {"1" + std::string(400, '0'), inf},
        {"0." + std::string(400, '0') + "1", 0},
        {"1e99999999999999999999", inf},
    };
    // Exact comparison is intended and works for the infinities as well. NaN is unequal to itself
    // and -0 equals 0, so those two need the separate checks below.
    for (const auto& c : cases)
        EXPECT_EQ(LevelScriptReader::scanDecimal(c.field), c.value) << '"' << c.field << '"';
    EXPECT_TRUE(std::signbit(LevelScriptReader::scanDecimal("-0")));
    for (const char* field : {"nan", "-NaN", " nan(0x1)"})
        EXPECT_TRUE(std::isnan(LevelScriptReader::scanDecimal(field))) << field;
}

// Out-of-range input sticks at the nearest limit instead of wrapping, and 3.9 gives 3 because
// reading ends at the point. The lowest value is spelled as -2147483647 - 1 because 2147483648
// does not fit a 32-bit int literal.
TEST(LevelScriptReader, IntegerScannerSaturatesAt32Bits)
{
    const struct {
        std::string field;
        std::int32_t value;
    } cases[] = {
        {"12", 12},           {"-5", -5},   {" 7x", 7},  {"3.9", 3},   {"", 0}, {"x1", 0},
        {"+2147483647", 2147483647},        {"99999999999", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LevelScriptReader::scanInteger(c.field), c.value) << '"' << c.field << '"';
}

// The bound of 1000000 is inclusive on both sides. 1e39 must be refused as beyond the bound, not
// as infinite, which requires the check to be made on the double before it is narrowed to float.
TEST(LevelScriptReader, NumbersMustBeFiniteAndWithinTheBound)
{
    const struct {
        std::string field;
        bool accepted;
        float value;
        const char* reason;
    } cases[] = {
        {"1000000", true, 1000000, ""},
        {"-1000000", true, -1000000, ""},
        {"1000000.5", false, 0, "beyond"},
        {"2000000", false, 0, "beyond"},
        {"1e39", false, 0, "beyond"},  // would be infinite as a float
        {"1e400", false, 0, "not finite"},
        // The words C's conversion reads are refused like 1e400, in any case
        // and with a sign; other words stay a lenient 0.
        {"inf", false, 0, "not finite"},
        {"-Infinity", false, 0, "not finite"},
        {" nan", false, 0, "not finite"},
        {"+NaN(1)", false, 0, "not finite"},
        {"in", true, 0, ""},
        {"na", true, 0, ""},
        {"0x10", true, 0, ""},
    };
    for (const auto& c : cases) {
        // No accepted case expects -1, so an accepted field that left the output unset would show
        // up.
        float value = -1;
        std::string reason;
        EXPECT_EQ(LevelScriptReader::readNumber(c.field, value, reason), c.accepted) << c.field;
        if (c.accepted) {
            EXPECT_EQ(value, c.value) << c.field;
        } else {
            // Only a fragment of the reason is compared, so its wording can change around it. The
            // output value after a refusal is not checked.
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.field << ": " << reason;
        }
    }

    // Negative numbers become 0 rather than being refused, yet -inf is refused, so the finite
    // check has to come before the clamp. 99999999999 is refused too, not saturated as in
    // scanInteger.
    const struct {
        std::string field;
        bool accepted;
        std::uint32_t value;
    } unsignedCases[] = {
        {"7", true, 7}, {"-5", true, 0}, {"3.9", true, 3}, {"1000000", true, 1000000}, {"2000000", false, 0},
        {"99999999999", false, 0}, {"nan", false, 0}, {"-inf", false, 0}, {"x", true, 0},
    };
    for (const auto& c : unsignedCases) {
        std::uint32_t value = 99;
        std::string reason;
        EXPECT_EQ(LevelScriptReader::readUnsigned(c.field, value, reason), c.accepted) << c.field;
        if (c.accepted) {
            EXPECT_EQ(value, c.value) << c.field;
        }
    }
}

// Splitting drops nothing but separators, one carriage return before a line end, and a byte order
// mark at the very start. Spaces and empty fields survive, and text ending in a newline yields a
// last line with one empty field; even empty text gives one such line.
TEST(LevelScriptReader, SplitsLinesAndFieldsAsTheyStand)
{
    using Fields = std::vector<std::string>;
    // A hex escape in a literal takes in every hex digit that follows, so text placed right after
    // the mark must start with a letter outside a to f, as point and y do.
    const struct {
        std::string text;
        std::vector<Fields> lines;
    } cases[] = {
        {"", {{""}}},
        {"a,b\nc", {{"a", "b"}, {"c"}}},
        {"a,b\n", {{"a", "b"}, {""}}},
        {"a\r\nb\r\n", {{"a"}, {"b"}, {""}}},
        {"a\r\r\n", {{"a\r"}, {""}}},  // one carriage return per line
        {"\xEF\xBB\xBFpoint,1,2", {{"point", "1", "2"}}},
        {"x\n\xEF\xBB\xBFy", {{"x"}, {"\xEF\xBB\xBFy"}}},  // only a leading mark
        {" a , b ,", {{" a ", " b ", ""}}},
        {"\n\n", {{""}, {""}, {""}}},
        // Sixteen fields at most: the last keeps the rest of the line.
        {"a,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\nb",
         {{"a", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15,16,17"}, {"b"}}},
    };
    for (const auto& c : cases) {
        const auto lines = LevelScriptReader::split(c.text);
        // Stops here on a mismatch, because the loop indexes the expected lines with the same
        // counter.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Line numbers start at 1, and blank lines are counted.
            EXPECT_EQ(lines[i].number, i + 1);
            EXPECT_EQ(Fields(lines[i].fields.begin(), lines[i].fields.end()), c.lines[i]) << c.text;
        }
    }
}

}  // namespace
