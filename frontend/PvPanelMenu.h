#pragma once

#include "CCMenu.h"
#include "CCMenuItem.h"
#include "RefPtr.h"

#include <string>

// The location panel's menu: an item is found from the touch's place in the
// director's GL view, and finding one clicks, at most every 0.5 s.
class PvPanelMenu : public CCMenu {
public:
    static constexpr double kClickSeconds = 0.5;
    CCMenuItem* itemForTouch(host::Touch* touch) override;
};

// One location panel: the picture, the glow frame shown over it while
// pressed, and the picture again once activated.
class PvPanelMenuItem : public CCMenuItemSprite {
public:
    static PvPanelMenuItem* itemFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* active, CCNode* disabled,
                                                 const std::string& name, Object* target, CCMenuItemSelector selector);
    bool initFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* active, CCNode* disabled,
                              const std::string& name, Object* target, CCMenuItemSelector selector);
    void selected() override;
    void activate() override;
    void draw() override;

    int world() const { return world_; }
    void setWorld(int world) { world_ = world; }
    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    CCNode* activeImage() const { return activeImage_; }
    void setActiveImage(CCNode* image) { activeImage_ = image; }
    CCNode* glow() const { return glow_; }
    void setGlow(CCNode* glow) { glow_ = glow; }
    CCNode* label() const { return label_; }
    void setLabel(CCNode* label) { label_ = label; }
    bool showGlow() const { return showGlow_; }
    void setShowGlow(bool show) { showGlow_ = show; }
    bool isActive() const { return isActive_; }

private:
    int world_ = 0;
    std::string name_;
    RefPtr<CCNode> activeImage_;
    RefPtr<CCNode> glow_;
    RefPtr<CCNode> label_;
    bool isActive_ = false;
    bool showGlow_ = false;
};
