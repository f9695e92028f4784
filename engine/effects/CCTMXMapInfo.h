#pragma once

#include "CCArray.h"
#include "CGGeometry.h"
#include "Object.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "RefPtr.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Map orientations as TMX files name them.
enum {
    CCTMXOrientationOrtho = 0,
    CCTMXOrientationHex = 1,
    CCTMXOrientationIso = 2,
};

// Properties of single tiles, by GID.
using CCTMXTileProperties = std::map<uint32_t, RefPtr<PlistDictionary>>;

// One tile set: which GIDs it owns and where each tile lies in its image.
class CCTMXTilesetInfo : public Object {
public:
    CCTMXTilesetInfo();
    ~CCTMXTilesetInfo() override;

    // The tile's rectangle in pixels of the image. A GID below the first one
    // and an image too narrow for one tile give a zero rectangle.
    CGRect rectForGID(uint32_t gid) const;

    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    uint32_t firstGid() const { return firstGid_; }
    void setFirstGid(uint32_t gid) { firstGid_ = gid; }
    CGSize tileSize() const { return tileSize_; }
    void setTileSize(CGSize size) { tileSize_ = size; }
    uint32_t spacing() const { return spacing_; }
    void setSpacing(uint32_t spacing) { spacing_ = spacing; }
    uint32_t margin() const { return margin_; }
    void setMargin(uint32_t margin) { margin_ = margin; }
    const std::string& sourceImage() const { return sourceImage_; }
    void setSourceImage(const std::string& path) { sourceImage_ = path; }
    CGSize imageSize() const { return imageSize_; }
    void setImageSize(CGSize size) { imageSize_ = size; }

protected:
    std::string name_;
    uint32_t firstGid_ = 0;
    CGSize tileSize_;
    uint32_t spacing_ = 0;
    uint32_t margin_ = 0;
    std::string sourceImage_;
    CGSize imageSize_;
};

// One layer as read: its size and its decoded tiles (width x height GIDs,
// row after row from the top).
class CCTMXLayerInfo : public Object {
public:
    CCTMXLayerInfo();
    ~CCTMXLayerInfo() override;

    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    CGSize layerSize() const { return layerSize_; }
    void setLayerSize(CGSize size) { layerSize_ = size; }
    // layerSize width x height GIDs (from malloc), or nullptr.
    uint32_t* tiles() const { return tiles_; }
    // Takes the buffer; one the record owns is freed first.
    void setTiles(uint32_t* tiles);
    bool visible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    uint8_t opacity() const { return opacity_; }
    void setOpacity(uint8_t opacity) { opacity_ = opacity; }
    // Whether the record frees the tiles when it goes; the layer built from
    // it takes them over and sets false.
    bool ownTiles() const { return ownTiles_; }
    void setOwnTiles(bool own) { ownTiles_ = own; }
    uint32_t minGID() const { return minGID_; }
    void setMinGID(uint32_t gid) { minGID_ = gid; }
    uint32_t maxGID() const { return maxGID_; }
    void setMaxGID(uint32_t gid) { maxGID_ = gid; }
    PlistDictionary* properties() const { return properties_; }
    void setProperties(PlistDictionary* properties) { properties_ = properties; }
    CGPoint offset() const { return offset_; }
    void setOffset(CGPoint offset) { offset_ = offset; }

protected:
    std::string name_;
    CGSize layerSize_;
    uint32_t* tiles_ = nullptr;
    bool visible_ = false;
    uint8_t opacity_ = 0;
    bool ownTiles_ = true;
    uint32_t minGID_ = 100000;
    uint32_t maxGID_ = 0;
    RefPtr<PlistDictionary> properties_;
    CGPoint offset_;
};

// Reads a TMX file into plain records. The file is outside input: anything
// it gets wrong makes the reader fail with a logged message (the factory
// returns nullptr) rather than stop the program or read out of bounds.
class CCTMXMapInfo : public Object {
public:
    // How deep external tile-set files may name further files.
    static constexpr int kMaxFileDepth = 4;

    CCTMXMapInfo();
    ~CCTMXMapInfo() override;

    // Held by the release pool; nullptr when the file cannot be used.
    template <std::derived_from<CCTMXMapInfo> T>
    static T* formatWithTMXFile(const std::string& tmxFile)
    {
        return made<T>([&](T* i) { return i->initWithTMXFile(tmxFile); });
    }
    bool initWithTMXFile(const std::string& tmxFile);
    // Reads a map file (resolved as a resource) into the records; false,
    // with the reason logged, when it cannot be used.
    bool parseXMLFile(const std::string& xmlFilename);

    // Why the last read failed (empty after a successful one).
    const std::string& error() const { return error_; }

    int orientation() const { return orientation_; }
    void setOrientation(int orientation) { orientation_ = orientation; }
    CGSize mapSize() const { return mapSize_; }
    void setMapSize(CGSize size) { mapSize_ = size; }
    CGSize tileSize() const { return tileSize_; }
    void setTileSize(CGSize size) { tileSize_ = size; }
    // CCTMXLayerInfo records in file order.
    CCArray* layers() const { return layers_; }
    void setLayers(CCArray* layers) { layers_ = layers; }
    // CCTMXTilesetInfo records in file order.
    CCArray* tilesets() const { return tilesets_; }
    void setTilesets(CCArray* tilesets) { tilesets_ = tilesets; }
    const std::string& filename() const { return filename_; }
    void setFilename(const std::string& filename) { filename_ = filename; }
    // CCTMXObjectGroup records in file order.
    CCArray* objectGroups() const { return objectGroups_; }
    void setObjectGroups(CCArray* groups) { objectGroups_ = groups; }
    PlistDictionary* properties() const { return properties_; }
    void setProperties(PlistDictionary* properties) { properties_ = properties; }
    const CCTMXTileProperties& tileProperties() const { return tileProperties_; }
    void setTileProperties(const CCTMXTileProperties& properties) { tileProperties_ = properties; }

    // The XML parser's events (called by the parser; public for it only).
    void didStartElement(const std::string& name, const char** attributes);
    void didEndElement(const std::string& name);
    void foundCharacters(const char* text, int length);

private:
    enum Parent { kNone = 0, kMap = 1, kLayer = 2, kObjectGroup = 3, kObject = 4, kTile = 5 };
    enum LayerAttrib { kAttribNone = 1, kAttribBase64 = 2, kAttribGzip = 4 };

    // Parses one file (the map or an external tile set) with a parser of its own.
    bool parseOneFile(const std::string& fullPath, const std::string& shownName);
    // Records the first reason for refusing the file and stops parsing.
    void fail(std::string reason);
    // Refuses a feature of the format this reader does not have, naming the
    // map file and the layer (nullptr for the whole map):
    // `lead: "file" layer "name": what is not supported`.
    void refuseUnsupported(const char* lead, const CCTMXLayerInfo* layer, const std::string& what);
    bool failed() const { return !error_.empty(); }
    void finishData();
    bool checkLayersHaveTiles();

    std::string currentString_;
    bool storingCharacters_ = false;
    int layerAttribs_ = kAttribNone;
    int parentElement_ = kNone;
    uint32_t parentGID_ = 0;
    std::string filename_;
    int orientation_ = CCTMXOrientationOrtho;
    CGSize mapSize_;
    CGSize tileSize_;
    RefPtr<CCArray> layers_;
    RefPtr<CCArray> tilesets_;
    RefPtr<CCArray> objectGroups_;
    RefPtr<PlistDictionary> properties_;
    CCTMXTileProperties tileProperties_;

    // The map file's full path: names inside the file resolve beside it.
    std::string mapPath_;
    // Canonical paths of the files being read, outermost first (cycle check).
    std::vector<std::string> fileStack_;
    // The parser of the innermost file, to stop it on failure.
    void* parser_ = nullptr;
    std::string error_;
    bool dataOwnerFound_ = false;  // the open data element has a layer
    // The first GID that the map's element gives an external tile set whose
    // file has none, while that file is read (0 when not given).
    uint32_t externalFirstGid_ = 0;
    bool flipsNoted_ = false;  // flipped tiles logged for this read
    bool infinite_ = false;    // the map says it is infinite (its layers are chunks)
};
