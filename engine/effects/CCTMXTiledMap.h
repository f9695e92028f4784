#pragma once

#include "CCArray.h"
#include "CCNode.h"
#include "CCTMXMapInfo.h"
#include "RefPtr.h"

#include <cstdint>
#include <string>

class CCTMXLayer;
class CCTMXObjectGroup;

// A tile map read from a TMX file: one CCTMXLayer child per visible layer
// of the file (z order and tag counting the built layers from 0), the
// file's object groups and properties.
class CCTMXTiledMap : public CCNode {
public:
    CCTMXTiledMap() = default;
    ~CCTMXTiledMap() override;

    // Held by the release pool; nullptr (with the reason logged) when the
    // file cannot be used.
    template <std::derived_from<CCTMXTiledMap> T>
    static T* tiledMapWithTMXFile(const std::string& tmxFile)
    {
        return made<T>([&](T* m) { return m->initWithTMXFile(tmxFile); });
    }
    bool initWithTMXFile(const std::string& tmxFile);

    // The first layer child of that name, or nullptr.
    CCTMXLayer* layerNamed(const std::string& layerName) const;
    // The first object group of that name, or nullptr.
    CCTMXObjectGroup* objectGroupNamed(const std::string& groupName) const;
    CCTMXObjectGroup* groupNamed(const std::string& groupName) const { return objectGroupNamed(groupName); }
    // The map property's value, or nullptr.
    PlistValue* propertyNamed(const std::string& name) const;
    // The tile's properties, or nullptr.
    PlistDictionary* propertiesForGID(uint32_t gid) const;

    CGSize mapSize() const { return mapSize_; }
    CGSize tileSize() const { return tileSize_; }
    int mapOrientation() const { return mapOrientation_; }
    CCArray* objectGroups() const { return objectGroups_; }
    void setObjectGroups(CCArray* groups) { objectGroups_ = groups; }
    PlistDictionary* properties() const { return properties_; }
    void setProperties(PlistDictionary* properties) { properties_ = properties; }

    // The building steps.
    CCTMXLayer* parseLayer(CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo);
    CCTMXTilesetInfo* tilesetForLayer(CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo);

protected:
    CGSize mapSize_;
    CGSize tileSize_;
    int mapOrientation_ = CCTMXOrientationOrtho;
    RefPtr<CCArray> objectGroups_;
    RefPtr<PlistDictionary> properties_;
    CCTMXTileProperties tileProperties_;
};
