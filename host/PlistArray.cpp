/*
 * Backs an ordered list of property-list values with a vector of counted references. Typed reads
 * go through objectAtIndex, which turns an index past the end into nullptr, and then let
 * PlistValue convert what was found. Typed adds go the other way: they wrap their argument in a
 * new autoreleased PlistValue and pass it to addObject(PlistValue*), where the vector takes its
 * own reference. Removals take values out of the vector before releasing them, so code that runs
 * on release finds the array consistent.
 */
#include "PlistArray.h"

#include "Assert.h"
#include "PlistDictionary.h"

PlistArray* PlistArray::array() { return autoreleased(new PlistArray); }

PlistArray::~PlistArray() = default;

// The pointer is borrowed: the array keeps its reference, so a caller that needs the value after
// its removal must hold one of its own.
PlistValue* PlistArray::objectAtIndex(std::size_t index) const
{
    return index < items_.size() ? items_[index].get() : nullptr;
}

bool PlistArray::boolAtIndex(std::size_t index) const
{
    const PlistValue* v = objectAtIndex(index);
    return v ? v->boolValue() : false;
}

int PlistArray::intAtIndex(std::size_t index) const
{
    const PlistValue* v = objectAtIndex(index);
    return v ? v->intValue() : 0;
}

unsigned PlistArray::unsignedIntAtIndex(std::size_t index) const
{
    const PlistValue* v = objectAtIndex(index);
    return v ? v->unsignedIntValue() : 0u;
}

int64_t PlistArray::int64AtIndex(std::size_t index) const
{
    const PlistValue* v = objectAtIndex(index);
    return v ? v->int64Value() : 0;
}

float PlistArray::floatAtIndex(std::size_t index) const
{
    const PlistValue* v = objectAtIndex(index);
    return v ? v->floatValue() : 0.0f;
}

double PlistArray::doubleAtIndex(std::size_t index) const
{
    const PlistValue* v = objectAtIndex(index);
    return v ? v->doubleValue() : 0.0;
}

std::string PlistArray::stringAtIndex(std::size_t index) const
{
    const PlistValue* v = objectAtIndex(index);
    return v ? v->stringValue() : std::string();
}

// Returns a reference into the stored value, good only until that value is changed or freed. The
// static empty vector gives a missing index something that outlives the call.
const std::vector<uint8_t>& PlistArray::dataAtIndex(std::size_t index) const
{
    static const std::vector<uint8_t> empty;
    const PlistValue* v = objectAtIndex(index);
    return v ? v->dataValue() : empty;
}

double PlistArray::dateAtIndex(std::size_t index) const
{
    const PlistValue* v = objectAtIndex(index);
    return v ? v->dateValue() : 0.0;
}

PlistDictionary* PlistArray::dictionaryAtIndex(std::size_t index) const
{
    const PlistValue* v = objectAtIndex(index);
    return v ? v->dictionaryValue() : nullptr;
}

PlistArray* PlistArray::arrayAtIndex(std::size_t index) const
{
    const PlistValue* v = objectAtIndex(index);
    return v ? v->arrayValue() : nullptr;
}

void PlistArray::addObject(PlistValue* value)
{
    CCAssert(value != nullptr, "PlistArray: cannot add a nil value");
    items_.emplace_back(value);
}

void PlistArray::addObject(PlistDictionary* dictionary)
{
    // Checked before wrapping, because valueWithDictionary turns nullptr into a new empty
    // dictionary, which the check in addObject(PlistValue*) would let through.
    CCAssert(dictionary != nullptr, "PlistArray: cannot add a nil value");
    addObject(PlistValue::valueWithDictionary(dictionary));
}

void PlistArray::addObject(PlistArray* array)
{
    CCAssert(array != nullptr, "PlistArray: cannot add a nil value");
    addObject(PlistValue::valueWithArray(array));
}

void PlistArray::addBool(bool value) { addObject(PlistValue::valueWithBool(value)); }
void PlistArray::addInteger(int64_t value) { addObject(PlistValue::valueWithInteger(value)); }
void PlistArray::addReal(double value) { addObject(PlistValue::valueWithReal(value)); }
void PlistArray::addString(const std::string& value) { addObject(PlistValue::valueWithString(value)); }
void PlistArray::addData(const std::vector<uint8_t>& value) { addObject(PlistValue::valueWithData(value)); }
void PlistArray::addDate(double secondsSince1970) { addObject(PlistValue::valueWithDate(secondsSince1970)); }

void PlistArray::insertObject(PlistValue* value, std::size_t index)
{
    CCAssert(value != nullptr, "PlistArray: cannot add a nil value");
    // The count itself is a valid index and appends: with 3 values, 3 is accepted and 4 is
    // refused.
    CCAssert(index <= items_.size(), "PlistArray: index %zu out of range (count %zu)", index, items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), RefPtr<PlistValue>(value));
}

void PlistArray::replaceObjectAtIndex(std::size_t index, PlistValue* value)
{
    CCAssert(value != nullptr, "PlistArray: cannot add a nil value");
    CCAssert(index < items_.size(), "PlistArray: index %zu out of range (count %zu)", index, items_.size());
    items_[index] = value;
}

void PlistArray::removeObjectAtIndex(std::size_t index)
{
    CCAssert(index < items_.size(), "PlistArray: index %zu out of range (count %zu)", index, items_.size());
    // Moved out first, so that the array's reference is dropped on return, after erase has closed
    // the gap, and not in the middle of it.
    RefPtr<PlistValue> removed = std::move(items_[index]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void PlistArray::removeLastObject()
{
    CCAssert(!items_.empty(), "PlistArray: removeLastObject on an empty array");
    removeObjectAtIndex(items_.size() - 1);
}

void PlistArray::removeAllObjects()
{
    auto old = std::move(items_);
    // A moved-from vector has unspecified contents, so clear() makes it surely empty before old
    // drops the values on return.
    items_.clear();
}

PlistArray* PlistArray::copy() const
{
    auto* a = new PlistArray;
    // Copies references only: later adds and removals stay separate, but a PlistValue changed in
    // place shows in both arrays.
    a->items_ = items_;
    return autoreleased(a);
}
