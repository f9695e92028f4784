#pragma once

#include "CGGeometry.h"
#include "Object.h"

#include <array>
#include <cstdint>
#include <string>

// Character codes a bitmap font can describe: 0 to 2047.
inline constexpr uint32_t kCCBMFontMaxChars = 2048;

// One character of a bitmap font: its rectangle in pixels of the page image,
// where to draw it relative to the pen and the line's top, and how far the
// pen then moves.
struct _BMFontDef {
    uint32_t charID = 0;
    CGRect rect;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
    int32_t xAdvance = 0;
};

struct _BMFontPadding {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct _KerningHashElement;

// A parsed ".fnt" text file (one page). Files come from the bundle and may be
// damaged: every check fails the load with a log line naming the file (the
// configuration is then refused), never an assertion, and nothing is read or
// written outside the 2048 character slots.
class CCBMFontConfiguration : public Object {
public:
    CCBMFontConfiguration();
    ~CCBMFontConfiguration() override;

    // Held by the release pool; nullptr when the file cannot be read or is
    // refused.
    template <std::derived_from<CCBMFontConfiguration> T>
    static T* configurationWithFNTFile(const std::string& fntFile)
    {
        return made<T>([&](T* c) { return c->initWithFNTfile(fntFile); });
    }
    bool initWithFNTfile(const std::string& fntFile);

    // The character's definition (all zero for codes the file does not
    // define); codes from 2048 up have none.
    const _BMFontDef* fontDef(uint32_t code) const
    {
        return code < kCCBMFontMaxChars ? &BMFontArray_[code] : nullptr;
    }
    uint32_t commonHeight() const { return commonHeight_; }
    const _BMFontPadding& padding() const { return padding_; }
    // Full path of the page image; empty until a page line names one.
    const std::string& atlasName() const { return atlasName_; }

    // The kerning amount of a pair (0 when none); the first line that gives
    // a pair wins over later ones.
    int kerningAmount(uint16_t first, uint16_t second) const;
    bool hasKerning() const { return kerningDictionary_ != nullptr; }
    unsigned kerningCount() const;

    // Parses every line; false (logged) when the file is refused.
    bool parseConfigFile(const std::string& fntFile);
    // Per line kind; each returns false when the line makes the file unusable.
    bool parseCommonArguments(const std::string& line);
    bool parseImageFileName(const std::string& line, const std::string& fntFile);
    // False when the line's code is outside 0 to 2047 (the line is skipped).
    bool parseCharacterDefinition(const std::string& line, _BMFontDef* characterDefinition);
    void parseKerningCapacity(const std::string& line);
    void parseKerningEntry(const std::string& line);
    void parseInfoArguments(const std::string& line);
    void purgeKerningDictionary();

    std::string description() const;

private:
    std::array<_BMFontDef, kCCBMFontMaxChars> BMFontArray_{};
    uint32_t commonHeight_ = 0;
    _BMFontPadding padding_;
    std::string atlasName_;
    _KerningHashElement* kerningDictionary_ = nullptr;  // owned, with its elements

    std::string fullPath_;  // the .fnt file's own path, for messages and page names
};

// The class-wide cache of parsed files, by the name the caller gave: the
// cached configuration, or a new one parsed and stored (nullptr when the file
// is refused; nothing is stored then).
CCBMFontConfiguration* FNTConfigLoadFile(const std::string& fntFile);
// Empties the cache (the director's purge and `end`); configurations that
// labels still hold live on with them.
void FNTConfigRemoveCache();
