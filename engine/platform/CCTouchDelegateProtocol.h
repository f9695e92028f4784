#pragma once

#include "HostTouch.h"

// The bits of the four touch phases, as handlers record which phase
// operations their delegate implements.
inline constexpr int kCCTouchBeganBit = 1;
inline constexpr int kCCTouchMovedBit = 2;
inline constexpr int kCCTouchEndedBit = 4;
inline constexpr int kCCTouchCancelledBit = 8;
inline constexpr int kCCTouchAllBits = 15;

// The common root of the two delegate kinds, so that one object may be
// registered as both and still be found as the same delegate.
class CCTouchDelegate {
public:
    virtual ~CCTouchDelegate() = default;
};

// Sees one touch at a time. Began decides whether the delegate claims the
// touch; only claimed touches reach the other three.
class CCTargetedTouchDelegate : public virtual CCTouchDelegate {
public:
    virtual bool ccTouchBegan(host::Touch* touch, host::TouchEvent* event) = 0;
    virtual void ccTouchMoved(host::Touch*, host::TouchEvent*) {}
    virtual void ccTouchEnded(host::Touch*, host::TouchEvent*) {}
    virtual void ccTouchCancelled(host::Touch*, host::TouchEvent*) {}
    // Which of the four operations this delegate implements (phase bits);
    // one that overrides only some of them says so here.
    virtual int targetedTouchPhases() const { return kCCTouchAllBits; }
};

// Sees, once per phase, the set of touches no swallowing delegate took.
class CCStandardTouchDelegate : public virtual CCTouchDelegate {
public:
    virtual void ccTouchesBegan(const host::TouchSet&, host::TouchEvent*) {}
    virtual void ccTouchesMoved(const host::TouchSet&, host::TouchEvent*) {}
    virtual void ccTouchesEnded(const host::TouchSet&, host::TouchEvent*) {}
    virtual void ccTouchesCancelled(const host::TouchSet&, host::TouchEvent*) {}
    virtual int standardTouchPhases() const { return kCCTouchAllBits; }
};

// What the GL view hands its touches to.
using EAGLTouchDelegate = host::TouchDelegate;
