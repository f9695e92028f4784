#pragma once

#include "PlistArray.h"
#include "PlistDictionary.h"
#include "PlistValue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reading and writing property lists. Input may be XML or binary (told apart
// by its first bytes); output is always XML. Everything read is an
// autoreleased tree of our own mutable containers.
//
// Input that is empty, malformed, truncated, nested absurdly deep or of the
// wrong root kind gives nullptr and one log line naming the source and the
// reason; it never asserts.
namespace host {

// A root of any kind.
PlistValue* readPlist(const uint8_t* bytes, std::size_t size, const std::string& sourceName = "data");
PlistValue* readPlist(const std::vector<uint8_t>& bytes, const std::string& sourceName = "data");
PlistValue* readPlistFile(const std::string& path);

// A root that must be a dictionary (sprite sheets, particle files, options,
// configuration) or an array.
PlistDictionary* readPlistDictionary(const std::vector<uint8_t>& bytes, const std::string& sourceName = "data");
PlistDictionary* readPlistDictionaryFile(const std::string& path);
PlistArray* readPlistArray(const std::vector<uint8_t>& bytes, const std::string& sourceName = "data");
PlistArray* readPlistArrayFile(const std::string& path);

// XML text of a tree. Fails (false, logged) for a nullptr root or a container
// that contains itself.
bool writePlistXML(const PlistValue* root, std::vector<uint8_t>& out);
bool writePlistXML(const PlistDictionary* root, std::vector<uint8_t>& out);
bool writePlistXML(const PlistArray* root, std::vector<uint8_t>& out);

// The same, written atomically (host::writeFileAtomically): a failed write
// leaves the old file whole.
bool writePlistXMLFile(const PlistValue* root, const std::string& path);
bool writePlistXMLFile(const PlistDictionary* root, const std::string& path);
bool writePlistXMLFile(const PlistArray* root, const std::string& path);

// The deepest a tree read may be: a value inside at most this many
// containers. A deeper document is refused before it is parsed: libplist
// frees a tree one call deeper for each level.
constexpr std::size_t kMaxPlistNesting = 256;

// For tests and fuzzing of the checks made before a document is parsed.
// `checked`: the nesting those checks found (the containers around the
// deepest value; 0 where they left the document for the parser to refuse),
// none when they refuse it. `built`: the nesting of the tree libplist then
// builds, walked and freed without recursion; none when it builds none. The
// checks hold when `built` never exceeds `checked`.
struct PlistNestingProbe {
    std::optional<std::size_t> checked;
    std::optional<std::size_t> built;
};
PlistNestingProbe probePlistNesting(const uint8_t* bytes, std::size_t size);

}  // namespace host
