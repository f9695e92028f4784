#pragma once

#include "CCGridBase.h"

#include <GLES/gl.h>
#include <vector>

// A continuous surface: (x + 1) by (y + 1) shared vertices for x by y cells.
// Vertex (i, j) is element i (y + 1) + j (column by column); the six indices
// of cell (i, j) start at 6 (j x + i) (row by row).
class CCGrid3D : public CCGridBase {
public:
    static CCGrid3D* gridWithSize(ccGridSize gridSize, CCTexture2D* texture, bool flippedTexture)
    {
        return makeGrid<CCGrid3D>(gridSize, texture, flippedTexture);
    }
    static CCGrid3D* gridWithSize(ccGridSize gridSize) { return makeGrid<CCGrid3D>(gridSize); }

    // Positions outside 0..x, 0..y read as (0, 0, 0) and are not written:
    // an effect asking for a larger grid than the node has stays in bounds.
    ccVertex3F vertex(ccGridSize pos) const;
    ccVertex3F originalVertex(ccGridSize pos) const;
    void setVertex(ccGridSize pos, const ccVertex3F& vertex);

    void blit() override;
    void reuse() override;
    void calculateVertexPoints() override;

    // The arrays as GL reads them.
    const std::vector<GLfloat>& texCoordinates() const { return texCoordinates_; }
    const std::vector<ccVertex3F>& vertices() const { return vertices_; }
    const std::vector<ccVertex3F>& originalVertices() const { return originalVertices_; }
    const std::vector<GLushort>& indices() const { return indices_; }

protected:
    bool fitsMesh(ccGridSize gridSize) const override;

private:
    // The element of vertex (i, j), or -1 outside the mesh.
    long indexOf(ccGridSize pos) const;

    std::vector<GLfloat> texCoordinates_;
    std::vector<ccVertex3F> vertices_;
    std::vector<ccVertex3F> originalVertices_;
    std::vector<GLushort> indices_;
};
