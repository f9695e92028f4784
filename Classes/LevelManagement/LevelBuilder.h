#pragma once

#include "CCNode.h"
#include "CGGeometry.h"
#include "LevelScriptReader.h"
#include "LevelVertices.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class LevelContainer;

// Turns the level script of the selected track into the level's vertex
// store: the fixed start platform, the script's commands, the fixed finish
// platform. The script is read once per load and run twice over the same
// lines: a counting pass that only sizes the vertex arrays, then the filling
// pass.
//
// A script is outside input (a custom track, a track from the other player),
// so every command checks its field count, its numbers and the points it
// would make before it changes anything; a refused line is logged once and
// skipped, and the level still loads. Both passes refuse the same lines: a
// refusal depends only on the line, the current point and the points made
// so far.
class LevelBuilder : public CCNode {
public:
    // The vertical distance from a track point down to its bottom vertex.
    static constexpr float kGroundHeight = 20000.0f;

    struct Refusal {
        std::uint32_t line = 0;  // 0: the whole script
        std::string reason;
    };

    // A builder over `store` that has loaded nothing yet (the track tool and
    // the tests load a script's text with loadLevelWithScript). Autoreleased;
    // nullptr without a store.
    static LevelBuilder* builderWithLevelVertices(LevelVertices* store, LevelContainer* container, bool onlyCreatingMap);
    bool initWithLevelVertices(LevelVertices* store, LevelContainer* container, bool onlyCreatingMap);

    // Builds the level for a race (the container may be null: the track tool
    // and the tests have none). False when there is no store.
    bool initGameLevelWithLevelVertices(LevelVertices* store, LevelContainer* container);
    // The same for the track-selection map: "dot" marks its vertex, and no
    // trees, signs, characters or rock are placed.
    bool initTrackSelectionMapWithLevelVertices(LevelVertices* store, LevelContainer* container);
    // A developer tool: writes the encrypted copies of the shipped tracks and
    // of the configuration from the documents folder's plain files.
    bool initToOnlyGenerateEncryptedLevelScripts();

    void draw() override {}

    // The two load sequences, reading the selected track through the file
    // store.
    void loadLevelForGamePlay();
    void loadLevelForTrackSelectionMap();
    // The load sequence over a script given as text (nullopt: no script).
    // The race load reads the file and comes here; so do the track tool and
    // the tests.
    void loadLevelWithScript(const std::string& scriptName, const std::optional<std::string>& text);

    // The track's file name from the class-wide selection: "%d_%d" from
    // terrain and level, or "tmp_0" for a received track (level >= 100, which
    // sets the selection's level back by 100 and sticks for this builder).
    std::string levelScriptFileName();
    // The start platform's sign names the track: "Track N" on its header and
    // the location's name under it (a custom track's script has no sign of
    // its own to stand beside it). Empty lines: a blank sign, as the track
    // tool and tests that load a script by name get.
    void setStartSignText(const std::string& header, const std::string& location);
    // The script's text from the first of the four places that has it:
    // documents plain, documents encrypted, bundle plain, bundle encrypted.
    static std::optional<std::string> loadLevelScriptText(const std::string& fileName);
    // Whether a track can be raced: its text reads (the file decrypts), is
    // within the size cap, holds at least one track-shaping line the parser
    // accepts, and names a ground type the game has pictures for. Otherwise
    // false with the reason: a race on it would be the two platforms and
    // nothing else, or a world without ground.
    static bool canRaceTrack(const std::string& fileName, std::string& reason);
    // The ground type a script's race is built on: the field of its last
    // "levelGroundType" line, as the builder's passes read it; empty when
    // there is none.
    static std::string groundTypeOfScript(std::string_view text);
    void encryptAllLevelScripts();

    // One pass over the script's lines: start platform, commands, finish
    // platform.
    void parseLevelScript(std::string_view text);

    // Geometry primitives, each appending track points at the current point.
    void createRaceTrackVertPoint(CGPoint offset);
    void createHillsWithSegmentCount(float count, const float a[8], const float f[8], float slope);
    void createRollingHillsWithSegmentCount(float count, float a1, float a2, float f1, float f2, float slope);
    void createSmoothConcaveJumpWithLength(float length, float height);
    void createCrevasWithLength(float length, float dropHeight, float depth);
    void createStartPlatform();
    void createFinishPlatform();

    // Placements.
    void addSignNumber(std::uint32_t number, float offset, float z, CGPoint scale, const std::string* text1,
                       const std::string* text2, const std::string* text3);
    void addAnimatedCharacterNumber(std::uint32_t number, float offset, float z, CGPoint scale);
    void addTreesCoordinatesWithMinimumSpacing(float spacing);
    void addTreeOffsetToLeftByOffsetPoints(float offset);
    void addTreeCoordAt(CGPoint p);
    void addDynamicTrackObjectType(int type, int metaData, CGPoint p1, CGPoint p2);
    void initMemoryForTreeLocations();
    void memoryUpdateForTreeLocations();
    void initMemoryForDynamicTrackObjects();
    void memoryUpdateForDynamicTrackObjects();

    CGPoint cannonBallStoragePoint() const { return cannonBallStoragePoint_; }
    CGPoint bearRagDollStoragePoint() const { return bearRagDollStoragePoint_; }
    bool isOnlyCreatingMap() const { return isOnlyCreatingMap_; }
    bool loadTempTrackFile() const { return loadTempTrackFile_; }
    LevelVertices* levelVertices() const { return levelVertices_; }
    // The lines the last load refused, in order (each also logged once).
    const std::vector<Refusal>& refusals() const { return refusals_; }

private:
    CGPoint currentPoint() const;
    // Writes one track point (both passes' rules).
    void writeTrackPoint(CGPoint p);
    // The points a command would add, checked against the caps before any
    // is written; false with the reason when one fails.
    bool checkPoints(const std::vector<CGPoint>& points, std::string& reason) const;
    void writePoints(const std::vector<CGPoint>& points);
    // Points of the primitives, relative to `start`, appended to `out`.
    static void hillPoints(CGPoint start, float count, const float a[8], const float f[8], float slope,
                           std::vector<CGPoint>& out);
    static void jumpPoints(CGPoint start, float length, float height, std::vector<CGPoint>& out);
    static void crevasPoints(CGPoint start, float length, float dropHeight, float depth, std::vector<CGPoint>& out);
    // One line of the script (both passes).
    void runLine(const LevelScriptReader::Line& line);
    void refuse(std::uint32_t line, const std::string& reason);
    bool isFilling() const { return !isCalculatingVerticyCount_; }
    bool placesObjects() const { return isFilling() && !isOnlyCreatingMap_; }
    void loadText(std::string_view text);
    // The work budgets (LevelScriptLimits): false, with the line refused,
    // when the command's work would pass the pass's budget.
    bool chargeGeometry(std::uint32_t line, double points);
    bool chargePlacement(std::uint32_t line, std::uint64_t steps);
    // The vertex steps a tree placement over the last addition takes
    // (`spacing` below 1: an offset tree).
    std::uint64_t walkSteps(float spacing) const;
    // The vertices of the last geometry addition, as the tree placements
    // read them: from the addition's first vertex up to the vertices written,
    // its first point A, the current point B and the step between them.
    struct LastAddition {
        const std::vector<CGPoint>* verts = nullptr;
        std::int64_t begin = 0, end = 0;
        bool singleStep = false;
        CGPoint a, b;
        double dx = 0, dy = 0, length = 0;
    };
    bool lastAddition(LastAddition& out) const;
    PlistDictionary* placementAtCurrentPoint(const char* numberKey, std::uint32_t number, const char* zKey, float z,
                                             float offset, CGPoint scale) const;

    LevelVertices* levelVertices_ = nullptr;       // not retained
    LevelContainer* levelContainer_ = nullptr;     // not retained
    float groundHeight_ = kGroundHeight;
    bool isCalculatingVerticyCount_ = false;
    bool isOnlyCreatingMap_ = false;
    CGPoint cannonBallStoragePoint_;
    CGPoint bearRagDollStoragePoint_;
    std::int32_t treeIndex_ = 0;
    std::int32_t numberOfTreeMemoryBlocks_ = 0;
    bool treeStoreFullLogged_ = false;
    std::int32_t trackObjectIndex_ = 0;
    std::int32_t numberOfTrackObjectMemoryBlocks_ = 0;
    bool loadTempTrackFile_ = false;

    // Track points written in the current pass (the platforms included).
    std::uint32_t pointsInPass_ = 0;
    std::string scriptName_;
    std::string startSignHeader_, startSignLocation_;
    std::vector<Refusal> refusals_;
    std::uint64_t unlistedRefusals_ = 0;
    std::uint64_t geometryWork_ = 0;
    std::uint64_t placementWork_ = 0;
    LevelScriptReader::Line line_;   // reused for every line
    std::vector<CGPoint> scratch_;
};
