/*
 * Keeps a dictionary with one entry per completed track and saves all of it to an encrypted file
 * at every update. Initialization takes the track counts from the configuration first, then loads
 * the saved entries or starts an empty dictionary. Progress queries walk a terrain's count and
 * test the dictionary for each key. Custom tracks are found another way: by whether an encrypted
 * file exists for the slot.
 */
#include "LevelProgress.h"

#include "EncryptedFileManager.h"
#include "GameConfiguration.h"
#include "Log.h"
#include "Plist.h"
#include "Support/GameAppDelegate.h"

namespace {

const char* const kProgressFile = "prog";
constexpr unsigned kCustomTerrain = 3;
// A terrain's track count comes from a file the player can edit; more tracks
// than any level picker shows are held to this.
constexpr unsigned kMaxLevelsPerTerrain = 1000;

// Terrain comes first: track 4 of terrain 1 is "1_4". The same text is a progress key and the file
// name of a saved custom track, so a change of format would lose sight of both.
std::string levelKey(unsigned terrain, unsigned level) { return stringWithFormat("%u_%u", terrain, level); }

}  // namespace

LevelProgress* LevelProgress::create()
{
    // In the pool before init, which may fail an assertion.
    auto* progress = autoreleased(new LevelProgress);
    return progress->init() ? progress : nullptr;
}

bool LevelProgress::init()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return initWithLevelStructure(app ? app->levelStructureConfig() : nullptr);
}

bool LevelProgress::initWithLevelStructure(PlistDictionary* levelStructure)
{
    terrainCount_ = unsigned(cfgBounded(levelStructure, configrange::kTerrainCount));
    levelCountPerTerrain_ = PlistArray::array();
    if (PlistArray* counts = cfgArray(levelStructure, "levelsPerTerrain"))
        for (std::size_t i = 0; i < counts->count(); ++i) {
            unsigned count = counts->unsignedIntAtIndex(i);
            if (count > kMaxLevelsPerTerrain) {
                CCLog("progress: terrain %zu has %u tracks; held to %u", i, count, kMaxLevelsPerTerrain);
                count = kMaxLevelsPerTerrain;
            }
            levelCountPerTerrain_->addInteger(count);
        }
    if (!readProgressFile()) {
        // Missing or empty starts afresh; a file that is there but unreadable
        // holds the player's progress, so it is kept aside first.
        if (EncryptedFileManager::doesFileExistInDocuments(kProgressFile) && !levelProgress_)
            EncryptedFileManager::moveDamagedFileAside(kProgressFile);
        // Replaces the dictionary and writes "prog" at once, so the move above has to come first.
        createNewProgressFile();
    }
    // A failed write does not fail the initialization: the entries stay in memory, and the next
    // update writes the whole dictionary again.
    return true;
}

bool LevelProgress::readProgressFile()
{
    // A null result is kept: it is how initWithLevelStructure tells an unreadable file from one
    // without entries.
    levelProgress_ = EncryptedFileManager::readEncryptedDictionaryFileName(kProgressFile, 0);
    return levelProgress_ && levelProgress_->count() > 0;
}

void LevelProgress::createNewProgressFile()
{
    levelProgress_ = PlistDictionary::dictionary();
    writeProgressFile();
}

bool LevelProgress::writeProgressFile()
{
    if (EncryptedFileManager::writeDictionaryToEncryptedFile(levelProgress_, kProgressFile)) return true;
    CCLog("progress: cannot write %s", kProgressFile);
    return false;
}

void LevelProgress::updateProgressForLevel(unsigned level, unsigned terrain)
{
    if (!levelProgress_) levelProgress_ = PlistDictionary::dictionary();
    // The key takes terrain before level, the reverse of this method's parameters.
    levelProgress_->setInteger(1, levelKey(terrain, level));
    writeProgressFile();
}

unsigned LevelProgress::levelCount(unsigned terrain) const
{
    if (!levelCountPerTerrain_ || terrain >= levelCountPerTerrain_->count()) return 0;
    return levelCountPerTerrain_->unsignedIntAtIndex(terrain);
}

unsigned LevelProgress::getHighestLevelAvailableForTerrain(unsigned terrain) const
{
    const unsigned count = levelCount(terrain);
    // Stops at the first gap: with tracks 0, 1 and 3 completed out of 5 the result is 2. With all
    // 5 completed it is 5, one past the last track's index.
    for (unsigned level = 0; level < count; ++level)
        if (!levelProgress_ || !levelProgress_->hasKey(levelKey(terrain, level))) return level;
    return count;
}

PlistDictionary* LevelProgress::getAvailableLevelsForTerrain(unsigned terrain) const
{
    PlistDictionary* available = PlistDictionary::dictionary();
    const unsigned count = levelCount(terrain);
    for (unsigned slot = 0; slot < count; ++slot) {
        if (EncryptedFileManager::doesEncryptedFileExistInDocuments(levelKey(kCustomTerrain, slot)))
            available->setInteger(slot, std::to_string(slot));
    }
    return available;
}

bool LevelProgress::isCustomLevelAvailableToPlay(unsigned slot) const
{
    // A slot at or beyond terrain 3's configured count is unavailable even when its file exists.
    return getAvailableLevelsForTerrain(kCustomTerrain)->hasKey(std::to_string(slot));
}

void LevelProgress::setLevelProgress(PlistDictionary* progress) { levelProgress_ = progress; }
void LevelProgress::setLevelCountPerTerrain(PlistArray* counts) { levelCountPerTerrain_ = counts; }
