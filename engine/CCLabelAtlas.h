/*
 * Declares a text node that maps each byte of its string to a cell of an image, using the byte's
 * distance from a start character. The factories pass their arguments to the initialiser, and
 * later text changes go through setString, which rebuilds the quads.
 */
#pragma once

#include "CCAtlasNode.h"
#include "CCLabelProtocol.h"

#include <string>

// A fixed-width label whose characters are cells of a character-map image
// laid out in character-code order from a start character.
class CCLabelAtlas : public CCAtlasNode, public CCLabelProtocol {
public:
    // T is the concrete class to create, so subclasses can share this factory.
    template <std::derived_from<CCLabelAtlas> T>
    static T* labelWithString(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
                              char startCharMap)
    {
        return made<T>([&](T* l) { return l->initWithString(text, charMapFile, itemWidth, itemHeight, startCharMap); });
    }
    template <std::derived_from<CCLabelAtlas> T>
    static T* labelAtlasWithString(const std::string& text, const std::string& charMapFile, int itemWidth,
                                   int itemHeight, char startCharMap)
    {
        return labelWithString<T>(text, charMapFile, itemWidth, itemHeight, startCharMap);
    }
    bool initWithString(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
                        char startCharMap);

    void updateAtlasValues() override;
    void setString(const std::string& text) override;
    std::string string() const override { return string_; }
    void draw() override;

    char mapStartChar() const { return mapStartChar_; }

private:
    // May be shorter than the text given to setString, which cuts it to the atlas capacity.
    std::string string_;
    char mapStartChar_ = 0;
};
