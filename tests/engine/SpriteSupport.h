#pragma once

// Shared by the sprite-frame, sheet and animate tests that need no GL: a
// fixture that ends every test with no shared caches and nothing leaked,
// and sheet property lists written as XML text.

#include "CCActionManager.h"
#include "CCAnimationCache.h"
#include "CCScheduler.h"
#include "CCSpriteFrameCache.h"
#include "ContentScaleFactor.h"
#include "Object.h"
#include "Plist.h"
#include "ReleasePool.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace sprite_test {

class SpriteObjectsTest : public ::testing::Test {
protected:
    // Objects an earlier test of the process left in the release pool are
    // not this test's: they go before the count is taken.
    void SetUp() override
    {
        ReleasePool::drain();
        baseline_ = Object::liveObjects();
    }
    void TearDown() override
    {
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCAnimationCache::purgeSharedAnimationCache();
        CCActionManager::purgeSharedManager();
        CCScheduler::purgeSharedScheduler();
        ccSetContentScaleFactor(1);
        ReleasePool::drain();
        EXPECT_EQ(Object::liveObjects(), baseline_) << "objects leaked or freed twice";
    }

    long baseline_ = 0;
};

// <key>k</key> followed by the value's XML.
inline std::string entry(const std::string& key, const std::string& valueXML)
{
    return "<key>" + key + "</key>" + valueXML;
}
inline std::string str(const std::string& s) { return "<string>" + s + "</string>"; }
inline std::string integer(long long v) { return "<integer>" + std::to_string(v) + "</integer>"; }
inline std::string real(double v) { return "<real>" + std::to_string(v) + "</real>"; }
inline std::string boolean(bool v) { return v ? "<true/>" : "<false/>"; }
inline std::string dict(const std::vector<std::string>& entries)
{
    std::string out = "<dict>";
    for (const auto& e : entries) out += e;
    return out + "</dict>";
}
inline std::string array(const std::vector<std::string>& values)
{
    std::string out = "<array>";
    for (const auto& v : values) out += v;
    return out + "</array>";
}

// A whole sheet: "frames" as given (name, frame dictionary XML) in that
// order, and "metadata" when `metadataEntries` is not empty.
inline std::string sheetXML(const std::vector<std::pair<std::string, std::string>>& frames,
                            const std::vector<std::string>& metadataEntries)
{
    std::string framesXML = "<dict>";
    for (const auto& [name, value] : frames) framesXML += entry(name, value);
    framesXML += "</dict>";
    std::vector<std::string> root = {entry("frames", framesXML)};
    if (!metadataEntries.empty()) root.push_back(entry("metadata", dict(metadataEntries)));
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + dict(root) + "</plist>\n";
}

// The sheet as the frame cache receives it (held by the release pool).
inline PlistDictionary* sheetDictionary(const std::string& xml)
{
    return host::readPlistDictionary(std::vector<uint8_t>(xml.begin(), xml.end()), "test sheet");
}

}  // namespace sprite_test
