/*
 * Checks randominput::documentProblems(), which goes through the documents folder and gives one
 * line, "file: reason", for each file that does not read back. The fixture fills the folder
 * through the game's own writers, and the first test expects no complaint about it. The others
 * then add damaged files, one at a time, or links that loop, and expect just those to be named.
 * The damaged-file test puts the folder back after each case, so a complaint cannot carry over to
 * the next.
 */
#include "../game/GameTestSupport.h"
#include "LevelTestSupport.h"

#include "EncryptedFileManager.h"
#include "HostFiles.h"
#include "PlistDictionary.h"
#include "Support/RandomInput.h"
#include "VehicleCoords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

namespace {

// A documents folder as a game leaves it: options, progress, statistics, a
// recording and a custom track, each written as the game writes it.
class DocumentsReadBack : public gametest::FilesFixture {
protected:
    void SetUp() override
    {
        gametest::FilesFixture::SetUp();
        RefPtr<PlistDictionary> dict(autoreleased(new PlistDictionary));
        dict->setInteger(3, "count");
        // The three property lists share one small dictionary, since being a readable dictionary
        // is enough for them to pass here.
        for (const char* name : {"options.plist", "stats.plist", "leaderboards.plist"})
            ASSERT_TRUE(EncryptedFileManager::writeData(*EncryptedFileManager::dictionaryToData(dict.get()), name));
        ASSERT_TRUE(EncryptedFileManager::writeDictionaryToEncryptedFile(dict.get(), "prog"));
        ASSERT_TRUE(EncryptedFileManager::writeData(recording(2), "ghost_0_1_2"));
        track = readText(testData("ride/0_0"));
        ASSERT_FALSE(track.empty());
        ASSERT_TRUE(EncryptedFileManager::writeStringToEncryptedFile(track, "3_0"));
    }

    // Each record gets x as its body rotation. The default 1 makes a recording that reads back,
    // while nan makes one of the right size that must be refused for its content.
    static std::vector<uint8_t> recording(std::size_t count, float x = 1)
    {
        std::vector<VehicleCoords> records(count);
        for (VehicleCoords& r : records) r.vehicleBodyRotation = x;
        return vehiclecoords::toBytes(records.data(), records.size());
    }
    // A failed read is not reported here but leaves the text empty, which SetUp() checks for.
    static std::string readText(const std::string& path)
    {
        std::vector<uint8_t> bytes;
        host::readFile(path, bytes);
        return std::string(bytes.begin(), bytes.end());
    }
    void write(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        // The parent folder is made first because names such as aaa/3_1.aaa lie one level down.
        std::filesystem::create_directories(std::filesystem::path(doc(relative)).parent_path());
        ASSERT_TRUE(host::writeFileAtomically(doc(relative), bytes));
    }

    std::string track;
};

TEST_F(DocumentsReadBack, EveryFileAGameWritesReadsBack)
{
    EXPECT_EQ(randominput::documentProblems(), std::vector<std::string>{});
}

// One damaged or strange file among good ones: only it is named, with why.
TEST_F(DocumentsReadBack, AFileThatNoLongerReadsBackIsNamed)
{
    const std::vector<uint8_t> garbage{'n', 'o', 't', ' ', 'i', 't'};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string file;
        std::vector<uint8_t> bytes;
        std::string why;
    };
    std::vector<uint8_t> badTrack;
    {
        ScopedReleasePool pool;
        // The added line is encrypted by the game's own writer, so the file decrypts well and
        // fails only at the track builder, a later stage than the garbage in 3_1. Its bytes are
        // kept and the file removed, so that it is present only during its own case.
        ASSERT_TRUE(EncryptedFileManager::writeStringToEncryptedFile(track + "point,-100,0\n", "3_4"));
        ASSERT_TRUE(host::readFile(aaa("3_4"), badTrack));
        std::filesystem::remove(aaa("3_4"));
    }
    const std::vector<Case> cases = {
        {"prog", garbage, "the progress does not read back"},
        {"stats.plist", garbage, "not a property-list dictionary"},
        {"computer_1_2_9", recording(3, nan), "the recording does not read back"},
        {"aaa/3_1.aaa", garbage, "the track does not decrypt"},
        {"aaa/3_4.aaa", badTrack, "the track builder refuses line"},
        {"options.plist.damaged-20261215T000000Z", garbage, "set aside as damaged"},
        {"notes.txt", garbage, "not a file the game writes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> before = [&] {
            std::vector<uint8_t> bytes;
            host::readFile(doc(c.file), bytes);
            return bytes;
        }();
        // An absent file and an empty one both leave before empty, so this flag decides whether
        // the case ends by writing the old bytes back or by removing the file.
        const bool existed = std::filesystem::exists(doc(c.file));
        write(c.file, c.bytes);
        const std::vector<std::string> problems = randominput::documentProblems();
        // Exactly one problem means that the good files around the damaged one are still accepted.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].rfind(c.file + ": ", 0), 0u) << problems[0];
        EXPECT_NE(problems[0].find(c.why), std::string::npos) << problems[0];
        if (existed) write(c.file, before);
        else std::filesystem::remove(doc(c.file));
    }
    EXPECT_EQ(randominput::documentProblems(), std::vector<std::string>{});
}

// Links that lead round in a loop (one to itself, two to each other, one
// under a game file's name) are named with why; the rest is still read.
TEST_F(DocumentsReadBack, LinkLoopsAreNamedAndTheRestIsRead)
{
    // A link's target is taken relative to the folder the link lies in, so each of these leads to
    // itself or to its partner and never to a real file.
    std::filesystem::create_symlink("self", doc("self"));
    std::filesystem::create_symlink("b", doc("a"));
    std::filesystem::create_symlink("a", doc("b"));
    std::filesystem::create_directories(doc("aaa"));
    std::filesystem::create_symlink("3_2.aaa", aaa("3_2"));
    // A link cannot be made under a name that exists, so the good file goes first.
    std::filesystem::remove(doc("stats.plist"));
    std::filesystem::create_symlink("stats.plist", doc("stats.plist"));

    std::vector<std::string> problems = randominput::documentProblems();
    // Folder order is not fixed, so the lines are sorted before they are matched by position. "a:
    // " comes before "aaa/" because a colon sorts before a letter.
    std::sort(problems.begin(), problems.end());
    ASSERT_EQ(problems.size(), 5u);
    const char* const named[] = {"a", "aaa/3_2.aaa", "b", "self", "stats.plist"};
    for (std::size_t i = 0; i < problems.size(); ++i) {
        EXPECT_EQ(problems[i].rfind(std::string(named[i]) + ": cannot be read: ", 0), 0u) << problems[i];
        EXPECT_NE(problems[i].find("symbolic links"), std::string::npos) << problems[i];
    }
}

}  // namespace
