#include "CCLayer.h"

#include "Assert.h"
#include "CCTouchDispatcher.h"
#include "ContentScaleFactor.h"
#include "DirectorLink.h"

#include <cmath>

// ---- CCLayer ---------------------------------------------------------------

bool CCLayer::init()
{
    if (!CCNode::init()) return false;
    // The anchor first, so that its value in points follows the size.
    anchorPoint_ = CGPointMake(0.5f, 0.5f);
    setContentSize(director_link::winSize());
    setIsRelativeAnchorPoint(false);
    isTouchEnabled_ = false;
    isAccelerometerEnabled_ = false;
    return true;
}

void CCLayer::registerWithTouchDispatcher()
{
    CCTouchDispatcher::sharedDispatcher()->addStandardDelegate(this, 0);
}

void CCLayer::setTouchRegistered(bool registered)
{
    if (registered == touchRegistered_) return;
    if (registered)
        registerWithTouchDispatcher();
    else
        CCTouchDispatcher::sharedDispatcher()->removeDelegate(this);
    touchRegistered_ = registered;
}

void CCLayer::setIsTouchEnabled(bool enabled)
{
    if (isTouchEnabled_ == enabled) return;
    isTouchEnabled_ = enabled;
    // Also while its parent's walk enters it (its own onEnter follows).
    // Switched off, it lets go whatever its state: a callback of its exit
    // may still put it back on a running tree, which exits it no more.
    if (entered_ || !enabled) setTouchRegistered(enabled);
}

void CCLayer::setIsAccelerometerEnabled(bool enabled)
{
    if (isAccelerometerEnabled_ == enabled) return;
    isAccelerometerEnabled_ = enabled;
    if (!isRunning_) return;
    host::Accelerometer::sharedAccelerometer()->setDelegate(enabled ? this : nullptr);
}

void CCLayer::onEnter()
{
    // Registered before the children enter and the schedules resume; not
    // when an override had the layer taken away before calling this (the
    // node's part leaves it out then), nor again when one had it put back
    // on a running tree, which entered it already.
    if (isTouchEnabled_ && entersNow()) setTouchRegistered(true);
    CCNode::onEnter();
}

void CCLayer::onEnterTransitionDidFinish()
{
    // Samples only once a transition that brought the layer in is over, and
    // only while it runs: an override may have taken it away.
    if (isAccelerometerEnabled_ && isRunning_) host::Accelerometer::sharedAccelerometer()->setDelegate(this);
    CCNode::onEnterTransitionDidFinish();
}

void CCLayer::onExit()
{
    // Only an exit that takes the layer out lets go of its input: an
    // override that had it put back on a running tree leaves it running.
    if (leavesNow()) {
        setTouchRegistered(false);
        // Whichever layer was the delegate: the accelerometer has one at a time.
        if (isAccelerometerEnabled_) host::Accelerometer::sharedAccelerometer()->setDelegate(nullptr);
    }
    CCNode::onExit();
}

bool CCLayer::ccTouchBegan(host::Touch*, host::TouchEvent*)
{
    CCAssert(false, "Layer#ccTouchBegan override me");
    return true;
}

// ---- CCLayerColor ----------------------------------------------------------

bool CCLayerColor::initWithColor(ccColor4B color, float width, float height)
{
    if (!CCLayer::init()) return false;
    blendFunc_ = ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    color_ = ccc3(color.r, color.g, color.b);
    opacity_ = color.a;
    for (GLfloat& v : squareVertices_) v = 0;
    updateColor();
    setContentSize(CGSizeMake(width, height));
    return true;
}

bool CCLayerColor::initWithColor(ccColor4B color)
{
    const CGSize size = director_link::winSize();
    return initWithColor(color, size.width, size.height);
}

void CCLayerColor::setContentSize(CGSize size)
{
    const float k = ccContentScaleFactor();
    squareVertices_[0] = 0;
    squareVertices_[1] = 0;
    squareVertices_[2] = size.width * k;
    squareVertices_[3] = 0;
    squareVertices_[4] = 0;
    squareVertices_[5] = size.height * k;
    squareVertices_[6] = size.width * k;
    squareVertices_[7] = size.height * k;
    CCLayer::setContentSize(size);
}

void CCLayerColor::changeWidth(float width, float height)
{
    setContentSize(CGSizeMake(width, height));
}

void CCLayerColor::changeWidth(float width)
{
    setContentSize(CGSizeMake(width, contentSize_.height));
}

void CCLayerColor::changeHeight(float height)
{
    setContentSize(CGSizeMake(contentSize_.width, height));
}

void CCLayerColor::setColor(ccColor3B color)
{
    color_ = color;
    updateColor();
}

void CCLayerColor::setOpacity(GLubyte opacity)
{
    opacity_ = opacity;
    updateColor();
}

void CCLayerColor::updateColor()
{
    for (int corner = 0; corner < 4; ++corner) {
        squareColors_[corner * 4 + 0] = color_.r;
        squareColors_[corner * 4 + 1] = color_.g;
        squareColors_[corner * 4 + 2] = color_.b;
        squareColors_[corner * 4 + 3] = opacity_;
    }
}

void CCLayerColor::draw()
{
    // A flat colour: no texture while the quad is drawn.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);

    glVertexPointer(2, GL_FLOAT, 0, squareVertices_);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, squareColors_);

    const bool standardBlend = blendFunc_.src == GL_ONE && blendFunc_.dst == GL_ONE_MINUS_SRC_ALPHA;
    if (!standardBlend) {
        glBlendFunc(blendFunc_.src, blendFunc_.dst);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else if (opacity_ != 255) {
        // The corner colours are not premultiplied.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

// ---- CCLayerGradient -------------------------------------------------------

bool CCLayerGradient::initWithColor(ccColor4B start, ccColor4B end)
{
    return initWithColor(start, end, CGPointMake(0, -1));
}

bool CCLayerGradient::initWithColor(ccColor4B start, ccColor4B end, CGPoint vector)
{
    // Set before the colour layer's initialiser, which already computes the
    // corner colours through the gradient's updateColor.
    endColor_ = ccc3(end.r, end.g, end.b);
    startOpacity_ = start.a;
    endOpacity_ = end.a;
    vector_ = vector;
    return CCLayerColor::initWithColor(ccc4(start.r, start.g, start.b, 255));
}

void CCLayerGradient::setEndColor(ccColor3B color)
{
    endColor_ = color;
    updateColor();
}

void CCLayerGradient::setStartOpacity(GLubyte opacity)
{
    startOpacity_ = opacity;
    updateColor();
}

void CCLayerGradient::setEndOpacity(GLubyte opacity)
{
    endOpacity_ = opacity;
    updateColor();
}

void CCLayerGradient::setVector(CGPoint vector)
{
    vector_ = vector;
    updateColor();
}

void CCLayerGradient::updateColor()
{
    CCLayerColor::updateColor();

    const float h = std::sqrt(vector_.x * vector_.x + vector_.y * vector_.y);
    if (h == 0) return;

    const double ux = vector_.x / h;
    const double uy = vector_.y / h;
    const double c = std::sqrt(2.0);
    const float o = opacity_ / 255.0f;

    const double start[4] = {double(color_.r), double(color_.g), double(color_.b),
                             double(static_cast<int>(startOpacity_ * o))};
    const double end[4] = {double(endColor_.r), double(endColor_.g), double(endColor_.b),
                           double(static_cast<int>(endOpacity_ * o))};
    // Bottom-left, bottom-right, top-left, top-right.
    const double factor[4] = {
        (c + ux + uy) / (2 * c),
        (c - ux + uy) / (2 * c),
        (c + ux - uy) / (2 * c),
        (c - ux - uy) / (2 * c),
    };
    for (int corner = 0; corner < 4; ++corner)
        for (int channel = 0; channel < 4; ++channel)
            squareColors_[corner * 4 + channel] = static_cast<GLubyte>(
                static_cast<int>(end[channel] + (start[channel] - end[channel]) * factor[corner]));
}

// ---- CCMultiplexLayer ------------------------------------------------------

bool CCMultiplexLayer::initWithLayers(std::initializer_list<CCLayer*> layers)
{
    if (!CCLayer::init()) return false;
    layers_.clear();
    layers_.reserve(5);
    for (CCLayer* layer : layers) {
        if (!layer) break;
        layers_.emplace_back(layer);
    }
    enabledLayer_ = 0;
    addChild(layers_.empty() ? nullptr : layers_[0].get());
    return true;
}

// Every check comes before anything changes, so a refused switch leaves the
// shown layer in place.
void CCMultiplexLayer::checkTarget(unsigned int n, bool releasingShown) const
{
    CCAssert(n < layers_.size(), "Invalid index in MultiplexLayer switchTo message");
    CCAssert(layers_[n] && !(releasingShown && n == enabledLayer_),
             "MultiplexLayer: the layer at index %u was released", n);
}

void CCMultiplexLayer::switchTo(unsigned int n)
{
    checkTarget(n, false);
    if (layers_[enabledLayer_]) removeChild(layers_[enabledLayer_], true);
    enabledLayer_ = n;
    addChild(layers_[n]);
}

void CCMultiplexLayer::switchToAndReleaseMe(unsigned int n)
{
    checkTarget(n, true);
    if (layers_[enabledLayer_]) removeChild(layers_[enabledLayer_], true);
    layers_[enabledLayer_] = nullptr;
    enabledLayer_ = n;
    addChild(layers_[n]);
}
