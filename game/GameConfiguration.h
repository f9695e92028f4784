#pragma once

#include "RefPtr.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class PlistArray;
class PlistDictionary;
class PlistValue;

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

// Loads "configuration.plist" through the file store and returns its sections
// in file order; a section the file lacks, or the whole file missing, gives
// nullptr entries. Each load parses a fresh tree, so the sections are the
// caller's to change.
//
// The documents folder's copy (encrypted, then plain) is outside input: it is
// used only when configurationProblem() finds nothing wrong with it against
// the bundle's configuration; otherwise one line says why and the bundle's
// (encrypted, then plain) is used. The file store moves a copy larger than
// kMaxConfigurationBytes aside unread, and a copy that cannot be read as a
// property-list dictionary (damaged, or refused by the reader, as one nested
// too deep is) is moved aside as damaged too.
ConfigSections loadConfigurationSections();

// A value the game reads from configuration or a player's file: the range
// the game can live with (or can itself set), and the value it ships. `path`
// names where the value sits, from the section down ("LevelGround/
// kCpSpaceStepCount"); a "*" component stands for every entry of a dictionary
// or array at that level. Its last component is the key.
template <typename Number>
struct ConfigRangeOf {
    const char* path;
    Number min;
    Number max;
    Number shipped;
    std::string_view key() const
    {
        const std::string_view all(path);
        const std::size_t slash = all.rfind('/');
        return slash == std::string_view::npos ? all : all.substr(slash + 1);
    }
};
// A count, step count, iteration count, size or index.
using ConfigRange = ConfigRangeOf<int>;
// A real: an options slider's setting, 0 to 1.
using ConfigRealRange = ConfigRangeOf<double>;

namespace configrange {
// The physics steps of each frame (none: the world stands still), the
// solver's iterations, the recording's capacity (frames; none records nothing).
inline constexpr ConfigRange kCpSpaceStepCount{"LevelGround/kCpSpaceStepCount", 0, 20, 3};
inline constexpr ConfigRange kSpaceInterations{"LevelGround/kSpaceInterations", 1, 100, 10};
inline constexpr ConfigRange kSpaceElasticIterations{"LevelGround/kSpaceElasticIterations", 0, 100, 0};
inline constexpr ConfigRange kMaxVehicleGhostCoords{"LevelGround/maxVehicleGhostCoords", 0, 216000, 36000};
// Ground layers and the dirt a wheel throws.
inline constexpr ConfigRange kSubSegmentCount{"LevelGround/groundTypes/*/*/*/subSegmentCount", 1, 1, 1};
inline constexpr ConfigRange kNumberOfParticles{"LevelGround/groundTypes/*/wheelParticleEmitters/numberOfParticles", 0,
                                                1000, 80};
// Lines of the finishing-line score board (it has eleven).
inline constexpr ConfigRange kFirstPlaceScoreArrayIndex{"LevelGround/scoreBoard/firstPlaceScoreArrayIndex", 0, 63, 1};
inline constexpr ConfigRange kSecondPlaceScoreArrayIndex{"LevelGround/scoreBoard/secondPlaceScoreArrayIndex", 0, 63, 2};
inline constexpr ConfigRange kThirdPlaceScoreArrayIndex{"LevelGround/scoreBoard/thirdPlaceScoreArrayIndex", 0, 63, 3};
inline constexpr ConfigRange kFourthPlaceScoreArrayIndex{"LevelGround/scoreBoard/fourthPlaceScoreArrayIndex", 0, 63, 4};
inline constexpr ConfigRange kFifthPlaceScoreArrayIndex{"LevelGround/scoreBoard/fifthPlaceScoreArrayIndex", 0, 63, 5};
inline constexpr ConfigRange kFirstPlaceNameArrayIndex{"LevelGround/scoreBoard/firstPlaceNameArrayIndex", 0, 63, 6};
inline constexpr ConfigRange kSecondPlaceNameArrayIndex{"LevelGround/scoreBoard/secondPlaceNameArrayIndex", 0, 63, 7};
inline constexpr ConfigRange kThirdPlaceNameArrayIndex{"LevelGround/scoreBoard/thirdPlaceNameArrayIndex", 0, 63, 8};
inline constexpr ConfigRange kFourthPlaceNameArrayIndex{"LevelGround/scoreBoard/fourthPlaceNameArrayIndex", 0, 63, 9};
inline constexpr ConfigRange kFifthPlaceNameArrayIndex{"LevelGround/scoreBoard/fifthPlaceNameArrayIndex", 0, 63, 10};
// Locations, the race clock's decimals, the line of the waiting panel that
// asks to accept a challenger.
inline constexpr ConfigRange kTerrainCount{"LevelStructure/terrainCount", 0, 16, 4};
inline constexpr ConfigRange kDecimalPoints{"GameHUD/timer/decimalPoints", 0, 2, 2};
inline constexpr ConfigRange kIndexOfAcceptConnectionPromptText{
    "GameHUD/waitingForPlayerToJoin/indexOfAcceptConnectionPromptText", 0, 63, 2};
// A vehicle's damage: the hits that wreck it and the hit counts where smoke,
// fire and dents begin; the cannon's balls.
inline constexpr ConfigRange kCatastrophicDamageNumberOfHits{"Vehicles/*/physics/damage/catastrophicDamageNumberOfHits",
                                                             0, 1000, 3};
inline constexpr ConfigRange kStartSmokeHitLimit{"Vehicles/*/physics/damage/startSmokeHitLimit", 0, 1000, 0};
inline constexpr ConfigRange kStartFireHitLimit{"Vehicles/*/physics/damage/startFireHitLimit", 0, 1000, 0};
inline constexpr ConfigRange kFrontTopHitLimit{"Vehicles/*/physics/damage/frontTopHitLimit", 0, 1000, 0};
inline constexpr ConfigRange kFrontBumperHitLimit{"Vehicles/*/physics/damage/frontBumperHitLimit", 0, 1000, 0};
inline constexpr ConfigRange kRearBumperHitLimit{"Vehicles/*/physics/damage/rearBumperHitLimit", 0, 1000, 0};
inline constexpr ConfigRange kTopHitLimit{"Vehicles/*/physics/damage/topHitLimit", 0, 1000, 0};
inline constexpr ConfigRange kNumberOfCannonBalls{"Vehicles/*/physics/cannon/numberOfCannonBalls", 0, 100, 0};
// Title sizes in points (the bitmap font is drawn at size / 32).
inline constexpr ConfigRange kSelectTerrainFontSize{"SelectTerrain/fontSize", 1, 200, 20};
inline constexpr ConfigRange kSelectLevelFontSize{"SelectLevel/fontSize", 1, 200, 30};
inline constexpr ConfigRange kLoadingFontSize{"LoadingNextLevel/fontSize", 1, 200, 44};
inline constexpr ConfigRange kLoadingTitleFontSize{"LoadingNextLevel/loadingTitleFontSize", 1, 200, 24};
}  // namespace configrange

// Every range above, for the checks of a configuration as a whole.
std::span<const ConfigRange> configurationRanges();
// The values at the range's path in `configuration`, with the places they
// were found at ("Vehicles/vehicle1/physics/damage/topHitLimit").
std::vector<std::pair<PlistValue*, std::string>> configurationValuesAt(const PlistDictionary* configuration,
                                                                       const ConfigRange& range);

// The value of the range's key in `dict`: a number (an integer, a finite real
// cut toward zero as every reader cuts it, or a string holding a number)
// within the range. Anything
// else, out of range or of another kind, is refused with one line naming the
// range's path, and the shipped value is used; each refusal is logged once
// until forgetConfigurationPaths(). A missing key or dictionary reads as 0,
// as with every reader, when the range holds 0; otherwise as the shipped
// value.
int cfgBounded(const PlistDictionary* dict, const ConfigRange& range);

// The value of the range's key in `dict`, read as cfgBounded() reads (a
// number, or a string holding one), but not cut: within the range it is
// used as it stands; anything else, a value that is not finite included, is
// refused with the same line, once, and the shipped value is used. A missing
// key or dictionary reads as 0 when the range holds 0, else as the shipped
// value.
float cfgBoundedReal(const PlistDictionary* dict, const ConfigRealRange& range);

// Why `candidate` cannot stand in for the shipped configuration: it lacks a
// section the game needs, a key or an entry that `shipped` has (`shipped` may
// be nullptr: then only the sections are checked), holds one of another kind,
// or a ranged value is outside its range. Empty when nothing is wrong. Safe on
// any dictionary.
std::string configurationProblem(const PlistDictionary* candidate, const PlistDictionary* shipped);
// The same for a file's bytes: over kMaxConfigurationBytes, or not a
// property-list dictionary, is a problem too.
std::string configurationFileProblem(const std::vector<uint8_t>& bytes, const PlistDictionary* shipped);
constexpr std::uint64_t kMaxConfigurationBytes = std::uint64_t(4) << 20;

// Null-safe readers: `dict` may be nullptr. Reals that are not finite read 0.
// A count, size or index goes through cfgBounded() instead.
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
// are remembered from the last load until forgetConfigurationPaths(), which
// also forgets which refusals were logged.
bool strictConfigurationChecks();
void forgetConfigurationPaths();
