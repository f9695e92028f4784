#pragma once

#include "Object.h"
#include "PlistValue.h"
#include "RefPtr.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class PlistArray;

// A property-list dictionary: string keys to values, kept in insertion (file)
// order, which is the order the engine and game enumerate in. It is changed
// in place; nested dictionaries and arrays are shared by reference, so
// changing a nested container is seen through its parent and written with it.
//
// Readers return zero, false, "" or nullptr for a missing key or a value of
// another kind; numbers stored as strings read as numbers (PlistValue).
class PlistDictionary : public Object {
public:
    static PlistDictionary* dictionary();  // autoreleased, empty

    PlistDictionary() = default;
    ~PlistDictionary() override;

    std::size_t count() const { return entries_.size(); }
    bool hasKey(const std::string& key) const { return index_.count(key) != 0; }
    // The keys in insertion order (a snapshot: safe to change the dictionary
    // while walking it).
    std::vector<std::string> allKeys() const;
    // The keys and values in order, read in place (no copy of the keys).
    const std::vector<std::pair<std::string, RefPtr<PlistValue>>>& entries() const { return entries_; }

    PlistValue* objectForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    int intForKey(const std::string& key) const;
    unsigned unsignedIntForKey(const std::string& key) const;
    int64_t int64ForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::string stringForKey(const std::string& key) const;
    const std::vector<uint8_t>& dataForKey(const std::string& key) const;
    double dateForKey(const std::string& key) const;
    PlistDictionary* dictionaryForKey(const std::string& key) const;
    PlistArray* arrayForKey(const std::string& key) const;

    // Setters: a new key goes to the end; an existing key keeps its place and
    // gets the new value. A nullptr value removes the key.
    void setObject(PlistValue* value, const std::string& key);
    void setObject(PlistDictionary* dictionary, const std::string& key);
    void setObject(PlistArray* array, const std::string& key);
    void setBool(bool value, const std::string& key);
    void setInteger(int64_t value, const std::string& key);
    void setReal(double value, const std::string& key);
    void setString(const std::string& value, const std::string& key);
    void setData(const std::vector<uint8_t>& value, const std::string& key);
    void setDate(double secondsSince1970, const std::string& key);

    void removeObjectForKey(const std::string& key);
    void removeAllObjects();

    // A new autoreleased dictionary with the same keys in the same order,
    // sharing the values (a copy of the top level only, as the game's file
    // store hands out).
    PlistDictionary* copy() const;

private:
    std::vector<std::pair<std::string, RefPtr<PlistValue>>> entries_;
    std::unordered_map<std::string, std::size_t> index_;
};
