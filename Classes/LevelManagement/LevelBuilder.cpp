/*
 * Turns a level script into the track vertices, trees, signs and other placements of a
 * LevelVertices store. The text is run twice: a counting pass that keeps only the current point
 * and adds up the vertices, then a filling pass that writes them, so both passes must take the
 * same decisions about geometry. Each pass lays the start platform, runs the script line by line
 * and ends with the finish platform. A script line's points are computed into a scratch list and
 * checked before the track changes, and a refused line is skipped while the rest goes on. Tree and
 * rock commands act on the last track addition, so their place in the order matters.
 */
#include "LevelBuilder.h"

#include "CCFileUtils.h"
#include "Log.h"
#include "PlistDictionary.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

namespace L = LevelScriptLimits;

constexpr float kStep = 50.0f;  // the width of one generated track step

// A fraction from the unseeded system generator: the same sequence every
// launch, so the same script gives the same placements.
double randomFraction() { return static_cast<double>(::random()) / 2147483648.0; }

std::string fieldText(std::string_view field) { return std::string(field); }

// The placement arrays grow a block at a time: room for one block more each
// time their count reaches a block's end.
constexpr std::size_t kTreeBlock = 1000;
constexpr std::size_t kTrackObjectBlock = 100;

// Reserves room without changing the array's size. With blocks at 0 and a block of 1000 it
// reserves 1000 and leaves blocks at 1; the next call reserves 2000. The block counter moves on
// even when there is no array.
template <class T>
void growByBlock(std::vector<T>* array, std::int32_t& blocks, std::size_t blockSize)
{
    if (array)
        array->reserve(static_cast<std::size_t>(blocks + 1) * blockSize);
    ++blocks;
}

// Puts array, count and block counter back to empty together, then takes the first block. The
// three must be reset as one, because appendInBlocks decides when to grow from the count and not
// from the array's size.
template <class T>
void startBlocks(std::vector<T>* array, std::int32_t& count, std::int32_t& blocks, std::size_t blockSize)
{
    count = 0;
    blocks = 0;
    if (array)
        array->clear();
    growByBlock(array, blocks, blockSize);
}

// Appends one value and keeps the count level with the array. The 1000th tree brings the count to
// 1000, a multiple of the block, so room for 2000 is reserved before the 1001st arrives.
template <class T>
void appendInBlocks(std::vector<T>& array, const T& value, std::int32_t& count, std::int32_t& blocks,
                    std::size_t blockSize)
{
    array.push_back(value);
    ++count;
    if (static_cast<std::size_t>(count) % blockSize == 0)
        growByBlock(&array, blocks, blockSize);
}

}  // namespace

// ---------------------------------------------------------------------------
// Initialisers and the load sequence.

LevelBuilder* LevelBuilder::builderWithLevelVertices(LevelVertices* store, LevelContainer* container,
                                                    bool onlyCreatingMap)
{
    auto* builder = new LevelBuilder;
    // On failure the reference from new is given back here, so the caller gets null and has
    // nothing to release.
    if (!builder->initWithLevelVertices(store, container, onlyCreatingMap)) {
        builder->release();
        return nullptr;
    }
    // The builder is handed over autoreleased: a caller that wants to keep it must retain it.
    return autoreleased(builder);
}

bool LevelBuilder::initWithLevelVertices(LevelVertices* store, LevelContainer* container, bool onlyCreatingMap)
{
    // The store is required, as every pass writes into it; the container is only remembered, so
    // null is accepted here.
    if (!CCNode::init() || !store)
        return false;
    levelVertices_ = store;
    levelContainer_ = container;
    groundHeight_ = kGroundHeight;
    isOnlyCreatingMap_ = onlyCreatingMap;
    return true;
}

void LevelBuilder::loadLevelWithScript(const std::string& scriptName, const std::optional<std::string>& text)
{
    // State left from an earlier load is cleared first: the refusal list, and the flag that lets
    // the full tree store be logged once per load.
    scriptName_ = scriptName;
    refusals_.clear();
    treeStoreFullLogged_ = false;
    if (!levelVertices_)
        return;

    unlistedRefusals_ = 0;
    std::string_view script;
    // An absent or oversized text leaves the script view empty, and the load still goes on, so the
    // level then consists of the start and finish platforms alone. Line number 0 marks a refusal
    // that belongs to the whole script.
    if (text && text->size() > L::kMaxScriptBytes) {
        const std::string reason = stringWithFormat("%zu bytes is over the %zu-byte cap; script ignored", text->size(),
                                                    L::kMaxScriptBytes);
        refusals_.push_back(Refusal{0, reason});
        CCLog("level script \"%s\": %s", scriptName_.c_str(), reason.c_str());
    } else if (text) {
        script = *text;
    }

    // Both placement arrays must be empty before the passes run, since the passes only append to
    // them.
    initMemoryForTreeLocations();
    initMemoryForDynamicTrackObjects();
    loadText(script);
    // The summary is added directly rather than through refuse(), so it gets into the list even
    // when the list is already at its limit.
    if (unlistedRefusals_ > 0) {
        const std::string reason = stringWithFormat("%llu more lines refused, not listed",
                                                    static_cast<unsigned long long>(unlistedRefusals_));
        refusals_.push_back(Refusal{0, reason});
        CCLog("level script \"%s\": %s", scriptName_.c_str(), reason.c_str());
    }
}

void LevelBuilder::loadText(std::string_view text)
{
    LevelVertices& store = *levelVertices_;
    // Counting pass: only the current point is kept, in vertices 0 and 1.
    isCalculatingVerticyCount_ = true;
    // The start platform writes its first vertex pair by hand, without writeTrackPoint, so that
    // pair is counted here in advance. Each later track point adds 2: a track of 100 points ends
    // with a total of 200.
    store.setPhysicsVertsTotalCount(2);
    parseLevelScript(text);
    isCalculatingVerticyCount_ = false;

    // This has to stand between the passes: the total is complete only now, and the filling pass
    // writes by index and drops whatever lies beyond the arrays or the total.
    store.reinitializeVerticyArraysIfNotCalculatingArraySizes();
    parseLevelScript(text);

    // The totals come from the builder's own counters, which the filling pass has just brought up
    // to date. A map-only load leaves the store's totals alone.
    if (!isOnlyCreatingMap_) {
        store.setTotalTrees(static_cast<std::uint32_t>(treeIndex_));
        store.setTotalTrackObjects(static_cast<std::uint32_t>(trackObjectIndex_));
    }
    store.createGroundCoveringArray();
}

void LevelBuilder::parseLevelScript(std::string_view text)
{
    if (!levelVertices_)
        return;
    // The counters start again in each pass. Were they carried over, the second pass would reach a
    // limit sooner than the first and refuse lines whose points had been counted.
    pointsInPass_ = 0;
    geometryWork_ = 0;
    placementWork_ = 0;
    // Must come before the first script line: it puts the vertex index back to 2 and gives the
    // commands a current point to build on.
    createStartPlatform();
    LevelScriptReader::Cursor cursor(text);
    while (cursor.next(line_))
        runLine(line_);
    createFinishPlatform();
    // The camera's focal point is not moved here: the container builds the
    // level before it makes its dynamic objects, so none exist yet to take
    // it. Those objects put it on the vehicle start themselves
    // (setupForCustomLevelBuilding, setCameraFocusOnDynamicObject), and in a
    // race the focused vehicle moves it every frame.
}

void LevelBuilder::refuse(std::uint32_t line, const std::string& reason)
{
    // Both passes refuse the same lines; the filling pass says so.
    if (!isFilling())
        return;
    // A script of a hundred thousand bad lines is listed in part.
    if (refusals_.size() >= L::kMaxListedRefusals) {
        // Lines past the limit are only counted; loadLevelWithScript turns the number into one
        // closing entry.
        ++unlistedRefusals_;
        return;
    }
    refusals_.push_back(Refusal{line, reason});
    CCLog("level script \"%s\" line %u: %s; line skipped", scriptName_.c_str(), line, reason.c_str());
}

// ---------------------------------------------------------------------------
// The commands.

void LevelBuilder::runLine(const LevelScriptReader::Line& line)
{
    // Runs one script line. It first tries the line as a track-shaping command, then compares the
    // keyword with the rest. A geometry command goes through three gates in order: the work
    // budget, the computing of its points, and the check of those points; only then is the track
    // extended.
    const std::vector<std::string_view>& f = line.fields;
    // A blank line (or one without a keyword) does nothing: said first, as a
    // script can be a megabyte of them.
    if (f.empty() || f[0].empty())
        return;
    const std::string_view keyword = f[0];
    LevelVertices& store = *levelVertices_;
    std::string reason;

    // Field count: the keyword and `n` fields after it at least.
    auto has = [&](std::size_t n) {
        // The keyword is itself a field, so "trees 400" has size 2 and passes has(1).
        if (f.size() >= n + 1)
            return true;
        refuse(line.number, stringWithFormat("%s needs %zu field%s after the keyword, has %zu", fieldText(keyword).c_str(),
                                             n, n == 1 ? "" : "s", f.size() - 1));
        return false;
    };
    // Numbers: every one must read, or the line is refused as a whole.
    auto numbers = [&](std::initializer_list<std::pair<std::size_t, float*>> wanted) {
        // Indexes the fields without looking at their number, so has() must have succeeded with at
        // least the highest index asked for. Values read before a bad field stay in the caller's
        // locals, and the callers give up on false.
        for (const auto& [index, out] : wanted) {
            if (!LevelScriptReader::readNumber(f[index], *out, reason)) {
                refuse(line.number, stringWithFormat("field %zu: %s", index, reason.c_str()));
                return false;
            }
        }
        return true;
    };
    // A placed object's fields 1-5: its number, offset along the track, depth
    // and scale; a field that does not read refuses the line.
    struct Placement {
        std::uint32_t number = 0;
        float offset = 0, z = 0;
        CGPoint scale{};
    };
    // Reads fields 1 to 5 directly, so the caller must have passed has(5) first.
    auto placement = [&](Placement& p) {
        if (!LevelScriptReader::readUnsigned(f[1], p.number, reason)) {
            refuse(line.number, "field 1: " + reason);
            return false;
        }
        float sx = 0, sy = 0;
        if (!numbers({{2, &p.offset}, {3, &p.z}, {4, &sx}, {5, &sy}}))
            return false;
        p.scale = CGPoint{sx, sy};
        return true;
    };
    // The setter is called only once the value has been read, so a bad line leaves the store as it
    // was. Settings like these run in both passes, which just stores the same value twice.
    auto setFloat = [&](void (LevelVertices::*setter)(float)) {
        float v = 0;
        if (has(1) && numbers({{1, &v}}))
            (store.*setter)(v);
    };
    auto setImage = [&](void (LevelVertices::*setter)(const std::string&)) {
        if (!has(1))
            return;
        // An empty name means no image; any other must be a plain relative
        // name, since it is looked up in the bundle.
        if (!f[1].empty() && !CCFileUtils::isSafeDataFileName(fieldText(f[1]))) {
            refuse(line.number, "background image name is not a safe relative file name");
            return;
        }
        (store.*setter)(fieldText(f[1]));
    };
    auto geometry = [&](const std::vector<CGPoint>& points) {
        if (checkPoints(points, reason))
            return true;
        refuse(line.number, reason);
        return false;
    };

    // The three track-shaping commands read as the custom-track loader reads them.
    LevelScriptReader::SegmentCommand segment;
    // Three outcomes are possible: a refused line ends here, a read one is picked up by kind in
    // the branches below, and anything else goes on to the keyword tests.
    const LevelScriptReader::SegmentRead read = LevelScriptReader::readSegmentCommand(line, segment, reason);
    if (read == LevelScriptReader::SegmentRead::Refused) {
        // A broken pair has a log text of its own, so it does not go through refuse(). The filling
        // check and the list limit of refuse() are therefore repeated here and must be kept in
        // step with it.
        if (!segment.brokenPair) {
            refuse(line.number, reason);
        } else if (isFilling() && refusals_.size() >= L::kMaxListedRefusals) {
            ++unlistedRefusals_;
        } else if (isFilling()) {
            // The message names the script, not its text: a received
            // track can be megabytes.
            const std::string message = stringWithFormat("%s is not 2 elements in script %s on line %u.",
                                                         fieldText(keyword).c_str(), scriptName_.c_str(), line.number);
            refusals_.push_back(Refusal{line.number, message});
            CCLog("%s", message.c_str());
        }
        return;
    }
    // The points a geometry command computes, charged before it computes
    // them (both passes charge alike, so both refuse the same lines).
    auto charge = [&](double points) { return chargeGeometry(line.number, points); };
    // The charge is an upper estimate in steps of 50. A jump of length 650 is charged 13 and
    // yields 12 points; hills with a count of 20 are charged 20 and yield 19.
    if (read == LevelScriptReader::SegmentRead::Read && !charge(segment.kind == LevelScriptReader::SegmentCommand::Point
                                                                    ? 1.0
                                                                : segment.kind == LevelScriptReader::SegmentCommand::SmoothJump
                                                                    ? std::ceil(segment.length / kStep)
                                                                    : std::ceil(segment.count)))
        return;
    if (read == LevelScriptReader::SegmentRead::Read && segment.kind == LevelScriptReader::SegmentCommand::Point) {
        const CGPoint c = currentPoint();
        // The target point is worked out first only to be checked. The create call takes the
        // offset and adds it to the same, still unchanged, current point.
        scratch_.assign(1, CGPoint{c.x + segment.length, c.y + segment.height});
        if (geometry(scratch_))
            createRaceTrackVertPoint(CGPoint{segment.length, segment.height});
    } else if (keyword == "vehicleStartPoint") {
        // The start platform has already set a vehicle start, so this line replaces it with the
        // point the track has reached; the last such line wins.
        store.setVehicleStartPoint(currentPoint());
    } else if (keyword == "levelGroundType") {
        if (has(1))
            store.setGroundType(fieldText(f[1]));
    } else if (keyword == "bgImage1") {
        setImage(&LevelVertices::setBgImage1);
    } else if (keyword == "bgImage2") {
        setImage(&LevelVertices::setBgImage2);
    } else if (keyword == "bgImage1Z") {
        setFloat(&LevelVertices::setBgImage1Z);
    } else if (keyword == "bgImage2Z") {
        setFloat(&LevelVertices::setBgImage2Z);
    } else if (keyword == "bgImage1VertScale") {
        setFloat(&LevelVertices::setBgImage1VertScale);
    } else if (keyword == "bgImage2VertScale") {
        setFloat(&LevelVertices::setBgImage2VertScale);
    } else if (keyword == "bgImage1VertPos") {
        setFloat(&LevelVertices::setBgImage1VertPos);
    } else if (keyword == "bgImage2VertPos") {
        setFloat(&LevelVertices::setBgImage2VertPos);
    } else if (keyword == "bgImage1_r") {
        setFloat(&LevelVertices::setBgImage1_r);
    } else if (keyword == "bgImage1_g") {
        setFloat(&LevelVertices::setBgImage1_g);
    } else if (keyword == "bgImage1_b") {
        setFloat(&LevelVertices::setBgImage1_b);
    } else if (keyword == "bgImage1_a") {
        setFloat(&LevelVertices::setBgImage1_a);
    } else if (keyword == "bgImage2_r") {
        setFloat(&LevelVertices::setBgImage2_r);
    } else if (keyword == "bgImage2_g") {
        setFloat(&LevelVertices::setBgImage2_g);
    } else if (keyword == "bgImage2_b") {
        setFloat(&LevelVertices::setBgImage2_b);
    } else if (keyword == "bgImage2_a") {
        setFloat(&LevelVertices::setBgImage2_a);
    } else if (read == LevelScriptReader::SegmentRead::Read &&
               segment.kind == LevelScriptReader::SegmentCommand::SmoothJump) {
        // jumpPoints appends, so the scratch list must be emptied first. The create call fills the
        // same list again from the same current point, so what is written equals what was checked.
        scratch_.clear();
        jumpPoints(currentPoint(), segment.length, segment.height, scratch_);
        if (geometry(scratch_))
            createSmoothConcaveJumpWithLength(segment.length, segment.height);
    } else if (keyword == "trees") {
        float spacing = 0;
        // The conditions run from left to right: nothing is read where no objects are placed, and
        // the charge comes before the walk whose cost it covers.
        if (placesObjects() && has(1) && numbers({{1, &spacing}}) && chargePlacement(line.number, walkSteps(spacing)))
            addTreesCoordinatesWithMinimumSpacing(spacing);
    } else if (keyword == "treeOffsetToLeft") {
        float offset = 0;
        // A spacing of -1 makes walkSteps count a single straight step as one, which fits the one
        // tree this command puts there.
        if (placesObjects() && has(1) && numbers({{1, &offset}}) && chargePlacement(line.number, walkSteps(-1)))
            addTreeOffsetToLeftByOffsetPoints(offset);
    } else if (keyword == "animatedCharacter") {
        if (!placesObjects() || !has(5))
            return;
        Placement p;
        if (placement(p) && chargePlacement(line.number, L::kPlacedObjectWork))
            addAnimatedCharacterNumber(p.number, p.offset, p.z, p.scale);
    } else if (keyword == "sign") {
        if (!placesObjects())
            return;
        // Exactly 6 or 9 fields place a sign; a shorter line is refused, any
        // other count does nothing.
        if (!has(5) || (f.size() != 6 && f.size() != 9))
            return;
        Placement p;
        if (!placement(p))
            return;
        // Sign texts are charged by their length on top of the fixed cost. Size 9 is the keyword,
        // five placement fields and three texts; size 6 is the same without texts.
        const std::uint64_t text = f.size() == 9 ? f[6].size() + f[7].size() + f[8].size() : 0;
        if (!chargePlacement(line.number, L::kPlacedObjectWork + text))
            return;
        if (f.size() == 9) {
            const std::string t1 = fieldText(f[6]), t2 = fieldText(f[7]), t3 = fieldText(f[8]);
            addSignNumber(p.number, p.offset, p.z, p.scale, &t1, &t2, &t3);
        } else {
            addSignNumber(p.number, p.offset, p.z, p.scale, nullptr, nullptr, nullptr);
        }
    } else if (keyword == "crevas") {
        float length = 0, drop = 0, depth = 0;
        if (!has(3) || !numbers({{1, &length}, {2, &drop}, {3, &depth}}))
            return;
        // Twelve steps make up the two walls, and a length over 500 adds a floor. Length 1000 is
        // charged 12 + 20 = 32.
        if (!charge(12.0 + (length > 500 ? std::floor(length / kStep) : 0.0)))
            return;
        if (length > 500) {
            // The fraction is cut off before the test: 1050.7 counts as 1050 and passes, while
            // 1025 leaves 25 and is refused. An infinite length has already failed the charge, so
            // it does not reach this conversion.
            const long floorLength = static_cast<long>(length);
            if (floorLength % 50 != 0) {
                refuse(line.number, stringWithFormat("Crevas Segment Length = %f is not a multiple of ARC_SEGMENT_WIDTH",
                                                     length));
                return;
            }
            if (floorLength / 50 > L::kMaxPointsPerCommand) {
                refuse(line.number, "crevas floor is longer than 20000 steps");
                return;
            }
        }
        scratch_.clear();
        crevasPoints(currentPoint(), length, drop, depth, scratch_);
        // The create call lays the steps itself instead of writing the scratch list, because it
        // needs the vertex indices along the way to mark the floor.
        if (geometry(scratch_))
            createCrevasWithLength(length, drop, depth);
    } else if (keyword == "dot") {
        if (isFilling() && isOnlyCreatingMap_) {
            // The index points at the next free vertex and vertices come in pairs, so two back is
            // the top vertex of the current track point.
            const std::uint32_t top = store.physicsVertsIndex() - 2;
            if (top < store.physicsVertType().size())
                store.physicsVertType()[top] = LevelVertices::kMapMarker;
        }
    } else if (keyword == "rockGround") {
        if (!placesObjects())
            return;
        // The last addition's vertices and one more: the top vertex of the
        // next track point.
        std::vector<std::int32_t>& types = store.physicsVertType();
        const std::size_t end = std::min<std::size_t>(std::size_t{store.physicsVertsIndex()} + 1, types.size());
        const std::size_t begin = store.previousTrackAdditionStartIndex();
        if (!chargePlacement(line.number, end > begin ? end - begin : 0))
            return;
        // Top and bottom vertices are marked alike. With a start of 100 and an index of 140 this
        // marks 100 to 140, 41 entries. Writing a later track point does not touch the types, so
        // the mark on the vertex ahead stays.
        for (std::size_t i = begin; i < end; ++i)
            types[i] = LevelVertices::kRock;
    } else if (read == LevelScriptReader::SegmentRead::Read) {
        scratch_.clear();
        hillPoints(currentPoint(), segment.count, segment.a.data(), segment.f.data(), segment.slope, scratch_);
        if (geometry(scratch_))
            createHillsWithSegmentCount(segment.count, segment.a.data(), segment.f.data(), segment.slope);
    }
    // Any other keyword (an empty line, a comment, a misspelling) is ignored.
}

// ---------------------------------------------------------------------------
// The work budgets.

bool LevelBuilder::chargeGeometry(std::uint32_t line, double points)
{
    // Written as a negated comparison so that a NaN, for which every ordered comparison is false,
    // also counts as 0.
    if (!(points >= 0))
        points = 0;
    // The sum is compared as double because the points may be huge or infinite, which an integer
    // could not hold. A refused charge adds nothing, so a smaller command later in the script may
    // still fit.
    if (static_cast<double>(geometryWork_) + points > static_cast<double>(L::kMaxGeometryWork)) {
        refuse(line, stringWithFormat("the script's geometry would pass its budget of %llu computed points",
                                      static_cast<unsigned long long>(L::kMaxGeometryWork)));
        return false;
    }
    geometryWork_ += static_cast<std::uint64_t>(points);
    return true;
}

bool LevelBuilder::chargePlacement(std::uint32_t line, std::uint64_t steps)
{
    // Placements have a budget apart from geometry. None of the commands charged here adds track
    // points, so running out of it cannot make the two passes disagree about the track.
    if (placementWork_ + steps > L::kMaxPlacementWork) {
        refuse(line, stringWithFormat("the script's placements would pass their budget of %llu steps",
                                      static_cast<unsigned long long>(L::kMaxPlacementWork)));
        return false;
    }
    placementWork_ += steps;
    return true;
}

std::uint64_t LevelBuilder::walkSteps(float spacing) const
{
    // Estimates how many steps a tree command will take over the last addition, using the same
    // span that the tree methods then walk. Without an addition there is nothing to walk and the
    // cost is 0.
    LastAddition last;
    if (!lastAddition(last))
        return 0;
    // Two vertices make one track point, so a run of 40 vertices costs 20 steps.
    if (!last.singleStep)
        return static_cast<std::uint64_t>((last.end - last.begin) / 2);
    // One straight step: the trees along it, one each `spacing`; an offset
    // tree is one.
    if (!(spacing >= 1))
        return 1;
    const double n = std::floor(last.length / spacing);
    // A length of 2000 at spacing 400 costs 5. A number beyond the budget becomes the budget plus
    // one, which is enough to be refused and avoids converting an oversized double to an integer.
    return n > static_cast<double>(L::kMaxPlacementWork) ? L::kMaxPlacementWork + 1
                                                          : static_cast<std::uint64_t>(std::max(n, 1.0));
}

// ---------------------------------------------------------------------------
// Track points and the primitives.

CGPoint LevelBuilder::currentPoint() const
{
    // Returns the top vertex of the last point written. It works in both passes: while counting,
    // the index stays at 2 and vertices 0 and 1 are overwritten, so index - 2 still finds the
    // newest point. An index below 2 or past the array gives (0, 0).
    const LevelVertices& store = *levelVertices_;
    const std::uint32_t index = store.physicsVertsIndex();
    if (index < 2 || index - 2 >= store.physicsVerts().size())
        return CGPoint{};
    return store.physicsVerts()[index - 2];
}

bool LevelBuilder::checkPoints(const std::vector<CGPoint>& points, std::string& reason) const
{
    // Judges a command's points as a whole and before any is written, so a command is either laid
    // complete or not at all. The count includes the platform points already laid in this pass.
    if (pointsInPass_ + points.size() > L::kMaxTrackPoints) {
        reason = stringWithFormat("the track would pass %u track points", L::kMaxTrackPoints);
        return false;
    }
    for (const CGPoint& p : points) {
        // This test must stay ahead of the limits: a NaN is neither greater nor smaller than
        // anything and would slip through both comparisons below.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            reason = "a point would not be finite";
            return false;
        }
        if (p.x > L::kMaxX) {
            reason = stringWithFormat("the track would pass x %.0f", L::kMaxX);
            return false;
        }
        if (std::fabs(p.y) > L::kMaxAbsY) {
            reason = stringWithFormat("the track would pass y +-%.0f", L::kMaxAbsY);
            return false;
        }
    }
    return true;
}

void LevelBuilder::writeTrackPoint(CGPoint p)
{
    LevelVertices& store = *levelVertices_;
    std::vector<CGPoint>& verts = store.physicsVerts();
    // Each track point is stored as a pair, top at an even index and bottom at the next odd one,
    // groundHeight_ lower. Code that walks the track relies on this by stepping two at a time.
    const CGPoint bottom{p.x, p.y - groundHeight_};
    ++pointsInPass_;
    if (isCalculatingVerticyCount_) {
        // The counting pass needs just one pair, whatever the length of the track; it is
        // overwritten for every point while the total grows by 2.
        if (verts.size() < 2)
            verts.resize(2);
        verts[0] = p;
        verts[1] = bottom;
        store.setPhysicsVertsTotalCount(store.physicsVertsTotalCount() + 2);
        return;
    }
    const std::uint32_t index = store.physicsVertsIndex();
    if (index + 2 > store.physicsVertsTotalCount() || index + 2 > verts.size()) {
        // Both passes run the same lines, so the count always covers the
        // points; should it not, the point is dropped rather than written
        // past the array.
        CCLog("levelVertices.physicsVertsIndex=%u is greater than worldSegmentVertCount", index + 2);
        return;
    }
    verts[index] = p;
    verts[index + 1] = bottom;
    store.setPhysicsVertsIndex(index + 2);
}

void LevelBuilder::writePoints(const std::vector<CGPoint>& points)
{
    for (const CGPoint& p : points)
        writeTrackPoint(p);
}

void LevelBuilder::createRaceTrackVertPoint(CGPoint offset)
{
    LevelVertices& store = *levelVertices_;
    // Starting two vertices back takes the previous point into the addition. With the index at 40
    // the start is 38 and the index afterwards 42: four vertices, which is how lastAddition
    // recognises a single step.
    if (isFilling())
        store.setPreviousTrackAdditionStartIndex(store.physicsVertsIndex() - 2);
    const CGPoint c = currentPoint();
    writeTrackPoint(CGPoint{c.x + offset.x, c.y + offset.y});
}

void LevelBuilder::hillPoints(CGPoint start, float count, const float a[8], const float f[8], float slope,
                              std::vector<CGPoint>& out)
{
    // A period of zero or less becomes 1, so the divisions below are defined. Unused terms can
    // therefore be passed as zero amplitude with zero period.
    double period[8];
    for (int k = 0; k < 8; ++k)
        period[k] = f[k] > 0 ? f[k] : 1.0;
    // Starts at 1 because the start point is already on the track, and stays below the count: a
    // count of 20 gives 19 points, 50 apart in x.
    for (std::uint32_t g = 1; g < count; ++g) {
        const double phase = std::numbers::pi * g;
        double y = start.y;
        // The first four terms use 1 - cos, which is 0 at the start, so the hills join the track
        // without a jump. An amplitude of 5 with period 5 is 10 up at step 5 and back to 0 at step
        // 10.
        for (int k = 0; k < 4; ++k)
            y += a[k] * (1.0 - std::cos(phase / period[k]));
        for (int k = 4; k < 8; ++k)
            y += a[k] * std::sin(phase / period[k]);
        // The slope is height per unit of x, so 0.05 raises the track by 2.5 each step.
        y += static_cast<double>(slope) * kStep * g;
        out.push_back(CGPoint{start.x + kStep * g, static_cast<float>(y)});
    }
}

void LevelBuilder::createHillsWithSegmentCount(float count, const float a[8], const float f[8], float slope)
{
    LevelVertices& store = *levelVertices_;
    // The addition begins at the next free vertex, so unlike a single step it does not take in the
    // point before it. It must be set before the points are written, as writing moves the index.
    store.setPreviousTrackAdditionStartIndex(store.physicsVertsIndex());
    scratch_.clear();
    hillPoints(currentPoint(), count, a, f, slope, scratch_);
    writePoints(scratch_);
}

void LevelBuilder::createRollingHillsWithSegmentCount(float count, float a1, float a2, float f1, float f2, float slope)
{
    // Only the first two cosine terms are in use; the six others have zero amplitude and add
    // nothing.
    const float a[8] = {a1, a2, 0, 0, 0, 0, 0, 0};
    const float f[8] = {f1, f2, 0, 0, 0, 0, 0, 0};
    createHillsWithSegmentCount(count, a, f, slope);
}

void LevelBuilder::jumpPoints(CGPoint start, float length, float height, std::vector<CGPoint>& out)
{
    // The length in steps of 50. At 1 or less, which includes negative lengths, there is no point
    // between start and end and none is made.
    const double m = static_cast<double>(length) / kStep;
    if (m <= 1)
        return;
    for (std::uint32_t k = 1; k < m; ++k) {
        // The angle runs through a quarter turn over the whole length, and the end itself is not
        // emitted. For length 650 and height -2100 there are 12 points, the last 600 along and
        // about 2085 down.
        const double theta = k * 2.0 * std::numbers::pi / (4.0 * m);
        // A rise uses 1 - cos and so begins flat and ends steep; a drop uses the sine and so
        // begins steep and levels out.
        const double y = height > 0 ? start.y + height * (1.0 - std::cos(theta)) : start.y + height * std::sin(theta);
        out.push_back(CGPoint{start.x + kStep * k, static_cast<float>(y)});
    }
}

void LevelBuilder::createSmoothConcaveJumpWithLength(float length, float height)
{
    LevelVertices& store = *levelVertices_;
    store.setPreviousTrackAdditionStartIndex(store.physicsVertsIndex());
    scratch_.clear();
    jumpPoints(currentPoint(), length, height, scratch_);
    writePoints(scratch_);
}

void LevelBuilder::crevasPoints(CGPoint start, float length, float dropHeight, float depth, std::vector<CGPoint>& out)
{
    // Computes the points that createCrevasWithLength will lay, for checking only. The two hold
    // the same list of steps and must be changed together, otherwise the points checked are not
    // the points written.
    CGPoint c = start;
    auto step = [&](float dx, float dy) {
        c = CGPoint{c.x + dx, c.y + dy};
        out.push_back(c);
    };
    step(50, -25);
    step(50, -50);
    step(50, -100);
    // The drop height is added on the way down only. Without a floor the steps fall by 245 + depth
    // + drop and climb by 245 + depth, so the far edge ends lower than the near one by the drop,
    // 600 further on.
    step(50, -(depth + dropHeight));
    step(50, -50);
    step(50, -20);
    if (length > 500) {
        const float a[8] = {15, 20, 0, 0, 0, 0, 0, 0};
        const float f[8] = {1, 3, 0, 0, 0, 0, 0, 0};
        const std::size_t before = out.size();
        hillPoints(c, static_cast<float>(static_cast<long>(length) / 50), a, f, 0, out);
        // The climb must start from the last floor point, as hillPoints does not move c.
        if (out.size() > before)
            c = out.back();
    }
    step(50, 20);
    step(50, 50);
    step(50, 100);
    step(50, depth);
    step(50, 50);
    step(50, 25);
}

void LevelBuilder::createCrevasWithLength(float length, float dropHeight, float depth)
{
    LevelVertices& store = *levelVertices_;
    // The same test as in runLine, for calls that do not come from there; nothing has been laid
    // yet when it returns.
    if (length > 500 && static_cast<long>(length) % 50 != 0) {
        CCLog("Crevas Segment Length = %f is not a multiple of ARC_SEGMENT_WIDTH", length);
        return;
    }
    createRaceTrackVertPoint(CGPoint{50, -25});
    createRaceTrackVertPoint(CGPoint{50, -50});
    createRaceTrackVertPoint(CGPoint{50, -100});
    // Remembers where the deep step down will be written. From here to i1 lie the drop, the floor
    // and the climb up to the deep step; the gentler edges stay outside.
    const std::uint32_t i0 = store.physicsVertsIndex();
    createRaceTrackVertPoint(CGPoint{50, -(depth + dropHeight)});
    createRaceTrackVertPoint(CGPoint{50, -50});
    createRaceTrackVertPoint(CGPoint{50, -20});
    if (length > 500)
        createRollingHillsWithSegmentCount(static_cast<float>(static_cast<long>(length) / 50), 15, 20, 1, 3, 0);
    createRaceTrackVertPoint(CGPoint{50, 20});
    createRaceTrackVertPoint(CGPoint{50, 50});
    createRaceTrackVertPoint(CGPoint{50, 100});
    createRaceTrackVertPoint(CGPoint{50, depth});
    const std::uint32_t i1 = store.physicsVertsIndex();
    // Each of these points is an addition of its own, so a tree command after a crevasse sees only
    // the last 50-unit step.
    createRaceTrackVertPoint(CGPoint{50, 50});
    createRaceTrackVertPoint(CGPoint{50, 25});
    // Only a depth over 100 is marked as crevasse floor; both the top and the bottom vertices in
    // the range are marked.
    if (placesObjects() && depth > 100) {
        std::vector<std::int32_t>& types = store.physicsVertType();
        for (std::uint32_t i = i0; i < i1 && i < types.size(); ++i)
            types[i] = LevelVertices::kCrevasseFloor;
    }
}

void LevelBuilder::createStartPlatform()
{
    LevelVertices& store = *levelVertices_;
    std::vector<CGPoint>& verts = store.physicsVerts();
    if (verts.size() < 2)
        verts.resize(2);
    // The first pair has no point before it and is set directly, in both passes. Its bottom lies
    // 5000 lower than the usual thickness would put it.
    verts[0] = CGPoint{0, 55000};
    verts[1] = CGPoint{0, 50000 - groundHeight_};
    // With the index at 2, currentPoint() reads vertex 0, which every following step needs. The
    // pair counts as the first point of the pass.
    store.setPhysicsVertsIndex(2);
    pointsInPass_ = 1;

    auto point = [this](float dx, float dy) { createRaceTrackVertPoint(CGPoint{dx, dy}); };
    auto hills = [this](float count, float a1, float a2, float f1, float f2, float slope) {
        createRollingHillsWithSegmentCount(count, a1, a2, f1, f2, slope);
    };
    point(20000, 0);
    point(1000, 0);
    point(50, -500);
    point(500, 0);
    // The track is now at (21550, 54500), on the floor of a hollow 500 deep. The storage point,
    // 500 higher, is level with the hollow's edges at 55000.
    const CGPoint bear = currentPoint();
    bearRagDollStoragePoint_ = CGPoint{bear.x, bear.y + 500};
    point(500, 0);
    point(50, 500);
    point(700, -200);
    point(300, -800);
    point(350, -100);
    // Reached at (23450, 53900); the storage point lies 100 above the track.
    const CGPoint ball = currentPoint();
    cannonBallStoragePoint_ = CGPoint{ball.x, ball.y + 100};
    point(300, 500);
    point(250, -600);
    // Placed at the point the track has reached, (24000, 53800), so moving this call among the
    // steps would move the object.
    if (placesObjects())
        addDynamicTrackObjectType(8, 0, currentPoint(), CGPoint{0, 0});
    point(50, -600);
    point(600, -100);
    createSmoothConcaveJumpWithLength(650, -2100);
    hills(20, 10, 5, 5, 10, 0);
    // The default vehicle start, at x 26200; a vehicleStartPoint line in the script can still
    // replace it.
    store.setVehicleStartPoint(currentPoint());
    hills(50, 5, 5, 5, 10, 0.05f);
    if (placesObjects()) {
        // The header alone decides whether the sign carries text: without one the location is left
        // out too, and with one the location is passed even if empty.
        const bool named = !startSignHeader_.empty();
        addSignNumber(1, 1000, -500, CGPoint{6, 6}, named ? &startSignHeader_ : nullptr,
                      named ? &startSignLocation_ : nullptr, nullptr);
    }
    hills(20, 5, 5, 5, 10, 0.05f);
    // Trees go on the last addition, so this must directly follow the hills meant to carry them;
    // the hills after it stay bare.
    if (placesObjects())
        addTreesCoordinatesWithMinimumSpacing(400);
    hills(20, 5, 5, 5, 10, 0.05f);
}

void LevelBuilder::setStartSignText(const std::string& header, const std::string& location)
{
    // Read while the start platform is laid, so the texts have to be set before the level is
    // loaded.
    startSignHeader_ = header;
    startSignLocation_ = location;
}

void LevelBuilder::createFinishPlatform()
{
    LevelVertices& store = *levelVertices_;
    auto point = [this](float dx, float dy) { createRaceTrackVertPoint(CGPoint{dx, dy}); };
    auto trees = [this](float spacing) {
        if (placesObjects())
            addTreesCoordinatesWithMinimumSpacing(spacing);
    };
    // Laid from wherever the script left the track. As in the start platform, each trees() call
    // applies to the addition just before it.
    point(2000, -200);
    trees(800);
    // The finish is the end of the 2000-unit slope, taken before the track goes on.
    store.setFinishPoint(currentPoint());
    point(600, 100);
    trees(400);
    point(600, 100);
    trees(400);
    const CGPoint board = currentPoint();
    store.setScoreBillBoardPoint(LevelPoint3{board.x, board.y, 0});
    createRollingHillsWithSegmentCount(50, 5, 5, 5, 10, 0.05f);
    trees(500);
    createSmoothConcaveJumpWithLength(5250, 100);
    // A step without width makes a wall 200 high, and the steps after it climb further.
    point(0, 200);
    point(600, 300);
    point(100, 100);
    point(300, 600);
    point(600, 200);
    point(300, 200);
    point(600, 300);
    // Ends with a long level stretch, so the ground carries on well past the finish.
    point(60000, 0);
}

// ---------------------------------------------------------------------------
// Placements.

// A sign or character placement at the current point: its number, the
// point, its depth, offset and scale, under the keys the readers use.
PlistDictionary* LevelBuilder::placementAtCurrentPoint(const char* numberKey, std::uint32_t number, const char* zKey,
                                                       float z, float offset, CGPoint scale) const
{
    // The offset is stored under its own key and not added to x, so x and y remain those of the
    // track point.
    const CGPoint c = currentPoint();
    PlistDictionary* placement = PlistDictionary::dictionary();
    placement->setInteger(number, numberKey);
    placement->setReal(c.x, "x");
    placement->setReal(c.y, "y");
    placement->setReal(z, zKey);
    placement->setReal(offset, "xOffset");
    placement->setReal(scale.x, "scaleX");
    placement->setReal(scale.y, "scaleY");
    return placement;
}

void LevelBuilder::addSignNumber(std::uint32_t number, float offset, float z, CGPoint scale, const std::string* text1,
                                 const std::string* text2, const std::string* text3)
{
    LevelVertices& store = *levelVertices_;
    // The array is made with the first sign, so it may be null until then.
    if (!store.signLocations())
        store.setSignLocations(PlistArray::array());
    PlistDictionary* sign = placementAtCurrentPoint("signNumber", number, "zVertex", z, offset, scale);
    // A null text leaves its key out, whereas an empty string is still stored; a reader of the
    // placement can tell the two apart.
    if (text1)
        sign->setString(*text1, "text1");
    if (text2)
        sign->setString(*text2, "text2");
    if (text3)
        sign->setString(*text3, "text3");
    store.signLocations()->addObject(sign);
}

void LevelBuilder::addAnimatedCharacterNumber(std::uint32_t number, float offset, float z, CGPoint scale)
{
    LevelVertices& store = *levelVertices_;
    if (!store.animatedCharacterPlacement())
        store.setAnimatedCharacterPlacement(PlistArray::array());
    store.animatedCharacterPlacement()->addObject(
        placementAtCurrentPoint("characterNumber", number, "z", z, offset, scale));
}

bool LevelBuilder::lastAddition(LastAddition& out) const
{
    // Describes the last track addition for the tree methods: its vertex span, its first and last
    // top vertices, and the straight distance between them. The result holds a pointer to the
    // store's array, so it is good only as long as that array stays in place. False means there is
    // no addition to work on.
    const LevelVertices& store = *levelVertices_;
    out.verts = &store.physicsVerts();
    out.begin = store.previousTrackAdditionStartIndex();
    out.end = std::min<std::int64_t>(store.physicsVertsIndex(), static_cast<std::int64_t>(out.verts->size()));
    if (out.begin >= out.end || out.end < 2)
        return false;
    // Two track points (four vertices): the last addition was one step.
    out.singleStep = out.end - out.begin == 4;
    out.a = (*out.verts)[out.begin];
    // The end is one past the last bottom vertex, so two back is the last top vertex.
    out.b = (*out.verts)[out.end - 2];
    out.dx = out.b.x - out.a.x;
    out.dy = out.b.y - out.a.y;
    out.length = std::hypot(out.dx, out.dy);
    return true;
}

void LevelBuilder::addTreesCoordinatesWithMinimumSpacing(float spacing)
{
    // A spacing below 1 places nothing (0 would divide by zero below).
    LastAddition last;
    // The negated comparison turns away a NaN spacing as well.
    if (!(spacing >= 1) || !lastAddition(last))
        return;
    const std::vector<CGPoint>& verts = *last.verts;
    if (!last.singleStep) {
        // A run of points: a tree at every top vertex far enough from the
        // last tree, the distance wobbling with the vertex index.
        float lastX = verts[last.begin].x;
        for (std::int64_t i = last.begin; i < last.end; i += 2) {
            // The division is between integers, so the wobble holds for 20 vertices, or ten
            // points, at a time. With spacing 400 the required gap is 200 for vertices 0 to 19 and
            // about 537 for 20 to 39. No random number is drawn here.
            const double wobble = std::fabs(spacing * std::sin(static_cast<double>(i / 20)));
            if (verts[i].x - lastX >= spacing * 0.5 + wobble) {
                addTreeCoordAt(verts[i]);
                lastX = verts[i].x;
            }
        }
        return;
    }
    // One straight step from A to B: trees now and then along it.
    const double n = std::floor(last.length / spacing);
    // Candidates lie strictly between the ends, so at least two spacings must fit. A step of 2000
    // by -200 at spacing 800 gives n = 2 and one candidate; 600 by 100 at spacing 400 gives n = 1
    // and no tree.
    if (!(n >= 2))
        return;
    // The length cannot be zero here, since n of 2 or more needs at least two spacings of 1 or
    // more.
    const double ux = last.dx / last.length, uy = last.dy / last.length;
    // Stops at a full tree store, so that a long step with a small spacing does not go on drawing
    // numbers for trees that would be dropped.
    for (double k = 1; k < n && treeIndex_ < static_cast<std::int32_t>(L::kMaxTreePlacements); ++k) {
        const CGPoint s{static_cast<float>(last.a.x + ux * spacing * k), static_cast<float>(last.a.y + uy * spacing * k)};
        if (s.x >= last.b.x)
            addTreeCoordAt(last.b);
        else if (randomFraction() < 0.33)
            addTreeCoordAt(s);
    }
}

void LevelBuilder::addTreeOffsetToLeftByOffsetPoints(float offset)
{
    LastAddition last;
    if (!lastAddition(last))
        return;
    const std::vector<CGPoint>& verts = *last.verts;
    if (!last.singleStep) {
        // Walking back from the current point: a tree wherever a vertex is
        // the offset left of the last tree.
        float reference = last.b.x;
        // The loop stops short of the addition's first point, which takes no tree. With points 50
        // apart and an offset of 120, the tree goes to the third point back, 150 away, and
        // measuring starts again from there.
        for (std::int64_t i = last.end - 2; i >= last.begin + 2; i -= 2) {
            if (reference - verts[i].x >= offset) {
                addTreeCoordAt(verts[i]);
                reference = verts[i].x;
            }
        }
        return;
    }
    // A step of no length has no direction to offset along.
    if (!(last.length > 0))
        return;
    // The offset is measured from the end of the step along its direction. From (0, 0) to (2000,
    // 0), an offset of -300 puts the tree at x 1700.
    addTreeCoordAt(CGPoint{static_cast<float>(last.b.x + offset * last.dx / last.length),
                           static_cast<float>(last.b.y + offset * last.dy / last.length)});
}

void LevelBuilder::addTreeCoordAt(CGPoint p)
{
    // Trees over the limit are dropped without refusing the script line, and the log says so once
    // per load.
    if (treeIndex_ >= static_cast<std::int32_t>(L::kMaxTreePlacements)) {
        if (!treeStoreFullLogged_) {
            treeStoreFullLogged_ = true;
            CCLog("level script \"%s\": over %u tree placements; the rest are dropped", scriptName_.c_str(),
                  L::kMaxTreePlacements);
        }
        return;
    }
    appendInBlocks(levelVertices_->treeLocations(), p, treeIndex_, numberOfTreeMemoryBlocks_, kTreeBlock);
}

void LevelBuilder::addDynamicTrackObjectType(int type, int metaData, CGPoint p1, CGPoint p2)
{
    // The record takes the points first and then metaData before type, the reverse of the
    // parameter order.
    appendInBlocks(levelVertices_->trackObjects(), LevelTrackObject{p1, p2, metaData, type}, trackObjectIndex_,
                   numberOfTrackObjectMemoryBlocks_, kTrackObjectBlock);
}

void LevelBuilder::initMemoryForTreeLocations()
{
    // Without a store the counters are still reset, since the helper accepts a null array.
    startBlocks(levelVertices_ ? &levelVertices_->treeLocations() : nullptr, treeIndex_, numberOfTreeMemoryBlocks_,
                kTreeBlock);
}

void LevelBuilder::memoryUpdateForTreeLocations()
{
    // Reserves one block more without adding a tree, so the tree count stays as it is.
    growByBlock(levelVertices_ ? &levelVertices_->treeLocations() : nullptr, numberOfTreeMemoryBlocks_, kTreeBlock);
}

void LevelBuilder::initMemoryForDynamicTrackObjects()
{
    startBlocks(levelVertices_ ? &levelVertices_->trackObjects() : nullptr, trackObjectIndex_,
                numberOfTrackObjectMemoryBlocks_, kTrackObjectBlock);
}

void LevelBuilder::memoryUpdateForDynamicTrackObjects()
{
    growByBlock(levelVertices_ ? &levelVertices_->trackObjects() : nullptr, numberOfTrackObjectMemoryBlocks_,
                kTrackObjectBlock);
}
