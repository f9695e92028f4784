// The game as a player starts it: the skarvel executable, headless, driven by
// scripts. Each run also passes the sanitizers' checks at exit (a leak report
// changes the exit status).

#include "EndToEndSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace {

using e2e::EndToEndTest;

TEST_F(EndToEndTest, TheMainMenuIsTappedByTitleAndTheRunQuitsWithItsStatus)
{
    const std::string shot = path("options.png");
    const std::string script = writeScript("menu.script",
                                           "# The main menu opens the options screen.\n"
                                           "wait-label Options 5\n"
                                           "tap-label \"Options\"\n"
                                           "wait-label \"Camera Zoom Out\" 2\n"
                                           "wait 1\n"
                                           "screenshot \"" + shot + "\"\n"
                                           "quit 0\n");
    ASSERT_EQ(runGame({"--headless", "--script", script}), 0) << err;
    const auto image = host::decodeImageFile(shot);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 480);
    EXPECT_EQ(image->height, 320);
    EXPECT_TRUE(near(pixel(*image, 240, 4), 70, 130, 200));    // the options gradient's top colour
    EXPECT_TRUE(near(pixel(*image, 240, 316), 30, 60, 110));   // and its bottom colour
}

TEST_F(EndToEndTest, TheLargeWindowShowsTheIntroTwiceAsLarge)
{
    const std::string small = path("small.png"), large = path("large.png");
    ASSERT_EQ(runGame({"--headless", "--frames", "1", "--screenshot", small}), 0) << err;
    ASSERT_EQ(runGame({"--headless", "--size", "960x640", "--frames", "1", "--screenshot", large}), 0) << err;
    const auto a = host::decodeImageFile(small), b = host::decodeImageFile(large);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(b->width, 960);
    ASSERT_EQ(b->height, 640);
    // The same picture at twice the size: a point shows what the point at
    // half its coordinates shows in the small window.
    for (const auto& [x, y] : {std::pair{60, 20}, {240, 160}, {300, 300}, {420, 60}}) {
        const uint32_t p = pixel(*a, x, y);
        EXPECT_TRUE(near(pixel(*b, 2 * x, 2 * y), int(p >> 24), int((p >> 16) & 0xFF), int((p >> 8) & 0xFF)))
            << x << "," << y;
    }
}

TEST_F(EndToEndTest, AStepThatTimesOutEndsWithStatusThree)
{
    const std::string script = writeScript("late.script", "wait-label Options 5\n\nwait-label \"Not here\" 1\nquit 0\n");
    EXPECT_EQ(runGame({"--headless", "--script", script}), 3) << err;
    EXPECT_NE(err.find("script: " + script + ":3: wait-label \"Not here\" 1: timed out after 1 s"), std::string::npos)
        << err;
}

// The random player minimises the window now and then, as a player sends
// the game to the background; until the window is back it does nothing (a
// minimised window takes no taps, keys or pads). Seeds that minimise within
// their first seconds.
TEST_F(EndToEndTest, TheRandomPlayerLeavesAMinimisedWindowAlone)
{
    const std::regex action("^random-input: ([0-9.]+) s: (.*)$");
    const std::regex minimised("^the window is minimised until ([0-9.]+) s$");
    for (const int seed : {12, 13}) {
        SCOPED_TRACE(seed);
        const std::string script =
            writeScript("random.script", "random-input 12 " + std::to_string(seed) + "\nquit 0\n");
        ASSERT_EQ(runGame({"--headless", "--script", script}), 0) << err;
        int minimisations = 0;
        double backAt = -1;
        std::istringstream lines(err);
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (!std::regex_match(line, m, action)) continue;
            const double at = std::stod(m[1].str());
            EXPECT_FALSE(at < backAt) << "input to the minimised window: " << line;
            const std::string what = m[2].str();
            if (std::regex_match(what, m, minimised)) {
                ++minimisations;
                backAt = std::stod(m[1].str());
            }
        }
        EXPECT_GT(minimisations, 0) << "the run never minimised the window:\n" << err;
    }
}

TEST_F(EndToEndTest, AWrongScriptIsRefusedBeforeTheGameStarts)
{
    const std::string script = writeScript("wrong.script", "wait-label Options\nquit 0\n");
    EXPECT_EQ(runGame({"--headless", "--script", script}), 2) << err;
    EXPECT_NE(err.find("skarvel: " + script + ":1: wait-label: expects 2 arguments (TEXT SECONDS), but 1 is given"),
              std::string::npos)
        << err;
    EXPECT_EQ(runGame({"--headless", "--script", path("missing.script")}), 2) << err;
    EXPECT_NE(err.find("cannot read"), std::string::npos) << err;
}

}  // namespace
