#include "LevelVertices.h"

#include <algorithm>
#include <cmath>
#include <limits>


bool LevelVertices::init()
{
    if (!CCNode::init())
        return false;
    // The parser's counting pass keeps its current point in vertices 0 and 1.
    physicsVertsTotalCount_ = 2;
    physicsVerts_.assign(2, CGPoint{});
    return true;
}

void LevelVertices::reinitializeVerticyArraysIfNotCalculatingArraySizes()
{
    physicsVerts_.clear();
    physicsVerts_.shrink_to_fit();
    physicsVerts_.assign(physicsVertsTotalCount_, CGPoint{});
    physicsVertType_.assign(physicsVertsTotalCount_, kPlain);
}

void LevelVertices::createGroundCoveringArray()
{
    // Only the vertices written are read: the capacity can be larger than
    // what a pass wrote.
    const std::size_t written = std::min<std::size_t>(physicsVertsIndex_, physicsVerts_.size());
    auto typeOf = [this](std::size_t i) { return i < physicsVertType_.size() ? physicsVertType_[i] : kPlain; };

    float minX = 100000, minY = 100000, maxX = 0, maxY = 0;
    auto widen = [&](CGPoint p) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    };

    // Points a segment adds after its start: none unless it is wider than
    // one step; a segment too wide to be resampled at all (nothing the parser
    // makes) keeps its start only.
    auto innerPoints = [](CGPoint p, CGPoint n) -> std::uint32_t {
        const double d = std::fabs(static_cast<double>(n.x) - p.x);
        if (!(d > kGroundCoverStep))
            return 0;
        const double steps = std::floor(d / kGroundCoverStep);
        if (!(steps < 4294967296.0))
            return 0;
        return static_cast<std::uint32_t>(steps) - 1;
    };

    // First pass: the count; second pass: the points.
    std::size_t count = 0;
    for (std::size_t i = 0; i + 3 < written; i += 2)
        count += 1 + innerPoints(physicsVerts_[i], physicsVerts_[i + 2]);

    std::vector<CGPoint> cover;
    std::vector<std::int32_t> types;
    cover.reserve(count);
    types.reserve(count);
    for (std::size_t i = 0; i + 3 < written; i += 2) {
        const CGPoint p = physicsVerts_[i];
        const CGPoint n = physicsVerts_[i + 2];
        widen(p);
        widen(n);
        cover.push_back(p);
        types.push_back(typeOf(i));
        const std::uint32_t inner = innerPoints(p, n);
        if (inner == 0)
            continue;
        // The step is +50 in x whatever the direction of the segment.
        const float slope = (n.y - p.y) / (n.x - p.x);
        for (std::uint32_t j = 1; j <= inner; ++j) {
            cover.push_back(CGPoint{p.x + kGroundCoverStep * j, p.y + j * kGroundCoverStep * slope});
            types.push_back(typeOf(i + 2));
        }
    }
    groundCoverVerts_ = std::move(cover);
    typeOfGroundCover_ = std::move(types);
    groundCoverVertsCount_ = static_cast<std::uint32_t>(groundCoverVerts_.size());
    maxWorldCoord_ = CGPoint{maxX + 5000, maxY + 20000};
    minWorldCoord_ = CGPoint{minX - 5000, minY - 5000};
}

std::uint32_t LevelVertices::getGroundCoverIndexForXValue(float x)
{
    const double index = std::floor(static_cast<double>(x) / kGroundCoverStep);
    if (!(index > 0))
        return 0;  // negative, zero and NaN
    if (index >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(index);
}
