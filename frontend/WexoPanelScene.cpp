/*
 * Shows a row of level panels that pages sideways, with a physics-driven sign hanging at each and
 * backdrops that fade as the row moves. onEnter builds it all, lays two platform views over the GL
 * view and schedules updatePos. From then on the x position of panels_, the layer given to the
 * scroll view, is the shared state: each update picks the backdrop and moves the sign pins from
 * it. Picking a panel or the back arrow replaces the scene, and onExit takes the views, tilt input
 * and physics down.
 */
#include "WexoPanelScene.h"

#include "CCDirector.h"
#include "CCLabelBMFont.h"
#include "CCMenu.h"
#include "CCScene.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"
#include "EAGLView.h"
#include "FrontendSupport.h"
#include "GLOverlayScrollView.h"
#include "GameAppDelegate.h"
#include "GameConfiguration.h"
#include "Log.h"
#include "MainMenuNode.h"
#include "PhysicsAdapter.h"
#include "PvPanelMenu.h"
#include "SelectLevelNode.h"
#include "TabletLayout.h"
#include "TolvanePhysicsConstraint.h"
#include "TolvanePhysicsEngine.h"
#include "TouchDelegatingView.h"

#include <cmath>

namespace {
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kPanelPadding = 30;
// How near, in layer units, the row must be to a panel's buttonX_ for that panel's backdrop to be
// chosen.
constexpr float kBackgroundReach = 150;
}  // namespace

CCScene* WexoPanelScene::scene()
{
    CCScene* scene = CCScene::node<CCScene>();
    if (WexoPanelScene* layer = WexoPanelScene::node<WexoPanelScene>()) scene->addChild(layer);
    return scene;
}

// Numbered from 1, while activeBackground_ counts from 0: bg1_ belongs to index 0.
CCSprite* WexoPanelScene::bg(int i) const
{
    switch (i) {
    case 1: return bg1_;
    case 2: return bg2_;
    case 3: return bg3_;
    case 4: return bg4_;
    default: return nullptr;
    }
}

CCSprite* WexoPanelScene::leftSignBar(int n) const { return n >= 1 && n <= 4 ? leftSignBar_[n - 1].get() : nullptr; }
CCSprite* WexoPanelScene::rightSignBar(int n) const { return n >= 1 && n <= 4 ? rightSignBar_[n - 1].get() : nullptr; }
// Counts the items that were made, so after a skipped panel the index no longer equals the item's
// world().
PvPanelMenuItem* WexoPanelScene::panelItem(unsigned i) const { return i < items_.size() ? items_[i] : nullptr; }

void WexoPanelScene::onEnter()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (app) {
        app->unloadSoundEffects();
        app->setScrollingMenuNode(this);
    }
    // swingSigns pairs records with panels by index, so records of an earlier entry must not stay
    // in front.
    buttonPhysicsConstraints_.clear();
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("buttons.plist");
    initBackButton();

    physics_ = TolvanePhysicsEngine::node<TolvanePhysicsEngine>();
    physics_->initChipmunkDefaultValues();
    addChild(physics_.get(), 0);

    // 999 stands for no backdrop chosen yet; it lies far above the panel indices, and
    // fadeBackgrounds changes no opacity while it is set.
    activeBackground_ = 999;
    struct Backdrop {
        RefPtr<CCSprite>* sprite;
        const char* file;
        bool xOnly;
        float vertexZ;
        GLubyte opacity;
        int z;
    };
    // The first three start invisible for fadeBackgrounds to raise. bg4_ stays opaque behind them
    // and is what remains when the other three are faded out.
    const Backdrop backdrops[] = {{&bg1_, "dirtFarBackground.png", false, -2, 0, 0},
                                 {&bg2_, "greenFarMountain.png", false, -2, 0, 0},
                                 {&bg3_, "tropicalFarBackground.png", false, -2, 0, 0},
                                 {&bg4_, "dirtBackground.png", true, -4, 255, -1}};
    for (const Backdrop& b : backdrops) {
        CCSprite* sprite = CCSprite::spriteWithFile<CCSprite>(b.file);
        *b.sprite = sprite;
        if (!sprite) continue;
        if (b.xOnly)
            sprite->setScaleX(0.6f);
        else
            sprite->setScale(0.6f);
        sprite->setVertexZ(b.vertexZ);
        sprite->setOpacity(b.opacity);
        sprite->setAnchorPoint(CGPointZero);
        // In the tablet's centred layer the pictures reach the window's
        // bottom edge.
        sprite->setPosition(CGPointMake(-20, tablet::active() ? -32 : -20));
        addChild(sprite, b.z);
    }

    PlistDictionary* config = app ? app->selectLevelConfig() : nullptr;
    if (CCLabelBMFont* title = frontend::chalkboardLabel(
            "Select Location", float(cfgBounded(config, configrange::kSelectLevelFontSize)) / 32)) {
        title->setPosition(CGPointMake(cfgFloat(config, "nodeTitle_x"), cfgFloat(config, "nodeTitle_y")));
        title->setVertexZ(0);
        addChild(title, 10);
    }

    // The names choose the picture files, so equal names share one picture; the panels differ by
    // the world set below. A fifth name would need larger sign arrays, since
    // addSignToButtonWithButtonPosition makes bars for n from 1 to 4 only.
    const std::vector<std::string> names = {"1", "1", "1", "1"};
    panelCount_ = unsigned(names.size());
    panels_ = CCLayer::node<CCLayer>();
    PvPanelMenu* menu = CCMenu::menuWithItems<PvPanelMenu>({});
    // A menu starts in the window's middle; in the tablet's centred layer
    // that is the phone screen's middle.
    if (tablet::active()) menu->setPosition(CGPointMake(tablet::kPhoneWidth / 2, tablet::kPhoneHeight / 2));
    buttonX_.assign(panelCount_, 0);
    float w = 0;
    items_.clear();
    for (unsigned i = 0; i < panelCount_; ++i) {
        const std::string picture = stringWithFormat("%s-panel.png", names[i].c_str());
        PvPanelMenuItem* item = PvPanelMenuItem::itemFromNormalSprite(
            CCSprite::spriteWithFile<CCSprite>(picture), CCSprite::spriteWithFile<CCSprite>("frames-glow.png"),
            CCSprite::spriteWithFile<CCSprite>(picture), CCSprite::spriteWithFile<CCSprite>(picture), names[i], this,
            CC_SELECTOR(&WexoPanelScene::levelPicked));
        if (!item) continue;
        // levelPicked reads this back as the terrain number, counted from 0.
        item->setWorld(int(i));
        item->setName(names[i]);
        menu->addChild(item);
        item->setVertexZ(-1);
        items_.push_back(item);
        // The first panel's width stands for the whole row, so the panel pictures need equal
        // widths.
        if (i == 0) {
            auto* first = dynamic_cast<CCSprite*>(item->normalImage());
            w = first ? first->textureRect().size.width : 0;
        }
        // Leaves the padding out, unlike pageStep_. With w = 370 the fourth entry is 1110 while
        // three page steps are 1200; the gap of 90 is still within kBackgroundReach.
        buttonX_[i] = w * float(i);
    }
    menu->alignItemsHorizontallyWithPadding(kPanelPadding);
    panels_->addChild(menu, 1, 1);
    addChild(panels_.get(), 0);
    pageStep_ = w + kPanelPadding;
    const float p = pageStep_;
    // The row is laid out centred on the menu, so the menu moves right until the first panel is in
    // the middle. With four panels and p = 400 that is 800 - 200 = 600, one and a half steps.
    menu->setPosition(CGPointMake(menu->position().x + float(panelCount_) * p / 2 - p / 2, menu->position().y));

    // With p = 400 the signs are placed from x = 180, 580, 980 and 1380, one page step apart like
    // the panels.
    for (unsigned n = 1; n <= panelCount_; ++n)
        addSignToButtonWithButtonPosition(CGPointMake(p * float(n) - p / 2 - 20, 210), int(n));

    // The tablet shows the phone's panel screen twice as large in the
    // middle; the views over it page by the enlarged step and leave the
    // back arrow's strip along the top free as on the phone.
    tablet::centrePhoneLayer(this);
    tablet::keepInCentredLayer(menuBack_, backButton_);
    const float viewScale = tablet::scale();
    const CGSize window = CCDirector::sharedDirector()->winSize();
    const float touchHeight = window.height - 40 * viewScale;

    // The two platform views over the GL view, in its portrait coordinates.
    host::View* glView = CCDirector::sharedDirector()->openGLView();
    if (glView) {
        // Window height runs along x here and width along y. The scroll view is only one page step
        // long, so this wider view is needed for drags that start beside that page.
        TouchDelegatingView* touchView = TouchDelegatingView::viewWithFrame(CGRectMake(0, 0, touchHeight, window.width));
        GLOverlayScrollView* scroll = GLOverlayScrollView::viewWithFrame(
            CGRectMake(0, 0, touchHeight, p * viewScale), int(panelCount_), p * viewScale, panels_.get());
        scroll->setLayerScale(viewScale);
        touchView->setScrollView(scroll);
        scroll->setContentOffset(CGPointZero, false);
        glView->addSubview(touchView);
        glView->addSubview(scroll);
        // Kept so that cleanUpExitingToBackground can take both views off the GL view, which does
        // not go away with this scene.
        touchDelegatingView_ = touchView;
        scrollView_ = scroll;
    }

    physics_->startSimulation();
    frontend::setPanelTiltEnabled(true);
    tiltEnabled_ = true;
    schedule(CC_SELECTOR(&WexoPanelScene::updatePos));
    // Only the cache lets go of the textures; sprites already made retain their own.
    CCTextureCache::sharedTextureCache()->removeAllTextures();
    // Comes last so that the children added above are entered together with the layer.
    CCLayer::onEnter();
}

void WexoPanelScene::initBackButton()
{
    CCMenuItem* item = nullptr;
    CCMenu* menu = frontend::backArrowMenu(this, CC_SELECTOR(&WexoPanelScene::backCB), &item);
    if (item) item->setVertexZ(0);
    menuBack_ = menu;
    backButton_ = item;
    addChild(menu, 100);
}

// Builds a two-part pendulum: a hanger pinned to the static body at two points, and a sign hung
// below it on two rods. A position of (180, 210) puts the hanger at (233, 159) and the sign's
// centre 50 lower.
void WexoPanelScene::addSignToButtonWithButtonPosition(CGPoint position, int n)
{
    if (!physics_ || !physics_->space()) return;
    cpSpace* space = physics_->space();
    const float X = position.x + 53, Y = position.y - 51;

    cpBody* hanger = physics::newBody(500, physics::momentForBox(500, 160, 20), "sign hanger");
    physics::setPosition(hanger, cpv(X, Y));
    physics_->chipmunkAddDynamicBody(hanger);
    cpShape* hangerBox = physics::newBoxShape(hanger, 160, 20, "sign hanger");
    physics::setElasticity(hangerBox, 0, "sign hanger");
    physics::setFriction(hangerBox, 1, "sign hanger");
    physics_->chipmunkAddShape(hangerBox);

    CCSprite* signSprite = CCSprite::spriteWithFile<CCSprite>(stringWithFormat("levelSign%d.png", n));
    if (signSprite) {
        signSprite->setScale(1);
        addChild(signSprite, 2);
    }
    cpBody* sign = physics::newBody(600, physics::momentForBox(600, 160, 60), "sign");
    physics::setPosition(sign, cpv(X, Y - 50));
    physics_->chipmunkAddDynamicBody(sign);
    cpShape* signBox = physics::newBoxShape(sign, 160, 60, "sign");
    physics::setElasticity(signBox, 0, "sign");
    physics::setFriction(signBox, 1, "sign");
    // This shape is the link between the sign's body and its picture, and it carries null if the
    // picture did not load. The bars are placed by swingSigns instead.
    cpShapeSetUserData(signBox, signSprite);
    physics_->chipmunkAddShape(signBox);

    TolvanePhysicsConstraint* record = TolvanePhysicsConstraint::constraint();
    // Both offsets are for a row at x = 0; swingSigns adds the row's current x to them.
    record->setC1OffsetX(X - 31);
    record->setC2OffsetX(X + 31);
    cpBody* fixed = physics_->staticBody();
    // Pins of length 0: the library's pivot joint is the same constraint
    // (it warns on a pin joint of length 0).
    cpConstraint* c1 = cpPivotJointNew2(fixed, hanger, cpv(record->c1OffsetX(), Y), cpv(-31, 0));
    cpConstraint* c2 = cpPivotJointNew2(fixed, hanger, cpv(record->c2OffsetX(), Y), cpv(31, 0));
    physics::addConstraint(space, c1);
    physics::addConstraint(space, c2);
    record->setC1(c1);
    record->setC2(c2);
    // Equal minimum and maximum make each slide joint a rigid rod of 30. The anchors start 20
    // apart, from Y to Y - 50 + 30, so the sign settles about 10 lower than it was placed.
    physics::addConstraint(space, cpSlideJointNew(hanger, sign, cpv(-31, 0), cpv(-31, 30), 30, 30));
    physics::addConstraint(space, cpSlideJointNew(hanger, sign, cpv(31, 0), cpv(31, 30), 30, 30));
    // Added before the check on n, so record i belongs to sign i + 1 whether or not it gets bars.
    buttonPhysicsConstraints_.emplace_back(record);

    if (n < 1 || n > 4) return;
    for (RefPtr<CCSprite>* bar : {&leftSignBar_[n - 1], &rightSignBar_[n - 1]}) {
        CCSprite* sprite = CCSprite::spriteWithFile<CCSprite>("signBar.png");
        *bar = sprite;
        if (!sprite) continue;
        if (sprite->texture()) sprite->texture()->setAliasTexParameters();
        // Anchored at the middle of its top edge, the bar turns and stretches from the pin
        // downwards.
        sprite->setAnchorPoint(CGPointMake(0.5f, 1));
        addChild(sprite, 1);
    }
    bodySign_[n - 1] = sign;
}

void WexoPanelScene::updatePos(float)
{
    fadeBackgrounds();
    swingSigns();
}

// Uses the row's distance from its start, whichever way it moved. The reaches of two panels stay
// apart while buttonX_ steps by 300 or more; where they overlapped, the choice would flip on every
// update.
void WexoPanelScene::fadeBackgrounds()
{
    if (!panels_) return;
    const float a = std::fabs(panels_->position().x);
    for (unsigned i = 0; i < buttonX_.size(); ++i) {
        if (std::fabs(a - buttonX_[i]) < kBackgroundReach && activeBackground_ != i) {
            activeBackground_ = i;
            break;
        }
    }
    if (activeBackground_ == 999) return;
    CCSprite* fading[] = {bg1_, bg2_, bg3_};
    for (unsigned i = 0; i < 3; ++i) {
        CCSprite* s = fading[i];
        if (!s) continue;
        // Ten steps of 25 take a backdrop from 0 to 250, where the test stops it, and ten more
        // bring it back to exactly 0. The step must divide the top value, or the subtraction would
        // wrap round below 0. Index 3 matches none of the three, so all of them fade out.
        if (i == activeBackground_) {
            if (s->opacity() <= 225) s->setOpacity(GLubyte(s->opacity() + 25));
        } else if (s->opacity() != 0) {
            s->setOpacity(GLubyte(s->opacity() - 25));
        }
    }
}

void WexoPanelScene::swingSigns()
{
    if (!physics_ || !physics_->space() || !panels_) return;
    cpSpace* space = physics_->space();
    const float accelY = hasTiltOverride_ ? tiltOverride_ : frontend::panelTiltY();
    // Tilt changes only the sideways pull: a reading of 0.1 gives -500 along x, and the y part is
    // kept as it was.
    physics::setGravity(space, cpv(accelY * -5000, cpSpaceGetGravity(space).y), "tilt");
    const float px = panels_->position().x;
    for (unsigned i = 0; i < panelCount_ && i < buttonPhysicsConstraints_.size(); ++i) {
        TolvanePhysicsConstraint* record = buttonPhysicsConstraints_[i];
        const int n = int(i) + 1;
        struct Pin {
            cpConstraint* joint;
            float offsetX;
            CCSprite* bar;
            cpVect corner;
        };
        // The corners lie 5 below the rods' anchors on the sign (25 against 30), so each bar's
        // lower end reaches a little over the sign's top edge.
        const Pin pins[] = {{record->c1(), record->c1OffsetX(), leftSignBar(n), cpv(-31, 25)},
                            {record->c2(), record->c2OffsetX(), rightSignBar(n), cpv(31, 25)}};
        for (const Pin& pin : pins) {
            if (!pin.joint) continue;
            // Chipmunk leaves sleeping bodies out of its step, so they are woken before the pin
            // moves.
            physics::activateBody(cpConstraintGetBodyA(pin.joint));
            physics::activateBody(cpConstraintGetBodyB(pin.joint));
            // Keeps the pins in line with the panels. With p = 400 the second sign's left offset
            // is 602; at px = -400 it lands on 202, where the first sign's pin is at px = 0.
            const cpVect anchor = cpv(pin.offsetX + px, cpPivotJointGetAnchorA(pin.joint).y);
            cpPivotJointSetAnchorA(pin.joint, anchor);
            cpBody* sign = bodySign(n);
            // Without a bar picture or a sign the pin has still been moved; only the drawing is
            // skipped.
            if (!pin.bar || !sign) continue;
            pin.bar->setPosition(CGPointMake(float(anchor.x), float(anchor.y)));
            const cpVect d = cpvsub(cpBodyLocalToWorld(sign, pin.corner), anchor);
            // Chipmunk angles are radians anticlockwise, sprite rotation is degrees clockwise. A
            // bar hanging straight down has angle -90 and gets rotation 0; one swung right to -80
            // gets -10.
            pin.bar->setRotation(float(-90 - cpvtoangle(d) * kRadiansToDegrees));
            const float height = pin.bar->contentSize().height;
            // Stretches the picture to the distance from pin to corner: 50 units with a picture 25
            // high gives a scale of 2. A height of 0 would divide by zero.
            if (height > 0) pin.bar->setScaleY(float(cpvlength(d)) / height);
        }
    }
}

// Terrain and vehicle are set before SelectLevelNode::scene() runs, so they are in place while
// that scene is built. A sender that is not a panel item picks terrain 0.
void WexoPanelScene::levelPicked(Object* sender)
{
    unschedule(CC_SELECTOR(&WexoPanelScene::updatePos));
    auto* item = dynamic_cast<PvPanelMenuItem*>(sender);
    SelectLevelNode::setVehicle(1);
    SelectLevelNode::setTerrain(item ? unsigned(item->world()) : 0);
    frontend::replaceSceneWithFade(SelectLevelNode::scene(), frontend::kFadeSeconds);
}

void WexoPanelScene::backCB(Object*)
{
    unschedule(CC_SELECTOR(&WexoPanelScene::updatePos));
    frontend::replaceSceneWithFade(MainMenuNode::scene(), frontend::kFadeSeconds);
}

void WexoPanelScene::onExit()
{
    cleanUpExitingToBackground();
    CCLayer::onExit();
}

// Can run more than once: the views are checked for null and tilt is switched off only if this
// scene had switched it on. The update is unscheduled first, because it works on the members
// released below.
void WexoPanelScene::cleanUpExitingToBackground()
{
    unschedule(CC_SELECTOR(&WexoPanelScene::updatePos));
    if (scrollView_) scrollView_->removeFromSuperview();
    if (touchDelegatingView_) touchDelegatingView_->removeFromSuperview();
    scrollView_ = nullptr;
    touchDelegatingView_ = nullptr;
    for (int i = 0; i < 4; ++i) {
        leftSignBar_[i] = nullptr;
        rightSignBar_[i] = nullptr;
    }
    if (tiltEnabled_) frontend::setPanelTiltEnabled(false);
    tiltEnabled_ = false;
    // The records hold raw pointers to joints in the physics space, so they go before the engine
    // is released.
    buttonPhysicsConstraints_.clear();
    physics_ = nullptr;
    panels_ = nullptr;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    // Another scene may have registered itself by now, and its entry must not be wiped.
    if (app && app->scrollingMenuNode() == this) app->setScrollingMenuNode(nullptr);
}
