#pragma once

#include "CCSpriteBatchNode.h"

// A batch node that discards fully transparent pixels (alpha test), so the
// clear parts of scenery and vehicle frames write no depth and hide nothing
// drawn behind them later.
class TolvaneSpriteBatchNode : public CCSpriteBatchNode {
public:
    void draw() override;
};
