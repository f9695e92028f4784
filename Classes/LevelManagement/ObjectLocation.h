#pragma once

#include "Object.h"

// One stored placement of a scenery object: where it stands (x, y and its
// depth z), how large it is and how far it leans.
class ObjectLocation : public Object {
public:
    struct Position {
        float x = 0, y = 0, z = 0;
    };
    Position position() const { return position_; }
    void setPosition(Position p) { position_ = p; }
    float scaleX() const { return scaleX_; }
    void setScaleX(float s) { scaleX_ = s; }
    float scaleY() const { return scaleY_; }
    void setScaleY(float s) { scaleY_ = s; }
    float rotation() const { return rotation_; }  // degrees
    void setRotation(float r) { rotation_ = r; }

private:
    Position position_;
    float scaleX_ = 0;
    float scaleY_ = 0;
    float rotation_ = 0;
};
