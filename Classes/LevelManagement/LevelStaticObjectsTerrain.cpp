// The terrain: four layers of coloured triangle strips built once from the
// ground cover, each uploaded as one static vertex buffer, with the scenery
// windows placed along them.

#include "LevelStaticObjects.h"

#include "CCSprite.h"
#include "GameConfiguration.h"
#include "LevelContainer.h"
#include "LevelVertices.h"
#include "Log.h"
#include "SelectLevelNode.h"
#include "StaticObjectOptimizer.h"
#include "TolvaneSpriteBatchNode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

using level::unitRandom;

// Falling ground is up to 20 % darker: a colour's r, g, b times f.
ccColor4B shaded(ccColor4B c, float f)
{
    // Alpha is left alone, so shading never makes a strip translucent: red 200 with f 0.8 becomes
    // 160.
    return {levelColorByte(c.r * f), levelColorByte(c.g * f), levelColorByte(c.b * f), c.a};
}

// Multiplies red, green and blue by the tint and drops the fraction, so 101 at half tint gives 50.
// Alpha is not tinted.
ccColor4B tintedColor(const PlistDictionary* d, const std::string& name, float tr, float tg, float tb)
{
    return {levelColorByte(std::trunc(cfgFloat(d, name + "_r") * tr)),
            levelColorByte(std::trunc(cfgFloat(d, name + "_g") * tg)),
            levelColorByte(std::trunc(cfgFloat(d, name + "_b") * tb)), levelColorByte(cfgFloat(d, name + "_a"))};
}

ccColor4B plainColor(const PlistDictionary* d, const std::string& name) { return tintedColor(d, name, 1, 1, 1); }

}  // namespace

// Refills the one shared layerConfig_ from a sub-layer's dictionary. appendColumn and
// generateLayerVertices read their settings from there, so this has to run before the first column
// of each sub-layer, and the last sub-layer's values remain afterwards.
void LevelStaticObjects::updateLayerConfigWithConfigDict(PlistDictionary* d)
{
    SubLayer& c = layerConfig_;
    c.offsetFromPhysics = cfgFloat(d, "offsetFromPhysics");
    c.layerHeight = cfgFloat(d, "height");
    c.topRandomAmplitude = cfgFloat(d, "topRandomAmplitude");
    c.bottomRandomAmplitude = cfgFloat(d, "bottomRandomAmplitude");
    c.topSinusoidAmplitude = cfgFloat(d, "topSinusoidAmplitude");
    c.bottomSinusoidAmplitude = cfgFloat(d, "bottomSinusoidAmplitude");
    c.topSinusoidFrequency = cfgFloat(d, "topSinusoidFrequency");
    c.bottomSinusoidFrequency = cfgFloat(d, "bottomSinusoidFrequency");
    c.topRandomZ = cfgFloat(d, "topRandomZ");
    c.bottomRandomZ = cfgFloat(d, "bottomRandomZ");
    c.topSinusoidZ = cfgFloat(d, "topSinusoidZ");
    c.bottomSinusoidZ = cfgFloat(d, "bottomSinusoidZ");
    c.topZSinusoidFrequency = cfgFloat(d, "topZSinusoidFrequency");
    c.bottomZSinusoidFrequency = cfgFloat(d, "bottomZSinusoidFrequency");
    c.maxBottomZ = cfgFloat(d, "maxBottomZ");
    c.minBottomZ = cfgFloat(d, "minBottomZ");
    c.topZ = cfgFloat(d, "topZ");
    c.bottomZ = cfgFloat(d, "bottomZ");
    // The normal colours take the track's tint (its first background's
    // colour); the start and finish colours are as configured.
    const float tr = levelVertices_ ? levelVertices_->bgImage1_r() / 255.0f : 1.0f;
    const float tg = levelVertices_ ? levelVertices_->bgImage1_g() / 255.0f : 1.0f;
    const float tb = levelVertices_ ? levelVertices_->bgImage1_b() / 255.0f : 1.0f;
    // A configured red of 200 under a background red of 128 becomes 200 * 128 / 255, cut to 100; a
    // white background leaves the colour as it is.
    c.topColor = tintedColor(d, "topColor", tr, tg, tb);
    c.bottomColor = tintedColor(d, "bottomColor", tr, tg, tb);
    c.shadowTopColor = tintedColor(d, "shadowTopColor", tr, tg, tb);
    c.shadowBottomColor = tintedColor(d, "shadowBottomColor", tr, tg, tb);
    c.startLineTopColor = plainColor(d, "startLineTopColor");
    c.startLineBottomColor = plainColor(d, "startLineBottomColor");
    c.startLineShadowTopColor = plainColor(d, "startLineShadowTopColor");
    c.startLineShadowBottomColor = plainColor(d, "startLineShadowBottomColor");
    c.finishLineTopColor = plainColor(d, "finishLineTopColor");
    c.finishLineBottomColor = plainColor(d, "finishLineBottomColor");
    c.finishLineShadowTopColor = plainColor(d, "finishLineShadowTopColor");
    c.finishLineShadowBottomColor = plainColor(d, "finishLineShadowBottomColor");
}

// Writes one column of the strip, top vertex then bottom vertex, from ground point x, y. The
// caller must have set layerConfig_ and the draw colours. k only drives the sine waves, and
// "first" marks the column that opens a sub-layer.
void LevelStaticObjects::appendColumn(std::vector<LevelMeshVertex>& out, float x, float y, std::uint32_t k, bool first)
{
    const SubLayer& c = layerConfig_;
    const float kf = static_cast<float>(k);
    // The random numbers are drawn in this order: x, y, z of the top, then
    // y and z of the bottom.
    LevelMeshVertex top;
    top.x = x + unitRandom();
    // The divisor makes a larger "frequency" a longer wave: at 9 a full wave takes about 63
    // columns. The added 1 keeps a frequency of 0 from dividing by zero.
    top.y = y + unitRandom() * c.topRandomAmplitude +
            c.topSinusoidAmplitude * std::sin(kf / (c.topSinusoidFrequency + 1)) + c.offsetFromPhysics;
    top.z = c.topZ + unitRandom() * c.topRandomZ + c.topSinusoidZ * std::sin(kf / (c.topZSinusoidFrequency + 1));
    // Compares the ground with the column before: a drop of 25 gives t 0.5 and f 0.9, a drop of 50
    // or more the full 0.8. Level or rising ground is clamped to 0 and keeps its colour.
    const float t = std::clamp((previousCustomSegmentHeight_ - y) / 50.0f, 0.0f, 1.0f);
    const float f = 1.0f - 0.2f * t;
    top.color = shaded(drawTopColor_, f);
    out.push_back(top);
    if (first) {
        // Joins this strip to the one before through degenerate triangles.
        LevelMeshVertex copy = top;
        // The copy comes second, so it is the one that acts as the top of the first column, while
        // the vertex before it only serves the join. The next vertex written is that column's
        // bottom.
        copy.color = drawTopColor_;
        out.push_back(copy);
    }
    LevelMeshVertex bottom;
    // Sharing the top's jittered x keeps every column upright. The height below also hangs from
    // the finished top, so the bottom follows the top's waves and jitter and adds its own.
    bottom.x = top.x;
    bottom.y = top.y - c.layerHeight + unitRandom() * c.bottomRandomAmplitude +
               c.bottomSinusoidAmplitude * std::sin(kf / (c.bottomSinusoidFrequency + 1));
    bottom.z = c.bottomZ + unitRandom() * c.bottomRandomZ +
               c.bottomSinusoidZ * std::sin(kf / (c.bottomZSinusoidFrequency + 1));
    // Only the bottom's depth is held within the configured limits; the top's depth is used as
    // computed.
    if (bottom.z < c.minBottomZ)
        bottom.z = c.minBottomZ;
    else if (bottom.z > c.maxBottomZ)
        bottom.z = c.maxBottomZ;
    bottom.color = shaded(drawBottomColor_, f);
    out.push_back(bottom);
    // The raw ground height is kept, not top.y, so the waves and jitter have no influence on the
    // next column's shading.
    previousCustomSegmentHeight_ = y;
}

// Fills "out" with one continuous strip holding the sub-layers of a key one after the other. It
// comes back empty when the ground type has no such key or there are no level vertices.
void LevelStaticObjects::generateLayerVertices(const std::string& key, std::vector<LevelMeshVertex>& out)
{
    out.clear();
    PlistArray* subLayers = cfgArray(groundTypeEntry(), key);
    if (!subLayers || !levelVertices_) return;
    const CGPoint* ground = groundCoverVerts_;
    const std::uint32_t N = ground ? static_cast<std::uint32_t>(std::max(totalGroundCoverVerts_, 0)) : 0;
    // N ground points give N - 1 columns; with the doubled first top and the doubled last bottom a
    // sub-layer writes 1 + 2 * (N - 1) + 1 = 2 * N vertices. The even number also keeps the
    // winding of the next sub-layer's triangles the same.
    out.reserve(static_cast<std::size_t>(N) * 2 * subLayers->count());
    const bool road = key == "layersMiddle";
    const float S = levelVertices_->vehicleStartPoint().x + 500;  // the start line
    const float F = levelVertices_->finishPoint().x;
    for (std::size_t s = 0; s < subLayers->count(); ++s) {
        PlistDictionary* sub = subLayers->dictionaryAtIndex(s);
        // One column per ground-cover step is the only kind drawn; the
        // reader refuses any other count with a line.
        cfgBounded(sub, configrange::kSubSegmentCount);
        updateLayerConfigWithConfigDict(sub);
        const std::size_t before = out.size();
        // Each column stands on point j - 1, and the last point only serves as x2. With fewer than
        // two points no column is written.
        for (std::uint32_t j = 1; j < N; ++j) {
            const float x = ground[j - 1].x, y = ground[j - 1].y, x2 = ground[j].x;
            const SubLayer& c = layerConfig_;
            // Only the road is recoloured near the lines, and a distance of exactly 200 still
            // counts as near. The finish also looks at the next point: with F at 5000 and points
            // 50 apart, the column at 4750 already takes the finish colours because the next one
            // is at 4800.
            const bool nearLines = road && !(std::fabs(S - x) > 200 && std::fabs(F - x) > 200 && std::fabs(F - x2) > 200);
            // Where a column is in reach of both lines, the start line's colours win.
            if (nearLines && (std::fabs(S - x) <= 200 || std::fabs(S - x2) <= 200)) {
                drawTopColor_ = c.startLineTopColor;
                drawBottomColor_ = c.startLineBottomColor;
                drawShadowTopColor_ = c.startLineShadowTopColor;
                drawShadowBottomColor_ = c.startLineShadowBottomColor;
            } else if (nearLines) {
                drawTopColor_ = c.finishLineTopColor;
                drawBottomColor_ = c.finishLineBottomColor;
                drawShadowTopColor_ = c.finishLineShadowTopColor;
                drawShadowBottomColor_ = c.finishLineShadowBottomColor;
            } else {
                drawTopColor_ = c.topColor;
                drawBottomColor_ = c.bottomColor;
                drawShadowTopColor_ = c.shadowTopColor;
                drawShadowBottomColor_ = c.shadowBottomColor;
            }
            appendColumn(out, x, y, j, j == 1);
        }
        // The back hills stand far off: they keep one column in eight, with
        // the same rolling outline drawn in longer straights and an eighth of
        // the teeth of its jitter. The random sequence runs on as for every
        // column.
        if (key == "layersBack" && out.size() > before)
            levelKeepEveryColumn(out, before, (out.size() - before - 1) / 2, kBackHillsColumnStep);
        // The end copy, unshaded, when this sub-layer wrote columns.
        if (out.size() > before) {
            // Repeating the last bottom completes the join: the next sub-layer opens with a
            // doubled top, so the triangles between the two have no area. The vertex is copied out
            // first because push_back may move the storage.
            LevelMeshVertex end = out.back();
            end.color = drawBottomColor_;
            out.push_back(end);
        }
        // Only the back hills set this, and with several sub-layers the last one's bottomZ stays;
        // the other keys leave it unchanged.
        zVertexFar_ = key == "layersBack" ? layerConfig_.bottomZ : zVertexFar_;
    }
}

// Thins the columns of one sub-layer in place. "first" is the index of the joining vertex before
// them, and whatever follows the columns is kept. Each kept top drops to the lowest top between
// its kept neighbours, so the new straight outline never rises above the old one. Bottoms keep
// their position.
void levelKeepEveryColumn(std::vector<LevelMeshVertex>& strip, std::size_t first, std::size_t columns,
                          std::size_t step)
{
    // A step of 0 or 1 has nothing to thin, and a range reaching past the strip is refused before
    // anything is changed.
    if (step < 2 || columns == 0 || first + 1 + 2 * columns > strip.size()) return;
    auto top = [&](std::size_t k) -> const LevelMeshVertex& { return strip[first + 1 + 2 * k]; };
    // The last column is kept even off the step, so the strip still reaches its full length: 10
    // columns at step 8 keep 0, 8 and 9.
    std::vector<std::size_t> keep;
    for (std::size_t k = 0; k < columns; ++k)
        if (k % step == 0 || k + 1 == columns) keep.push_back(k);
    std::vector<LevelMeshVertex> pairs;
    pairs.reserve(2 * keep.size());
    for (std::size_t m = 0; m < keep.size(); ++m) {
        // At either end of the strip there is a neighbour on one side only. With 0, 8 and 9 kept,
        // column 0 looks at tops 0 to 8, column 8 at 0 to 9 and column 9 at 8 to 9.
        const std::size_t from = m ? keep[m - 1] : keep[m], to = m + 1 < keep.size() ? keep[m + 1] : keep[m];
        LevelMeshVertex kept = top(keep[m]);
        for (std::size_t k = from; k <= to; ++k) kept.y = std::min(kept.y, top(k).y);
        pairs.push_back(kept);
        pairs.push_back(strip[first + 2 + 2 * keep[m]]);
    }
    // The joining vertex must stay on the first top, which may just have been lowered; otherwise
    // the join would show as a visible sliver.
    strip[first].y = pairs.front().y;
    const auto columnsBegin = strip.begin() + static_cast<std::ptrdiff_t>(first + 1);
    // Erasing invalidates the iterators from that point on, so the insert uses the one erase
    // returns.
    const auto columnsEnd = strip.erase(columnsBegin, columnsBegin + static_cast<std::ptrdiff_t>(2 * columns));
    strip.insert(columnsEnd, pairs.begin(), pairs.end());
}

// Builds one layer from start to end: record, vertices, GL buffer, pieces, then scenery. Needs a
// current GL context. Three versions of the strip are in play: "data" for scenery and the sky's
// band, "drawn" with the verge thinned, and "fill", which is uploaded.
void LevelStaticObjects::createTriangleMeshArrayFor(const std::string& key)
{
    groundLayerHandle_.emplace_back();
    groundLayerHandle_.back().key = key;
    ++drawLayerCount_;
    std::vector<LevelMeshVertex> data;
    generateLayerVertices(key, data);
    // The columns as written place the scenery; the buffer holds the fill
    // they cover, with the columns inside flat stretches left out, and the
    // verge behind the road (its first sub-layer) in one column in two.
    std::vector<LevelMeshVertex> drawn = data;
    const std::size_t N = static_cast<std::size_t>(std::max(totalGroundCoverVerts_, 0));
    // The first sub-layer takes 2 * N vertices when whole, so this size check makes sure that its
    // N - 1 columns are there before they are thinned from index 0.
    if (key == "layersMiddle" && N >= 2 && drawn.size() >= 2 * N)
        levelKeepEveryColumn(drawn, 0, N - 1, kVergeColumnStep);
    const std::vector<LevelMeshVertex> fill = levelFillStrip(drawn, kGroundFillTolerance);
    // This reference points into the vector, so it must not be kept once another layer is added,
    // which may move the records.
    LevelLayerRecord& layer = groundLayerHandle_.back();
    layer.verticesWritten = static_cast<std::uint32_t>(data.size());
    layer.vertexCount = static_cast<std::uint32_t>(fill.size());
    layer.byteSize = static_cast<std::uint32_t>(fill.size() * sizeof(LevelMeshVertex));
    glGenBuffers(1, &layer.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, layer.buffer);
    glBufferData(GL_ARRAY_BUFFER, layer.byteSize, fill.empty() ? nullptr : fill.data(), GL_STATIC_DRAW);
    // Unbinding matters because, while a buffer is bound, GL reads vertex pointers as offsets into
    // it, which would break drawing from client memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Short pieces (64 vertices, or 32 columns 50 apart), so that little
    // more of the track than the screen shows is handed to GL: each piece
    // is tested against the screen, and a run of pieces on it is one draw.
    layer.pieces = levelLayerPieces(fill.data(), layer.vertexCount, 64, 32 * 50.0f);
    // One vertex with alpha below 255 makes the whole layer count as not opaque. An empty layer
    // counts as opaque.
    layer.opaque = std::all_of(fill.begin(), fill.end(), [](const LevelMeshVertex& v) { return v.color.a == 255; });
    // The back hills' columns tell the sky box where it is hidden (no other
    // layer's are read).
    PlistArray* subLayers = cfgArray(groundTypeEntry(), key);
    // Translucent hills would let the sky show through, so they cannot hide it. More than one
    // sub-layer is ruled out too, since the joining vertices between them would upset the plain
    // run of top and bottom pairs.
    if (key == "layersBack" && layer.opaque && subLayers && subLayers->count() == 1) {
        const levelfill::Columns<LevelMeshVertex> columns{data};
        layer.bandColumns.reserve(2 * columns.count());
        for (std::size_t k = 0; k < columns.count(); ++k)
            for (const LevelMeshVertex* v : {&columns.top(k), &columns.bottom(k)})
                layer.bandColumns.push_back({v->x, v->y, v->z});
        layer.bandPieces =
            levelLayerPieces(layer.bandColumns.data(), static_cast<std::uint32_t>(layer.bandColumns.size()), 64);
    }
    // Scenery gets the columns and not the fill, because add3DSignsToVertPlane expects the bottom
    // of a column right after its top.
    addSceneryOnLayer(key, data);
}

// Makes a scenery window with the settings all kinds share. It returns null if none can be
// created, which callers must check before setting the rest.
StaticObjectOptimizer* LevelStaticObjects::makeWindow(int sheetTag, std::vector<std::string> frames, bool shortTrack)
{
    StaticObjectOptimizer* window = StaticObjectOptimizer::optimizer();
    if (!window) return nullptr;
    window->setLevelVertices(levelVertices_);
    // The sheet is null when there is no container, no child with that tag, or a child that is not
    // a batch node.
    window->setSheet(levelContainer_ ? dynamic_cast<TolvaneSpriteBatchNode*>(levelContainer_->getChildByTag(sheetTag))
                                     : nullptr);
    window->setSpriteFrameNames(std::move(frames));
    window->setObjectsPerSectionHeight(1);
    if (shortTrack) window->setIsTrackTooShortToNeedToMoveObjects(true);
    return window;
}

// Chooses the scenery by layer key: trees, clouds and, if the ground type asks for them, signs on
// the back hills; rocks on the front and middle layers. Any other key adds nothing.
void LevelStaticObjects::addSceneryOnLayer(const std::string& key, const std::vector<LevelMeshVertex>& verts)
{
    if (!levelVertices_) return;
    LevelVertices* v = levelVertices_;
    // Lies 100 in front of the nearer background image. As the lower limit for the far depths
    // below, it keeps trees and clouds from being placed behind the images: a nearer image at
    // -15000 moves the trees' far limit from -20000 to -14900.
    const float w = std::max(v->bgImage1Z() + 100, v->bgImage2Z() + 100);
    const float L = v->finishPoint().x - v->vehicleStartPoint().x;
    // 50000 is also what the tree window (10 sections of 5000) and the rock window (50 of 1000)
    // span, so on a shorter track they would reach past its length.
    const bool shortTrack = L < 50000;
    // Sections of a window: on a short track as many of `width` as fit (at
    // least one, no wider than the track); else `count` of them.
    auto sections = [&](StaticObjectOptimizer* o, int count, float width) {
        if (shortTrack) {
            // A track of 12000 with width 5000 gets 2 sections of 5000; one of 3000 gets a single
            // section of 3000.
            o->setSectionCount(std::max(1, static_cast<int>(std::floor(L / width))));
            o->setSectionWidth(std::min(L, width));
        } else {
            o->setSectionCount(count);
            o->setSectionWidth(width);
        }
    };
    const auto n = static_cast<std::uint32_t>(verts.size());
    const LevelMeshVertex* data = verts.empty() ? nullptr : verts.data();
    const int r = static_cast<int>(levelColorByte(v->bgImage1_r()));
    const int g = static_cast<int>(levelColorByte(v->bgImage1_g()));
    const int b = static_cast<int>(levelColorByte(v->bgImage1_b()));

    if (key == "layersBack") {
        treeObjects_ = makeWindow(2, {"tree1.png", "tree2.png", "tree3.png", "tree4.png", "tree5.png"}, shortTrack);
        if (StaticObjectOptimizer* t = treeObjects_) {
            // As unsigned, a negative terrain becomes a large number and takes the dense setting.
            const unsigned terrain = static_cast<unsigned>(currentTerrain_);
            const bool sparse = terrain == 0 || terrain == 3;
            t->setObjectsPerSectionDepth(sparse ? 5 : 10);
            t->setScaleMin(sparse ? 5 : 3);
            t->setScaleMax(sparse ? 12 : 15);
            sections(t, 10, 5000);
            // Depths are negative going away from the viewer, so the "min" depth is the nearer
            // limit and the larger number.
            t->setMinDepth(-2500);
            t->setMaxDepth(std::max(w, -20000.0f));
            t->setColor_r(r);
            t->setColor_g(g);
            t->setColor_b(b);
            t->setClosesZOrderForObjects(-10);
            // Trees and bushes stand on the hills, behind the verge (the
            // middle layers' first): whole, or not at all.
            const std::string sheet = cfgString(groundTypeEntry(), "levelSpriteBaseFileName");
            if (!sheet.empty()) t->setShowsObjectsWholeOnPlane(sheet + ".png");
            // Without a middle layer the trees get no ground in front. Otherwise the height passed
            // is the verge's lower edge raised by both amplitudes, taken as absolute values since
            // they may be negative: offset 0, height 300 and amplitudes 20 and 10 give -270.
            PlistArray* middle = cfgArray(groundTypeEntry(), "layersMiddle");
            if (PlistDictionary* verge = middle && middle->count() ? middle->dictionaryAtIndex(0) : nullptr)
                t->setGroundInFront(cfgFloat(verge, "bottomZ"),
                                    cfgFloat(verge, "offsetFromPhysics") - cfgFloat(verge, "height") +
                                        std::fabs(cfgFloat(verge, "bottomRandomAmplitude")) +
                                        std::fabs(cfgFloat(verge, "bottomSinusoidAmplitude")));
        }
        cloudsOptimized_ =
            makeWindow(2, {"cloud1.png", "cloud2.png", "cloud3.png", "cloud4.png", "cloud5.png"}, shortTrack);
        if (StaticObjectOptimizer* c = cloudsOptimized_) {
            c->setObjectsPerSectionDepth(2);
            sections(c, 3, 20000);
            c->setMinDepth(-10000);
            c->setMaxDepth(std::max(w, -25000.0f));
            c->setMinHeight(8000);
            c->setMaxHeight(10000);
            c->setScaleMin(20);
            c->setScaleMax(45);
            c->setScaleExtraX(5);
            c->setScaleExtraY(1);
            // Clouds are a tenth darker than the trees. The multiplication comes first, as 9 / 10
            // alone is 0 in integers: 200 gives 180.
            c->setColor_r(r * 9 / 10);
            c->setColor_g(g * 9 / 10);
            c->setColor_b(b * 9 / 10);
            c->setClosesZOrderForObjects(-10);
        }
        // Placement comes after all the settings of both windows. Trees, clouds and signs read the
        // same thinned back-hill columns.
        if (treeObjects_) treeObjects_->setupObjectLocationsOnBackgroundVertPlane(data, n);
        if (cloudsOptimized_) cloudsOptimized_->setupObjectLocationsOnBackgroundVertPlane(data, n);
        if (cfgBool(groundTypeEntry(), "shouldAddSigns")) add3DSignsToVertPlane(data, n);
    } else if (key == "layersFront" || key == "layersMiddle") {
        const bool front = key == "layersFront";
        StaticObjectOptimizer* o = makeWindow(front ? 6 : 3, {"rock3.png", "rock4.png"}, shortTrack);
        (front ? rocksOptimized_ : rocksBackgroundOptimized_) = o;
        if (!o) return;
        o->setObjectsPerSectionDepth(1);
        sections(o, 50, 1000);
        o->setMinDepth(front ? 150 : -1050);
        o->setMaxDepth(front ? 0 : -1200);
        o->setMinHeight(-190);
        o->setMaxHeight(-100);
        o->setScaleMin(front ? 4 : 0.8f);
        o->setScaleMax(front ? 5 : 1.6f);
        o->setClosesZOrderForObjects(0);
        o->setShouldRotateToGroundAngle(true);
        o->setupObjectLocationsOnBackgroundVertPlane(data, n);
    }
}

// Sets the opacity of the sprites gathered by addSpriteToTrackSpriteArray, with alpha on the same
// byte scale as the colours. The list does not exist until the first sprite is added, and nodes in
// it that are not sprites are passed over. Sign texts are not in the list, so they keep their
// opacity.
void LevelStaticObjects::setTrackSpriteAlpha(float alpha)
{
    if (!levelStaticSprites_) return;
    const GLubyte opacity = levelColorByte(alpha);
    for (std::size_t i = 0; i < levelStaticSprites_->count(); ++i)
        if (auto* sprite = dynamic_cast<CCSprite*>(levelStaticSprites_->objectAtIndex(i))) sprite->setOpacity(opacity);
}
