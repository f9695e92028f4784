#pragma once

#include "Object.h"
#include "RefPtr.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

class PlistDictionary;
class PlistArray;

// One value of a property list: a boolean, integer, real, string, data, date,
// array or dictionary. Values are mutable in place (the game changes what it
// read and writes it back); a value holding an array or a dictionary shares
// that container by reference, so a change made through one holder is seen
// through every other.
//
// The readers never fail: a value of another kind reads as zero, false, empty
// or nullptr, and numbers written as strings read as numbers (configuration
// files store "12" as often as 12). Conversions follow the device's number
// objects: reals are cut toward zero and held inside the target's range,
// integers wrap to the target's width.
class PlistValue : public Object {
public:
    enum class Type { Boolean, Integer, Real, String, Data, Date, Array, Dictionary };

    // Dates are kept as seconds since 1970-01-01 00:00 UTC.
    struct Date {
        double seconds = 0;
        bool operator==(const Date&) const = default;
    };

    // Autoreleased values of each kind.
    static PlistValue* valueWithBool(bool value);
    static PlistValue* valueWithInteger(int64_t value);
    static PlistValue* valueWithReal(double value);
    static PlistValue* valueWithString(const std::string& value);
    static PlistValue* valueWithData(const std::vector<uint8_t>& value);
    static PlistValue* valueWithDate(double secondsSince1970);
    static PlistValue* valueWithArray(PlistArray* array);               // nullptr stores a new empty array
    static PlistValue* valueWithDictionary(PlistDictionary* dictionary);  // nullptr stores a new empty dictionary

    // A new value is the integer 0.
    PlistValue() = default;
    ~PlistValue() override;

    Type type() const { return static_cast<Type>(value_.index()); }
    bool isNumber() const { return type() == Type::Boolean || type() == Type::Integer || type() == Type::Real; }

    // Replace the value (and its kind) in place.
    void setBool(bool value) { value_ = value; }
    void setInteger(int64_t value) { value_ = value; }
    void setReal(double value) { value_ = value; }
    void setString(const std::string& value) { value_ = value; }
    void setData(const std::vector<uint8_t>& value) { value_ = value; }
    void setDate(double secondsSince1970) { value_ = Date{secondsSince1970}; }
    void setArray(PlistArray* array);
    void setDictionary(PlistDictionary* dictionary);

    // Zero-default readers.
    bool boolValue() const;
    int intValue() const;
    unsigned unsignedIntValue() const;
    int64_t int64Value() const;
    float floatValue() const;
    double doubleValue() const;
    // Strings as they are; integers in decimal, reals in their shortest exact
    // form, booleans as "1" or "0"; other kinds read as "".
    std::string stringValue() const;
    // Data; other kinds read as empty.
    const std::vector<uint8_t>& dataValue() const;
    // Seconds since 1970 for dates; other kinds read as 0.
    double dateValue() const;
    PlistArray* arrayValue() const;
    PlistDictionary* dictionaryValue() const;

    // A new autoreleased value of the same kind; containers are shared, not copied.
    PlistValue* copy() const;

private:
    std::variant<bool, int64_t, double, std::string, std::vector<uint8_t>, Date,
                 RefPtr<PlistArray>, RefPtr<PlistDictionary>>
        value_{int64_t(0)};
};

// The string readers of the device's string objects, shared with the
// containers: leading blanks skipped, a number read from the start, anything
// after it ignored, no number reads as 0.
namespace plistnumber {
int64_t int64FromString(const std::string& text);   // held inside the 64-bit range
double doubleFromString(const std::string& text);
// True for a leading "Y", "y", "T", "t" or a number that is not zero.
bool boolFromString(const std::string& text);
}  // namespace plistnumber
