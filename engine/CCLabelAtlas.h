#pragma once

#include "CCAtlasNode.h"
#include "CCLabelProtocol.h"

#include <string>

// A fixed-width label whose characters are cells of a character-map image
// laid out in character-code order from a start character.
class CCLabelAtlas : public CCAtlasNode, public CCLabelProtocol {
public:
    static CCLabelAtlas* labelWithString(const std::string& text, const std::string& charMapFile, int itemWidth,
                                         int itemHeight, char startCharMap);
    static CCLabelAtlas* labelAtlasWithString(const std::string& text, const std::string& charMapFile,
                                              int itemWidth, int itemHeight, char startCharMap);
    bool initWithString(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
                        char startCharMap);

    void updateAtlasValues() override;
    void setString(const std::string& text) override;
    std::string string() const override { return string_; }
    void draw() override;

    char mapStartChar() const { return mapStartChar_; }

private:
    std::string string_;
    char mapStartChar_ = 0;
};
