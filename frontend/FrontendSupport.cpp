/*
 * Collects stateless helpers for the menu screens: scene changes, buttons, labels, gradients, the
 * mute toggle and the terrain backdrop. Scene changes go through fade() and then to the shared
 * director, either replacing the running scene or being pushed over it. Colours pass from
 * dictionary keys through channel() into the gradient and tint helpers. Several helpers branch on
 * the tablet layout, so that callers can share them between devices.
 */
#include "FrontendSupport.h"

#include "CCAction.h"
#include "CCAnimation.h"
#include "CCAnimationCache.h"
#include "CCDirector.h"
#include "CCSprite.h"
#include "CCSpriteFrame.h"
#include "CDAudioManager.h"
#include "CCLabelBMFont.h"
#include "CCMenu.h"
#include "CCScene.h"
#include "CCTransitionFade.h"
#include "GameAppDelegate.h"
#include "GameConfiguration.h"
#include "GradientLayer.h"
#include "LoadNextScene.h"
#include "MainMenuNode.h"
#include "OptionsNode.h"
#include "SoundMenuItem.h"
#include "TabletLayout.h"

#include <cmath>

namespace frontend {

namespace {
CCScene* fade(CCScene* scene, float duration)
{
    return CCTransitionFade::transitionWithDuration<CCTransitionFade>(duration, scene);
}
}  // namespace

void replaceSceneWithFade(CCScene* scene, float duration)
{
    // The test comes before the wrapping, so the transition is not built around a null scene and
    // the current screen stays up.
    if (scene) CCDirector::sharedDirector()->replaceScene(fade(scene, duration));
}

void pushSceneWithFade(CCScene* scene, float duration)
{
    // A push leaves the running scene on the director's stack, to be returned to by a pop; a
    // replace gives it up.
    if (scene) CCDirector::sharedDirector()->pushScene(fade(scene, duration));
}

void raceMenuToMainMenu() { replaceSceneWithFade(MainMenuNode::scene(), kFadeSeconds); }

void raceToLoadingScene() { replaceSceneWithFade(LoadNextScene::sceneWithNextScene(), kQuickFadeSeconds); }

// The only one of the three race exits that pushes, so the race is still there when the options
// screen is popped.
void raceToOptions() { pushSceneWithFade(OptionsNode::sceneWhileGameIsRunning(), kQuickFadeSeconds); }

SoundMenuItem* sheetButton(const std::string& normal, const std::string& selected, const std::string& disabled,
                           Object* target, CCMenuItemSelector selector)
{
    return made<SoundMenuItem>([&](SoundMenuItem* item) {
        return item->initFromNormalSpriteFrameName(normal, selected, disabled, target, selector);
    });
}

CCMenu* menuWithItem(CCMenuItem* item, CGPoint position)
{
    // The menu is moved rather than the item: a cocos2d menu starts at the middle of the window
    // and its items are placed relative to it.
    CCMenu* menu = CCMenu::menuWithItems<CCMenu>({item});
    menu->setPosition(position);
    return menu;
}

namespace {
GLubyte channel(const PlistDictionary* dict, const std::string& key)
{
    // Read as a number and truncated to an integer; kept within a byte (a
    // value out of range or not a number is never converted as it stands).
    const float v = cfgFloat(dict, key);
    // Written as a negated comparison so that NaN, which fails every comparison, also gives 0
    // along with zero and negative values.
    if (!(v > 0)) return 0;
    // The limit is applied before the cast: 254.9 becomes 254 and 300 becomes 255.
    return GLubyte(std::min(std::trunc(v), 255.0f));
}
}  // namespace

ccColor4B colorFromConfig(const PlistDictionary* dict, const std::string& prefix)
{
    return ccColor4B{channel(dict, prefix + "_r"), channel(dict, prefix + "_g"), channel(dict, prefix + "_b"),
                     channel(dict, prefix + "_a")};
}

ccColor3B color3FromConfig(const PlistDictionary* dict, const std::string& prefix)
{
    return ccColor3B{channel(dict, prefix + "_r"), channel(dict, prefix + "_g"), channel(dict, prefix + "_b")};
}

GradientLayer* windowGradient(ccColor4B bottom, ccColor4B top)
{
    // The layer is created in one colour, then given both ends, bottom first.
    GradientLayer* layer = GradientLayer::layerWithColor(bottom);
    if (layer) layer->setBottomColor(bottom, top);
    return layer;
}

GradientLayer* gradientFromConfig(const PlistDictionary* gradient)
{
    // Callers get no layer, rather than a black one, and must test for it.
    if (!gradient) return nullptr;
    return windowGradient(colorFromConfig(gradient, "bottomColor"), colorFromConfig(gradient, "topColor"));
}

CCLabelBMFont* chalkboardLabel(const std::string& text, float scale)
{
    CCLabelBMFont* label = CCLabelBMFont::labelWithString<CCLabelBMFont>(text, "chalkboard.fnt");
    if (label) label->setScale(scale);
    return label;
}

CCMenu* backArrowMenu(Object* target, CCMenuItemSelector selector, CCMenuItem** item)
{
    SoundMenuItem* back = sheetButton("bArrowNormal.png", "bArrowSelected.png", "", target, std::move(selector));
    // Hands the button itself to callers that need it after it is wrapped in the menu; the pointer
    // may be left null by those that do not.
    if (item) *item = back;
    // The tablet keeps it in the top left corner, at twice the size.
    if (!tablet::active()) return menuWithItem(back, CGPointMake(25, windowSize().height - 30));
    if (back) back->setScale(tablet::kScale);
    // The position is given in the phone's coordinates and place() maps it into the tablet's
    // window, so the window height is not used here.
    return menuWithItem(back, tablet::place(CGPointMake(25, tablet::kPhoneHeight - 30)));
}

void toggleMuteShowingSoundFrame(Object* sender)
{
    CDAudioManager* audio = CDAudioManager::sharedManager();
    // The state being switched to, not the present one; it selects both the frame and the final
    // setMute().
    const bool muting = !audio->mute();
    CCAnimation* animation = CCAnimationCache::sharedAnimationCache()->animationByName("sound");
    // A sender that is not a sprite item, or whose normal image is not a sprite, only loses the
    // picture change.
    auto* item = dynamic_cast<CCMenuItemSprite*>(sender);
    auto* sprite = item ? dynamic_cast<CCSprite*>(item->normalImage()) : nullptr;
    CCArray* frames = animation ? animation->frames() : nullptr;
    const unsigned index = muting ? 1 : 0;
    // The count guards a short animation: with a single frame, muting asks for index 1 and leaves
    // the picture alone, while unmuting can still show index 0.
    if (sprite && frames && frames->count() > index)
        sprite->setDisplayFrame(static_cast<CCSpriteFrame*>(frames->objectAtIndex(index)));
    audio->setMute(muting);
}

std::string farBackgroundFile(unsigned terrain)
{
    switch (terrain) {
    case 1: return "greenFarMountain.png";
    case 2: return "tropicalFarBackground.png";
    default: return "dirtFarBackground.png";
    }
}

void addTerrainBackdrop(CCNode* layer, unsigned terrain, int farZ)
{
    if (CCSprite* ground = CCSprite::spriteWithFile<CCSprite>("dirtBackground.png")) {
        ground->setAnchorPoint(CGPointZero);
        ground->setScaleX(0.6f);
        // In the tablet's centred layer the picture reaches the window's
        // bottom edge.
        ground->setPosition(CGPointMake(-50, tablet::active() ? -32 : -19));
        // Sets the depth in GL; the -10 passed to addChild() is the separate drawing order among
        // the layer's children. A farZ above -10 draws the far picture over the ground.
        ground->setVertexZ(-10);
        layer->addChild(ground, -10);
    }
    if (CCSprite* far = CCSprite::spriteWithFile<CCSprite>(farBackgroundFile(terrain))) {
        far->setOpacity(255);
        far->setScale(0.6f);
        far->setAnchorPoint(CGPointZero);
        far->setPosition(CGPointMake(-25, tablet::active() ? -32 : -25));
        layer->addChild(far, farZ);
    }
}

CGSize windowSize() { return CCDirector::sharedDirector()->winSize(); }

bool isTablet()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    // With no app delegate the answer is false, so callers fall back to the phone layout.
    return app && app->deviceType() == 3;
}

}  // namespace frontend
