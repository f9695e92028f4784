#pragma once

// A launched application with the test's own "LevelGround" settings and a
// track script in the documents folder, from which GameNode scenes are made.

#include "../Classes/AppDelegateSupport.h"
#include "CCScene.h"
#include "Character.h"
#include "GameNode.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "LevelManagement/LevelStaticObjects.h"
#include "LevelManagement/LevelVertices.h"
#include "PhysicsAdapter.h"
#include "SelectLevelNode.h"

namespace gameplaytest {

class GameplayFixture : public apptest::AppFixture {
protected:
    void SetUp() override
    {
        apptest::AppFixture::SetUp();
        launch();
        ground = host::readPlistDictionaryFile(gametest::testData("gameplay/level_ground.plist"));
        ASSERT_NE(ground, nullptr);
        app->setLevelGroundConfig(ground);
        SelectLevelNode::setTerrain(7);
        SelectLevelNode::setLevel(1);
    }
    void TearDown() override
    {
        dropScene();
        director()->replaceScene(CCScene::node<CCScene>());
        frames(2);
        ground = nullptr;
        apptest::AppFixture::TearDown();
    }
    // The track of terrain 7, level 1: a fixture of tests/data.
    void useTrack(const std::string& fixture)
    {
        gametest::writeAll(doc("7_1"), gametest::readAll(gametest::testData(fixture)));
    }
    // A race scene over the current track, made but not running.
    GameNode* buildRace()
    {
        scene = GameNode::scene();
        return scene ? app->getGameNodePtr() : nullptr;
    }

    // A scene made here goes with everything its nodes scheduled.
    void dropScene()
    {
        if (scene) scene->cleanup();
        scene = nullptr;
        ReleasePool::drain();
    }

    RefPtr<PlistDictionary> ground;
    RefPtr<CCScene> scene;
};

}  // namespace gameplaytest
