#include "CDFloatInterpolator.h"

#include <algorithm>
#include <cmath>

bool CDFloatInterpolator::init(int type, float startVal, float endVal)
{
    interpolationType_ = type;
    start_ = startVal;
    end_ = endVal;
    return true;
}

float CDFloatInterpolator::interpolate(float t) const
{
    if (t >= 1.0f) return end_;
    t = std::max(t, 0.0f);
    const float s = start_;
    const float e = end_;
    switch (interpolationType_) {
    case kIT_Linear:
        return s + t * (e - s);
    case kIT_SCurve: {
        const float k = float(double(t) * double(t) * (3.0 - 2.0 * double(t)));
        return s + k * (e - s);
    }
    case kIT_Exponential: {
        float k;
        if (e > s) {
            // 2^(10(t-1)) is below 0.001 for t under about 0.0034: without
            // the floor the value would start by moving away from the end.
            k = t == 0.0f ? 0.0f : std::max(0.0f, std::exp2(10.0f * (t - 1.0f)) - 0.001f);
        } else {
            k = 1.0f - std::exp2(-10.0f * t);
        }
        return s + k * (e - s);
    }
    default:
        return 0.0f;
    }
}
