#pragma once

#include "Object.h"

#include <chipmunk/chipmunk.h>

// The two joints (pins of length 0) that hang one sign rig from the fixed world, with the x
// of each pin's fixed anchor while the panels are not scrolled.
class TolvanePhysicsConstraint : public Object {
public:
    static TolvanePhysicsConstraint* constraint();
    // Not owned: the space frees them.
    cpConstraint* c1() const { return c1_; }
    void setC1(cpConstraint* c) { c1_ = c; }
    cpConstraint* c2() const { return c2_; }
    void setC2(cpConstraint* c) { c2_ = c; }
    float c1OffsetX() const { return c1OffsetX_; }
    void setC1OffsetX(float x) { c1OffsetX_ = x; }
    float c2OffsetX() const { return c2OffsetX_; }
    void setC2OffsetX(float x) { c2OffsetX_ = x; }

private:
    cpConstraint* c1_ = nullptr;
    cpConstraint* c2_ = nullptr;
    float c1OffsetX_ = 0;
    float c2OffsetX_ = 0;
};
