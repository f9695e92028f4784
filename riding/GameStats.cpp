/*
 * Keeps the finish and failure counts and the reviewed version in one dictionary, stats_, backed
 * by a plist in the documents folder. init makes sure a file is there before loading it, and each
 * count or review answer changes the dictionary first and then writes all of it out. A failed
 * write is logged and leaves the new values in memory, so counting goes on.
 */
#include "GameStats.h"

#include "EncryptedFileManager.h"
#include "GameConfiguration.h"
#include "HostFiles.h"
#include "Log.h"
#include "Plist.h"
#include "Support/GameAppDelegate.h"

namespace {

const char* const kStatsFile = "stats.plist";
const char* const kCompleteKey = "completeTrackCount";
const char* const kFailedKey = "failedTrackCount";
const char* const kReviewedKey = "reviewedVersionString";

PlistDictionary* startingStats()
{
    PlistDictionary* stats = PlistDictionary::dictionary();
    stats->setInteger(0, kCompleteKey);
    stats->setInteger(0, kFailedKey);
    stats->setString("0", kReviewedKey);
    return stats;
}

}  // namespace

GameStats* GameStats::create()
{
    // In the pool before init, which may fail an assertion.
    auto* stats = autoreleased(new GameStats);
    return stats->init() ? stats : nullptr;
}

bool GameStats::init()
{
    gameAppDelegate_ = GameAppDelegate::sharedAppDelegate();
    writableStatsPath_ = host::joinPath(host::documentsPath(), kStatsFile);
    createEditableCopyOfOptionsConfigIfNeeded();
    loadSavedValues();
    return true;
}

void GameStats::createEditableCopyOfOptionsConfigIfNeeded()
{
    if (EncryptedFileManager::doesFileExistInDocuments(kStatsFile)) {
        // A file that loads is left alone. One that doesn't is replaced only once it has been
        // moved aside or is gone; if it is still in place, returning here keeps its bytes from
        // being overwritten.
        if (EncryptedFileManager::loadPlistFromDocuments(kStatsFile)) return;
        // One over its size cap was moved aside by the read.
        if (!EncryptedFileManager::moveDamagedFileAside(kStatsFile) &&
            EncryptedFileManager::doesFileExistInDocuments(kStatsFile))
            return;
    }
    stats_ = startingStats();
    writeStatsToFile();
}

void GameStats::loadSavedValues()
{
    stats_ = EncryptedFileManager::loadPlistFromDocuments(kStatsFile);
    // Unreadable even now (the file could not be moved aside or written):
    // count in memory from the starting values.
    if (!stats_) stats_ = startingStats();
}

bool GameStats::writeStatsToFile()
{
    auto data = EncryptedFileManager::dictionaryToData(stats_);
    if (data && EncryptedFileManager::writeData(*data, kStatsFile)) return true;
    CCLog("statistics: cannot write %s", kStatsFile);
    return false;
}

void GameStats::increment(const char* key)
{
    // At 4294967295 the sum wraps to 0, which shouldPromptForReview turns down by its check for a
    // count above 0.
    stats_->setInteger(uint32_t(cfgUnsigned(stats_, key) + 1), key);
    writeStatsToFile();
}

void GameStats::incrementCompletedLevels() { increment(kCompleteKey); }
void GameStats::incrementFailedLevels() { increment(kFailedKey); }
uint32_t GameStats::getCompleteLevelCount() const { return cfgUnsigned(stats_, kCompleteKey); }
uint32_t GameStats::getFailedLevelCount() const { return cfgUnsigned(stats_, kFailedKey); }

std::string GameStats::currentAppVersion() const
{
    return gameAppDelegate_ ? gameAppDelegate_->appVersionString() : std::string();
}

bool GameStats::isTheCurrentAppVersionReviewed() const
{
    return cfgString(stats_, kReviewedKey) == currentAppVersion();
}

void GameStats::setCurrentAppVersionToReviewed()
{
    stats_->setString(currentAppVersion(), kReviewedKey);
    writeStatsToFile();
}

bool GameStats::shouldPromptForReview()
{
    // The finish is counted before the version check, so finishes add up even after an answer.
    // With an unreviewed version, counts 8 and 16 return true and 9 to 15 false.
    incrementCompletedLevels();
    if (isTheCurrentAppVersionReviewed()) return false;
    const uint32_t count = getCompleteLevelCount();
    return count > 0 && count % 8 == 0;
}

// Null becomes the starting values, because increment uses stats_ unchecked. Nothing is written
// until the next change.
void GameStats::setStats(PlistDictionary* stats) { stats_ = stats ? stats : startingStats(); }
