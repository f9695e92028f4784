/*
 * Lays out the options screen from the application delegate's configuration and keeps the shared
 * options record in step with the buttons. Both initialisers run setupOptionsNode, which loads the
 * button frames first and ends by marking the buttons that match the record. A press reaches
 * buttonGroupCallback, which finds the group by the button's name, marks that button, frees the
 * others and passes the name to applyChoice. The number and effect id of the music loop are held
 * by the application delegate, not by this node. menuCB, or onExit when the back arrow was not
 * used, writes the record to its file.
 */
#include "OptionsNode.h"

#include "CCAction.h"
#include "CCDirector.h"
#include "CCLabelBMFont.h"
#include "CCMenu.h"
#include "CCScene.h"
#include "CCScheduler.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "CDAudioManager.h"
#include "ConfigurationSlidersNode.h"
#include "FrontendSupport.h"
#include "GameAppDelegate.h"
#include "GameConfiguration.h"
#include "GameNode.h"
#include "GradientLayer.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "Log.h"
#include "MainMenuNode.h"
#include "OptionsConfiguration.h"
#include "PlistArray.h"
#include "SimpleAudioEngine.h"
#include "SoundMenuItem.h"
#include "TabletLayout.h"

namespace {

// These must equal the group keys under "buttonGroups" in the configuration. With another key
// buttonInGroup finds nothing, and the group opens with no button marked.
const char* const kControlGroup = "buttonGroupControlType";
const char* const kGhostGroup = "buttonGroupGhostPlaybackEnable";
const char* const kMusicGroup = "buttonGroupEnableMusic";
const char* const kSkillGroup = "buttonGroupComputerSkillLevel";

PlistDictionary* optionsSection()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app ? app->optionsNodeConfig() : nullptr;
}

// Null without an application delegate, so callers test the result before they read or write a
// choice.
OptionsConfiguration* options()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app ? app->optionsConfig() : nullptr;
}

// The chosen button's frame carries a star at its left end, up to this far
// from the button's left edge (points of the button's own picture; the
// menus' art draws it); a title keeps this gap from it, and this much from
// the button's right end.
constexpr float kStarRight = 16;
constexpr float kStarGap = 3;
constexpr float kRightEnd = 5;

// A title that would reach the star moves right until it clears it, and is
// made smaller when it then would not fit before the right end: a chosen
// button's star never covers a letter, and the title does not move when its
// button is chosen.
void keepTitleClearOfTheStar(SoundMenuItem* item)
{
    CCNode* title = item->getChildByTag(SoundMenuItem::kTitleTag);
    if (!title) return;
    // The content size is the unscaled one, so the title's scale has to be multiplied in to get
    // the width as drawn.
    const float width = title->contentSize().width * title->scaleX();
    const float start = kStarRight + kStarGap, end = item->contentSize().width - kRightEnd;
    CGPoint normal = item->labelPositionNormal();
    // The left edge follows from the anchor. A title 60 wide, centred (anchor 0.5) at x 40, starts
    // at 40 - 30 = 10; that is short of start, 16 + 3 = 19, so it moves right by 9 to x 49.
    const float left = normal.x - width * title->anchorPoint().x;
    if (left >= start || width <= 0) return;
    const float room = end - start;
    // On a button 100 wide the room is 95 - 19 = 76. A title 95 wide is scaled by 76 / 95 = 0.8
    // and centred at 19 + 38 = 57, so it fills 19 to 95 exactly. A narrower title is only moved,
    // and still ends before the right end.
    if (width > room && room > 0) {
        title->setScale(title->scale() * room / width);
        normal.x = start + room * title->anchorPoint().x;
    } else {
        normal.x += start - left;
    }
    // How far the title shifts vertically when pressed. It is read before the positions are
    // overwritten, so that the pressed title keeps the same shift from its new place.
    const float lift = item->labelPositionSelected().y - item->labelPositionNormal().y;
    item->setLabelPositionNormal(normal);
    item->setLabelPositionSelected(CGPointMake(normal.x, normal.y + lift));
    item->setLabelPositionNormal();
}

}  // namespace

// If the layer cannot be made, the caller still gets a scene, only an empty one.
CCScene* OptionsNode::scene()
{
    CCScene* scene = CCScene::node<CCScene>();
    if (OptionsNode* layer = OptionsNode::node<OptionsNode>()) scene->addChild(layer);
    return scene;
}

CCScene* OptionsNode::sceneWhileGameIsRunning()
{
    CCScene* scene = CCScene::node<CCScene>();
    // Made through the other initialiser, so that isPlayerPlayingGame_ is true and the back arrow
    // pops this scene off the race instead of replacing it.
    OptionsNode* layer = made<OptionsNode>([](OptionsNode* n) { return n->initWhileGameIsRunning(); });
    if (layer) scene->addChild(layer);
    return scene;
}

bool OptionsNode::init()
{
    if (!CCLayer::init()) return false;
    // This flag is the only difference between the two initialisers; menuCB reads it to choose the
    // way out.
    isPlayerPlayingGame_ = false;
    setupOptionsNode();
    return true;
}

bool OptionsNode::initWhileGameIsRunning()
{
    if (!CCLayer::init()) return false;
    isPlayerPlayingGame_ = true;
    setupOptionsNode();
    return true;
}

void OptionsNode::setupOptionsNode()
{
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    // The cache is shared by the whole program, so this also drops the frames other screens
    // loaded. It has to come before initButtonGroupBoxes, whose buttons are made from the sheet
    // loaded on the next line.
    frames->removeSpriteFrames();
    frames->addSpriteFramesWithFile("buttons.plist");
    PlistDictionary* config = optionsSection();
    const bool onTablet = frontend::isTablet();
    // The tablet's title, sliders and buttons are twice the phone's.
    if (CCLabelBMFont* title = frontend::chalkboardLabel(cfgString(config, "optionsNodeTitle"), 0.875f * tablet::scale())) {
        title->setPosition(onTablet ? CGPointMake(cfgFloat(config, "iPadOptionsNodeTitle_x"), cfgFloat(config, "iPadOptionsNodeTitle_y"))
                                  : CGPointMake(cfgFloat(config, "iPhoneOptionsNodeTitle_x"),
                                                cfgFloat(config, "iPhoneOptionsNodeTitle_y")));
        addChild(title, 10);
    }
    initGradient();
    initBackButton();
    initOptionsSliderControls();
    initButtonGroupBoxes();
}

void OptionsNode::initGradient()
{
    PlistDictionary* gradient = cfgDict(optionsSection(), "gradientBackground");
    if (!cfgBool(gradient, "enabled")) return;
    // At z -11 the gradient lies under everything the button groups add, whose lowest layer is at
    // -5.
    if (GradientLayer* layer = frontend::gradientFromConfig(gradient)) addChild(layer, -11);
}

void OptionsNode::initBackButton() { addChild(frontend::backArrowMenu(this, CC_SELECTOR(&OptionsNode::menuCB))); }

void OptionsNode::initOptionsSliderControls()
{
    PlistDictionary* config = optionsSection();
    const CGPoint at = frontend::isTablet() ? CGPointMake(cfgFloat(config, "iPad_x"), cfgFloat(config, "iPad_y"))
                                            : CGPointMake(cfgFloat(config, "iPhone_x"), cfgFloat(config, "iPhone_y"));
    configSliders_ = ConfigurationSlidersNode::nodeWithPosition(at);
    if (configSliders_) addChild(configSliders_.get());
}

// Builds each configured group in turn: buttons, backing gradient, picture, then lines of text.
// Buttons, gradient and text are placed relative to the group's offset, so changing the offset
// moves them together. An entry that is missing or cannot be made is skipped and the rest still
// appear.
void OptionsNode::initButtonGroupBoxes()
{
    PlistDictionary* groups = cfgDict(optionsSection(), "buttonGroups");
    // Both colours are white, so a chosen button is told apart by its disabled picture and not by
    // a tint.
    buttonHighlighted_ = ccWHITE;
    buttonNotHighlighted_ = ccWHITE;
    // Without any configured groups the loop runs over an empty list, and the marking at the end
    // finds no buttons.
    for (const std::string& groupName : groups ? groups->allKeys() : std::vector<std::string>{}) {
        PlistDictionary* group = cfgDict(groups, groupName);
        if (!group) continue;
        const float ox = cfgFloat(group, "buttonGroupOffsetX"), oy = cfgFloat(group, "buttonGroupOffsetY");
        const float fontSize = cfgFloat(group, "buttonFontSize");
        const float shadowX = cfgFloat(group, "buttonFontShadowOffset_x");
        const float shadowY = cfgFloat(group, "buttonFontShadowOffset_y");
        // This creates the group's entry even if no button ends up in it. The reference stays good
        // while other groups are added, since a std::map does not move its elements.
        auto& buttons = buttonGroups_[groupName];
        // The map sorts its keys, so the order met is kept separately; the test keeps a name from
        // being entered twice.
        if (std::find(groupOrder_.begin(), groupOrder_.end(), groupName) == groupOrder_.end())
            groupOrder_.push_back(groupName);
        PlistArray* list = cfgArray(group, "buttons");
        for (std::size_t i = 0; list && i < list->count(); ++i) {
            PlistDictionary* b = list->dictionaryAtIndex(i);
            if (!b) continue;
            SoundMenuItem* item =
                frontend::sheetButton(cfgString(b, "normalImage"), cfgString(b, "selectedImage"),
                                      cfgString(b, "disabledImage"), this, CC_SELECTOR(&OptionsNode::buttonGroupCallback));
            if (!item) continue;
            // The chosen button is a disabled one, and its title still has to be readable.
            item->setKeepTextWhenDisabled(true);
            item->setFontSize(fontSize);
            item->setShadowOffsetX(shadowX);
            item->setShadowOffsetY(shadowY);
            item->setColor(buttonNotHighlighted_);
            // The word "text" in place of an icon name means a title without an icon.
            const std::string icon = cfgString(b, "icon");
            if (icon.empty() || icon == "text")
                item->setButtonTitle(cfgString(b, "title"));
            else
                item->setButtonTitle(cfgString(b, "title"), icon, CGPointMake(cfgFloat(b, "icon_x"), cfgFloat(b, "icon_y")));
            // Has to follow setButtonTitle, because it looks for the title among the button's
            // children and returns at once when there is none.
            keepTitleClearOfTheStar(item);
            // The name ties three things together: the key in the group's map, the lookup in
            // buttonGroupCallback and the comparisons in applyChoice. A button renamed in the
            // configuration needs the same change in applyChoice and in the marking below.
            const std::string name = cfgString(b, "name");
            item->setButtonName(name);
            // The groups have phone places only: the tablet shows them
            // twice as large, spread over its window as the phone's screen
            // fills the phone's, beside the sliders placed by the tablet's
            // keys.
            item->setScale(tablet::scale());
            addChild(frontend::menuWithItem(
                         item, tablet::spread(CGPointMake(ox + cfgFloat(b, "button_x"), oy + cfgFloat(b, "button_y")))),
                     12);
            // If two buttons of a group share a name, the later one takes the earlier one's place
            // in the map.
            buttons[name] = item;
        }
        PlistDictionary* background = cfgDict(group, "buttonGroupBackground");
        PlistDictionary* gradient = cfgDict(background, "gradientBackground");
        // The switch belongs to the background's dictionary, while the size, anchor and place come
        // from the gradient's own.
        if (cfgBool(background, "gradientEnabled")) {
            if (GradientLayer* layer = frontend::gradientFromConfig(gradient)) {
                layer->setContentSize(CGSizeMake(cfgFloat(gradient, "grad_width") * tablet::scale(),
                                                 cfgFloat(gradient, "grad_height") * tablet::scale()));
                layer->setAnchorPoint(CGPointMake(cfgFloat(gradient, "anchor_x"), cfgFloat(gradient, "anchor_y")));
                layer->setPosition(
                    tablet::spread(CGPointMake(ox + cfgFloat(gradient, "grad_x"), oy + cfgFloat(gradient, "grad_y"))));
                addChild(layer, -5);
            }
        }
        PlistDictionary* image = cfgDict(background, "image");
        const std::string file = cfgString(image, "backgroundImage");
        // As with the icons, "text" as a file name means no picture.
        if (cfgBool(background, "showBackgroundImage") && !file.empty() && file != "text") {
            if (CCSprite* sprite = CCSprite::spriteWithFile<CCSprite>(file)) {
                sprite->setAnchorPoint(CGPointMake(cfgFloat(image, "anchorX"), cfgFloat(image, "anchorY")));
                sprite->setScaleX(cfgFloat(image, "scaleX"));
                sprite->setScaleY(cfgFloat(image, "scaleY"));
                sprite->setPosition(CGPointMake(cfgFloat(image, "x"), cfgFloat(image, "y")));
                addChild(sprite, -4);
            }
        }
        PlistArray* lines = cfgArray(group, "textLines");
        for (std::size_t i = 0; lines && i < lines->count(); ++i) {
            PlistDictionary* line = lines->dictionaryAtIndex(i);
            // Font sizes are configured in points and turned into a scale by dividing by 32: a
            // size of 16 gives 0.5 before the tablet's factor.
            CCLabelBMFont* label =
                line ? frontend::chalkboardLabel(cfgString(line, "text"), cfgFloat(line, "fontSize") / 32 * tablet::scale()) : nullptr;
            if (!label) continue;
            label->setPosition(tablet::spread(CGPointMake(ox + cfgFloat(line, "text_x"), oy + cfgFloat(line, "text_y"))));
            label->setAnchorPoint(CGPointMake(cfgFloat(line, "anchor_x"), cfgFloat(line, "anchor_y")));
            addChild(label, 2);
        }
    }
    // Marking comes last, because markButton can only find buttons that are already in the map.
    OptionsConfiguration* o = options();
    if (!o) return;
    // If more than one control flag were set, the accelerometer would win over the vertical
    // slider; with neither set, "Horizontal" is marked.
    markButton(kControlGroup, o->isAccelerometerEnabled()  ? "Accelerometer"
                              : o->isVerticalSliderEnabled() ? "Vertical"
                                                             : "Horizontal");
    markButton(kGhostGroup, o->isPlayGhostRider() ? "ghostYes" : "ghostNo");
    markButton(kMusicGroup, o->isMusicOn() ? "musicYes" : "musicNo");
    const uint32_t skill = o->computerSkillLevel();
    // The stored level falls as the rivals get better: 2 is "Bad", 1 is "Ok" and any other value
    // shows as "Pro". applyChoice writes the same numbers, so change both together.
    markButton(kSkillGroup, skill == 2 ? "Bad" : skill == 1 ? "Ok" : "Pro");
}

SoundMenuItem* OptionsNode::buttonInGroup(const std::string& group, const std::string& name) const
{
    auto g = buttonGroups_.find(group);
    if (g == buttonGroups_.end()) return nullptr;
    auto b = g->second.find(name);
    return b == g->second.end() ? nullptr : b->second.get();
}

void OptionsNode::markButton(SoundMenuItem* item)
{
    // Null is expected here: buttonInGroup gives it for a button the configuration lacks.
    if (!item) return;
    item->setIsEnabled(false);
    item->setColor(buttonHighlighted_);
}

void OptionsNode::markButton(const std::string& group, const std::string& name) { markButton(buttonInGroup(group, name)); }

void OptionsNode::buttonGroupCallback(Object* sender)
{
    auto* pressed = dynamic_cast<SoundMenuItem*>(sender);
    if (!pressed) return;
    const std::string name = pressed->buttonName();
    // The group holding a button of that name; the last one met wins.
    const std::string* groupName = nullptr;
    // Button names should differ between groups, since the group is found by name alone and not by
    // the button pressed. The pointer stays good because groupOrder_ does not change during the
    // loop.
    for (const std::string& g : groupOrder_)
        if (buttonGroups_[g].count(name)) groupName = &g;
    if (!groupName) return;
    // Works like a set of radio buttons: the pressed one is disabled and the rest are enabled
    // again. Names are unique within the map, so applyChoice runs once per press.
    for (auto& [buttonName, item] : buttonGroups_[*groupName]) {
        if (buttonName == name) {
            markButton(item.get());
            applyChoice(name);
        } else {
            item->setIsEnabled(true);
            item->setColor(buttonNotHighlighted_);
        }
    }
}

void OptionsNode::applyChoice(const std::string& name)
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    OptionsConfiguration* o = options();
    if (!app || !o) return;
    // Writes the control type and all three flags together, so that exactly one flag is on.
    // "Vertical", for instance, gives type 2 with horizontal and tilt off.
    auto controls = [&](int type, bool horizontal, bool tilt, bool vertical) {
        app->setControlPadType(type);
        o->setIsHorizontalSliderEnabled(horizontal);
        o->setIsAccelerometerEnabled(tilt);
        o->setIsVerticalSliderEnabled(vertical);
    };
    if (name == "Horizontal") controls(1, true, false, false);
    else if (name == "Vertical") controls(2, false, false, true);
    else if (name == "Accelerometer") controls(0, false, true, false);
    else if (name == "ghostYes" || name == "ghostNo") {
        // One comparison serves both buttons: "ghostNo" fails it and stores false. The visibility
        // is updated after the flag is written.
        o->setIsPlayGhostRider(name == "ghostYes");
        app->updateVehicleGhostVisibility();
    } else if (name == "musicYes") {
        // The flag must be set before playMusic, because playMusicLoopNumber starts nothing while
        // the record says music is off.
        o->setIsMusicOn(true);
        playMusic();
    } else if (name == "musicNo") {
        o->setIsMusicOn(false);
        stopMusicLoop();
    } else if (name == "Bad") o->setComputerSkillLevel(2);
    else if (name == "Ok") o->setComputerSkillLevel(1);
    else if (name == "Pro") o->setComputerSkillLevel(0);
}

void OptionsNode::playMusic()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (!app) return;
    // Steps through the loops 1 to 17 and round again: after 16 comes 17, after 17 comes 1. The
    // number is stored before playing, so it moves on even when nothing can be heard.
    unsigned n = app->previousMusicLoopNumber() + 1;
    if (n > 17) n = 1;
    app->setPreviousMusicLoopNumber(n);
    playMusicLoopNumber(n);
}

void OptionsNode::playMusicLoopNumber(unsigned n)
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (!app) return;
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    // The old loop is stopped before the tests below, so it falls silent even when no new one may
    // start.
    audio->stopEffect(app->musicLoopSoundEffectID());
    OptionsConfiguration* o = options();
    if (CDAudioManager::sharedManager()->isOtherAudioPlaying() || !o || !o->isMusicOn()) return;
    // The new effect id is stored with the application delegate, since that is the id the next
    // stopEffect call uses.
    if (n >= 1 && n <= 17)
        app->setMusicLoopSoundEffectID(audio->playEffect(stringWithFormat("race%u.m4v", n), 1.0f, 0, 0.3f, true));
    isPlayingMusicLoop_ = true;
}

void OptionsNode::stopMusicLoop()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (isPlayingMusicLoop_ && app) SimpleAudioEngine::sharedEngine()->stopEffect(app->musicLoopSoundEffectID());
    isPlayingMusicLoop_ = false;
}

void OptionsNode::playMenuMusic()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (!app) return;
    static const char* const kGrooves[] = {"Bongo Groove 02.caf", "Bongo Groove 03.caf", "Bongo Groove 04.caf",
                                           "Bongo Groove 05.caf"};
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    audio->stopEffect(app->musicLoopSoundEffectID());
    app->setMusicLoopSoundEffectID(audio->playEffect(kGrooves[backgroundMusicIndex_ % 4], 1.0f, 0, 1.0f, false));
    backgroundMusicIndex_ = (backgroundMusicIndex_ + 1) % 4;
    CCScheduler::sharedScheduler()->scheduleSelector(CC_SELECTOR(&OptionsNode::playMenuMusicAgain), this, 5.0f,
                                                     app->isPaused());
}

void OptionsNode::playMenuMusicAgain(float)
{
    CCScheduler::sharedScheduler()->unscheduleSelector(CC_SELECTOR(&OptionsNode::playMenuMusicAgain), this);
    playMenuMusic();
}

void OptionsNode::musicCallback(Object* sender) { frontend::toggleMuteShowingSoundFrame(sender); }

// Once only: a pop has no fade to turn touches off at once, so a second tap
// reaching the game in the same frame (a slow frame) would come here too,
// and a second pop would take the race off the stack and end the director.
void OptionsNode::menuCB(Object*)
{
    if (isLeaving_) return;
    // Besides blocking a second tap, this tells onExit that the file has already been written.
    isLeaving_ = true;
    OptionsConfiguration* o = options();
    if (o) {
        o->writeOptionsConfigurationToFile();
        SimpleAudioEngine::sharedEngine()->setEffectsVolume(o->soundEffectsVolumeLevel());
    }
    // The race still lies under this scene on the director's stack, so popping uncovers it. From
    // the main menu there is nothing to return to, and a new menu scene is made.
    if (isPlayerPlayingGame_)
        CCDirector::sharedDirector()->popScene();
    else
        frontend::replaceSceneWithFade(MainMenuNode::scene(), frontend::kFadeSeconds);
}

void OptionsNode::onExit()
{
    CCLayer::onExit();
    // Left without the back arrow (the game closed while the screen shows):
    // the choices made are kept all the same.
    if (!isLeaving_)
        if (OptionsConfiguration* o = options()) o->writeOptionsConfigurationToFile();
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    // Without a HUD there is no race to bring up to date. With one, the reload happens on each
    // exit, whether or not a choice changed.
    if (!app || !app->getGameHudPtr()) return;
    GameNode* game = app->getGameNodePtr();
    LevelContainer* level = game ? game->levelContainer() : nullptr;
    if (LevelDynamicObjects* objects = level ? level->levelDynamicObjects() : nullptr) objects->reloadComputerVehicleData();
}
