// The ground's lip: the material's edge (grass, a rock ledge, a snow cornice)
// along the road's near edge and the top of the front face, with the face's
// texture fading out below it. A strip of its own over the layers' coloured
// fill, which it leaves as it is.

#include "LevelStaticObjects.h"

#include "CCFileUtils.h"
#include "CCTextureCache.h"
#include "GameConfiguration.h"
#include "LevelVertices.h"
#include "Log.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::vector<LevelLipVertex> levelLipStrip(const CGPoint* ground, std::uint32_t count, const PlistDictionary* face,
                                          const PlistDictionary* lip)
{
    std::vector<LevelLipVertex> strip;
    if (!ground || count < 2 || !face || !lip) return strip;
    const float rise = cfgFloat(lip, "rise"), depth = cfgFloat(lip, "depth"), repeat = cfgFloat(lip, "repeat");
    const float faceHeight = cfgFloat(face, "height");
    if (!(rise >= 0) || !(depth > 0) || !(repeat > 0) || !(faceHeight > 0) || !std::isfinite(rise + depth + repeat))
        return strip;
    const float top = cfgFloat(face, "offsetFromPhysics");
    const float topZ = cfgFloat(face, "topZ");
    // The face leans toward the viewer as it falls: its depth at `depth`
    // below its top edge, and a unit toward the viewer over it.
    const float slope = (cfgFloat(face, "bottomZ") - topZ) / faceHeight;
    const float zTop = topZ + 1, zBottom = topZ + depth * slope + 1;
    std::vector<CGPoint> points;
    points.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        if (std::isfinite(ground[i].x) && std::isfinite(ground[i].y)) points.push_back(ground[i]);
    strip.reserve(points.size() * 2);
    levelKeepOnStraights(
        points.size(), [&](std::size_t k) { return points[k]; }, kLipTolerance, 32, [&](std::size_t k) {
            const CGPoint g = points[k];
            const float u = g.x / repeat;  // the picture repeats along the track
            strip.push_back({g.x, g.y + top + rise, zTop, u, 0});
            strip.push_back({g.x, g.y + top - depth, zBottom, u, 1});
        });
    return strip;
}

void LevelStaticObjects::createGroundLip()
{
    groundLip_.clear();
    groundLipPieces_.clear();
    groundLipTexture_ = nullptr;
    PlistDictionary* type = groundTypeEntry();
    PlistDictionary* lip = cfgDict(type, "groundLip");
    PlistArray* front = cfgArray(type, "layersFront");
    if (!lip || !front || front->count() < 1 || !groundCoverVerts_ || totalGroundCoverVerts_ < 2) return;
    const std::string image = cfgString(lip, "image");
    if (image.empty() || !CCFileUtils::isSafeDataFileName(image)) return;
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(image);
    if (!texture) {
        CCLog("level: the ground's lip %s could not be loaded", image.c_str());
        return;
    }
    // Repeats along the track, its rows end at its edges.
    ccTexParams params{GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_CLAMP_TO_EDGE};
    texture->setTexParameters(params);
    groundLip_ = levelLipStrip(groundCoverVerts_, static_cast<std::uint32_t>(totalGroundCoverVerts_),
                               front->dictionaryAtIndex(0), lip);
    if (groundLip_.empty()) return;
    groundLipTexture_ = texture;
    // Tinted by the track as the layers are.
    groundLipColour_ = {255, 255, 255, 255};
    if (levelVertices_)
        groundLipColour_ = {levelColorByte(levelVertices_->bgImage1_r()), levelColorByte(levelVertices_->bgImage1_g()),
                            levelColorByte(levelVertices_->bgImage1_b()), 255};
    // Short pieces with their boxes, so that a frame draws little more than
    // what is on the screen (a run of them is one draw).
    groundLipPieces_ = levelLayerPieces(groundLip_.data(), static_cast<std::uint32_t>(groundLip_.size()), 64);
}
