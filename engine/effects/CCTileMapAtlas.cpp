/*
 * Turns a map image into one textured quad per non-empty pixel and lets single cells be changed
 * afterwards. initWithTileFile loads the map, counts the pixels whose red byte is not 0, sizes the
 * atlas by that count, then fills the quads together with a dictionary from "x,y" to quad index.
 * setTile looks a cell up in that dictionary and rewrites its quad, so map bytes, dictionary and
 * quads have to stay in step. Reading or changing cells needs the loaded map, so neither works
 * after releaseMap.
 */
#include "CCTileMapAtlas.h"

#include "Assert.h"
#include "CCFileUtils.h"
#include "CCTexture2D.h"
#include "EngineException.h"
#include "Log.h"

CCTileMapAtlas::~CCTileMapAtlas()
{
    tgaFreeImage(tgaInfo_);
}

bool CCTileMapAtlas::initWithTileFile(const std::string& tile, const std::string& mapFile, int tileWidth, int tileHeight)
{
    // The map is read first: its cell count sizes the atlas.
    loadTGAfile(mapFile);
    calculateItemsToRender();
    // itemsToRender_ must be final here, as it is the number of quads asked of the atlas.
    if (!CCAtlasNode::initWithTileFile(tile, tileWidth, tileHeight, itemsToRender_)) return false;
    // Has to exist before updateAtlasValues, which stores an entry for every quad it fills.
    posToAtlasIndex_ = PlistDictionary::dictionary();
    updateAtlasValues();
    setContentSize(CGSizeMake(static_cast<float>(itemWidth_) * tgaInfo_->imageWidth,
                              static_cast<float>(tgaInfo_->imageHeight) * itemHeight_));
    return true;
}

void CCTileMapAtlas::loadTGAfile(const std::string& file)
{
    CCAssert(!file.empty(), "file must be non-nil");
    const std::string path = CCFileUtils::fullPathFromRelativePath(file);
    tgaFreeImage(tgaInfo_);
    tgaInfo_ = tgaLoadFile(path.c_str());
    // Cells are read three bytes at a time: only 24-bit maps can be used.
    if (!tgaInfo_ || tgaInfo_->loadStatus != TGA_OK || tgaInfo_->bitsPerPixel != 24) {
        // The pointer is cleared before the throw so that the destructor does not free the same
        // image a second time.
        tgaFreeImage(tgaInfo_);
        tgaInfo_ = nullptr;
        throw EngineException("TileMapAtlasLoadTGA", "TileMapAtas cannot load TGA file");
    }
}

void CCTileMapAtlas::calculateItemsToRender()
{
    CCAssert(tgaInfo_ != nullptr, "tgaInfo must be non-nil");
    itemsToRender_ = 0;
    // The test on the red byte must match the one in updateAtlasValues, or the count and the quads
    // filled would differ.
    for (int x = 0; x < tgaInfo_->imageWidth; ++x)
        for (int y = 0; y < tgaInfo_->imageHeight; ++y)
            if (cellAt(ccg(x, y))[0] != 0) ++itemsToRender_;
}

const uint8_t* CCTileMapAtlas::cellAt(ccGridSize position) const
{
    // Rows lie one after another, three bytes a cell: in a map 10 wide, cell (2, 1) starts at byte
    // (2 + 1 * 10) * 3 = 36. No range check is made here; tileAt and setTile call checkPosition
    // first.
    return tgaInfo_->pixelBuffer + (static_cast<std::size_t>(position.x) +
                                    static_cast<std::size_t>(position.y) * static_cast<std::size_t>(tgaInfo_->imageWidth)) * 3;
}

void CCTileMapAtlas::updateAtlasValues()
{
    CCAssert(tgaInfo_ != nullptr, "tgaInfo must be non-nil");
    int total = 0;
    for (int x = 0; x < tgaInfo_->imageWidth; ++x) {
        for (int y = 0; y < tgaInfo_->imageHeight; ++y) {
            // Keeps the index below the count the atlas was sized for; a further non-empty cell
            // would get no quad and no entry.
            if (total >= itemsToRender_) continue;
            const uint8_t* p = cellAt(ccg(x, y));
            if (p[0] == 0) continue;
            updateAtlasValueAt(ccg(x, y), ccc3(p[0], p[1], p[2]), static_cast<unsigned>(total));
            // Quads are numbered column by column in the order they are met, so the index cannot
            // be worked out from x and y and is recorded instead.
            posToAtlasIndex_->setInteger(total, stringWithFormat("%d,%d", x, y));
            ++total;
        }
    }
}

void CCTileMapAtlas::updateAtlasValueAt(ccGridSize pos, ccColor3B value, unsigned index)
{
    // The atlas node refuses tile images without a whole cell across; guarded
    // here too, as nothing can be shown from such an image.
    if (itemsPerRow_ <= 0 || !textureAtlas_ || !textureAtlas_->texture()) return;
    const int x = pos.x, y = pos.y;
    // Tiles are numbered along the rows of the tile image: with 8 per row, red 19 gives row 2,
    // column 3. Since 0 means empty, the image's first tile is never chosen by a map cell.
    const int row = value.r / itemsPerRow_;
    const int col = value.r % itemsPerRow_;

    CCTexture2D* texture = textureAtlas_->texture();
    const float textureWide = static_cast<float>(texture->pixelsWide());
    const float textureHigh = static_cast<float>(texture->pixelsHigh());
    const float left = static_cast<float>(col * itemWidth_) / textureWide;
    const float right = left + static_cast<float>(itemWidth_) / textureWide;
    const float top = static_cast<float>(row * itemHeight_) / textureHigh;
    const float bottom = top + static_cast<float>(itemHeight_) / textureHigh;

    // Starts from a copy of the current quad, so whatever is not set below, such as the corner
    // colours, is kept.
    ccV3F_C4B_T2F_Quad quad = textureAtlas_->quads()[index];
    const float iw = static_cast<float>(itemWidth_), ih = static_cast<float>(itemHeight_);
    quad.bl.vertices = vertex3(x * iw, y * ih, 0);
    quad.br.vertices = vertex3(x * iw + iw, y * ih, 0);
    quad.tl.vertices = vertex3(x * iw, y * ih + ih, 0);
    quad.tr.vertices = vertex3(x * iw + iw, y * ih + ih, 0);
    // Texture rows count downwards while y counts upwards, so the top corners take the smaller t
    // value.
    quad.tl.texCoords = tex2(left, top);
    quad.bl.texCoords = tex2(left, bottom);
    quad.tr.texCoords = tex2(right, top);
    quad.br.texCoords = tex2(right, bottom);
    textureAtlas_->updateQuad(&quad, index);
}

void CCTileMapAtlas::checkPosition(ccGridSize position) const
{
    // Reads the map's size, so callers make sure that tgaInfo_ is set before they call this.
    CCAssert(position.x >= 0 && position.x < tgaInfo_->imageWidth, "Invalid position.x");
    CCAssert(position.y >= 0 && position.y < tgaInfo_->imageHeight, "Invalid position.y");
}

ccColor3B CCTileMapAtlas::tileAt(ccGridSize position) const
{
    CCAssert(tgaInfo_ != nullptr, "tgaInfo must not be nil");
    checkPosition(position);
    const uint8_t* p = cellAt(position);
    return ccc3(p[0], p[1], p[2]);
}

void CCTileMapAtlas::setTile(ccColor3B tile, ccGridSize position)
{
    CCAssert(tgaInfo_ != nullptr, "tgaInfo must not be nil");
    CCAssert(posToAtlasIndex_ != nullptr, "posToAtlasIndex must not be nil");
    checkPosition(position);
    // A red byte of 0 would mark the cell as empty while its quad still exists, and later calls
    // would then skip it.
    CCAssert(tile.r != 0, "R component must be non 0");

    uint8_t* p = const_cast<uint8_t*>(cellAt(position));
    if (p[0] == 0) return;  // an empty cell has no quad
    p[0] = tile.r;
    p[1] = tile.g;
    p[2] = tile.b;
    // Must be spelled exactly like the keys written in updateAtlasValues.
    const std::string key = stringWithFormat("%d,%d", position.x, position.y);
    const unsigned index = posToAtlasIndex_->unsignedIntForKey(key);
    updateAtlasValueAt(position, tile, index);
}

void CCTileMapAtlas::releaseMap()
{
    tgaFreeImage(tgaInfo_);
    tgaInfo_ = nullptr;
    posToAtlasIndex_ = nullptr;
}
