/*
 * Breaks a copied bundle one file at a time and checks what launchBundleProblem says: an empty
 * string for a whole bundle, otherwise a message with the bundle folder and the file at fault. The
 * fixture fills the folder afresh for each test. Within a test each round puts its file back, so
 * the next round again has a single fault.
 */
#include "../game/GameTestSupport.h"
#include "AppDelegateSupport.h"

#include "Log.h"
#include "Support/LaunchBundleCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A bundle of just the files the game reads as it starts, copied from the
// shipped one.
class LaunchBundle : public gametest::FilesFixture {
protected:
    static constexpr const char* kFiles[] = {"configuration.plist", "options.plist",  "Info.plist",
                                             "introPhone.png",      "introTablet.png", "buttons.plist",
                                             "buttons.png",         "chalkboard.fnt",  "chalkboard.png",
                                             "fonts/fonts.txt"};
    void SetUp() override
    {
        gametest::FilesFixture::SetUp();
        // copy_file does not create parent folders, so fonts must exist before fonts/fonts.txt is
        // copied.
        std::filesystem::create_directories(res("fonts"));
        for (const char* file : kFiles)
            std::filesystem::copy_file(apptest::assetsFolder() + "/" + file, res(file));
    }
};

TEST_F(LaunchBundle, EveryFileTheGameStartsWithIsThereOrNamed)
{
    EXPECT_EQ(launchBundleProblem(), "");

    for (const char* file : kFiles) {
        SCOPED_TRACE(file);
        const std::string aside = res(file) + ".aside";
        std::filesystem::rename(res(file), aside);
        LogCapture log;
        const std::string problem = launchBundleProblem();
        if (std::string(file) == "configuration.plist")
            EXPECT_EQ(problem, "no bundle (a folder with configuration.plist) in " + bundle + "; give --bundle DIR");
        else
            EXPECT_EQ(problem, "the bundle " + bundle + " has no readable " + file);
        // Present but no file the game can read: named the same.
        std::filesystem::create_directory(res(file));
        EXPECT_NE(launchBundleProblem(), "");
        // The folder has to go first, since a file cannot be renamed onto a directory.
        std::filesystem::remove(res(file));
        std::filesystem::rename(aside, res(file));
    }

    // Files that are there but do not read as the game reads them.
    for (const char* file : {"configuration.plist", "options.plist", "Info.plist"}) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> good = gametest::readAll(res(file));
        // configuration.plist is still present here, so it gets the "no readable" message and not
        // the "no bundle" one.
        gametest::writeAll(res(file), gametest::bytesOf("not a property list"));
        LogCapture log;
        EXPECT_EQ(launchBundleProblem(), "the bundle " + bundle + " has no readable " + file);
        gametest::writeAll(res(file), good);
    }
    // Shows that every round restored what it changed.
    EXPECT_EQ(launchBundleProblem(), "");
}

TEST_F(LaunchBundle, NoFolderAtAllIsNoBundle)
{
    std::filesystem::remove_all(bundle);
    EXPECT_EQ(launchBundleProblem(), "no bundle (a folder with configuration.plist) in " + bundle + "; give --bundle DIR");
}

}  // namespace
