/*
 * Finds the panel button under a touch, plays the click sound for it and draws buttons that have
 * an extra picture for their active state. Once activated, an item leaves its usual drawing to the
 * base class no longer and shows the active picture, with the glow over it when wanted.
 */
#include "PvPanelMenu.h"

#include "CCDirector.h"
#include "EAGLView.h"
#include "GameAppDelegate.h"
#include "HostTouch.h"
#include "RunLoop.h"
#include "SimpleAudioEngine.h"

CCMenuItem* PvPanelMenu::itemForTouch(host::Touch* touch)
{
    CCDirector* director = CCDirector::sharedDirector();
    const CGPoint p = director->convertToGL(touch->locationInView(director->openGLView()));
    if (!children_) return nullptr;
    // The first child that contains the point wins, so where items overlap the earlier one takes
    // the touch.
    for (Object* o : *children_) {
        auto* item = static_cast<CCMenuItem*>(o);
        if (!item->visible() || !item->isEnabled()) continue;
        // In the item's own space its rectangle starts at (0, 0), so its position and scale need
        // no separate handling.
        const CGPoint local = item->convertToNodeSpace(p);
        const CGSize size = item->contentSize();
        if (!CGRectContainsPoint(CGRectMake(0, 0, size.width, size.height), local)) continue;
        GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
        const double now = host::RunLoop::main().now();
        // The time of the last click is kept by the application delegate. Repeated lookups within
        // kClickSeconds stay silent but still return the item.
        if (app && now - app->timeLastPlayedButtonSoundEffect() > kClickSeconds) {
            app->setTimeLastPlayedButtonSoundEffect(now);
            SimpleAudioEngine::sharedEngine()->playEffect("start.m4v", 2.0f, 0, 0.5f);
        }
        return item;
    }
    return nullptr;
}

PvPanelMenuItem* PvPanelMenuItem::itemFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* active,
                                                       CCNode* disabled, const std::string& name, Object* target,
                                                       CCMenuItemSelector selector)
{
    return made<PvPanelMenuItem>([&](PvPanelMenuItem* i) {
        return i->initFromNormalSprite(normal, selected, active, disabled, name, target, selector);
    });
}

bool PvPanelMenuItem::initFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* active, CCNode* disabled,
                                           const std::string& name, Object* target, CCMenuItemSelector selector)
{
    if (!CCMenuItemSprite::initFromNormalSprite(normal, selected, disabled, target, std::move(selector))) return false;
    // Kept here because the base class takes only the normal, selected and disabled pictures.
    activeImage_ = active;
    name_ = name;
    return true;
}

// The glow frame shows over the panel picture while pressed.
void PvPanelMenuItem::selected()
{
    // Calls CCMenuItem directly, skipping CCMenuItemSprite's version, which would hide the normal
    // picture.
    CCMenuItem::selected();
    if (normalImage_) normalImage_->setVisible(true);
    if (selectedImage_) selectedImage_->setVisible(true);
    if (disabledImage_) disabledImage_->setVisible(false);
}

void PvPanelMenuItem::activate()
{
    isActive_ = true;
    CCMenuItemSprite::activate();
}

void PvPanelMenuItem::draw()
{
    if (!isActive_) {
        CCMenuItemSprite::draw();
        return;
    }
    // The glow is drawn second so that it lies over the active picture.
    if (activeImage_) activeImage_->draw();
    if (showGlow_ && glow_) glow_->draw();
}
