// The terrain and player pickers in a launched application, with the test's
// own "SelectTerrain" settings and marker scenes standing for the scenes the
// pickers lead to.

#include "../Classes/AppDelegateSupport.h"
#include "CCLabelBMFont.h"
#include "CCTransitionFade.h"
#include "GradientLayer.h"
#include "MultiPlayerNode.h"
#include "PlistArray.h"
#include "SelectLevelNode.h"
#include "SelectPlayerNode.h"
#include "SelectTerrainNode.h"
#include "TolvaneGameKitManager.h"

#include <gtest/gtest.h>

namespace {

// A scene the pickers fade to, named.
class Marker : public CCScene {
public:
    // What fadingTo() returns, so a test can tell which scene the picker asked for.
    std::string name;
};

Marker* marker(const char* name)
{
    Marker* m = CCScene::node<Marker>();
    m->name = name;
    return m;
}

// Replaces the scenes the picker would build with markers, so a test sees where it leads without
// running the real menus. The lobby override also samples the multiplayer session at the moment
// the picker asks for that scene.
class TestTerrainPicker : public SelectTerrainNode {
public:
    // Starts as true so that a picker which never asks for the lobby fails the check instead of
    // passing by default.
    bool sessionActiveAtLobby = true;

protected:
    CCScene* levelPickerScene() override { return marker("levels"); }
    CCScene* mainMenuScene() override { return marker("menu"); }
    CCScene* lobbyScene() override
    {
        TolvaneGameKitManager* s = GameAppDelegate::sharedAppDelegate()->tolvaneGameKitManager();
        sessionActiveAtLobby = s && s->isMultiPlayerActive();
        return marker("lobby");
    }
};

// Leaves the lobby alone, as the cases for this picker have no two-player race.
class TestPlayerPicker : public SelectPlayerNode {
protected:
    CCScene* levelPickerScene() override { return marker("levels"); }
    CCScene* mainMenuScene() override { return marker("menu"); }
};

// Launches the application for each test and gives it three buttons to build pickers from. A test
// calls show(), presses something, then asks fadingTo() where that led.
class Pickers : public apptest::AppFixture {
protected:
    void SetUp() override
    {
        apptest::AppFixture::SetUp();
        // The launch comes before the settings, which are handed to the running app at the end of
        // SetUp().
        launch();
        SelectLevelNode::resetSelectionForTesting();
        settings = PlistDictionary::dictionary();
        RefPtr<PlistArray> buttons = autoreleased(new PlistArray);
        // The middle entry, "text", names no image: it asks for a button with its title alone.
        const char* icons[] = {"iconPlay.png", "text", "iconTrophy.png"};
        for (int i = 0; i < 3; ++i) {
            PlistDictionary* b = PlistDictionary::dictionary();
            b->setString("bLargeNormal.png", "normalImage");
            b->setString("bLargeSelected.png", "selectedImage");
            b->setString(icons[i], "icon");
            b->setString("Terrain " + std::to_string(i), "title");
            b->setReal(1, "scale_x");
            b->setReal(1, "scale_y");
            // The buttons stand at x = 100, 240 and 380.
            b->setReal(100 + 140 * i, "button_x");
            b->setReal(160, "button_y");
            buttons->addObject(b);
        }
        settings->setObject(buttons.get(), "buttons");
        settings->setString("Pick", "nodeTitle");
        settings->setReal(24, "fontSize");
        app->setSelectTerrainConfig(settings);
    }
    void TearDown() override
    {
        // An empty scene takes over, and the frames let a fade still under way run out, before the
        // settings are let go and the application is torn down.
        director()->replaceScene(CCScene::node<CCScene>());
        frames(40);
        SelectLevelNode::resetSelectionForTesting();
        settings = nullptr;
        apptest::AppFixture::TearDown();
    }
    // Puts a new picker in a scene of its own and makes it the running one. The director takes up
    // a replaced scene only on a later frame, so the frames must run before the picker is pressed.
    template <typename T>
    T* show()
    {
        CCScene* scene = CCScene::node<CCScene>();
        T* picker = CCLayer::node<T>();
        scene->addChild(picker);
        director()->replaceScene(scene);
        frames(2);
        return picker;
    }
    // The scene reached through a fade, once the fade has ended ("" when
    // no fade began).
    std::string fadingTo()
    {
        // One frame lets the director take up the transition; without it the old scene would still
        // be running and the result would be "". After the fade, "?" means the scene reached is
        // not a marker, which keeps that failure apart from no fade at all.
        frames(1);
        if (!dynamic_cast<CCTransitionFade*>(director()->runningScene())) return "";
        frames(40);
        auto* m = dynamic_cast<Marker*>(director()->runningScene());
        return m ? m->name : std::string("?");
    }
    RefPtr<PlistDictionary> settings;
};

TEST_F(Pickers, TerrainPickerCases)
{
    struct Case {
        const char* name;
        int press;          // button pressed (-1: the back arrow)
        bool twoPlayer;     // a two-player race is active
        int secondPress;    // pressed during the fade (-1: none)
        unsigned terrain;   // the selection afterwards
        const char* scene;  // faded to
    };
    const Case cases[] = {
        {"second button", 1, false, -1, 1, "levels"},
        {"second press during the fade", 1, false, 2, 1, "levels"},
        {"third button", 2, false, -1, 2, "levels"},
        {"back", -1, false, -1, 0, "menu"},
        {"back in a two-player race", -1, true, -1, 0, "lobby"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from terrain 0, so the 0 expected by the "back" rows cannot be left over
        // from the row before.
        SelectLevelNode::setTerrain(0);
        TestTerrainPicker* picker = show<TestTerrainPicker>();
        // An assertion, not an expectation, because the presses below index into the list.
        ASSERT_EQ(picker->buttonNumberDictionary().size(), 3u);
        EXPECT_TRUE(picker->isMenuActive());
        // Set in each row, also to false, so that no race carries over from another row.
        app->tolvaneGameKitManager()->setIsMultiPlayerActive(c.twoPlayer);
        if (c.press >= 0)
            picker->buttonNumberDictionary()[std::size_t(c.press)]->activate();
        else
            picker->menuCB(nullptr);
        // The first press, a button or the back arrow, has to shut the menu at once, before any
        // frame runs.
        EXPECT_FALSE(picker->isMenuActive());
        // In the second row button 1 is pressed and then button 2; the selection must stay 1, not
        // become 2.
        if (c.secondPress >= 0) picker->buttonNumberDictionary()[std::size_t(c.secondPress)]->activate();
        EXPECT_EQ(SelectLevelNode::getTerrainNumber(), c.terrain);
        EXPECT_EQ(fadingTo(), c.scene);
        if (c.twoPlayer) {
            EXPECT_FALSE(picker->sessionActiveAtLobby) << "the session ends before the lobby";
            EXPECT_FALSE(app->tolvaneGameKitManager()->isMultiPlayerActive());
        }
    }
}

// The terrain picker's own way back in a two-player race is the lobby.
TEST_F(Pickers, TheTerrainPickersWayBackInATwoPlayerRaceIsTheLobby)
{
    // The using-declaration makes the picker's own lobbyScene() callable from here, with no marker
    // in its place.
    struct Exposed : SelectTerrainNode {
        using SelectTerrainNode::lobbyScene;
    };
    RefPtr<Exposed> picker = CCLayer::node<Exposed>();
    RefPtr<CCScene> lobby = picker->lobbyScene();
    ASSERT_NE(lobby, nullptr);
    ASSERT_NE(lobby->children(), nullptr);
    ASSERT_EQ(lobby->children()->count(), 1u);
    EXPECT_NE(dynamic_cast<MultiPlayerNode*>(lobby->children()->objectAtIndex(0)), nullptr);
    // This scene never ran in the director, so the test does the cleanup a replaced scene would
    // get.
    lobby->cleanup();
    // Both references go before the frames and the drain, so that nothing here still holds the
    // nodes when the pool is emptied.
    lobby = nullptr;
    picker = nullptr;
    frames(2);
    // The buttons' title font stays cached for the process; let it go so
    // that the leak check sees only what this test made.
    CCLabelBMFont::purgeCachedData();
    ReleasePool::drain();
}

// Checks first what the picker builds from the settings, the icons and the background, and then
// what a press does.
TEST_F(Pickers, PlayerPickerCases)
{
    struct Case {
        const char* name;
        bool withPicture;
        int press;  // -1: back
        unsigned terrain;
        const char* scene;
    };
    const Case cases[] = {
        {"third button, no picture", false, 2, 2, "levels"},
        {"first button, a picture", true, 0, 0, "levels"},
        {"back", false, -1, 0, "menu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectLevelNode::setTerrain(0);
        // The settings are shared by the rows, so the key is removed again where no picture is
        // wanted: "back" runs right after the row that set it. The change must come before show(),
        // which builds the picker.
        if (c.withPicture)
            settings->setString("fire.png", "iPhoneBackgroundImage");
        else
            settings->removeObjectForKey("iPhoneBackgroundImage");
        TestPlayerPicker* picker = show<TestPlayerPicker>();
        const auto& buttons = picker->buttonNumberDictionary();
        ASSERT_EQ(buttons.size(), 3u);
        // An icon of "text" means the title alone.
        EXPECT_NE(buttons[0]->iconSprite(), nullptr);
        EXPECT_EQ(buttons[1]->iconSprite(), nullptr);
        // The background: the picture at z -1, else the sky gradient at z -5.
        bool gradient = false, picture = false;
        for (unsigned i = 0; i < picker->children()->count(); ++i) {
            auto* child = static_cast<CCNode*>(picker->children()->objectAtIndex(i));
            if (auto* g = dynamic_cast<GradientLayer*>(child)) {
                // A gradient at another depth leaves this false, so the check below covers the z
                // order too.
                gradient = child->zOrder() == -5;
                EXPECT_EQ(g->squareColors()[0], 219);   // bottom
                EXPECT_EQ(g->squareColors()[8], 74);    // top
                EXPECT_EQ(g->squareColors()[10], 237);
            } else if (dynamic_cast<CCSprite*>(child) && child->zOrder() == -1) {
                picture = true;
            }
        }
        // Exactly one of the two backgrounds may be there: a picture replaces the gradient rather
        // than covering it.
        EXPECT_EQ(gradient, !c.withPicture);
        EXPECT_EQ(picture, c.withPicture);

        if (c.press >= 0)
            buttons[std::size_t(c.press)]->activate();
        else
            picker->menuCB(nullptr);
        // The back arrow too must disable all the buttons, not only a press on one of them.
        for (const auto& b : buttons) EXPECT_FALSE(b->isEnabled());
        // No row expects terrain 1, so if this press were taken the selection would show it.
        buttons[1]->activate();  // a second press during the fade
        EXPECT_EQ(SelectLevelNode::getTerrainNumber(), c.terrain);
        EXPECT_EQ(fadingTo(), c.scene);
    }
}

}  // namespace
