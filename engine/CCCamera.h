#pragma once

#include "Object.h"

#include <string>

// A node's optional look-at camera. Eye and centre are kept in pixels; once
// any of them is set the camera is "dirty" and its view is applied to the
// node's drawing every frame until restore().
class CCCamera : public Object {
public:
    CCCamera();

    virtual bool init();
    virtual std::string description() const;

    // Just in front of the centre, so a restored camera looks straight down z.
    static float getZEye();

    void restore();
    // Applies the camera to the current GL matrix when it is dirty.
    void locate();

    // Setters take points; getters report points.
    void setEyeX(float eyeX, float eyeY, float eyeZ);
    void setCenterX(float centerX, float centerY, float centerZ);
    void setUpX(float upX, float upY, float upZ);
    void eyeX(float& eyeX, float& eyeY, float& eyeZ) const;
    void centerX(float& centerX, float& centerY, float& centerZ) const;
    void upX(float& upX, float& upY, float& upZ) const;

    bool dirty() const { return dirty_; }
    void setDirty(bool dirty) { dirty_ = dirty; }

protected:
    float eyeX_ = 0, eyeY_ = 0, eyeZ_ = 0;
    float centerX_ = 0, centerY_ = 0, centerZ_ = 0;
    float upX_ = 0, upY_ = 1, upZ_ = 0;
    bool dirty_ = false;
};
