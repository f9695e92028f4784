/*
 * Keeps string keys in insertion order and still finds them by hash: entries_ holds the keys and
 * values in order, and index_ maps each key to its position there. The two must agree after every
 * change, or a lookup lands on the wrong entry. Typed reads find the value through objectForKey
 * and let PlistValue convert it. Typed setters wrap their argument and end in
 * setObject(PlistValue*), which replaces, appends or removes.
 */
#include "PlistDictionary.h"

#include "PlistArray.h"

PlistDictionary* PlistDictionary::dictionary() { return autoreleased(new PlistDictionary); }

PlistDictionary::~PlistDictionary() = default;

std::vector<std::string> PlistDictionary::allKeys() const
{
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const auto& entry : entries_) keys.push_back(entry.first);
    return keys;
}

// Borrowed like an array element: the dictionary keeps the reference, and replacing or removing
// the key may free the value.
PlistValue* PlistDictionary::objectForKey(const std::string& key) const
{
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : entries_[found->second].second.get();
}

bool PlistDictionary::boolForKey(const std::string& key) const
{
    const PlistValue* v = objectForKey(key);
    return v ? v->boolValue() : false;
}

int PlistDictionary::intForKey(const std::string& key) const
{
    const PlistValue* v = objectForKey(key);
    return v ? v->intValue() : 0;
}

unsigned PlistDictionary::unsignedIntForKey(const std::string& key) const
{
    const PlistValue* v = objectForKey(key);
    return v ? v->unsignedIntValue() : 0u;
}

int64_t PlistDictionary::int64ForKey(const std::string& key) const
{
    const PlistValue* v = objectForKey(key);
    return v ? v->int64Value() : 0;
}

float PlistDictionary::floatForKey(const std::string& key) const
{
    const PlistValue* v = objectForKey(key);
    return v ? v->floatValue() : 0.0f;
}

double PlistDictionary::doubleForKey(const std::string& key) const
{
    const PlistValue* v = objectForKey(key);
    return v ? v->doubleValue() : 0.0;
}

std::string PlistDictionary::stringForKey(const std::string& key) const
{
    const PlistValue* v = objectForKey(key);
    return v ? v->stringValue() : std::string();
}

// The result refers to bytes inside the stored value, so copy them before changing that value or
// removing its key.
const std::vector<uint8_t>& PlistDictionary::dataForKey(const std::string& key) const
{
    static const std::vector<uint8_t> empty;
    const PlistValue* v = objectForKey(key);
    return v ? v->dataValue() : empty;
}

double PlistDictionary::dateForKey(const std::string& key) const
{
    const PlistValue* v = objectForKey(key);
    return v ? v->dateValue() : 0.0;
}

PlistDictionary* PlistDictionary::dictionaryForKey(const std::string& key) const
{
    const PlistValue* v = objectForKey(key);
    return v ? v->dictionaryValue() : nullptr;
}

PlistArray* PlistDictionary::arrayForKey(const std::string& key) const
{
    const PlistValue* v = objectForKey(key);
    return v ? v->arrayValue() : nullptr;
}

void PlistDictionary::setObject(PlistValue* value, const std::string& key)
{
    if (!value) {
        removeObjectForKey(key);
        return;
    }
    const auto found = index_.find(key);
    if (found != index_.end()) {
        // Only the value changes; the entry stays where it is, so index_ needs no update.
        entries_[found->second].second = value;
        return;
    }
    // The size before the append is the position the new entry will get: with 2 entries present,
    // the key maps to 2. Appending first would make the number one too high.
    index_.emplace(key, entries_.size());
    entries_.emplace_back(key, RefPtr<PlistValue>(value));
}

void PlistDictionary::setObject(PlistDictionary* dictionary, const std::string& key)
{
    // nullptr is passed on as it is so that it removes the key; valueWithDictionary would turn it
    // into an empty dictionary and store that.
    setObject(dictionary ? PlistValue::valueWithDictionary(dictionary) : nullptr, key);
}

void PlistDictionary::setObject(PlistArray* array, const std::string& key)
{
    setObject(array ? PlistValue::valueWithArray(array) : nullptr, key);
}

void PlistDictionary::setBool(bool value, const std::string& key) { setObject(PlistValue::valueWithBool(value), key); }
void PlistDictionary::setInteger(int64_t value, const std::string& key) { setObject(PlistValue::valueWithInteger(value), key); }
void PlistDictionary::setReal(double value, const std::string& key) { setObject(PlistValue::valueWithReal(value), key); }
void PlistDictionary::setString(const std::string& value, const std::string& key) { setObject(PlistValue::valueWithString(value), key); }
void PlistDictionary::setData(const std::vector<uint8_t>& value, const std::string& key) { setObject(PlistValue::valueWithData(value), key); }
void PlistDictionary::setDate(double secondsSince1970, const std::string& key) { setObject(PlistValue::valueWithDate(secondsSince1970), key); }

void PlistDictionary::removeObjectForKey(const std::string& key)
{
    const auto found = index_.find(key);
    if (found == index_.end()) return;
    // Copied out now, since erasing from index_ invalidates found.
    const std::size_t position = found->second;
    index_.erase(found);
    // Keep the value alive until the containers are consistent again: its
    // destruction may release other dictionaries.
    RefPtr<PlistValue> removed = std::move(entries_[position].second);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    // Entries behind the gap have moved down by one, so their positions are written again. With a,
    // b, c at 0, 1, 2, removing b leaves c at 1. The cost grows with the number of entries after
    // the removed one.
    for (std::size_t i = position; i < entries_.size(); ++i) index_[entries_[i].first] = i;
}

void PlistDictionary::removeAllObjects()
{
    auto old = std::move(entries_);
    // Both containers are emptied before old releases the values on return, so code run by a
    // release sees an empty dictionary.
    entries_.clear();
    index_.clear();
}

PlistDictionary* PlistDictionary::copy() const
{
    auto* d = new PlistDictionary;
    d->entries_ = entries_;
    // The positions stay right because entries_ was copied in the same order.
    d->index_ = index_;
    return autoreleased(d);
}
