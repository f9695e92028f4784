#pragma once

#include "CCGrabber.h"
#include "CGGeometry.h"
#include "Object.h"
#include "RefPtr.h"
#include "ccTypes.h"

#include <string>

class CCNode;
class CCTexture2D;

// A mesh laid over a texture. A node whose grid is active is drawn into the
// grid's texture (through the grabber) and the texture is then drawn through
// the mesh, whose vertices the grid actions move. The node's visit calls
// beforeDraw and afterDraw around its own drawing.
//
// Only the two meshes, CCGrid3D and CCTiledGrid3D, are made: blit, reuse and
// calculateVertexPoints of this base throw EngineException("GridBase", ...).
class CCGridBase : public Object {
public:
    CCGridBase();
    ~CCGridBase() override;

    // Grids of a concrete mesh class T, held by the release pool; nullptr
    // when the initialiser refuses.
    template <std::derived_from<CCGridBase> T>
    static T* gridWithSize(ccGridSize gridSize, CCTexture2D* texture, bool flippedTexture)
    {
        return made<T>([&](T* g) { return g->initWithSize(gridSize, texture, flippedTexture); });
    }
    template <std::derived_from<CCGridBase> T>
    static T* gridWithSize(ccGridSize gridSize) { return made<T>([&](T* g) { return g->initWithSize(gridSize); }); }

    // The designated initialiser. False for a size the mesh cannot express
    // (fewer than one cell either way, or more vertices than 16-bit indices
    // reach). A texture the grabber cannot draw into throws
    // EngineException("Frame Grabber", ...).
    bool initWithSize(ccGridSize gridSize, CCTexture2D* texture, bool flippedTexture);
    // A grid over a new texture of the window's size in pixels, each side
    // raised to a power of two; false when that texture cannot be made.
    bool initWithSize(ccGridSize gridSize);

    virtual bool active() const { return active_; }
    // Switching off re-applies the director's projection.
    void setActive(bool active);
    int reuseGrid() const { return reuseGrid_; }
    void setReuseGrid(int reuseGrid) { reuseGrid_ = reuseGrid; }
    ccGridSize gridSize() const { return gridSize_; }
    CGPoint step() const { return step_; }
    void setStep(CGPoint step) { step_ = step; }
    CCTexture2D* texture() const { return texture_; }
    // The mesh keeps the proportions of the texture it was last built for.
    void setTexture(CCTexture2D* texture);
    CCGrabber* grabber() const { return grabber_; }
    void setGrabber(CCGrabber* grabber);
    bool isTextureFlipped() const { return isTextureFlipped_; }
    // A change rebuilds the mesh flat; the same value does nothing.
    void setIsTextureFlipped(bool flipped);

    // Around the node's drawing: into the texture, then through the mesh.
    virtual void beforeDraw();
    virtual void afterDraw(CCNode* target);

    void set2DProjection();
    void set3DProjection();
    void applyLandscape();

    // Draws the mesh with the bound texture.
    virtual void blit();
    // Continues from the present mesh: when reuseGrid is above 0, the present
    // vertices become the original ones and reuseGrid counts down.
    virtual void reuse();
    // Builds the flat mesh and its texture coordinates.
    virtual void calculateVertexPoints();

    std::string description() const;

protected:
    // Whether the mesh can express a grid of this size.
    virtual bool fitsMesh(ccGridSize gridSize) const;

    bool active_ = false;
    int reuseGrid_ = 0;
    ccGridSize gridSize_;
    RefPtr<CCTexture2D> texture_;
    CGPoint step_ = CGPointZero;
    RefPtr<CCGrabber> grabber_;
    bool isTextureFlipped_ = false;
};
