/*
 * Tests reach the game's files through process-wide host paths, which the fixture points at a
 * temporary tree before each test and clears afterwards. The free functions move whole files
 * between the test data and that tree, reporting failures through gtest, and the fixture's path
 * helpers only join strings, creating nothing on disk.
 */
#pragma once

// A fresh documents folder and bundle for each test of the game's files, the
// manual clock (so damaged-file names are fixed), and no object left alive.

#include "HostFiles.h"
#include "LeakCheckedTest.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace gametest {

inline std::string testData(const std::string& name)
{
    // With the variable unset the path is relative, so the tests then depend on the working
    // directory.
    const char* data = std::getenv("SKARVEL_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/" + name;
}

inline std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

inline std::vector<uint8_t> readAll(const std::string& path)
{
    std::vector<uint8_t> bytes;
    // A failed read marks the test failed but does not stop it; the caller still gets a vector.
    EXPECT_TRUE(host::readFile(path, bytes)) << path;
    return bytes;
}

inline void writeAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The fatal check returns only from this helper, so the calling test carries on.
    ASSERT_TRUE(host::writeFileAtomically(path, bytes)) << path;
}

// The file names in a folder, sorted.
inline std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a missing folder gives an empty list instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class FilesFixture : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        // mkdtemp writes the unique name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/skarvel-game-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        docs = root_ + "/docs";
        bundle = root_ + "/bundle";
        std::filesystem::create_directories(docs);
        std::filesystem::create_directories(bundle);
        host::setDocumentsPath(docs);
        host::setBundlePath(bundle);
        host::RunLoop::main().reset();
        host::RunLoop::main().setManualClock(true);
    }
    void TearDown() override
    {
        host::setAtomicWritesFailForTesting(false);
        host::setDocumentsPath("");
        host::setBundlePath("");
        host::RunLoop::main().reset();
        std::filesystem::remove_all(root_);
        LeakCheckedTest::TearDown();
    }
    std::string doc(const std::string& name) const { return docs + "/" + name; }
    std::string aaa(const std::string& name) const { return docs + "/aaa/" + name + ".aaa"; }
    std::string res(const std::string& name) const { return bundle + "/" + name; }

    std::string root_, docs, bundle;
};

}  // namespace gametest
