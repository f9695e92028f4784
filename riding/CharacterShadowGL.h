#pragma once

#include "CCNode.h"
#include "ccTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class GameNode;

// A vehicle's flat, dark, see-through shadow lying on the track under it.
// The outline is read once from a text file of "x,y,z" lines; every frame it
// is laid in place on the ground around the vehicle's x (the vehicle's
// height is ignored, so a jumping bike leaves its shadow on the ground) and
// drawn as one untextured triangle strip behind the node's children.
class CharacterShadowGL : public CCNode {
public:
    // One laid outline point, as GL draws it: position and colour.
    struct Vertex {
        ccVertex3F position;
        ccColor4B color;
    };
    static_assert(sizeof(Vertex) == 16, "the strip's stride");

    // The most outline points a file gives; lines after them are ignored.
    static constexpr std::size_t kMaxPoints = 4096;
    // A larger outline file is not read at all.
    static constexpr std::size_t kMaxFileBytes = 256 * 1024;
    // The ground-cover points one laying reads.
    static constexpr unsigned kWindowPoints = 31;
    static constexpr ccColor4B kShadowColor = {20, 20, 20, 164};

    // Takes the ground cover of the running race's level (none outside a race).
    bool init() override;
    // Reads the outline: the bundle's encrypted copy, else a plain file in the
    // documents folder, else one in the bundle. Each line holding exactly
    // three finite numbers separated by "," is one point, scaled by `scale`.
    // Without a readable file the outline is empty.
    void loadShadowVertsWithFileName(const std::string& name, float scale);
    // The same from text already read.
    void loadShadowVertsFromText(const std::string& text, float scale);
    // Lays the outline on the ground around x at depth z; y is not used.
    void updateShadowPosition(ccVertex3F position);
    void drawBack() override;

    // The ground the outline is laid on: points 50 apart in x (not owned).
    void setGroundCover(const CGPoint* verts, unsigned count);
    unsigned characterCoordCount() const { return static_cast<unsigned>(characterShape_.size()); }
    const std::vector<ccVertex3F>& characterShape() const { return characterShape_; }
    const std::vector<Vertex>& characterCoords() const { return characterCoords_; }
    CGPoint shadowWorldCoord() const { return shadowWorldCoord_; }
    void setShadowWorldCoord(CGPoint p) { shadowWorldCoord_ = p; }

private:
    std::vector<ccVertex3F> characterShape_;  // scaled, relative to the vehicle
    std::vector<Vertex> characterCoords_;     // laid on the ground, in world space
    const CGPoint* groundCoverVerts_ = nullptr;  // the level's, not owned
    unsigned totalGroundCoverVerts_ = 0;
    GameNode* game_ = nullptr;  // not retained
    CGPoint shadowWorldCoord_;
};
