// What each screen draws, at each window size the game opens at (480x320,
// 960x640 and 1024x768): the texts and buttons shown lie inside the window
// and none is drawn over another.

#include "FrontEndSupport.h"

#include "CCLabelBMFont.h"
#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "IntroNode.h"
#include "MultiPlayerNode.h"
#include "OptionsNode.h"
#include "PickerView.h"
#include "SliderControl.h"
#include "SoundMenuItem.h"
#include "TolvaneGameKitManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

struct WindowSize {
    int width, height;
};

std::string sizeName(const testing::TestParamInfo<WindowSize>& info)
{
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

// A node's drawn rectangle in GL points.
CGRect box(CCNode* node)
{
    const CGSize size = node->contentSize();
    const CGPoint a = node->convertToWorldSpace(CGPointZero);
    const CGPoint b = node->convertToWorldSpace(CGPointMake(size.width, size.height));
    return CGRectMake(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

bool shownOnScreen(CCNode* node)
{
    for (CCNode* n = node; n; n = n->parent())
        if (!n->visible()) return false;
    return true;
}

struct Drawn {
    std::string what;
    CGRect rect;
};

class ScreenLayout : public fetest::FrontEndFixture, public testing::WithParamInterface<WindowSize> {
protected:
    ScreenLayout()
    {
        windowWidth = GetParam().width;
        windowHeight = GetParam().height;
    }
    CGSize window() const { return director()->winSize(); }
    // With SKARVEL_KEEP_TEST_IMAGES set, the screen as drawn now is kept
    // there (NAME-WxH.png) to be looked at.
    void keep(const std::string& name)
    {
        const char* dir = std::getenv("SKARVEL_KEEP_TEST_IMAGES");
        if (!dir) return;
        director()->drawScene();
        host::GLDisplay::shared()->screenshot(std::string(dir) + "/" + name + "-" + std::to_string(windowWidth) + "x" +
                                              std::to_string(windowHeight) + ".png");
    }
    CCDirector* director() const { return CCDirector::sharedDirector(); }

    // Every pair apart (edges may touch) and every one inside the window.
    void expectApartAndInside(const std::vector<Drawn>& drawn, const std::string& screen)
    {
        const CGSize w = window();
        const float slack = 0.5f;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const CGRect& r = drawn[i].rect;
            EXPECT_TRUE(r.origin.x >= -slack && r.origin.y >= -slack && CGRectGetMaxX(r) <= w.width + slack &&
                        CGRectGetMaxY(r) <= w.height + slack)
                << screen << ": \"" << drawn[i].what << "\" leaves the window";
            for (std::size_t j = i + 1; j < drawn.size(); ++j) {
                const CGRect a =
                    CGRectMake(r.origin.x + slack, r.origin.y + slack, r.size.width - 2 * slack, r.size.height - 2 * slack);
                EXPECT_FALSE(CGRectIntersectsRect(a, drawn[j].rect))
                    << screen << ": \"" << drawn[i].what << "\" and \"" << drawn[j].what << "\" overlap: "
                    << r.origin.x << "," << r.origin.y << " " << r.size.width << "x" << r.size.height << " and "
                    << drawn[j].rect.origin.x << "," << drawn[j].rect.origin.y << " " << drawn[j].rect.size.width << "x"
                    << drawn[j].rect.size.height;
            }
        }
    }
};

// ---- The lobby

class LobbyLayout : public ScreenLayout {
protected:
    void SetUp() override
    {
        ScreenLayout::SetUp();
        launch();
        host::PeerSessionSettings settings;
        settings.discoveryBasePort = uint16_t(37000 + (::getpid() % 1000) * 8);
        manager()->setSessionSettings(settings);
    }
    void TearDown() override
    {
        director()->replaceScene(CCScene::node<CCScene>());
        frames(3);
        ReleasePool::drain();
        manager()->endTheSession();
        ReleasePool::drain();
        ScreenLayout::TearDown();
    }
    TolvaneGameKitManager* manager() { return app->tolvaneGameKitManager(); }
    // The lobby shown, with one racer ("Bo") on its list; null when the
    // lobby is not the running layer.
    MultiPlayerNode* lobbyListingBo()
    {
        director()->replaceScene(MultiPlayerNode::scene());
        frames(2);
        MultiPlayerNode* l = layer<MultiPlayerNode>();
        if (l) l->addAvailableServerToServerList("9001", "Bo");
        return l;
    }

    // The lobby's shown texts (their shadows lie under them by design), its
    // shown buttons and its racer list.
    std::vector<Drawn> drawn(MultiPlayerNode* l)
    {
        std::vector<Drawn> out;
        auto label = [&](const MultiPlayerNode::ShadowedLabel& s) {
            if (s.main && shownOnScreen(s.main.get())) out.push_back({s.main->string(), box(s.main.get())});
        };
        for (const auto& s : l->genericMessage()) label(s);
        for (const auto& s : l->networkErrorMessage()) label(s);
        for (const auto& s : l->hostOrJoinMessage()) label(s);
        label(l->selectChallengerMessage());
        label(l->acceptChallengeMessage());
        for (SoundMenuItem* item : {l->startRace(), l->yesBtn()})
            if (item && shownOnScreen(item)) out.push_back({"button " + item->buttonTittle(), box(item)});
        if (l->serverPicker() && !l->serverPicker()->isHidden()) {
            const CGSize w = window();
            out.push_back({"racer list", CGRectMake(0, 0, w.width, w.height / 2)});
        }
        return out;
    }
};

// Each state of the lobby a player meets, reached through the calls the
// session manager makes.
TEST_P(LobbyLayout, NoTextIsDrawnOverAnother)
{
    struct Case {
        const char* what;
        std::function<void(MultiPlayerNode*)> reach;
    };
    const Case cases[] = {
        {"no racers", [](MultiPlayerNode*) {}},
        {"a racer listed", [](MultiPlayerNode* l) { l->addAvailableServerToServerList("9001", "Bo"); }},
        {"connecting",
         [](MultiPlayerNode* l) {
             l->addAvailableServerToServerList("9001", "Bo");
             l->startRaceCB(l->startRace());
         }},
        {"the asked racer leaves the list, then chooses the track",
         [](MultiPlayerNode* l) {
             l->addAvailableServerToServerList("9001", "Bo");
             l->startRaceCB(l->startRace());
             l->removeServerFromServerList("9001", "Bo");
             l->peerAcceptedConnection("9001", "Bo");
         }},
        {"another racer appears while the track is chosen",
         [](MultiPlayerNode* l) {
             l->addAvailableServerToServerList("9001", "Bo");
             l->startRaceCB(l->startRace());
             l->peerAcceptedConnection("9001", "Bo");
             l->addAvailableServerToServerList("9002", "Cy");
         }},
        {"a challenge to answer", [](MultiPlayerNode* l) { l->peerRequestedConnection("9001", "Bo"); }},
        {"refused", [](MultiPlayerNode* l) {
             l->addAvailableServerToServerList("9001", "Bo");
             l->peerDeniedConnection("Bo");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        director()->replaceScene(MultiPlayerNode::scene());
        frames(2);
        MultiPlayerNode* l = layer<MultiPlayerNode>();
        ASSERT_NE(l, nullptr);
        // No frame between the calls and the reading: the manager's real
        // session would take the made-up racers off the list.
        c.reach(l);
        const std::vector<Drawn> shown = drawn(l);
        EXPECT_FALSE(shown.empty());
        expectApartAndInside(shown, c.what);
        keep(std::string("lobby-") + std::to_string(&c - cases));
        manager()->endTheSession();
    }
}

// While a request is under way the Race button stays where it was,
// disabled and dimmed, and still reads "Race": no blank button.
TEST_P(LobbyLayout, ConnectingDimsTheRaceButtonWithItsTitle)
{
    MultiPlayerNode* l = lobbyListingBo();
    ASSERT_NE(l, nullptr);
    l->startRaceCB(l->startRace());
    SoundMenuItem* race = l->startRace();
    ASSERT_NE(race, nullptr);
    EXPECT_TRUE(shownOnScreen(race));
    EXPECT_FALSE(race->isEnabled());
    auto* title = dynamic_cast<CCLabelBMFont*>(race->getChildByTag(SoundMenuItem::kTitleTag));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(shownOnScreen(title)) << "a blank button";
    EXPECT_EQ(title->string(), "Race");
    EXPECT_EQ(title->opacity(), race->opacity()) << "the title is not dimmed with its button";
    EXPECT_LT(race->opacity(), 255);
    keep("lobby-connecting");

    // Enabled again (the request failed), both are whole again.
    l->connectionRequestFailed("Bo");
    l->removegenericMessage();
    ASSERT_TRUE(shownOnScreen(race));
    EXPECT_EQ(race->opacity(), 255);
    EXPECT_EQ(title->opacity(), 255);
    manager()->endTheSession();
}

// The racer list's rows are sized as the rest of the screen is: a row (its
// band on the selection) is a little lower than the Race button above it,
// as on the phone's screen (40 and 44 points), also where the tablet shows
// the button twice the phone's size; the name written in it fills a good
// part of it.
TEST_P(LobbyLayout, TheRacerListIsLaidOutForTheWindow)
{
    MultiPlayerNode* l = lobbyListingBo();
    ASSERT_NE(l, nullptr);
    frames(2);
    host::PixelImage image;
    ASSERT_TRUE(host::GLDisplay::shared()->readWindow(image));
    keep("lobby-racer-list");
    auto dark = [&](int x, int y) {
        const uint32_t c = image.pixel(x, y);
        return int(c >> 24) < 90 && int((c >> 16) & 0xFF) < 90 && int((c >> 8) & 0xFF) < 90;
    };
    // The band's two ink edges run across the whole strip: found at its left end.
    int top = -1, bottom = -1;
    for (int y = image.height / 2 + 2; y < image.height; ++y)
        if (dark(2, y)) {
            if (top < 0) top = y;
            bottom = y;
        }
    ASSERT_GE(top, 0) << "no selection band";
    const double button = box(l->startRace()).size.height * image.height / window().height;
    EXPECT_NEAR((bottom + 1 - top) / button, 40.0 / 44, 0.08)
        << "the band is " << bottom + 1 - top << " pixels high, the Race button " << button;
    // The name's letters between the edges.
    int y0 = image.height, y1 = -1;
    for (int y = top + 2; y < bottom - 1; ++y)
        for (int x = image.width / 4; x < image.width * 3 / 4; ++x)
            if (dark(x, y)) y0 = std::min(y0, y), y1 = std::max(y1, y);
    ASSERT_GE(y1, 0) << "no name in the band";
    EXPECT_GT(double(y1 + 1 - y0) / (bottom + 1 - top), 0.3) << "the name is small for its row";
    manager()->endTheSession();
}

INSTANTIATE_TEST_SUITE_P(Sizes, LobbyLayout,
                         testing::Values(WindowSize{480, 320}, WindowSize{960, 640}, WindowSize{1024, 768}), sizeName);

// ---- The options screen

// A screen of the launched game, taken down to an empty scene after each test.
class LaunchedLayout : public ScreenLayout {
protected:
    void SetUp() override
    {
        ScreenLayout::SetUp();
        launch();
    }
    void TearDown() override
    {
        director()->replaceScene(CCScene::node<CCScene>());
        frames(3);
        ReleasePool::drain();
        ScreenLayout::TearDown();
    }
};

class OptionsLayout : public LaunchedLayout {
protected:
    // The buttons (their titles are theirs), the sliders (their bars and
    // knobs are theirs) and the texts under `node`.
    static void collect(CCNode* node, std::vector<Drawn>& out)
    {
        if (!node || !node->visible() || !node->children()) return;
        for (Object* o : *node->children()) {
            auto* child = static_cast<CCNode*>(o);
            if (!child->visible()) continue;
            if (auto* item = dynamic_cast<SoundMenuItem*>(child)) {
                out.push_back({"button " + item->buttonTittle(), box(item)});
            } else if (auto* slider = dynamic_cast<SliderControl*>(child)) {
                // The bar and the knob at either end.
                if (!slider->sliderBar() || !slider->sliderCircle()) continue;
                const CGRect bar = box(slider->sliderBar()), knob = box(slider->sliderCircle());
                const float left = std::min(bar.origin.x, CGRectGetMaxX(bar) - knob.size.width);
                out.push_back({"slider " + slider->sliderName(),
                               CGRectUnion(CGRectMake(left, knob.origin.y, bar.size.width, knob.size.height), bar)});
            } else if (auto* label = dynamic_cast<CCLabelBMFont*>(child)) {
                // The font's line is about a quarter taller than its ink at
                // either end: a caption may stand that close to its buttons.
                const CGRect line = box(label);
                out.push_back({label->string(), CGRectMake(line.origin.x, line.origin.y + line.size.height / 4,
                                                           line.size.width, line.size.height / 2)});
            } else {
                collect(child, out);
            }
        }
    }
};

// Nothing drawn over another, all inside the window, and the screen laid out
// for the window's size: its buttons and sliders reach as near the bottom
// and right edges, for the window's size, as on the phone's screen (at
// 1024x768 the phone's screen doubled and centred left bands of 118 and 42
// points empty there).
TEST_P(OptionsLayout, FillsTheWindowWithNothingOverAnother)
{
    for (bool overRace : {false, true}) {
        SCOPED_TRACE(overRace ? "opened from a race" : "opened from the main menu");
        director()->replaceScene(overRace ? OptionsNode::sceneWhileGameIsRunning() : OptionsNode::scene());
        frames(int(1.0 / director()->animationInterval()));
        OptionsNode* options = layer<OptionsNode>();
        ASSERT_NE(options, nullptr);
        std::vector<Drawn> shown;
        collect(options, shown);
        ASSERT_GE(shown.size(), 20u);
        expectApartAndInside(shown, "options");
        keep(overRace ? "options-over-race" : "options");

        // The choices and sliders (the title and the corners' buttons aside).
        CGRect content = CGRectZero;
        for (const Drawn& d : shown) {
            const bool choice = d.what.rfind("slider ", 0) == 0 ||
                                (d.what.rfind("button ", 0) == 0 && d.what != "button " && d.rect.size.width > 0 &&
                                 d.rect.origin.y < window().height * 0.8f);
            if (!choice) continue;
            content = CGRectIsEmpty(content) ? d.rect : CGRectUnion(content, d.rect);
        }
        const CGSize w = window();
        // The phone's: 30 points of 320 below, 5 of 480 to the right.
        EXPECT_LE(content.origin.y / w.height, 0.11f) << "the band left empty at the bottom";
        EXPECT_LE((w.width - CGRectGetMaxX(content)) / w.width, 0.02f) << "the band left empty on the right";
    }
}

// Each choice in turn, chosen: the star its chosen frame carries lies clear
// of its title, which stays inside its button. The star is found as the
// window shows it: with the title hidden for a frame, what inside the
// button's face is not the face's green (the star's gold and its ink).
TEST_P(OptionsLayout, EveryChosenButtonsStarIsClearOfItsTitle)
{
    director()->replaceScene(OptionsNode::scene());
    frames(int(1.0 / director()->animationInterval()));
    OptionsNode* options = layer<OptionsNode>();
    ASSERT_NE(options, nullptr);
    const CGSize w = window();
    int buttons = 0;
    for (const auto& [group, items] : options->buttonGroups()) {
        for (const auto& [name, item] : items) {
            SCOPED_TRACE(group + "/" + name + " \"" + item->buttonTittle() + "\"");
            ++buttons;
            options->buttonGroupCallback(item.get());
            ASSERT_FALSE(item->isEnabled()) << "not shown as chosen";
            CCNode* title = item->getChildByTag(SoundMenuItem::kTitleTag);
            ASSERT_NE(title, nullptr);
            title->setVisible(false);
            frames(1);
            host::PixelImage image;
            ASSERT_TRUE(host::GLDisplay::shared()->readWindow(image));
            title->setVisible(true);
            const float kx = float(image.width) / w.width, ky = float(image.height) / w.height;
            // The face inside its rim and clear of its rounded corners, in GL points.
            const CGRect button = box(item.get());
            const float k = button.size.width / item->contentSize().width;
            const CGRect face = CGRectMake(button.origin.x + 3 * k, button.origin.y + 8 * k, button.size.width - 6 * k,
                                           button.size.height - 16 * k);
            int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
            for (int y = int(std::ceil((w.height - CGRectGetMaxY(face)) * ky));
                 y < int(std::floor((w.height - face.origin.y) * ky)); ++y)
                for (int x = int(std::ceil(face.origin.x * kx)); x < int(std::floor(CGRectGetMaxX(face) * kx)); ++x) {
                    const uint32_t c = image.pixel(x, y);
                    const int r = int(c >> 24), g = int((c >> 16) & 0xFF);
                    if (g - r < 30)
                        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
            ASSERT_GE(x1, 0) << "no star on the chosen button";
            const CGRect star = CGRectMake(float(x0) / kx, w.height - float(y1 + 1) / ky, float(x1 + 1 - x0) / kx,
                                           float(y1 + 1 - y0) / ky);
            EXPECT_GT(star.size.width, 6 * k);
            EXPECT_LT(star.size.width, 20 * k) << "more than the star";
            const CGRect text = box(title);
            EXPECT_FALSE(CGRectIntersectsRect(star, text))
                << "star " << star.origin.x << "," << star.origin.y << " " << star.size.width << "x" << star.size.height
                << ", title " << text.origin.x << "," << text.origin.y << " " << text.size.width << "x"
                << text.size.height;
            EXPECT_GE(text.origin.x, button.origin.x);
            EXPECT_LE(CGRectGetMaxX(text), CGRectGetMaxX(button));
        }
    }
    EXPECT_EQ(buttons, 10);
    frames(1);
    keep("options-star");
}

INSTANTIATE_TEST_SUITE_P(Sizes, OptionsLayout,
                         testing::Values(WindowSize{480, 320}, WindowSize{960, 640}, WindowSize{1024, 768}), sizeName);

// ---- The intro

class IntroLayout : public LaunchedLayout {};

// Through the picture's two seconds of waves, every other frame: the waves
// move the picture, and no pixel along the window's four edges shows the
// clear colour (the picture's rippled edges stay outside the window).
TEST_P(IntroLayout, TheRippleCoversTheWindowToItsEdges)
{
    frames(1);
    ASSERT_NE(layer<IntroNode>(), nullptr);
    host::PixelImage first, image;
    ASSERT_TRUE(host::GLDisplay::shared()->readWindow(first));
    auto black = [&](int x, int y) {
        const uint32_t c = image.pixel(x, y);
        return (c >> 24) < 8 && ((c >> 16) & 0xFF) < 8 && ((c >> 8) & 0xFF) < 8;
    };
    std::size_t mostMoved = 0;
    int looked = 0;
    for (int frame = 1; frame < 110 && layer<IntroNode>(); frame += 2) {
        frames(2);
        ASSERT_TRUE(host::GLDisplay::shared()->readWindow(image));
        ++looked;
        int edge = 0, firstX = -1, firstY = -1;
        for (int x = 0; x < image.width; ++x)
            for (int y : {0, image.height - 1})
                if (black(x, y) && edge++ == 0) firstX = x, firstY = y;
        for (int y = 0; y < image.height; ++y)
            for (int x : {0, image.width - 1})
                if (black(x, y) && edge++ == 0) firstX = x, firstY = y;
        ASSERT_EQ(edge, 0) << "frame " << frame << ": black along the window's edges, first at " << firstX << ","
                           << firstY;
        std::size_t moved = 0;
        for (std::size_t i = 0; i < image.rgba.size(); i += 4)
            moved += std::abs(int(image.rgba[i]) - int(first.rgba[i])) > 24;
        mostMoved = std::max(mostMoved, moved);
        if (frame == 61) keep("intro");
    }
    EXPECT_GT(looked, 40);
    EXPECT_GT(mostMoved, std::size_t(image.width) * std::size_t(image.height) / 10) << "the picture does not ripple";
}

INSTANTIATE_TEST_SUITE_P(Sizes, IntroLayout,
                         testing::Values(WindowSize{480, 320}, WindowSize{960, 640}, WindowSize{1024, 768}), sizeName);

}  // namespace
