#pragma once

// Multiplies the current GL matrix by a view matrix looking from the eye at
// the centre with the given up direction, then translates by the negated eye.
void ccGLLookAt(float eyeX, float eyeY, float eyeZ, float centerX, float centerY, float centerZ, float upX,
                float upY, float upZ);

// Multiplies the current GL matrix by a perspective frustum: vertical field
// of view in degrees, aspect ratio (width / height), near and far planes.
void ccGLPerspective(float fovy, float aspect, float zNear, float zFar);
