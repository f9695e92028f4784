/*
 * Draws one map layer from a single texture atlas and keeps three records in step: tiles_ holds a
 * GID per cell, atlasIndexArray_ holds the cell number of each quad in ascending order, and the
 * atlas holds the quads in that same order. initWithTilesetInfo comes first, then setupTiles
 * appends a quad for each non-empty cell by way of one scratch sprite. Later changes enter through
 * setTileGID, which removes, inserts or rewrites a quad, while tileAt attaches a real sprite to a
 * quad that already exists. A change to one record without the others makes later lookups hit the
 * wrong cell.
 */
#include "CCTMXLayer.h"

#include "Assert.h"
#include "CCTexture2D.h"
#include "CCTextureAtlas.h"
#include "CCTextureCache.h"
#include "ContentScaleFactor.h"
#include "Log.h"
#include "PlistValue.h"

#include <algorithm>
#include <cstdlib>

CCTMXLayer::~CCTMXLayer()
{
    // Freeing null does nothing, so this also holds after releaseMap and after an init that
    // returned false before taking the buffer.
    std::free(tiles_);
}

bool CCTMXLayer::initWithTilesetInfo(CCTMXTilesetInfo* tilesetInfo, CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo)
{
    CCAssert(layerInfo != nullptr && mapInfo != nullptr, "TMXLayer: layer and map records are required");
    const CGSize size = layerInfo->layerSize();
    // Refused before any member is set, so the matching assertion in calculateLayerOffset is not
    // reached from here.
    if (mapInfo->orientation() == CCTMXOrientationHex && !CGPointEqualToPoint(layerInfo->offset(), CGPointZero)) {
        CCLog("offset for hexagonal map not implemented yet (layer \"%s\")", layerInfo->name().c_str());
        return false;
    }

    CCTexture2D* texture = nullptr;
    // Without a tile set the batch node starts with a null texture, and setupTiles later returns
    // true with no quads built.
    if (tilesetInfo) {
        texture = CCTextureCache::sharedTextureCache()->addImage(tilesetInfo->sourceImage());
        if (!texture) {
            CCLog("TMX: the tile-set image \"%s\" of layer \"%s\" cannot be loaded", tilesetInfo->sourceImage().c_str(),
                  layerInfo->name().c_str());
            return false;
        }
    }

    // About a third of the cells hold tiles; the atlas grows when more do
    // (up to what its 16-bit indices address).
    const double cells = static_cast<double>(size.width) * size.height;
    // A 100 x 100 layer starts with 10000 * 0.35 + 1 = 3501 quads. The + 1 keeps an empty layer
    // from asking for zero, and the cap is applied as a double, before the narrowing cast.
    const unsigned capacity =
        static_cast<unsigned>(std::min<double>(cells * 0.35 + 1, kCCTextureAtlasMaxQuads));
    if (!CCSpriteBatchNode::initWithTexture(texture, capacity)) return false;

    layerName_ = layerInfo->name();
    layerSize_ = size;
    // The buffer itself is taken, not a copy, and only after the last early return. On failure it
    // therefore still belongs to the layer record.
    tiles_ = layerInfo->tiles();
    minGID_ = layerInfo->minGID();
    maxGID_ = layerInfo->maxGID();
    opacity_ = layerInfo->opacity();
    properties_ = layerInfo->properties() ? layerInfo->properties()->copy() : PlistDictionary::dictionary();
    tileset_ = tilesetInfo;
    mapTileSize_ = mapInfo->tileSize();
    layerOrientation_ = mapInfo->orientation();

    // calculateLayerOffset reads mapTileSize_ and layerOrientation_, so both must be assigned
    // above this call.
    setPositionInPixels(calculateLayerOffset(layerInfo->offset()));
    atlasIndexArray_ = std::make_unique<std::vector<uint32_t>>();
    // Room for every cell avoids reallocation while setupTiles appends. Layers of a million cells
    // or more start small and grow; the reserve affects speed only.
    atlasIndexArray_->reserve(cells > 0 && cells < 1e6 ? static_cast<std::size_t>(cells) : 1);
    setContentSizeInPixels(CGSizeMake(layerSize_.width * mapTileSize_.width, layerSize_.height * mapTileSize_.height));
    useAutomaticVertexZ_ = false;
    vertexZvalue_ = 0;
    alphaFuncValue_ = 0;
    return true;
}

void CCTMXLayer::releaseMap()
{
    std::free(tiles_);
    // The null pointers are what checkedCell tests to detect a released map, and they keep the
    // destructor from freeing the buffer twice.
    tiles_ = nullptr;
    atlasIndexArray_.reset();
}

bool CCTMXLayer::setupTiles()
{
    if (CCTexture2D* texture = this->texture()) {
        // The tile set derives its column count from the image width, so the size must be known
        // before the first rectForGID. Nearest sampling, set next, keeps neighbouring tiles of the
        // sheet from bleeding in at the edges.
        if (tileset_) tileset_->setImageSize(texture->contentSizeInPixels());
        texture->setAliasTexParameters();
    }

    // Has to run before any quad is made, because vertexZForPos reads the flags it sets for each
    // tile.
    parseInternalProperties();
    if (useAutomaticVertexZ_ && layerOrientation_ != CCTMXOrientationOrtho && layerOrientation_ != CCTMXOrientationIso) {
        CCLog("%s (layer \"%s\")", layerOrientation_ == CCTMXOrientationHex ? "TMX Hexa zOrder not supported" : "TMX invalid value",
              layerName_.c_str());
        return false;
    }

    const unsigned w = static_cast<unsigned>(layerSize_.width);
    const unsigned h = static_cast<unsigned>(layerSize_.height);
    if (!tiles_ || !tileset_) return true;  // nothing to draw

    // Every non-empty cell is one quad, and one atlas addresses only so many.
    unsigned used = 0;
    // The comparison adds 1 for each non-empty cell. Counting ahead of the build means a refused
    // layer leaves the atlas untouched.
    for (unsigned z = 0; z < w * h; ++z) used += tiles_[z] != 0;
    if (used > kCCTextureAtlasMaxQuads) {
        CCLog("TMX: layer \"%s\" has %u tiles, more than one layer draws (%u)", layerName_.c_str(), used,
              kCCTextureAtlasMaxQuads);
        return false;
    }
    // Only the cells of the layer's own tile set can be drawn from its texture.
    for (unsigned z = 0; z < w * h; ++z) {
        const uint32_t gid = tiles_[z];
        if (gid == 0) continue;
        minGID_ = std::min(minGID_, gid);
        maxGID_ = std::max(maxGID_, gid);
    }
    // With firstGid 65, a layer holding GIDs 3 and 70 is refused, because its minimum of 3 lies
    // below the set.
    if (!(maxGID_ >= tileset_->firstGid() && minGID_ >= tileset_->firstGid())) {
        CCLog("TMX: Only 1 tilset per layer is supported (layer \"%s\")", layerName_.c_str());
        return false;
    }

    // Row by row, left to right, gives rising cell numbers. appendTileForGID depends on this,
    // since it puts each new entry at the end of the sorted index.
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            const uint32_t gid = tiles_[x + y * w];
            if (gid != 0) appendTileForGID(gid, CGPointMake(static_cast<float>(x), static_cast<float>(y)));
        }
    }
    return true;
}

PlistValue* CCTMXLayer::propertyNamed(const std::string& name) const
{
    return properties_ ? properties_->objectForKey(name) : nullptr;
}

void CCTMXLayer::parseInternalProperties()
{
    // The word "automatic" gives each cell its own depth; another value is read as one integer
    // depth shared by the whole layer.
    if (PlistValue* vertexZ = propertyNamed("cc_vertexz")) {
        if (vertexZ->stringValue() == "automatic")
            useAutomaticVertexZ_ = true;
        else
            vertexZvalue_ = vertexZ->intValue();
    }
    // Without the property the threshold is 0, so the GL_GREATER test in draw discards only fully
    // transparent fragments.
    PlistValue* alpha = propertyNamed("cc_alpha_func");
    alphaFuncValue_ = alpha ? alpha->floatValue() : 0.0f;
}

// In a layer 10 cells wide, cell (3, 2) gives 3 + 2 * 10 = 23. Fractions are cut off, so the
// result is a valid index into tiles_ once the assertions hold.
unsigned CCTMXLayer::checkedCell(CGPoint pos)
{
    CCAssert(pos.x < layerSize_.width && pos.y < layerSize_.height && pos.x >= 0 && pos.y >= 0,
             "TMXLayer: invalid position");
    CCAssert(tiles_ && atlasIndexArray_, "TMXLayer: the tiles map has been released");
    return static_cast<unsigned>(static_cast<int>(pos.x) + static_cast<int>(pos.y) * static_cast<int>(layerSize_.width));
}

uint32_t CCTMXLayer::tileGIDAt(CGPoint pos)
{
    return tiles_[checkedCell(pos)];
}

CGRect CCTMXLayer::rectForGID(uint32_t gid) const
{
    return tileset_ ? tileset_->rectForGID(gid) : CGRectZero;
}

CCSprite* CCTMXLayer::tileAt(CGPoint pos)
{
    const unsigned z = checkedCell(pos);
    const uint32_t gid = tiles_[z];
    if (gid == 0) return nullptr;

    // The tag of a tile sprite is its cell number, which is how a second request finds the sprite
    // made by the first.
    if (auto* existing = static_cast<CCSprite*>(getChildByTag(static_cast<int>(z)))) return existing;

    auto* tile = new CCSprite;
    // hold takes its own reference and the creation reference is given up. After it goes out of
    // scope the sprite lives on as a child of the batch node.
    RefPtr<CCSprite> hold(tile);
    tile->release();
    tile->initWithBatchNodeRectInPixels(this, rectForGID(gid));
    tile->setPositionInPixels(positionAt(pos));
    tile->setVertexZ(static_cast<float>(vertexZForPos(pos)));
    tile->setAnchorPoint(CGPointZero);
    tile->setOpacity(opacity_);
    // The cell already has a quad, so the sprite is tied to that slot instead of adding another
    // one; the cell index stays as it is.
    addSpriteWithoutQuad(tile, atlasIndexForExistantZ(z), static_cast<int>(z));
    return tile;
}

// The append, insert and update paths share this one sprite, so the pointer they return describes
// their tile only until the next of these calls. The position is not checked here; setTileGID does
// so through checkedCell.
CCSprite* CCTMXLayer::prepareReusedTile(uint32_t gid, CGPoint pos, unsigned& z)
{
    const CGRect rect = rectForGID(gid);
    z = static_cast<unsigned>(static_cast<int>(pos.x) + static_cast<int>(pos.y) * static_cast<int>(layerSize_.width));
    if (!reusedTile_) reusedTile_ = autoreleased(new CCSprite);
    reusedTile_->initWithBatchNodeRectInPixels(this, rect);
    reusedTile_->setPositionInPixels(positionAt(pos));
    reusedTile_->setVertexZ(static_cast<float>(vertexZForPos(pos)));
    reusedTile_->setAnchorPoint(CGPointZero);
    reusedTile_->setOpacity(opacity_);
    return reusedTile_;
}

// Valid only when the new cell number is higher than those already stored, as in the setupTiles
// loop. It leaves tiles_ alone because the GID was read from there.
CCSprite* CCTMXLayer::appendTileForGID(uint32_t gid, CGPoint pos)
{
    unsigned z = 0;
    CCSprite* tile = prepareReusedTile(gid, pos, z);
    const unsigned index = static_cast<unsigned>(atlasIndexArray_->size());
    addQuadFromSprite(tile, index);
    atlasIndexArray_->push_back(z);
    return tile;
}

// With quads for cells 0, 4 and 9, adding cell 6 takes index 2, the index array becomes 0, 4, 6,
// 9, and a sprite on cell 9 moves from slot 2 to slot 3.
CCSprite* CCTMXLayer::insertTileForGID(uint32_t gid, CGPoint pos)
{
    unsigned z = 0;
    CCSprite* tile = prepareReusedTile(gid, pos, z);
    const unsigned index = atlasIndexForNewZ(z);
    addQuadFromSprite(tile, index);
    atlasIndexArray_->insert(atlasIndexArray_->begin() + index, z);
    // The tile sprites behind the new quad moved up with their quads.
    if (children_) {
        for (Object* object : *children_) {
            auto* child = static_cast<CCSprite*>(object);
            // The scratch sprite is not among the children, so a child found at this index is the
            // one that was pushed back and has to move as well.
            if (child->atlasIndex() >= index) child->setAtlasIndex(child->atlasIndex() + 1);
        }
    }
    tiles_[z] = gid;
    return tile;
}

// Replaces the picture of a cell that already has a quad but no sprite. The slot and cell number
// stay the same, so the index array needs no change.
CCSprite* CCTMXLayer::updateTileForGID(uint32_t gid, CGPoint pos)
{
    unsigned z = 0;
    CCSprite* tile = prepareReusedTile(gid, pos, z);
    const unsigned index = atlasIndexForExistantZ(z);
    tile->setAtlasIndex(index);
    tile->setDirty(true);
    tile->updateTransform();
    tiles_[z] = gid;
    return tile;
}

// Binary search, so it relies on the ascending order of the index array. For entries 0, 4, 9 and z
// = 4 it returns 1; an empty or unknown cell trips the assertion.
unsigned CCTMXLayer::atlasIndexForExistantZ(unsigned z)
{
    const std::vector<uint32_t>& entries = *atlasIndexArray_;
    const auto it = std::lower_bound(entries.begin(), entries.end(), z);
    CCAssert(it != entries.end() && *it == z, "TMX atlas index not found. Shall not happen");
    return static_cast<unsigned>(it - entries.begin());
}

// Returns the slot of the first entry above z, or the size when there is none, so inserting there
// keeps the array sorted.
unsigned CCTMXLayer::atlasIndexForNewZ(unsigned z)
{
    const std::vector<uint32_t>& entries = *atlasIndexArray_;
    unsigned i = 0;
    for (; i < entries.size(); ++i)
        if (entries[i] > z) break;
    return i;
}

void CCTMXLayer::setTileGID(uint32_t gid, CGPoint pos)
{
    const unsigned z = checkedCell(pos);
    // Zero clears the cell and needs no tile set; another GID must not lie below the first one of
    // the layer's set.
    CCAssert(gid == 0 || (tileset_ && gid >= tileset_->firstGid()), "TMXLayer: invalid gid");

    const uint32_t current = tiles_[z];
    if (current == gid) return;
    if (gid == 0) {
        removeTileAt(pos);
    } else if (current == 0) {
        insertTileForGID(gid, pos);
    } else if (auto* sprite = static_cast<CCSprite*>(getChildByTag(static_cast<int>(z)))) {
        // The sprite owns the look of this quad, so the change goes through it. Rewriting the quad
        // by way of the scratch sprite would leave this one with the old rectangle.
        const CGRect rect = rectForGID(gid);
        sprite->setTextureRectInPixels(rect, false, rect.size);
        tiles_[z] = gid;
    } else {
        updateTileForGID(gid, pos);
    }
}

void CCTMXLayer::addChild(CCNode*, int, int)
{
    CCAssert(false, "addChild: is not supported on CCTMXLayer. Instead use setTileGID:at:/tileAt:");
}

void CCTMXLayer::checkChildOfSprite(CCSprite*, CCSprite*)
{
    CCAssert(false, "addChild: is not supported on CCTMXLayer. Instead use setTileGID:at:/tileAt:");
}

// The batch node's version takes the tile out (emptying its cell) and adds
// it again, which the layer refuses: the tile would be lost.
void CCTMXLayer::reorderChild(CCNode* child, int z)
{
    CCAssert(child != nullptr, "Child must be non-nil");
    CCAssert(children_ && children_->containsObject(child), "Child doesn't belong to Sprite");
    // Asking for the order the child already has changes nothing and is let through.
    if (z == child->zOrder()) return;
    CCAssert(false, "reorderChild: is not supported on CCTMXLayer. Instead use setTileGID:at:/tileAt:");
}

void CCTMXLayer::removeChild(CCNode* child, bool cleanup)
{
    if (!child) return;
    CCAssert(children_ && children_->containsObject(child), "Tile does not belong to TMXLayer");
    CCAssert(tiles_ && atlasIndexArray_, "TMXLayer: the tiles map has been released");
    auto* sprite = static_cast<CCSprite*>(child);
    const unsigned i = sprite->atlasIndex();
    CCAssert(i < atlasIndexArray_->size(), "TMX atlas index not found. Shall not happen");
    // The sprite's atlas index leads to the cell number, so the cell must be cleared before the
    // entry is erased. The qualified call below avoids coming back into this override.
    tiles_[(*atlasIndexArray_)[i]] = 0;
    atlasIndexArray_->erase(atlasIndexArray_->begin() + i);
    CCSpriteBatchNode::removeChild(sprite, cleanup);
}

// The batch node's version drops every quad, including those of cells that
// have no sprite, and would leave the cell index naming quads that are gone.
void CCTMXLayer::removeAllChildrenWithCleanup(bool cleanup)
{
    if (!children_) return;
    for (const RefPtr<Object>& object : children_->getNSArray()) {
        auto* child = static_cast<CCNode*>(object.get());
        // A callback earlier in the walk may already have taken it away.
        if (child->parent() == this) removeChild(child, cleanup);
    }
}

void CCTMXLayer::removeTileAt(CGPoint pos)
{
    const unsigned z = checkedCell(pos);
    if (tiles_[z] == 0) return;

    // The slot has to be looked up while the cell still has its entry in the index array.
    const unsigned i = atlasIndexForExistantZ(z);
    tiles_[z] = 0;
    atlasIndexArray_->erase(atlasIndexArray_->begin() + i);

    if (CCNode* sprite = getChildByTag(static_cast<int>(z))) {
        // The base version is called directly because the cell and its entry are already gone;
        // this class's removeChild would erase a second entry.
        CCSpriteBatchNode::removeChild(sprite, true);
    } else {
        // No sprite stands for this quad, so the slots of the sprites behind it are corrected by
        // hand: after quad 2 goes, a sprite at 3 moves to 2.
        textureAtlas_->removeQuadAtIndex(i);
        if (children_) {
            for (Object* object : *children_) {
                auto* child = static_cast<CCSprite*>(object);
                if (child->atlasIndex() >= i) child->setAtlasIndex(child->atlasIndex() - 1);
            }
        }
    }
}

// Map rows count downwards while layer pixels count upwards, hence the minus signs. With 32 x 32
// tiles an orthogonal offset of (2, 3) becomes (64, -96).
CGPoint CCTMXLayer::calculateLayerOffset(CGPoint offset)
{
    const float tw = mapTileSize_.width, th = mapTileSize_.height;
    switch (layerOrientation_) {
    case CCTMXOrientationOrtho: return CGPointMake(offset.x * tw, -offset.y * th);
    case CCTMXOrientationIso: return CGPointMake(tw / 2 * (offset.x - offset.y), th / 2 * (-offset.x - offset.y));
    case CCTMXOrientationHex:
        CCAssert(CGPointEqualToPoint(offset, CGPointZero), "offset for hexagonal map not implemented yet");
        return CGPointZero;
    default: return CGPointZero;
    }
}

CGPoint CCTMXLayer::positionAt(CGPoint pos)
{
    switch (layerOrientation_) {
    case CCTMXOrientationOrtho: return positionForOrthoAt(pos);
    case CCTMXOrientationIso: return positionForIsoAt(pos);
    case CCTMXOrientationHex: return positionForHexAt(pos);
    default: return CGPointZero;
    }
}

// In a layer 10 rows high with 32-pixel tiles, row 0 lands at y = 288 and row 9 at y = 0.
CGPoint CCTMXLayer::positionForOrthoAt(CGPoint pos)
{
    return CGPointMake(pos.x * mapTileSize_.width, (layerSize_.height - pos.y - 1) * mapTileSize_.height);
}

// For 10 x 10 cells of 64 x 32, cell (0, 0) lies at (288, 288), the top of the diamond, and cell
// (9, 9) at (288, 0), its bottom.
CGPoint CCTMXLayer::positionForIsoAt(CGPoint pos)
{
    const float tw = mapTileSize_.width, th = mapTileSize_.height;
    return CGPointMake(tw / 2 * (layerSize_.width + pos.x - pos.y - 1),
                       th / 2 * ((layerSize_.height * 2 - pos.x - pos.y) - 2));
}

CGPoint CCTMXLayer::positionForHexAt(CGPoint pos)
{
    // Odd columns sit half a cell lower.
    const float diffY = (static_cast<int>(pos.x) % 2 == 1) ? -mapTileSize_.height / 2 : 0;
    // Neighbouring columns overlap by a quarter of a tile, so with 40-pixel tiles column 1 starts
    // at 30.
    return CGPointMake(pos.x * mapTileSize_.width * 3 / 4,
                       (layerSize_.height - pos.y - 1) * mapTileSize_.height + diffY);
}

// Depth rises towards the bottom of the map. For 10 x 10 cells, isometric runs from -20 at (0, 0)
// to -2 at (9, 9), and orthogonal from -10 in row 0 to -1 in row 9.
int CCTMXLayer::vertexZForPos(CGPoint pos)
{
    if (!useAutomaticVertexZ_) return vertexZvalue_;
    switch (layerOrientation_) {
    case CCTMXOrientationIso: {
        const unsigned maxVal = static_cast<unsigned>(layerSize_.width + layerSize_.height);
        return static_cast<int>(-(static_cast<float>(maxVal) - (pos.x + pos.y)));
    }
    case CCTMXOrientationOrtho: return static_cast<int>(-(layerSize_.height - pos.y));
    case CCTMXOrientationHex: CCAssert(false, "TMX Hexa zOrder not supported"); return 0;
    default: CCAssert(false, "TMX invalid value"); return 0;
    }
}

void CCTMXLayer::draw()
{
    // With tiles at different depths, transparent fragments would otherwise still write depth and
    // hide tiles behind them. The test is switched off afterwards so it does not affect later
    // drawing.
    if (useAutomaticVertexZ_) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, alphaFuncValue_);
    }
    CCSpriteBatchNode::draw();
    if (useAutomaticVertexZ_) glDisable(GL_ALPHA_TEST);
}
