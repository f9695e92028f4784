#pragma once

#include "CCGridMesh.h"

// The four corners of one tile, in this order.
struct ccQuad3 {
    ccVertex3F bl;
    ccVertex3F br;
    ccVertex3F tl;
    ccVertex3F tr;
};

// A mesh of separate tiles, four corners of its own per cell, so that tiles
// can move apart. Tile (i, j) is element i y + j (column by column).
class CCTiledGrid3D : public CCGridMesh<ccQuad3> {
public:
    // Positions outside 0..x - 1, 0..y - 1 read as twelve zeros and are not
    // written.
    ccQuad3 tile(ccGridSize pos) const { return elementAt(pos); }
    ccQuad3 originalTile(ccGridSize pos) const { return originalElementAt(pos); }
    void setTile(ccGridSize pos, const ccQuad3& coords) { setElementAt(pos, coords); }

    // Builds the flat tiles: eight texture coordinates (s, t of bl, br, tl,
    // tr) and six indices a tile.
    void calculateVertexPoints() override;

protected:
    bool fitsMesh(ccGridSize gridSize) const override;
    ccGridSize elementExtent() const override { return gridSize_; }
};
