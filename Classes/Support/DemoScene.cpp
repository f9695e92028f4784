/*
 * Assembles a small scene from coloured quads and a text menu, sized from the director's window.
 * The scene's per-frame update turns one of the quads, through a pointer set once that quad has
 * been added as a child.
 */
#include "DemoScene.h"

#include "CCDirector.h"
#include "CCMenu.h"
#include "CCMenuItemLabel.h"
#include "CCScene.h"
#include "ColorQuad.h"
#include "Log.h"

#include <vector>

namespace {

class DemoScene : public CCScene {
public:
    void update(float dt) override
    {
        // Scaled by the frame time, so a full turn takes four seconds at any frame rate.
        if (spinner_) spinner_->setRotation(spinner_->rotation() + 90 * dt);
    }
    CCNode* spinner_ = nullptr;   // a child
};

// Three buttons in a column about the window's centre ("Options" in the
// middle) that log which one was clicked, so input can be tried in the window.
CCMenu* makeDemoMenu()
{
    // Font name and size are shared settings read when an item is made, so they come before the
    // loop.
    CCMenuItemFont::setFontName("Helvetica-Bold");
    CCMenuItemFont::setFontSize(32);
    std::vector<CCMenuItem*> items;
    for (const char* name : {"Play", "Options", "Credits"})
        items.push_back(CCMenuItemFont::itemFromString<CCMenuItemFont>(name, [name](Object*) { CCLog("menu: %s clicked", name); }));
    CCMenu* menu = CCMenu::menuWithItems<CCMenu>(items);
    menu->alignItemsVerticallyWithPadding(12);
    return menu;
}

}  // namespace

CCScene* makeDemoScene()
{
    DemoScene* scene = DemoScene::node<DemoScene>();
    const CGSize size = CCDirector::sharedDirector()->winSize();
    scene->addChild(ColorQuad::make({40, 60, 110, 255}, CGPointZero, size), -1);
    scene->addChild(ColorQuad::make({255, 255, 255, 255}, CGPointMake(0, size.height - 32), CGSizeMake(32, 32)));
    scene->addChild(makeDemoMenu());
    CCNode* spinner = ColorQuad::make({250, 210, 60, 255}, CGPointMake(size.width * 0.8f, size.height * 0.7f),
                                      CGSizeMake(50, 50));
    // Rotation is about the anchor point, so this makes the quad spin around its middle.
    spinner->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    scene->addChild(spinner);
    scene->spinner_ = spinner;
    scene->scheduleUpdate();
    return scene;
}
