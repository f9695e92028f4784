#pragma once

#include "CCArray.h"
#include "CCLabelBMFont.h"
#include "CCNode.h"
#include "CGGeometry.h"
#include "LevelVertices.h"
#include "Plist.h"
#include "RefPtr.h"
#include "StaticObjectOptimizer.h"
#include "TolvaneSprite.h"
#include "ccTypes.h"

#include <GLES/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

class Character;
class GameNode;
class GradientLayer;
class LevelContainer;
class LevelVertices;
class StaticObjectOptimizer;
class TolvaneSprite;
class TolvaneSpriteBatchNode;

// One vertex of every level mesh: position, then colour. A column of a strip
// is its top vertex followed by its bottom vertex.
struct LevelMeshVertex {
    GLfloat x = 0, y = 0, z = 0;
    ccColor4B color{0, 0, 0, 0};
};
static_assert(sizeof(LevelMeshVertex) == 16, "mesh vertices are 16 bytes");

// A colour component from a number: truncated toward zero, its low 8 bits
// kept (so 256 wraps to 0 and -1 to 255); NaN and infinities give 0.
GLubyte levelColorByte(double value);

// The back hills keep one column in this many of those written (and their
// last): see LevelStaticObjects::generateLayerVertices.
constexpr std::size_t kBackHillsColumnStep = 8;

// The verge (the middle layer's first sub-layer) draws one column in this
// many of those written (and its last): see levelKeepEveryColumn.
constexpr std::size_t kVergeColumnStep = 2;

// How far (world units) a column of the ground's fill may lie off the straight
// between the columns kept around it and still be left out. The columns' tops
// are jittered up to 1 along x, so on a slope a straight of track is not
// straight in its columns; within 1 unit (half a pixel at 1024 x 768) the
// road and the face still draw it in two triangles, and the lip, opaque over
// the seam between them, hides what the two edges move.
constexpr float kGroundFillTolerance = 1.0f;

// How many of `written` columns the back hills keep.
constexpr std::size_t levelBackHillsColumns(std::size_t written)
{
    if (written == 0) return 0;
    return (written + kBackHillsColumnStep - 1) / kBackHillsColumnStep +
           ((written - 1) % kBackHillsColumnStep != 0 ? 1 : 0);
}

// Walks a line of `count` points (`at(k)` gives point k, with x and y) and
// calls `keep(k)`, in order, for the points it keeps when those on a straight
// between the kept points around them are left out: within `tolerance` in y
// of the straight, and at most `longest` points along it. The first and last
// points are kept, and a point not going forward (x not rising) with the one
// before it. From each kept point it holds the slopes a straight from it may
// take and still pass every point after it so far; a point whose own slope
// falls outside ends the straight at the point before it.
template <typename At, typename Keep>
void levelKeepOnStraights(std::size_t count, At at, float tolerance, std::size_t longest, Keep keep)
{
    if (count == 0) return;
    keep(std::size_t{0});
    std::size_t from = 0;
    float low = -std::numeric_limits<float>::infinity(), high = std::numeric_limits<float>::infinity();
    for (std::size_t k = 1; k < count; ++k) {
        float dx = at(k).x - at(from).x;
        const float slope = dx > 0 ? (at(k).y - at(from).y) / dx : 0;
        if (!(dx > 0) || slope < low || slope > high || k - from > longest) {
            if (k - 1 != from) keep(k - 1);
            from = k - 1;
            low = -std::numeric_limits<float>::infinity();
            high = std::numeric_limits<float>::infinity();
            dx = at(k).x - at(from).x;
            if (!(dx > 0)) {
                keep(k);
                from = k;
                continue;
            }
        }
        low = std::max(low, (at(k).y - tolerance - at(from).y) / dx);
        high = std::min(high, (at(k).y + tolerance - at(from).y) / dx);
    }
    if (from != count - 1) keep(count - 1);
}

// Keeps one column in `step` (and the last) of the sub-layer of `strip`
// whose leading vertex is strip[first] and whose `columns` columns follow it
// as top and bottom pairs; what follows them moves up. Far off, a column is a
// pixel or a few wide on the screen and each of its triangles a sliver the
// rasteriser shades many times over; fewer columns make them fuller. A
// column's top is its near end, which stands at one depth with the others and
// is hidden under the layer in front: between two kept columns that edge runs
// straight, and where the ground steps it would pass over the near ends of
// the columns left out and open a gap. So each kept top comes down to the
// lowest top of the columns left out on either side of it (the leading vertex
// with the first); the bottoms are kept as they are.
void levelKeepEveryColumn(std::vector<LevelMeshVertex>& strip, std::size_t first, std::size_t columns,
                          std::size_t step);

class CCLabelProtocol;

// A run of a layer's strip drawn in one call, and the box its vertices lie
// in (so a piece wholly off the screen can be left out).
struct LevelLayerPiece {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    GLfloat min[3] = {0, 0, 0};
    GLfloat max[3] = {0, 0, 0};
};

// One terrain draw layer: a GL vertex buffer and what it holds.
struct LevelLayerRecord {
    GLuint buffer = 0;
    std::uint32_t byteSize = 0;
    std::uint32_t vertexCount = 0;      // to draw: the fill's
    std::uint32_t verticesWritten = 0;  // the columns', as written
    std::string key;                  // "layersBack", "layersMiddle", "layersFront", "layersCliffSide"
    // The strip cut into pieces (empty: drawn whole, in pieces of its own).
    std::vector<LevelLayerPiece> pieces;
    // Every vertex is opaque: the layer is drawn without blending.
    bool opaque = false;
    // For the back hills, when they are one opaque band: their columns as
    // written, each column's two ends in turn, and pieces of them (the band
    // hides what lies behind it from its upper edge down).
    std::vector<LevelPoint3> bandColumns;
    std::vector<LevelLayerPiece> bandPieces;
};

// Cuts a triangle strip into pieces of at most `piece` vertices (even, at
// least 4) that start on even vertices and overlap by two, so the pieces'
// triangles and their winding are those of the whole strip; each with its
// bounding box. A piece also ends before its vertices would reach further
// than `span` along x (a piece keeps at least four), so that a strip whose
// triangles are long is culled as finely as one of short ones. A vertex has
// x, y and z first, as the layers' and the lip's do.
template <typename Vertex>
std::vector<LevelLayerPiece> levelLayerPieces(const Vertex* vertices, std::uint32_t count, std::uint32_t piece = 1024,
                                              GLfloat span = std::numeric_limits<GLfloat>::infinity())
{
    std::vector<LevelLayerPiece> pieces;
    if (!vertices || piece < 4) return pieces;
    piece &= ~1u;
    for (std::uint32_t first = 0; first + 2 < count;) {
        LevelLayerPiece p;
        p.first = first;
        const std::uint32_t most = std::min(piece, count - first);
        for (int axis = 0; axis < 3; ++axis) {
            p.min[axis] = std::numeric_limits<GLfloat>::infinity();
            p.max[axis] = -std::numeric_limits<GLfloat>::infinity();
        }
        std::uint32_t n = 0;
        while (n < most) {
            // Vertices join two at a time, so that the next piece starts on
            // an even vertex.
            const std::uint32_t take = std::min<std::uint32_t>(2, most - n);
            GLfloat lo = p.min[0], hi = p.max[0];
            for (std::uint32_t i = first + n; i < first + n + take; ++i) {
                lo = std::min(lo, vertices[i].x);
                hi = std::max(hi, vertices[i].x);
            }
            if (n >= 4 && hi - lo > span) break;
            for (std::uint32_t i = first + n; i < first + n + take; ++i) {
                const GLfloat at[3] = {vertices[i].x, vertices[i].y, vertices[i].z};
                for (int axis = 0; axis < 3; ++axis) {
                    p.min[axis] = std::min(p.min[axis], at[axis]);
                    p.max[axis] = std::max(p.max[axis], at[axis]);
                }
            }
            n += take;
        }
        p.count = n;
        pieces.push_back(p);
        if (first + n >= count) break;
        first += n - 2;
    }
    return pieces;
}

namespace levelfill {

template <typename Vertex>
bool sameColour(const Vertex& a, const Vertex& b)
{
    return a.color.r == b.color.r && a.color.g == b.color.g && a.color.b == b.color.b && a.color.a == b.color.a;
}

// A strip of the layers' form: after one leading vertex, columns as top and
// bottom vertex pairs (the joins between sub-layers pair up the same way),
// and a last vertex alone when the count is even. Column k is the pair at
// 2k + 1, 2k + 2.
template <typename Vertex>
struct Columns {
    const std::vector<Vertex>& strip;
    std::size_t count() const { return strip.size() < 3 ? 0 : (strip.size() - 1) / 2; }
    const Vertex& top(std::size_t k) const { return strip[2 * k + 1]; }
    const Vertex& bottom(std::size_t k) const { return strip[2 * k + 2]; }
};

// The strip with the columns left out that lie inside a flat run (see
// levelFillStrip).
template <typename Vertex>
std::vector<Vertex> mergedFlatRuns(const std::vector<Vertex>& strip, float tolerance, std::size_t longest)
{
    const Columns<Vertex> c{strip};
    const std::size_t columns = c.count();
    if (columns < 3) return strip;
    // Differences of coordinates this large carry their rounding.
    float largest = 0;
    for (const Vertex& v : strip)
        largest = std::max({largest, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    const float within = tolerance + 8 * std::numeric_limits<float>::epsilon() * largest;
    auto near = [&](float a, float b) { return std::fabs(a - b) <= within; };
    // Column k lies on the parallelogram of columns a and b, in their colours.
    auto inside = [&](std::size_t a, std::size_t b, std::size_t k) {
        const Vertex &ta = c.top(a), &tb = c.top(b), &tk = c.top(k), &ba = c.bottom(a), &bk = c.bottom(k);
        if (!sameColour(tk, ta) || !sameColour(bk, ba)) return false;
        if (!near(bk.x - tk.x, ba.x - ta.x) || !near(bk.y - tk.y, ba.y - ta.y) || !near(bk.z - tk.z, ba.z - ta.z))
            return false;
        const float d[3] = {tb.x - ta.x, tb.y - ta.y, tb.z - ta.z};
        const float e[3] = {tk.x - ta.x, tk.y - ta.y, tk.z - ta.z};
        const float dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (!(dd > 0)) return false;
        const float u = (d[0] * e[0] + d[1] * e[1] + d[2] * e[2]) / dd;
        if (!(u > 0 && u < 1)) return false;
        return near(e[0], u * d[0]) && near(e[1], u * d[1]) && near(e[2], u * d[2]);
    };
    std::vector<Vertex> out;
    out.reserve(strip.size());
    out.push_back(strip[0]);
    for (std::size_t a = 0; a < columns;) {
        out.push_back(c.top(a));
        out.push_back(c.bottom(a));
        // The furthest column the run from a reaches.
        std::size_t b = a + 1;
        for (std::size_t next = b + 1; next < columns && next - a <= longest; ++next) {
            if (!sameColour(c.top(next), c.top(a)) || !sameColour(c.bottom(next), c.bottom(a))) break;
            bool flat = true;
            for (std::size_t k = a + 1; k < next && flat; ++k) flat = inside(a, next, k);
            if (!flat) break;
            b = next;
        }
        a = b;
    }
    if (strip.size() % 2 == 0) out.push_back(strip.back());
    return out;
}

}  // namespace levelfill

// The fill a layer's strip draws, covering the area its columns cover with
// the same colours, in fewer and fuller triangles. A layer's columns are 50
// units apart: a few pixels on the screen, or one far away, so its triangles
// are slivers, and the rasteriser shades every block of pixels a triangle
// touches. Two things make them fuller:
//
// - A run of columns whose tops lie on one straight line (within
//   `tolerance`), whose bottoms stand off their tops by one same offset and
//   whose tops and bottoms share their colours is a flat parallelogram
//   coloured from its top line to its bottom line: its two end columns
//   alone cover it, in two triangles instead of two a column. A run holds
//   at most `longest` columns, so that the pieces a layer is culled in stay
//   short.
// - When every column (the first may differ) is of one colour from top to
//   bottom and hangs the same way, as the cliff below the front face does, its
//   columns are cut where the shortest one ends: above the cut they stand off
//   their tops by one offset (so they merge as above), and the ragged ends
//   below it follow as a band of their own, reaching `overlap` units back
//   over the cut so that no crack opens between the two.
//
// Every vertex kept is one of the strip's or lies on one of its columns, and
// each part keeps the strip's winding.
template <typename Vertex>
std::vector<Vertex> levelFillStrip(const std::vector<Vertex>& strip, float tolerance = 0.001f,
                                   std::size_t longest = 32, float overlap = 10)
{
    const levelfill::Columns<Vertex> c{strip};
    const std::size_t columns = c.count();
    if (columns < 3) return strip;
    // The ragged ends: columns 1 on of one colour and one direction.
    float dir[3] = {0, 0, 0}, shortest = std::numeric_limits<float>::infinity();
    bool cut = true;
    for (std::size_t k = 1; k < columns && cut; ++k) {
        const Vertex &t = c.top(k), &b = c.bottom(k);
        const float v[3] = {b.x - t.x, b.y - t.y, b.z - t.z};
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        cut = levelfill::sameColour(t, b) && length > 2 * overlap && std::isfinite(length);
        if (!cut) break;
        if (k == 1)
            for (int i = 0; i < 3; ++i) dir[i] = v[i] / length;
        // Parallel to a thousandth, whatever the merging tolerance.
        for (int i = 0; i < 3 && cut; ++i) cut = std::fabs(v[i] - dir[i] * length) <= 0.001f * (1 + length);
        shortest = std::min(shortest, length);
    }
    if (!cut) return levelfill::mergedFlatRuns(strip, tolerance, longest);
    auto along = [&](const Vertex& from, float distance) {
        Vertex v = from;
        v.x = from.x + dir[0] * distance;
        v.y = from.y + dir[1] * distance;
        v.z = from.z + dir[2] * distance;
        return v;
    };
    // Above the cut: the columns down to it (the first as it is).
    std::vector<Vertex> body = strip;
    for (std::size_t k = 1; k < columns; ++k) body[2 * k + 2] = along(c.top(k), shortest);
    if (body.size() % 2 == 0) body.back() = body[body.size() - 2];
    std::vector<Vertex> out = levelfill::mergedFlatRuns(body, tolerance, longest);
    // Below it: the band, joined on by repeated vertices so that its first
    // triangle starts on an odd vertex, as the strip's first column does. The
    // first column's band is its bottom alone.
    const Vertex first = c.bottom(0);
    out.push_back(out.back());
    out.push_back(first);
    out.push_back(first);
    out.push_back(first);
    out.push_back(first);
    for (std::size_t k = 1; k < columns; ++k) {
        out.push_back(along(c.top(k), shortest - overlap));
        out.push_back(c.bottom(k));
    }
    return out;
}

// A vertex of the ground's lip: a textured strip along the road's near edge
// and down the top of the front face, apart from the layers' coloured fill.
struct LevelLipVertex {
    GLfloat x = 0, y = 0, z = 0;
    GLfloat u = 0, v = 0;
};

// How far (world units) a lip column may lie off the straight between the
// columns kept around it and still be left out (see levelLipStrip).
constexpr float kLipTolerance = 0.05f;

// The lip of a ground type's "groundLip" section over the front face of its
// first "layersFront" entry: a column at each ground-cover point, its top
// `rise` over the face's top edge (standing over the road's near edge), its
// bottom `depth` down the leaning face, a little toward the viewer so that
// it never fights the face for depth. The picture repeats every `repeat`
// units along the track. A column on the straight between the columns kept
// around it (within `kLipTolerance`, up to 32 columns a straight) is left
// out: the picture lies the same on the straight, drawn in two triangles
// rather than two slivers a column. Empty when the section or the face is
// missing.
std::vector<LevelLipVertex> levelLipStrip(const CGPoint* ground, std::uint32_t count, const PlistDictionary* face,
                                          const PlistDictionary* lip);

// The part of a level that never moves. In a race it builds, once, the
// ground's physics shapes, the terrain meshes, the scenery windows, the start
// and finish marks, the signs, the backgrounds and the score board; in the
// track builder it holds the editing model instead. It draws nothing itself:
// the level container's draw hooks draw its arrays.
//
// One class over several concerns: each concern's definitions live in a file
// of their own (LevelStaticObjects.cpp: links, configuration and set-up;
// LevelStaticObjectsGround.cpp: the ground's physics shapes; the terrain,
// signs, score board and builder files are added beside them).
class LevelStaticObjects : public CCNode {
public:
    LevelStaticObjects();
    ~LevelStaticObjects() override;

    // The race set-up: false when the base initialiser fails.
    bool initWithLevelVertices(LevelVertices* store, LevelContainer* container);
    // The track builder's set-up.
    bool initForBuildingCustomLevelWithLevelVertices(LevelVertices* store, LevelContainer* container);

    // One static four-sided shape per pair of neighbouring track points,
    // 1000 deep, typed by the right-hand point's vertex type.
    void createRaceTrackGroundPhysics();
    // The collision type and group of ground whose right-hand vertex has
    // this vertex type (group 0: none).
    struct GroundKind {
        unsigned collisionType;
        unsigned group;
    };
    static GroundKind groundKindForVertexType(std::int32_t vertexType);
    // How far below the surface the ground shapes reach.
    static constexpr float kGroundShapeDepth = 1000.0f;

    // Does nothing: the sky box (the far picture's shapes) stands still.
    void updateSkyBoxWithCharacterPosition(CGPoint p);
    // The far gradient of the ground type's "background" -> "gradient"
    // settings, added to the level container at z -51. Nothing in the game
    // calls it.
    void addFarBackgroundGradientLayer();

    // ---- Sheets and backgrounds (LevelStaticObjects.cpp).
    // The ground type's tree and cloud sheet (tag 2), the track equipment
    // (tag 8) and the rocks twice (front tag 6, back tag 3), as batches of
    // the level container.
    void loadLevelSpritesIntoSpriteFrameCache();
    // The track's two background images, stretched over the world; the far
    // one (bgImage2) as the sky box's shapes when the bundle has them.
    void createSkyBox();
    struct Vec3 {
        float x = 0, y = 0, z = 0;
    };
    // The cross product of two triples (nothing calls it).
    static Vec3 a(Vec3 a, Vec3 crosProductWith);
    void timeToExecuteTask(Object* ignored);
    TolvaneSpriteBatchNode* batchSpriteBackground() const { return batchSpriteBackground_; }
    TolvaneSpriteBatchNode* batchSpriteTrackEquipment() const { return batchSpriteTrackEquipment_; }
    TolvaneSpriteBatchNode* batchSpriteForeground() const { return batchSpriteForeground_; }
    // The ground type's entry of "groundTypes" (nullptr when missing).
    PlistDictionary* groundTypeEntry() const;

    // ---- Start and finish (LevelStaticObjectsGround.cpp).
    // Two start-light poles with five lamps each and the four start and
    // finish signs.
    void addStartAndFinishLine();
    // Lamp state 1 red, 2 to 4 the yellows, 5 green, on both poles; any
    // other state changes nothing.
    void setStartLight(unsigned state);
    // A red dot on every crevasse-floor point (a debugging aid).
    void addRedDotsToCrevasVerticies();
    // A lamp by name ("red1" ... "green2"), or nullptr.
    TolvaneSprite* startLight(const std::string& name) const;
    std::size_t startLightCount() const { return startLights_.size(); }

    // ---- Terrain meshes (LevelStaticObjectsTerrain.cpp).
    // Appends a draw layer for "layersBack", "layersMiddle", "layersFront"
    // or "layersCliffSide", uploads it and places its scenery.
    void createTriangleMeshArrayFor(const std::string& key);
    // The vertices of one layer key's sub-layers as one strip, no GL needed.
    void generateLayerVertices(const std::string& key, std::vector<LevelMeshVertex>& out);
    // The scenery windows (and signs) of one layer, on its vertices.
    void addSceneryOnLayer(const std::string& key, const std::vector<LevelMeshVertex>& verts);
    void updateLayerConfigWithConfigDict(PlistDictionary* subLayer);
    // The four layers' vertices and their scenery placement for a store and
    // the "groundTypes" section, with no level container and no GL: what
    // the race set-up computes before it uploads (a fuzz target runs track
    // scripts through it).
    void planTerrain(LevelVertices* store, PlistDictionary* groundTypes,
                     std::array<std::vector<LevelMeshVertex>, 4>& layers);
    void setTrackSpriteAlpha(float alpha);
    float zVertexFar() const { return zVertexFar_; }
    float previousCustomSegmentHeight() const { return previousCustomSegmentHeight_; }
    void setPreviousCustomSegmentHeight(float h) { previousCustomSegmentHeight_ = h; }

    // ---- Signs and trees (LevelStaticObjectsSigns.cpp).
    void initCountOfSpriteTypes();
    std::uint32_t signCount() const { return signCount_; }
    void setSignCount(std::uint32_t n) { signCount_ = n; }
    void add3DSignsToVertPlane(const LevelMeshVertex* verts, std::uint32_t count);
    void add3DSign(const std::string& frame, Vec3 at, CGPoint scale, const std::string* text1,
                   const std::string* text2, const std::string* text3);
    void addSpriteToTrackSpriteArray(CCNode* sprite);
    void add3DTree(const std::string& frame, Vec3 at, bool shouldScale);
    void addSignSpritesToTrack();
    void addClouds() {}
    void addSign(const std::string&, CGPoint, CGPoint) {}
    void addTreeSpritesToTrack() {}
    void addTree(const std::string&, CGPoint, bool) {}
    void add3DTreeSpritesToVertPlane(const LevelMeshVertex*, std::uint32_t) {}
    void addAllAnimatedCharactersToVertPlane(const LevelMeshVertex*, std::uint32_t) {}
    void addAnimatedCharacterToLevel(const std::string&, CGPoint, CGPoint) {}
    void animateAnimatedCharacters() {}
    void addGroundcoveringToEntireTrack() {}
    void addGrassFromWorldCoord(CGPoint, CGPoint, int, float) {}

    // ---- Finish-line score board (LevelStaticObjectsScoreBoard.cpp).
    void addFinishLineScoreBoardAtWorldcoord(Vec3 at);
    void setFirstPlaceScore(float seconds, const std::string& name) { setPlace(0, seconds, name); }
    void setSecondPlaceScore(float seconds, const std::string& name) { setPlace(1, seconds, name); }
    void setThirdPlaceScore(float seconds, const std::string& name) { setPlace(2, seconds, name); }
    void setFourthPlaceScore(float seconds, const std::string& name) { setPlace(3, seconds, name); }
    void setFifthPlaceScore(float seconds, const std::string& name) { setPlace(4, seconds, name); }
    std::uint32_t scoreBoardLineCount() const { return scoreBoardLineCount_; }
    void setScoreBoardLineCount(std::uint32_t n) { scoreBoardLineCount_ = n; }
    // Line i's node and text (nullptr / "" past the end).
    CCNode* scoreBoardLineNode(std::uint32_t i) const;
    std::string scoreBoardLineText(std::uint32_t i) const;
    GradientLayer* scoreBoardPanel() const { return scoreBoardPanel_; }

    // ---- Track builder (LevelStaticObjectsBuilder.cpp): the chain of track
    // points, the committed segments and the pending one, and the pads.
    void updateCurrentTrackSegment(float dt);
    void setupPendingTrackSegment();
    void addTrackSegment();
    void deleteTrackSegment();
    void autoTrackSegmentDelete();
    void setDefaultSegmentValues();
    // A straight by offset (dx, dy); while loading or building the start
    // platform without its leading flat run.
    void addTrackPoint(CGPoint offset);
    void createSmoothConcaveJumpWithLength(float length, float height);
    // Hills: a1 ... a8 and f1 ... f8 as arrays.
    void createHillsWithSegmentCount(float count, const std::array<float, 8>& a, const std::array<float, 8>& f,
                                     float linearSlope);
    void createStartPlatform();
    void createNewTrackSegmentWith2DPoints(const CGPoint* points, unsigned count);
    void setNext2DTrackPoint(CGPoint p);
    void setCurrentSegment2DEndIndex();
    void setCurrentSegment3DEndIndex();
    void removePreviousTrackPointCount(unsigned) {}
    // The pads, once per frame; the debounce; the HUD's controls by mode.
    void checkForButtonPressing();
    void resetButtonDebounce(float dt);
    void updateButtons();
    void showSaveLevelScreen();
    void showTrackEdingStraightSegment();
    void moveVehicleToEndOfSegmentAndUpdateCamera();
    // Where the still rider stands on the last points of a chain of n
    // points, and its rotation in degrees (no points: the origin, 0).
    struct RiderPose {
        CGPoint position;
        float rotation = 0;
    };
    static RiderPose riderPoseAtEndOfTrack(const CGPoint* points, std::uint32_t n);

    const std::vector<CGPoint>& trackPoints2D() const { return trackPoints2D_; }
    std::uint32_t trackPoints2DIndex() const { return trackPoints2DIndex_; }
    CGPoint previousPoint() const { return previousPoint_; }
    const std::vector<std::uint32_t>& trackSegment2DEndIndex() const { return trackSegment2DEndIndex_; }
    const std::vector<std::uint32_t>& trackSegment3DEndIndex() const { return trackSegment3DEndIndex_; }
    std::uint32_t segmentIndex2D() const { return segmentIndex2D_; }
    std::uint32_t segmentIndex3D() const { return segmentIndex3D_; }
    std::uint32_t segmentType() const { return segmentType_; }
    void setSegmentType(std::uint32_t t) { segmentType_ = t; }
    float segmentLength() const { return segmentLength_; }
    void setSegmentLength(float v) { segmentLength_ = v; }
    float segmentHeight() const { return segmentHeight_; }
    void setSegmentHeight(float v) { segmentHeight_ = v; }
    float hillCount() const { return hillCount_; }
    void setHillCount(float v) { hillCount_ = v; }
    bool maximumLengthReached() const { return maximumLengthReached_; }
    bool customLevelBuilderDebounceButtonComplete() const { return customLevelBuilderDebounceButtonComplete_; }
    bool isLoadingTrackconfig() const { return isLoadingTrackconfig_; }

    // ---- Preview strips (LevelStaticObjectsPreview.cpp).
    void add3DTrackTrianglesForSingleSegment();
    void createSingleTriangleMeshSegmentForLayerName(const std::string& name, std::uint32_t start, std::uint32_t end);
    void addFrontToDynamicTrack();
    std::uint32_t lastProcessed3dLayer() const { return lastProcessed3dLayer_; }

    // ---- Custom-track files (LevelStaticObjectsCustomTrack.cpp).
    // The 17 header lines of every custom track, joined by "\n".
    static const std::string& customTrackHeader();
    void updateTrackConfigFileDataArray();
    // False (nothing changed) for a slot outside 0-9 or a failed write.
    bool saveCustomTrackWithLevelNumber(unsigned slot);
    enum class TrackLoad { Loaded, Refused, Damaged };
    // Refused: a slot outside 0-9. Damaged: the slot's file exists but
    // cannot be read; the builder is left as it was.
    TrackLoad loadSavedTrackNumber(unsigned slot);
    // The slot's track name ("3_<slot>").
    static std::string customTrackName(unsigned slot);

    // ---- What the level container's draw hooks and the layer read.
    bool islevelDrawArraysReady() const { return islevelDrawArraysReady_; }
    void setIslevelDrawArraysReady(bool ready) { islevelDrawArraysReady_ = ready; }
    const std::vector<LevelMeshVertex>& skyBoxData() const { return skyBoxData_; }
    // Setting the data cuts it into its pieces again.
    void setSkyBoxData(std::vector<LevelMeshVertex> data);
    // The sky box's strip in pieces, each with its box: a race shows a small
    // part of the far picture, and only the pieces on the screen are drawn.
    const std::vector<LevelLayerPiece>& skyBoxPieces() const { return skyBoxPieces_; }
    std::uint32_t skyBoxVertCount() const { return skyBoxVertCount_; }
    void setSkyBoxVertCount(std::uint32_t n) { skyBoxVertCount_ = n; }
    // A far picture that names its horizon row is far land: that row stands
    // level with the eye wherever the camera climbs, the sky above it and the
    // ranges just over it in every view. The height (in the level's space)
    // where the picture's placement puts that row; none: the picture stays
    // where it is placed.
    bool skyBoxFollowsEye() const { return skyBoxFollowsEye_; }
    float skyBoxHorizonY() const { return skyBoxHorizonY_; }
    void setSkyBoxHorizon(bool follows, float y)
    {
        skyBoxFollowsEye_ = follows;
        skyBoxHorizonY_ = y;
    }
    const std::vector<LevelLayerRecord>& groundLayerHandle() const { return groundLayerHandle_; }
    // The ground's lip: its strip, the strip's pieces (as a layer's), its
    // picture and the colour it is drawn in (the track's tint).
    const std::vector<LevelLipVertex>& groundLip() const { return groundLip_; }
    const std::vector<LevelLayerPiece>& groundLipPieces() const { return groundLipPieces_; }
    CCTexture2D* groundLipTexture() const { return groundLipTexture_.get(); }
    ccColor4B groundLipColour() const { return groundLipColour_; }
    std::vector<LevelLayerRecord>& groundLayerHandle() { return groundLayerHandle_; }
    bool drawDynamicLevelBuildingVerts() const { return drawDynamicLevelBuildingVerts_; }
    void setDrawDynamicLevelBuildingVerts(bool on) { drawDynamicLevelBuildingVerts_ = on; }
    const std::array<std::vector<LevelMeshVertex>, 3>& dynamicLevelBuildingVerts() const
    {
        return dynamicLevelBuildingVerts_;
    }
    std::array<std::vector<LevelMeshVertex>, 3>& dynamicLevelBuildingVerts() { return dynamicLevelBuildingVerts_; }
    const std::array<std::uint32_t, 3>& dlbvIndex() const { return dlbvIndex_; }
    std::array<std::uint32_t, 3>& dlbvIndex() { return dlbvIndex_; }
    bool isCustomTrackSavedSinceLastEdit() const { return isCustomTrackSavedSinceLastEdit_; }
    void setIsCustomTrackSavedSinceLastEdit(bool v) { isCustomTrackSavedSinceLastEdit_ = v; }

    PlistDictionary* levelGroundTypes() const { return levelGroundTypes_; }
    void setLevelGroundTypes(PlistDictionary* d) { levelGroundTypes_ = d; }
    PlistArray* customLevelCommands() const { return customLevelCommands_; }
    void setCustomLevelCommands(PlistArray* a) { customLevelCommands_ = a; }
    PlistArray* lastCustomTrackCommandIndex() const { return lastCustomTrackCommandIndex_; }
    void setLastCustomTrackCommandIndex(PlistArray* a) { lastCustomTrackCommandIndex_ = a; }
    StaticObjectOptimizer* treeObjects() const { return treeObjects_; }
    StaticObjectOptimizer* cloudsOptimized() const { return cloudsOptimized_; }
    StaticObjectOptimizer* rocksOptimized() const { return rocksOptimized_; }
    StaticObjectOptimizer* rocksBackgroundOptimized() const { return rocksBackgroundOptimized_; }
    CCArray* levelStaticSprites() const { return levelStaticSprites_; }
    void setLevelStaticSprites(CCArray* a) { levelStaticSprites_ = a; }
    PlistDictionary* animatedCharacters() const { return animatedCharacters_; }
    void setAnimatedCharacters(PlistDictionary* d) { animatedCharacters_ = d; }

    LevelVertices* levelVertices() const { return levelVertices_; }
    LevelContainer* levelContainer() const { return levelContainer_; }
    GameNode* game() const { return game_; }
    std::int32_t currentTerrain() const { return currentTerrain_; }
    float grassVerticalOffset() const { return grassVerticalOffset_; }
    std::uint32_t physicsVertsTotalCount() const { return physicsVertsTotalCount_; }
    std::int32_t totalGroundCoverVerts() const { return totalGroundCoverVerts_; }
    double startTime() const { return startTime_; }

private:
    // ---- Links (not retained) and configuration.
    LevelVertices* levelVertices_ = nullptr;
    LevelContainer* levelContainer_ = nullptr;
    GameNode* game_ = nullptr;
    RefPtr<PlistDictionary> levelGroundTypes_;
    std::int32_t currentTerrain_ = 0;  // 99: a level without start line
    float grassVerticalOffset_ = 0;
    bool shouldAddGrass_ = false;

    // ---- Copies from the vertex store, taken once at set-up (the store owns
    // the arrays and outlives this object).
    const CGPoint* physicsVerts_ = nullptr;
    std::uint32_t physicsVertsTotalCount_ = 0;
    const CGPoint* groundCoverVerts_ = nullptr;
    std::int32_t totalGroundCoverVerts_ = 0;
    const std::int32_t* groundCoverType_ = nullptr;
    double startTime_ = 0;
    double currentTime_ = 0;

    // ---- Draw layers and the sky box (the far picture's shapes, one strip).
    std::vector<LevelLayerRecord> groundLayerHandle_;
    std::vector<LevelLipVertex> groundLip_;
    std::vector<LevelLayerPiece> groundLipPieces_;
    RefPtr<CCTexture2D> groundLipTexture_;
    ccColor4B groundLipColour_{255, 255, 255, 255};
    std::uint32_t drawLayerCount_ = 0;
    bool islevelDrawArraysReady_ = false;
    std::vector<LevelMeshVertex> skyBoxData_;
    std::vector<LevelLayerPiece> skyBoxPieces_;
    std::uint32_t skyBoxVertCount_ = 0;
    bool skyBoxFollowsEye_ = false;
    float skyBoxHorizonY_ = 0;
    float clippingDistance_ = 0;
    ccColor4B skyBoxTopColor_{0, 0, 0, 0};
    ccColor4B skyBoxBottomColor_{0, 0, 0, 0};

    // ---- Sprite sheets (children of the level container) and scenery windows.
    TolvaneSpriteBatchNode* batchSpriteBackground_ = nullptr;
    TolvaneSpriteBatchNode* batchSpriteTrackEquipment_ = nullptr;
    TolvaneSpriteBatchNode* batchSpriteForeground_ = nullptr;
    RefPtr<StaticObjectOptimizer> treeObjects_;
    RefPtr<StaticObjectOptimizer> cloudsOptimized_;
    RefPtr<StaticObjectOptimizer> rocksOptimized_;
    RefPtr<StaticObjectOptimizer> rocksBackgroundOptimized_;

    // ---- Track sprites, start lights, animated characters.
    RefPtr<CCArray> levelStaticSprites_;  // capacity 1000 on the first addition
    std::uint32_t signCount_ = 0;
    float zVertexFar_ = 0;
    float spriteScale_ = 0;
    std::vector<std::pair<std::string, RefPtr<TolvaneSprite>>> startLights_;  // lamp name -> lamp sprite
    RefPtr<PlistDictionary> animatedCharacters_;

    // ---- Terrain mesh working values.
    struct SubLayer {
        float offsetFromPhysics = 0, layerHeight = 0;
        float topRandomAmplitude = 0, bottomRandomAmplitude = 0;
        float topSinusoidAmplitude = 0, bottomSinusoidAmplitude = 0;
        float topSinusoidFrequency = 0, bottomSinusoidFrequency = 0;
        float topRandomZ = 0, bottomRandomZ = 0;
        float topSinusoidZ = 0, bottomSinusoidZ = 0;
        float topZSinusoidFrequency = 0, bottomZSinusoidFrequency = 0;
        float maxBottomZ = 0, minBottomZ = 0, topZ = 0, bottomZ = 0;
        ccColor4B topColor{}, bottomColor{}, shadowTopColor{}, shadowBottomColor{};
        ccColor4B startLineTopColor{}, startLineBottomColor{}, startLineShadowTopColor{}, startLineShadowBottomColor{};
        ccColor4B finishLineTopColor{}, finishLineBottomColor{}, finishLineShadowTopColor{},
            finishLineShadowBottomColor{};
    };
    SubLayer layerConfig_;
    ccColor4B drawTopColor_{}, drawBottomColor_{}, drawShadowTopColor_{}, drawShadowBottomColor_{};
    float previousCustomSegmentHeight_ = 0;

    // ---- Finish-line score board.
    GradientLayer* finishLineScoreBoard_ = nullptr;  // declared; the board is not kept here
    struct ScoreBoardLine {
        RefPtr<CCNode> node;               // a bitmap-font or a system-font label
        CCLabelProtocol* label = nullptr;  // the same object's text
    };
    std::vector<ScoreBoardLine> scoreBoardLine_;
    GradientLayer* scoreBoardPanel_ = nullptr;  // a child of the level container
    std::uint32_t scoreBoardLineCount_ = 0;
    std::array<std::uint32_t, 5> placeScoreArrayIndex_{};  // first ... fifth place
    std::array<std::uint32_t, 5> placeNameArrayIndex_{};

    // ---- Track builder: the chain of points, its segments and the pending one.
    std::vector<CGPoint> trackPoints2D_;
    std::uint32_t trackPoints2DIndex_ = 0;
    CGPoint previousPoint_;
    std::vector<std::uint32_t> trackSegment2DEndIndex_;
    std::uint32_t segmentIndex2D_ = 0;
    std::vector<std::uint32_t> trackSegment3DEndIndex_;
    std::uint32_t segmentIndex3D_ = 0;
    std::uint32_t segmentType_ = 0;  // 0 straight, 1 jump, 2 hills, 3 pan, 4 load or save, 5 save screen
    std::uint32_t lastKnownSegmentType_ = 0;
    float segmentLength_ = 0, segmentHeight_ = 0, hillCount_ = 0;
    float previousSegmentLength_ = 0, previousSegmentHeight_ = 0, previousHillCount_ = 0;
    float segmentCount_ = 0, frequency_ = 0;
    std::array<float, 8> hillA_{};  // a1 ... a8 of the last hill line loaded
    std::array<float, 8> hillF_{};  // f1 ... f8
    bool maximumLengthReached_ = false;
    bool alreadyBuiltStartPlatform_ = false;
    bool isUpdatingDrawVerts_ = false;
    bool isLoadingTrackconfig_ = false;
    bool customLevelBuilderDebounceButtonComplete_ = false;

    // ---- Custom-track script lines.
    RefPtr<PlistArray> customLevelCommands_;           // entry 0 the header, then the segments' lines
    RefPtr<PlistArray> lastCustomTrackCommandIndex_;   // per segment, the entry before its lines
    bool isCustomTrackSavedSinceLastEdit_ = false;

    // ---- Track builder preview strips.
    bool drawDynamicLevelBuildingVerts_ = false;
    std::array<std::vector<LevelMeshVertex>, 3> dynamicLevelBuildingVerts_;
    std::array<std::uint32_t, 3> dlbvIndex_{};
    std::uint32_t lastProcessed3dLayer_ = 0;

    // ---- Track builder helpers.
    void setUpTrackBuilder();
    void clearTrackChain();
    void playBuilderSound(const char* file, float gain);
    // Calls into the builder's still rider (LevelStaticObjectsCalls.cpp).
    void riderSetVehiclePosition(Character* rider, CGPoint position, float rotation);

    // The set-up shared by both initialisers: links and configuration.
    void takeLinksAndConfiguration(LevelVertices* store, LevelContainer* container);
    // The store's physics and ground-cover arrays, read in place.
    void takeStoreArrays(LevelVertices* store);
    void setPlace(unsigned place, float seconds, const std::string& name);
    // One column of a strip at ground point (x, y), numbered k.
    void appendColumn(std::vector<LevelMeshVertex>& out, float x, float y, std::uint32_t k, bool first);
    // One scenery window over a sheet of the level container.
    StaticObjectOptimizer* makeWindow(int sheetTag, std::vector<std::string> frames, bool shortTrack);
    void releaseDrawLayers();
    void createGroundLip();
};
