#include "FastGrid.h"

#include "CCGridBase.h"
#include "CCSprite.h"
#include "CCTexture2D.h"

FastGrid* FastGrid::gridWithTexture(CCTexture2D* texture)
{
    auto* node = new FastGrid;
    if (!node->initWithTexture(texture)) {
        node->release();
        return nullptr;
    }
    return autoreleased(node);
}

bool FastGrid::initWithTexture(CCTexture2D* texture)
{
    if (!CCNode::init()) return false;
    setTexture(texture);
    sprite_ = texture ? CCSprite::spriteWithTexture<CCSprite>(texture) : nullptr;
    return true;
}

void FastGrid::setGrid(CCGridBase* grid)
{
    RefPtr<CCGridBase> hold(grid);
    if (grid) grid->setIsTextureFlipped(true);
    fastGrid_ = grid;
    handTextureToGrid();
}

void FastGrid::setTexture(CCTexture2D* texture)
{
    texture_ = texture;
    handTextureToGrid();
}

void FastGrid::handTextureToGrid()
{
    if (!fastGrid_) return;
    fastGrid_->setTexture(texture_);
    // The grid's mesh was laid out for the window-sized texture it was made
    // with: lay it out again over this texture, so a picture of any size
    // fills its own size.
    if (texture_) {
        const CGSize size = texture_->contentSizeInPixels();
        const ccGridSize cells = fastGrid_->gridSize();
        fastGrid_->setStep(CGPointMake(size.width / static_cast<float>(cells.x),
                                       size.height / static_cast<float>(cells.y)));
        fastGrid_->calculateVertexPoints();
    }
}

void FastGrid::draw()
{
    if (fastGrid_ && fastGrid_->active()) {
        glBindTexture(GL_TEXTURE_2D, texture_ ? texture_->name() : 0);
        fastGrid_->blit();
    } else if (sprite_) {
        sprite_->draw();
    }
}
