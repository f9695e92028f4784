#include "EndedProcess.h"
#include "HostFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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

// Sets the time a name (a link itself, not what it points to) was last
// changed to `seconds` ago (ahead of the clock when negative).
void touchAgo(const std::string& path, double seconds)
{
    struct timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct timespec times[2] = {now, now};
    times[1].tv_sec -= static_cast<time_t>(seconds);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A save writes a temporary file of its own, under a name no other save
// takes. What is at a name another save might use ("NAME.tmp-PID": this
// process's number, as a game in a process-number space of its own may have
// it) belongs to someone else and stays as it is: a link is not followed,
// and the file of a save still running is not removed from under it.
TEST_F(HostFilesTest, ASaveLeavesWhatIsAtAnotherSavesTemporaryNameAlone)
{
    const std::string path = host::joinPath(dir_, "prog");
    const std::string tmp = path + ".tmp-" + std::to_string(::getpid());
    const std::string outside = host::joinPath(dir_, "outside");
    const std::string nowhere = host::joinPath(dir_, "nowhere");
    struct Case {
        const char* name;
        int (*plant)(const std::string& tmp, const std::string& outside, const std::string& nowhere);
        std::string (*what)(const std::string& tmp);  // what is at the name, after the save as before
    };
    auto link = [](const std::string& t) { return "link to " + std::filesystem::read_symlink(t).string(); };
    const Case cases[] = {
        {"a link to a file outside",
         [](const std::string& t, const std::string& o, const std::string&) { return ::symlink(o.c_str(), t.c_str()); },
         link},
        {"a link to a name not yet taken",
         [](const std::string& t, const std::string&, const std::string& n) { return ::symlink(n.c_str(), t.c_str()); },
         link},
        {"the file of another game's save still running",
         [](const std::string& t, const std::string&, const std::string&) {
             return host::writeFileAtomically(t, std::string("their save, half written")) ? 0 : -1;
         },
         contentsOf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(host::writeFileAtomically(outside, std::string("outside")));
        ASSERT_EQ(c.plant(tmp, outside, nowhere), 0);
        const std::string before = c.what(tmp);
        EXPECT_TRUE(host::writeFileAtomically(path, std::string("saved")));
        EXPECT_EQ(contentsOf(path), "saved");
        struct stat st;
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(contentsOf(outside), "outside");
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(nowhere)));
        ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(tmp)));
        EXPECT_EQ(c.what(tmp), before);
        // Nothing else is left: the save's own temporary file went by its rename.
        const std::vector<std::string> expected = {"outside", "prog", "prog.tmp-" + std::to_string(::getpid())};
        EXPECT_EQ(namesIn(dir_), expected);
        std::filesystem::remove(path);
        std::filesystem::remove(tmp);
    }
}

// Two games on one documents folder, each in a process-number space of its
// own (so both are process 1), saving one file at once: every save of each
// succeeds, and the file left is one game's last save, whole. (A name made
// of the process number alone was the same for both: one game's save
// removed the other's temporary file, whose rename then moved the first
// game's bytes into place, or failed.)
TEST_F(HostFilesTest, TwoGamesThatAreBothProcessOneSaveOneFileAtOnce)
{
    const std::string path = host::joinPath(dir_, "prog");
    constexpr int kSaves = 300;
    constexpr int kNoSpace = 100;  // a game's exit status: no process-number space of its own
    auto save = [&](int game, int n) { return std::string(4096, char('a' + game)) + std::to_string(n); };
    pid_t games[2];
    for (int game = 0; game < 2; ++game) {
        games[game] = ::fork();
        ASSERT_GE(games[game], 0);
        if (games[game] != 0) continue;
        if (::unshare(CLONE_NEWPID) != 0) ::_exit(kNoSpace);
        const pid_t first = ::fork();
        if (first == 0) {
            if (::getpid() != 1) ::_exit(kNoSpace);
            int failed = 0;
            for (int n = 0; n < kSaves; ++n)
                if (!host::writeFileAtomically(path, save(game, n))) ++failed;
            ::_exit(std::min(failed, 99));
        }
        int status = 0;
        ::_exit(first > 0 && ::waitpid(first, &status, 0) == first && WIFEXITED(status) ? WEXITSTATUS(status) : 101);
    }
    int failed[2] = {0, 0};
    for (int game = 0; game < 2; ++game) {
        int status = 0;
        ASSERT_EQ(::waitpid(games[game], &status, 0), games[game]);
        ASSERT_TRUE(WIFEXITED(status));
        failed[game] = WEXITSTATUS(status);
    }
    if (failed[0] == kNoSpace || failed[1] == kNoSpace) GTEST_SKIP() << "no process-number spaces can be made here";
    EXPECT_EQ(failed[0], 0) << "saves of the first game that failed";
    EXPECT_EQ(failed[1], 0) << "saves of the second game that failed";
    const std::string left = contentsOf(path);
    EXPECT_TRUE(left == save(0, kSaves - 1) || left == save(1, kSaves - 1))
        << left.size() << " bytes, the first \"" << left.substr(0, 1) << "\"";
    EXPECT_EQ(namesIn(dir_), std::vector<std::string>{"prog"});
}

// At start-up a temporary file goes only when nothing has touched it for an
// hour: a younger one may be a save still running, in this game or in
// another on the same folder, whatever process number its name holds. One
// dated over an hour ahead of the clock (set back since) goes too, and one
// dated a little ahead stays, as a younger one does. Both forms of name are
// taken; other names never are.
TEST_F(HostFilesTest, TheStartUpCleanUpTakesOnlyTemporaryFilesLeftForAnHour)
{
    pid_t child = -1;
    ASSERT_NO_FATAL_FAILURE(endedProcessID(child));
    const std::string dead = std::to_string(child), alive = std::to_string(::getpid());
    const double old = host::kAbandonedTemporaryFileSeconds + 60, recent = 5;
    struct Case {
        std::string name;
        double age;
        bool removed;
    };
    const Case cases[] = {
        {"prog.tmp-" + dead, recent, false},
        {"prog.tmp-" + dead + "-0123456789abcdef", recent, false},
        {"options.plist.tmp-1-fedcba9876543210", recent, false},
        {"prog.tmp-" + dead, old, true},
        {"stats.plist.tmp-" + alive, old, true},
        {"options.plist.tmp-1-fedcba9876543210", old, true},
        {"leaderboards.plist.tmp-" + alive + "-00000000000000ff", old, true},
        {"prog.tmp-" + dead, -old, true},
        {"options.plist.tmp-1-fedcba9876543210", -old, true},
        {"stats.plist.tmp-" + alive, -recent, false},
        {"notes.tmp-x" + dead, old, false},
        {".tmp-" + dead, old, false},
        {"prog.tmp-0" + dead, old, false},
        {"prog.tmp-" + dead + "-0123", old, false},
        {"prog.tmp-" + dead + "-0123456789ABCDEF", old, false},
        {"prog", old, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " touched " + std::to_string(int(c.age)) + " s ago");
        const std::string path = host::joinPath(dir_, c.name);
        ASSERT_TRUE(host::writeFileAtomically(path, std::string("half")));
        touchAgo(path, c.age);
        const std::vector<std::string> removed = host::removeAbandonedTemporaryFiles(dir_);
        EXPECT_EQ(removed, c.removed ? std::vector<std::string>{c.name} : std::vector<std::string>{});
        EXPECT_EQ(host::fileExists(path), !c.removed);
        std::filesystem::remove(path);
    }
}

// Links at temporary names go like files: the link itself, never what it
// points to.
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
        {"stats.plist.tmp-" + dead + "-0123456789abcdef", host::joinPath(dir_, "nowhere")},
    };
    for (const auto& [name, target] : links) {
        ASSERT_EQ(::symlink(target.c_str(), host::joinPath(dir_, name).c_str()), 0);
        touchAgo(host::joinPath(dir_, name), host::kAbandonedTemporaryFileSeconds + 60);
    }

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

// Bundle and resource files are read whole up to a cap too: a huge file
// (sparse, so it takes no room) is refused by its size, unread, instead of
// the reader reserving all of it first.
TEST_F(HostFilesTest, AReadWithNoCapOfItsOwnStopsAtTheCommonCap)
{
    struct Case {
        const char* name;
        std::uint64_t size;
    };
    const Case cases[] = {
        {"one byte over the cap", host::kMaxFileReadBytes + 1},
        {"64 GiB", std::uint64_t(64) << 30},
    };
    const std::string path = host::joinPath(dir_, "huge.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream(path) << "x";
        }
        std::filesystem::resize_file(path, c.size);
        std::vector<uint8_t> bytes{1, 2, 3};
        errno = 0;
        EXPECT_FALSE(host::readFile(path, bytes));
        EXPECT_EQ(errno, EFBIG) << std::strerror(errno);
        EXPECT_TRUE(bytes.empty());
    }
}

// Another process may put a FIFO at a name between the look at what is
// there and the open: what is opened is the very file looked at, so the
// FIFO is never opened (the kernel reports every open of the watched FIFO),
// and each read gives the file's bytes or EINVAL.
TEST_F(HostFilesTest, ANameFlippedBetweenAFileAndAFIFONeverOpensTheFIFO)
{
    const std::string name = host::joinPath(dir_, "options.plist"), file = host::joinPath(dir_, "file"),
                      fifo = host::joinPath(dir_, "fifo"), spare = host::joinPath(dir_, "spare");
    ASSERT_TRUE(host::writeFileAtomically(file, std::string("bytes")));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_TRUE(host::writeFileAtomically(name, std::string("bytes")));
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0) << std::strerror(errno);
    ASSERT_GE(::inotify_add_watch(watcher, fifo.c_str(), IN_OPEN), 0) << std::strerror(errno);
    // The other process: the FIFO and the file by turns at the name, each
    // put there whole by a rename.
    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        for (bool toFIFO = true; !stop.load(); toFIFO = !toFIFO)
            if (::link((toFIFO ? fifo : file).c_str(), spare.c_str()) == 0) ::rename(spare.c_str(), name.c_str());
    });
    int files = 0, refused = 0, opened = 0;
    for (int i = 0; i < 20000 && opened == 0; ++i) {
        std::vector<uint8_t> bytes;
        if (host::readFile(name, bytes)) {
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "bytes");
            ++files;
        } else {
            EXPECT_EQ(errno, EINVAL) << std::strerror(errno);
            ++refused;
        }
        alignas(inotify_event) char events[4096];
        if (::read(watcher, events, sizeof events) > 0) opened = i + 1;
    }
    stop = true;
    flipper.join();
    ::close(watcher);
    EXPECT_EQ(opened, 0) << "read " << opened << " opened the FIFO";
    EXPECT_GT(files, 0);
    EXPECT_GT(refused, 0);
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
