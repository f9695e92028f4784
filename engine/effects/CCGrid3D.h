#pragma once

#include "CCGridMesh.h"

// A continuous surface: (x + 1) by (y + 1) shared vertices for x by y cells.
// Vertex (i, j) is element i (y + 1) + j (column by column); the six indices
// of cell (i, j) start at 6 (j x + i) (row by row).
class CCGrid3D : public CCGridMesh<ccVertex3F> {
public:
    // Positions outside 0..x, 0..y read as (0, 0, 0) and are not written:
    // an effect asking for a larger grid than the node has stays in bounds.
    ccVertex3F vertex(ccGridSize pos) const { return elementAt(pos); }
    ccVertex3F originalVertex(ccGridSize pos) const { return originalElementAt(pos); }
    void setVertex(ccGridSize pos, const ccVertex3F& vertex) { setElementAt(pos, vertex); }

    void calculateVertexPoints() override;

protected:
    bool fitsMesh(ccGridSize gridSize) const override;
    ccGridSize elementExtent() const override { return ccg(gridSize_.x + 1, gridSize_.y + 1); }
};
