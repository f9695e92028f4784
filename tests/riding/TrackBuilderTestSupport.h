#pragma once

// A launched application on the shipped bundle, but with the track builder's
// five sounds replaced by tones of their own pitch (so the loopback device
// tells which one played), and a running builder scene: the gameplay layer,
// its HUD and the editing model. Frames run on the manual clock.

#include "../Classes/AppDelegateSupport.h"
#include "audio/AudioTestSupport.h"

#include "AlertView.h"
#include "CCDirector.h"
#include "CCScene.h"
#include "CDAudioManager.h"
#include "EncryptedFileManager.h"
#include "GameHUD.h"
#include "GameNode.h"
#include "HostAudio.h"
#include "GameConfiguration.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "LevelManagement/LevelStaticObjects.h"
#include "LevelManagement/LevelVertices.h"
#include "PlistArray.h"
#include "RunLoop.h"
#include "SelectLevelNode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace buildertest {

// The builder's sounds and the pitch each plays at in these tests.
struct Tone {
    const char* file;
    double hz;
};
inline constexpr Tone kTones[] = {{"buttonPress1.m4v", 300},
                                  {"buttonPress2.m4v", 500},
                                  {"clack.m4v", 700},
                                  {"clickClack.m4v", 900},
                                  {"cannotBuild.m4v", 1100}};

class BuilderFixture : public apptest::AppFixture {
protected:
    void SetUp() override
    {
        apptest::AppFixture::SetUp();
        namespace fs = std::filesystem;
        for (const fs::directory_entry& entry : fs::directory_iterator(apptest::assetsFolder())) {
            const std::string name = entry.path().filename().string();
            bool tone = false;
            for (const Tone& t : kTones) tone = tone || name == t.file;
            if (!tone) fs::create_symlink(fs::absolute(entry.path()), res(name));
        }
        for (const Tone& t : kTones) audiotest::writeWav(res(t.file), audiotest::sine(audiotest::kRate / 2, t.hz));
        host::setBundlePath(bundle);
        launch();
        SelectLevelNode::setTerrain(3);
        SelectLevelNode::setLevel(0);
        host::AlertView::reset();
    }
    void TearDown() override
    {
        host::AlertView::reset();
        if (scene) scene->cleanup();
        scene = nullptr;
        model = nullptr;
        hud = nullptr;
        game = nullptr;
        director()->replaceScene(CCScene::node<CCScene>());
        frames(3);
        ReleasePool::drain();
        SelectLevelNode::resetSelectionForTesting();
        apptest::AppFixture::TearDown();
    }

    // A new builder scene, running, after its first frame.
    void runBuilder()
    {
        if (scene) scene->cleanup();
        scene = GameNode::sceneForCustomLevelBuilding();
        ASSERT_NE(scene, nullptr);
        game = app->getGameNodePtr();
        ASSERT_NE(game, nullptr);
        hud = game->hud();
        ASSERT_NE(hud, nullptr);
        model = game->levelContainer()->levelStaticObjects();
        ASSERT_NE(model, nullptr);
        director()->replaceScene(scene);
        frames(2);
    }

    // A pad held for one frame through its "touchDown" flag once the
    // debounce of the last press is over, then released.
    void press(const char* pad, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            PlistDictionary* entry = hud->userControls()->dictionaryForKey(pad);
            ASSERT_NE(entry, nullptr) << pad;
            for (int wait = 0; wait < 20 && !model->customLevelBuilderDebounceButtonComplete(); ++wait) frames(1);
            entry->setBool(true, "touchDown");
            frames(1);
            entry->setBool(false, "touchDown");
            frames(1);
        }
    }
    void seconds(double s) { frames(int(s * 60 + 0.5)); }

    host::AudioOutput* output() const { return CDAudioManager::sharedManager()->soundEngine()->openALContext(); }
    // The builder sound the device plays now ("" for silence), then the
    // rest played out.
    std::string heard()
    {
        const audiotest::Block block = audiotest::steady(output(), 4410);
        std::string which;
        if (block.rms() > 1e-4) {
            const double hz = block.frequency();
            for (const Tone& t : kTones)
                if (std::fabs(hz - t.hz) < 40) which = t.file;
            if (which.empty()) which = "unknown " + std::to_string(hz) + " Hz";
        }
        audiotest::render(output(), audiotest::kRate);
        return which;
    }

    // The slot's saved text ("" when missing or unreadable).
    static std::string slotText(unsigned slot)
    {
        return EncryptedFileManager::loadEncryptedFileFromDocumentsWithFileName(LevelStaticObjects::customTrackName(slot))
            .value_or("");
    }
    // Answers the alert on screen and lets the answer arrive.
    void answer(int button)
    {
        host::AlertView* alert = host::AlertView::visibleAlert();
        ASSERT_NE(alert, nullptr);
        ASSERT_TRUE(alert->clickButtonAtIndex(button));
        host::RunLoop::main().runOnce(0);
        frames(1);
    }
    std::string labelText(CCLabelBMFont* label) const { return label && label->visible() ? label->string() : "-"; }
    // What the two message lines show ("-" for a hidden line).
    std::pair<std::string, std::string> editingMessage() const
    {
        return {labelText(hud->currentlyEditingTrackNumber1()), labelText(hud->currentlyEditingTrackNumber2())};
    }
    std::pair<std::string, std::string> lengthMessage() const
    {
        return {labelText(hud->maxTrackLengthReached1()), labelText(hud->maxTrackLengthReached2())};
    }

    RefPtr<CCScene> scene;
    GameNode* game = nullptr;
    GameHUD* hud = nullptr;
    LevelStaticObjects* model = nullptr;
};

}  // namespace buildertest
