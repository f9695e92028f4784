// Feeds arbitrary bytes to the game as the player's own "configuration.plist"
// in the documents folder (the copy that takes the bundle's place) and loads
// the configuration the way the game does at launch
// (loadConfigurationSections), with the shipped bundle behind it. Every
// value of every section that came back is then read through the
// configuration readers the game uses, nested dictionaries and arrays
// included, so a value of any kind in any place is read as the game would.
// Nothing may crash, hang or read out of bounds; there are twelve sections
// whatever the file held. A file the game sets aside as damaged is removed
// after each input, so the folder does not fill up.
//
// First the same bytes go to the property-list reader's checks alone: the
// nesting they find must be within the limit, and the tree libplist then
// builds (walked without recursion) no deeper than they found. A tree
// deeper than the checks allow crashes the reader only when it is deep
// enough to run out of stack, far past what mutations reach; this shows any
// disagreement between the checks and libplist at a few levels.
#include "GameConfiguration.h"
#include "HostFiles.h"
#include "Log.h"
#include "Plist.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "PlistValue.h"
#include "ReleasePool.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void require(bool condition)
{
    if (!condition) std::abort();
}

struct Folders {
    std::string documents;
    Folders()
    {
        char folder[] = "/tmp/skarvel-configuration-fuzz-XXXXXX";
        require(::mkdtemp(folder) != nullptr);
        documents = folder;
        host::setDocumentsPath(documents);
        host::setBundlePath(SKARVEL_BUNDLE_ASSETS);
    }
};

void readArray(const PlistArray* array, int depth);

// Every key of `dict` through each reader, and the containers below it.
void readDictionary(const PlistDictionary* dict, int depth)
{
    if (!dict || depth > 64) return;
    for (const std::string& key : dict->allKeys()) {
        (void)cfgInt(dict, key);
        (void)cfgUnsigned(dict, key);
        (void)cfgFloat(dict, key);
        (void)cfgBool(dict, key);
        (void)cfgString(dict, key);
        readDictionary(cfgDict(dict, key), depth + 1);
        readArray(cfgArray(dict, key), depth + 1);
    }
}

void readArray(const PlistArray* array, int depth)
{
    if (!array || depth > 64) return;
    for (std::size_t i = 0; i < array->count(); ++i) {
        PlistValue* value = array->objectAtIndex(i);
        require(value != nullptr);
        if (value->type() == PlistValue::Type::Dictionary) readDictionary(value->dictionaryValue(), depth + 1);
        if (value->type() == PlistValue::Type::Array) readArray(value->arrayValue(), depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static Folders* folders = [] {
        setLogHook([](const std::string&) {});
        return new Folders;
    }();
    ScopedReleasePool pool;
    const host::PlistNestingProbe nesting = host::probePlistNesting(data, size);
    if (nesting.checked) {
        require(*nesting.checked <= host::kMaxPlistNesting);
        require(!nesting.built || *nesting.built <= *nesting.checked);
    }
    {
        std::ofstream file(folders->documents + "/configuration.plist", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const ConfigSections sections = loadConfigurationSections();
    require(sections.size() == kConfigSectionCount);
    for (const auto& section : sections) readDictionary(section.get(), 0);
    forgetConfigurationPaths();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folders->documents, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    return 0;
}
