#pragma once

#include "AnimatedObject.h"
#include "TolvaneSprite.h"
#include "CCLayer.h"
#include "CCSprite.h"
#include "RefPtr.h"

#include <cstdint>
#include <map>
#include <string>

class CCScene;

// The how-to-play scene: texts, arrows and a rocking phone from the
// "HowToPlay" settings, the HUD's rider-position slider pictures, and a
// finger that acts out the slider gestures in an endless loop while the
// sliders' knobs move with it, over hand-drum music that changes every 5 s.
// Only the main menu's instructions call opens it.
class HowToPlayNode : public CCLayer {
public:
    static CCScene* scene();
    // What the main menu's instructions call does: a 0.5 s fade to this scene.
    static void fadeToTutorial();
    ~HowToPlayNode() override;
    bool init() override;

    void initGradient();
    void initBackButton();
    void initLabels();
    void initPhoneImages();
    void animatePhones();
    void initArrows();
    void initFeedbackObjects();
    void playMenuMusic(float dt);
    void menuCB(Object* sender);

    // The knob moves the finger script calls.
    void horizontalCenterToLeft();
    void horizontalLeftToRight();
    void horizontalRightToLeft();
    void horizontalRightToCenter();
    void verticalCenterToTop();
    void verticalTopToBottom();
    void verticalBottomToTop();
    void verticalToCenter();

    CCSprite* phone1() const { return phone1_; }
    void setPhone1(CCSprite* s) { phone1_ = s; }
    CCSprite* phone2() const { return phone2_; }
    void setPhone2(CCSprite* s) { phone2_ = s; }
    const std::map<std::string, RefPtr<AnimatedObject>>& feedbackObjects() const { return feedbackObjects_; }
    CCSprite* finger() const { return finger_; }
    CCSprite* verticalSlider() const { return verticalSlider_; }
    CCSprite* horizontalSlider() const { return horizontalSlider_; }
    // Where the finger's tip is now, in the scene's points.
    CGPoint fingerTip();

    // The tag of the sliders' sprite batch.
    static constexpr int kFeedbackBatchTag = 151;
    // One pass of the finger script, in seconds.
    static constexpr float kFingerScriptDuration = 13.4f;

protected:
    // The main menu (HowToPlayNodeCalls.cpp); none: the scene stays.
    virtual CCScene* mainMenuScene();

private:
    void runFingerScript();
    // One move of a knob sprite to `to` over `duration`; none without a sprite.
    static void moveKnob(CCSprite* knob, float duration, CGPoint to);
    CGPoint startOf(const char* feedbackName) const;
    // The knobs' turning points: the horizontal ring at either end of its
    // bar, the vertical slider high and low.
    CGPoint horizontalLeft() const;
    CGPoint horizontalRight() const;
    CGPoint verticalTop() const;
    CGPoint verticalBottom() const;
    // Where the finger, turned by `angle` degrees, stands for its tip to
    // touch `knob`.
    CGPoint fingerTouching(CGPoint knob, float angle) const;

    bool isIPAD_ = false;
    RefPtr<CCSprite> phone1_;
    RefPtr<CCSprite> phone2_;  // never set
    std::map<std::string, RefPtr<AnimatedObject>> feedbackObjects_;
    RefPtr<CCSprite> finger_;
    CCSprite* verticalSlider_ = nullptr;    // not retained
    CCSprite* horizontalSlider_ = nullptr;  // not retained
    float horizontalReach_ = 0;             // the ring's travel from its start either way
    std::uint32_t backgroundMusicIndex_ = 0;
};
