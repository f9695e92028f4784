#pragma once

#include "CCNode.h"

// The root node of a screen. Its anchor is not relative and it sits at the
// origin, so its transform is the identity and its children are placed in
// window coordinates; its content size is the window's.
class CCScene : public CCNode {
public:
    bool init() override;
};
