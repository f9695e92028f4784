/*
 * Shows an endlessly repeating demonstration of the race controls, built from the tutorial's own
 * settings and the HUD's hint pictures. A single chain of actions moves a finger picture, and
 * callbacks within that chain start the matching knob moves, so the two stay together only while
 * their durations agree. The positions are worked out once, when the chain is built, so the hint
 * pictures must be loaded and placed before it. Beside this a timer that reschedules itself
 * changes the music, and the back button saves the options and fades to the main menu.
 */
#include "HowToPlayNode.h"

#include "CCMenu.h"
#include "CCActionInstant.h"
#include "CCActionInterval.h"
#include "CCActionTransform.h"
#include "CCLabelTTF.h"
#include "CCRepeatForever.h"
#include "CCScene.h"
#include "CCSpriteBatchNode.h"
#include "PickerSupport.h"
#include "GameAppDelegate.h"
#include "GameConfiguration.h"
#include "GradientLayer.h"
#include "OptionsConfiguration.h"
#include "PlistArray.h"
#include "SimpleAudioEngine.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Null when there is no app delegate or no configuration; the loops below then run zero times.
PlistDictionary* settings()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app ? app->howToPlayConfig() : nullptr;
}

// These strings match the "name" values in the HUD configuration, and also serve as the keys of
// feedbackObjects_ and "sliderPlaces", so a change must be made in all of them.
constexpr const char* kVerticalCharacter = "verticalRiderPositionSliderAnimatedCharacter";
constexpr const char* kHorizontalBar = "horizontalRiderPositionSliderAnimatedCharacter";
constexpr const char* kHorizontalRing = "horizontalRiderPositionSliderAnimatedCharacterRing";
// The HUD's hint pictures the tutorial shows.
constexpr const char* kFeedbackNames[] = {"goButton", "stopButton", kVerticalCharacter, kHorizontalBar,
                                          kHorizontalRing};

// The finger's anchor, and the pad of its fingertip, which touches the
// knobs: shares of "finger.png" from its lower left corner (the picture
// draws a finger pointing up, its tip at the middle of the top edge).
constexpr float kFingerAnchorX = 0, kFingerAnchorY = 0.7f;
constexpr float kFingerTipX = 31.0f / 64, kFingerTipY = 88.0f / 96;

// playMenuMusic() wraps its index at 4, so the length of this list and that number must change
// together.
const char* const kMusic[] = {"Bongo Groove 02.caf", "Bongo Groove 03.caf", "Bongo Groove 04.caf",
                              "Bongo Groove 05.caf"};

}  // namespace

CCScene* HowToPlayNode::scene()
{
    CCScene* scene = CCScene::node<CCScene>();
    // If the layer fails to initialise, the caller still gets a scene, an empty one.
    if (auto* layer = CCLayer::node<HowToPlayNode>()) scene->addChild(layer);
    return scene;
}

HowToPlayNode::~HowToPlayNode() = default;

bool HowToPlayNode::init()
{
    if (!CCLayer::init()) return false;
    // Comes before the back button, which is made from sprite frame names and needs those frames
    // loaded.
    frontend::loadButtonFrames();
    isIPAD_ = frontend::isTablet();
    initGradient();
    initBackButton();
    initLabels();
    initPhoneImages();
    animatePhones();
    schedule(CC_SELECTOR(&HowToPlayNode::playMenuMusic), 1.0f);
    initArrows();
    initFeedbackObjects();
    // Must stay after initFeedbackObjects(), which sets the knobs' start positions and the reach
    // that the finger's path is computed from.
    runFingerScript();
    return true;
}

void HowToPlayNode::initGradient() { frontend::addSectionBackground(this, settings(), true); }

void HowToPlayNode::initBackButton()
{
    addChild(frontend::backArrowMenu(this, CC_SELECTOR(&HowToPlayNode::menuCB)), 10);
}

void HowToPlayNode::initLabels()
{
    PlistArray* lines = cfgArray(settings(), "textLines");
    for (std::size_t i = 0; lines && i < lines->count(); ++i) {
        PlistDictionary* line = lines->dictionaryAtIndex(i);
        const std::string text = cfgString(line, "text");
        const std::string font = cfgString(line, "fontType");
        const float size = cfgFloat(line, "fontSize");
        const CGPoint at = CGPointMake(cfgFloat(line, "text_x"), cfgFloat(line, "text_y"));
        // The shadow is a second label at an offset: text at (100, 200) with an offset of (2, -2)
        // puts it at (102, 198).
        const CGPoint shadowAt = CGPointMake(at.x + cfgFloat(line, "shadowOffset_x"),
                                             at.y + cfgFloat(line, "shadowOffset_y"));
        struct Part {
            CGPoint at;
            ccColor3B color;
            int z;
        };
        // Both labels share text, anchor and rotation, so the shadow stays parallel to the text;
        // the lower z keeps it behind.
        for (const Part& part : {Part{at, frontend::color3FromConfig(line, "fontColor"), 2},
                                 Part{shadowAt, frontend::color3FromConfig(line, "shadowColor"), 1}}) {
            CCLabelTTF* label = CCLabelTTF::labelWithString<CCLabelTTF>(text, font, size);
            if (!label) continue;
            label->setColor(part.color);
            label->setAnchorPoint(CGPointMake(cfgFloat(line, "anchor_x"), cfgFloat(line, "anchor_y")));
            label->setRotation(cfgFloat(line, "rotation"));
            label->setPosition(part.at);
            addChild(label, part.z);
        }
    }
}

void HowToPlayNode::initPhoneImages()
{
    phone1_ = CCSprite::spriteWithFile<CCSprite>("iphone.png");
    if (!phone1_) return;
    phone1_->setPosition(CGPointMake(280, 110));
    addChild(phone1_, 2);
}

void HowToPlayNode::animatePhones()
{
    if (!phone1_) return;
    // The first swing covers 20 degrees from upright and each later one 40, all in 2 seconds, so
    // the rocking starts at half speed.
    CCFiniteTimeAction* rock = CCSequence::actions<CCSequence>(
        {CCRotateTo::actionWithDuration<CCRotateTo>(2, 20), CCRotateTo::actionWithDuration<CCRotateTo>(2, -20)});
    phone1_->runAction(CCRepeatForever::actionWithAction<CCRepeatForever>(static_cast<CCActionInterval*>(rock)));
}

void HowToPlayNode::initArrows()
{
    PlistArray* arrows = cfgArray(settings(), "arrows");
    for (std::size_t i = 0; arrows && i < arrows->count(); ++i) {
        PlistDictionary* a = arrows->dictionaryAtIndex(i);
        CCSprite* arrow = CCSprite::spriteWithFile<CCSprite>(cfgString(a, "spriteFileName"));
        // A missing picture drops that arrow only.
        if (!arrow) continue;
        arrow->setAnchorPoint(CGPointMake(cfgFloat(a, "arrowAnchor_x"), cfgFloat(a, "arrowAnchor_y")));
        arrow->setScaleX(cfgFloat(a, "scaleX"));
        arrow->setScaleY(cfgFloat(a, "scaleY"));
        arrow->setPosition(CGPointMake(cfgFloat(a, "arrow_x"), cfgFloat(a, "arrow_y")));
        arrow->setRotation(cfgFloat(a, "rotation"));
        arrow->setColor(frontend::color3FromConfig(a, "color"));
        // Above the text and the phone, below the back button at 10 and the finger at 20.
        addChild(arrow, 5);
    }
}

void HowToPlayNode::initFeedbackObjects()
{
    auto* batch = CCSpriteBatchNode::batchNodeWithFile<CCSpriteBatchNode>("buttons.png", 19);
    // Without the sheet the slider pointers find no sprites: the finger still runs its script, but
    // the knob callbacks do nothing.
    if (!batch) return;
    addChild(batch, 0, kFeedbackBatchTag);
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    PlistDictionary* objects = cfgDict(app ? app->hudConfig() : nullptr, "feedbackObjects");
    for (const std::string& key : objects ? objects->allKeys() : std::vector<std::string>()) {
        PlistDictionary* entry = cfgDict(objects, key);
        // Entries are chosen by their "name" field, not by their key in the dictionary.
        const std::string name = cfgString(entry, "name");
        bool wanted = false;
        for (const char* n : kFeedbackNames) wanted = wanted || name == n;
        if (!wanted) continue;
        RefPtr<AnimatedObject> object(new AnimatedObject);
        // The new object starts with one reference and the RefPtr adds its own; this gives up the
        // first, leaving the RefPtr as owner.
        object->release();
        // An object that fails to initialise is freed when the RefPtr goes out of scope. A later
        // entry with the same name replaces an earlier one.
        if (object->initWithConfigurationDictionary(entry, batch, 0)) feedbackObjects_[name] = object;
    }
    auto spriteOf = [&](const char* name) -> CCSprite* {
        auto found = feedbackObjects_.find(name);
        return found == feedbackObjects_.end() ? nullptr : found->second->sprite();
    };
    // The tutorial shows both sliders at once, where the race shows one at
    // a time: "sliderPlaces" gives a picture a centre of the tutorial's own
    // (the race's places of the two share the window's left edge).
    PlistDictionary* places = cfgDict(settings(), "sliderPlaces");
    for (auto& [name, object] : feedbackObjects_) {
        PlistDictionary* place = cfgDict(places, name);
        if (!place || !object->sprite()) continue;
        const CGPoint at = CGPointMake(cfgFloat(place, "x"), cfgFloat(place, "y"));
        object->sprite()->setPosition(at);
        // Moving the sprite alone is not enough: startOf() reads the start position, so the knobs
        // would otherwise travel around the race's place instead.
        object->setStartPosition(at);
    }
    verticalSlider_ = spriteOf(kVerticalCharacter);
    horizontalSlider_ = spriteOf(kHorizontalRing);
    // The ring slides from one end of its bar to the other.
    CCSprite* bar = spriteOf(kHorizontalBar);
    // Half the difference in width lets the ring's edge stop at the bar's end: a bar of 200 and a
    // ring of 40 give a reach of 80 to each side. A ring wider than its bar gets 0 and stays at
    // the centre.
    if (bar && horizontalSlider_)
        horizontalReach_ =
            std::max(0.0f, (bar->boundingBox().size.width - horizontalSlider_->boundingBox().size.width) / 2);
}

CGPoint HowToPlayNode::fingerTip()
{
    if (!finger_) return CGPointZero;
    const CGSize size = finger_->contentSize();
    const CGPoint tip = CGPointMake(size.width * kFingerTipX, size.height * kFingerTipY);
    // Going through world space takes in the finger's current position, anchor and rotation, and
    // gives the point in this layer's coordinates.
    return convertToNodeSpace(finger_->convertToWorldSpace(tip));
}

// Gives the position for the finger's anchor that puts its tip on the knob. For a 64 by 96 picture
// the tip lies (31, 20.8) from the anchor, so a knob at (100, 100) needs (69, 79.2) at 0 degrees
// and (79.2, 131) at 90. The finger must already exist, and the content size is used without any
// scale.
CGPoint HowToPlayNode::fingerTouching(CGPoint knob, float angle) const
{
    // The tip's offset from the anchor, turned clockwise by the angle as a
    // node's rotation turns it.
    const CGSize size = finger_->contentSize();
    const float x = size.width * (kFingerTipX - kFingerAnchorX), y = size.height * (kFingerTipY - kFingerAnchorY);
    const float r = angle * float(M_PI) / 180;
    return CGPointMake(knob.x - (x * std::cos(r) + y * std::sin(r)), knob.y - (-x * std::sin(r) + y * std::cos(r)));
}

void HowToPlayNode::runFingerScript()
{
    finger_ = CCSprite::spriteWithFile<CCSprite>("finger.png");
    // Returns before fingerTouching() is called, which reads the finger without a test.
    if (!finger_) return;
    finger_->setAnchorPoint(CGPointMake(kFingerAnchorX, kFingerAnchorY));
    finger_->setPosition(CGPointMake(140, -50));
    addChild(finger_, 20);

    // The finger's tip goes where the knob goes: along the horizontal bar
    // turned 20 degrees, up and down the vertical slider turned -40.
    constexpr float kAlong = 20, kUpDown = -40;
    const CGPoint left = horizontalLeft(), right = horizontalRight();
    const CGPoint top = verticalTop(), bottom = verticalBottom();
    const CGPoint atLeft = fingerTouching(left, kAlong), atRight = fingerTouching(right, kAlong);
    const CGPoint atTop = fingerTouching(top, kUpDown), atBottom = fingerTouching(bottom, kUpDown);

    auto rotate = [](float d, float angle) -> CCFiniteTimeAction* {
        return CCRotateTo::actionWithDuration<CCRotateTo>(d, angle);
    };
    auto move = [](float d, CGPoint to) -> CCFiniteTimeAction* {
        return CCMoveTo::actionWithDuration<CCMoveTo>(d, to);
    };
    // A callback takes no time, so the knob starts together with the finger step that follows it.
    // Where the finger is already in place, a 0.1 second move to the same point serves as a pause
    // while the knob jumps there.
    auto call = [this](const SEL_CallFunc& knobMove) -> CCFiniteTimeAction* {
        return CCCallFunc::actionWithTarget<CCCallFunc>(this, knobMove);
    };
    // Durations add up to kFingerScriptDuration.
    // In from below the left end, down onto it while the knob jumps there.
    std::vector<CCFiniteTimeAction*> steps = {rotate(0.2f, kAlong), move(0.5f, CGPointMake(atLeft.x, atLeft.y + 100)),
                                              move(0.5f, atLeft),
                                              call(CC_SELECTOR(&HowToPlayNode::horizontalCenterToLeft)),
                                              move(0.1f, atLeft)};
    // Three passes to the right with two returns between them: leaving at i == 2 ends the loop
    // with the finger and ring at the right end, where the next steps expect them.
    for (int i = 0; i < 3; ++i) {
        steps.push_back(call(CC_SELECTOR(&HowToPlayNode::horizontalLeftToRight)));
        steps.push_back(move(1.0f, atRight));
        if (i == 2) break;
        steps.push_back(call(CC_SELECTOR(&HowToPlayNode::horizontalRightToLeft)));
        steps.push_back(move(1.0f, atLeft));
    }
    // The ring returns to its centre in 0.1 seconds while the finger is still turning, then the
    // finger comes down on the vertical knob from 5 points above.
    steps.insert(steps.end(), {call(CC_SELECTOR(&HowToPlayNode::horizontalRightToCenter)), rotate(0.5f, kUpDown),
                               move(0.5f, CGPointMake(atTop.x, atTop.y + 5)),
                               call(CC_SELECTOR(&HowToPlayNode::verticalCenterToTop)), move(0.1f, atTop)});
    for (int i = 0; i < 3; ++i) {
        steps.push_back(call(CC_SELECTOR(&HowToPlayNode::verticalTopToBottom)));
        steps.push_back(move(1.0f, atBottom));
        if (i == 2) break;
        steps.push_back(call(CC_SELECTOR(&HowToPlayNode::verticalBottomToTop)));
        steps.push_back(move(1.0f, atTop));
    }
    // Ends where the finger was first placed, below the window's bottom edge, so the repeat starts
    // without a jump. The parts last 1.3, 5, 1.1, 5 and 1 seconds, 13.4 in all.
    steps.insert(steps.end(), {call(CC_SELECTOR(&HowToPlayNode::verticalToCenter)), move(1.0f, CGPointMake(140, -50))});

    CCFiniteTimeAction* script = nullptr;
    // Nests the steps in pairs, ((a, b), c) and so on, because actionOne() joins two actions. The
    // list is never empty, so the result is a sequence and the cast to an interval action below
    // holds.
    for (CCFiniteTimeAction* step : steps)
        script = script ? CCSequence::actionOne<CCSequence>(script, step) : step;
    finger_->runAction(CCRepeatForever::actionWithAction<CCRepeatForever>(static_cast<CCActionInterval*>(script)));
}

void HowToPlayNode::moveKnob(CCSprite* knob, float duration, CGPoint to)
{
    // An earlier move is not stopped, so the finger's steps must last at least as long as the
    // knob's, or two moves would pull on it at once.
    if (knob) knob->runAction(CCMoveTo::actionWithDuration<CCMoveTo>(duration, to));
}

CGPoint HowToPlayNode::startOf(const char* feedbackName) const
{
    auto found = feedbackObjects_.find(feedbackName);
    // The start position, not the sprite's present one, which changes while the script runs. A
    // picture that was not loaded gives the origin.
    return found == feedbackObjects_.end() ? CGPointZero : found->second->startPosition();
}

CGPoint HowToPlayNode::horizontalLeft() const
{
    const CGPoint start = startOf(kHorizontalRing);
    // With a start of x = 240 and a reach of 80 the ring runs between 160 here and 320 in
    // horizontalRight().
    return CGPointMake(start.x - horizontalReach_, start.y);
}
CGPoint HowToPlayNode::horizontalRight() const
{
    const CGPoint start = startOf(kHorizontalRing);
    return CGPointMake(start.x + horizontalReach_, start.y);
}
// Only x follows the configured place; the heights are fixed, giving a travel of 270 points.
CGPoint HowToPlayNode::verticalTop() const { return CGPointMake(startOf(kVerticalCharacter).x, 310); }
CGPoint HowToPlayNode::verticalBottom() const { return CGPointMake(startOf(kVerticalCharacter).x, 40); }

// The durations of these eight callbacks are tied to runFingerScript(): the 1.0 second sweeps
// match the finger's own, and the 0.1 second ones are short jumps to an end or back to the start
// position.
void HowToPlayNode::horizontalCenterToLeft() { moveKnob(horizontalSlider_, 0.1f, horizontalLeft()); }
void HowToPlayNode::horizontalLeftToRight() { moveKnob(horizontalSlider_, 1.0f, horizontalRight()); }
void HowToPlayNode::horizontalRightToLeft() { moveKnob(horizontalSlider_, 1.0f, horizontalLeft()); }
void HowToPlayNode::horizontalRightToCenter() { moveKnob(horizontalSlider_, 0.1f, startOf(kHorizontalRing)); }
void HowToPlayNode::verticalCenterToTop() { moveKnob(verticalSlider_, 0.1f, verticalTop()); }
void HowToPlayNode::verticalTopToBottom() { moveKnob(verticalSlider_, 1.0f, verticalBottom()); }
void HowToPlayNode::verticalBottomToTop() { moveKnob(verticalSlider_, 1.0f, verticalTop()); }
void HowToPlayNode::verticalToCenter() { moveKnob(verticalSlider_, 0.1f, startOf(kVerticalCharacter)); }

void HowToPlayNode::playMenuMusic(float dt)
{
    (void)dt;
    // Removed first so that the same selector can be scheduled again below with a new interval: 1
    // second before the first piece, 5 between later ones.
    unschedule(CC_SELECTOR(&HowToPlayNode::playMenuMusic));
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    if (app && audio) {
        // The sound's ID is kept in the app delegate, so this also stops a loop that another
        // screen stored there.
        audio->stopEffect(app->musicLoopSoundEffectID());
        app->setMusicLoopSoundEffectID(audio->playEffect(kMusic[backgroundMusicIndex_], 1.0f, 0.0f, 1.0f));
    }
    // Advances even when nothing could be played; after index 3 it returns to 0.
    backgroundMusicIndex_ = (backgroundMusicIndex_ + 1) % 4;
    schedule(CC_SELECTOR(&HowToPlayNode::playMenuMusic), 5.0f);
}

void HowToPlayNode::fadeToTutorial() { frontend::replaceSceneWithFade(scene(), frontend::kFadeSeconds); }

void HowToPlayNode::menuCB(Object* sender)
{
    (void)sender;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (OptionsConfiguration* options = app ? app->optionsConfig() : nullptr) {
        // The options are saved and the effects volume set from them before the fade starts. If
        // there is no main menu scene, replaceSceneWithFade() leaves the tutorial showing.
        options->writeOptionsConfigurationToFile();
        if (SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine())
            audio->setEffectsVolume(options->soundEffectsVolumeLevel());
    }
    frontend::replaceSceneWithFade(mainMenuScene(), frontend::kFadeSeconds);
}
