#pragma once

#include "CCAtlasNode.h"
#include "ImageTGA.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "RefPtr.h"
#include "ccTypes.h"

#include <string>

// The older, simpler tile map: an atlas node laid out by a 24-bit TGA image
// used as the map, one pixel per cell (from the bottom-left), its red byte
// the number of the tile shown there (0: empty). Every non-empty cell is
// one quad of the atlas.
class CCTileMapAtlas : public CCAtlasNode {
public:
    CCTileMapAtlas() = default;
    ~CCTileMapAtlas() override;

    // Held by the release pool; nullptr when the tile image cannot be used.
    // A map that does not load raises the "TileMapAtlasLoadTGA" EngineException.
    template <std::derived_from<CCTileMapAtlas> T>
    static T* tileMapAtlasWithTileFile(const std::string& tile, const std::string& mapFile, int tileWidth,
                                       int tileHeight)
    {
        return made<T>([&](T* t) { return t->initWithTileFile(tile, mapFile, tileWidth, tileHeight); });
    }
    bool initWithTileFile(const std::string& tile, const std::string& mapFile, int tileWidth, int tileHeight);

    // The cell's red, green and blue bytes.
    ccColor3B tileAt(ccGridSize position) const;
    // Changes a non-empty cell (an empty cell has no quad and stays empty).
    void setTile(ccColor3B tile, ccGridSize position);
    // Frees the map and the position dictionary; the quads keep drawing.
    void releaseMap();

    sImageTGA* tgaInfo() const { return tgaInfo_; }
    int itemsToRender() const { return itemsToRender_; }

    // The building steps.
    void loadTGAfile(const std::string& file);
    void calculateItemsToRender();
    void updateAtlasValues() override;
    void updateAtlasValueAt(ccGridSize position, ccColor3B value, unsigned index);

protected:
    void checkPosition(ccGridSize position) const;
    const uint8_t* cellAt(ccGridSize position) const;

    sImageTGA* tgaInfo_ = nullptr;  // owned
    RefPtr<PlistDictionary> posToAtlasIndex_;
    int itemsToRender_ = 0;
};
