/*
 * Keeps one number, the knob's x in points, and converts it to and from 0 to 1 at the public
 * calls. Touches and setters write that number; after init, draw alone moves the knob sprite to
 * it, so a change shows at the next drawn frame. A glide is a stored target that draw steps
 * toward, so it advances only while the slider is being drawn.
 */
#include "SliderControl.h"

#include "CCDirector.h"
#include "CCSprite.h"
#include "CCTouchDispatcher.h"
#include "HostTouch.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr float kRange = SliderControl::kMaxX - SliderControl::kMinX;
constexpr float kKnobY = 22;

}  // namespace

SliderControl* SliderControl::sliderWithPosition(CGPoint position, const std::string& name)
{
    auto* slider = new SliderControl;
    if (!slider->initWithPosition(position, name)) {
        slider->release();
        return nullptr;
    }
    return autoreleased(slider);
}

bool SliderControl::initWithPosition(CGPoint position, const std::string& name)
{
    if (!CCLayer::init()) return false;
    setIsTouchEnabled(true);
    setContentSize(CGSizeMake(240, 45));
    sliderBar_ = CCSprite::spriteWithSpriteFrameName<CCSprite>("sliderBar.png");
    sliderCircle_ = CCSprite::spriteWithSpriteFrameName<CCSprite>("sliderCircle.png");
    sliderBar_->setAnchorPoint(CGPointMake(0, 0.5f));
    sliderBar_->setPosition(CGPointMake(0, kKnobY));
    sliderCircle_->setPosition(CGPointMake(kMinX, kKnobY));
    addChild(sliderBar_);
    addChild(sliderCircle_);
    setPosition(position);
    sliderName_ = name;
    animatingToValue_ = false;
    return true;
}

float SliderControl::value() const { return (value_ - kMinX) / kRange; }

void SliderControl::setValue(float v) { value_ = v * kRange + kMinX; }

void SliderControl::animateSliderToValue(float v)
{
    targetValueToAnimateTo_ = v * kRange + kMinX;
    animatingToValue_ = true;
}

void SliderControl::setSliderOpacity(GLubyte opacity)
{
    sliderBar_->setOpacity(opacity);
    sliderCircle_->setOpacity(opacity);
}

CGRect SliderControl::rect() const
{
    const CGSize size = contentSize();
    return CGRectMake(position().x - anchorPoint().x * size.width, position().y - anchorPoint().y * size.height,
                      size.width, size.height);
}

void SliderControl::draw()
{
    // From 22 to a target of 120, sixteen steps of 6 reach 118, and the seventeenth draw lands on
    // the target because the gap of 2 is within one step. Without that last jump the knob would
    // swing back and forth around it.
    if (animatingToValue_) {
        const float gap = targetValueToAnimateTo_ - value_;
        if (std::fabs(gap) <= kGlideStep) {
            value_ = targetValueToAnimateTo_;
            animatingToValue_ = false;
        } else {
            value_ = std::clamp(value_ + (gap > 0 ? kGlideStep : -kGlideStep), kMinX, kMaxX);
        }
    }
    sliderCircle_->setPosition(CGPointMake(value_, kKnobY));
}

void SliderControl::registerWithTouchDispatcher()
{
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, INT_MIN + 1, false);
}

bool SliderControl::ccTouchBegan(host::Touch* touch, host::TouchEvent* event)
{
    // The knob jumps to the finger at once. Claiming touches that start outside lets a later move
    // into the area still reach the slider.
    ccTouchMoved(touch, event);
    return true;
}

void SliderControl::ccTouchMoved(host::Touch* touch, host::TouchEvent*)
{
    const CGPoint gl = CCDirector::sharedDirector()->convertToGL(touch->locationInView(nullptr));
    const CGPoint p = convertToNodeSpace(gl);
    const CGSize size = contentSize();
    // Outside the area the value stays as it was; inside, the 22 points at either end clamp, so x
    // = 10 gives 0.
    if (p.x < 0 || p.y < 0 || p.x > size.width || p.y > size.height) return;
    value_ = std::clamp(p.x, kMinX, kMaxX);
}
