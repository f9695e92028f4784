/*
 * Holds one property-list value in the variant value_ and converts it on reading to the type the
 * caller asks for. The converting readers switch on type() and take out the matching alternative;
 * kinds without a conversion give zero, false, an empty result or nullptr. Strings go through the
 * plistnumber parsers, which read the start of the text and ignore what follows, and reals are
 * clamped before they become integers. The factories create a value, fill it through its setter
 * and return it autoreleased.
 */
#include "PlistValue.h"

#include "PlistArray.h"
#include "PlistDictionary.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Gives the index of the first non-blank character, or the size if there is none, so callers must
// check the bound before reading. The cast matters because isspace is undefined for negative char
// values.
std::size_t skipBlanks(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

// Cuts a real toward zero and holds it inside [lo, hi]; NaN reads as 0. A
// plain cast would be undefined outside the target's range.
template <typename T>
T saturate(double value)
{
    if (std::isnan(value)) return 0;
    const double lo = static_cast<double>(std::numeric_limits<T>::min());
    const double hi = static_cast<double>(std::numeric_limits<T>::max());
    if (value <= lo) return std::numeric_limits<T>::min();
    // The comparison must include equality: for int64_t, hi rounds up to 2^63, which is one more
    // than the type can hold and would make the cast below undefined.
    if (value >= hi) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// Turns a finite double too large for float, such as 1e39, into an infinity of the same sign, as
// the plain cast would be undefined there. NaN and infinities go through the cast unchanged.
float toFloat(double value)
{
    if (std::isfinite(value) && std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

}  // namespace

namespace plistnumber {

// Reads optional blanks, one optional sign and then digits, up to the first other character:
// "12abc" gives 12, and text without digits gives 0. Numbers out of range stop at the nearest
// limit.
int64_t int64FromString(const std::string& text)
{
    std::size_t i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate as a negative number so that the most negative value fits.
    int64_t value = 0;
    const int64_t min = std::numeric_limits<int64_t>::min();
    bool overflow = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        if (overflow) continue;
        // Tests value * 10 - digit < min without overflowing. With value at -922337203685477580, a
        // digit 8 gives exactly min and passes, while a 9 makes the bound -922337203685477579 and
        // counts as overflow.
        if (value < (min + digit) / 10) {
            overflow = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (overflow) return negative ? min : std::numeric_limits<int64_t>::max();
    if (negative) return value;
    // Text for 2^63 without a minus sign arrives here as min, which cannot be negated, so it
    // becomes the maximum.
    return value == min ? std::numeric_limits<int64_t>::max() : -value;
}

double doubleFromString(const std::string& text)
{
    std::size_t i = skipBlanks(text);
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts no leading plus.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // A second sign ("+-1", "--1") is no number.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    double value = 0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small reads as 0, too large as infinity.
        bool tiny = false;
        for (const char* p = first; p < result.ptr; ++p)
            if ((*p == 'e' || *p == 'E') && p + 1 < result.ptr && p[1] == '-') tiny = true;
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc()) {
        // No number starts here, as in "" or "abc".
        return 0;
    }
    return negative ? -value : value;
}

// The first non-blank character decides if it is Y, y, T or t. Otherwise a sign and zeros are
// skipped and a digit from 1 to 9 must follow: "007" and "-3" are true, "0.5" and "no" are false.
bool boolFromString(const std::string& text)
{
    std::size_t i = skipBlanks(text);
    if (i >= text.size()) return false;
    const char c = text[i];
    if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
    if (c == '+' || c == '-') ++i;
    while (i < text.size() && text[i] == '0') ++i;
    return i < text.size() && text[i] >= '1' && text[i] <= '9';
}

}  // namespace plistnumber

PlistValue::~PlistValue() = default;

PlistValue* PlistValue::valueWithBool(bool value)
{
    auto* v = new PlistValue;
    v->setBool(value);
    return autoreleased(v);
}

PlistValue* PlistValue::valueWithInteger(int64_t value)
{
    auto* v = new PlistValue;
    v->setInteger(value);
    return autoreleased(v);
}

PlistValue* PlistValue::valueWithReal(double value)
{
    auto* v = new PlistValue;
    v->setReal(value);
    return autoreleased(v);
}

PlistValue* PlistValue::valueWithString(const std::string& value)
{
    auto* v = new PlistValue;
    v->setString(value);
    return autoreleased(v);
}

PlistValue* PlistValue::valueWithData(const std::vector<uint8_t>& value)
{
    auto* v = new PlistValue;
    v->setData(value);
    return autoreleased(v);
}

PlistValue* PlistValue::valueWithDate(double secondsSince1970)
{
    auto* v = new PlistValue;
    v->setDate(secondsSince1970);
    return autoreleased(v);
}

// A nullptr array gives a value holding a new empty array, not a nullptr result;
// valueWithDictionary does the same.
PlistValue* PlistValue::valueWithArray(PlistArray* array)
{
    auto* v = new PlistValue;
    v->setArray(array);
    return autoreleased(v);
}

PlistValue* PlistValue::valueWithDictionary(PlistDictionary* dictionary)
{
    auto* v = new PlistValue;
    v->setDictionary(dictionary);
    return autoreleased(v);
}

void PlistValue::setArray(PlistArray* array)
{
    // Taking a reference before value_ is overwritten keeps the array alive even when this value
    // held the only one, as when it is passed its own arrayValue().
    RefPtr<PlistArray> held = array;
    if (!held) {
        held = new PlistArray;
        held->release();  // the RefPtr keeps the only reference
    }
    value_ = std::move(held);
}

void PlistValue::setDictionary(PlistDictionary* dictionary)
{
    RefPtr<PlistDictionary> held = dictionary;
    if (!held) {
        held = new PlistDictionary;
        held->release();
    }
    value_ = std::move(held);
}

// A real is true for anything but zero, so 0.5 is true here although the string "0.5" is false.
// Dates, data and containers are false.
bool PlistValue::boolValue() const
{
    switch (type()) {
    case Type::Boolean: return std::get<bool>(value_);
    case Type::Integer: return std::get<int64_t>(value_) != 0;
    case Type::Real: return std::get<double>(value_) != 0;
    case Type::String: return plistnumber::boolFromString(std::get<std::string>(value_));
    default: return false;
    }
}

int64_t PlistValue::int64Value() const
{
    switch (type()) {
    case Type::Boolean: return std::get<bool>(value_) ? 1 : 0;
    case Type::Integer: return std::get<int64_t>(value_);
    case Type::Real: return saturate<int64_t>(std::get<double>(value_));
    case Type::Date: return saturate<int64_t>(std::get<Date>(value_).seconds);
    case Type::String: return plistnumber::int64FromString(std::get<std::string>(value_));
    default: return 0;
    }
}

int PlistValue::intValue() const
{
    switch (type()) {
    case Type::Integer:
        // Integers wrap to 32 bits, as the device's number objects do.
        return static_cast<int>(static_cast<uint32_t>(std::get<int64_t>(value_)));
    case Type::Real: return saturate<int>(std::get<double>(value_));
    case Type::Date: return saturate<int>(std::get<Date>(value_).seconds);
    case Type::String: {
        const int64_t v = plistnumber::int64FromString(std::get<std::string>(value_));
        if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
        if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
        return static_cast<int>(v);
    }
    // Only booleans and kinds that read as 0 get here, so the cast loses nothing.
    default: return static_cast<int>(int64Value());
    }
}

unsigned PlistValue::unsignedIntValue() const
{
    switch (type()) {
    case Type::Real: return saturate<unsigned>(std::get<double>(value_));
    case Type::Date: return saturate<unsigned>(std::get<Date>(value_).seconds);
    // Integers and strings keep their low 32 bits, so -1 and "-1" both read as 4294967295, while a
    // real -1.0 is held at 0.
    default: return static_cast<unsigned>(static_cast<uint64_t>(int64Value()));
    }
}

double PlistValue::doubleValue() const
{
    switch (type()) {
    case Type::Boolean: return std::get<bool>(value_) ? 1.0 : 0.0;
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    case Type::Integer: return static_cast<double>(std::get<int64_t>(value_));
    case Type::Real: return std::get<double>(value_);
    case Type::Date: return std::get<Date>(value_).seconds;
    case Type::String: return plistnumber::doubleFromString(std::get<std::string>(value_));
    default: return 0;
    }
}

float PlistValue::floatValue() const { return toFloat(doubleValue()); }

std::string PlistValue::stringValue() const
{
    switch (type()) {
    case Type::String: return std::get<std::string>(value_);
    case Type::Boolean: return std::get<bool>(value_) ? "1" : "0";
    case Type::Integer: return std::to_string(std::get<int64_t>(value_));
    case Type::Real: {
        char buffer[64];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double, whatever the locale. That always fits in 64 characters, so the error code needs
        // no check.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(value_));
        return std::string(buffer, result.ptr);
    }
    default: return std::string();
    }
}

const std::vector<uint8_t>& PlistValue::dataValue() const
{
    static const std::vector<uint8_t> empty;
    if (type() == Type::Data) return std::get<std::vector<uint8_t>>(value_);
    return empty;
}

// Strict, unlike the number readers: an integer or real gives 0 here, though doubleValue() of a
// date gives its seconds.
double PlistValue::dateValue() const
{
    return type() == Type::Date ? std::get<Date>(value_).seconds : 0.0;
}

PlistArray* PlistValue::arrayValue() const
{
    return type() == Type::Array ? std::get<RefPtr<PlistArray>>(value_).get() : nullptr;
}

PlistDictionary* PlistValue::dictionaryValue() const
{
    return type() == Type::Dictionary ? std::get<RefPtr<PlistDictionary>>(value_).get() : nullptr;
}

PlistValue* PlistValue::copy() const
{
    auto* v = new PlistValue;
    // Strings and data are duplicated, but an array or dictionary is shared, so a change inside it
    // shows through both values.
    v->value_ = value_;
    return autoreleased(v);
}
