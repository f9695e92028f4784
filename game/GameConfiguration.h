#pragma once

#include "RefPtr.h"

#include <array>
#include <cstddef>
#include <string>

class PlistArray;
class PlistDictionary;

// The configuration file "configuration.plist": twelve sections, one per area
// of the game, each a dictionary. Game code reads every value through the
// null-safe readers below, so a section or key the file lacks reads as 0,
// false, "" or nullptr and never as a crash.

enum class ConfigSection : std::size_t {
    General,
    Menu,
    SelectTerrain,
    SelectLevel,
    HowToPlay,
    Options,
    GameHUD,
    LevelGround,
    MultiPlayerMenu,
    Vehicles,
    LoadingNextLevel,
    LevelStructure,
};
constexpr std::size_t kConfigSectionCount = 12;

// The section's key in the file ("General", "Menu", ...).
const char* configSectionName(ConfigSection section);

using ConfigSections = std::array<RefPtr<PlistDictionary>, kConfigSectionCount>;

// Loads "configuration.plist" through the file store (the first of the
// documents folder's encrypted and plain copies, then the bundle's) and
// returns its sections in file order; a section the file lacks, or the whole
// file missing, gives nullptr entries. Each load parses a fresh tree, so the
// sections are the caller's to change.
ConfigSections loadConfigurationSections();

// Null-safe readers: `dict` may be nullptr. Reals that are not finite read 0.
int cfgInt(const PlistDictionary* dict, const std::string& key);
unsigned cfgUnsigned(const PlistDictionary* dict, const std::string& key);
float cfgFloat(const PlistDictionary* dict, const std::string& key);
bool cfgBool(const PlistDictionary* dict, const std::string& key);
std::string cfgString(const PlistDictionary* dict, const std::string& key);
PlistDictionary* cfgDict(const PlistDictionary* dict, const std::string& key);
PlistArray* cfgArray(const PlistDictionary* dict, const std::string& key);

// With SKARVEL_STRICT_CONFIG=1 in the environment, a read of a key that the
// loaded configuration lacks logs "configuration: missing <section>/<path>/<key>"
// (a missing section: "configuration: missing <section>"). The end-to-end
// runs fail on such a line. Only dictionaries that came from the configuration
// (its sections, and what cfgDict() found inside them) are checked; the paths
// are remembered from the last load until forgetConfigurationPaths().
bool strictConfigurationChecks();
void forgetConfigurationPaths();
