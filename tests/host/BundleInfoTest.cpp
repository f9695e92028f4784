/*
 * Checks the version string that host::bundleVersion reads from Info.plist in the folder given to
 * host::setBundlePath. One test writes that file anew for its cases; the other, compiled only when
 * SKARVEL_BUILT_BUNDLE is defined, reads a bundle made by the build. The path outlasts a test, so
 * both set it back to empty at their end.
 */
#include "HostBundleInfo.h"
#include "HostFiles.h"
#include "Log.h"
#include "Plist.h"
#include "ReleasePool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

TEST(BundleInfo, TheVersionComesFromTheBundlesInfoPlist)
{
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("skarvel-bundle-info-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    host::setBundlePath(folder.string());
    const std::string info = (folder / "Info.plist").string();
    const struct {
        const char* contents;   // nullptr: no file
        const char* version;
        bool logged;
    } cases[] = {
        {"<plist version=\"1.0\"><dict><key>CFBundleVersion</key><string>2.5.1</string></dict></plist>", "2.5.1",
         false},
        {"<plist version=\"1.0\"><dict><key>CFBundleName</key><string>x</string></dict></plist>", "", false},
        {"<plist version=\"1.0\"><array/></plist>", "", true},
        {"not a property list", "", true},
        {nullptr, "", true},
    };
    for (const auto& c : cases) {
        // The file of the case before must go, or the nullptr case would still find one.
        std::filesystem::remove(info);
        if (c.contents) {
            ASSERT_TRUE(host::writeFileAtomically(info, std::string(c.contents)));
        }
        LogCapture log;
        EXPECT_EQ(host::bundleVersion(), c.version) << (c.contents ? c.contents : "no file");
        // A dictionary without the version key gives an empty version silently; an array root,
        // unreadable text or no file is logged too.
        EXPECT_EQ(!log.lines().empty(), c.logged) << (c.contents ? c.contents : "no file");
    }
    ReleasePool::drain();
    host::setBundlePath("");
    std::filesystem::remove_all(folder);
}

#ifdef SKARVEL_BUILT_BUNDLE
TEST(BundleInfo, TheBuiltBundleCarriesTheProjectVersion)
{
    // Written when the build is configured, into the bundle beside the game.
    host::setBundlePath(SKARVEL_BUILT_BUNDLE);
    EXPECT_EQ(host::bundleVersion(), SKARVEL_PROJECT_VERSION);
    ReleasePool::drain();
    host::setBundlePath("");
}
#endif

}  // namespace
