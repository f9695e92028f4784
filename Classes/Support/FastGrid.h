#pragma once

#include "CCNode.h"
#include "RefPtr.h"

class CCGridBase;
class CCSprite;
class CCTexture2D;

// One texture shown through a grid effect without capturing the node into an
// off-screen texture every frame: the grid actions find the node's grid
// through grid()/setGrid(), which answer from a field of this node's own (so
// the engine's grid of the node stays empty), and the grid is handed the
// node's texture to draw through its mesh. Without an active grid the
// texture is drawn as a plain sprite.
class FastGrid : public CCNode {
public:
    static FastGrid* gridWithTexture(CCTexture2D* texture);
    bool initWithTexture(CCTexture2D* texture);

    CCGridBase* grid() const override { return fastGrid_; }
    void setGrid(CCGridBase* grid) override;
    CCTexture2D* texture() const { return texture_; }
    void setTexture(CCTexture2D* texture);
    CCSprite* sprite() const { return sprite_; }

    void draw() override;

private:
    // Gives the grid the texture, its mesh rebuilt for the texture's size.
    void handTextureToGrid();

    RefPtr<CCTexture2D> texture_;
    RefPtr<CCSprite> sprite_;
    RefPtr<CCGridBase> fastGrid_;
};
