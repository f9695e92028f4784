/*
 * Reads a TMX map with expat and builds its layer, tile-set, object-group and property records.
 * parseXMLFile starts the run, and parseOneFile drives one expat parser whose handlers feed
 * didStartElement, foundCharacters and didEndElement; an external tile set makes didStartElement
 * call parseOneFile again on the same object. Between handlers, parentElement_ says which record
 * gets the next property, and currentString_ gathers base64 text until finishData turns it into a
 * tile buffer. The first failure is kept in error_ and stops the running parser and then those
 * around it, so parseXMLFile returns false.
 */
#include "CCTMXMapInfo.h"

#include "CCFileUtils.h"
#include "CCTMXObjectGroup.h"
#include "Log.h"
#include "PlistValue.h"
#include "ReleasePool.h"
#include "ZipUtils.h"
#include "base64.h"

#include <expat.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Text collected inside one data element: enough for the largest layer the
// decoder accepts, written as base64 with line breaks.
constexpr std::size_t kMaxDataText = 2 * kCCMaxDecodedBytes;

// Horizontal, vertical and diagonal flip of a cell, in the top bits of its GID.
constexpr uint32_t kFlipBits = 0xE0000000u;

// Expat passes names and values alternately in one array that ends with null, hence the step of
// two. The returned text belongs to expat and lasts only as long as the handler call.
const char* attribute(const char** attributes, const char* name)
{
    for (int i = 0; attributes && attributes[i]; i += 2)
        if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    return nullptr;
}

// Float to int without undefined behaviour: held inside the range, NaN as 0.
int clampToInt(double v)
{
    // NaN compares false with both limits below, so without this test it would reach the cast.
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(v);
}

// An attribute taken as a number: its leading integer, 0 when absent.
int64_t numberAttribute(const char** attributes, const char* name)
{
    const char* value = attribute(attributes, name);
    return value ? plistnumber::int64FromString(value) : 0;
}

// Held inside the range of int instead of wrapping: 3000000000 comes back as 2147483647.
int intAttribute(const char** attributes, const char* name)
{
    const int64_t v = numberAttribute(attributes, name);
    if (v < INT_MIN) return INT_MIN;
    if (v > INT_MAX) return INT_MAX;
    return static_cast<int>(v);
}

double floatAttribute(const char** attributes, const char* name)
{
    const char* value = attribute(attributes, name);
    return value ? plistnumber::doubleFromString(value) : 0.0;
}

// An absent attribute and an empty one look the same here; code that must tell them apart calls
// attribute instead.
std::string stringAttribute(const char** attributes, const char* name)
{
    const char* value = attribute(attributes, name);
    return value ? value : "";
}

// Records are appended when their start tag arrives, so the last one is the element being read or
// the latest one read. The cast is unchecked: T must be the type the array really holds.
template <typename T>
T* lastOf(CCArray* array)
{
    if (!array || array->count() == 0) return nullptr;
    return static_cast<T*>(array->lastObject());
}

// "/maps/a.tmx" gives "/maps", "/a.tmx" gives "/" and a bare "a.tmx" gives ".", so the result can
// be passed to canonicalPath in each case.
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// realpath resolves symbolic links and ".." and returns a malloc buffer, freed here after copying.
// A path that does not exist gives an empty string, which the tile-set branch treats as a refusal.
std::string canonicalPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// Both paths must be canonical. The slash test keeps "/maps2/a.tsx" from counting as inside
// "/maps"; the root folder is handled first because it already ends in a slash.
bool isInsideFolder(const std::string& path, const std::string& folder)
{
    if (folder == "/") return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Expat calls; the handler argument is the parser, its user data the reader.
CCTMXMapInfo* readerOf(void* parser) { return static_cast<CCTMXMapInfo*>(XML_GetUserData(static_cast<XML_Parser>(parser))); }

}  // namespace

// CCTMXTilesetInfo

CCTMXTilesetInfo::CCTMXTilesetInfo() = default;
CCTMXTilesetInfo::~CCTMXTilesetInfo() = default;

// Counts tiles row by row from the top left of the sheet. With firstGid 1, 32 x 32 tiles, margin
// 1, spacing 2 and an image 136 wide there are 4 columns, so GID 7 has index 6, column 2, row 1,
// and its rectangle starts at (69, 35).
CGRect CCTMXTilesetInfo::rectForGID(uint32_t gid) const
{
    // A GID of another (earlier) tile set would wrap to a huge index.
    if (gid < firstGid_) return CGRectZero;
    const uint32_t i = gid - firstGid_;
    const double stepX = static_cast<double>(tileSize_.width) + spacing_;
    const double stepY = static_cast<double>(tileSize_.height) + spacing_;
    // The last column has no gap after it, so one spacing is added back before dividing by the
    // step. Working in double keeps a margin wider than the image from wrapping as an unsigned
    // value would.
    const double columns = (static_cast<double>(imageSize_.width) - 2.0 * margin_ + spacing_) / stepX;
    // An image narrower than one tile (or a zero step) has no whole column.
    if (!std::isfinite(columns) || columns < 1) return CGRectZero;
    // Converting a double beyond the 32-bit range is undefined, so the count is capped before the
    // cast.
    const uint32_t cols = columns >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(columns);
    const double x = margin_ + stepX * (i % cols);
    const double y = margin_ + stepY * (i / cols);
    return CGRectMake(static_cast<float>(x), static_cast<float>(y), tileSize_.width, tileSize_.height);
}

// CCTMXLayerInfo

CCTMXLayerInfo::CCTMXLayerInfo()
{
    // Created up front so that property elements of the layer have a dictionary to go into.
    properties_ = PlistDictionary::dictionary();
}

CCTMXLayerInfo::~CCTMXLayerInfo()
{
    // Whoever takes over the buffer clears ownTiles_, as the layer node's caller must; otherwise
    // both sides would free it.
    if (ownTiles_) std::free(tiles_);
}

void CCTMXLayerInfo::setTiles(uint32_t* tiles)
{
    // Setting the same buffer again must return early, or the next line would free the memory that
    // is about to be kept.
    if (tiles_ == tiles) return;
    if (ownTiles_) std::free(tiles_);
    tiles_ = tiles;
}

// CCTMXMapInfo

CCTMXMapInfo::CCTMXMapInfo()
{
    currentString_.reserve(1024);
    layers_ = CCArray::arrayWithCapacity<CCArray>(4);
    tilesets_ = CCArray::arrayWithCapacity<CCArray>(4);
    objectGroups_ = CCArray::arrayWithCapacity<CCArray>(4);
    properties_ = PlistDictionary::dictionary();
}

CCTMXMapInfo::~CCTMXMapInfo() = default;

bool CCTMXMapInfo::initWithTMXFile(const std::string& tmxFile)
{
    filename_ = tmxFile;
    return parseXMLFile(tmxFile);
}

// The first reason wins, so a follow-up error cannot hide the cause. XML_FALSE makes the stop
// final, but expat may still deliver a few callbacks afterwards, which is why the element handlers
// test failed() on entry.
void CCTMXMapInfo::fail(std::string reason)
{
    if (error_.empty()) error_ = std::move(reason);
    if (parser_) XML_StopParser(static_cast<XML_Parser>(parser_), XML_FALSE);
}

// Passing a null layer makes the message speak of the whole map. With a layer it reads like: TMX:
// "a.tmx" layer "ground": infinite map with chunks is not supported.
void CCTMXMapInfo::refuseUnsupported(const char* lead, const CCTMXLayerInfo* layer, const std::string& what)
{
    std::string where = "\"" + filename_ + "\"";
    if (layer) where += " layer \"" + layer->name() + "\"";
    fail(stringWithFormat("%s: %s: %s is not supported", lead, where.c_str(), what.c_str()));
}

bool CCTMXMapInfo::parseXMLFile(const std::string& xmlFilename)
{
    // The object may parse more than once, so the error and the flags of an earlier run are
    // cleared first. mapPath_ must be set before parsing, because tile-set and image names are
    // resolved against it.
    error_.clear();
    flipsNoted_ = false;
    externalFirstGid_ = 0;
    infinite_ = false;
    mapPath_ = CCFileUtils::fullPathFromRelativePath(xmlFilename);
    fileStack_.clear();
    bool ok = parseOneFile(mapPath_, xmlFilename) && !failed();
    // Can only be judged after the whole file is read, since the data of a layer arrives after its
    // start tag.
    if (ok && !failed()) ok = checkLayersHaveTiles();
    if (!ok) {
        if (error_.empty()) error_ = stringWithFormat("Error parsing file: %s.", xmlFilename.c_str());
        CCLog("%s", error_.c_str());
        return false;
    }
    return true;
}

// Runs once for the map and again, nested inside a handler, for each external tile set. The nested
// run gets its own expat parser but fills the same records.
bool CCTMXMapInfo::parseOneFile(const std::string& fullPath, const std::string& shownName)
{
    std::vector<uint8_t> bytes;
    // XML_Parse takes its length as an int, so a larger file is turned away before the cast below.
    if (ccReadWholeFile(fullPath, bytes) < 0 || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        fail(stringWithFormat("Error parsing file: %s.", shownName.c_str()));
        return false;
    }

    XML_Parser parser = XML_ParserCreate(nullptr);  // no namespace processing
    if (!parser) {
        fail("TMX: out of memory");
        return false;
    }
    // With the parser as handler argument the callbacks no longer receive this object directly;
    // readerOf gets it back from the user data set here.
    XML_SetUserData(parser, this);
    XML_UseParserAsHandlerArg(parser);
    // No DTD-declared entities at all (nothing to expand, nothing external),
    // and no parameter entities or external DTD subsets.
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetEntityDeclHandler(parser, [](void* p, const XML_Char* name, int, const XML_Char*, int, const XML_Char*,
                                        const XML_Char*, const XML_Char*, const XML_Char*) {
        readerOf(p)->fail(stringWithFormat("TMX: entity declarations are not accepted (\"%s\")", name));
    });
    XML_SetElementHandler(
        parser,
        [](void* p, const XML_Char* name, const XML_Char** attributes) {
            CCTMXMapInfo* self = readerOf(p);
            // An exception must not unwind through expat's C frames, so each handler turns it into
            // a recorded failure.
            try {
                self->didStartElement(name, attributes);
            } catch (const std::exception& e) {
                self->fail(stringWithFormat("TMX: %s", e.what()));
            }
        },
        [](void* p, const XML_Char* name) {
            CCTMXMapInfo* self = readerOf(p);
            try {
                self->didEndElement(name);
            } catch (const std::exception& e) {
                self->fail(stringWithFormat("TMX: %s", e.what()));
            }
        });
    // Expat may deliver one run of text in several calls, so the pieces are appended until the
    // element closes.
    XML_SetCharacterDataHandler(parser, [](void* p, const XML_Char* text, int length) {
        CCTMXMapInfo* self = readerOf(p);
        try {
            self->foundCharacters(text, length);
        } catch (const std::exception& e) {
            self->fail(stringWithFormat("TMX: %s", e.what()));
        }
    });

    // fail stops whatever parser_ points to, so it must name the running parser and be put back to
    // the outer one afterwards.
    void* outer = parser_;
    parser_ = parser;
    // Lists the files now open, for the self-inclusion and depth checks. The push comes after the
    // early returns, so it is matched by the pop below.
    fileStack_.push_back(canonicalPath(fullPath));
    const XML_Status status =
        XML_Parse(parser, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), XML_TRUE);
    fileStack_.pop_back();
    parser_ = outer;
    // A parser stopped by fail also reports an error status; only a genuine XML error still needs
    // its message built. It is read here because the parser is freed next.
    if (status != XML_STATUS_OK && !failed()) {
        fail(stringWithFormat("Error parsing file: %s. (%s at line %lu)", shownName.c_str(),
                              XML_ErrorString(XML_GetErrorCode(parser)),
                              static_cast<unsigned long>(XML_GetCurrentLineNumber(parser))));
    }
    XML_ParserFree(parser);
    // parser_ is the outer parser again at this point. A failure inside the tile set stopped only
    // the inner one, so the outer one is stopped here; for the map itself there is normally none.
    if (failed() && parser_) XML_StopParser(static_cast<XML_Parser>(parser_), XML_FALSE);
    return !failed();
}

// A layer that never had a data element gets through the parse unnoticed and would reach the
// drawing code without a buffer.
bool CCTMXMapInfo::checkLayersHaveTiles()
{
    for (Object* item : *layers_) {
        auto* layer = static_cast<CCTMXLayerInfo*>(item);
        if (!layer->tiles()) {
            fail(stringWithFormat("TMX: layer \"%s\" has no tile data", layer->name().c_str()));
            return false;
        }
    }
    return true;
}

void CCTMXMapInfo::didStartElement(const std::string& name, const char** attrs)
{
    if (failed()) return;

    if (name == "map") {
        // "version": any value is accepted.
        const char* orientation = attribute(attrs, "orientation");
        const std::string named = orientation ? orientation : "";
        // A map that names no orientation counts as orthogonal, while an unknown name is refused.
        if (!orientation || named == "orthogonal") {
            orientation_ = CCTMXOrientationOrtho;
        } else if (named == "isometric") {
            orientation_ = CCTMXOrientationIso;
        } else if (named == "hexagonal") {
            orientation_ = CCTMXOrientationHex;
        } else {
            // Drawn as orthogonal it would put every cell in the wrong place.
            refuseUnsupported("TMX", nullptr, named + " orientation");
            return;
        }
        // Remembered for the data elements, which come later and are refused when this is set.
        infinite_ = intAttribute(attrs, "infinite") != 0;
        mapSize_ = CGSizeMake(static_cast<float>(intAttribute(attrs, "width")),
                              static_cast<float>(intAttribute(attrs, "height")));
        tileSize_ = CGSizeMake(static_cast<float>(intAttribute(attrs, "tilewidth")),
                               static_cast<float>(intAttribute(attrs, "tileheight")));
        parentElement_ = kMap;
    } else if (name == "tileset") {
        if (const char* source = attribute(attrs, "source")) {
            // An external tile set, read in place. Its name comes from the
            // file: it must stay inside the map's folder, and no file may
            // name itself (directly or through others).
            const std::string path = CCFileUtils::fullPathFromDataFileName(source, mapPath_);
            const std::string canonical = path.empty() ? std::string() : canonicalPath(path);
            // The folder is that of the map and not of the file being read, so nested tile sets
            // are held to the same limit.
            const std::string mapFolder = canonicalPath(folderOf(mapPath_));
            if (canonical.empty() || mapFolder.empty() || !isInsideFolder(canonical, mapFolder)) {
                fail(stringWithFormat("TMX: the tile-set file \"%s\" must be a file inside the map's folder", source));
                return;
            }
            for (const std::string& open : fileStack_) {
                if (open == canonical) {
                    fail(stringWithFormat("TMX: the tile-set file \"%s\" includes itself", source));
                    return;
                }
            }
            // The map file is on the stack too and counts towards the depth.
            if (static_cast<int>(fileStack_.size()) >= kMaxFileDepth) {
                fail(stringWithFormat("TMX: the tile-set file \"%s\" is nested too deeply", source));
                return;
            }
            // The editor writes the first GID here and never inside the
            // file; the tile set the file makes takes it (unless it has its own).
            const uint32_t outerFirstGid = externalFirstGid_;
            if (attribute(attrs, "firstgid")) externalFirstGid_ = static_cast<uint32_t>(numberAttribute(attrs, "firstgid"));
            // The result needs no test: on failure the call has already recorded the reason and
            // stopped this parser.
            parseOneFile(path, source);
            externalFirstGid_ = outerFirstGid;
        } else {
            auto* tileset = autoreleased(new CCTMXTilesetInfo);
            tileset->setName(stringAttribute(attrs, "name"));
            if (attribute(attrs, "firstgid")) {
                tileset->setFirstGid(static_cast<uint32_t>(numberAttribute(attrs, "firstgid")));
            } else {
                tileset->setFirstGid(externalFirstGid_);
                externalFirstGid_ = 0;  // one tile set per file takes it
            }
            tileset->setSpacing(static_cast<uint32_t>(numberAttribute(attrs, "spacing")));
            tileset->setMargin(static_cast<uint32_t>(numberAttribute(attrs, "margin")));
            tileset->setTileSize(CGSizeMake(static_cast<float>(intAttribute(attrs, "tilewidth")),
                                            static_cast<float>(intAttribute(attrs, "tileheight"))));
            tilesets_->addObject(tileset);
        }
    } else if (name == "image") {
        // An image belongs to the tile set opened last, which is also right after an external
        // file, since its set was appended to the same array.
        auto* tileset = lastOf<CCTMXTilesetInfo>(tilesets_);
        if (!tileset) return;  // before any tile set: ignored
        const std::string source = stringAttribute(attrs, "source");
        // Images are named relative to the map file, also inside an external tile set.
        const std::string path = CCFileUtils::fullPathFromDataFileName(source, mapPath_);
        if (path.empty()) {
            fail(stringWithFormat("TMX: the image name \"%s\" is not accepted", source.c_str()));
            return;
        }
        tileset->setSourceImage(path);
    } else if (name == "tile") {
        auto* tileset = lastOf<CCTMXTilesetInfo>(tilesets_);
        if (!tileset) {
            // Before any tile set: ignored, and so are its properties.
            parentElement_ = kNone;
            return;
        }
        // Tile ids count from 0 within their set. With firstGid 65, id 3 is GID 68, the key under
        // which its properties are kept.
        parentGID_ = tileset->firstGid() + static_cast<uint32_t>(numberAttribute(attrs, "id"));
        // A second tile element with the same id starts again with an empty dictionary.
        tileProperties_[parentGID_] = PlistDictionary::dictionary();
        parentElement_ = kTile;
    } else if (name == "layer") {
        auto* layer = autoreleased(new CCTMXLayerInfo);
        layer->setName(stringAttribute(attrs, "name"));
        layer->setLayerSize(CGSizeMake(static_cast<float>(intAttribute(attrs, "width")),
                                       static_cast<float>(intAttribute(attrs, "height"))));
        const char* visible = attribute(attrs, "visible");
        // Only the exact text "0" hides a layer; a missing attribute or another value leaves it
        // visible.
        layer->setVisible(!(visible && std::strcmp(visible, "0") == 0));
        if (attribute(attrs, "opacity")) {
            // An opacity of 0.5 gives 127.5, cut to 127.
            const int opacity = clampToInt(255.0 * floatAttribute(attrs, "opacity"));
            layer->setOpacity(static_cast<uint8_t>(static_cast<unsigned>(opacity) & 0xFFu));
        } else {
            layer->setOpacity(255);
        }
        // Kept in cells here; CCTMXLayer::calculateLayerOffset turns it into pixels, since the
        // result depends on the orientation.
        layer->setOffset(CGPointMake(static_cast<float>(intAttribute(attrs, "x")),
                                     static_cast<float>(intAttribute(attrs, "y"))));
        // Added on the start tag, not the end tag, so that the property and data elements inside
        // find it through lastOf.
        layers_->addObject(layer);
        parentElement_ = kLayer;
    } else if (name == "objectgroup") {
        auto* group = autoreleased(new CCTMXObjectGroup);
        group->setGroupName(stringAttribute(attrs, "name"));
        // Unlike a layer's offset, this one is stored in pixels. It needs the tile size, which the
        // enclosing map element has already set.
        group->setPositionOffset(CGPointMake(static_cast<float>(intAttribute(attrs, "x")) * tileSize_.width,
                                             static_cast<float>(intAttribute(attrs, "y")) * tileSize_.height));
        objectGroups_->addObject(group);
        parentElement_ = kObjectGroup;
    } else if (name == "data") {
        // Each data element stands on its own attributes: nothing carries
        // over from an earlier layer.
        currentString_.clear();
        storingCharacters_ = false;
        layerAttribs_ = kAttribNone;
        auto* owner = lastOf<CCTMXLayerInfo>(layers_);
        // Kept for the end tag, where finishData must not run for data that had no layer.
        dataOwnerFound_ = owner != nullptr;
        if (!dataOwnerFound_) return;  // before any layer: ignored
        if (infinite_) {
            // Its layers are chunks, whatever their encoding.
            refuseUnsupported("TMX", owner, "infinite map with chunks");
            return;
        }
        const char* encoding = attribute(attrs, "encoding");
        if (encoding && std::strcmp(encoding, "base64") == 0) {
            layerAttribs_ |= kAttribBase64;
            // Text is gathered only for base64 data; elsewhere foundCharacters drops it.
            storingCharacters_ = true;
            const char* compression = attribute(attrs, "compression");
            if (compression) {
                if (std::strcmp(compression, "gzip") == 0) {
                    layerAttribs_ |= kAttribGzip;
                } else {
                    refuseUnsupported("TMX: unsupported compression method", owner,
                                      std::string(compression) + " compression");
                    return;
                }
            }
        }
        // Reached without the base64 flag, the tiles are in a form that finishData cannot read, so
        // the map is refused instead of coming up with an empty layer.
        if (layerAttribs_ == kAttribNone)
            refuseUnsupported("TMX tile map: Only base64 and/or gzip maps are supported", owner,
                              encoding ? std::string(encoding) + " encoding" : std::string("XML tile encoding"));
    } else if (name == "chunk") {
        // An infinite map keeps its layers in chunks inside the data element.
        if (auto* owner = lastOf<CCTMXLayerInfo>(layers_)) refuseUnsupported("TMX", owner, "infinite map with chunks");
    } else if (name == "object") {
        auto* group = lastOf<CCTMXObjectGroup>(objectGroups_);
        if (!group) {
            // Before any object group: ignored, and so are its properties.
            parentElement_ = kNone;
            return;
        }
        auto* object = PlistDictionary::dictionary();
        if (const char* v = attribute(attrs, "name")) object->setString(v, "name");
        if (const char* v = attribute(attrs, "type")) object->setString(v, "type");
        const CGPoint offset = group->positionOffset();
        // Added as doubles and clamped afterwards, so a large coordinate plus the group offset
        // cannot overflow an int.
        object->setInteger(clampToInt(static_cast<double>(numberAttribute(attrs, "x")) + offset.x), "x");
        // TMX measures from the top; the object's lower edge from the bottom of the map.
        const int top = clampToInt(static_cast<double>(numberAttribute(attrs, "y")) + offset.y);
        // In a map 10 tiles of 32 pixels high, an object at y = 64 with height 32 gets 320 - 64 -
        // 32 = 224.
        const double y = static_cast<double>(mapSize_.height) * tileSize_.height - top -
                         static_cast<double>(numberAttribute(attrs, "height"));
        object->setInteger(clampToInt(y), "y");
        // Width and height stay text as written and are left out when absent, whereas x and y are
        // always stored, as integers.
        if (const char* v = attribute(attrs, "width")) object->setString(v, "width");
        if (const char* v = attribute(attrs, "height")) object->setString(v, "height");
        group->objects()->addObject(object);
        parentElement_ = kObject;
    } else if (name == "property") {
        const std::string key = stringAttribute(attrs, "name");
        const std::string value = stringAttribute(attrs, "value");
        PlistDictionary* owner = nullptr;
        // The element opened last decides who receives the value. Where no owner is found, the
        // property is dropped without an error.
        switch (parentElement_) {
        case kMap: owner = properties_; break;
        case kLayer:
            if (auto* layer = lastOf<CCTMXLayerInfo>(layers_)) owner = layer->properties();
            break;
        case kObjectGroup:
            if (auto* group = lastOf<CCTMXObjectGroup>(objectGroups_)) owner = group->properties();
            break;
        case kObject:
            // An object is itself a dictionary, so its properties share one set of keys with its
            // name, type, position and size.
            if (auto* group = lastOf<CCTMXObjectGroup>(objectGroups_))
                owner = static_cast<PlistDictionary*>(lastOf<Object>(group->objects()));
            break;
        case kTile: {
            auto it = tileProperties_.find(parentGID_);
            if (it != tileProperties_.end()) owner = it->second;
            break;
        }
        default: break;
        }
        if (owner) owner->setString(value, key);
    }
    // Every other element ("properties" among them) is ignored.
}

void CCTMXMapInfo::didEndElement(const std::string& name)
{
    if (failed()) return;
    if (name == "data") {
        // The text is complete only at the end tag, so decoding happens here, before the buffer is
        // cleared.
        if ((layerAttribs_ & kAttribBase64) && dataOwnerFound_) finishData();
        storingCharacters_ = false;
        currentString_.clear();
    } else if (name == "map" || name == "layer" || name == "objectgroup" || name == "object") {
        // Closing goes to kNone and not back to the enclosing element, so the properties of a map
        // or group must stand before its child elements to find their owner.
        parentElement_ = kNone;
    }
}

void CCTMXMapInfo::foundCharacters(const char* text, int length)
{
    if (!storingCharacters_ || length <= 0) return;
    // Tested before appending, so the buffer does not pass the limit however many pieces arrive.
    if (currentString_.size() + static_cast<std::size_t>(length) > kMaxDataText) {
        fail("TMX: the tile data is too large");
        return;
    }
    currentString_.append(text, static_cast<std::size_t>(length));
}

// Takes the gathered text through base64, optional inflation, a size check and flip removal, and
// hands the layer a buffer of plain GIDs. A failure on the way leaves the layer without new tiles
// and ends the parse.
void CCTMXMapInfo::finishData()
{
    auto* layer = lastOf<CCTMXLayerInfo>(layers_);
    if (!layer) return;
    const char* layerName = layer->name().c_str();

    std::vector<uint8_t> bytes;
    // A result of 0 is the failure signal, here and for the inflation below.
    if (base64DecodeAlloc(reinterpret_cast<const uint8_t*>(currentString_.data()), currentString_.size(), bytes) == 0) {
        fail(stringWithFormat("TMX: the tile data of layer \"%s\" is not valid base64", layerName));
        return;
    }
    if (layerAttribs_ & kAttribGzip) {
        std::vector<uint8_t> inflated;
        if (ccInflateData(bytes.data(), bytes.size(), inflated) == 0) {
            fail(stringWithFormat("TMX: the tile data of layer \"%s\" does not inflate (corrupt or too large)",
                                  layerName));
            return;
        }
        bytes.swap(inflated);
    }

    // Exactly one 4-byte GID per cell of a non-empty layer, or the layer
    // (and with it the map) is refused: nothing may read past the tiles.
    const double w = layer->layerSize().width;
    const double h = layer->layerSize().height;
    // Sizes are tested for being positive before the unsigned casts, and the product is formed in
    // 64 bits. A 10 x 5 layer must have exactly 200 bytes.
    const uint64_t cells = (w > 0 && h > 0) ? static_cast<uint64_t>(w) * static_cast<uint64_t>(h) : 0;
    if (cells == 0 || cells * 4 != bytes.size()) {
        fail(stringWithFormat("TMX: layer \"%s\" of %gx%g tiles has %zu bytes of tile data", layerName, w, h,
                              bytes.size()));
        return;
    }

    // Must come from malloc, because both CCTMXLayerInfo and CCTMXLayer release it with std::free.
    auto* tiles = static_cast<uint32_t*>(std::malloc(bytes.size()));
    if (!tiles) {
        fail("TMX: out of memory");
        return;
    }
    bool flipped = false;
    for (uint64_t i = 0; i < cells; ++i) {
        const uint8_t* p = bytes.data() + i * 4;
        // Put together byte by byte, lowest first, so the result does not depend on the machine's
        // byte order or on alignment. The bytes 1, 2, 0, 0 give 1 + 512 = 513.
        const uint32_t gid = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                             (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
        // The top three bits are the editor's horizontal, vertical and
        // diagonal flips; taken as part of the number they would name no tile.
        flipped = flipped || (gid & kFlipBits) != 0;
        // A cell stored as 0x80000005 becomes plain GID 5. An empty cell stays 0, the value the
        // layer skips.
        tiles[i] = gid & ~kFlipBits;
    }
    // The buffer passes to the layer record here, so it must not be freed in this method.
    layer->setTiles(tiles);
    // Logged once per parse, however many layers hold flipped tiles; parseXMLFile resets the flag.
    if (flipped && !flipsNoted_) {
        flipsNoted_ = true;
        CCLog("TMX: \"%s\": flipped tiles are drawn unflipped (flips are not supported)", filename_.c_str());
    }
}
