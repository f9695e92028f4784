/*
 * Builds a node tree from a TMX file: the reader turns the file into records, and each visible
 * layer record becomes a child node. For each one a tile set is chosen from the GIDs in its cells,
 * then the layer is created, takes over the tile buffer and sets up its tiles. Map-wide data is
 * kept in members, which the lookups at the end search after a successful init.
 */
#include "CCTMXTiledMap.h"

#include "Assert.h"
#include "CCTMXLayer.h"
#include "CCTMXObjectGroup.h"
#include "Log.h"

#include <algorithm>

CCTMXTiledMap::~CCTMXTiledMap() = default;

bool CCTMXTiledMap::initWithTMXFile(const std::string& tmxFile)
{
    CCAssert(!tmxFile.empty(), "TMXTiledMap: tmx file should not bi nil");
    if (!CCNode::init()) return false;
    // The loop below only ever grows this size, so it has to start from zero to end as the largest
    // width and height among the built layers.
    setContentSize(CGSizeZero);

    CCTMXMapInfo* mapInfo = CCTMXMapInfo::formatWithTMXFile<CCTMXMapInfo>(tmxFile);
    if (!mapInfo) return false;  // the reader logged why
    if (mapInfo->tilesets()->count() == 0) {
        CCLog("TMXTiledMap: Map not found. Please check the filename. (%s)", tmxFile.c_str());
        return false;
    }

    mapSize_ = mapInfo->mapSize();
    tileSize_ = mapInfo->tileSize();
    mapOrientation_ = mapInfo->orientation();
    objectGroups_ = mapInfo->objectGroups();
    properties_ = mapInfo->properties();
    tileProperties_ = mapInfo->tileProperties();

    // Counts built layers, not records: with visible, hidden, visible in the file, the two
    // children get 0 and 1 as both z order and tag.
    int idx = 0;
    for (Object* object : *mapInfo->layers()) {
        auto* layerInfo = static_cast<CCTMXLayerInfo*>(object);
        if (!layerInfo->visible()) continue;
        CCTMXLayer* child = parseLayer(layerInfo, mapInfo);
        if (!child) return false;
        CCNode::addChild(child, idx, idx);
        ++idx;

        const CGSize childSize = child->contentSize();
        CGSize size = contentSize();
        size.width = std::max(size.width, childSize.width);
        size.height = std::max(size.height, childSize.height);
        setContentSize(size);
    }
    return true;
}

CCTMXLayer* CCTMXTiledMap::parseLayer(CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo)
{
    CCTMXTilesetInfo* tileset = tilesetForLayer(layerInfo, mapInfo);
    if (!tileset && layerInfo->tiles()) {
        // Cells that no tile set owns: nothing would draw them, and every
        // later query of such a cell would find no quad.
        const uint64_t cells = static_cast<uint64_t>(layerInfo->layerSize().width) *
                               static_cast<uint64_t>(layerInfo->layerSize().height);
        // A layer of zeros passes this scan and is built with a null tile set; a single nonzero
        // cell refuses the map.
        for (uint64_t z = 0; z < cells; ++z) {
            if (layerInfo->tiles()[z] != 0) {
                CCLog("TMX: \"%s\" layer \"%s\": its GIDs lie below every tile set's first GID",
                      mapInfo->filename().c_str(), layerInfo->name().c_str());
                return nullptr;
            }
        }
    }
    CCTMXLayer* layer = CCTMXLayer::layerWithTilesetInfo<CCTMXLayer>(tileset, layerInfo, mapInfo);
    if (!layer) return nullptr;
    // The layer owns the tiles now.
    layerInfo->setOwnTiles(false);
    if (!layer->setupTiles()) return nullptr;
    return layer;
}

CCTMXTilesetInfo* CCTMXTiledMap::tilesetForLayer(CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo)
{
    const uint32_t* tiles = layerInfo->tiles();
    if (!tiles) return nullptr;
    const int w = static_cast<int>(layerInfo->layerSize().width);
    const int h = static_cast<int>(layerInfo->layerSize().height);
    CCArray* tilesets = mapInfo->tilesets();
    // Goes from the last tile set to the first, because a high GID also passes the test of every
    // lower start. With tile sets starting at 1 and 101, a cell of 130 selects the second; a layer
    // holding just 5 and 7 fails against 101 and gets the first.
    for (unsigned t = tilesets->count(); t-- > 0;) {
        auto* tileset = static_cast<CCTMXTilesetInfo*>(tilesets->objectAtIndex(t));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint32_t gid = tiles[x + y * w];
                if (gid != 0 && gid >= tileset->firstGid()) return tileset;
            }
        }
    }
    // A layer whose cells are all empty draws from no tile set.
    return nullptr;
}

CCTMXLayer* CCTMXTiledMap::layerNamed(const std::string& layerName) const
{
    if (!children_) return nullptr;
    for (Object* object : *children_) {
        // Other kinds of child nodes are skipped by the cast. Layers hidden in the file never
        // became children, so they are not found here.
        auto* layer = dynamic_cast<CCTMXLayer*>(object);
        if (layer && layer->layerName() == layerName) return layer;
    }
    return nullptr;
}

CCTMXObjectGroup* CCTMXTiledMap::objectGroupNamed(const std::string& groupName) const
{
    if (!objectGroups_) return nullptr;
    for (Object* object : *objectGroups_) {
        // The cast is unchecked, so an array given to setObjectGroups must hold nothing but
        // CCTMXObjectGroup objects.
        auto* group = static_cast<CCTMXObjectGroup*>(object);
        if (group->groupName() == groupName) return group;
    }
    return nullptr;
}

PlistValue* CCTMXTiledMap::propertyNamed(const std::string& name) const
{
    return properties_ ? properties_->objectForKey(name) : nullptr;
}

PlistDictionary* CCTMXTiledMap::propertiesForGID(uint32_t gid) const
{
    const auto it = tileProperties_.find(gid);
    return it == tileProperties_.end() ? nullptr : it->second.get();
}
