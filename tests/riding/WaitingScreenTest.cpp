// The host's waiting panel over a two-player race and the connection prompt
// on it, in a launched application with the shipped configuration (changed
// per test where it says so). The session manager is a recording stand-in.

#include "HudSceneFixture.h"
#include "AnimatedObject.h"
#include "CCLabelBMFont.h"
#include "CCScene.h"
#include "GameHUD.h"
#include "PlistArray.h"
#include "SelectLevelNode.h"
#include "SoundMenuItem.h"

#include <gtest/gtest.h>

namespace {

class SessionHUD : public GameHUD {
public:
    bool host = false, joining = false;
    std::vector<std::string> answers;

protected:
    bool sessionIsHost() const override { return host; }
    bool sessionIsJoiningGame() const override { return joining; }
    void sessionAcceptConnection() override { answers.push_back("accept"); }
    void sessionDenyConnection() override { answers.push_back("deny"); }
};

class WaitingScreen : public HudSceneFixture<SessionHUD> {
protected:
    PlistDictionary* waiting() { return app->hudConfig()->dictionaryForKey("waitingForPlayerToJoin"); }
    SessionHUD* runHud(bool host, bool joining)
    {
        hud = made<SessionHUD>([&](SessionHUD* h) {
            h->host = host;
            h->joining = joining;
            return h->init();
        });
        app->setGameHudPtr(hud.get());
        scene = CCScene::node<CCScene>();
        scene->addChild(hud.get(), 1);
        director()->replaceScene(scene);
        frames(2);
        return hud.get();
    }
    static bool visibleUp(CCNode* n)
    {
        for (; n; n = n->parent())
            if (!n->visible()) return false;
        return true;
    }
    SoundMenuItem* button(const char* name)
    {
        for (const auto& [key, node] : hud->connectionMenuDictionary())
            if (key == name) return dynamic_cast<SoundMenuItem*>(node.get());
        return nullptr;
    }
};

TEST_F(WaitingScreen, PanelOnTheHostOnly)
{
    SessionHUD* h = runHud(true, false);
    ASSERT_NE(h->screenGradient(), nullptr);
    EXPECT_TRUE(visibleUp(h->screenGradient()));
    ASSERT_EQ(h->messageLineCount(), 3u);
    EXPECT_TRUE(visibleUp(h->messageTextLine()[0]));
    EXPECT_FALSE(h->messageTextLine()[2]->visible());   // the prompt line
    ASSERT_NE(button("Yes"), nullptr);
    ASSERT_NE(button("No"), nullptr);
    EXPECT_FALSE(button("Yes")->visible());
    // The panel's dark blue covers the screen's middle.
    host::PixelImage image;
    ASSERT_TRUE(host::GLDisplay::shared()->readWindow(image));
    const uint32_t c = image.pixel(20, 20);
    EXPECT_LT(int(c >> 24), 80);
    EXPECT_GT(int((c >> 8) & 0xFF), int(c >> 24));

    for (auto [host, joining] : {std::pair{false, true}, std::pair{false, false}}) {
        SCOPED_TRACE(joining ? "joiner" : "alone");
        scene->cleanup();
        SessionHUD* other = runHud(host, joining);
        EXPECT_EQ(other->screenGradient(), nullptr);
        EXPECT_EQ(other->messageLineCount(), 0u);
        // A prompt there has no line and no buttons to show, and no crash.
        other->peerRequestedConnection("7", "Cy");
        other->setConnectionRequestPromptText("Race Cy?");
        other->connectionSetupCallback(nullptr);
        EXPECT_TRUE(other->answers.empty());
    }
}

// The pads' hints are drawn by the HUD's sheet, over the rest of the HUD:
// while the panel is up they stay under it, not bright over its dark blue;
// the first start light takes the panel away and brings them back.
TEST_F(WaitingScreen, ThePadsHintsWaitUnderThePanel)
{
    SessionHUD* h = runHud(true, false);
    ASSERT_NE(h->screenGradient(), nullptr);
    auto shown = [&](const char* hint) {
        AnimatedObject* object = h->feedbackObject(hint);
        CCSprite* sprite = object ? object->sprite() : nullptr;
        EXPECT_NE(sprite, nullptr) << hint;
        if (!sprite) return 0u;
        // The middle of the pad's white glyph.
        const CGSize size = sprite->contentSize();
        const CGPoint at = sprite->convertToWorldSpace(CGPointMake(size.width / 2, size.height / 2));
        host::PixelImage image;
        EXPECT_TRUE(host::GLDisplay::shared()->readWindow(image));
        const CGSize window = director()->winSize();
        return image.pixel(int(at.x * image.width / window.width),
                           int((window.height - at.y) * image.height / window.height));
    };
    for (const char* hint : {"forwardPad", "breakAndReversePad"}) {
        const uint32_t c = shown(hint);
        EXPECT_LT(int(c >> 24), 80) << hint << " shows over the panel: " << std::hex << c;
    }
    h->hideWaitingPanel();
    EXPECT_FALSE(h->screenGradient()->visible());
    for (const auto& line : h->messageTextLine()) EXPECT_FALSE(line->visible());
    frames(2);
    for (const char* hint : {"forwardPad", "breakAndReversePad"}) {
        const uint32_t c = shown(hint);
        EXPECT_GT(int(c >> 24), 150) << hint << " is not back: " << std::hex << c;
    }
}

TEST_F(WaitingScreen, FontSizeScalesTheLineHeight)
{
    PlistArray* lines = waiting()->arrayForKey("messageTextLines");
    ASSERT_GE(lines->count(), 2u);
    lines->dictionaryAtIndex(0)->setString("Waiting", "text");
    lines->dictionaryAtIndex(0)->setReal(32, "fontSize");
    lines->dictionaryAtIndex(1)->setString("Waiting", "text");
    lines->dictionaryAtIndex(1)->setReal(16, "fontSize");
    SessionHUD* h = runHud(true, false);
    ASSERT_GE(h->messageLineCount(), 2u);
    const float big = h->messageTextLine()[0]->boundingBox().size.height;
    const float small = h->messageTextLine()[1]->boundingBox().size.height;
    EXPECT_GT(big, 20.0f);
    EXPECT_NEAR(big, 2 * small, 0.5f);
}

TEST_F(WaitingScreen, PromptAsksAndTheAnswerGoesToTheSession)
{
    SessionHUD* h = runHud(true, false);
    h->peerRequestedConnection("7", "Cy");
    auto* prompt = dynamic_cast<CCLabelBMFont*>(h->messageTextLine()[2].get());
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->string(), "Race Cy?");
    EXPECT_TRUE(prompt->visible());
    EXPECT_TRUE(visibleUp(button("Yes")));
    EXPECT_TRUE(visibleUp(button("No")));
    EXPECT_FALSE(h->pauseMenuItem("Menu")->visible());

    for (const char* answer : {"No", "Yes"}) {
        h->peerRequestedConnection("7", "Cy");
        h->connectionSetupCallback(button(answer));
        EXPECT_FALSE(button("Yes")->visible());
        EXPECT_FALSE(button("No")->visible());
        EXPECT_FALSE(prompt->visible());
    }
    EXPECT_EQ(h->answers, (std::vector<std::string>{"deny", "accept"}));
}

// A prompt index at or past the lines names no line; nothing is read past them.
TEST_F(WaitingScreen, PromptIndexPastTheLinesIsNotUsed)
{
    waiting()->setInteger(3, "indexOfAcceptConnectionPromptText");
    SessionHUD* h = runHud(true, false);
    ASSERT_EQ(h->messageLineCount(), 3u);
    for (const auto& line : h->messageTextLine()) EXPECT_TRUE(line->visible());
    h->peerRequestedConnection("7", "Cy");
    for (const auto& line : h->messageTextLine())
        EXPECT_NE(dynamic_cast<CCLabelBMFont*>(line.get())->string(), "Race Cy?");
    h->connectionSetupCallback(button("No"));
    EXPECT_EQ(h->answers, (std::vector<std::string>{"deny"}));
}

// The tablet's window: the panel covers it as it covers the phone's screen,
// its lines and answers twice the phone's size.
class TabletWaitingScreen : public WaitingScreen {
protected:
    TabletWaitingScreen()
    {
        windowWidth = 1024;
        windowHeight = 768;
    }
};

TEST_F(TabletWaitingScreen, ThePanelCoversTheWindow)
{
    ASSERT_EQ(app->deviceType(), 3);
    SessionHUD* h = runHud(true, false);
    GradientLayer* panel = h->screenGradient();
    ASSERT_NE(panel, nullptr);
    const CGPoint low = panel->convertToWorldSpace(CGPointZero);
    const CGPoint high = panel->convertToWorldSpace(CGPointMake(panel->contentSize().width, panel->contentSize().height));
    EXPECT_LE(low.x, 0.5f);
    EXPECT_LE(low.y, 0.5f);
    EXPECT_GE(high.x, 1023.5f);
    EXPECT_GE(high.y, 767.5f);
    SoundMenuItem* yes = button("Yes");
    ASSERT_NE(yes, nullptr);
    EXPECT_FLOAT_EQ(yes->scale(), 2);
}

}  // namespace
