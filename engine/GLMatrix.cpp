/*
 * Builds camera and projection transforms and multiplies them onto the current GL matrix, so the
 * caller chooses the matrix mode and loads a starting matrix first.
 */
#include "GLMatrix.h"

#include <GLES/gl.h>
#include <cmath>

namespace {

struct Vec3 {
    float x, y, z;
};

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector stays zero rather than becoming NaN.
Vec3 normalised(const Vec3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0) return v;
    return {v.x / length, v.y / length, v.z / length};
}

} // namespace

void ccGLLookAt(float eyeX, float eyeY, float eyeZ, float centerX, float centerY, float centerZ, float upX,
                float upY, float upZ)
{
    // Points from the centre back to the eye, because a GL camera looks down its negative z axis.
    const Vec3 f = normalised({eyeX - centerX, eyeY - centerY, eyeZ - centerZ});
    // The up direction must not be parallel to the view line, or this cross product is zero and
    // the matrix loses its x and y rows.
    const Vec3 s = normalised(cross({upX, upY, upZ}, f));
    const Vec3 u = normalised(cross(f, s));

    GLfloat m[16] = {};
    // GL matrices are column-major, so indices 0, 4 and 8 form the first row.
    m[0] = s.x;
    m[4] = s.y;
    m[8] = s.z;
    m[1] = u.x;
    m[5] = u.y;
    m[9] = u.z;
    m[2] = f.x;
    m[6] = f.y;
    m[10] = f.z;
    m[15] = 1;
    glMultMatrixf(m);
    // Issued last so that it applies to vertices first: they are moved relative to the eye, then
    // rotated.
    glTranslatef(-eyeX, -eyeY, -eyeZ);
}

void ccGLPerspective(float fovy, float aspect, float zNear, float zFar)
{
    // Dividing by 360 halves the angle as well as converting it to radians: 90 degrees with zNear
    // 1 gives ymax 1.
    const float ymax = zNear * std::tan(fovy * static_cast<float>(M_PI) / 360.0f);
    const float ymin = -ymax;
    glFrustumf(ymin * aspect, ymax * aspect, ymin, ymax, zNear, zFar);
}
