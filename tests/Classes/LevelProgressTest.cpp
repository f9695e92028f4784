/*
 * Exercises how track progress is read at launch, updated, and written back to the encrypted file
 * prog. The fixture builds a structure of four terrains with ten tracks each, and launch() makes a
 * new LevelProgress from it, so a second launch() in a test plays the part of an app restart.
 * Tests either go through the object's own updates or plant files in the documents folder before
 * launching, then compare the object's answers, the file contents and the captured log. Files have
 * to be planted before launch(), because that is when the checks expect them to be picked up.
 */
#include "../game/GameTestSupport.h"
#include "EncryptedFileManager.h"
#include "LevelManagement/LevelProgress.h"
#include "Log.h"
#include "NSDataEncryptionAES.h"
#include "Plist.h"
#include "ProductSettings.h"

#include <gtest/gtest.h>

namespace {

using gametest::bytesOf;
using gametest::namesIn;
using gametest::readAll;
using gametest::writeAll;
using EFM = EncryptedFileManager;

// Holds the structure and the latest LevelProgress for one test. The tests change or clear
// structure_ before calling launch() to try other configurations.
class Progress : public gametest::FilesFixture {
protected:
    void SetUp() override
    {
        gametest::FilesFixture::SetUp();
        structure_ = PlistDictionary::dictionary();
        structure_->setInteger(4, "terrainCount");
        PlistArray* counts = PlistArray::array();
        for (int n : {10, 10, 10, 10}) counts->addInteger(n);
        structure_->setObject(counts, "levelsPerTerrain");
    }
    void TearDown() override
    {
        // Both references are dropped before the base fixture tears down, the reverse of the order
        // in SetUp.
        progress_ = nullptr;
        structure_ = nullptr;
        gametest::FilesFixture::TearDown();
    }
    // Creates a LevelProgress that knows nothing but structure_ and what is on disk. Assigning
    // progress_ gives up the previous object, so a pointer from an earlier call should not be used
    // after the next one.
    LevelProgress* launch()
    {
        progress_ = autoreleased(new LevelProgress);
        EXPECT_TRUE(progress_->initWithLevelStructure(structure_));
        return progress_;
    }
    PlistDictionary* progOnDisk() { return EFM::readEncryptedDictionaryFileName("prog", 0); }

    RefPtr<PlistDictionary> structure_;
    RefPtr<LevelProgress> progress_;
};

// The answer is the lowest track not yet completed, however many later ones are done: with 0, 1
// and 3 completed it is 2, and with 1 and 2 completed it is still 0. When all ten are completed it
// is 10, one past the last track index, so callers cannot take the result as a valid index.
TEST_F(Progress, HighestOpenTrackIsTheFirstGapFromTrackZero)
{
    struct Case {
        std::vector<unsigned> completed;
        unsigned highest;
    } cases[] = {{{}, 0}, {{0, 1, 3}, 2}, {{1, 2}, 0}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10}, {{0, 1, 2, 3, 4, 5, 6, 7, 8}, 9}};
    for (const auto& c : cases) {
        // Without this the tracks completed in the previous case would be read back by launch()
        // and raise the result.
        std::filesystem::remove(doc("prog"));
        LevelProgress* p = launch();
        for (unsigned level : c.completed) p->updateProgressForLevel(level, 1);
        EXPECT_EQ(p->getHighestLevelAvailableForTerrain(1), c.highest);
        // Progress in terrain 1 must not leak into its neighbour.
        EXPECT_EQ(p->getHighestLevelAvailableForTerrain(2), 0u);
        // Written at once: a relaunch reads the same.
        EXPECT_EQ(launch()->getHighestLevelAvailableForTerrain(1), c.highest);
    }
    // Keys are terrain first, then track, the reverse of the argument order of
    // updateProgressForLevel. The last case completes tracks 0 to 8, so track 3 of terrain 1 is
    // present.
    EXPECT_EQ(progOnDisk()->intForKey("1_3"), 1);
}

TEST_F(Progress, ATerrainBeyondTheCountsHasNoTracks)
{
    LevelProgress* p = launch();
    // Terrains are 0 to 3 here, so 4 is the first index past the end.
    EXPECT_EQ(p->getHighestLevelAvailableForTerrain(4), 0u);
    EXPECT_EQ(p->getHighestLevelAvailableForTerrain(1000000), 0u);
    EXPECT_EQ(p->getAvailableLevelsForTerrain(9)->count(), 0u);
    // No configuration at all: no terrains, nothing read out of bounds.
    structure_ = nullptr;
    // launch() also expects initialisation to succeed with a null structure.
    p = launch();
    EXPECT_EQ(p->terrainCount(), 0u);
    EXPECT_EQ(p->getHighestLevelAvailableForTerrain(0), 0u);
}

// A custom slot exists when a file named 3_ plus the slot number exists. With ten tracks per
// terrain, slot 12 is ignored although its file is there, and 1_2 belongs to another terrain. In
// the returned dictionary each slot number is both key and value, so key "5" holds 5.
TEST_F(Progress, CustomSlotsAreTheSavedTracks)
{
    ASSERT_TRUE(EFM::writeStringToEncryptedFile("a track", "3_0"));
    ASSERT_TRUE(EFM::writeStringToEncryptedFile("a track", "3_5"));
    ASSERT_TRUE(EFM::writeStringToEncryptedFile("beyond the count", "3_12"));
    ASSERT_TRUE(EFM::writeStringToEncryptedFile("another terrain", "1_2"));
    LevelProgress* p = launch();
    PlistDictionary* slots = p->getAvailableLevelsForTerrain(3);
    EXPECT_EQ(slots->allKeys(), (std::vector<std::string>{"0", "5"}));
    EXPECT_EQ(slots->intForKey("5"), 5);
    EXPECT_TRUE(p->isCustomLevelAvailableToPlay(0));
    EXPECT_TRUE(p->isCustomLevelAvailableToPlay(5));
    EXPECT_FALSE(p->isCustomLevelAvailableToPlay(4));
    EXPECT_FALSE(p->isCustomLevelAvailableToPlay(12));
}

TEST_F(Progress, MissingOrEmptyProgIsWrittenEmpty)
{
    launch();
    ASSERT_NE(progOnDisk(), nullptr);
    EXPECT_EQ(progOnDisk()->count(), 0u);
    // An empty one is rewritten as empty at the next launch.
    const auto before = readAll(doc("prog"));
    std::filesystem::remove(doc("prog"));
    writeAll(doc("prog"), before);
    LogCapture log;
    launch();
    // If the launch rewrites the file, this equality also relies on the same dictionary encrypting
    // to the same bytes each time.
    EXPECT_EQ(readAll(doc("prog")), before);
    // No second name means the empty file was not treated as damaged and moved aside.
    EXPECT_EQ(namesIn(docs), std::vector<std::string>{"prog"});
    EXPECT_FALSE(log.contains("damaged"));
}

// Two kinds of damage: an encrypted property list missing its last five bytes, and a file that is
// encrypted with the right key but whose plain text is not a property list. Both must leave a
// fresh empty prog and a renamed copy with the original bytes, so the player's data can still be
// looked at.
TEST_F(Progress, ADamagedProgIsMovedAsideNotWiped)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"cut short", [] {
             auto b = AES256EncryptWithKey(bytesOf("<plist><dict><key>0_0</key><integer>1</integer></dict></plist>"),
                                           product::kFileKey).value();
             b.resize(b.size() - 5);
             return b;
         }()},
        {"decrypts to junk", AES256EncryptWithKey(bytesOf("not a property list"), product::kFileKey).value()},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(docs);
        std::filesystem::create_directories(docs);
        writeAll(doc("prog"), c.bytes);
        LogCapture log;
        LevelProgress* p = launch();
        EXPECT_EQ(p->levelProgress()->count(), 0u) << c.what;
        const auto names = namesIn(docs);
        // An assertion that stops the test, since names[1] is read below.
        ASSERT_EQ(names.size(), 2u) << c.what;
        EXPECT_EQ(names[0], "prog");
        // rfind with position 0 can match only at the start, so this is a prefix test; the rest of
        // the name is left open.
        EXPECT_EQ(names[1].rfind("prog.damaged-", 0), 0u);
        EXPECT_EQ(readAll(doc(names[1])), c.bytes) << c.what;
        EXPECT_EQ(progOnDisk()->count(), 0u);
        EXPECT_TRUE(log.contains("prog is damaged")) << c.what;
    }
}

TEST_F(Progress, AFailedWriteIsLogged)
{
    // Launching before writes are made to fail puts an empty prog on disk, which the last check
    // then finds unchanged.
    LevelProgress* p = launch();
    host::setAtomicWritesFailForTesting(true);
    LogCapture log;
    p->updateProgressForLevel(0, 0);
    host::setAtomicWritesFailForTesting(false);
    EXPECT_TRUE(log.contains("progress: cannot write prog"));
    // The update is kept in memory although it could not be saved: track 0 counts as completed, so
    // track 1 is open.
    EXPECT_EQ(p->getHighestLevelAvailableForTerrain(0), 1u);
    EXPECT_EQ(progOnDisk()->count(), 0u);
}

TEST_F(Progress, AbsurdTrackCountsAreHeld)
{
    // The value fits an unsigned 32-bit integer but not a signed one, so the log check also shows
    // that it is reported without turning negative.
    structure_->arrayForKey("levelsPerTerrain")->replaceObjectAtIndex(0, PlistValue::valueWithInteger(4000000000));
    LogCapture log;
    LevelProgress* p = launch();
    EXPECT_EQ(p->getHighestLevelAvailableForTerrain(0), 0u);
    EXPECT_EQ(p->levelCountPerTerrain()->unsignedIntAtIndex(0), 1000u);
    EXPECT_TRUE(log.contains("terrain 0 has 4000000000 tracks; held to 1000"));
}

}  // namespace
