/*
 * Draws a node by way of a texture and a mesh. Initialising sets the texture, the cell step and
 * the grabber, then has the subclass build its vertices. On a frame, beforeDraw sets a flat pixel
 * projection and turns drawing into the texture; afterDraw turns it back, sets a perspective view
 * with the device rotation and the node's camera, and has the subclass draw the mesh. These steps
 * replace the GL projection, so switching the grid off makes the director apply its own again.
 */
#include "CCGridBase.h"

#include "CCCamera.h"
#include "CCDirectorIOS.h"
#include "CCNode.h"
#include "CCTexture2D.h"
#include "ClassName.h"
#include "DirectorLink.h"
#include "EAGLView.h"
#include "EngineException.h"
#include "GLMatrix.h"
#include "HostGL.h"
#include "Log.h"
#include "ccUtils.h"

#include <cstdint>
#include <new>
#include <vector>

namespace {

// The director's eye distance and orientation; a director of another kind
// counts as portrait with the usual eye.
float zEye(CCDirector* director)
{
    if (auto* ios = dynamic_cast<CCDirectorIOS*>(director)) return ios->getZEye();
    // For a display 480 high the eye stands about 415 away, where the 60 degree field of
    // set3DProjection spans about 479, so the plane z = 0 nearly fills the view.
    return director->displaySizeInPixels().height / 1.1566f;
}

int orientationOf(CCDirector* director)
{
    if (auto* ios = dynamic_cast<CCDirectorIOS*>(director)) return ios->deviceOrientation();
    return kCCDeviceOrientationPortrait;
}

} // namespace

CCGridBase::CCGridBase() = default;

CCGridBase::~CCGridBase()
{
    // Gives the director its projection back even for a grid never switched on.
    setActive(false);
}

bool CCGridBase::initWithSize(ccGridSize gridSize, CCTexture2D* texture, bool flippedTexture)
{
    if (gridSize.x < 1 || gridSize.y < 1 || !fitsMesh(gridSize)) return false;
    active_ = false;
    reuseGrid_ = 0;
    gridSize_ = gridSize;
    setTexture(texture);
    isTextureFlipped_ = flippedTexture;
    if (texture_) {
        const CGSize content = texture_->contentSizeInPixels();
        // The step comes from the content, not the padded texture: 480 by 320 over 15 by 10 cells
        // gives 32 by 32.
        step_ = CGPointMake(content.width / static_cast<float>(gridSize_.x),
                            content.height / static_cast<float>(gridSize_.y));
    } else {
        step_ = CGPointZero;
    }
    grabber_ = autoreleased(new CCGrabber);
    // Throws for a null or unusable texture, before any mesh is built.
    grabber_->grab(texture_);
    // Comes last because the mesh is computed from the size, step, texture and flip flag set
    // above.
    calculateVertexPoints();
    return true;
}

bool CCGridBase::initWithSize(ccGridSize gridSize)
{
    CCDirector* director = CCDirector::sharedDirector();
    const CGSize window = director->winSizeInPixels();
    const uint32_t width = ccNextPowerOfTwo(static_cast<uint32_t>(window.width));
    const uint32_t height = ccNextPowerOfTwo(static_cast<uint32_t>(window.height));
    // A window without pixels (or beyond 2^31) gives no texture.
    if (width == 0 || height == 0) return false;

    EAGLView* view = director->openGLView();
    const int format = view && view->pixelFormat() == kEAGLColorFormatRGB565 ? kCCTexture2DPixelFormat_RGB565
                                                                             : kCCTexture2DPixelFormat_RGBA8888;
    RefPtr<CCTexture2D> texture;
    try {
        // Four bytes a pixel are enough for either format. The cast widens the product to size_t
        // before it is multiplied out.
        std::vector<uint8_t> zeros(static_cast<size_t>(width) * height * 4, 0);
        texture = autoreleased(new CCTexture2D);
        // A 480 by 320 window gets a 512 by 512 texture whose content size stays 480 by 320, so
        // the mesh covers only the window's part.
        if (!texture->initWithData(zeros.data(), format, width, height, window)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return initWithSize(gridSize, texture, false);
}

void CCGridBase::setActive(bool active)
{
    active_ = active;
    if (!active && director_link::present()) {
        CCDirector* director = CCDirector::sharedDirector();
        director->setProjection(director->projection());
    }
}

void CCGridBase::setTexture(CCTexture2D* texture) { texture_ = texture; }

void CCGridBase::setGrabber(CCGrabber* grabber) { grabber_ = grabber; }

void CCGridBase::setIsTextureFlipped(bool flipped)
{
    // Returning early keeps the vertices an effect has moved, which a rebuild would flatten.
    if (isTextureFlipped_ == flipped) return;
    isTextureFlipped_ = flipped;
    calculateVertexPoints();
}

void CCGridBase::beforeDraw()
{
    set2DProjection();
    if (grabber_) grabber_->beforeRender(texture_);
}

void CCGridBase::afterDraw(CCNode* target)
{
    // The grabber must let go first, or the mesh would be drawn into the very texture it reads.
    if (grabber_) grabber_->afterRender(texture_);
    set3DProjection();
    applyLandscape();

    if (target) {
        CCCamera* camera = target->camera();
        if (camera && camera->dirty()) {
            const CGPoint anchor = target->anchorPointInPixels();
            // The camera is applied between a shift to the anchor and its reverse, so its view is
            // taken relative to the node's anchor instead of the corner of the window.
            glTranslatef(anchor.x, anchor.y, 0);
            camera->locate();
            glTranslatef(-anchor.x, -anchor.y, 0);
        }
    }

    glBindTexture(GL_TEXTURE_2D, texture_ ? texture_->name() : 0);
    blit();
}

void CCGridBase::set2DProjection()
{
    const CGSize size = CCDirector::sharedDirector()->winSizeInPixels();
    // This resets whichever matrix is current, so the modelview matrix is expected to be current
    // on entry; it is current again on return.
    glLoadIdentity();
    host::setSurfaceViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, size.width, 0, size.height, -1024, 1024);
    host::surfaceProjectionChanged();
    glMatrixMode(GL_MODELVIEW);
}

void CCGridBase::set3DProjection()
{
    CCDirector* director = CCDirector::sharedDirector();
    const CGSize size = director->displaySizeInPixels();
    host::setSurfaceViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    ccGLPerspective(60, size.width / size.height, 0.5f, 1500.0f);
    host::surfaceProjectionChanged();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    ccGLLookAt(size.width / 2, size.height / 2, zEye(director), size.width / 2, size.height / 2, 0, 0, 1, 0);
}

void CCGridBase::applyLandscape()
{
    CCDirector* director = CCDirector::sharedDirector();
    const CGSize size = director->displaySizeInPixels();
    const float w2 = size.width / 2;
    const float h2 = size.height / 2;
    switch (orientationOf(director)) {
    case kCCDeviceOrientationPortraitUpsideDown:
        glTranslatef(w2, h2, 0);
        glRotatef(180, 0, 0, 1);
        glTranslatef(-w2, -h2, 0);
        break;
    case kCCDeviceOrientationLandscapeLeft:
        // The last shift has the halves swapped because the content is as wide as the display is
        // high. On a 320 by 480 display the content's centre (240, 160) goes to the origin, is
        // turned, and lands on the display's centre (160, 240); the content's origin lands at (0,
        // 480).
        glTranslatef(w2, h2, 0);
        glRotatef(-90, 0, 0, 1);
        glTranslatef(-h2, -w2, 0);
        break;
    case kCCDeviceOrientationLandscapeRight:
        // The opposite turn puts the content's origin at (width, 0), the bottom-right corner of
        // the display.
        glTranslatef(w2, h2, 0);
        glRotatef(90, 0, 0, 1);
        glTranslatef(-h2, -w2, 0);
        break;
    default: break;
    }
}

void CCGridBase::blit() { throw EngineException("GridBase", "Abstract class needs implementation"); }

void CCGridBase::reuse() { throw EngineException("GridBase", "Abstract class needs implementation"); }

void CCGridBase::calculateVertexPoints() { throw EngineException("GridBase", "Abstract class needs implementation"); }

// Without an override only the minimum of one cell each way limits the size.
bool CCGridBase::fitsMesh(ccGridSize) const { return true; }

std::string CCGridBase::description() const
{
    return stringWithFormat("<%s = %08lX | Dimensions = %ix%i>", classNameOf(this).c_str(),
                            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)), gridSize_.x, gridSize_.y);
}
