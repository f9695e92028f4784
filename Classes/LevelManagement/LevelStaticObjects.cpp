#include "LevelStaticObjects.h"

#include "GameConfiguration.h"
#include "GameNode.h"
#include "LevelContainer.h"
#include "LevelVertices.h"
#include "RunLoop.h"
#include "SelectLevelNode.h"
#include "Support/GameAppDelegate.h"
#include "CCFileUtils.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "HostFiles.h"
#include "Log.h"
#include "TolvaneSpriteBatchNode.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

GLubyte levelColorByte(double value)
{
    if (!std::isfinite(value)) return 0;
    double low = std::fmod(std::trunc(value), 256.0);
    if (low < 0) low += 256.0;
    return static_cast<GLubyte>(low);
}

LevelStaticObjects::LevelStaticObjects() = default;

// The windows go first (their sprites stay with the container's sheets), then
// the lamps and track sprites, then the GL buffers and the board's lines.
LevelStaticObjects::~LevelStaticObjects()
{
    treeObjects_ = nullptr;
    cloudsOptimized_ = nullptr;
    rocksOptimized_ = nullptr;
    rocksBackgroundOptimized_ = nullptr;
    startLights_.clear();
    animatedCharacters_ = nullptr;
    levelStaticSprites_ = nullptr;
    islevelDrawArraysReady_ = false;
    releaseDrawLayers();
    scoreBoardLine_.clear();
    scoreBoardLineCount_ = 0;
}

void LevelStaticObjects::releaseDrawLayers()
{
    for (LevelLayerRecord& layer : groundLayerHandle_)
        if (layer.buffer) glDeleteBuffers(1, &layer.buffer);
    groundLayerHandle_.clear();
    drawLayerCount_ = 0;
    groundLip_.clear();
    groundLipPieces_.clear();
    groundLipTexture_ = nullptr;
}

void LevelStaticObjects::takeLinksAndConfiguration(LevelVertices* store, LevelContainer* container)
{
    levelContainer_ = container;
    levelVertices_ = store;
    currentTerrain_ = static_cast<std::int32_t>(SelectLevelNode::getTerrainNumber());
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    game_ = app ? app->getGameNodePtr() : nullptr;
    levelGroundTypes_ = cfgDict(app ? app->levelGroundConfig() : nullptr, "groundTypes");
    PlistDictionary* groundType = store ? cfgDict(levelGroundTypes_, store->groundType()) : nullptr;
    grassVerticalOffset_ = cfgFloat(groundType, "grassVerticalOffset");
    shouldAddGrass_ = cfgBool(groundType, "shouldAddGrass");
    startTime_ = host::RunLoop::main().now();
}

void LevelStaticObjects::takeStoreArrays(LevelVertices* store)
{
    if (!store) return;
    physicsVerts_ = store->physicsVerts().data();
    physicsVertsTotalCount_ = std::min<std::uint32_t>(store->physicsVertsTotalCount(),
                                                      static_cast<std::uint32_t>(store->physicsVerts().size()));
    groundCoverType_ = store->typeOfGroundCover().data();
    groundCoverVerts_ = store->groundCoverVerts().data();
    totalGroundCoverVerts_ = static_cast<std::int32_t>(
        std::min<std::size_t>(store->groundCoverVertsCount(), store->groundCoverVerts().size()));
}

void LevelStaticObjects::planTerrain(LevelVertices* store, PlistDictionary* groundTypes,
                                     std::array<std::vector<LevelMeshVertex>, 4>& layers)
{
    levelVertices_ = store;
    levelContainer_ = nullptr;
    levelGroundTypes_ = groundTypes;
    takeStoreArrays(store);
    const char* keys[] = {"layersBack", "layersMiddle", "layersFront", "layersCliffSide"};
    for (std::size_t i = 0; i < layers.size(); ++i) {
        generateLayerVertices(keys[i], layers[i]);
        addSceneryOnLayer(keys[i], layers[i]);
    }
}

bool LevelStaticObjects::initWithLevelVertices(LevelVertices* store, LevelContainer* container)
{
    if (!CCNode::init()) return false;
    // 1. Nothing drawn, no editor arrays, no sky box, no layers.
    islevelDrawArraysReady_ = false;
    customLevelCommands_ = nullptr;
    trackPoints2D_.clear();
    for (auto& strip : dynamicLevelBuildingVerts_) strip.clear();
    dlbvIndex_ = {};
    skyBoxData_.clear();
    skyBoxPieces_.clear();
    skyBoxVertCount_ = 0;
    setSkyBoxHorizon(false, 0);
    releaseDrawLayers();
    // 2, 3. Terrain, the gameplay layer, the ground type's settings.
    takeLinksAndConfiguration(store, container);
    // 4. The vertex store's arrays, read in place.
    takeStoreArrays(store);
    // 5. The ground.
    createRaceTrackGroundPhysics();
    // 6, 7. The sheets, then the four terrain layers (draw layers 0 to 3)
    // with their scenery.
    loadLevelSpritesIntoSpriteFrameCache();
    for (const char* key : {"layersBack", "layersMiddle", "layersFront", "layersCliffSide"})
        createTriangleMeshArrayFor(key);
    // The lip along the road's near edge, over the front layer.
    createGroundLip();
    // 8. The ground covering adds nothing.
    if (shouldAddGrass_) addGroundcoveringToEntireTrack();
    // 9. A level without a start line has no lamps or start and finish signs.
    if (currentTerrain_ != 99) addStartAndFinishLine();
    // 10, 11. The backgrounds and the score board.
    createSkyBox();
    scoreBoardLineCount_ = 0;
    if (store) {
        const LevelPoint3 board = store->scoreBillBoardPoint();
        addFinishLineScoreBoardAtWorldcoord({board.x, board.y, cfgFloat(groundTypeEntry(), "secondGrassVertexZ")});
    }
    // 12.
    islevelDrawArraysReady_ = true;
    if (game_) game_->setOffsetCameraWhenMovingFast(true);
    return true;
}

bool LevelStaticObjects::initForBuildingCustomLevelWithLevelVertices(LevelVertices* store, LevelContainer* container)
{
    if (!CCNode::init()) return false;
    customLevelCommands_ = nullptr;
    islevelDrawArraysReady_ = false;
    // The builder always edits on this ground type.
    if (store) store->setGroundType("dirt");
    takeLinksAndConfiguration(store, container);
    if (store) groundCoverType_ = store->typeOfGroundCover().data();
    // The start platform, the preview strips and the per-frame update.
    setUpTrackBuilder();
    return true;
}

void LevelStaticObjects::updateSkyBoxWithCharacterPosition(CGPoint)
{
    // No sky box is ever built: nothing to move.
}

PlistDictionary* LevelStaticObjects::groundTypeEntry() const
{
    return levelVertices_ ? cfgDict(levelGroundTypes_, levelVertices_->groundType()) : nullptr;
}

namespace {

// A sheet's frames and a batch of its image, added to the container; none
// when the sheet's image cannot be had.
TolvaneSpriteBatchNode* addSheet(LevelContainer* container, const std::string& base, unsigned capacity, int z,
                                 int tag)
{
    if (!container || base.empty()) return nullptr;
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(base + ".plist");
    auto* batch = TolvaneSpriteBatchNode::batchNodeWithFile<TolvaneSpriteBatchNode>(base + ".png", capacity);
    if (!batch) {
        CCLog("level: sheet %s.png could not be loaded", base.c_str());
        return nullptr;
    }
    container->addChild(batch, z, tag);
    return batch;
}

}  // namespace

void LevelStaticObjects::loadLevelSpritesIntoSpriteFrameCache()
{
    // A ground type the configuration lacks has no sheets.
    const std::string base = cfgString(groundTypeEntry(), "levelSpriteBaseFileName");
    if (base.empty()) {
        CCLog("level: ground type \"%s\" has no sheets", levelVertices_ ? levelVertices_->groundType().c_str() : "");
    } else {
        batchSpriteBackground_ = addSheet(levelContainer_, base, 20, -1, 2);
    }
    batchSpriteTrackEquipment_ = addSheet(levelContainer_, "trackEquipment", 10, -1, 8);
    if (!base.empty()) {
        batchSpriteForeground_ = addSheet(levelContainer_, base + "Rocks", 5, 105, 6);
        // The background rocks' batch, found by its tag.
        addSheet(levelContainer_, base + "Rocks", 5, 95, 3);
    }
    initCountOfSpriteTypes();
}

namespace {

// The shapes of a far picture, "<picture>.far" beside it in the bundle
// (tools/art/draw_backgrounds.py): a line "farPicture,<width>,<height>" in
// the picture's pixels, with ",<row>" after it when the picture names its
// horizon row, then one vertex of a triangle strip a line, "x,y,r,g,b"
// (pixels, y down; colours before the track's tint). They are placed over
// `rect`, where the picture would be stretched, at depth z, and tinted as
// the picture would be. Drawn as shapes, the picture keeps sharp edges
// however far a race stretches it, and its sky and land go on past its
// edges. No vertices when the picture has no shapes or the file is not one.
// A far picture's file is some tens of kilobytes; its most vertices, written
// out at length, stay within this.
constexpr std::uint64_t kMostFarPictureBytes = std::uint64_t(8) << 20;

struct FarPictureShapes {
    std::vector<LevelMeshVertex> vertices;
    bool horizon = false;
    float horizonY = 0;  // where `rect` puts the horizon row
};

FarPictureShapes farPictureShapes(const std::string& picture, CGRect rect, float z, ccColor3B tint)
{
    FarPictureShapes shapes;
    std::vector<LevelMeshVertex>& out = shapes.vertices;
    const std::string suffix = ".png";
    if (picture.size() <= suffix.size() || picture.compare(picture.size() - suffix.size(), suffix.size(), suffix))
        return shapes;
    const std::string name = picture.substr(0, picture.size() - suffix.size()) + ".far";
    // Read through the host's whole-file reader: it refuses what is not a
    // regular file (a FIFO would hold the race's loading for ever) and
    // anything larger than the most vertices could take.
    std::vector<uint8_t> bytes;
    if (!host::readFile(CCFileUtils::fullPathFromRelativePath(name), bytes, kMostFarPictureBytes)) {
        if (errno != ENOENT) CCLog("level: far picture shapes \"%s\" refused: not a readable file", name.c_str());
        return shapes;
    }
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    auto fail = [&](const char* why) {
        CCLog("level: far picture shapes \"%s\" refused: %s", name.c_str(), why);
        return FarPictureShapes{};
    };
    // Numbers separated by commas, exactly `count` of them, all finite.
    auto numbers = [](const std::string& line, double* values, int count) {
        const char* p = line.c_str();
        for (int i = 0; i < count; ++i) {
            char* end = nullptr;
            values[i] = std::strtod(p, &end);
            if (end == p || !std::isfinite(values[i])) return false;
            p = end;
            if (i + 1 < count && *p++ != ',') return false;
        }
        return *p == '\0' || *p == '\r';
    };
    std::string line;
    double size[3];
    const std::string header = "farPicture,";
    if (!std::getline(in, line) || line.compare(0, header.size(), header)) return fail("no \"farPicture\" line");
    const std::string head = line.substr(header.size());
    shapes.horizon = numbers(head, size, 3);
    if ((!shapes.horizon && !numbers(head, size, 2)) || !(size[0] > 0) || !(size[1] > 0))
        return fail("no \"farPicture\" line");
    const double sx = rect.size.width / size[0], sy = rect.size.height / size[1];
    if (shapes.horizon) shapes.horizonY = static_cast<float>(rect.origin.y + (size[1] - size[2]) * sy);
    constexpr std::size_t kMostVertices = 1 << 16;
    while (std::getline(in, line)) {
        if (line.empty() || line == "\r") continue;
        double v[5];
        if (!numbers(line, v, 5)) return fail("a line is not x,y,r,g,b");
        for (int c = 2; c < 5; ++c)
            if (v[c] < 0 || v[c] > 255) return fail("a colour out of 0 to 255");
        if (out.size() == kMostVertices) return fail("too many vertices");
        LevelMeshVertex m;
        m.x = static_cast<GLfloat>(rect.origin.x + v[0] * sx);
        m.y = static_cast<GLfloat>(rect.origin.y + (size[1] - v[1]) * sy);
        m.z = z;
        m.color = ccc4(GLubyte(v[2] * tint.r / 255), GLubyte(v[3] * tint.g / 255), GLubyte(v[4] * tint.b / 255), 255);
        out.push_back(m);
    }
    if (out.size() < 3) return fail("fewer than three vertices");
    return shapes;
}

}  // namespace

// A piece of the far picture's strip is about a hundred of its pixels wide
// where its ranges run across it: a race's window shows one or two of them.
void LevelStaticObjects::setSkyBoxData(std::vector<LevelMeshVertex> data)
{
    skyBoxData_ = std::move(data);
    skyBoxPieces_ = levelLayerPieces(skyBoxData_.data(), static_cast<std::uint32_t>(skyBoxData_.size()), 64);
}

void LevelStaticObjects::createSkyBox()
{
    LevelVertices* v = levelVertices_;
    if (!v || !levelContainer_) return;
    const CGPoint lo = v->minWorldCoord(), hi = v->maxWorldCoord();
    const float W = hi.x - lo.x, H = hi.y - lo.y;
    struct Image {
        const std::string& name;
        float r, g, b, a, z, vertScale, y;
        int order;
    };
    // A track whose header names no far picture gets its location's, so
    // that the sky never shows the clear colour.
    PlistDictionary* far = v->bgImage2().empty() ? cfgDict(groundTypeEntry(), "farPicture") : nullptr;
    const std::string farImage = far ? cfgString(far, "image") : v->bgImage2();
    const Image images[] = {
        {v->bgImage1(), v->bgImage1_r(), v->bgImage1_g(), v->bgImage1_b(), v->bgImage1_a(), v->bgImage1Z(),
         v->bgImage1VertScale(), lo.y + H * 0.25f + v->bgImage1VertPos(), -100},
        far ? Image{farImage, cfgFloat(far, "r"), cfgFloat(far, "g"), cfgFloat(far, "b"), 255, cfgFloat(far, "z"),
                    cfgFloat(far, "vertScale"), lo.y + H / -5.0f + cfgFloat(far, "vertPos"), -110}
            : Image{farImage, v->bgImage2_r(), v->bgImage2_g(), v->bgImage2_b(), v->bgImage2_a(), v->bgImage2Z(),
                    v->bgImage2VertScale(), lo.y + H / -5.0f + v->bgImage2VertPos(), -110},
    };
    for (const Image& image : images) {
        if (image.name.empty()) continue;
        // The name comes from the track: a plain file of the bundle only.
        if (!CCFileUtils::isSafeDataFileName(image.name)) {
            CCLog("level: background image \"%s\" refused", image.name.c_str());
            continue;
        }
        const ccColor3B tint = ccc3(levelColorByte(image.r), levelColorByte(image.g), levelColorByte(image.b));
        // The far picture drawn as its shapes, when it has them (the level
        // container draws them first, behind everything).
        if (&image == &images[1] && levelColorByte(image.a) == 255) {
            FarPictureShapes shapes = farPictureShapes(
                image.name, CGRectMake(lo.x, image.y, W, H * image.vertScale), image.z, tint);
            if (!shapes.vertices.empty()) {
                skyBoxVertCount_ = static_cast<std::uint32_t>(shapes.vertices.size());
                setSkyBoxData(std::move(shapes.vertices));
                setSkyBoxHorizon(shapes.horizon, shapes.horizonY);
                continue;
            }
        }
        CCSprite* sprite = CCSprite::spriteWithFile<CCSprite>(image.name);
        if (!sprite) continue;
        sprite->setColor(tint);
        sprite->setOpacity(levelColorByte(image.a));
        sprite->setAnchorPoint(CGPointZero);
        sprite->setVertexZ(image.z);
        const CGSize size = sprite->contentSize();
        if (size.width > 0) sprite->setScaleX(W / size.width);
        if (size.height > 0) sprite->setScaleY(H / size.height * image.vertScale);
        sprite->setPosition(CGPointMake(lo.x, image.y));
        levelContainer_->addChild(sprite, image.order);
    }
}

LevelStaticObjects::Vec3 LevelStaticObjects::a(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void LevelStaticObjects::timeToExecuteTask(Object*)
{
    currentTime_ = host::RunLoop::main().now();
    startTime_ = host::RunLoop::main().now();
}
