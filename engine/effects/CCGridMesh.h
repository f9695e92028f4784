#pragma once

#include "CCGridBase.h"

#include <GLES/gl.h>
#include <vector>

// What the two meshes share: the arrays GL reads, drawing them, continuing
// from the present mesh, and bounds-checked access to one element (a vertex
// of the continuous mesh, a tile of the tiled one). Element (i, j) is number
// i rows + j (column by column) of a columns by rows mesh.
template <typename Element>
class CCGridMesh : public CCGridBase {
public:
    void blit() override
    {
        glDisableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, vertices_.data());
        glTexCoordPointer(2, GL_FLOAT, 0, texCoordinates_.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_SHORT, indices_.data());
        glEnableClientState(GL_COLOR_ARRAY);
    }

    void reuse() override
    {
        if (reuseGrid_ > 0) {
            originalVertices_ = vertices_;
            --reuseGrid_;
        }
    }

    // The arrays as GL reads them.
    const std::vector<GLfloat>& texCoordinates() const { return texCoordinates_; }
    const std::vector<Element>& vertices() const { return vertices_; }
    const std::vector<Element>& originalVertices() const { return originalVertices_; }
    const std::vector<GLushort>& indices() const { return indices_; }

protected:
    // Columns and rows of elements for the present grid size.
    virtual ccGridSize elementExtent() const = 0;

    // Positions outside the mesh read as a zero element and are not written.
    Element elementAt(ccGridSize pos) const
    {
        const long i = indexOf(pos);
        return i < 0 ? Element{} : vertices_[static_cast<size_t>(i)];
    }
    Element originalElementAt(ccGridSize pos) const
    {
        const long i = indexOf(pos);
        return i < 0 ? Element{} : originalVertices_[static_cast<size_t>(i)];
    }
    void setElementAt(ccGridSize pos, const Element& element)
    {
        const long i = indexOf(pos);
        if (i >= 0) vertices_[static_cast<size_t>(i)] = element;
    }

    std::vector<GLfloat> texCoordinates_;
    std::vector<Element> vertices_;
    std::vector<Element> originalVertices_;
    std::vector<GLushort> indices_;

private:
    // The element at pos, or -1 outside the mesh.
    long indexOf(ccGridSize pos) const
    {
        const ccGridSize extent = elementExtent();
        if (pos.x < 0 || pos.y < 0 || pos.x >= extent.x || pos.y >= extent.y) return -1;
        const long index = static_cast<long>(pos.x) * extent.y + pos.y;
        return index < static_cast<long>(vertices_.size()) ? index : -1;
    }
};
