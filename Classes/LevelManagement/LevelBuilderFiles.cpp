#include "LevelBuilder.h"

#include "CCFileUtils.h"
#include "EncryptedFileManager.h"
#include "HostFiles.h"
#include "GameConfiguration.h"
#include "Log.h"
#include "PlistArray.h"
#include "SelectLevelNode.h"
#include "Support/GameAppDelegate.h"

// The builder's side that reaches files and the track selection.

bool LevelBuilder::initGameLevelWithLevelVertices(LevelVertices* store, LevelContainer* container)
{
    if (!initWithLevelVertices(store, container, false))
        return false;
    loadLevelForGamePlay();
    return true;
}

bool LevelBuilder::initTrackSelectionMapWithLevelVertices(LevelVertices* store, LevelContainer* container)
{
    if (!initWithLevelVertices(store, container, true))
        return false;
    loadLevelForTrackSelectionMap();
    return true;
}

bool LevelBuilder::initToOnlyGenerateEncryptedLevelScripts()
{
    if (!CCNode::init())
        return false;
    encryptAllLevelScripts();
    return true;
}

// Both sequences read the selected track once; the map build differs in
// what its passes place (isOnlyCreatingMap), not in how it reads.
void LevelBuilder::loadLevelForGamePlay()
{
    const std::string name = levelScriptFileName();
    // The track as the finish board and the leaderboards name it.
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    PlistArray* names = cfgArray(app ? app->levelStructureConfig() : nullptr, "terrainNames");
    const unsigned terrain = SelectLevelNode::getTerrainNumber();
    setStartSignText(stringWithFormat("Track %u", SelectLevelNode::getLevelNumber() + 1),
                     names && terrain < names->count() ? names->stringAtIndex(terrain) : "");
    loadLevelWithScript(name, loadLevelScriptText(name));
}

void LevelBuilder::loadLevelForTrackSelectionMap() { loadLevelForGamePlay(); }


std::string LevelBuilder::levelScriptFileName()
{
    const unsigned terrain = SelectLevelNode::getTerrainNumber();
    const unsigned level = SelectLevelNode::getLevelNumber();
    // Level numbers from 100 name the track received from the other player,
    // stored as "tmp_0"; the selection keeps the real number.
    if (level >= 100) {
        SelectLevelNode::setLevel(level - 100);
        loadTempTrackFile_ = true;
    }
    if (loadTempTrackFile_)
        return "tmp_0";
    return stringWithFormat("%u_%u", terrain, level);
}

std::optional<std::string> LevelBuilder::loadLevelScriptText(const std::string& fileName)
{
    // A plain file in the documents folder overrides the others, so a
    // developer can try a changed track without rebuilding the bundle.
    if (auto text = EncryptedFileManager::loadTextFileFromDocumentsDirectoryWithFileName(fileName))
        return text;
    if (auto text = EncryptedFileManager::loadEncryptedFileFromDocumentsWithFileName(fileName))
        return text;
    if (auto text = EncryptedFileManager::loadTextFileFromResourceBundleWithFileName(fileName))
        return text;
    return EncryptedFileManager::loadEncryptedFileWithFileName(fileName);
}

bool LevelBuilder::canRaceTrack(const std::string& fileName, std::string& reason)
{
    const std::optional<std::string> text = loadLevelScriptText(fileName);
    if (!text) {
        reason = "the file is missing or does not decrypt";
        return false;
    }
    if (text->size() > LevelScriptLimits::kMaxScriptBytes) {
        reason = stringWithFormat("%zu bytes is over the %zu-byte cap", text->size(), LevelScriptLimits::kMaxScriptBytes);
        return false;
    }
    LevelScriptReader::Cursor cursor(*text);
    LevelScriptReader::Line line;
    LevelScriptReader::SegmentCommand segment;
    std::string why;
    bool shaped = false;
    while (!shaped && cursor.next(line))
        shaped = LevelScriptReader::readSegmentCommand(line, segment, why) == LevelScriptReader::SegmentRead::Read;
    if (!shaped) {
        reason = "no line of it makes a track";
        return false;
    }
    // The race draws its ground from the ground type's sheet.
    const std::string ground = groundTypeOfScript(*text);
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    PlistDictionary* type = cfgDict(cfgDict(app ? app->levelGroundConfig() : nullptr, "groundTypes"), ground);
    const std::string sheet = cfgString(type, "levelSpriteBaseFileName");
    if (sheet.empty() || !host::fileExists(CCFileUtils::fullPathFromRelativePath(sheet + ".png"))) {
        reason = ground.empty() ? std::string("it names no ground type")
                                : stringWithFormat("the game has no pictures for its ground type \"%s\"", ground.c_str());
        return false;
    }
    return true;
}

std::string LevelBuilder::groundTypeOfScript(std::string_view text)
{
    LevelScriptReader::Cursor cursor(text);
    LevelScriptReader::Line line;
    std::string ground;
    while (cursor.next(line))
        if (line.fields.size() >= 2 && line.fields[0] == "levelGroundType") ground = std::string(line.fields[1]);
    return ground;
}

void LevelBuilder::encryptAllLevelScripts()
{
    for (int terrain = 0; terrain <= 2; ++terrain) {
        for (int level = 0; level <= 9; ++level)
            EncryptedFileManager::generateEncryptedFileForFileName(stringWithFormat("%d_%d", terrain, level));
    }
    EncryptedFileManager::generateEncryptedFileForFileName("configuration.plist");
}
