#pragma once

#include "Object.h"

enum tCDInterpolationType {
    kIT_Linear = 0,
    kIT_SCurve = 1,
    kIT_Exponential = 2,
};

// A curve from a start value to an end value over t from 0 to 1.
//
// Every curve stays between its start and end values: t below 0 counts as
// 0, and the rising exponential, whose formula dips a hair below its start
// just after t = 0, is held at the start there. A gain faded between two
// gains that are not negative therefore never goes below zero.
class CDFloatInterpolator : public Object {
public:
    bool init(int type, float startVal, float endVal);

    // The value at t; the end value for t of 1 or more; 0 for an unknown type.
    float interpolate(float t) const;

    float start() const { return start_; }
    void setStart(float start) { start_ = start; }
    float end() const { return end_; }
    void setEnd(float end) { end_ = end; }
    int interpolationType() const { return interpolationType_; }
    void setInterpolationType(int type) { interpolationType_ = type; }

private:
    float start_ = 0;
    float end_ = 0;
    int interpolationType_ = kIT_Linear;
};
