// The game as a player starts it: the skarvel executable, headless, driven by
// scripts. Each run also passes the sanitizers' checks at exit (a leak report
// changes the exit status).

#include "HostFiles.h"
#include "HostImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("skarvel-e2e-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "documents");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    std::string writeScript(const std::string& name, const std::string& text) const
    {
        EXPECT_TRUE(host::writeFileAtomically(path(name), text));
        return path(name);
    }

    // Runs the game with these flags (and a documents folder of its own);
    // its standard error goes to `err`. Returns the exit status, or -1.
    int runGame(std::vector<std::string> flags)
    {
        flags.insert(flags.begin(), {SKARVEL_EXECUTABLE, "--documents", path("documents")});
        std::vector<char*> argv;
        for (std::string& f : flags) argv.push_back(f.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string errPath = path("stderr.txt");
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return -1;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        std::vector<uint8_t> bytes;
        host::readFile(errPath, bytes);
        err.assign(bytes.begin(), bytes.end());
        return WEXITSTATUS(status);
    }

    static bool near(uint32_t rgba, int r, int g, int b)
    {
        auto close = [](int a, int b) { return std::abs(a - b) <= 8; };
        return close(int(rgba >> 24), r) && close(int((rgba >> 16) & 0xFF), g) && close(int((rgba >> 8) & 0xFF), b);
    }
    static uint32_t pixel(const host::Image& image, int x, int y)
    {
        const uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }

    std::filesystem::path folder;
    std::string err;
};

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
