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

#include "CCSpriteFrameCache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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
        const LevelMeshVertex bottom = vertexAt(V, n, i + 1);
        const float zNear = std::min(top.z, minDepth_);
        const float zFar = std::max(bottom.z, maxDepth_);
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
            const LevelMeshVertex q = vertexAt(V, n, at);
            const float h = (minHeight_ != 0 && maxHeight_ != 0) ? minHeight_ + (maxHeight_ - minHeight_) * unitRandom()
                                                               : 0.0f;
            const float per = static_cast<float>(objectsPerSectionDepth_);
            const float f = static_cast<float>(j) / per + 0.9f * unitRandom() / per;
            ObjectLocation::Position p{q.x, q.y + f * (bottom.y - top.y) + h, q.z + f * (zFar - zNear)};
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
    createSpritesToFillActiveSections();
}

void StaticObjectOptimizer::setupObjectLocationsOnForegroundVertPlane(const LevelMeshVertex*, std::uint32_t)
{
    createSpritesToFillActiveSections();
}

void StaticObjectOptimizer::createSpritesToFillActiveSections()
{
    sanitizeSettings();
    sectionSprites_.clear();
    if (sectionCount_ == 0) return;
    const int perGroup = objectsPerSectionDepth_ * objectsPerSectionHeight_;
    sectionSprites_.resize(static_cast<std::size_t>(sectionCount_));
    for (auto& group : sectionSprites_) group.resize(static_cast<std::size_t>(perGroup));
    // Without a sheet or frames the groups stay empty.
    if (spriteFrameNames_.empty() || !sheet_) return;
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    for (auto& group : sectionSprites_) {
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
    }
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
