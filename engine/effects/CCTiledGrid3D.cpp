/*
 * Builds the flat starting mesh of a grid whose tiles share no corners, so that effects can move
 * each one alone. calculateVertexPoints fills corners, texture coordinates and indices side by
 * side, all addressed by the same tile number, and fitsMesh tells whether that many corners can be
 * indexed.
 */
#include "CCTiledGrid3D.h"

#include "CCTexture2D.h"

#include <cstdint>

static_assert(sizeof(ccQuad3) == 12 * sizeof(GLfloat), "a tile's corners are twelve packed floats");

bool CCTiledGrid3D::fitsMesh(ccGridSize size) const
{
    // Four 16-bit vertex numbers a tile.
    return static_cast<int64_t>(size.x) * static_cast<int64_t>(size.y) * 4 <= 65536;
}

void CCTiledGrid3D::calculateVertexPoints()
{
    const float width = texture_ ? static_cast<float>(texture_->pixelsWide()) : 0;
    const float height = texture_ ? static_cast<float>(texture_->pixelsHigh()) : 0;
    const float contentHeight = texture_ ? texture_->contentSizeInPixels().height : 0;
    const int x = gridSize_.x;
    const int y = gridSize_.y;
    const size_t tiles = static_cast<size_t>(x) * static_cast<size_t>(y);

    vertices_.assign(tiles, ccQuad3{});
    texCoordinates_.assign(tiles * 8, 0.0f);
    indices_.assign(tiles * 6, 0);

    auto s = [width](float vx) { return width > 0 ? vx / width : 0.0f; };
    auto t = [&](float vy) {
        // A flipped texture is read from the content's top down: with content 480 high in a
        // texture of 512, vy = 0 gives 480 / 512 = 0.9375.
        const float from = isTextureFlipped_ ? contentHeight - vy : vy;
        return height > 0 ? from / height : 0.0f;
    };

    size_t n = 0;
    for (int i = 0; i < x; ++i) {
        for (int j = 0; j < y; ++j, ++n) {
            const float x1 = static_cast<float>(i) * step_.x;
            const float x2 = x1 + step_.x;
            const float y1 = static_cast<float>(j) * step_.y;
            const float y2 = y1 + step_.y;

            vertices_[n] = ccQuad3{{x1, y1, 0}, {x2, y1, 0}, {x1, y2, 0}, {x2, y2, 0}};

            const GLfloat coords[8] = {s(x1), t(y1), s(x2), t(y1), s(x1), t(y2), s(x2), t(y2)};
            for (int k = 0; k < 8; ++k) texCoordinates_[n * 8 + static_cast<size_t>(k)] = coords[k];

            // Tile 2 owns corners 8 to 11 and is drawn as triangles 8, 9, 10 and 9, 10, 11, which
            // share the br-tl diagonal.
            const GLushort base = static_cast<GLushort>(4 * n);
            const GLushort order[6] = {base, static_cast<GLushort>(base + 1), static_cast<GLushort>(base + 2),
                                       static_cast<GLushort>(base + 1), static_cast<GLushort>(base + 2),
                                       static_cast<GLushort>(base + 3)};
            for (int k = 0; k < 6; ++k) indices_[n * 6 + static_cast<size_t>(k)] = order[k];
        }
    }
    // Keeps the flat layout, which originalTile goes on reading after setTile has moved tiles.
    originalVertices_ = vertices_;
}
