/*
 * Checks the ride statistics through the property list they leave in a temporary documents folder.
 * Each case starts a GameStats with relaunch(), drives it, then compares its getters with
 * onDisk(), which parses the file anew, so memory and disk are judged separately. The application
 * delegate supplies the version string that the review mark is compared with, so it must be in
 * place before a GameStats is asked about reviews. The later cases start from a damaged or
 * oversized file, or make the write fail, and expect counting to go on.
 */
#include "../game/GameTestSupport.h"
#include "GameStats.h"
#include "Log.h"
#include "Plist.h"
#include "Support/GameAppDelegate.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using gametest::bytesOf;
using gametest::namesIn;
using gametest::readAll;
using gametest::writeAll;

// Statistics against a fresh documents folder, with an application delegate
// that reports the application's version.
class Statistics : public gametest::FilesFixture {
protected:
    void SetUp() override
    {
        gametest::FilesFixture::SetUp();
        app_ = new GameAppDelegate;
        app_->setAppVersionString("1.0");
        host::setApplicationDelegate(app_);
    }
    void TearDown() override
    {
        // The statistics go before the delegate. The release gives up the reference that `new`
        // made in SetUp, and the next check fails if that did not also clear the host's delegate
        // pointer.
        stats_ = nullptr;
        app_->release();
        EXPECT_EQ(host::applicationDelegate(), nullptr);
        gametest::FilesFixture::TearDown();
    }
    // A launch: a new GameStats reads the file.
    GameStats* relaunch()
    {
        // The assignment drops the fixture's reference to the previous GameStats, so a raw pointer
        // from an earlier relaunch() must be replaced with the new one, not used again.
        stats_ = GameStats::create();
        return stats_;
    }
    PlistDictionary* onDisk() { return host::readPlistDictionaryFile(doc("stats.plist")); }

    GameAppDelegate* app_ = nullptr;
    RefPtr<GameStats> stats_;
};

TEST_F(Statistics, ANewFileHoldsTheStartingValues)
{
    GameStats* stats = relaunch();
    EXPECT_EQ(stats->writableStatsPath(), doc("stats.plist"));
    PlistDictionary* file = onDisk();
    ASSERT_NE(file, nullptr);
    // The vector comparison fixes the order of the keys as well as their names, and fails on an
    // extra key.
    EXPECT_EQ(file->allKeys(), (std::vector<std::string>{"completeTrackCount", "failedTrackCount", "reviewedVersionString"}));
    EXPECT_EQ(file->objectForKey("completeTrackCount")->type(), PlistValue::Type::Integer);
    EXPECT_EQ(file->intForKey("completeTrackCount"), 0);
    EXPECT_EQ(file->intForKey("failedTrackCount"), 0);
    EXPECT_EQ(file->objectForKey("reviewedVersionString")->type(), PlistValue::Type::String);
    EXPECT_EQ(file->stringForKey("reviewedVersionString"), "0");
    EXPECT_FALSE(stats->isTheCurrentAppVersionReviewed());
    // A second launch reads it unchanged.
    const auto bytes = readAll(doc("stats.plist"));
    relaunch();
    EXPECT_EQ(readAll(doc("stats.plist")), bytes);
}

TEST_F(Statistics, IncrementsAreWrittenAtOnce)
{
    GameStats* stats = relaunch();
    stats->incrementCompletedLevels();
    stats->incrementCompletedLevels();
    stats->incrementFailedLevels();
    EXPECT_EQ(onDisk()->intForKey("completeTrackCount"), 2);
    EXPECT_EQ(onDisk()->intForKey("failedTrackCount"), 1);
    stats = relaunch();
    EXPECT_EQ(stats->getCompleteLevelCount(), 2u);
    EXPECT_EQ(stats->getFailedLevelCount(), 1u);
}

TEST_F(Statistics, PromptOnEveryEighthCountedFinishUntilReviewed)
{
    GameStats* stats = relaunch();
    std::vector<unsigned> prompts;
    // Each call counts one finish itself, so the loop leaves the completed count at 24.
    for (unsigned finish = 1; finish <= 24; ++finish)
        if (stats->shouldPromptForReview()) prompts.push_back(finish);
    EXPECT_EQ(prompts, (std::vector<unsigned>{8, 16, 24}));

    // "No Thanks": the mark is on disk at once and survives a relaunch.
    stats->setCurrentAppVersionToReviewed();
    EXPECT_EQ(onDisk()->stringForKey("reviewedVersionString"), "1.0");
    stats = relaunch();
    EXPECT_TRUE(stats->isTheCurrentAppVersionReviewed());
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(stats->shouldPromptForReview());
    EXPECT_EQ(stats->getCompleteLevelCount(), 32u);  // still counted

    // A new version asks again at the next multiple of 8.
    app_->setAppVersionString("1.1");
    // The count stands at 32: seven calls take it to 39 without a prompt, and the eighth reaches
    // 40, a multiple of 8. There is no relaunch in between, so the running object has to notice
    // the new version.
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(stats->shouldPromptForReview());
    EXPECT_TRUE(stats->shouldPromptForReview());
}

TEST_F(Statistics, ADamagedFileIsMovedAsideAndStartedAgain)
{
    // The text stops after a key, with the dictionary and list still open, so it cannot parse.
    const auto junk = bytesOf("<plist><dict><key>completeTrackCount</key>");
    writeAll(doc("stats.plist"), junk);
    LogCapture log;
    GameStats* stats = relaunch();
    const auto names = namesIn(docs);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "stats.plist");
    // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
    // rest of the name free.
    EXPECT_EQ(names[1].rfind("stats.plist.damaged-", 0), 0u);
    EXPECT_EQ(readAll(doc(names[1])), junk);
    EXPECT_TRUE(log.contains("stats.plist is damaged"));
    EXPECT_EQ(onDisk()->stringForKey("reviewedVersionString"), "0");
    stats->incrementCompletedLevels();
    EXPECT_EQ(onDisk()->intForKey("completeTrackCount"), 1);
}

// A file over its size cap is moved aside unread (one line) and started
// again, as a damaged one is.
TEST_F(Statistics, AFileOverItsCapIsMovedAsideUnreadAndStartedAgain)
{
    writeAll(doc("stats.plist"), bytesOf("<plist>"));
    // Growing the file pads it with zero bytes to 1048577, one byte over the cap of 1048576.
    std::filesystem::resize_file(doc("stats.plist"), (1u << 20) + 1);
    LogCapture log;
    GameStats* stats = relaunch();
    const auto names = namesIn(docs);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "stats.plist");
    EXPECT_EQ(std::filesystem::file_size(doc(names[1])), (1u << 20) + 1);
    ASSERT_EQ(log.lines().size(), 1u) << testing::PrintToString(log.lines());
    EXPECT_NE(log.lines()[0].find("stats.plist is 1048577 bytes, over the 1048576-byte cap; kept as " + names[1]),
              std::string::npos);
    EXPECT_EQ(onDisk()->stringForKey("reviewedVersionString"), "0");
    stats->incrementCompletedLevels();
    EXPECT_EQ(onDisk()->intForKey("completeTrackCount"), 1);
}

TEST_F(Statistics, AFailedWriteKeepsCountingInMemory)
{
    GameStats* stats = relaunch();
    host::setAtomicWritesFailForTesting(true);
    LogCapture log;
    stats->incrementCompletedLevels();
    // The switch is turned off before the checks so that it does not stay on for later cases.
    host::setAtomicWritesFailForTesting(false);
    EXPECT_EQ(stats->getCompleteLevelCount(), 1u);
    // The file still has the 0 written at launch, while the object in memory has counted 1.
    EXPECT_EQ(onDisk()->intForKey("completeTrackCount"), 0);
    EXPECT_TRUE(log.contains("statistics: cannot write stats.plist"));
}

}  // namespace
