/*
 * Parses a bitmap font's text description into a character table, a kerning hash and the path of
 * its page image. FNTConfigLoadFile looks in a process-wide cache first and otherwise builds a
 * configuration, which reads the whole file and picks a parser for a line by its prefix. Those
 * parsers take values by position, not by key name, so the order of fields in a line matters. Bad
 * common or page lines end the load, while a character with an unusable code is skipped. Kerning
 * elements are allocated by hand and freed by purgeKerningDictionary.
 */
#include "CCBMFontConfiguration.h"

#include "CCConfiguration.h"
#include "CCFileUtils.h"
#include "ClassName.h"
#include "Log.h"
#include "RefPtr.h"

#include <uthash.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <vector>

// One kerning pair in the hash table, keyed by first << 16 | second.
struct _KerningHashElement {
    // Holds the bytes uthash hashes and compares; it must not change while the element is in the
    // table.
    uint32_t key;
    int amount;
    UT_hash_handle hh;
};

namespace {

// The mask keeps the second code out of the first one's bits: 65 and 86 give 65 * 65536 + 86 =
// 4259926.
uint32_t kerningKey(uint32_t first, uint32_t second) { return (first << 16) | (second & 0xFFFF); }

// The leading whole number of a piece ("32 base" gives 32; no number gives
// 0), clamped to the int range.
long long leadingNumber(const std::string& piece)
{
    const char* begin = piece.c_str();
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(begin, &end, 10);
    if (end == begin) return 0;
    // strtoll stops at the long long limits on overflow, so an overlong number also ends up at
    // INT_MAX or INT_MIN and fits the later int32_t casts.
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return v;
}

// The values of a line in order: the pieces after each "=" but the first.
std::vector<long long> lineValues(const std::string& line)
{
    std::vector<long long> values;
    std::size_t eq = line.find('=');
    while (eq != std::string::npos) {
        const std::size_t next = line.find('=', eq + 1);
        // A piece runs up to the next "=", so it may also hold the next key, which leadingNumber
        // ignores: "char id=65 x=10 y=20" gives 65, 10, 20.
        values.push_back(leadingNumber(line.substr(eq + 1, next == std::string::npos ? std::string::npos : next - eq - 1)));
        eq = next;
    }
    return values;
}

// A missing value reads as 0, so a short line needs no length check by the callers.
long long valueAt(const std::vector<long long>& values, std::size_t i) { return i < values.size() ? values[i] : 0; }

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::map<std::string, RefPtr<CCBMFontConfiguration>>& configurations()
{
    static std::map<std::string, RefPtr<CCBMFontConfiguration>> cache;
    return cache;
}

}  // namespace

CCBMFontConfiguration* FNTConfigLoadFile(const std::string& fntFile)
{
    auto& cache = configurations();
    // The key is the name as given, so two spellings of one path are parsed and stored separately.
    if (auto it = cache.find(fntFile); it != cache.end()) return it->second.get();
    CCBMFontConfiguration* configuration = CCBMFontConfiguration::configurationWithFNTFile<CCBMFontConfiguration>(fntFile);
    // The stored RefPtr keeps the configuration alive once the release pool lets go of it.
    if (configuration) cache[fntFile] = configuration;
    return configuration;
}

void FNTConfigRemoveCache()
{
    // Moved out first: a configuration's destruction must not find the cache
    // half emptied.
    auto doomed = std::move(configurations());
    // A moved-from map is valid but its contents are unspecified; this makes sure it is empty.
    configurations().clear();
    doomed.clear();
}

CCBMFontConfiguration::CCBMFontConfiguration() = default;

CCBMFontConfiguration::~CCBMFontConfiguration() { purgeKerningDictionary(); }

bool CCBMFontConfiguration::initWithFNTfile(const std::string& fntFile)
{
    // parseKerningEntry keeps a pair it already has, so pairs from an earlier load would win over
    // the new file's.
    purgeKerningDictionary();
    return parseConfigFile(fntFile);
}

bool CCBMFontConfiguration::parseConfigFile(const std::string& fntFile)
{
    // Set before any parsing, because the parsers log it and parseImageFileName resolves the page
    // beside it.
    fullPath_ = CCFileUtils::fullPathFromRelativePath(fntFile);
    std::vector<uint8_t> bytes;
    if (ccReadWholeFile(fullPath_, bytes) < 0) {
        CCLog("CCBMFontConfiguration: cannot read the font file %s", fntFile.c_str());
        return false;
    }
    const std::string text(bytes.begin(), bytes.end());

    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Files with CRLF line ends leave the carriage return on the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();

        if (startsWith(line, "info face")) {
            // Nothing of the info line is used.
        } else if (startsWith(line, "common lineHeight")) {
            if (!parseCommonArguments(line)) return false;
        } else if (startsWith(line, "page id")) {
            if (!parseImageFileName(line, fntFile)) return false;
        } else if (startsWith(line, "chars c")) {
            // The count is not needed: codes index the table directly.
        } else if (startsWith(line, "char")) {
            // The "chars c" test has to come before this one: "chars count=95" also starts with
            // "char" and would overwrite character 95 with an empty definition.
            _BMFontDef definition;
            if (parseCharacterDefinition(line, &definition)) BMFontArray_[definition.charID] = definition;
        } else if (startsWith(line, "kernings count")) {
            parseKerningCapacity(line);
        } else if (startsWith(line, "kerning first")) {
            parseKerningEntry(line);
        }
    }
    return true;
}

bool CCBMFontConfiguration::parseCommonArguments(const std::string& line)
{
    // lineHeight, base, scaleW, scaleH, pages, packed
    const std::vector<long long> v = lineValues(line);
    const long long height = valueAt(v, 0);
    // A negative height becomes 0 instead of wrapping to a huge unsigned value.
    commonHeight_ = height > 0 ? static_cast<uint32_t>(height) : 0;
    const long long maxSize = CCConfiguration::sharedConfiguration()->maxTextureSize();
    if (valueAt(v, 2) > maxSize || valueAt(v, 3) > maxSize) {
        CCLog("CCLabelBMFont: page can't be larger than supported (%s)", fullPath_.c_str());
        return false;
    }
    // A line without a page count reads as 0 and is refused as well.
    if (valueAt(v, 4) != 1) {
        CCLog("CCBitfontAtlas: only supports 1 page (%s)", fullPath_.c_str());
        return false;
    }
    return true;
}

bool CCBMFontConfiguration::parseImageFileName(const std::string& line, const std::string& fntFile)
{
    // page id=0 file="name.png": the id, then the name between quotes.
    const std::vector<long long> v = lineValues(line);
    if (valueAt(v, 0) != 0) {
        CCLog("XXX: BitmapFontAtlas only supports 1 page (%s)", fullPath_.c_str());
        return false;
    }
    // Steps to the second "=", the one before the file name; a line lacking it, or either quote,
    // carries npos down to the check below.
    std::size_t eq = line.find('=');
    if (eq != std::string::npos) eq = line.find('=', eq + 1);
    const std::size_t open = eq == std::string::npos ? std::string::npos : line.find('"', eq + 1);
    const std::size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
    if (close == std::string::npos || close == open + 1) {
        CCLog("BitmapFontAtlas file could not be found (%s)", fullPath_.c_str());
        return false;
    }
    const std::string name = line.substr(open + 1, close - open - 1);
    // The page lies beside the .fnt file; a name that would leave its folder
    // is refused.
    atlasName_ = CCFileUtils::fullPathFromDataFileName(name, fullPath_);
    if (atlasName_.empty()) {
        CCLog("BitmapFontAtlas file could not be found (%s names \"%s\")", fntFile.c_str(), name.c_str());
        return false;
    }
    return true;
}

bool CCBMFontConfiguration::parseCharacterDefinition(const std::string& line, _BMFontDef* characterDefinition)
{
    // id, x, y, width, height, xoffset, yoffset, xadvance (page, chnl unread)
    const std::vector<long long> v = lineValues(line);
    const long long id = valueAt(v, 0);
    // Tested while still signed and wide, because the code will index BMFontArray_; 2048 is the
    // first one refused.
    if (id < 0 || id >= static_cast<long long>(kCCBMFontMaxChars)) {
        CCLog("BitmpaFontAtlas: CharID bigger than supported: %lld in %s (skipped)", id, fullPath_.c_str());
        return false;
    }
    characterDefinition->charID = static_cast<uint32_t>(id);
    characterDefinition->rect = CGRectMake(static_cast<float>(valueAt(v, 1)), static_cast<float>(valueAt(v, 2)),
                                           static_cast<float>(valueAt(v, 3)), static_cast<float>(valueAt(v, 4)));
    characterDefinition->xOffset = static_cast<int32_t>(valueAt(v, 5));
    characterDefinition->yOffset = static_cast<int32_t>(valueAt(v, 6));
    characterDefinition->xAdvance = static_cast<int32_t>(valueAt(v, 7));
    return true;
}

// The announced count is not needed, since uthash enlarges its table as elements are added.
void CCBMFontConfiguration::parseKerningCapacity(const std::string&) {}

void CCBMFontConfiguration::parseKerningEntry(const std::string& line)
{
    // first, second, amount
    const std::vector<long long> v = lineValues(line);
    const uint32_t key = kerningKey(static_cast<uint32_t>(valueAt(v, 0)), static_cast<uint32_t>(valueAt(v, 1)));
    _KerningHashElement* found = nullptr;
    // The lookup hashes the raw key bytes, so the size given here and in HASH_ADD must match.
    HASH_FIND(hh, kerningDictionary_, &key, sizeof(key), found);
    if (found) return;  // the first line for a pair stands
    // Plain C memory, to be paired with the free in purgeKerningDictionary.
    auto* element = static_cast<_KerningHashElement*>(std::calloc(1, sizeof(_KerningHashElement)));
    if (!element) return;
    element->key = key;
    element->amount = static_cast<int>(valueAt(v, 2));
    // Here "key" names the struct field, not the local variable; the macro also sets
    // kerningDictionary_ when this is the first element.
    HASH_ADD(hh, kerningDictionary_, key, sizeof(element->key), element);
}

void CCBMFontConfiguration::parseInfoArguments(const std::string& line)
{
    // The eleventh piece (ten skipped): padding as top,right,bottom,left.
    std::size_t eq = std::string::npos;
    std::size_t pos = 0;
    for (int i = 0; i < 10; ++i) {
        eq = line.find('=', pos);
        if (eq == std::string::npos) return;
        pos = eq + 1;
    }
    const std::size_t next = line.find('=', pos);
    const std::string piece = line.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    int32_t values[4] = {};
    std::size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        values[i] = static_cast<int32_t>(leadingNumber(piece.substr(from)));
        from = piece.find(',', from);
        if (from == std::string::npos) break;
        ++from;
    }
    padding_.top = values[0];
    padding_.right = values[1];
    padding_.bottom = values[2];
    padding_.left = values[3];
}

int CCBMFontConfiguration::kerningAmount(uint16_t first, uint16_t second) const
{
    if (!kerningDictionary_) return 0;
    const uint32_t key = kerningKey(first, second);
    _KerningHashElement* found = nullptr;
    HASH_FIND(hh, kerningDictionary_, &key, sizeof(key), found);
    return found ? found->amount : 0;
}

unsigned CCBMFontConfiguration::kerningCount() const
{
    return kerningDictionary_ ? HASH_COUNT(kerningDictionary_) : 0;
}

void CCBMFontConfiguration::purgeKerningDictionary()
{
    _KerningHashElement* element = nullptr;
    _KerningHashElement* tmp = nullptr;
    // HASH_ITER fetches the next element into tmp beforehand, so the current one can be freed
    // inside the loop.
    HASH_ITER(hh, kerningDictionary_, element, tmp)
    {
        // Unlinking uses the element's own handle, so it must come before the free.
        HASH_DEL(kerningDictionary_, element);
        std::free(element);
    }
    // hasKerning() and kerningAmount() take null to mean no pairs.
    kerningDictionary_ = nullptr;
}

std::string CCBMFontConfiguration::description() const
{
    return stringWithFormat("<%s = %08lX | Kernings:%u | Image = %s>", classNameOf(this).c_str(),
                            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)), kerningCount(),
                            atlasName_.c_str());
}
