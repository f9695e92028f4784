// The README tells a new player what the game shows: its main menu, the
// race's pause and finish menus in the order the game draws them, and where
// the race puts its mini-map.

#include "FrontEndSupport.h"

#include "GameHUD.h"
#include "GameNode.h"
#include "HostFiles.h"
#include "MainMenuNode.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "RaceTrackGPSMapLayer.h"
#include "SelectLevelNode.h"
#include "SoundMenuItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string readme()
{
    std::vector<uint8_t> bytes;
    const char* data = std::getenv("SKARVEL_TEST_DATA");
    EXPECT_TRUE(data && host::readFile(std::string(data) + "/../../README.md", bytes));
    return std::string(bytes.begin(), bytes.end());
}

// The README's item of the screens list that begins with `heading`
// ("- **The race.**"), up to the next item.
std::string item(const std::string& text, const std::string& heading)
{
    const std::size_t begin = text.find(heading);
    if (begin == std::string::npos) return "";
    const std::size_t end = text.find("\n- **", begin + heading.size());
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The double-quoted words of a text, in order.
std::vector<std::string> quoted(const std::string& text)
{
    std::vector<std::string> out;
    for (std::size_t at = text.find('"'); at != std::string::npos;) {
        const std::size_t close = text.find('"', at + 1);
        if (close == std::string::npos) break;
        out.push_back(text.substr(at + 1, close - at - 1));
        at = text.find('"', close + 1);
    }
    return out;
}

// The sentence of `text` that holds `word`.
std::string sentenceWith(const std::string& text, const std::string& word)
{
    const std::size_t at = text.find(word);
    if (at == std::string::npos) return "";
    const std::size_t begin = text.rfind(". ", at);
    const std::size_t end = text.find('.', at);
    const std::size_t from = begin == std::string::npos ? 0 : begin;
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

std::vector<std::string> first(std::vector<std::string> words, std::size_t n)
{
    if (words.size() > n) words.resize(n);
    return words;
}

class Readme : public fetest::FrontEndFixture {
protected:
    void SetUp() override
    {
        fetest::FrontEndFixture::SetUp();
        launch();
    }
    void TearDown() override
    {
        director()->replaceScene(CCScene::node<CCScene>());
        frames(3);
        ReleasePool::drain();
        SelectLevelNode::resetSelectionForTesting();
        fetest::FrontEndFixture::TearDown();
    }
    // The titles of the race menu's buttons from the top, with the button
    // "variable" titled `variable`.
    std::vector<std::string> raceMenu(const std::string& variable)
    {
        PlistDictionary* menu = app->hudConfig()->dictionaryForKey("pauseMenu");
        PlistArray* buttons = menu->arrayForKey("buttons");
        std::vector<std::pair<float, std::string>> placed;
        for (std::size_t i = 0; i < buttons->count(); ++i) {
            PlistDictionary* b = buttons->dictionaryAtIndex(i);
            placed.emplace_back(b->floatForKey("button_y"),
                                b->stringForKey("name") == "variable" ? variable : b->stringForKey("title"));
        }
        std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<std::string> titles;
        for (const auto& p : placed) titles.push_back(p.second);
        return titles;
    }
};

TEST_F(Readme, NamesTheMenusInTheGamesOrderAndTheMiniMapsPlace)
{
    const std::string text = readme();
    ASSERT_FALSE(text.empty());

    // The main menu: its titled buttons from the top.
    director()->replaceScene(MainMenuNode::scene());
    frames(int(1.0 / director()->animationInterval()));
    MainMenuNode* menu = layer<MainMenuNode>();
    ASSERT_NE(menu, nullptr);
    std::vector<std::pair<float, std::string>> buttons;
    for (SoundMenuItem* b : {menu->btnPlay(), menu->btnOptions(), menu->btnMultiPlayer(), menu->btnBuildTrack(),
                             menu->btnTolvaneInfo()}) {
        ASSERT_NE(b, nullptr);
        buttons.emplace_back(b->convertToWorldSpace(CGPointZero).y, b->buttonTittle());
    }
    std::sort(buttons.begin(), buttons.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> mainMenu;
    for (const auto& b : buttons) mainMenu.push_back(b.second);
    EXPECT_EQ(first(quoted(item(text, "- **Intro and main menu.**")), mainMenu.size()), mainMenu);

    // The pause and finish menus: the configured column, from the top.
    PlistDictionary* pause = app->hudConfig()->dictionaryForKey("pauseMenu");
    // A paused race has no ghost to save.
    std::vector<std::string> paused = raceMenu(pause->stringForKey("continueText"));
    paused.erase(std::remove(paused.begin(), paused.end(), "Save Ghost"), paused.end());
    const std::string race = item(text, "- **The race.**");
    const std::string afterPause = race.substr(std::min(race.size(), race.find("pause menu")));
    EXPECT_EQ(first(quoted(afterPause), paused.size()), paused);
    const std::vector<std::string> finished = raceMenu(pause->stringForKey("nextLevelText"));
    EXPECT_EQ(first(quoted(item(text, "- **The finish.**")), finished.size()), finished);
    EXPECT_NE(race.find("down the left side"), std::string::npos);

    // The mini-map: the README's sentence about it says where the race
    // draws it.
    SelectLevelNode::setTerrain(0);
    SelectLevelNode::setLevel(0);
    director()->replaceScene(GameNode::scene());
    frames(2);
    GameHUD* hud = app->getGameHudPtr();
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->gpsMap(), nullptr);
    const CGRect map = hud->gpsMap()->boundingBox();
    const float height = director()->winSize().height;
    const std::string sentence = sentenceWith(race, "mini-map");
    ASSERT_FALSE(sentence.empty());
    if (map.origin.y + map.size.height < height / 3) {
        EXPECT_NE(sentence.find("bottom"), std::string::npos) << sentence;
        EXPECT_EQ(sentence.find("top"), std::string::npos) << sentence;
    } else if (map.origin.y > height * 2 / 3) {
        EXPECT_NE(sentence.find("top"), std::string::npos) << sentence;
    } else {
        ADD_FAILURE() << "the mini-map lies across the middle of the window, which the README cannot place";
    }
}

}  // namespace
