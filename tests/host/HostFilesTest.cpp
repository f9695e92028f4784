#include "EndedProcess.h"
#include "HostFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class HostFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/skarvel-files-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

TEST_F(HostFilesTest, AtomicWriteReplacesAndKeepsOldFileWhenWriteFails)
{
    const std::string path = host::joinPath(dir_, "options.plist");
    ASSERT_TRUE(host::writeFileAtomically(path, std::string("old")));
    ASSERT_TRUE(host::writeFileAtomically(path, std::string("new contents")));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host::readFile(path, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new contents");

    // A folder that refuses new files: the write fails, the old file stays whole.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
        EXPECT_FALSE(host::writeFileAtomically(path, std::string("lost")));
        ::chmod(dir_.c_str(), 0755);
    }
    // A target that cannot be replaced (a folder in its place) fails the same way.
    const std::string blocked = host::joinPath(dir_, "blocked");
    ASSERT_TRUE(host::createDirectories(host::joinPath(blocked, "inside")));
    EXPECT_FALSE(host::writeFileAtomically(blocked, std::string("x")));
    EXPECT_TRUE(host::isDirectory(blocked));
    ASSERT_TRUE(host::readFile(path, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new contents");
    // No temporary file is left behind.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir_)) (void)e, ++entries;
    EXPECT_EQ(entries, 2);
}

TEST_F(HostFilesTest, FoldersComeFromOverridesThenEnvironment)
{
    host::setDocumentsPath(host::joinPath(dir_, "docs/nested"));
    EXPECT_EQ(host::documentsPath(), dir_ + "/docs/nested");
    EXPECT_TRUE(host::isDirectory(dir_ + "/docs/nested"));  // created on first use
    host::setDocumentsPath("");

    ::setenv("SKARVEL_BUNDLE", dir_.c_str(), 1);
    EXPECT_EQ(host::bundlePath(), dir_);
    ::unsetenv("SKARVEL_BUNDLE");
    EXPECT_EQ(std::filesystem::path(host::bundlePath()).filename(), "assets");
}

TEST_F(HostFilesTest, TheBundleIsFoundBesideTheExecutableOrWhereItIsInstalled)
{
    // A build folder (assets/ beside the game), an installed prefix
    // (bin/ and share/skarvel/assets/), a prefix where both exist, and a
    // folder with neither.
    namespace fs = std::filesystem;
    for (const char* folder : {"build/assets", "prefix/bin", "prefix/share/skarvel/assets", "both/bin/assets",
                               "both/share/skarvel/assets", "bare/bin"})
        fs::create_directories(fs::path(dir_) / folder);
    const struct {
        const char* executableFolder;
        const char* bundle;
    } cases[] = {
        {"build", "build/assets"},
        {"prefix/bin", "prefix/share/skarvel/assets"},
        {"prefix/bin/", "prefix/share/skarvel/assets"},
        {"both/bin", "both/bin/assets"},
        {"bare/bin", "bare/bin/assets"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::bundlePathForExecutableFolder(dir_ + "/" + c.executableFolder), dir_ + "/" + c.bundle)
            << c.executableFolder;
}

TEST_F(HostFilesTest, AToolFindsTheBundleBesideItselfOrBesideTheGameAndListsWhereItLooked)
{
    // A bundle counts only with its configuration: an empty assets/ beside
    // the tool must not hide the game's one folder up.
    namespace fs = std::filesystem;
    for (const char* bundle : {"build/assets", "own/tools/assets", "prefix/share/skarvel/assets", "hollow/assets"}) {
        fs::create_directories(fs::path(dir_) / bundle);
        std::ofstream(fs::path(dir_) / bundle / "configuration.plist") << "<plist/>";
    }
    for (const char* folder : {"build/tools", "prefix/bin", "hollow/tools/assets", "bare/tools"})
        fs::create_directories(fs::path(dir_) / folder);
    const struct {
        const char* toolFolder;
        const char* bundle;
    } cases[] = {
        {"build/tools", "build/assets"},
        {"build/tools/", "build/assets"},
        {"own/tools", "own/tools/assets"},
        {"prefix/bin", "prefix/share/skarvel/assets"},
        {"hollow/tools", "hollow/assets"},
        {"bare/tools", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> tried;
        const std::string found = host::findToolBundleFrom(dir_ + "/" + c.toolFolder, tried);
        EXPECT_EQ(found, *c.bundle ? dir_ + "/" + c.bundle : std::string()) << c.toolFolder;
        ASSERT_FALSE(tried.empty()) << c.toolFolder;
        EXPECT_EQ(tried.back(), found.empty() ? dir_ + "/share/skarvel/assets" : found) << c.toolFolder;
    }

    // A named bundle is the only place looked in.
    std::vector<std::string> tried;
    host::setBundlePath(dir_ + "/bare");
    EXPECT_EQ(host::findToolBundle(tried), "");
    EXPECT_EQ(tried, std::vector<std::string>{dir_ + "/bare"});
    host::setBundlePath(dir_ + "/build/assets");
    EXPECT_EQ(host::findToolBundle(tried), dir_ + "/build/assets");
    host::setBundlePath("");
}

std::string contentsOf(const std::string& path)
{
    std::vector<uint8_t> bytes;
    return host::readFile(path, bytes) ? std::string(bytes.begin(), bytes.end()) : std::string("(unreadable)");
}

// Whatever is at a save's temporary name ("NAME.tmp-PID"), the save writes a
// file of its own there and renames it: a link planted there never sends the
// bytes elsewhere, and a file left there never stops the save.
TEST_F(HostFilesTest, ASaveNeitherFollowsNorTripsOverWhatIsAtItsTemporaryName)
{
    const std::string path = host::joinPath(dir_, "prog");
    const std::string tmp = path + ".tmp-" + std::to_string(::getpid());
    const std::string outside = host::joinPath(dir_, "outside");
    const std::string nowhere = host::joinPath(dir_, "nowhere");
    struct Case {
        const char* name;
        int (*plant)(const std::string& tmp, const std::string& outside, const std::string& nowhere);
    };
    const Case cases[] = {
        {"a link to a file outside",
         [](const std::string& t, const std::string& o, const std::string&) { return ::symlink(o.c_str(), t.c_str()); }},
        {"a link to a name not yet taken",
         [](const std::string& t, const std::string&, const std::string& n) { return ::symlink(n.c_str(), t.c_str()); }},
        {"a file left by an earlier run",
         [](const std::string& t, const std::string&, const std::string&) {
             return host::writeFileAtomically(t, std::string("stale stale stale")) ? 0 : -1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(host::writeFileAtomically(outside, std::string("outside")));
        ASSERT_EQ(c.plant(tmp, outside, nowhere), 0);
        EXPECT_TRUE(host::writeFileAtomically(path, std::string("saved")));
        EXPECT_EQ(contentsOf(path), "saved");
        struct stat st;
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(contentsOf(outside), "outside");
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(nowhere)));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp)));
        std::filesystem::remove(path);
    }
}

// At start-up the temporary names of ended runs go, links among them: the
// link itself, never what it points to.
TEST_F(HostFilesTest, TheStartUpCleanUpRemovesLinksAtTemporaryNamesUnfollowed)
{
    pid_t child = -1;
    ASSERT_NO_FATAL_FAILURE(endedProcessID(child));
    const std::string dead = std::to_string(child);
    const std::string outsideFile = host::joinPath(dir_, "outside"), outsideFolder = host::joinPath(dir_, "folder");
    ASSERT_TRUE(host::writeFileAtomically(outsideFile, std::string("outside")));
    ASSERT_TRUE(host::createDirectories(host::joinPath(outsideFolder, "inside")));
    const std::vector<std::pair<std::string, std::string>> links = {
        {"prog.tmp-" + dead, outsideFile},
        {"options.plist.tmp-" + dead, outsideFolder},
        {"stats.plist.tmp-" + dead, host::joinPath(dir_, "nowhere")},
    };
    for (const auto& [name, target] : links)
        ASSERT_EQ(::symlink(target.c_str(), host::joinPath(dir_, name).c_str()), 0);

    std::vector<std::string> removed = host::removeAbandonedTemporaryFiles(dir_);
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected;
    for (const auto& link : links) expected.push_back(link.first);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    for (const auto& link : links)
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(host::joinPath(dir_, link.first))));
    EXPECT_EQ(contentsOf(outsideFile), "outside");
    EXPECT_TRUE(host::isDirectory(host::joinPath(outsideFolder, "inside")));
}

TEST(HostFiles, MissingFilesAndFoldersReadAsFailures)
{
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_FALSE(host::readFile("/nonexistent/skarvel", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(host::readFile("/tmp", bytes));
    EXPECT_FALSE(host::fileExists(""));
    EXPECT_EQ(host::joinPath("a/", "/b"), "a/b");
    EXPECT_EQ(host::joinPath("a", "b"), "a/b");
}

}  // namespace
