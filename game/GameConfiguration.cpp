/*
 * Picks the configuration the game runs on, checks it, and reads values out of it with fallbacks.
 * loadConfigurationSections takes the bundle's copy as the reference, lets a documents copy
 * replace it only when configurationProblem finds nothing wrong, and hands out the named sections.
 * The cfg functions then read single keys from those dictionaries; the bounded ones also hold a
 * value to its range and use the shipped number instead of a refused one. Two process-wide tables,
 * the known dictionary paths and the refusals already logged, serve the log lines only, and each
 * load empties them before it starts.
 */
#include "GameConfiguration.h"

#include "EncryptedFileManager.h"
#include "Log.h"
#include "PlistArray.h"
#include "Plist.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <unordered_map>

namespace {

// The order is the contract: configSectionName turns a ConfigSection into an index here, and
// loadConfigurationSections stores each section at the same index. Reordering one side alone would
// hand callers the wrong section under a valid name.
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
// Keyed by address, because a reader holds only a dictionary pointer and has no other way to tell
// where it came from. The map is allocated once and never deleted, so no destructor runs on it at
// exit.
std::unordered_map<const PlistDictionary*, KnownDictionary>& knownDictionaries()
{
    static auto* known = new std::unordered_map<const PlistDictionary*, KnownDictionary>();
    return *known;
}

// Called only while strict checks are on; otherwise the map stays empty and pathOf finds nothing.
// Remembering the same dictionary again replaces its path.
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

// Logs a missing key without changing what the reader returns. A dictionary that was never
// remembered has no path to name, so it stays silent. Unlike refusals, these lines are not
// deduplicated: each read of the missing key logs again.
void checkKey(const PlistDictionary* dict, const std::string& key)
{
    if (!dict || !strictConfigurationChecks() || dict->hasKey(key)) return;
    if (const std::string* path = pathOf(dict)) CCLog("configuration: missing %s/%s", path->c_str(), key.c_str());
}

// ---- Ranges

constexpr ConfigRange kRanges[] = {
    configrange::kCpSpaceStepCount,
    configrange::kSpaceInterations,
    configrange::kSpaceElasticIterations,
    configrange::kMaxVehicleGhostCoords,
    configrange::kSubSegmentCount,
    configrange::kNumberOfParticles,
    configrange::kFirstPlaceScoreArrayIndex,
    configrange::kSecondPlaceScoreArrayIndex,
    configrange::kThirdPlaceScoreArrayIndex,
    configrange::kFourthPlaceScoreArrayIndex,
    configrange::kFifthPlaceScoreArrayIndex,
    configrange::kFirstPlaceNameArrayIndex,
    configrange::kSecondPlaceNameArrayIndex,
    configrange::kThirdPlaceNameArrayIndex,
    configrange::kFourthPlaceNameArrayIndex,
    configrange::kFifthPlaceNameArrayIndex,
    configrange::kTerrainCount,
    configrange::kDecimalPoints,
    configrange::kIndexOfAcceptConnectionPromptText,
    configrange::kCatastrophicDamageNumberOfHits,
    configrange::kStartSmokeHitLimit,
    configrange::kStartFireHitLimit,
    configrange::kFrontTopHitLimit,
    configrange::kFrontBumperHitLimit,
    configrange::kRearBumperHitLimit,
    configrange::kTopHitLimit,
    configrange::kNumberOfCannonBalls,
    configrange::kSelectTerrainFontSize,
    configrange::kSelectLevelFontSize,
    configrange::kLoadingFontSize,
    configrange::kLoadingTitleFontSize,
};

// The refusals already logged, so a value read by every scene is named once.
std::set<std::string>& loggedRefusals()
{
    static auto* logged = new std::set<std::string>();
    return *logged;
}

// Text from a file, fit for one log line: short, without control characters.
std::string shown(const std::string& text)
{
    // The limit counts bytes, so a 45-byte text comes out as its first 40 bytes plus "...", and a
    // multi-byte UTF-8 character at the limit can be split.
    constexpr std::size_t kLongest = 40;
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < kLongest; ++i) {
        // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed,
        // and would pass the test below as control characters, turning UTF-8 text into question
        // marks.
        const auto c = static_cast<unsigned char>(text[i]);
        out += (c < 0x20 || c == 0x7F) ? '?' : text[i];
    }
    if (text.size() > kLongest) out += "...";
    return out;
}

const char* kindName(const PlistValue* value)
{
    switch (value->type()) {
        case PlistValue::Type::Boolean:
            return "a boolean";
        case PlistValue::Type::Integer:
        case PlistValue::Type::Real:
            return "a number";
        case PlistValue::Type::String:
            return "a string";
        case PlistValue::Type::Data:
            return "data";
        case PlistValue::Type::Date:
            return "a date";
        case PlistValue::Type::Array:
            return "an array";
        case PlistValue::Type::Dictionary:
            return "a dictionary";
    }
    return "a value";
}

// The whole text as a number (blanks around it allowed).
std::optional<double> numberInText(const std::string& text)
{
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t') ++begin;
    if (*begin == '\0') return std::nullopt;
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so the checks after it decide whether the
    // whole text was a number: "12 " gives 12, "12px" gives nothing. It also accepts "inf" and
    // "nan", which is why callers test for finite values themselves.
    const double value = std::strtod(begin, &end);
    if (end == begin) return std::nullopt;
    while (*end == ' ' || *end == '\t') ++end;
    // Measured against size() and not the first NUL, so a text with a NUL inside it is refused
    // rather than read up to that point.
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

// The number a real or a string holding one gives, or why there is none.
std::optional<double> realOf(const PlistValue* value, std::string& why)
{
    // Integers must be handled by the caller first, as rangedValue and cfgBoundedReal do; one
    // passed here would fall to the default case and be refused. So does a boolean, although
    // sameKind lets one stand in for a number. `why` is written only when there is no result.
    switch (value->type()) {
        case PlistValue::Type::Real:
            return value->doubleValue();
        case PlistValue::Type::String: {
            const std::optional<double> parsed = numberInText(value->stringValue());
            if (!parsed) why = "the text \"" + shown(value->stringValue()) + "\" is not a number";
            return parsed;
        }
        default:
            why = std::string(kindName(value)) + " is not a number";
            return std::nullopt;
    }
}

// The range's reading of `value`, or why it has none.
std::optional<long long> rangedValue(const PlistValue* value, const ConfigRange& range, std::string& why)
{
    if (value->type() == PlistValue::Type::Integer) {
        // Compared at 64 bits, before any narrowing: 4294967297 cut to a 32-bit int first would
        // become 1 and could pass as in range.
        const int64_t n = value->int64Value();
        if (n < range.min || n > range.max) {
            why = stringWithFormat("%lld is outside %d to %d", static_cast<long long>(n), range.min, range.max);
            return std::nullopt;
        }
        return n;
    }
    const std::optional<double> number = realOf(value, why);
    if (!number) return std::nullopt;
    // Reals are cut toward zero, as every reader cuts them.
    const double cut = std::trunc(*number);
    // The finite test is needed because a NaN compares false with both bounds and would slip
    // through. The bounds apply to the cut number: for a range of 0 to 10, 10.9 becomes 10 and
    // passes, and so does -0.5, while 11.0 is refused. Only then is the conversion to an integer
    // defined.
    if (!std::isfinite(cut) || cut < range.min || cut > range.max) {
        why = stringWithFormat("%.17g is outside %d to %d", *number, range.min, range.max);
        return std::nullopt;
    }
    return static_cast<long long>(cut);
}

// A refused value's line, logged once until forgetConfigurationPaths().
void logRefusal(const char* path, const std::string& why, const std::string& used)
{
    const std::string line = stringWithFormat("configuration: %s refused (%s); %s used", path, why.c_str(), used.c_str());
    // The whole line is the key, so the same path is logged again if its value is refused for a
    // different reason.
    if (loggedRefusals().insert(line).second) CCLog("%s", line.c_str());
}

// ---- Checks of a configuration as a whole

std::string joined(const std::string& path, const std::string& key)
{
    return path.empty() ? shown(key) : path + "/" + shown(key);
}

// Whether `candidate` reads as what `shipped` holds: containers of the same
// kind; a number as a number, a boolean or a string holding a number; a
// boolean as a boolean or a number; a string as a string or a number.
bool sameKind(const PlistValue* candidate, const PlistValue* shipped)
{
    using T = PlistValue::Type;
    const T c = candidate->type();
    switch (shipped->type()) {
        case T::Integer:
        case T::Real:
            return c == T::Integer || c == T::Real || c == T::Boolean ||
                   (c == T::String && numberInText(candidate->stringValue()));
        case T::Boolean:
            return c == T::Boolean || c == T::Integer || c == T::Real;
        case T::String:
            return c == T::String || c == T::Integer || c == T::Real;
        default:
            return c == shipped->type();
    }
}

// The first place where `candidate` lacks what `shipped` has. The walk
// follows `shipped`, so its depth is the shipped file's whatever the
// candidate holds.
std::string shapeProblem(const PlistValue* candidate, const PlistValue* shipped, const std::string& path)
{
    // Checked before anything is unpacked, so below this point both sides are the same kind of
    // container or both are plain values, which need no further look.
    if (!sameKind(candidate, shipped))
        return stringWithFormat("%s is %s where the game reads %s", path.c_str(), kindName(candidate),
                                kindName(shipped));
    if (PlistDictionary* want =
            shipped->type() == PlistValue::Type::Dictionary ? shipped->dictionaryValue() : nullptr) {
        PlistDictionary* have = candidate->dictionaryValue();
        // Only the shipped keys are walked, so extra keys in the candidate are accepted and
        // ignored.
        for (const std::string& key : want->allKeys()) {
            PlistValue* value = have ? have->objectForKey(key) : nullptr;
            if (!value) return stringWithFormat("%s is missing", joined(path, key).c_str());
            std::string problem = shapeProblem(value, want->objectForKey(key), joined(path, key));
            if (!problem.empty()) return problem;
        }
    } else if (PlistArray* want = shipped->type() == PlistValue::Type::Array ? shipped->arrayValue() : nullptr) {
        PlistArray* have = candidate->arrayValue();
        const std::size_t n = have ? have->count() : 0;
        if (n < want->count())
            return stringWithFormat("%s has %zu entries where the game reads %zu", path.c_str(), n, want->count());
        // An empty shipped array gives no model to compare entries with, and count() - 1 below
        // would wrap around.
        if (want->count() == 0) return {};
        // A longer array is allowed, and its extra entries are held to the last shipped one. With
        // 3 shipped entries and 5 in the candidate, entries 3 and 4 are both compared with shipped
        // entry 2.
        for (std::size_t i = 0; i < n; ++i) {
            std::string problem =
                shapeProblem(have->objectAtIndex(i), want->objectAtIndex(std::min(i, want->count() - 1)),
                             stringWithFormat("%s[%zu]", path.c_str(), i));
            if (!problem.empty()) return problem;
        }
    }
    return {};
}

// Every value at the range's path in `root` with the path it was found at.
void valuesAt(PlistValue* node, std::string_view rest, const std::string& path,
              std::vector<std::pair<PlistValue*, std::string>>& out)
{
    const std::size_t slash = rest.find('/');
    const std::string component(rest.substr(0, slash));
    const std::string_view after = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    auto visit = [&](PlistValue* child, const std::string& where) {
        // A missing key is skipped, so an absent path yields no values rather than an error.
        if (!child) return;
        if (after.empty())
            out.emplace_back(child, where);
        else
            valuesAt(child, after, where, out);
    };
    // A plain value met before the path ends matches neither branch and adds nothing; nor does an
    // array met by a named component, since arrays are entered only through "*".
    if (PlistDictionary* dict = node->type() == PlistValue::Type::Dictionary ? node->dictionaryValue() : nullptr) {
        if (component == "*")
            for (const std::string& key : dict->allKeys()) visit(dict->objectForKey(key), joined(path, key));
        else
            visit(dict->objectForKey(component), joined(path, component));
    } else if (PlistArray* array = node->type() == PlistValue::Type::Array ? node->arrayValue() : nullptr) {
        if (component == "*")
            for (std::size_t i = 0; i < array->count(); ++i)
                visit(array->objectAtIndex(i), stringWithFormat("%s[%zu]", path.c_str(), i));
    }
}

}  // namespace

std::span<const ConfigRange> configurationRanges()
{
    return kRanges;
}

std::vector<std::pair<PlistValue*, std::string>> configurationValuesAt(const PlistDictionary* configuration,
                                                                       const ConfigRange& range)
{
    std::vector<std::pair<PlistValue*, std::string>> found;
    if (!configuration) return found;
    // Wrapping the dictionary lets the walk start from a PlistValue like any other node. The
    // const_cast only satisfies the wrapper's parameter; the walk reads and changes nothing. The
    // results are raw pointers that hold no reference, so the configuration must outlive their
    // use.
    RefPtr<PlistValue> root(PlistValue::valueWithDictionary(const_cast<PlistDictionary*>(configuration)));
    valuesAt(root.get(), range.path, "", found);
    return found;
}

// `dict` must be the dictionary that directly holds the key, since the lookup goes one level deep;
// the range's full path serves only the log line.
int cfgBounded(const PlistDictionary* dict, const ConfigRange& range)
{
    const std::string key(range.key());
    checkKey(dict, key);
    PlistValue* value = dict ? dict->objectForKey(key) : nullptr;
    // A missing key reads as 0, as in cfgInt, when the range allows 0, and as the shipped number
    // otherwise. With a range of 1 to 10 and 5 shipped it gives 5; with 0 to 10 it gives 0. No
    // refusal is logged for it.
    if (!value) return range.min <= 0 && range.max >= 0 ? 0 : range.shipped;
    std::string why;
    if (const std::optional<long long> n = rangedValue(value, range, why)) return static_cast<int>(*n);
    logRefusal(range.path, why, std::to_string(range.shipped));
    return range.shipped;
}

float cfgBoundedReal(const PlistDictionary* dict, const ConfigRealRange& range)
{
    const std::string key(range.key());
    checkKey(dict, key);
    PlistValue* value = dict ? dict->objectForKey(key) : nullptr;
    if (!value) return range.min <= 0 && range.max >= 0 ? 0.0f : static_cast<float>(range.shipped);
    std::string why;
    // Integers are converted here because realOf refuses them.
    const std::optional<double> number = value->type() == PlistValue::Type::Integer
                                             ? std::optional<double>(static_cast<double>(value->int64Value()))
                                             : realOf(value, why);
    // Compared as read, before the cut to a float (3e38 is a float, far out of range).
    if (number && std::isfinite(*number) && *number >= range.min && *number <= range.max)
        return static_cast<float>(*number);
    // When there was a number, the range is what refused it; when there was none, realOf has
    // already filled in the reason.
    if (number) why = stringWithFormat("%.17g is outside %g to %g", *number, range.min, range.max);
    logRefusal(range.path, why, stringWithFormat("%g", range.shipped));
    return static_cast<float>(range.shipped);
}

// Returns the first problem found, or an empty string when the candidate is acceptable. The checks
// run from coarse to fine: sections, then shape against the shipped file, then ranges. The
// sections are tested on their own because `shipped` may be null, and the shape comparison is then
// skipped.
std::string configurationProblem(const PlistDictionary* candidate, const PlistDictionary* shipped)
{
    if (!candidate) return "it is not a dictionary";
    for (const char* section : kSectionNames) {
        PlistValue* value = candidate->objectForKey(section);
        if (!value) return stringWithFormat("it has no section %s", section);
        if (value->type() != PlistValue::Type::Dictionary)
            return stringWithFormat("its section %s is %s, not a dictionary", section, kindName(value));
    }
    RefPtr<PlistValue> root(PlistValue::valueWithDictionary(const_cast<PlistDictionary*>(candidate)));
    if (shipped) {
        RefPtr<PlistValue> want(PlistValue::valueWithDictionary(const_cast<PlistDictionary*>(shipped)));
        std::string problem = shapeProblem(root.get(), want.get(), "");
        if (!problem.empty()) return problem;
    }
    for (const ConfigRange& range : kRanges) {
        // One range can match many values through "*", and each must pass. A path that matches
        // nothing passes here; the shape check is what reports keys missing against the shipped
        // file.
        for (const auto& [value, where] : configurationValuesAt(candidate, range)) {
            std::string why;
            if (!rangedValue(value, range, why)) return where + ": " + why;
        }
    }
    return {};
}

std::string configurationFileProblem(const std::vector<uint8_t>& bytes, const PlistDictionary* shipped)
{
    // The size is tested before parsing, so oversized bytes never reach the property-list reader.
    if (bytes.size() > kMaxConfigurationBytes)
        return stringWithFormat("it is %zu bytes, over the %llu-byte cap", bytes.size(),
                                static_cast<unsigned long long>(kMaxConfigurationBytes));
    PlistDictionary* candidate = host::readPlistDictionary(bytes, "configuration");
    if (!candidate) return "it is not a property-list dictionary";
    return configurationProblem(candidate, shipped);
}

const char* configSectionName(ConfigSection section)
{
    const auto index = static_cast<std::size_t>(section);
    // An index past the table gives an empty name; a negative value becomes a huge index in the
    // cast and ends the same way.
    return index < kConfigSectionCount ? kSectionNames[index] : "";
}

ConfigSections loadConfigurationSections()
{
    // Must come before any section is remembered. It releases the previous load's dictionaries and
    // lets a value refused before be logged again for the new configuration.
    forgetConfigurationPaths();
    ConfigSections sections;
    const std::string name = "configuration.plist";
    const std::string encrypted = name + ".aaa";
    // Location 1 is the bundle and 0, used below, the documents folder. The encrypted copy comes
    // first, the plain one only when that yields no dictionary.
    PlistDictionary* shipped = EncryptedFileManager::readEncryptedDictionaryFileName(encrypted, 1);
    if (!shipped) shipped = EncryptedFileManager::loadPlistFromResourceBundle(name);
    PlistDictionary* file = shipped;
    std::string override;
    PlistDictionary* candidate = nullptr;
    // A documents copy that cannot be read as a dictionary at all is
    // damaged: it is set aside with one line, as every damaged documents file
    // is, so that no later launch meets it again. (One over its cap is
    // already set aside unread.)
    auto setAsideWhenDamaged = [](const std::string& fileName, PlistDictionary* read) {
        // Existence is tested again after the read, because the read itself may already have moved
        // the file; only one still in place is set aside here.
        if (!read && EncryptedFileManager::doesFileExistInDocuments(fileName))
            EncryptedFileManager::moveDamagedFileAside(fileName);
        return read;
    };
    if (EncryptedFileManager::doesFileExistInDocuments(encrypted)) {
        override = encrypted;
        candidate = setAsideWhenDamaged(encrypted, EncryptedFileManager::readEncryptedDictionaryFileName(encrypted, 0));
    }
    // The plain copy is tried when the encrypted one is absent or unreadable. An encrypted copy
    // that reads as a dictionary but fails the checks below does not lead here: the bundle's
    // configuration is used instead.
    if (!candidate && EncryptedFileManager::doesFileExistInDocuments(name)) {
        override = name;
        candidate = setAsideWhenDamaged(name, EncryptedFileManager::loadPlistFromDocuments(name));
    }
    if (candidate) {
        // A copy refused here is well formed but unsuitable, so it stays in the documents folder
        // and is checked again at the next load. When the bundle has no configuration, `shipped`
        // is null and only sections and ranges are checked; a refusal then leaves no file at all.
        const std::string problem = configurationProblem(candidate, shipped);
        if (problem.empty())
            file = candidate;
        else
            CCLog("configuration: the documents folder's %s is not used (%s); the bundle's is", override.c_str(),
                  problem.c_str());
    }
    const bool strict = strictConfigurationChecks();
    if (!file && strict) CCLog("configuration: missing configuration.plist");
    for (std::size_t i = 0; i < kConfigSectionCount; ++i) {
        // Without a file, or without this section, the entry is null. The cfg readers accept a
        // null dictionary and return their fallback values.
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
    // Read from the environment on each call, and only the exact text "1" turns the checks on.
    const char* value = std::getenv("SKARVEL_STRICT_CONFIG");
    return value && std::strcmp(value, "1") == 0;
}

void forgetConfigurationPaths()
{
    knownDictionaries().clear();
    loggedRefusals().clear();
}

// Does no range check and logs no refusal; a key with a ConfigRange goes through cfgBounded
// instead.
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
    // An infinity or NaN reads as 0, so it cannot spread through a caller's arithmetic.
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
    // Nothing is remembered for the array's entries, so a dictionary taken from it gets no
    // missing-key lines in strict mode.
    return dict ? dict->arrayForKey(key) : nullptr;
}
