#pragma once

#include "CCLabelProtocol.h"
#include "CCSprite.h"
#include "RefPtr.h"

#include <string>

// A sprite whose texture is its text rendered with a named font (white on
// transparent, tinted by the sprite's colour). Every setString of another
// text renders the whole text again into a new texture: for texts that
// change rarely.
class CCLabelTTF : public CCSprite, public CCLabelProtocol {
public:
    CCLabelTTF() = default;
    ~CCLabelTTF() override;

    // Held by the release pool. A font nobody knows still gives a label: it
    // has no texture and draws nothing.
    template <std::derived_from<CCLabelTTF> T>
    static T* labelWithString(const std::string& string, const CGSize& dimensions, int alignment,
                              const std::string& fontName, float fontSize)
    {
        return made<T>([&](T* l) { return l->initWithString(string, dimensions, alignment, fontName, fontSize); });
    }
    template <std::derived_from<CCLabelTTF> T>
    static T* labelWithString(const std::string& string, const std::string& fontName, float fontSize)
    {
        return made<T>([&](T* l) { return l->initWithString(string, fontName, fontSize); });
    }

    // Dimensions and size in points; the text wraps at words inside a box of
    // `dimensions` (zero: the box is the text's measured size, centred),
    // lines placed by `alignment` (0 left, 1 centre, 2 right).
    bool initWithString(const std::string& string, const CGSize& dimensions, int alignment,
                        const std::string& fontName, float fontSize);
    bool initWithString(const std::string& string, const std::string& fontName, float fontSize);
    // Refused: the assertion "CCLabelTTF: Init not supported. Use initWithString".
    bool init() override;

    void setString(const std::string& string) override;
    std::string string() const override { return string_; }

    std::string description() const override;

    const std::string& fontName() const { return fontName_; }
    float fontSize() const { return fontSize_; }
    CGSize dimensions() const { return dimensions_; }
    int alignment() const { return alignment_; }

protected:
    CGSize dimensions_;  // pixels
    int alignment_ = 0;
    std::string fontName_;
    float fontSize_ = 0;  // pixels
    std::string string_;

private:
    // Whether it shows the picture setString made of its text.
    bool showsItsText() const;
    RefPtr<CCTexture2D> textPicture_;
};
