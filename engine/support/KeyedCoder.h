#pragma once

#include "Object.h"
#include "RefPtr.h"

#include <map>
#include <string>
#include <vector>

// A keyed archive of object lists held in memory: what an object writes
// under a key with encodeObjects() is what decodeObjects() hands back for
// that key, the same objects in the same order (each held by the archive).
class KeyedCoder : public Object {
public:
    void encodeObjects(const std::string& key, const std::vector<RefPtr<Object>>& objects) { entries_[key] = objects; }
    bool containsKey(const std::string& key) const { return entries_.count(key) != 0; }
    // Empty for a key that was never written.
    std::vector<RefPtr<Object>> decodeObjects(const std::string& key) const
    {
        const auto found = entries_.find(key);
        return found == entries_.end() ? std::vector<RefPtr<Object>>() : found->second;
    }

private:
    std::map<std::string, std::vector<RefPtr<Object>>> entries_;
};
