#pragma once

#include "CGGeometry.h"

#include <GLES/gl.h>
#include <cstdint>

// Colour, vertex and grid records shared across the engine.

struct ccColor3B {
    GLubyte r = 0, g = 0, b = 0;
};
struct ccColor4B {
    GLubyte r = 0, g = 0, b = 0, a = 0;
};
struct ccColor4F {
    GLfloat r = 0, g = 0, b = 0, a = 0;
};
struct ccBlendFunc {
    GLenum src = GL_ONE;
    GLenum dst = GL_ONE_MINUS_SRC_ALPHA;
};
struct ccVertex2F {
    GLfloat x = 0, y = 0;
};
struct ccVertex3F {
    GLfloat x = 0, y = 0, z = 0;
};
struct ccTex2F {
    GLfloat u = 0, v = 0;
};
struct ccGridSize {
    int x = 0, y = 0;
};

// One vertex of a textured, coloured quad as the atlases and sprites store it:
// position at byte 0, colour at 12, texture coordinates at 16, stride 24.
struct ccV3F_C4B_T2F {
    ccVertex3F vertices;
    ccColor4B colors;
    ccTex2F texCoords;
};
// A quad's four corners: top left, bottom left, top right, bottom right.
struct ccV3F_C4B_T2F_Quad {
    ccV3F_C4B_T2F tl;
    ccV3F_C4B_T2F bl;
    ccV3F_C4B_T2F tr;
    ccV3F_C4B_T2F br;
};
static_assert(sizeof(ccV3F_C4B_T2F) == 24, "the atlas's vertex stride is 24 bytes");
static_assert(sizeof(ccV3F_C4B_T2F_Quad) == 96, "a quad is 96 bytes");

// One vertex of a particle quad: position at byte 0, colour (floats) at 8,
// texture coordinates at 24, stride 32.
struct ccV2F_C4F_T2F {
    ccVertex2F vertices;
    ccColor4F colors;
    ccTex2F texCoords;
};
// A particle quad's corners: bottom left, bottom right, top left, top right.
struct ccV2F_C4F_T2F_Quad {
    ccV2F_C4F_T2F bl;
    ccV2F_C4F_T2F br;
    ccV2F_C4F_T2F tl;
    ccV2F_C4F_T2F tr;
};
// One point sprite: position at byte 0, colour at 8, size at 24, stride 28.
struct ccPointSprite {
    ccVertex2F pos;
    ccColor4F colors;
    GLfloat size = 0;
};
static_assert(sizeof(ccV2F_C4F_T2F) == 32, "a particle vertex is 32 bytes");
static_assert(sizeof(ccV2F_C4F_T2F_Quad) == 128, "a particle quad is 128 bytes");
static_assert(sizeof(ccPointSprite) == 28, "a point sprite is 28 bytes");

inline ccColor3B ccc3(GLubyte r, GLubyte g, GLubyte b) { return ccColor3B{r, g, b}; }
inline ccColor4B ccc4(GLubyte r, GLubyte g, GLubyte b, GLubyte a) { return ccColor4B{r, g, b, a}; }
inline ccColor4F ccc4FFromccc3B(ccColor3B c) { return ccColor4F{c.r / 255.f, c.g / 255.f, c.b / 255.f, 1.f}; }
inline ccColor4F ccc4FFromccc4B(ccColor4B c) { return ccColor4F{c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f}; }
inline bool ccc4FEqual(ccColor4F a, ccColor4F b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
inline ccVertex2F vertex2(float x, float y) { return ccVertex2F{x, y}; }
inline ccVertex3F vertex3(float x, float y, float z) { return ccVertex3F{x, y, z}; }
inline ccTex2F tex2(float u, float v) { return ccTex2F{u, v}; }
inline ccGridSize ccg(int x, int y) { return ccGridSize{x, y}; }

inline bool operator==(ccColor3B a, ccColor3B b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
inline bool operator!=(ccColor3B a, ccColor3B b) { return !(a == b); }
inline bool operator==(ccColor4B a, ccColor4B b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
inline bool operator!=(ccColor4B a, ccColor4B b) { return !(a == b); }
inline bool operator==(ccBlendFunc a, ccBlendFunc b) { return a.src == b.src && a.dst == b.dst; }
inline bool operator!=(ccBlendFunc a, ccBlendFunc b) { return !(a == b); }
inline bool operator==(ccGridSize a, ccGridSize b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(ccGridSize a, ccGridSize b) { return !(a == b); }

inline constexpr ccColor3B ccWHITE{255, 255, 255};
inline constexpr ccColor3B ccYELLOW{255, 255, 0};
inline constexpr ccColor3B ccBLUE{0, 0, 255};
inline constexpr ccColor3B ccGREEN{0, 255, 0};
inline constexpr ccColor3B ccRED{255, 0, 0};
inline constexpr ccColor3B ccMAGENTA{255, 0, 255};
inline constexpr ccColor3B ccBLACK{0, 0, 0};
inline constexpr ccColor3B ccORANGE{255, 127, 0};
inline constexpr ccColor3B ccGRAY{166, 166, 166};

// Tags identify children; this one means "no tag".
inline constexpr int kCCNodeTagInvalid = -1;
