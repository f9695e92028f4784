#pragma once

#include "Object.h"

class CCNode;

// A grid effect as a node drives it: whether it is on, and the calls around
// the node's drawing that redirect it into the grid's texture and draw that
// through the mesh. The grid classes fill it in.
class CCGridBase : public Object {
public:
    virtual bool active() const = 0;
    virtual void beforeDraw() = 0;
    virtual void afterDraw(CCNode* target) = 0;
};
