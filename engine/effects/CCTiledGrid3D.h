#pragma once

#include "CCGridBase.h"

#include <GLES/gl.h>
#include <vector>

// The four corners of one tile, in this order.
struct ccQuad3 {
    ccVertex3F bl;
    ccVertex3F br;
    ccVertex3F tl;
    ccVertex3F tr;
};

// A mesh of separate tiles, four corners of its own per cell, so that tiles
// can move apart. Tile (i, j) is element i y + j (column by column).
class CCTiledGrid3D : public CCGridBase {
public:
    static CCTiledGrid3D* gridWithSize(ccGridSize gridSize, CCTexture2D* texture, bool flippedTexture)
    {
        return makeGrid<CCTiledGrid3D>(gridSize, texture, flippedTexture);
    }
    static CCTiledGrid3D* gridWithSize(ccGridSize gridSize) { return makeGrid<CCTiledGrid3D>(gridSize); }

    // Positions outside 0..x - 1, 0..y - 1 read as twelve zeros and are not
    // written.
    ccQuad3 tile(ccGridSize pos) const;
    ccQuad3 originalTile(ccGridSize pos) const;
    void setTile(ccGridSize pos, const ccQuad3& coords);

    void blit() override;
    void reuse() override;
    void calculateVertexPoints() override;

    // The arrays as GL reads them: eight texture coordinates (s, t of bl, br,
    // tl, tr) and six indices a tile.
    const std::vector<GLfloat>& texCoordinates() const { return texCoordinates_; }
    const std::vector<ccQuad3>& vertices() const { return vertices_; }
    const std::vector<ccQuad3>& originalVertices() const { return originalVertices_; }
    const std::vector<GLushort>& indices() const { return indices_; }

protected:
    bool fitsMesh(ccGridSize gridSize) const override;

private:
    long indexOf(ccGridSize pos) const;

    std::vector<GLfloat> texCoordinates_;
    std::vector<ccQuad3> vertices_;
    std::vector<ccQuad3> originalVertices_;
    std::vector<GLushort> indices_;
};
