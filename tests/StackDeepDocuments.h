#pragma once

#include <string>
#include <vector>

// Documents of the player's that ran the game out of stack at every launch:
// libplist frees a tree one call deeper for each level, so each is refused
// before any tree is built (with `reason`), within the 4 MiB a documents
// file may take.
struct StackDeepDocument {
    const char* name;
    std::string text;
    const char* reason;
};

inline std::vector<StackDeepDocument> stackDeepDocuments()
{
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    std::string deep = header, nulNamed = header + "<dict><key>k</key>";
    for (int i = 0; i < 200000; ++i) deep += "<array>";
    for (int i = 0; i < 200000; ++i) deep += "</array>";
    deep += "</plist>\n";
    // libplist ends a tag's name at a NUL: each of these opens an array.
    for (int i = 0; i < 500000; ++i) nulNamed += std::string("<array\0>", 8);
    return {
        {"200,000 arrays", deep, "nested too deep"},
        {"half a million arrays named \"array\\0\" in a dictionary", nulNamed, "a NUL character"},
    };
}
