// Custom tracks as level scripts: a fixed header and the lines of every
// committed segment, saved encrypted into one of ten slots and read back
// into the builder, which rebuilds the segments from the lines. A race on
// the slot reads the same file through the level-script parser.

#include "LevelStaticObjects.h"

#include "EncryptedFileManager.h"
#include "LevelScriptReader.h"
#include "LevelVertices.h"
#include "Log.h"
#include "PlistArray.h"

#include <cmath>
#include <cstdlib>

namespace {

// Keeps a text copy of the track under construction beside its geometry. A segment's values go
// into the segment members first, updateTrackConfigFileDataArray turns them into script lines in
// customLevelCommands_, and saving joins that list into the slot's file. Loading empties the
// chain, then passes the accepted lines through the same members and the same line writer before
// building their geometry, so a loaded track can be edited and saved again. isLoadingTrackconfig_
// tells the line writer which case it is in and has to stay set for the whole reading loop.
constexpr unsigned kSlotCount = 10;
constexpr unsigned kCustomTerrain = 3;
// A committed segment is followed by a sign with this chance.
constexpr double kSignChance = 0.04;

// Callers test this before touching a file or the chain, so a refused slot changes nothing. `what`
// is only the word for the log.
bool slotInRange(unsigned slot, const char* what)
{
    if (slot < kSlotCount) return true;
    CCLog("custom track: %s of slot %u refused (slots are 0 to %u)", what, slot, kSlotCount - 1);
    return false;
}

}  // namespace

// All the header lines are one string and become a single entry of the command list. It ends
// without a newline because saving puts one between entries.
const std::string& LevelStaticObjects::customTrackHeader()
{
    static const std::string header = "levelGroundType,dirt\n"
                                      "bgImage1,\n"
                                      "bgImage1VertScale,0.5\n"
                                      "bgImage1VertPos,-12000\n"
                                      "bgImage1Z,-20000\n"
                                      "bgImage1_r,155\n"
                                      "bgImage1_g,155\n"
                                      "bgImage1_b,175\n"
                                      "bgImage1_a,255\n"
                                      "bgImage2,tropicalBackground.png\n"
                                      "bgImage2VertScale,5\n"
                                      "bgImage2VertPos,-80000\n"
                                      "bgImage2Z,-25000\n"
                                      "bgImage2_r,155\n"
                                      "bgImage2_g,155\n"
                                      "bgImage2_b,200\n"
                                      "bgImage2_a,255";
    return header;
}

// Slot 4 gives "3_4". Saving and loading both take the name from here, and the recordings deleted
// after a save end in the same two numbers.
std::string LevelStaticObjects::customTrackName(unsigned slot)
{
    return stringWithFormat("%u_%u", kCustomTerrain, slot);
}

// The pending segment's lines. While editing a straight and a jump start
// with the flat run the builder puts before them (and a jump ends with one);
// read back, each of those runs is a straight of its own.
void LevelStaticObjects::updateTrackConfigFileDataArray()
{
    if (!customLevelCommands_) customLevelCommands_ = PlistArray::array();
    if (!lastCustomTrackCommandIndex_) lastCustomTrackCommandIndex_ = PlistArray::array();
    PlistArray* lines = customLevelCommands_;
    // A hill's count and frequency are derived only while editing: length 1000 with 2 hills gives
    // 20 segments and a frequency of 20 * 0.5 / 2 = 5. While loading, both were already set from
    // the file and must not be recomputed from a length the hill line doesn't carry. A hill count
    // of 0 becomes 1 to keep the division valid.
    if (segmentType_ == 2 && !isLoadingTrackconfig_) {
        if (hillCount_ == 0) hillCount_ = 1;
        segmentCount_ = std::floor(segmentLength_ / 50);
        frequency_ = segmentCount_ * 0.5f / hillCount_;
    }
    // Remembers the index of the last line before this segment: 0 when only the header is there,
    // -1 for an empty list, hence the signed cast before subtracting.
    lastCustomTrackCommandIndex_->addInteger(static_cast<std::int64_t>(lines->count()) - 1);
    const float L = segmentLength_, H = segmentHeight_;
    switch (segmentType_) {
    case 0:
        // An edited straight of 500 by 100 writes "point,100,0" and then "point,500,100". Reading
        // these back makes two straights, so writing the flat run again while loading would
        // lengthen the track with every load and save.
        if (!isLoadingTrackconfig_) lines->addString("point,100,0");
        lines->addString(stringWithFormat("point,%.0f,%.0f", L, H));
        lines->addString("trees,800");
        break;
    case 1:
        if (!isLoadingTrackconfig_) lines->addString("point,100,0");
        lines->addString(stringWithFormat("smoothJump,%.0f,%.0f", L, H));
        lines->addString("trees,800");
        if (!isLoadingTrackconfig_) lines->addString("point,100,0");
        break;
    case 2:
        lines->addString(stringWithFormat("hillSegments,%.0f,0,%.0f~%.0f,0~0,0~0,0~0,0~0,0~0,0~0,0~0",
                                          static_cast<double>(segmentCount_), static_cast<double>(H),
                                          static_cast<double>(frequency_)));
        lines->addString("trees,800");
        break;
    default:
        break;
    }
    // random() stays below 2^31, so the quotient is below 1 and about one call in 25 passes. The
    // draw is made while loading too, so a loaded track gets its signs anew.
    if (static_cast<double>(random()) / 2147483648.0 > 1.0 - kSignChance) lines->addString("sign,1,0,-100,6,6");
}

bool LevelStaticObjects::saveCustomTrackWithLevelNumber(unsigned slot)
{
    if (!slotInRange(slot, "save")) return false;
    std::string text;
    if (PlistArray* lines = customLevelCommands_) {
        for (std::size_t i = 0; i < lines->count(); ++i) {
            if (i) text += '\n';
            text += lines->stringAtIndex(i);
        }
    }
    const std::string name = customTrackName(slot);
    // A failed write returns here, before the saved flag is set and the recordings are deleted.
    if (!EncryptedFileManager::writeStringToEncryptedFile(text, name)) {
        CCLog("custom track: slot %u could not be written", slot);
        return false;
    }
    isCustomTrackSavedSinceLastEdit_ = true;
    // The rivals and the ghost raced the track this slot held before.
    for (const char* recording : {"OPTI0_%u_%u", "computer_0_%u_%u", "computer_1_%u_%u", "ghost_0_%u_%u"})
        EncryptedFileManager::deleteFileFromDocumentsFolder(stringWithFormat(recording, kCustomTerrain, slot));
    return true;
}

namespace {

// Whether a loaded segment keeps the chain inside the race parser's bounds:
// as many points, as far right and as far up or down as a race may go.
bool segmentFitsTrack(const LevelScriptReader::SegmentCommand& s, CGPoint from, std::uint32_t points,
                      std::string& reason)
{
    namespace L = LevelScriptLimits;
    // These are estimates with a margin, made before anything is built: a straight of length 500
    // counts as 14 points and 600 units of reach. Doubles keep the sum with `points` from wrapping
    // around.
    double steps = 0, reach = 0, rise = 0;
    switch (s.kind) {
    case LevelScriptReader::SegmentCommand::Point:
    case LevelScriptReader::SegmentCommand::SmoothJump:
        steps = std::fabs(s.length) / 50 + 4;
        reach = std::fabs(s.length) + 100;
        rise = std::fabs(s.height);
        break;
    case LevelScriptReader::SegmentCommand::HillSegments:
        steps = std::fabs(s.count) + 1;
        reach = 50 * std::fabs(s.count);
        // The first four amplitudes count twice, the other four once; with a[0] = 100, the rest 0
        // and no slope, the rise is 200. The slope adds its climb over the full reach.
        for (int k = 0; k < 8; ++k) rise += std::fabs(s.a[k]) * (k < 4 ? 2 : 1);
        rise += std::fabs(s.slope) * reach;
        break;
    }
    if (points + steps > L::kMaxTrackPoints) {
        reason = stringWithFormat("the track would pass %u track points", L::kMaxTrackPoints);
        return false;
    }
    if (from.x + reach > L::kMaxX) {
        reason = stringWithFormat("the track would pass x %.0f", L::kMaxX);
        return false;
    }
    if (std::fabs(from.y) + rise > L::kMaxAbsY) {
        reason = stringWithFormat("the track would pass y +-%.0f", L::kMaxAbsY);
        return false;
    }
    return true;
}

}  // namespace

LevelStaticObjects::TrackLoad LevelStaticObjects::loadSavedTrackNumber(unsigned slot)
{
    if (!slotInRange(slot, "load")) return TrackLoad::Refused;
    // The file is read before anything is cleared: a damaged slot leaves the
    // track being edited as it was.
    const std::string name = customTrackName(slot);
    std::optional<std::string> text;
    bool exists = true;
    // A plain file in the documents folder wins over an encrypted one, and both win over the
    // resource bundle.
    if (EncryptedFileManager::doesFileExistInDocuments(name)) {
        text = EncryptedFileManager::loadTextFileFromDocumentsDirectoryWithFileName(name);
    } else if (EncryptedFileManager::doesEncryptedFileExistInDocuments(name)) {
        text = EncryptedFileManager::loadEncryptedFileFromDocumentsWithFileName(name);
    } else {
        exists = false;
        text = EncryptedFileManager::loadTextFileFromResourceBundleWithFileName(name);
        if (!text) text = EncryptedFileManager::loadEncryptedFileWithFileName(name);
    }
    // A slot found in neither place is not damaged: it loads as a new track with the header alone.
    // Only a documents file that exists but can't be read, or a text over the size limit, stops
    // here.
    if ((exists && !text) || (text && text->size() > LevelScriptLimits::kMaxScriptBytes)) {
        CCLog("custom track \"%s\": the file cannot be read; nothing loaded", name.c_str());
        return TrackLoad::Damaged;
    }

    clearTrackChain();
    customLevelCommands_ = nullptr;
    if (lastCustomTrackCommandIndex_)
        lastCustomTrackCommandIndex_->removeAllObjects();
    else
        lastCustomTrackCommandIndex_ = PlistArray::array();
    customLevelBuilderDebounceButtonComplete_ = true;
    maximumLengthReached_ = false;
    previousPoint_ = levelVertices_ ? levelVertices_->vehicleStartPoint() : CGPointZero;
    createStartPlatform();
    isLoadingTrackconfig_ = true;
    // The list is replaced after the start platform is made, and the header goes in as its first
    // entry.
    customLevelCommands_ = PlistArray::array();
    customLevelCommands_->addString(customTrackHeader());
    drawDynamicLevelBuildingVerts_ = true;
    segmentType_ = 0;
    setDefaultSegmentValues();

    std::string reason;
    // The view points into `text`, which must stay alive and unchanged while the cursor runs.
    const std::string_view body = text ? std::string_view(*text) : std::string_view();
    LevelScriptReader::Cursor cursor(body);
    LevelScriptReader::Line line;
    while (cursor.next(line)) {
        LevelScriptReader::SegmentCommand segment;
        const LevelScriptReader::SegmentRead read = LevelScriptReader::readSegmentCommand(line, segment, reason);
        // Lines that are not segments are dropped; the header was added above and the line writer
        // supplies trees and signs.
        if (read == LevelScriptReader::SegmentRead::Other) continue;
        // The reader's refusal is tested first, so the fit check sees only a segment that was
        // read, and `reason` comes from whichever test failed. Position and point count are taken
        // afresh for each line.
        if (read == LevelScriptReader::SegmentRead::Refused ||
            !segmentFitsTrack(segment, previousPoint_, trackPoints2DIndex_, reason)) {
            CCLog("custom track \"%s\" line %u: %s; line skipped", name.c_str(), line.number, reason.c_str());
            continue;
        }
        // The members are set before the line writer runs, because it reads them and not
        // `segment`.
        switch (segment.kind) {
        case LevelScriptReader::SegmentCommand::Point:
            segmentLength_ = segment.length;
            segmentHeight_ = segment.height;
            segmentType_ = 0;
            updateTrackConfigFileDataArray();
            addTrackPoint(CGPointMake(segment.length, segment.height));
            break;
        case LevelScriptReader::SegmentCommand::SmoothJump:
            segmentLength_ = segment.length;
            segmentHeight_ = segment.height;
            segmentType_ = 1;
            updateTrackConfigFileDataArray();
            createSmoothConcaveJumpWithLength(segment.length, segment.height);
            break;
        case LevelScriptReader::SegmentCommand::HillSegments:
            segmentCount_ = segment.count;
            segmentHeight_ = segment.a[0];
            frequency_ = segment.f[0];
            hillA_ = segment.a;
            hillF_ = segment.f;
            segmentType_ = 2;
            updateTrackConfigFileDataArray();
            createHillsWithSegmentCount(segment.count, segment.a, segment.f, segment.slope);
            break;
        }
    }

    // Ends the chain with a default straight for the user to edit, added while the loading flag is
    // still set.
    showTrackEdingStraightSegment();
    setDefaultSegmentValues();
    addTrackPoint(CGPointMake(segmentLength_, segmentHeight_));
    isLoadingTrackconfig_ = false;
    moveVehicleToEndOfSegmentAndUpdateCamera();
    return TrackLoad::Loaded;
}
