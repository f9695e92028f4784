#pragma once

#include "Object.h"
#include "PlistValue.h"
#include "RefPtr.h"

#include <cstdint>
#include <string>
#include <vector>

class PlistDictionary;

// A property-list array, changed in place; nested containers are shared by
// reference. Element readers return zero, false, "" or nullptr for an index
// past the end or a value of another kind; numbers stored as strings read as
// numbers. Insertions, replacements and removals past the end are programming
// errors and fail an assertion.
class PlistArray : public Object {
public:
    static PlistArray* array();  // autoreleased, empty

    PlistArray() = default;
    ~PlistArray() override;

    std::size_t count() const { return items_.size(); }

    PlistValue* objectAtIndex(std::size_t index) const;
    bool boolAtIndex(std::size_t index) const;
    int intAtIndex(std::size_t index) const;
    unsigned unsignedIntAtIndex(std::size_t index) const;
    int64_t int64AtIndex(std::size_t index) const;
    float floatAtIndex(std::size_t index) const;
    double doubleAtIndex(std::size_t index) const;
    std::string stringAtIndex(std::size_t index) const;
    const std::vector<uint8_t>& dataAtIndex(std::size_t index) const;
    double dateAtIndex(std::size_t index) const;
    PlistDictionary* dictionaryAtIndex(std::size_t index) const;
    PlistArray* arrayAtIndex(std::size_t index) const;

    // Appends; a nullptr value is refused by assertion (arrays hold no holes).
    void addObject(PlistValue* value);
    void addObject(PlistDictionary* dictionary);
    void addObject(PlistArray* array);
    void addBool(bool value);
    void addInteger(int64_t value);
    void addReal(double value);
    void addString(const std::string& value);
    void addData(const std::vector<uint8_t>& value);
    void addDate(double secondsSince1970);

    void insertObject(PlistValue* value, std::size_t index);  // index <= count
    void replaceObjectAtIndex(std::size_t index, PlistValue* value);
    void removeObjectAtIndex(std::size_t index);
    void removeLastObject();
    void removeAllObjects();

    // A new autoreleased array sharing the same values.
    PlistArray* copy() const;

private:
    std::vector<RefPtr<PlistValue>> items_;
};
