/*
 * Builds the flat surface mesh that grid effects then deform. Each cell writes its four shared
 * corners, their texture coordinates and two triangles, working from gridSize_, step_ and
 * texture_, which must be set beforehand.
 */
#include "CCGrid3D.h"

#include "CCTexture2D.h"

#include <cstdint>

// A 255 by 255 grid has 256 x 256 = 65536 vertices and just fits; 256 by 255 needs 65792 and is
// refused. The product is taken in 64 bits so that large sizes cannot overflow it.
bool CCGrid3D::fitsMesh(ccGridSize size) const
{
    // Vertex numbers are 16-bit.
    return (static_cast<int64_t>(size.x) + 1) * (static_cast<int64_t>(size.y) + 1) <= 65536;
}

void CCGrid3D::calculateVertexPoints()
{
    const float width = texture_ ? static_cast<float>(texture_->pixelsWide()) : 0;
    const float height = texture_ ? static_cast<float>(texture_->pixelsHigh()) : 0;
    const float contentHeight = texture_ ? texture_->contentSizeInPixels().height : 0;
    const int x = gridSize_.x;
    const int y = gridSize_.y;
    const size_t count = static_cast<size_t>(x + 1) * static_cast<size_t>(y + 1);

    vertices_.assign(count, ccVertex3F{});
    texCoordinates_.assign(count * 2, 0.0f);
    indices_.assign(static_cast<size_t>(x) * static_cast<size_t>(y) * 6, 0);

    for (int i = 0; i < x; ++i) {
        for (int j = 0; j < y; ++j) {
            const float x1 = static_cast<float>(i) * step_.x;
            const float x2 = x1 + step_.x;
            const float y1 = static_cast<float>(j) * step_.y;
            const float y2 = y1 + step_.y;

            // In a 3 by 2 grid, cell (1, 0) gets a = 3, b = 6, c = 7 and d = 4, and its indices
            // start at 6.
            const GLushort a = static_cast<GLushort>(i * (y + 1) + j);
            const GLushort b = static_cast<GLushort>((i + 1) * (y + 1) + j);
            const GLushort c = static_cast<GLushort>((i + 1) * (y + 1) + j + 1);
            const GLushort d = static_cast<GLushort>(i * (y + 1) + j + 1);

            GLushort* cell = &indices_[static_cast<size_t>(j * x + i) * 6];
            const GLushort order[6] = {a, b, d, b, c, d};
            for (int k = 0; k < 6; ++k) cell[k] = order[k];

            const GLushort corners[4] = {a, b, c, d};
            const ccVertex3F points[4] = {{x1, y1, 0}, {x2, y1, 0}, {x2, y2, 0}, {x1, y2, 0}};
            for (int k = 0; k < 4; ++k) {
                vertices_[corners[k]] = points[k];
                const float s = width > 0 ? points[k].x / width : 0;
                // Flipping mirrors within the content, while the division uses the full texture
                // height: y = 0 with content 320 high in a 512 texture gives t = 320 / 512 =
                // 0.625.
                const float vy = isTextureFlipped_ ? contentHeight - points[k].y : points[k].y;
                const float t = height > 0 ? vy / height : 0;
                texCoordinates_[corners[k] * 2u] = s;
                texCoordinates_[corners[k] * 2u + 1] = t;
            }
        }
    }
    originalVertices_ = vertices_;
}
