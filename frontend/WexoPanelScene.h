#pragma once

#include "CCLayer.h"
#include "RefPtr.h"

#include <chipmunk/chipmunk.h>

#include <vector>

class CCMenu;
class CCMenuItem;
class CCScene;
class CCSprite;
class GLOverlayScrollView;
class PvPanelMenuItem;
class TolvanePhysicsConstraint;
class TolvanePhysicsEngine;
class TouchDelegatingView;

// "Select Location": the four locations as picture panels paged with a
// scroll view laid over the GL view, a numbered sign swinging above each on
// two bars, and behind them the background of the location in view. A tap
// on a panel picks the terrain and opens the level picker.
class WexoPanelScene : public CCLayer {
public:
    static CCScene* scene();
    void onEnter() override;
    void onExit() override;
    void initBackButton();
    void backCB(Object* sender);
    void levelPicked(Object* sender);
    // Every frame: the background cross-fade, then the signs.
    void updatePos(float dt);
    void cleanUpExitingToBackground();
    // One sign rig hanging at `position` for sign number `n` (1 to 4).
    void addSignToButtonWithButtonPosition(CGPoint position, int n);

    CCLayer* panels() const { return panels_; }
    unsigned panelCount() const { return panelCount_; }
    float pageStep() const { return pageStep_; }
    unsigned activeBackground() const { return activeBackground_; }
    CCSprite* bg(int i) const;   // 1 to 4
    TolvanePhysicsEngine* physics() const { return physics_; }
    const std::vector<RefPtr<TolvanePhysicsConstraint>>& buttonPhysicsConstraints() const
    {
        return buttonPhysicsConstraints_;
    }
    cpBody* bodySign(int n) const { return n >= 1 && n <= 4 ? bodySign_[n - 1] : nullptr; }
    CCSprite* leftSignBar(int n) const;
    CCSprite* rightSignBar(int n) const;
    CCMenu* menuBack() const { return menuBack_; }
    CCMenuItem* backButton() const { return backButton_; }
    GLOverlayScrollView* scrollView() const { return scrollView_; }
    TouchDelegatingView* touchDelegatingView() const { return touchDelegatingView_; }
    PvPanelMenuItem* panelItem(unsigned i) const;

    // The tilt's y (g) the signs' sideways gravity comes from; tests set it.
    void setTiltForTesting(float accelY) { tiltOverride_ = accelY; hasTiltOverride_ = true; }

private:
    void fadeBackgrounds();
    void swingSigns();

    RefPtr<CCLayer> panels_;
    unsigned panelCount_ = 0;
    std::vector<float> buttonX_;
    float pageStep_ = 0;
    unsigned activeBackground_ = 999;
    RefPtr<CCSprite> bg1_, bg2_, bg3_, bg4_;
    RefPtr<CCMenu> menuBack_;
    RefPtr<CCMenuItem> backButton_;
    GLOverlayScrollView* scrollView_ = nullptr;          // the GL view owns it while shown
    TouchDelegatingView* touchDelegatingView_ = nullptr; // likewise
    RefPtr<TolvanePhysicsEngine> physics_;
    std::vector<RefPtr<TolvanePhysicsConstraint>> buttonPhysicsConstraints_;
    bool tiltEnabled_ = false;
    cpBody* bodySign_[4] = {};
    RefPtr<CCSprite> leftSignBar_[4];
    RefPtr<CCSprite> rightSignBar_[4];
    std::vector<PvPanelMenuItem*> items_;  // children of the panel menu
    float tiltOverride_ = 0;
    bool hasTiltOverride_ = false;
};
