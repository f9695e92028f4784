#pragma once

#include "CCScheduler.h"
#include "RunLoop.h"

// A launched application with the shipped configuration and the test track
// tests/data/ride/0_0 copied into the documents folder as track 0_0, from
// which race scenes with the player's motorbike are made. Frames are run by
// calling the gameplay layer's update directly, so each test picks its own
// frame time.

#include "../Classes/AppDelegateSupport.h"
#include "CCScene.h"
#include "GameHUD.h"
#include "GameNode.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "PhysicsAdapter.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "SelectLevelNode.h"
#include "VehicleLayer.h"

#include <functional>

namespace ridetest {

class RideFixture : public apptest::AppFixture {
protected:
    void SetUp() override
    {
        apptest::AppFixture::SetUp();
        launch();
        gametest::writeAll(doc("0_0"), gametest::readAll(gametest::testData("ride/0_0")));
        SelectLevelNode::setTerrain(0);
        SelectLevelNode::setLevel(0);
        SelectLevelNode::setVehicle(1);
    }
    void TearDown() override
    {
        vehicle = nullptr;
        if (scene) scene->cleanup();
        scene = nullptr;
        ReleasePool::drain();
        apptest::AppFixture::TearDown();
    }

    // The shipped "vehicle1", changed by `edit`, as the only entry of the
    // "Vehicles" section the next race reads.
    void useVehicle(const std::function<void(PlistDictionary* entry)>& edit)
    {
        RefPtr<PlistDictionary> entry = shippedVehicle();
        edit(entry);
        RefPtr<PlistDictionary> vehicles = PlistDictionary::dictionary();
        vehicles->setObject(entry, "vehicle1");
        app->setVehicleConfig(vehicles);
    }
    PlistDictionary* shippedVehicle()
    {
        PlistDictionary* shipped = app->vehicleConfig() ? app->vehicleConfig()->dictionaryForKey("vehicle1") : nullptr;
        EXPECT_NE(shipped, nullptr);
        return shipped ? deepCopy(shipped) : PlistDictionary::dictionary();
    }

    // A copy whose inner dictionaries are copies too (autoreleased).
    static PlistDictionary* deepCopy(const PlistDictionary* d)
    {
        PlistDictionary* copy = d->copy();
        for (const std::string& key : d->allKeys())
            if (PlistDictionary* inner = d->dictionaryForKey(key)) copy->setObject(deepCopy(inner), key);
        return copy;
    }

    // A race over track 0_0, made but not running; the player's vehicle. A
    // race made before goes first, as when the game replaces its scene: its
    // scheduled updates would otherwise keep it stepping beside the new one.
    VehicleLayer* buildRace()
    {
        vehicle = nullptr;
        if (scene) {
            scene->cleanup();
            scene = nullptr;
            ReleasePool::drain();
        }
        scene = GameNode::scene();
        game = scene ? app->getGameNodePtr() : nullptr;
        if (!game) return nullptr;
        hud = game->hud();
        // What the last start light does in a running race.
        if (hud) {
            hud->setIsUserControlsEnabled(true);
            hud->setIsGameTimerRunning(true);
        }
        objects = game->levelContainer()->levelDynamicObjects();
        vehicle = dynamic_cast<VehicleLayer*>(objects->objectForKey("vehicle"));
        return vehicle;
    }
    // One frame of the gameplay layer (physics, characters, HUD).
    void frame(float dt, int n = 1)
    {
        // With the manual clock the frame comes as in the game: the clock
        // moves and the director's frame ticks the scheduler, which updates
        // the gameplay layer (and its race clock) with the frame's time.
        for (int i = 0; i < n; ++i) {
            if (host::RunLoop::main().isManualClock())
                host::RunLoop::main().advance(dt);
            else
                CCScheduler::sharedScheduler()->tick(dt);
        }
    }

    // A pad entry of the HUD's controls, made when missing.
    PlistDictionary* pad(const std::string& name)
    {
        PlistDictionary* pads = hud->userControls();
        if (!pads->dictionaryForKey(name)) pads->setObject(PlistDictionary::dictionary(), name);
        return pads->dictionaryForKey(name);
    }
    void press(const std::string& name, bool down) { pad(name)->setBool(down, "touchDown"); }
    void slide(double origin, double width, double touch, bool down, bool horizontal = true)
    {
        PlistDictionary* s = pad(horizontal ? "horizontalRiderPositionSlider" : "verticalRiderPositionSlider");
        s->setReal(origin, horizontal ? "origin_x" : "origin_y");
        s->setReal(width, horizontal ? "width" : "height");
        s->setReal(touch, horizontal ? "currentTouch_x" : "currentTouch_y");
        s->setBool(down, "touchDown");
    }
    void clearPads() { hud->userControls()->removeAllObjects(); }

    RefPtr<CCScene> scene;
    GameNode* game = nullptr;
    GameHUD* hud = nullptr;
    LevelDynamicObjects* objects = nullptr;
    RefPtr<VehicleLayer> vehicle;
};

}  // namespace ridetest
