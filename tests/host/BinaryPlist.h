#pragma once

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdint>
#include <string_view>
#include <vector>

// An XML property list in the binary format, converted by libplist itself,
// so the readers are checked against another writer.
inline std::vector<uint8_t> binaryPlistFromXML(std::string_view xml)
{
    plist_t tree = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &tree);
    EXPECT_NE(tree, nullptr);
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(tree, &bin, &length);
    plist_free(tree);
    std::vector<uint8_t> out(bin, bin + length);
    plist_to_bin_free(bin);
    return out;
}

inline std::vector<uint8_t> binaryPlistFromXML(const std::vector<uint8_t>& xml)
{
    return binaryPlistFromXML(std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size()));
}
