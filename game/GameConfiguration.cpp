#include "GameConfiguration.h"

#include "EncryptedFileManager.h"
#include "Log.h"
#include "PlistArray.h"
#include "Plist.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

const char* const kSectionNames[kConfigSectionCount] = {
    "General", "Menu",      "SelectTerrain",   "SelectLevel", "HowToPlay",        "Options",
    "GameHUD", "LevelGround", "MultiPlayerMenu", "Vehicles",  "LoadingNextLevel", "LevelStructure",
};

// Where each configuration dictionary sits in the file, for strict checks.
// The entries keep their dictionaries alive, so an address is never reused
// for another dictionary while it is listed.
struct KnownDictionary {
    RefPtr<PlistDictionary> dictionary;
    std::string path;
};
std::unordered_map<const PlistDictionary*, KnownDictionary>& knownDictionaries()
{
    static auto* known = new std::unordered_map<const PlistDictionary*, KnownDictionary>();
    return *known;
}

void remember(PlistDictionary* dict, const std::string& path)
{
    if (dict) knownDictionaries()[dict] = KnownDictionary{dict, path};
}

// The path of `dict` when it came from the configuration, else nullptr.
const std::string* pathOf(const PlistDictionary* dict)
{
    auto& known = knownDictionaries();
    auto it = known.find(dict);
    return it == known.end() ? nullptr : &it->second.path;
}

void checkKey(const PlistDictionary* dict, const std::string& key)
{
    if (!dict || !strictConfigurationChecks() || dict->hasKey(key)) return;
    if (const std::string* path = pathOf(dict)) CCLog("configuration: missing %s/%s", path->c_str(), key.c_str());
}

}  // namespace

const char* configSectionName(ConfigSection section)
{
    const auto index = static_cast<std::size_t>(section);
    return index < kConfigSectionCount ? kSectionNames[index] : "";
}

ConfigSections loadConfigurationSections()
{
    forgetConfigurationPaths();
    ConfigSections sections;
    PlistDictionary* file = EncryptedFileManager::loadPlist("configuration.plist");
    const bool strict = strictConfigurationChecks();
    if (!file && strict) CCLog("configuration: missing configuration.plist");
    for (std::size_t i = 0; i < kConfigSectionCount; ++i) {
        PlistDictionary* section = file ? file->dictionaryForKey(kSectionNames[i]) : nullptr;
        sections[i] = section;
        if (!strict) continue;
        if (section)
            remember(section, kSectionNames[i]);
        else if (file)
            CCLog("configuration: missing %s", kSectionNames[i]);
    }
    return sections;
}

bool strictConfigurationChecks()
{
    const char* value = std::getenv("SKARVEL_STRICT_CONFIG");
    return value && std::strcmp(value, "1") == 0;
}

void forgetConfigurationPaths()
{
    knownDictionaries().clear();
}

int cfgInt(const PlistDictionary* dict, const std::string& key)
{
    checkKey(dict, key);
    return dict ? dict->intForKey(key) : 0;
}

unsigned cfgUnsigned(const PlistDictionary* dict, const std::string& key)
{
    checkKey(dict, key);
    return dict ? dict->unsignedIntForKey(key) : 0;
}

float cfgFloat(const PlistDictionary* dict, const std::string& key)
{
    checkKey(dict, key);
    const float value = dict ? dict->floatForKey(key) : 0.0f;
    return std::isfinite(value) ? value : 0.0f;
}

bool cfgBool(const PlistDictionary* dict, const std::string& key)
{
    checkKey(dict, key);
    return dict && dict->boolForKey(key);
}

std::string cfgString(const PlistDictionary* dict, const std::string& key)
{
    checkKey(dict, key);
    return dict ? dict->stringForKey(key) : std::string();
}

PlistDictionary* cfgDict(const PlistDictionary* dict, const std::string& key)
{
    checkKey(dict, key);
    PlistDictionary* child = dict ? dict->dictionaryForKey(key) : nullptr;
    if (child && strictConfigurationChecks())
        if (const std::string* path = pathOf(dict)) remember(child, *path + "/" + key);
    return child;
}

PlistArray* cfgArray(const PlistDictionary* dict, const std::string& key)
{
    checkKey(dict, key);
    return dict ? dict->arrayForKey(key) : nullptr;
}
