/*
 * Checks how file names become paths: adding and removing the -hd suffix, finding names in the
 * bundle, confining names that come from data files, and reading files whole. The tests use real
 * files in a temporary folder set as the bundle path, because the lookups depend on which files
 * exist. The content scale factor is global and turns the -hd handling on at 2 and off at 1, so
 * TearDown puts it back to 1.
 */
#include "Assert.h"
#include "CCFileUtils.h"
#include "ContentScaleFactor.h"
#include "HostFiles.h"
#include "Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A temporary bundle folder with a few files; restores the bundle path and
// the content scale factor afterwards.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into this buffer, so it has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/skarvel-fileutils-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Each file holds its own name as content, except empty.bin, so b/t.png is 7 bytes long.
        // b/u-hd.png has no plain b/u.png beside it.
        for (const char* name : {"b/s.png", "b/s-hd.png", "b/t.png", "b/s.pvr.ccz", "b/s-hd.pvr.ccz", "b/u-hd.png",
                                 "sheets/sheet.plist", "sheets/tex.png", "top.png", "empty.bin"}) {
            const std::string path = host::joinPath(dir_, name);
            // Cutting at the last slash leaves the folder, which must exist before the file is
            // written.
            host::createDirectories(path.substr(0, path.rfind('/')));
            ASSERT_TRUE(host::writeFileAtomically(path, std::string(name) == "empty.bin" ? "" : name));
        }
        host::setBundlePath(dir_);
    }
    void TearDown() override
    {
        ccSetContentScaleFactor(1.0f);
        host::setBundlePath("");
        // With an error code remove_all reports a failure without throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string at(const std::string& name) const { return host::joinPath(dir_, name); }

    std::string dir_;
};

TEST_F(FileUtilsTest, PathWithoutHDSuffix)
{
    // Repeated suffixes all go, but only from the file name: the folder in "a-hd/b.png" keeps its
    // own. At scale 1 the path is left alone.
    const struct {
        float scale;
        const char* in;
        const char* out;
    } cases[] = {
        {2, "images/a-hd.png", "images/a.png"}, {2, "x-hd-hd.png", "x.png"}, {2, "a-hd/b.png", "a-hd/b.png"},
        {2, "/abs/c-hd.pvr.ccz", "/abs/c.pvr.ccz"}, {2, "plain.png", "plain.png"}, {1, "images/a-hd.png", "images/a-hd.png"},
    };
    for (const auto& c : cases) {
        ccSetContentScaleFactor(c.scale);
        EXPECT_EQ(ccPathWithoutHDSuffix(c.in), c.out) << c.in << " at " << c.scale;
    }
}

TEST_F(FileUtilsTest, DoubleResolutionImage)
{
    // The suffix goes before the first dot of the file name, so s.pvr.ccz becomes s-hd.pvr.ccz,
    // and a name that already carries it gets no second one.
    const struct {
        float scale;
        std::string in, out;
    } cases[] = {
        {2, at("b/s.png"), at("b/s-hd.png")},
        {2, at("b/s.pvr.ccz"), at("b/s-hd.pvr.ccz")},
        {2, at("b/s-hd.png"), at("b/s-hd.png")},
        {2, at("b/t.png"), at("b/t.png")},  // no -hd file
        {2, at("b/u.png"), at("b/u-hd.png")},  // the -hd file alone is enough
        {1, at("b/s.png"), at("b/s.png")},
    };
    for (const auto& c : cases) {
        ccSetContentScaleFactor(c.scale);
        EXPECT_EQ(CCFileUtils::getDoubleResolutionImage(c.in), c.out) << c.in << " at " << c.scale;
    }
}

TEST_F(FileUtilsTest, FullPathFromRelativePath)
{
    EXPECT_EQ(CCFileUtils::fullPathFromRelativePath("b/t.png"), at("b/t.png"));
    // A name without a file comes back as given, and an absolute path is not joined to the bundle
    // again.
    EXPECT_EQ(CCFileUtils::fullPathFromRelativePath("missing.png"), "missing.png");
    EXPECT_EQ(CCFileUtils::fullPathFromRelativePath(at("top.png")), at("top.png"));
    ccSetContentScaleFactor(2);
    EXPECT_EQ(CCFileUtils::fullPathFromRelativePath("b/s.png"), at("b/s-hd.png"));

    // The capture has to be in place before the call, as the message is logged on the way to the
    // assertion.
    LogCapture log;
    try {
        CCFileUtils::fullPathFromRelativePath("");
        ADD_FAILURE() << "no assertion";
    } catch (const AssertionFailure& e) {
        EXPECT_STREQ(e.what(), "CCFileUtils: Invalid path");
    }
    EXPECT_TRUE(log.contains("WTF"));
}

TEST_F(FileUtilsTest, NamesFromDataFilesStayInside)
{
    const std::string sheet = at("sheets/sheet.plist");
    const struct {
        const char* name;
        std::string out;
    } cases[] = {
        {"tex.png", at("sheets/tex.png")},  // beside the naming file
        {"top.png", at("top.png")},         // else in the bundle
        {"b/t.png", at("b/t.png")},
        {"nowhere.png", at("nowhere.png")},  // missing: still inside the bundle
        {"/etc/passwd", ""},
        {"../top.png", ""},
        {"b/../../x.png", ""},
        {"b/..", ""},
        {"..", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so a refusal must log its own line and cannot pass on an
        // earlier one.
        LogCapture log;
        EXPECT_EQ(CCFileUtils::fullPathFromDataFileName(c.name, sheet), c.out) << c.name;
        if (c.out.empty()) {
            EXPECT_FALSE(log.lines().empty()) << c.name;
        }
    }
    // Two dots inside a longer name are harmless; only a whole ".." component is refused.
    EXPECT_TRUE(CCFileUtils::isSafeDataFileName("a..b.png"));
    // The explicit length of 11 keeps the bytes after the NUL, which a plain C string would lose.
    EXPECT_FALSE(CCFileUtils::isSafeDataFileName(std::string("a.png\0/../x", 11)));
}

TEST_F(FileUtilsTest, ReadWholeFile)
{
    // The leftover byte shows that a read replaces the old content instead of appending to it.
    std::vector<uint8_t> out{9};
    EXPECT_EQ(ccReadWholeFile(at("b/t.png"), out), 7);
    EXPECT_EQ(std::string(out.begin(), out.end()), "b/t.png");
    EXPECT_EQ(ccReadWholeFile(at("empty.bin"), out), 0);
    EXPECT_TRUE(out.empty());
    out = {9};
    // Failure is -1, distinct from the 0 of an empty file, and it still clears the buffer. A
    // folder counts as a failure too.
    EXPECT_EQ(ccReadWholeFile(at("missing"), out), -1);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(ccReadWholeFile(at("b"), out), -1);
}

}  // namespace
