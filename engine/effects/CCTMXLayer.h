#pragma once

#include "CCSprite.h"
#include "CCSpriteBatchNode.h"
#include "CCTMXMapInfo.h"
#include "RefPtr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One layer of a tile map: a batch node whose atlas holds one quad per
// non-empty cell, kept in cell order. Cells become sprites only when asked
// for (tileAt), and can be changed, added and removed while drawing goes on.
// Positions are cells as whole-number points; cell (x, y) is number
// z = x + y * width.
class CCTMXLayer : public CCSpriteBatchNode {
public:
    CCTMXLayer() = default;
    ~CCTMXLayer() override;

    // Held by the release pool; nullptr when the layer cannot be built.
    template <std::derived_from<CCTMXLayer> T>
    static T* layerWithTilesetInfo(CCTMXTilesetInfo* tilesetInfo, CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo)
    {
        return made<T>([&](T* l) { return l->initWithTilesetInfo(tilesetInfo, layerInfo, mapInfo); });
    }
    // Takes over the record's tile buffer (the caller sets its ownTiles to
    // false). False, with the reason logged, for a hexagonal layer with an
    // offset or a texture that does not load.
    bool initWithTilesetInfo(CCTMXTilesetInfo* tilesetInfo, CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo);

    // Builds the quads (once, by the map). False, with the reason logged,
    // when the file's layer cannot be drawn: tiles from more than one tile
    // set, more tiles than an atlas holds, automatic vertex z on a map that
    // has none.
    bool setupTiles();

    // Frees the tiles and the index array; the quads keep drawing, but cell
    // queries and changes then fail.
    void releaseMap();

    // The layer property's value, or nullptr.
    PlistValue* propertyNamed(const std::string& name) const;
    void parseInternalProperties();

    // The cell's sprite, made on first request; nullptr for an empty cell.
    CCSprite* tileAt(CGPoint pos);
    // The cell's GID, 0 for an empty cell.
    uint32_t tileGIDAt(CGPoint pos);
    // Changes, adds or removes the cell's tile.
    void setTileGID(uint32_t gid, CGPoint pos);
    void removeTileAt(CGPoint pos);
    // The cell's lower-left corner in pixels of the layer.
    CGPoint positionAt(CGPoint pos);

    // Children come only from tileAt: adding one directly fails.
    void addChild(CCNode* child, int z, int tag) override;
    using CCSpriteBatchNode::addChild;
    // A tile sprite's quad is its cell's, so a tile cannot move to another
    // z order (its slot) nor bring sprites of its own: both are refused.
    void reorderChild(CCNode* child, int z) override;
    void checkChildOfSprite(CCSprite* sprite, CCSprite* child) override;
    void removeChild(CCNode* child, bool cleanup) override;
    // Each tile sprite goes as removeChild takes it (its cell empties); the
    // quads of cells without a sprite stay.
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void draw() override;

    CGSize layerSize() const { return layerSize_; }
    void setLayerSize(CGSize size) { layerSize_ = size; }
    const std::string& layerName() const { return layerName_; }
    void setLayerName(const std::string& name) { layerName_ = name; }
    uint32_t* tiles() const { return tiles_; }
    CCTMXTilesetInfo* tileset() const { return tileset_; }
    void setTileset(CCTMXTilesetInfo* tileset) { tileset_ = tileset; }
    int layerOrientation() const { return layerOrientation_; }
    void setLayerOrientation(int orientation) { layerOrientation_ = orientation; }
    CGSize mapTileSize() const { return mapTileSize_; }
    void setMapTileSize(CGSize size) { mapTileSize_ = size; }
    PlistDictionary* properties() const { return properties_; }
    void setProperties(PlistDictionary* properties) { properties_ = properties; }
    uint32_t minGID() const { return minGID_; }
    uint32_t maxGID() const { return maxGID_; }
    bool useAutomaticVertexZ() const { return useAutomaticVertexZ_; }
    int vertexZvalue() const { return vertexZvalue_; }
    float alphaFuncValue() const { return alphaFuncValue_; }
    // For every quad in atlas order, the number of its cell (empty once released).
    std::vector<uint32_t> atlasIndexArray() const { return atlasIndexArray_ ? *atlasIndexArray_ : std::vector<uint32_t>(); }

    // The building and bookkeeping steps.
    CCSprite* insertTileForGID(uint32_t gid, CGPoint pos);
    CCSprite* updateTileForGID(uint32_t gid, CGPoint pos);
    CCSprite* appendTileForGID(uint32_t gid, CGPoint pos);
    unsigned atlasIndexForExistantZ(unsigned z);
    unsigned atlasIndexForNewZ(unsigned z);
    CGPoint calculateLayerOffset(CGPoint offset);
    CGPoint positionForOrthoAt(CGPoint pos);
    CGPoint positionForIsoAt(CGPoint pos);
    CGPoint positionForHexAt(CGPoint pos);
    int vertexZForPos(CGPoint pos);

protected:
    // The cell's number after the position and release checks.
    unsigned checkedCell(CGPoint pos);
    // The scratch sprite made ready for the cell, before it gives its quad.
    CCSprite* prepareReusedTile(uint32_t gid, CGPoint pos, unsigned& z);
    CGRect rectForGID(uint32_t gid) const;

    RefPtr<CCTMXTilesetInfo> tileset_;
    std::string layerName_;
    CGSize layerSize_;
    CGSize mapTileSize_;
    uint32_t* tiles_ = nullptr;  // owned (malloc)
    int layerOrientation_ = CCTMXOrientationOrtho;
    RefPtr<PlistDictionary> properties_;
    GLubyte opacity_ = 255;
    uint32_t minGID_ = 0;
    uint32_t maxGID_ = 0;
    int vertexZvalue_ = 0;
    bool useAutomaticVertexZ_ = false;
    float alphaFuncValue_ = 0;
    RefPtr<CCSprite> reusedTile_;
    std::unique_ptr<std::vector<uint32_t>> atlasIndexArray_;
};
