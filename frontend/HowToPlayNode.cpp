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

#include <vector>

namespace {

PlistDictionary* settings()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app ? app->howToPlayConfig() : nullptr;
}

constexpr const char* kVerticalCharacter = "verticalRiderPositionSliderAnimatedCharacter";
constexpr const char* kHorizontalRing = "horizontalRiderPositionSliderAnimatedCharacterRing";
// The HUD's hint pictures the tutorial shows.
constexpr const char* kFeedbackNames[] = {"goButton", "stopButton", kVerticalCharacter,
                                          "horizontalRiderPositionSliderAnimatedCharacter", kHorizontalRing};

const char* const kMusic[] = {"Bongo Groove 02.caf", "Bongo Groove 03.caf", "Bongo Groove 04.caf",
                              "Bongo Groove 05.caf"};

}  // namespace

CCScene* HowToPlayNode::scene()
{
    CCScene* scene = CCScene::node<CCScene>();
    if (auto* layer = CCLayer::node<HowToPlayNode>()) scene->addChild(layer);
    return scene;
}

HowToPlayNode::~HowToPlayNode() = default;

bool HowToPlayNode::init()
{
    if (!CCLayer::init()) return false;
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
        const CGPoint shadowAt = CGPointMake(at.x + cfgFloat(line, "shadowOffset_x"),
                                             at.y + cfgFloat(line, "shadowOffset_y"));
        struct Part {
            CGPoint at;
            ccColor3B color;
            int z;
        };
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
        if (!arrow) continue;
        arrow->setAnchorPoint(CGPointMake(cfgFloat(a, "arrowAnchor_x"), cfgFloat(a, "arrowAnchor_y")));
        arrow->setScaleX(cfgFloat(a, "scaleX"));
        arrow->setScaleY(cfgFloat(a, "scaleY"));
        arrow->setPosition(CGPointMake(cfgFloat(a, "arrow_x"), cfgFloat(a, "arrow_y")));
        arrow->setRotation(cfgFloat(a, "rotation"));
        arrow->setColor(frontend::color3FromConfig(a, "color"));
        addChild(arrow, 5);
    }
}

void HowToPlayNode::initFeedbackObjects()
{
    auto* batch = CCSpriteBatchNode::batchNodeWithFile<CCSpriteBatchNode>("buttons.png", 19);
    if (!batch) return;
    addChild(batch, 0, kFeedbackBatchTag);
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    PlistDictionary* objects = cfgDict(app ? app->hudConfig() : nullptr, "feedbackObjects");
    for (const std::string& key : objects ? objects->allKeys() : std::vector<std::string>()) {
        PlistDictionary* entry = cfgDict(objects, key);
        const std::string name = cfgString(entry, "name");
        bool wanted = false;
        for (const char* n : kFeedbackNames) wanted = wanted || name == n;
        if (!wanted) continue;
        RefPtr<AnimatedObject> object(new AnimatedObject);
        object->release();
        if (object->initWithConfigurationDictionary(entry, batch, 0)) feedbackObjects_[name] = object;
    }
    auto spriteOf = [&](const char* name) -> CCSprite* {
        auto found = feedbackObjects_.find(name);
        return found == feedbackObjects_.end() ? nullptr : found->second->sprite();
    };
    verticalSlider_ = spriteOf(kVerticalCharacter);
    horizontalSlider_ = spriteOf(kHorizontalRing);
}

void HowToPlayNode::runFingerScript()
{
    finger_ = CCSprite::spriteWithFile<CCSprite>("finger.png");
    if (!finger_) return;
    finger_->setAnchorPoint(CGPointMake(0, 0.7f));
    finger_->setPosition(CGPointMake(140, -50));
    addChild(finger_, 20);

    auto rotate = [](float d, float angle) -> CCFiniteTimeAction* {
        return CCRotateTo::actionWithDuration<CCRotateTo>(d, angle);
    };
    auto move = [](float d, float x, float y) -> CCFiniteTimeAction* {
        return CCMoveTo::actionWithDuration<CCMoveTo>(d, CGPointMake(x, y));
    };
    auto call = [this](const SEL_CallFunc& knobMove) -> CCFiniteTimeAction* {
        return CCCallFunc::actionWithTarget<CCCallFunc>(this, knobMove);
    };
    // Durations add up to kFingerScriptDuration.
    std::vector<CCFiniteTimeAction*> steps = {rotate(0.2f, 20), move(0.5f, 200, 150), move(0.5f, 200, 50),
                                              call(CC_SELECTOR(&HowToPlayNode::horizontalCenterToLeft)), move(0.1f, 205, 50)};
    for (int i = 0; i < 3; ++i) {
        steps.push_back(call(CC_SELECTOR(&HowToPlayNode::horizontalLeftToRight)));
        steps.push_back(move(1.0f, 400, 50));
        if (i == 2) break;
        steps.push_back(call(CC_SELECTOR(&HowToPlayNode::horizontalRightToLeft)));
        steps.push_back(move(1.0f, 200, 50));
    }
    steps.insert(steps.end(), {call(CC_SELECTOR(&HowToPlayNode::horizontalRightToCenter)), rotate(0.5f, -40),
                               move(0.5f, 410, 290), call(CC_SELECTOR(&HowToPlayNode::verticalCenterToTop)),
                               move(0.1f, 410, 285)});
    for (int i = 0; i < 3; ++i) {
        steps.push_back(call(CC_SELECTOR(&HowToPlayNode::verticalTopToBottom)));
        steps.push_back(move(1.0f, 410, 0));
        if (i == 2) break;
        steps.push_back(call(CC_SELECTOR(&HowToPlayNode::verticalBottomToTop)));
        steps.push_back(move(1.0f, 410, 290));
    }
    steps.insert(steps.end(), {call(CC_SELECTOR(&HowToPlayNode::verticalToCenter)), move(1.0f, 140, -50)});

    CCFiniteTimeAction* script = nullptr;
    for (CCFiniteTimeAction* step : steps)
        script = script ? CCSequence::actionOne<CCSequence>(script, step) : step;
    finger_->runAction(CCRepeatForever::actionWithAction<CCRepeatForever>(static_cast<CCActionInterval*>(script)));
}

void HowToPlayNode::moveKnob(CCSprite* knob, float duration, CGPoint to)
{
    if (knob) knob->runAction(CCMoveTo::actionWithDuration<CCMoveTo>(duration, to));
}

CGPoint HowToPlayNode::startOf(const char* feedbackName) const
{
    auto found = feedbackObjects_.find(feedbackName);
    return found == feedbackObjects_.end() ? CGPointZero : found->second->startPosition();
}

void HowToPlayNode::horizontalCenterToLeft()
{
    moveKnob(horizontalSlider_, 0.1f, CGPointMake(260, startOf(kHorizontalRing).y));
}
void HowToPlayNode::horizontalLeftToRight()
{
    moveKnob(horizontalSlider_, 1.0f, CGPointMake(450, startOf(kHorizontalRing).y));
}
void HowToPlayNode::horizontalRightToLeft()
{
    moveKnob(horizontalSlider_, 1.0f, CGPointMake(260, startOf(kHorizontalRing).y));
}
void HowToPlayNode::horizontalRightToCenter() { moveKnob(horizontalSlider_, 0.1f, startOf(kHorizontalRing)); }
void HowToPlayNode::verticalCenterToTop()
{
    moveKnob(verticalSlider_, 0.1f, CGPointMake(startOf(kVerticalCharacter).x, 310));
}
void HowToPlayNode::verticalTopToBottom()
{
    moveKnob(verticalSlider_, 1.0f, CGPointMake(startOf(kVerticalCharacter).x, 40));
}
void HowToPlayNode::verticalBottomToTop()
{
    moveKnob(verticalSlider_, 1.0f, CGPointMake(startOf(kVerticalCharacter).x, 310));
}
void HowToPlayNode::verticalToCenter() { moveKnob(verticalSlider_, 0.1f, startOf(kVerticalCharacter)); }

void HowToPlayNode::playMenuMusic(float dt)
{
    (void)dt;
    unschedule(CC_SELECTOR(&HowToPlayNode::playMenuMusic));
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    if (app && audio) {
        audio->stopEffect(app->musicLoopSoundEffectID());
        app->setMusicLoopSoundEffectID(audio->playEffect(kMusic[backgroundMusicIndex_], 1.0f, 0.0f, 1.0f));
    }
    backgroundMusicIndex_ = (backgroundMusicIndex_ + 1) % 4;
    schedule(CC_SELECTOR(&HowToPlayNode::playMenuMusic), 5.0f);
}

void HowToPlayNode::fadeToTutorial() { frontend::replaceSceneWithFade(scene(), frontend::kFadeSeconds); }

void HowToPlayNode::menuCB(Object* sender)
{
    (void)sender;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (OptionsConfiguration* options = app ? app->optionsConfig() : nullptr) {
        options->writeOptionsConfigurationToFile();
        if (SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine())
            audio->setEffectsVolume(options->soundEffectsVolumeLevel());
    }
    frontend::replaceSceneWithFade(mainMenuScene(), frontend::kFadeSeconds);
}
