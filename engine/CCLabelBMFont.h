#pragma once

#include "CCBMFontConfiguration.h"
#include "CCLabelProtocol.h"
#include "CCProtocols.h"
#include "CCSpriteBatchNode.h"
#include "RefPtr.h"

#include <cstdint>
#include <string>

// Text drawn with a bitmap font: a batch node over the font's page image with
// one sprite per character of the string (tag = the character's index).
// Changing the string reuses the sprites already made; those beyond the
// string stay as hidden children.
class CCLabelBMFont : public CCSpriteBatchNode, public CCLabelProtocol, public CCRGBAProtocol {
public:
    CCLabelBMFont() = default;
    ~CCLabelBMFont() override;

    // Held by the release pool; nullptr when the font file or its page
    // cannot be loaded.
    template <std::derived_from<CCLabelBMFont> T>
    static T* labelWithString(const std::string& string, const std::string& fntFile)
    {
        return made<T>([&](T* l) { return l->initWithString(string, fntFile); });
    }
    template <std::derived_from<CCLabelBMFont> T>
    static T* bitmapFontAtlasWithString(const std::string& string, const std::string& fntFile)
    {
        return labelWithString<T>(string, fntFile);
    }
    bool initWithString(const std::string& string, const std::string& fntFile);

    // Empties the class-wide cache of parsed font files.
    static void purgeCachedData();

    void setString(const std::string& string) override;
    std::string string() const override { return string_; }
    void setCString(const char* string) override { setString(string ? string : ""); }

    // The pair's kerning amount; 0 without a table or pair.
    int kerningAmountForFirst(uint16_t first, uint16_t second) const;
    // Lays the string out (reusing character sprites).
    void createFontChars();

    ccColor3B color() const override { return color_; }
    void setColor(ccColor3B color) override;
    GLubyte opacity() const override { return opacity_; }
    void setOpacity(GLubyte opacity) override;
    void setOpacityModifyRGB(bool modify) override;
    bool doesOpacityModifyRGB() const override { return opacityModifyRGB_; }

    void setAnchorPoint(CGPoint anchorPoint) override;

    CCBMFontConfiguration* configuration() const { return configuration_; }

protected:
    std::string string_;
    RefPtr<CCBMFontConfiguration> configuration_;  // retained
    GLubyte opacity_ = 255;
    ccColor3B color_ = ccWHITE;
    bool opacityModifyRGB_ = false;
};

// The cached configuration of a font file (parsed on first use).
CCBMFontConfiguration* fntConfigurationForFile(const std::string& fntFile);
