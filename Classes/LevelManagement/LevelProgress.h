#pragma once

#include "Object.h"
#include "RefPtr.h"

#include <cstdint>

class PlistArray;
class PlistDictionary;

// Which shipped tracks the player has completed, in the encrypted progress
// file "prog" in the documents folder ("%d_%d" of terrain and level -> 1),
// and which custom-track slots hold a saved track.
class LevelProgress : public Object {
public:
    // Autoreleased; the "LevelStructure" section of the shared application
    // delegate's configuration.
    static LevelProgress* create();

    // From the shared delegate's "LevelStructure" section.
    bool init();
    // From the given section (may be nullptr: no terrains). Reads "prog"; when
    // that yields nothing, starts an empty one. A "prog" that exists but
    // cannot be decrypted or parsed is moved aside first, with its bytes.
    bool initWithLevelStructure(PlistDictionary* levelStructure);

    // True when "prog" held at least one entry.
    bool readProgressFile();
    void createNewProgressFile();
    // False (logged) when the write fails.
    bool writeProgressFile();
    // Marks the track completed and writes the file at once.
    void updateProgressForLevel(unsigned level, unsigned terrain);
    // The number of tracks completed in a row from track 0: the highest track
    // open to play. A terrain beyond "levelsPerTerrain" has 0 tracks.
    unsigned getHighestLevelAvailableForTerrain(unsigned terrain) const;
    // Slot -> slot for every slot of the terrain's count whose custom track
    // (terrain 3) is saved; the argument only selects the count. The keys are
    // the slot numbers written in decimal (property-list keys are text), the
    // values the numbers. Autoreleased.
    PlistDictionary* getAvailableLevelsForTerrain(unsigned terrain) const;
    bool isCustomLevelAvailableToPlay(unsigned slot) const;

    PlistDictionary* levelProgress() const { return levelProgress_; }
    void setLevelProgress(PlistDictionary* progress);
    PlistArray* levelCountPerTerrain() const { return levelCountPerTerrain_; }
    void setLevelCountPerTerrain(PlistArray* counts);
    uint32_t terrainCount() const { return terrainCount_; }

private:
    unsigned levelCount(unsigned terrain) const;

    RefPtr<PlistDictionary> levelProgress_;
    uint32_t terrainCount_ = 0;
    RefPtr<PlistArray> levelCountPerTerrain_;
};
