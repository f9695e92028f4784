#pragma once

// The launched game on the first location's first track, with a HUD of type
// H in a scene of its own; both are taken down between cases.

#include "../Classes/AppDelegateSupport.h"

#include "CCScene.h"
#include "RefPtr.h"
#include "ReleasePool.h"
#include "SelectLevelNode.h"

template <class H>
class HudSceneFixture : public apptest::AppFixture {
protected:
    void SetUp() override
    {
        apptest::AppFixture::SetUp();
        launch();
        SelectLevelNode::setTerrain(0);
        SelectLevelNode::setLevel(0);
    }
    void TearDown() override
    {
        if (scene) scene->cleanup();
        scene = nullptr;
        hud = nullptr;
        director()->replaceScene(CCScene::node<CCScene>());
        frames(2);
        ReleasePool::drain();
        SelectLevelNode::resetSelectionForTesting();
        apptest::AppFixture::TearDown();
    }

    RefPtr<H> hud;
    RefPtr<CCScene> scene;
};
