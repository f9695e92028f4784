#pragma once

#include "Object.h"
#include "RefPtr.h"

#include <cstdint>
#include <string>

class GameAppDelegate;
class PlistDictionary;

// The statistics file "stats.plist" in the documents folder: the completed
// tracks counted by the review check, the failed runs, and the application
// version the player last rated or declined to rate. Always written whole.
class GameStats : public Object {
public:
    // Autoreleased, initialised.
    static GameStats* create();

    bool init();
    // A new file with the starting values when there is none; a file that is
    // there but does not parse is moved aside (bytes intact) and replaced.
    void createEditableCopyOfOptionsConfigIfNeeded();
    void loadSavedValues();
    bool writeStatsToFile();

    void incrementCompletedLevels();
    void incrementFailedLevels();
    uint32_t getCompleteLevelCount() const;
    uint32_t getFailedLevelCount() const;
    bool isTheCurrentAppVersionReviewed() const;
    // Marks the current version reviewed and writes the file at once, so
    // quitting cannot lose the player's answer.
    void setCurrentAppVersionToReviewed();
    // Counts a completion (and writes it); true when the new count is a
    // positive multiple of 8 and this version is not marked reviewed.
    bool shouldPromptForReview();

    PlistDictionary* stats() const { return stats_; }
    void setStats(PlistDictionary* stats);
    const std::string& writableStatsPath() const { return writableStatsPath_; }
    void setWritableStatsPath(const std::string& path) { writableStatsPath_ = path; }

private:
    std::string currentAppVersion() const;
    void increment(const char* key);

    RefPtr<PlistDictionary> stats_;
    std::string writableStatsPath_;
    GameAppDelegate* gameAppDelegate_ = nullptr;  // not retained
};
