#include "StaticObjectOptimizer.h"

#include "GameConfiguration.h"
#include "GameNode.h"
#include "LevelContainer.h"
#include "LevelStaticObjects.h"
#include "LevelVertices.h"
#include "Log.h"
#include "Support/GameAppDelegate.h"
#include "TolvaneSprite.h"
#include "TolvaneSpriteBatchNode.h"

#include "CCFileUtils.h"
#include "CCSpriteFrameCache.h"
#include "HostFiles.h"
#include "HostImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
// Columns of the level meshes are at most this far apart in x.
constexpr float kColumnStep = 50.0f;

using level::unitRandom;

// The vertex at `index`, clamped into the plane (a zero vertex for an empty one).
LevelMeshVertex vertexAt(const LevelMeshVertex* verts, std::uint32_t count, std::int64_t index)
{
    if (!verts || count == 0) return {};
    index = std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(count) - 1);
    return verts[index];
}

float degrees(float dy, float dx) { return std::atan2(dy, dx) * kDegreesPerRadian; }

}  // namespace

StaticObjectOptimizer::StaticObjectOptimizer() = default;
StaticObjectOptimizer::~StaticObjectOptimizer() = default;

StaticObjectOptimizer* StaticObjectOptimizer::optimizer()
{
    auto* o = new StaticObjectOptimizer;
    if (!o->init()) {
        o->release();
        return nullptr;
    }
    return autoreleased(o);
}

bool StaticObjectOptimizer::init()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    levelGroundTypes_ = cfgDict(app ? app->levelGroundConfig() : nullptr, "groundTypes");
    game_ = app ? app->getGameNodePtr() : nullptr;
    return true;
}

void StaticObjectOptimizer::setSheet(TolvaneSpriteBatchNode* sheet) { sheet_ = sheet; }

void StaticObjectOptimizer::sanitizeSettings()
{
    // Narrower sections would leave no column to choose from.
    if (!(sectionWidth_ >= kColumnStep)) sectionWidth_ = kColumnStep;
    if (objectsPerSectionHeight_ != 1) {
        // A section stores one row of objects: more rows would show
        // placements it does not have.
        if (objectsPerSectionHeight_ > 1)
            CCLog("scenery: objectsPerSectionHeight %d treated as 1", objectsPerSectionHeight_);
        objectsPerSectionHeight_ = 1;
    }
    objectsPerSectionDepth_ = std::max(objectsPerSectionDepth_, 0);
    sectionCount_ = std::max(sectionCount_, 0);
}

void StaticObjectOptimizer::placeObjectLocations(const LevelMeshVertex* V, std::uint32_t n)
{
    sanitizeSettings();
    totalObjects_ = sectionCount_ * objectsPerSectionDepth_;
    LevelVertices* store = levelVertices_;
    if (!store && game_ && game_->levelContainer()) store = game_->levelContainer()->levelVertices();
    const float left = (store ? store->vehicleStartPoint().x : 0.0f) - 1000.0f;
    const float right = (store ? store->finishPoint().x : 0.0f) + 25000.0f;
    const double sections = std::trunc((static_cast<double>(right) - left) / sectionWidth_);
    // At least one section; a track so long that the count would not fit is
    // not a track the script reader lets through.
    totalSections_ = static_cast<std::int32_t>(std::clamp(sections, 1.0, 1.0e6));
    objectMoveTriggerLocations_.assign(static_cast<std::size_t>(totalSections_), 0.0f);
    segmentCountPerSection_ = static_cast<std::int32_t>(std::floor(sectionWidth_ / kColumnStep));
    sectionLocations_.clear();
    sectionLocations_.reserve(static_cast<std::size_t>(totalSections_));

    std::int64_t i = 1;
    while (i < n && V[i].x < left) ++i;
    const float depthSpan = std::fabs(maxDepth_) - std::fabs(minDepth_);
    for (std::int32_t s = 0; s < totalSections_; ++s) {
        const float trigger = vertexAt(V, n, i).x + sectionWidth_;
        objectMoveTriggerLocations_[static_cast<std::size_t>(s)] = trigger;
        ++i;
        while (i < n && V[i].x < trigger) ++i;
        // The column at or just past the section's end; past the plane's
        // end its last column.
        const LevelMeshVertex top = vertexAt(V, n, i);
        float rotation = 0;
        if (shouldRotateToGroundAngle_ && i + 2 < n) {
            const LevelMeshVertex before = vertexAt(V, n, i - 2);
            const LevelMeshVertex after = vertexAt(V, n, i + 2);
            const float a1 = degrees(top.y - before.y, top.x - before.x);
            const float a2 = degrees(after.y - top.y, after.x - top.x);
            rotation = -(a1 + a2) / 2;
        }
        std::vector<RefPtr<ObjectLocation>> locations;
        locations.reserve(static_cast<std::size_t>(objectsPerSectionDepth_));
        for (std::int32_t j = 1; j <= objectsPerSectionDepth_; ++j) {
            // k column steps back from the section's end, found by x: a plane
            // whose columns stand further apart (the back hills keep only
            // some) spreads its objects over the same stretch. Never more
            // than k columns back, as with columns 50 apart.
            const int k = GameAppDelegate::getRandWithMin(1, segmentCountPerSection_);
            const float back = top.x - (static_cast<float>(k) - 0.5f) * kColumnStep;
            std::int64_t at = i;
            for (int c = 0; c < k && at >= 2 && vertexAt(V, n, at).x > back; ++c) at -= 2;
            // The object stands on its own column, a share f of the way
            // from its near edge toward its far one (on past it for f over
            // 1), where the plane is drawn.
            const LevelMeshVertex q = vertexAt(V, n, at), qFar = vertexAt(V, n, at + 1);
            const float h = (minHeight_ != 0 && maxHeight_ != 0) ? minHeight_ + (maxHeight_ - minHeight_) * unitRandom()
                                                               : 0.0f;
            const float per = static_cast<float>(objectsPerSectionDepth_);
            const float f = static_cast<float>(j) / per + 0.9f * unitRandom() / per;
            const float qzNear = std::min(q.z, minDepth_), qzFar = std::max(qFar.z, maxDepth_);
            ObjectLocation::Position p{q.x, q.y + f * (qFar.y - q.y) + h, q.z + f * (qzFar - qzNear)};
            // Nearer objects are larger; equal depth bounds give no change.
            const float d = depthSpan != 0 ? (std::fabs(p.z) - std::fabs(minDepth_)) / depthSpan : 0.0f;
            const float scale = (scaleMin_ + (scaleMax_ - scaleMin_) * unitRandom()) * (1.5f - d);
            auto* location = new ObjectLocation;
            location->setPosition(p);
            location->setScaleX(scale * scaleExtraX_);
            location->setScaleY(scale * scaleExtraY_);
            location->setRotation(rotation);
            locations.emplace_back(location);
            location->release();
        }
        sectionLocations_.push_back(std::move(locations));
    }
}

void StaticObjectOptimizer::setupObjectLocationsOnBackgroundVertPlane(const LevelMeshVertex* verts,
                                                                      std::uint32_t count)
{
    placeObjectLocations(verts, count);
    plane_.clear();
    if (!sheetImage_.empty() && verts) {
        // The columns: top and bottom vertex pairs after one leading vertex.
        for (std::uint32_t k = 1; k + 1 < count; k += 2) {
            const LevelMeshVertex &nearEdge = verts[k], &farEdge = verts[k + 1];
            if (!plane_.empty() && !(nearEdge.x > plane_.back().x)) continue;
            plane_.push_back({nearEdge.x, nearEdge.y, nearEdge.z, farEdge.y, farEdge.z});
        }
    }
    createSpritesToFillActiveSections();
}

float StaticObjectOptimizer::planeHeightAt(float x, float z) const
{
    constexpr float kNone = -std::numeric_limits<float>::infinity();
    if (plane_.size() < 2 || !(x >= plane_.front().x) || !(x <= plane_.back().x)) return kNone;
    const auto after = std::upper_bound(plane_.begin(), plane_.end(), x,
                                        [](float v, const PlaneColumn& c) { return v < c.x; });
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(after - plane_.begin()), plane_.size() - 1);
    const PlaneColumn &a = plane_[k - 1], &b = plane_[k];
    // The strip's two triangles between the columns, seen from above (x,
    // z): (a near, a far, b near) and (a far, b near, b far), split along
    // a's far corner to b's near one.
    struct P {
        float x, z, y;
    };
    const P aNear{a.x, a.nearZ, a.nearY}, aFar{a.x, a.farZ, a.farY}, bNear{b.x, b.nearZ, b.nearY},
        bFar{b.x, b.farZ, b.farY};
    auto side = [](const P& o, const P& e, float px, float pz) {
        return (e.x - o.x) * (pz - o.z) - (e.z - o.z) * (px - o.x);
    };
    const bool nearSide = (side(aFar, bNear, x, z) >= 0) == (side(aFar, bNear, aNear.x, aNear.z) >= 0);
    const P& p0 = nearSide ? aNear : bFar;
    // The height on the plane through p0, a's far corner and b's near one.
    const float ux = aFar.x - p0.x, uz = aFar.z - p0.z, uy = aFar.y - p0.y;
    const float vx = bNear.x - p0.x, vz = bNear.z - p0.z, vy = bNear.y - p0.y;
    const float det = ux * vz - uz * vx;
    if (!(std::fabs(det) > 0)) return kNone;
    const float s = ((x - p0.x) * vz - (z - p0.z) * vx) / det, t = (ux * (z - p0.z) - uz * (x - p0.x)) / det;
    return p0.y + s * uy + t * vy;
}

void StaticObjectOptimizer::setupObjectLocationsOnForegroundVertPlane(const LevelMeshVertex*, std::uint32_t)
{
    createSpritesToFillActiveSections();
}

void StaticObjectOptimizer::createSpritesToFillActiveSections()
{
    sanitizeSettings();
    sectionSprites_.clear();
    sectionSpriteFrames_.clear();
    if (sectionCount_ == 0) return;
    const int perGroup = objectsPerSectionDepth_ * objectsPerSectionHeight_;
    sectionSprites_.resize(static_cast<std::size_t>(sectionCount_));
    for (auto& group : sectionSprites_) group.resize(static_cast<std::size_t>(perGroup));
    sectionSpriteFrames_.assign(static_cast<std::size_t>(sectionCount_),
                                std::vector<int>(static_cast<std::size_t>(perGroup), -1));
    // Without a sheet or frames the groups stay empty.
    if (spriteFrameNames_.empty() || !sheet_) return;
    readFootprints();
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    for (std::size_t g = 0; g < sectionSprites_.size(); ++g) {
        auto& group = sectionSprites_[g];
        for (int j = 0; j < perGroup; ++j) {
            const int pick = spriteFrameNames_.size() == 1
                                 ? 0
                                 : GameAppDelegate::getRandWithMin(0, static_cast<int>(spriteFrameNames_.size()) - 1);
            const std::string& name = spriteFrameNames_[static_cast<std::size_t>(pick)];
            // A frame that is missing, or on another sheet's texture, makes no sprite.
            CCSpriteFrame* frame = frames->spriteFrameByName(name);
            if (!frame || frame->texture() != sheet_->texture()) continue;
            TolvaneSprite* sprite = TolvaneSprite::spriteWithSpriteFrame<TolvaneSprite>(frame);
            if (!sprite) continue;
            sprite->setAnchorPoint(CGPointMake(0.5f, 0));
            sprite->setPositionAlpha(1);
            sprite->setRotationAlpha(1);
            sprite->setColor(ccc3(levelColorByte(static_cast<float>(color_r_)),
                                  levelColorByte(static_cast<float>(color_g_)),
                                  levelColorByte(static_cast<float>(color_b_))));
            sheet_->addChild(sprite, closesZOrderForObjects_ - (j % std::max(objectsPerSectionDepth_, 1)));
            group[static_cast<std::size_t>(j)] = sprite;
            sectionSpriteFrames_[g][static_cast<std::size_t>(j)] = pick;
        }
    }
    moveSpritesToInitialLocations();
}

void StaticObjectOptimizer::showWorldSection(std::uint32_t g, std::uint32_t w)
{
    if (g >= sectionSprites_.size() || w >= sectionLocations_.size()) return;
    const auto& sprites = sectionSprites_[g];
    const auto& locations = sectionLocations_[w];
    for (std::size_t j = 0; j < sprites.size() && j < locations.size(); ++j) {
        TolvaneSprite* sprite = sprites[j];
        if (!sprite) continue;
        const ObjectLocation& l = *locations[j];
        const ObjectLocation::Position p = l.position();
        sprite->setPosition(CGPointMake(p.x, p.y));
        sprite->setScaleX(l.scaleX());
        sprite->setScaleY(l.scaleY());
        sprite->setRotation(l.rotation());
        sprite->setVertexZ(p.z);
        if (plane_.empty() || g >= sectionSpriteFrames_.size() || j >= sectionSpriteFrames_[g].size()) continue;
        const int frame = sectionSpriteFrames_[g][j];
        const bool known = frame >= 0 && static_cast<std::size_t>(frame) < footprints_.size();
        sprite->setVisible(!(known && showsCut(footprints_[static_cast<std::size_t>(frame)], *sprite, p.z)));
    }
}

void StaticObjectOptimizer::readFootprints()
{
    footprints_.assign(spriteFrameNames_.size(), Footprint{});
    if (sheetImage_.empty() || plane_.empty()) return;
    std::vector<uint8_t> bytes;
    std::optional<host::Image> image;
    if (host::readFile(CCFileUtils::fullPathFromRelativePath(sheetImage_), bytes))
        image = host::decodeImage(bytes, sheetImage_);
    if (!image) {
        CCLog("scenery: sheet image %s could not be read; its objects are shown as they stand", sheetImage_.c_str());
        return;
    }
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    for (std::size_t i = 0; i < spriteFrameNames_.size(); ++i) {
        CCSpriteFrame* frame = frames->spriteFrameByName(spriteFrameNames_[i]);
        if (!frame || frame->rotated()) continue;  // (the packer never turns a frame)
        const CGRect r = frame->rectInPixels();
        const CGSize whole = frame->originalSizeInPixels();
        const CGPoint offset = frame->offsetInPixels();
        const int x0 = static_cast<int>(std::lround(r.origin.x)), y0 = static_cast<int>(std::lround(r.origin.y));
        const int w = static_cast<int>(std::lround(r.size.width)), h = static_cast<int>(std::lround(r.size.height));
        if (w <= 0 || h <= 0 || x0 < 0 || y0 < 0 || x0 + w > image->width || y0 + h > image->height) continue;
        // Points a pixel; the trimmed rectangle's left and bottom within the
        // whole picture (pixels, y up).
        const float points = r.size.width > 0 ? frame->rect().size.width / r.size.width : 1.0f;
        footPixel_ = points;
        const float left = whole.width / 2 + offset.x - w / 2.0f, bottom = whole.height / 2 + offset.y - h / 2.0f;
        Footprint& feet = footprints_[i];
        for (int c = 0; c < w; ++c)
            for (int row = h - 1; row >= 0; --row)
                if (image->rgba[(static_cast<std::size_t>(y0 + row) * image->width + x0 + c) * 4 + 3]) {
                    feet.emplace_back((left + c + 0.5f - whole.width / 2) * points, (bottom + h - 1 - row) * points);
                    break;
                }
    }
}

float StaticObjectOptimizer::groundHeightAt(float x) const
{
    const std::vector<CGPoint>* cover = levelVertices_ ? &levelVertices_->groundCoverVerts() : nullptr;
    const std::size_t n = cover ? std::min<std::size_t>(levelVertices_->groundCoverVertsCount(), cover->size()) : 0;
    if (n < 2 || !(x >= (*cover)[0].x) || !(x <= (*cover)[n - 1].x)) return -std::numeric_limits<float>::infinity();
    const std::size_t i = std::min<std::size_t>(LevelVertices::getGroundCoverIndexForXValue(x), n - 2);
    const CGPoint a = (*cover)[i], b = (*cover)[i + 1];
    return b.x > a.x ? a.y + (b.y - a.y) * std::clamp((x - a.x) / (b.x - a.x), 0.0f, 1.0f) : a.y;
}

bool StaticObjectOptimizer::showsCut(const Footprint& feet, const TolvaneSprite& sprite, float z) const
{
    // A foot under the plane by less than one pixel of its picture (the
    // foot is the lowest pixel's edge) or by less than a unit (the plane is
    // drawn within about a unit of its columns) shows no cut.
    const float tolerance = std::max(1.0f, std::fabs(sprite.scaleY()) * footPixel_);
    // The race's camera looks over the ground in front from as low as the
    // road (the tablet's) and a few thousand units before it: the line of
    // sight over its far edge climbs this much a unit of depth behind it.
    constexpr float kSightOverGround = 0.05f;
    const float behind = groundInFront_ ? groundInFrontZ_ - z : 0;
    const CGPoint at = sprite.position();
    const float turn = -sprite.rotation() / kDegreesPerRadian, c = std::cos(turn), s = std::sin(turn);
    for (const auto& [dx, dy] : feet) {
        const float x = at.x + dx * sprite.scaleX() * c - dy * sprite.scaleY() * s;
        const float y = at.y + dx * sprite.scaleX() * s + dy * sprite.scaleY() * c + tolerance;
        if (planeHeightAt(x, z) > y) return true;
        if (behind > 0 && groundHeightAt(x) + groundInFrontRise_ + kSightOverGround * behind > y) return true;
    }
    return false;
}

void StaticObjectOptimizer::moveSpritesToInitialLocations()
{
    for (std::uint32_t g = 0; g < sectionSprites_.size(); ++g) showWorldSection(g, g);
}

void StaticObjectOptimizer::moveSpritesToRightSideOfActiveLocations()
{
    const std::uint32_t w = worldTrailingSectionIndex_ + static_cast<std::uint32_t>(sectionCount_);
    if (sectionCount_ <= 0 || w >= static_cast<std::uint32_t>(totalSections_)) return;
    showWorldSection(activeTrailingSectionIndex_, w);
    ++worldTrailingSectionIndex_;
    activeTrailingSectionIndex_ = (activeTrailingSectionIndex_ + 1) % static_cast<std::uint32_t>(sectionCount_);
}

void StaticObjectOptimizer::moveSpritesToLeftSideOfActiveLocations()
{
    if (sectionCount_ <= 0 || worldTrailingSectionIndex_ == 0) return;
    const std::uint32_t g = activeTrailingSectionIndex_ == 0 ? static_cast<std::uint32_t>(sectionCount_) - 1
                                                             : activeTrailingSectionIndex_ - 1;
    showWorldSection(g, worldTrailingSectionIndex_ - 1);
    activeTrailingSectionIndex_ = g;
    --worldTrailingSectionIndex_;
}

void StaticObjectOptimizer::updateActiveWindowWithVehiclePosition(float x)
{
    if (isUpdatingActiveWindow_ || isTrackTooShortToNeedToMoveObjects_) return;
    if (objectMoveTriggerLocations_.empty()) return;
    isUpdatingActiveWindow_ = true;
    const auto half = static_cast<std::int64_t>(sectionCount_ / 2 + 1);
    std::uint32_t& t = lastTriggerWorldIndex_;
    if (static_cast<std::int64_t>(t) < totalSections_ - 1 && x > objectMoveTriggerLocations_[t]) {
        ++t;
        if (static_cast<std::int64_t>(t) - worldTrailingSectionIndex_ >= half) moveSpritesToRightSideOfActiveLocations();
    }
    if (t != 0 && x < objectMoveTriggerLocations_[t - 1]) {
        --t;
        if (sectionCount_ + static_cast<std::int64_t>(worldTrailingSectionIndex_) - t >= half)
            moveSpritesToLeftSideOfActiveLocations();
    }
    isUpdatingActiveWindow_ = false;
}
