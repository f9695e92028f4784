/*
 * Gives each test a temporary folder, a way to write scripts into it, and runGame(), which starts
 * the executable as a child process, waits for it and collects its standard error. Tests judge a
 * run by its exit status, by the text in err and by screenshots, whose pixels are compared as
 * 0xRRGGBBAA values. Runs within one test share the folder, documents included.
 */
#pragma once

// The game as a player starts it: the skarvel executable, headless, driven by
// scripts, each run with a documents folder of its own.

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

namespace e2e {

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep tests running at the same time apart; remove_all
        // then clears what an earlier process with the same id may have left.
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
        // argv points into the strings of flags, so flags must stay unchanged until the child is
        // spawned; the null pointer ends the list.
        for (std::string& f : flags) argv.push_back(f.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string errPath = path("stderr.txt");
        // Descriptor 2 is standard error, and O_TRUNC keeps only the latest run's text.
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // When the spawn or the wait fails, or a signal ends the child, the result is -1 and err
        // still holds the text of the run before.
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
        // Each channel may be off by 8, so 62 to 78 pass for 70; alpha is not compared.
        auto close = [](int a, int b) { return std::abs(a - b) <= 8; };
        return close(int(rgba >> 24), r) && close(int((rgba >> 16) & 0xFF), g) && close(int((rgba >> 8) & 0xFF), b);
    }
    static uint32_t pixel(const host::Image& image, int x, int y)
    {
        // Four bytes a pixel, row after row: in an image 480 wide, (240, 4) starts at byte (4 *
        // 480 + 240) * 4 = 8640. The point must lie inside the image.
        const uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }

    std::filesystem::path folder;
    std::string err;
};

}  // namespace e2e
