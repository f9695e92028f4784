#pragma once

// The front end as main starts it: the application delegate launched on an
// offscreen display with the manual clock and the loopback sound device;
// input only by clicks and drags injected at window pixels, aimed at nodes
// found in the running scene.

#include "../Classes/AppDelegateSupport.h"
#include "CCAnimationCache.h"
#include "CCLabelBMFont.h"
#include "CCMenuItem.h"
#include "CCScene.h"
#include "CCTransition.h"
#include "GameHUD.h"
#include "GameNode.h"
#include "HostImage.h"
#include "SelectLevelNode.h"

#include <string>

namespace fetest {

class FrontEndFixture : public apptest::AppFixture {
protected:
    // What a race leaves in the shared caches (its animations, the bitmap
    // fonts' data) goes with the test.
    void TearDown() override
    {
        CCAnimationCache::purgeSharedAnimationCache();
        CCLabelBMFont::purgeCachedData();
        apptest::AppFixture::TearDown();
    }
    // The running scene's first layer of type T (nullptr during a
    // transition or when there is none).
    template <typename T>
    T* layer()
    {
        CCScene* scene = director()->runningScene();
        if (!scene || !scene->children()) return nullptr;
        for (Object* o : *scene->children())
            if (auto* t = dynamic_cast<T*>(o)) return t;
        return nullptr;
    }
    bool inTransition() { return dynamic_cast<CCTransitionScene*>(director()->runningScene()) != nullptr; }
    void seconds(double s) { frames(int(s * 60 + 0.5)); }
    // Track 1 of the first location, of ten, raced in `scene`: its HUD, or
    // nullptr when the race did not come up.
    GameHUD* raceFirstTrack(RefPtr<CCScene>& scene)
    {
        SelectLevelNode::setTerrain(0);
        SelectLevelNode::setLevel(0);
        SelectLevelNode::setCountOfLevels(10);
        scene = GameNode::scene();
        director()->replaceScene(scene.get());
        seconds(0.5);
        return layer<GameNode>() ? app->getGameHudPtr() : nullptr;
    }

    // The window pixel (origin top left) of a GL point of the landscape view.
    static CGPoint windowPoint(CGPoint gl) { return CGPointMake(gl.x, 320 - gl.y); }
    // The GL point at the centre of a node.
    static CGPoint centreOf(CCNode* node)
    {
        const CGSize size = node->contentSize();
        return node->convertToWorldSpace(CGPointMake(size.width / 2, size.height / 2));
    }
    void press(host::TouchPhase phase, CGPoint gl)
    {
        host::TouchInput::injectWindow(phase, {{host::TouchInput::kMouseTouchId, windowPoint(gl)}},
                                       host::RunLoop::main().now());
    }
    void click(CGPoint gl)
    {
        press(host::TouchPhase::Began, gl);
        frames(1);
        press(host::TouchPhase::Ended, gl);
        frames(1);
    }
    void click(CCNode* node) { click(centreOf(node)); }
    // A drag in `steps` moves, one frame apart.
    void drag(CGPoint from, CGPoint to, int steps)
    {
        press(host::TouchPhase::Began, from);
        for (int i = 1; i <= steps; ++i) {
            frames(1);
            press(host::TouchPhase::Moved, CGPointMake(from.x + (to.x - from.x) * float(i) / float(steps),
                                                       from.y + (to.y - from.y) * float(i) / float(steps)));
        }
        frames(1);
        press(host::TouchPhase::Ended, to);
        frames(1);
    }
    // What the window shows at a GL point, as 0xRRGGBBAA.
    uint32_t shownAt(CGPoint gl)
    {
        host::PixelImage image;
        if (!host::GLDisplay::shared()->readWindow(image)) return 0;
        const CGPoint w = windowPoint(gl);
        const uint8_t* p = &image.rgba[(std::size_t(w.y) * image.width + std::size_t(w.x)) * 4];
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }
    static int red(uint32_t c) { return int(c >> 24); }
    static int green(uint32_t c) { return int((c >> 16) & 0xFF); }
    static int blue(uint32_t c) { return int((c >> 8) & 0xFF); }
};

}  // namespace fetest
