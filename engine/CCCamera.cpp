/*
 * Stores eye, centre and up vector and turns them into a look-at transform on the current GL
 * matrix. Eye and centre are scaled from points to pixels on the way in and back on the way out.
 * The vector setters raise dirty_, locate() does nothing without it, and restore() lowers it
 * again.
 */
#include "CCCamera.h"

#include "ClassName.h"
#include "ContentScaleFactor.h"
#include "GLMatrix.h"
#include "Log.h"

#include <cfloat>

// Needed because eyeZ_ starts at 0 in the class, not at getZEye().
CCCamera::CCCamera() { restore(); }

bool CCCamera::init()
{
    restore();
    return true;
}

std::string CCCamera::description() const
{
    return stringWithFormat("<%s = %p | center = (%.2f,%.2f,%.2f)>", classNameOf(this).c_str(),
                            static_cast<const void*>(this), centerX_, centerY_, centerZ_);
}

// Not zero, since eye and centre at the same point would give no viewing direction.
float CCCamera::getZEye() { return FLT_EPSILON; }

void CCCamera::restore()
{
    eyeX_ = eyeY_ = 0;
    eyeZ_ = getZEye();
    centerX_ = centerY_ = centerZ_ = 0;
    upX_ = 0;
    upY_ = 1;
    upZ_ = 0;
    dirty_ = false;
}

void CCCamera::locate()
{
    if (dirty_) ccGLLookAt(eyeX_, eyeY_, eyeZ_, centerX_, centerY_, centerZ_, upX_, upY_, upZ_);
}

void CCCamera::setEyeX(float eyeX, float eyeY, float eyeZ)
{
    const float s = ccContentScaleFactor();
    eyeX_ = eyeX * s;
    eyeY_ = eyeY * s;
    eyeZ_ = eyeZ * s;
    dirty_ = true;
}

void CCCamera::setCenterX(float centerX, float centerY, float centerZ)
{
    const float s = ccContentScaleFactor();
    centerX_ = centerX * s;
    centerY_ = centerY * s;
    centerZ_ = centerZ * s;
    dirty_ = true;
}

void CCCamera::setUpX(float upX, float upY, float upZ)
{
    // A direction has no unit of length, so the up vector is not scaled.
    upX_ = upX;
    upY_ = upY;
    upZ_ = upZ;
    dirty_ = true;
}

void CCCamera::eyeX(float& eyeX, float& eyeY, float& eyeZ) const
{
    const float s = ccContentScaleFactor();
    eyeX = eyeX_ / s;
    eyeY = eyeY_ / s;
    eyeZ = eyeZ_ / s;
}

void CCCamera::centerX(float& centerX, float& centerY, float& centerZ) const
{
    const float s = ccContentScaleFactor();
    centerX = centerX_ / s;
    centerY = centerY_ / s;
    centerZ = centerZ_ / s;
}

void CCCamera::upX(float& upX, float& upY, float& upZ) const
{
    upX = upX_;
    upY = upY_;
    upZ = upZ_;
}
