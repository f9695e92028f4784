#include "LevelContainer.h"

#include "LevelBuilder.h"
#include "LevelDynamicObjects.h"
#include "LevelStaticObjects.h"
#include "LevelVertices.h"
#include "ccUtils.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

LevelContainer::LevelContainer() = default;
LevelContainer::~LevelContainer() = default;

bool LevelContainer::init()
{
    if (!CCNode::init()) return false;
    levelVertices_ = LevelVertices::node<LevelVertices>();
    return levelVertices_ != nullptr;
}

void LevelContainer::setLevelVertices(LevelVertices* v) { levelVertices_ = v; }
void LevelContainer::setLevelBuilder(LevelBuilder* b) { levelBuilder_ = b; }
void LevelContainer::setLevelStaticObjects(LevelStaticObjects* s) { levelStaticObjects_ = s; }
void LevelContainer::setLevelDynamicObjects(LevelDynamicObjects* d) { levelDynamicObjects_ = d; }


void LevelContainer::loadLevelForGamePlay()
{
    levelBuilder_ = made<LevelBuilder>(
        [this](LevelBuilder* b) { return b->initGameLevelWithLevelVertices(levelVertices_, this); });
    levelStaticObjects_ = made<LevelStaticObjects>(
        [this](LevelStaticObjects* s) { return s->initWithLevelVertices(levelVertices_, this); });
    addLevelObjects(false);
}

// The static objects made by the caller at z 0, then the moving objects at z 1.
void LevelContainer::addLevelObjects(bool building)
{
    if (levelStaticObjects_) addChild(levelStaticObjects_, 0);
    levelDynamicObjects_ = made<LevelDynamicObjects>(
        [this](LevelDynamicObjects* d) { return d->initWithLevelVertices(levelVertices_, this); });
    if (!levelDynamicObjects_) return;
    if (building)
        levelDynamicObjects_->setupForCustomLevelBuilding();
    else
        levelDynamicObjects_->setupForNormalRacing();
    addChild(levelDynamicObjects_, 1);
}

void LevelContainer::loadForCustomLevelBuilding()
{
    enableClipPlaneWithClipDistance(200000);
    levelStaticObjects_ = made<LevelStaticObjects>([this](LevelStaticObjects* s) {
        return s->initForBuildingCustomLevelWithLevelVertices(levelVertices_, this);
    });
    addLevelObjects(true);
}

void LevelContainer::generateEncryptedLevelScripts()
{
    levelBuilder_ = made<LevelBuilder>([](LevelBuilder* b) { return b->initToOnlyGenerateEncryptedLevelScripts(); });
}

void LevelContainer::loadLevelMapForTrackSelection()
{
    levelBuilder_ = made<LevelBuilder>(
        [this](LevelBuilder* b) { return b->initTrackSelectionMapWithLevelVertices(levelVertices_, this); });
}

CGPoint LevelContainer::getVehicleStartPoint() const
{
    return levelVertices_ ? levelVertices_->vehicleStartPoint() : CGPointZero;
}

CGPoint LevelContainer::getVehicleFinishPoint() const
{
    return levelVertices_ ? levelVertices_->finishPoint() : CGPointZero;
}

const CGPoint* LevelContainer::getGroundCoverVertsPointer() const
{
    return levelVertices_ && !levelVertices_->groundCoverVerts().empty() ? levelVertices_->groundCoverVerts().data()
                                                                        : nullptr;
}

const std::int32_t* LevelContainer::getTypeOfGroundCoverPointer() const
{
    return levelVertices_ && !levelVertices_->typeOfGroundCover().empty() ? levelVertices_->typeOfGroundCover().data()
                                                                         : nullptr;
}

std::uint32_t LevelContainer::getGroundCoverVertCount() const
{
    if (!levelVertices_) return 0;
    // Never more than the array holds.
    const auto held = static_cast<std::uint32_t>(levelVertices_->groundCoverVerts().size());
    return std::min(levelVertices_->groundCoverVertsCount(), held);
}

void LevelContainer::enableClipPlaneWithClipDistance(float d)
{
    clipPlaneEnabled_ = true;
    clipDistance_ = d;
}

void LevelContainer::visit()
{
    if (!clipPlaneEnabled_ || !visible()) {
        CCNode::visit();
        return;
    }
    // The plane is taken in the model-view current when it is set: set it
    // under the container's own transform, as its children will draw.
    glPushMatrix();
    transform();
    const GLfloat plane[4] = {0, 0, 1, clipDistance_};
    glClipPlanef(GL_CLIP_PLANE0, plane);
    glPopMatrix();
    glEnable(GL_CLIP_PLANE0);
    CCNode::visit();
    glDisable(GL_CLIP_PLANE0);
}

bool LevelContainer::arraysReady() const
{
    return levelStaticObjects_ && levelStaticObjects_->islevelDrawArraysReady();
}

bool LevelContainer::builderStripsFlagged() const
{
    return levelStaticObjects_ && levelStaticObjects_->drawDynamicLevelBuildingVerts();
}

// Untextured coloured strips: texturing and texture coordinates go off for
// the draw and come back on, as the rest of the scene expects them.
namespace {
struct UntexturedDraw {
    UntexturedDraw()
    {
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    ~UntexturedDraw()
    {
        glFrontFace(GL_CCW);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnable(GL_TEXTURE_2D);
    }
};
}  // namespace

namespace {
std::uint64_t gLayerVerticesDrawn = 0;
std::uint64_t gSkyVerticesDrawn = 0;

// GL's projection times its model view: what a level box is tested against
// to tell whether it is on the screen.
void currentModelViewProjection(GLfloat mvp[16])
{
    GLfloat projection[16], modelView[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            GLfloat sum = 0;
            for (int k = 0; k < 4; ++k) sum += projection[k * 4 + row] * modelView[col * 4 + k];
            mvp[col * 4 + row] = sum;
        }
}
}  // namespace

namespace {
// The largest value of f[0] x + f[1] y + f[2] z + f[3] over the box's eight
// corners: a linear function is largest at the corner that takes, axis by
// axis, the end where its term is larger. A box lies wholly below a plane
// when this is below 0 there.
GLfloat boxMost(const GLfloat f[4], const GLfloat min[3], const GLfloat max[3])
{
    GLfloat most = f[3];
    for (int i = 0; i < 3; ++i) most += f[i] * (f[i] > 0 ? max[i] : min[i]);
    return most;
}

// Whether the box lies wholly beyond the clip volume's plane on `axis`'s
// `sign` side: w + sign * clip[axis] < 0 at every corner. Linear in clip
// coordinates, so this holds whatever the sign of w.
bool boxBeyondClipPlane(const GLfloat m[16], int axis, GLfloat sign, const GLfloat min[3], const GLfloat max[3])
{
    const GLfloat f[4] = {m[3] + sign * m[axis], m[7] + sign * m[4 + axis], m[11] + sign * m[8 + axis],
                          m[15] + sign * m[12 + axis]};
    return boxMost(f, min, max) < 0;
}
}  // namespace

bool levelBoxOffScreen(const GLfloat modelViewProjection[16], const GLfloat min[3], const GLfloat max[3])
{
    // Off the screen when wholly beyond one of the clip volume's six planes.
    for (int axis = 0; axis < 3; ++axis)
        for (const GLfloat sign : {1.0f, -1.0f})
            if (boxBeyondClipPlane(modelViewProjection, axis, sign, min, max)) return true;
    return false;
}

namespace {
// Draws the pieces `shown` picks, each run of pieces that follow on in the
// strip (a piece starts two vertices before the last one ends) as one draw:
// the renderer's cost per draw is well over that of a few dozen vertices.
// A run starts where its first piece does, on an even vertex, so its
// triangles keep the strip's winding.
template <typename Shown, typename Draw>
void drawPieceRuns(const std::vector<LevelLayerPiece>& pieces, Shown shown, Draw draw)
{
    std::uint32_t first = 0, end = 0;
    bool open = false;
    for (const LevelLayerPiece& piece : pieces) {
        if (!shown(piece)) continue;
        if (open && piece.first + 2 == end) {
            end = piece.first + piece.count;
            continue;
        }
        if (open) draw(first, end - first);
        first = piece.first;
        end = piece.first + piece.count;
        open = true;
    }
    if (open) draw(first, end - first);
}
}  // namespace

std::uint64_t LevelContainer::layerVerticesDrawn() { return gLayerVerticesDrawn; }
std::uint64_t LevelContainer::skyVerticesDrawn() { return gSkyVerticesDrawn; }

void LevelContainer::drawLayer(std::uint32_t index, unsigned winding)
{
    const auto& layers = levelStaticObjects_->groundLayerHandle();
    if (index >= layers.size()) return;
    const LevelLayerRecord& layer = layers[index];
    if (!layer.buffer || !layer.vertexCount) return;
    if (winding) glFrontFace(winding);
    // An opaque layer covers what is behind it whole, blended or not.
    const bool unblended = layer.opaque && glIsEnabled(GL_BLEND);
    if (unblended) glDisable(GL_BLEND);
    glBindBuffer(GL_ARRAY_BUFFER, layer.buffer);
    glVertexPointer(3, GL_FLOAT, sizeof(LevelMeshVertex), nullptr);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(LevelMeshVertex),
                   reinterpret_cast<const GLvoid*>(offsetof(LevelMeshVertex, color)));
    auto draw = [](std::uint32_t first, std::uint32_t count) {
        glDrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(first), static_cast<GLsizei>(count));
        gLayerVerticesDrawn += count;
    };
    if (!layer.pieces.empty()) {
        // A layer runs the whole track: only its pieces on the screen are
        // drawn, so a frame costs the same on a long track as on a short one.
        GLfloat mvp[16];
        currentModelViewProjection(mvp);
        drawPieceRuns(
            layer.pieces,
            [&](const LevelLayerPiece& piece) {
                return piece.first + piece.count <= layer.vertexCount && !levelBoxOffScreen(mvp, piece.min, piece.max);
            },
            draw);
    } else {
        // No pieces known: the whole strip, in pieces of the same size.
        constexpr std::uint32_t kPiece = 1024;
        for (std::uint32_t first = 0; first + 2 < layer.vertexCount; first += kPiece - 2)
            draw(first, std::min(kPiece, layer.vertexCount - first));
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (unblended) glEnable(GL_BLEND);
}

void LevelContainer::drawStrip(const LevelMeshVertex* vertices, std::uint32_t count, bool clockwise)
{
    glFrontFace(clockwise ? GL_CW : GL_CCW);
    if (!vertices || !count) return;
    glVertexPointer(3, GL_FLOAT, sizeof(LevelMeshVertex), &vertices->x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(LevelMeshVertex), &vertices->color);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(count));
}

namespace {
// A builder strip of the static objects, never more than it holds.
std::uint32_t stripCount(const LevelStaticObjects& s, int slot)
{
    return std::min<std::uint32_t>(s.dlbvIndex()[slot],
                                   static_cast<std::uint32_t>(s.dynamicLevelBuildingVerts()[slot].size()));
}
}  // namespace

void LevelContainer::drawBack()
{
    if (!arraysReady()) return;
    UntexturedDraw untextured;
    drawSky();
    drawLayer(0, GL_CCW);
}

// The back hills are drawn right after the sky box, opaque, and the layers
// in front of them cover the ground on down to the window's foot: so where
// their upper edge runs across the whole window, the sky box shows only
// above that edge's lowest point (the cut goes two pixels lower still).
// Children visited before drawBack (below z -50) come before the sky, and
// where they leave depth without colour the sky shows through the hills:
// then nothing is cut.
bool LevelContainer::skyCutPlane(const GLfloat mvp[16], GLfloat plane[4]) const
{
    const auto& layers = levelStaticObjects_->groundLayerHandle();
    if (layers.empty() || !layers[0].buffer) return false;
    const std::vector<LevelPoint3>& columns = layers[0].bandColumns;
    if (columns.size() < 4) return false;
    if (children_ && children_->count() && static_cast<CCNode*>(children_->objectAtIndex(0))->zOrder() < -50)
        return false;
    // Which clip axis runs across the window (the turn of the orientation may
    // be in the projection), and which way is up along the other.
    const int across = std::fabs(mvp[0]) >= std::fabs(mvp[1]) ? 0 : 1, upAxis = 1 - across;
    const GLfloat upward = mvp[4 + upAxis];
    if (!(std::fabs(upward) > 0)) return false;
    const GLfloat up = upward > 0 ? 1.0f : -1.0f;
    struct Seen {
        GLfloat across, up;
    };
    auto seen = [&](const LevelPoint3& p, Seen& out) {
        GLfloat c[4];
        for (int row = 0; row < 4; ++row)
            c[row] = mvp[row] * p.x + mvp[4 + row] * p.y + mvp[8 + row] * p.z + mvp[12 + row];
        if (!(c[3] > 0)) return false;
        out = {c[across] / c[3], up * c[upAxis] / c[3]};
        return std::isfinite(out.across) && std::isfinite(out.up);
    };
    // A piece wholly beside the window is passed over; one above or below it
    // is not (below, it shows the sky down to the window's foot).
    auto beside = [&](const LevelLayerPiece& piece) {
        return boxBeyondClipPlane(mvp, across, 1, piece.min, piece.max) ||
               boxBeyondClipPlane(mvp, across, -1, piece.min, piece.max);
    };
    GLfloat lowest = std::numeric_limits<GLfloat>::infinity();
    GLfloat left = std::numeric_limits<GLfloat>::infinity(), right = -left;
    for (const LevelLayerPiece& piece : layers[0].bandPieces) {
        if (piece.first + piece.count > columns.size() || beside(piece)) continue;
        // Each column's upper end, and the stretch of edge to the next one.
        bool havePrevious = false;
        Seen previous{};
        for (std::uint32_t i = piece.first; i + 1 < piece.first + piece.count; i += 2) {
            Seen a, b;
            if (!seen(columns[i], a) || !seen(columns[i + 1], b)) return false;
            const Seen edge = a.up >= b.up ? a : b;
            const Seen foot = a.up >= b.up ? b : a;
            if (havePrevious) {
                const GLfloat from = std::min(previous.across, edge.across),
                              to = std::max(previous.across, edge.across);
                if (to >= -1 && from <= 1) {
                    lowest = std::min({lowest, previous.up, edge.up});
                    left = std::min(left, std::min(from, foot.across));
                    right = std::max(right, std::max(to, foot.across));
                }
            }
            previous = edge;
            havePrevious = true;
        }
    }
    if (!(left <= -1 && right >= 1) || !(lowest > -1)) return false;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2 + upAxis] <= 0) return false;
    const GLfloat cut = lowest - 4.0f / static_cast<GLfloat>(viewport[2 + upAxis]);
    // Kept where up * clip[up] - cut * clip[w] >= 0.
    for (int j = 0; j < 4; ++j) plane[j] = up * mvp[j * 4 + upAxis] - cut * mvp[j * 4 + 3];
    return true;
}

namespace {
// The eye's position in the space `mvp` maps from: the point the projection
// sends to clip x = y = w = 0. False when there is none (no perspective).
bool eyeOf(const GLfloat m[16], GLfloat eye[3])
{
    // Rows x, y and w of the matrix: a (3 x 3) eye = -d.
    const double a[3][3] = {{m[0], m[4], m[8]}, {m[1], m[5], m[9]}, {m[3], m[7], m[11]}};
    const double d[3] = {-m[12], -m[13], -m[15]};
    auto det = [](const double r[3][3]) {
        return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
               r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    };
    const double whole = det(a);
    if (!(std::fabs(whole) > 1e-30)) return false;
    for (int axis = 0; axis < 3; ++axis) {
        double r[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r[i][j] = j == axis ? d[i] : a[i][j];
        eye[axis] = static_cast<GLfloat>(det(r) / whole);
        if (!std::isfinite(eye[axis])) return false;
    }
    return true;
}
}  // namespace

// The sky box (the far picture's shapes) lies behind everything and is
// opaque: drawn unblended and without writing depth, its shapes (all at one
// depth) are painted in their order and all that is nearer covers them.
// Only its pieces on the screen are drawn (a race shows about a sixth of
// the picture's width); without pieces, the whole strip. Far land (a
// picture that names its horizon) is moved up or down to keep its horizon
// level with the eye, as land far off stays however high one climbs.
void LevelContainer::drawSky()
{
    const auto& sky = levelStaticObjects_->skyBoxData();
    const std::uint32_t count =
        std::min<std::uint32_t>(levelStaticObjects_->skyBoxVertCount(), static_cast<std::uint32_t>(sky.size()));
    if (count < 3) return;
    const GLboolean blended = glIsEnabled(GL_BLEND);
    if (blended) glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const std::vector<LevelLayerPiece>& pieces = levelStaticObjects_->skyBoxPieces();
    GLfloat mvp[16];
    currentModelViewProjection(mvp);
    // The part the back hills hide is left out (a clip plane of its own: the
    // container may hold plane 0), set in the container's space.
    static const bool twoPlanes = [] {
        GLint planes = 0;
        glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
        return planes >= 2;
    }();
    GLfloat plane[4];
    const bool cut = twoPlanes && skyCutPlane(mvp, plane);
    if (cut) {
        glClipPlanef(GL_CLIP_PLANE1, plane);
        glEnable(GL_CLIP_PLANE1);
    }
    // The shapes' own space: the container's, moved up by `rise` (the
    // model-view, the matrix the pieces are tested with and the cut).
    GLfloat eye[3];
    const bool follows = levelStaticObjects_->skyBoxFollowsEye() && eyeOf(mvp, eye);
    const GLfloat rise = follows ? eye[1] - levelStaticObjects_->skyBoxHorizonY() : 0;
    if (follows) {
        glPushMatrix();
        glTranslatef(0, rise, 0);
        for (int row = 0; row < 4; ++row) mvp[12 + row] += mvp[4 + row] * rise;
        if (cut) plane[3] += plane[1] * rise;
    }
    if (pieces.empty()) {
        drawStrip(sky.data(), count, true);
        gSkyVerticesDrawn += count;
    } else {
        // A piece wholly below the cut is left out as well.
        auto belowCut = [&](const LevelLayerPiece& piece) { return boxMost(plane, piece.min, piece.max) < 0; };
        drawPieceRuns(
            pieces,
            [&](const LevelLayerPiece& piece) {
                return piece.first + piece.count <= count && !levelBoxOffScreen(mvp, piece.min, piece.max) &&
                       !(cut && belowCut(piece));
            },
            [&](std::uint32_t first, std::uint32_t n) {
                drawStrip(sky.data() + first, n, true);
                gSkyVerticesDrawn += n;
            });
    }
    if (follows) glPopMatrix();
    if (cut) glDisable(GL_CLIP_PLANE1);
    glDepthMask(GL_TRUE);
    if (blended) glEnable(GL_BLEND);
}

void LevelContainer::drawStripsAndLayer(std::initializer_list<std::pair<int, unsigned>> strips, std::uint32_t layer,
                                        unsigned layerWinding)
{
    const bool flagged = builderStripsFlagged();
    const bool ready = arraysReady();
    if (!flagged && !ready) return;
    UntexturedDraw untextured;
    if (flagged) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        for (const auto& [slot, winding] : strips)
            drawStrip(levelStaticObjects_->dynamicLevelBuildingVerts()[slot].data(),
                      stripCount(*levelStaticObjects_, slot), winding == GL_CW);
    }
    if (ready) drawLayer(layer, layerWinding);
}

void LevelContainer::drawMiddle() { drawStripsAndLayer({{0, GL_CCW}, {1, GL_CW}}, 1, GL_CW); }

// The front layer keeps the winding it finds; the ground's lip lies over it.
void LevelContainer::drawFront()
{
    drawStripsAndLayer({{2, GL_CW}}, 2, 0);
    if (arraysReady()) drawGroundLip();
}

// The lip is drawn over the face without writing depth (the rocks standing
// on the face come after it), blended, in the track's tint, from both sides.
void LevelContainer::drawGroundLip()
{
    const std::vector<LevelLipVertex>& lip = levelStaticObjects_->groundLip();
    CCTexture2D* texture = levelStaticObjects_->groundLipTexture();
    if (lip.size() < 4 || !texture) return;
    GLfloat mvp[16];
    currentModelViewProjection(mvp);
    const GLboolean culling = glIsEnabled(GL_CULL_FACE);
    if (culling) glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glDisableClientState(GL_COLOR_ARRAY);
    const ccColor4B tint = levelStaticObjects_->groundLipColour();
    glColor4ub(tint.r, tint.g, tint.b, 255);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, texture->name());
    glBlendFunc(texture->hasPremultipliedAlpha() ? GL_ONE : GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glVertexPointer(3, GL_FLOAT, sizeof(LevelLipVertex), &lip[0].x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(LevelLipVertex), &lip[0].u);
    drawPieceRuns(
        levelStaticObjects_->groundLipPieces(),
        [&](const LevelLayerPiece& piece) {
            return piece.first + piece.count <= lip.size() && !levelBoxOffScreen(mvp, piece.min, piece.max);
        },
        [](std::uint32_t first, std::uint32_t n) {
            glDrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(first), static_cast<GLsizei>(n));
            gLayerVerticesDrawn += n;
        });
    glBlendFunc(cc::kPremultipliedBlend.src, cc::kPremultipliedBlend.dst);  // the engine's default, as the sprites leave it
    glColor4ub(255, 255, 255, 255);
    glEnableClientState(GL_COLOR_ARRAY);
    glDepthMask(GL_TRUE);
    if (culling) glEnable(GL_CULL_FACE);
}

void LevelContainer::drawCliff()
{
    if (!arraysReady()) return;
    UntexturedDraw untextured;
    drawLayer(3, GL_CW);
}
