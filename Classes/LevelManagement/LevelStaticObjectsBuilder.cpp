// The track builder's editing model: a chain of 2-D track points that starts
// with a fixed platform, segments of three kinds (straight, jump, hills)
// appended to it, the last one always the pending preview that the pads
// reshape, and the pads themselves.

#include "LevelStaticObjects.h"

#include "CCScheduler.h"
#include "GameHUD.h"
#include "GameNode.h"
#include "LevelContainer.h"
#include "LevelDynamicObjects.h"
#include "LevelVertices.h"
#include "PlistArray.h"
#include "RunLoop.h"
#include "SimpleAudioEngine.h"
#include "Support/GameAppDelegate.h"

#include <cmath>
#include <numbers>

namespace {

constexpr float kStep = 50.0f;  // the width of one step of the chain
// The builder's finish: how far a track may reach, and how close to it a
// track may come before it counts as at its maximum length.
constexpr CGPoint kBuilderFinishLimit{300000, 100000};
constexpr float kMaximumLengthMargin = 5000;
// Wider than the margin that sets the flag, so a track near the limit does not switch it on and
// off. With the finish at x 300000, the horizontal test sets the flag past x 295000 and deletion
// clears it only once the chain is back at 294000 or less.
constexpr float kMaximumLengthClearMargin = 6000;
constexpr float kDebounceSeconds = 0.13f;

// Null when there is no app delegate, so callers test the result or pass it to code that does.
GameHUD* builderHud()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app ? app->getGameHudPtr() : nullptr;
}

}  // namespace

// ---- Set-up ------------------------------------------------------------------

void LevelStaticObjects::clearTrackChain()
{
    // Lists and counters are reset together. The counters later serve as sizes for resize(), so a
    // counter left above zero would refill its list with zero entries on the next append.
    trackPoints2D_.clear();
    trackPoints2DIndex_ = 0;
    for (auto& strip : dynamicLevelBuildingVerts_) strip.clear();
    dlbvIndex_ = {};
    lastProcessed3dLayer_ = 0;
    trackSegment2DEndIndex_.clear();
    trackSegment3DEndIndex_.clear();
    segmentIndex2D_ = segmentIndex3D_ = 0;
}

// Called by the builder initialiser once the links and the configuration are
// taken: the sheets, the finish limit, the start platform, the empty script
// and the per-frame update.
void LevelStaticObjects::setUpTrackBuilder()
{
    // Pads are not read while this is false, and apart from this line only resetButtonDebounce()
    // sets it to true.
    customLevelBuilderDebounceButtonComplete_ = true;
    clearTrackChain();
    skyBoxData_.clear();
    skyBoxPieces_.clear();
    skyBoxVertCount_ = 0;
    releaseDrawLayers();
    loadLevelSpritesIntoSpriteFrameCache();
    previousPoint_ = levelVertices_ ? levelVertices_->vehicleStartPoint() : CGPointZero;
    if (levelVertices_) levelVertices_->setFinishPoint(kBuilderFinishLimit);
    createStartPlatform();
    customLevelCommands_ = PlistArray::array();
    customLevelCommands_->addString(customTrackHeader());
    lastCustomTrackCommandIndex_ = PlistArray::array();
    drawDynamicLevelBuildingVerts_ = true;
    segmentType_ = 0;
    setDefaultSegmentValues();
    // An interval of 0 runs the callback every frame, so pad changes reach the preview without any
    // other trigger.
    CCScheduler::sharedScheduler()->scheduleSelector(CC_SELECTOR(&LevelStaticObjects::updateCurrentTrackSegment), this,
                                                     0, false);
}

// Starting values for each kind, set so that they pass the limits in checkForButtonPressing(). The
// 5000 for hills leaves room for two of them at 2000 each, while a straight starts level.
void LevelStaticObjects::setDefaultSegmentValues()
{
    switch (segmentType_) {
    case 2:
        segmentLength_ = 5000;
        segmentHeight_ = 500;
        break;
    case 0:
        segmentLength_ = 1000;
        segmentHeight_ = 0;
        break;
    default:
        segmentLength_ = 1000;
        segmentHeight_ = 500;
        break;
    }
    hillCount_ = 1;
}

// ---- The pending segment -------------------------------------------------------

void LevelStaticObjects::updateCurrentTrackSegment(float)
{
    // The pads come first, so a value changed in this frame is compared and rebuilt in the same
    // frame.
    checkForButtonPressing();
    if (segmentType_ > 2) return;
    if (!drawDynamicLevelBuildingVerts_ && isUpdatingDrawVerts_) return;
    // With nothing changed the standing preview is kept. Without this test the last segment would
    // be deleted and rebuilt every frame.
    if (segmentType_ == lastKnownSegmentType_ && hillCount_ == previousHillCount_ &&
        segmentHeight_ == previousSegmentHeight_ && segmentLength_ == previousSegmentLength_)
        return;
    // A new kind gets its defaults before the values are recorded below. The next frame then finds
    // them equal and does not rebuild a second time.
    if (segmentType_ != lastKnownSegmentType_) {
        lastKnownSegmentType_ = segmentType_;
        setDefaultSegmentValues();
    }
    previousHillCount_ = hillCount_;
    previousSegmentHeight_ = segmentHeight_;
    previousSegmentLength_ = segmentLength_;
    // Deleting and then building replaces the old preview. Right after set-up only the platform
    // exists, so the delete does nothing and the first preview becomes segment 1.
    autoTrackSegmentDelete();
    isUpdatingDrawVerts_ = true;
    setupPendingTrackSegment();
    isUpdatingDrawVerts_ = false;
}

// Appends one segment at previousPoint_ from the current type, length, height and hill count. It
// removes nothing, so a caller that wants to replace the preview must delete the old one first.
void LevelStaticObjects::setupPendingTrackSegment()
{
    if (segmentType_ == 1) {
        createSmoothConcaveJumpWithLength(segmentLength_, segmentHeight_);
    } else if (segmentType_ == 2) {
        // The pad limits can bring the count to 0, because a length under 2000 allows floor(L /
        // 2000) = 0 hills. One hill is built then, and the division below never meets a zero.
        if (hillCount_ == 0) hillCount_ = 1;
        segmentCount_ = std::floor(segmentLength_ / kStep);
        // Steps from the foot of a hill to its crest. A length of 5000 gives 100 steps, so one
        // hill crests at step 50 and two hills crest at steps 25 and 75. The crest stands at twice
        // segmentHeight_, since the wave is a - a * cos.
        frequency_ = segmentCount_ * 0.5f / hillCount_;
        std::array<float, 8> a{}, f{};
        a[0] = segmentHeight_;
        f[0] = frequency_;
        createHillsWithSegmentCount(segmentCount_, a, f, 0);
    } else {
        addTrackPoint(CGPointMake(segmentLength_, segmentHeight_));
    }
}

// Commits the preview by leaving it in the chain and appending a fresh default one behind it,
// which from then on is the segment that the pads reshape.
void LevelStaticObjects::addTrackSegment()
{
    GameHUD* hud = builderHud();
    if (maximumLengthReached_) {
        if (hud) hud->showTrackBuildingMessage(3);
        return;
    }
    const CGPoint F = levelVertices_ ? levelVertices_->finishPoint() : kBuilderFinishLimit;
    const CGPoint E = trackPoints2DIndex_ ? trackPoints2D_[trackPoints2DIndex_ - 1] : previousPoint_;
    // The height is tested by size, so y beyond 95000 either way counts as well. The segment that
    // crosses the margin is still committed, and refusal starts with the next call.
    if (F.x - E.x < kMaximumLengthMargin || std::fabs(F.y) - std::fabs(E.y) < kMaximumLengthMargin) {
        maximumLengthReached_ = true;
        if (hud) hud->showTrackBuildingMessage(3);
    }
    // This has to run while length, height and hill count still belong to the committed segment,
    // because the defaults overwrite them just below.
    updateTrackConfigFileDataArray();
    isUpdatingDrawVerts_ = true;
    setDefaultSegmentValues();
    setupPendingTrackSegment();
    isUpdatingDrawVerts_ = false;
    moveVehicleToEndOfSegmentAndUpdateCamera();
}

// Takes back the last segment and cuts the script to the last mark. No new preview is appended, so
// the segment before becomes the last one and the next change of a value replaces it.
void LevelStaticObjects::deleteTrackSegment()
{
    isCustomTrackSavedSinceLastEdit_ = false;
    autoTrackSegmentDelete();
    PlistArray* lines = customLevelCommands_;
    PlistArray* marks = lastCustomTrackCommandIndex_;
    if (lines && marks && lines->count() > 1 && marks->count() > 0) {
        const std::size_t p = static_cast<std::size_t>(std::max<std::int64_t>(0, marks->int64AtIndex(marks->count() - 1)));
        marks->removeLastObject();
        while (lines->count() > p + 1) lines->removeLastObject();
    }
    const CGPoint F = levelVertices_ ? levelVertices_->finishPoint() : kBuilderFinishLimit;
    if (F.x - previousPoint_.x >= kMaximumLengthClearMargin) maximumLengthReached_ = false;
}

// The last segment's points and preview columns go; the platform (segment 0)
// never does. The point that ended the segment before goes too: the next
// segment restarts from the one before it.
void LevelStaticObjects::autoTrackSegmentDelete()
{
    // Below two segments only the platform is left. The test also keeps the "- 2" lookups further
    // down inside their lists.
    if (segmentIndex2D_ < 2 || segmentIndex3D_ < 2) return;
    // Drawing stays off while the points and preview columns are cut, and comes back once the
    // lists and counters agree again.
    drawDynamicLevelBuildingVerts_ = false;
    // The stored value is the index of the earlier segment's last point but is used here as a
    // count, which is what drops that point. With an end index of 40, points 0 to 39 stay and
    // point 39 becomes previousPoint_. The entry itself is kept, so repeated rebuilds of a preview
    // return to the same point instead of creeping backwards.
    const std::uint32_t a = std::min(trackSegment2DEndIndex_[segmentIndex2D_ - 2], trackPoints2DIndex_);
    if (a > 0) previousPoint_ = trackPoints2D_[a - 1];
    trackPoints2DIndex_ = a;
    trackPoints2D_.resize(a);
    // Recorded from one slot but applied to all three. The minimum stops resize() from growing a
    // slot that holds fewer entries.
    const std::uint32_t c = trackSegment3DEndIndex_[segmentIndex3D_ - 2];
    for (std::size_t slot = 0; slot < 3; ++slot) {
        const std::uint32_t kept = std::min<std::uint32_t>(c, dlbvIndex_[slot]);
        dlbvIndex_[slot] = kept;
        dynamicLevelBuildingVerts_[slot].resize(kept);
    }
    --segmentIndex2D_;
    --segmentIndex3D_;
    trackSegment2DEndIndex_.resize(segmentIndex2D_);
    trackSegment3DEndIndex_.resize(segmentIndex3D_);
    // The rider is placed on what is left of the chain, so during a rebuild it stands at the end
    // of the earlier segment and not on the preview.
    moveVehicleToEndOfSegmentAndUpdateCamera();
    drawDynamicLevelBuildingVerts_ = true;
}

// ---- Point primitives and segment builders ---------------------------------------

void LevelStaticObjects::setNext2DTrackPoint(CGPoint p)
{
    isCustomTrackSavedSinceLastEdit_ = false;
    // Anything beyond the counter is dropped first, so the new point lands exactly at index
    // trackPoints2DIndex_.
    trackPoints2D_.resize(trackPoints2DIndex_);
    trackPoints2D_.push_back(p);
    ++trackPoints2DIndex_;
    // Comes after the counter has moved, so the new point already counts as part of the chain.
    add3DTrackTrianglesForSingleSegment();
}

// The chain runs in 50-unit steps: a point further than one step from the
// last is reached by evenly raised steps, short of the point itself.
void LevelStaticObjects::createNewTrackSegmentWith2DPoints(const CGPoint* points, unsigned count)
{
    if (!points || count == 0) return;
    // The starting point is stored explicitly because a long run before it stops one step short of
    // its end. This line supplies that missing end when the next segment begins.
    setNext2DTrackPoint(previousPoint_);
    CGPoint s = previousPoint_;
    for (unsigned j = 0; j < count; ++j) {
        const CGPoint p = points[j];
        const float dx = p.x - s.x;
        if (std::fabs(dx) > kStep) {
            // A distance of 1000 gives 19 steps, at 50 to 950. A distance of 120 gives two, at 50
            // and 100. A distance of exactly 50 is not split and stores the point itself.
            const int steps = static_cast<int>(std::ceil(std::fabs(dx) / kStep)) - 1;
            // Height gained per step: a run of 1000 that climbs 200 rises 10 each time.
            const float rise = kStep * (p.y - s.y) / dx;
            CGPoint q = s;
            for (int k = 0; k < steps; ++k) {
                q = CGPointMake(q.x + kStep, q.y + rise);
                setNext2DTrackPoint(q);
            }
        } else {
            setNext2DTrackPoint(p);
        }
        s = p;
    }
    // The exact end is remembered even when it was not stored, so rounding to whole steps does not
    // add up from one segment to the next.
    previousPoint_ = points[count - 1];
}

// Appends a straight whose end is given relative to previousPoint_. Loaded tracks and the platform
// use the offset as it is, while an interactive straight ends 100 further on because of its flat
// run.
void LevelStaticObjects::addTrackPoint(CGPoint offset)
{
    if (isLoadingTrackconfig_ || !alreadyBuiltStartPlatform_) {
        const CGPoint p = CGPointMake(previousPoint_.x + offset.x, previousPoint_.y + offset.y);
        createNewTrackSegmentWith2DPoints(&p, 1);
    } else {
        // An interactive straight starts with a flat run of two steps.
        const CGPoint flat = CGPointMake(previousPoint_.x + 100, previousPoint_.y);
        createNewTrackSegmentWith2DPoints(&flat, 1);
        const CGPoint end = CGPointMake(flat.x + offset.x, flat.y + offset.y);
        createNewTrackSegmentWith2DPoints(&end, 1);
    }
    // Recorded once after both runs, so the flat lead-in and the slope form one segment and are
    // deleted together.
    setCurrentSegment2DEndIndex();
    setCurrentSegment3DEndIndex();
}

// A quarter sine wave over the length: a rise is steepest at its far end, a
// fall at its near end. Outside loading, two flat steps lead in and out.
void LevelStaticObjects::createSmoothConcaveJumpWithLength(float length, float height)
{
    const float x0 = previousPoint_.x, y0 = previousPoint_.y;
    // The loop below stops before n, so a length of 1000 gives n = 20 and 19 points on the curve.
    const float n = length / kStep;
    drawDynamicLevelBuildingVerts_ = false;
    float x = x0;
    if (!isLoadingTrackconfig_) {
        setNext2DTrackPoint(CGPointMake(x0 + 50, y0));
        setNext2DTrackPoint(CGPointMake(x0 + 100, y0));
        x = x0 + 100;
    }
    float y = y0;
    for (float i = 1; i < n; ++i) {
        // The angle runs from 0 towards a quarter turn without reaching it. At step 19 of 20 it is
        // 85.5 degrees, so a rise of 500 ends about 461 up.
        const float t = i * 2 * std::numbers::pi_v<float> / (4 * n);
        x += kStep;
        // The two forms reduce to height * (1 - cos t) for a rise and height * sin t for a fall,
        // where height is negative. A height of 0 takes the second form and stays level.
        y = height > 0 ? y0 + height + height * std::sin(t - std::numbers::pi_v<float> / 2)
                       : y0 - height * std::sin(t - std::numbers::pi_v<float>);
        setNext2DTrackPoint(CGPointMake(x, y));
    }
    if (!isLoadingTrackconfig_) {
        setNext2DTrackPoint(CGPointMake(x + 50, y));
        setNext2DTrackPoint(CGPointMake(x + 100, y));
    }
    // Taken from the stored chain and not from the nominal length and height, so the next segment
    // joins the curve where it really ended.
    if (trackPoints2DIndex_) previousPoint_ = trackPoints2D_[trackPoints2DIndex_ - 1];
    drawDynamicLevelBuildingVerts_ = true;
    setCurrentSegment2DEndIndex();
    setCurrentSegment3DEndIndex();
}

// Sums up to eight waves on a slope. The first four swing between 0 and twice their amplitude, the
// last four swing around the slope, and all are zero at step 0, so the hills begin at the height
// of previousPoint_.
void LevelStaticObjects::createHillsWithSegmentCount(float count, const std::array<float, 8>& a,
                                                     const std::array<float, 8>& f, float linearSlope)
{
    drawDynamicLevelBuildingVerts_ = false;
    std::array<float, 8> freq = f;
    // Unused slots hold 0. Dividing by it would give an infinite angle whose cosine is not a
    // number, and even an amplitude of 0 would then spoil the whole height. The negated test also
    // catches negative and not-a-number values.
    for (float& value : freq)
        if (!(value > 0)) value = 1;
    const float x0 = previousPoint_.x, y0 = previousPoint_.y;
    bool added = false;
    // A count of 20 stores 19 points and a count of 2 stores one. A count of 1 or less stores
    // none, and previousPoint_ then stays as it was.
    for (float i = 1; i < count; ++i) {
        // The slope is height per unit of x, so 0.05 lifts the base line by 2.5 per step.
        float y = y0 + linearSlope * i * kStep;
        for (int k = 0; k < 4; ++k) y += a[k] - a[k] * std::cos(i / freq[k] * std::numbers::pi_v<float>);
        for (int k = 4; k < 8; ++k) y += a[k] * std::sin(i / freq[k] * std::numbers::pi_v<float>);
        setNext2DTrackPoint(CGPointMake(x0 + kStep * i, y));
        added = true;
    }
    if (added) previousPoint_ = trackPoints2D_[trackPoints2DIndex_ - 1];
    setCurrentSegment2DEndIndex();
    setCurrentSegment3DEndIndex();
    drawDynamicLevelBuildingVerts_ = true;
}

// The platform every custom track starts on: a run of steps and dips, a
// drop, and the rider's start on the hills after it. It is segment 0, which
// no deletion removes.
void LevelStaticObjects::createStartPlatform()
{
    // Makes addTrackPoint() use the offsets below exactly, without the flat run of an interactive
    // straight.
    alreadyBuiltStartPlatform_ = false;
    if (levelVertices_) levelVertices_->setVehicleStartPoint(CGPointMake(10000, 10000));
    previousPoint_ = CGPointMake(0, 55000);
    trackPoints2D_.clear();
    trackPoints2DIndex_ = 0;
    setNext2DTrackPoint(previousPoint_);
    static constexpr CGPoint kSteps[] = {{1000, 0}, {50, -500}, {500, 0},   {500, 0},   {50, 500},  {700, -200},
                                         {300, -800}, {350, -100}, {300, 500}, {250, -600}, {50, -600}, {600, -100}};
    // Each offset starts where the previous one ended. From (0, 55000) the twelve of them lead to
    // (4650, 53100), and the drop after them aims 2100 lower.
    for (const CGPoint& step : kSteps) addTrackPoint(step);
    createSmoothConcaveJumpWithLength(650, -2100);
    createHillsWithSegmentCount(20, {10, 5}, {5, 10}, 0);
    // Taken between the hills, so that track already lies ahead of the rider's start when the two
    // calls below have run.
    if (levelVertices_ && trackPoints2DIndex_) levelVertices_->setVehicleStartPoint(trackPoints2D_[trackPoints2DIndex_ - 1]);
    createHillsWithSegmentCount(2, {5, 5}, {5, 10}, 0.05f);
    createHillsWithSegmentCount(20, {5, 5}, {5, 10}, 0.05f);
    // Each helper above recorded a segment end of its own. Those are thrown away and a single end
    // is recorded, which makes the whole platform segment 0.
    trackSegment2DEndIndex_.clear();
    trackSegment3DEndIndex_.clear();
    segmentIndex2D_ = segmentIndex3D_ = 0;
    setCurrentSegment2DEndIndex();
    setCurrentSegment3DEndIndex();
    alreadyBuiltStartPlatform_ = true;
}

// Closes the segment just built by recording the index of its last point. It is paired with the
// 3-D version, since deletion steps both counters back together.
void LevelStaticObjects::setCurrentSegment2DEndIndex()
{
    trackSegment2DEndIndex_.resize(segmentIndex2D_);
    trackSegment2DEndIndex_.push_back(trackPoints2DIndex_ ? trackPoints2DIndex_ - 1 : 0);
    ++segmentIndex2D_;
}

void LevelStaticObjects::setCurrentSegment3DEndIndex()
{
    // Read from the slot of the layer processed last. The stored value is two below the count, so
    // using it as a count on deletion also drops the last two entries of the segment that stays.
    const std::uint32_t count = dlbvIndex_[lastProcessed3dLayer_ % 3];
    trackSegment3DEndIndex_.resize(segmentIndex3D_);
    trackSegment3DEndIndex_.push_back(count >= 2 ? count - 2 : 0);
    ++segmentIndex3D_;
}

// ---- Pads ------------------------------------------------------------------------

namespace {

// None means the pad was not pressed. Done can still turn into Refused when a later limit cuts the
// value back.
enum class Press { None, Done, Refused };

// Held, or pressed since the last read: a press shorter than a frame (or
// than the pause between steps) still steps once.
bool padDown(GameHUD* hud, const char* name) { return hud && hud->readPad(name); }

// The step of a value by its size: small values move by small steps.
float bandStep(float value, float smallBelow, float mediumBelow)
{
    // The bounds are exclusive, so steps up and down differ at the edge of a band. With bounds of
    // 500 and 1000, a length of 450 goes to 500 and then to 600, while 500 goes down to 400 and
    // then to 350.
    const float size = std::fabs(value);
    return size < smallBelow ? 50.0f : size < mediumBelow ? 100.0f : 500.0f;
}

}  // namespace

void LevelStaticObjects::playBuilderSound(const char* file, float gain)
{
    SimpleAudioEngine::sharedEngine()->playEffect(file, 1.0f, 0.0f, gain, false);
}

// One step per press, then a pause of 0.13 s before the next: a held pad
// repeats. The values stay within the builder's limits; each press answers
// with a click, or with the refusal sound when a limit was hit.
void LevelStaticObjects::checkForButtonPressing()
{
    // Returning before any pad is read leaves a short press made during the pause to be picked up
    // by the first read after it.
    if (!customLevelBuilderDebounceButtonComplete_) return;
    GameHUD* hud = builderHud();
    const bool zoomIn = padDown(hud, "zoomInTouchPad"), zoomOut = padDown(hud, "zoomOutTouchPad");
    const bool hillUp = padDown(hud, "hillCountIncTouchPad"), hillDown = padDown(hud, "hillCountDecTouchPad");
    const bool lengthDown = padDown(hud, "lengthDecTouchPad"), lengthUp = padDown(hud, "lengthIncTouchPad");
    const bool heightUp = padDown(hud, "heightIncTouchPad"), heightDown = padDown(hud, "heightDecTouchPad");
    const bool previousType = padDown(hud, "previousTrackSegmentTypeTouchPad");
    const bool nextType = padDown(hud, "nextTrackSegmentTypeTouchPad");
    const bool left = padDown(hud, "moveLeftTouchPad"), right = padDown(hud, "moveRightTouchPad");
    const bool up = padDown(hud, "moveUpTouchPad"), down = padDown(hud, "moveDownTouchPad");
    if (!(zoomIn || zoomOut || hillUp || hillDown || lengthDown || lengthUp || heightUp || heightDown ||
          previousType || nextType || left || right || up || down))
        return;
    // Locks the pads until the timer started at the end of this method fires. A return added
    // between the two would leave them locked.
    customLevelBuilderDebounceButtonComplete_ = false;

    if (game_) {
        const float z = game_->cameraZoomValue();
        // Steps grow with the zoom value: going out from 4500 leads to 5000, and from there to
        // 6000.
        const float step = z < 5000 ? 500.0f : z < 10000 ? 1000.0f : 5000.0f;
        if (zoomIn && z > 700)
            game_->setCameraZoomValue(z - step);
        else if (zoomOut && z < 40000)
            game_->setCameraZoomValue(z + step);
    }

    // Results are collected first and sounded at the end, because the limits below may still
    // overrule a step that was carried out here.
    Press hillUpResult = Press::None, hillDownResult = Press::None;
    Press lengthUpResult = Press::None, lengthDownResult = Press::None;
    Press heightUpResult = Press::None, heightDownResult = Press::None;
    if (hillUp) {
        if (hillCount_ < 20) {
            hillCount_ += 1;
            hillUpResult = Press::Done;
        } else {
            hillUpResult = Press::Refused;
        }
    } else if (hillDown) {
        if (hillCount_ >= 2) {
            hillCount_ -= 1;
            hillDownResult = Press::Done;
        } else {
            hillDownResult = Press::Refused;
        }
    }
    // References to the fields, so the steps and limits below change the segment itself.
    float& L = segmentLength_;
    float& H = segmentHeight_;
    if (lengthUp) {
        L += bandStep(L, 500, 1000);
        lengthUpResult = Press::Done;
    } else if (lengthDown) {
        L -= bandStep(L, 500, 1000);
        lengthDownResult = Press::Done;
        // Applied at once because the limits below divide by L, which must stay above zero.
        if (L < 50) {
            L = 50;
            lengthDownResult = Press::Refused;
        }
    }
    if (heightUp) {
        // Below 2, not 200: the first step up from level ground is 50.
        H += bandStep(H, 2, 500);
        heightUpResult = Press::Done;
    } else if (heightDown) {
        H -= bandStep(H, 200, 500);
        heightDownResult = Press::Done;
    }

    if (previousType || nextType) {
        AnimatedObject* display = hud ? hud->feedbackObject("segmentTypeDisplay") : nullptr;
        if (display) {
            if (previousType)
                display->displayPreviousAnimationFrame();
            else
                display->displayNextAnimationFrame();
        }
        // The type follows the frame that the display shows, so the picture and the mode agree.
        // Without a display it falls back to the straight.
        segmentType_ = display ? display->mainAnimationIndex() : 0;
        setDefaultSegmentValues();
        playBuilderSound("buttonPress2.m4v", 0.1f);
        updateButtons();
    }

    LevelDynamicObjects* dynamics = levelContainer_ ? levelContainer_->levelDynamicObjects() : nullptr;
    auto moveView = [&](float dx, float dy) {
        if (dynamics) {
            const CGPoint focus = dynamics->cameraFocalPoint();
            dynamics->setCameraFocalPoint(CGPointMake(focus.x + dx, focus.y + dy));
        }
        if (game_) game_->setTheCameraFollowSpeedFactor(0.03f);
    };
    if (left)
        moveView(-4000, 0);
    else if (right)
        moveView(4000, 0);
    if (up)
        moveView(0, 1000);
    else if (down)
        moveView(0, -1000);

    // The absolute limits come before those that depend on the kind, since the latter measure the
    // height against the final length.
    if (L > 20000) {
        L = 20000;
        lengthUpResult = Press::Refused;
    }
    if (H < -20000) {
        H = -20000;
        heightDownResult = Press::Refused;
    } else if (H > 20000) {
        H = 20000;
        heightUpResult = Press::Refused;
    }
    // Marks both directions, because a change of length can break a height limit too. Shortening a
    // straight from 1000 to 500 with a height of 600 cuts the height to 300 and counts as refused.
    auto refuseHeight = [&] { heightUpResult = heightDownResult = Press::Refused; };
    // A straight may climb at most 0.6 of its length but fall up to four times its length.
    if (segmentType_ == 0) {
        if (H / L > 0.6f) {
            H = 0.6f * L;
            refuseHeight();
        } else if (H / L < -4) {
            H = -4 * L;
            refuseHeight();
        }
    } else if (segmentType_ == 1) {
        // A jump may rise up to twice its length, though never above 4000, and may fall up to four
        // times its length.
        if (H / L > 2) {
            H = 2 * L;
            refuseHeight();
        }
        if (H / L < -4) {
            H = -4 * L;
            refuseHeight();
        }
        if (H > 4000) {
            H = 4000;
            refuseHeight();
        }
    } else if (segmentType_ == 2) {
        // One hill per full 2000 of length, so 5000 allows two. The height is limited to a third
        // of the length and at most 1000 for a single hill or 500 for several.
        const float m = std::floor(L / 2000);
        const float cap = hillCount_ < 2 ? 1000.0f : 500.0f;
        float c = L * 100 / 300;
        if (c > cap) {
            c = cap;
            heightUpResult = Press::Refused;
        }
        if (hillCount_ > m) {
            hillCount_ = m;
            hillUpResult = hillDownResult = Press::Refused;
        }
        if (std::fabs(H) > c) {
            // Keeps the sign, so a dip stays a dip: -800 against a limit of 500 becomes -500.
            H = std::copysign(c, H);
            refuseHeight();
        }
    }

    // The chain below plays at most one sound per pass, and a refusal outranks the steps that
    // succeeded in the same pass.
    const bool refused = heightUpResult == Press::Refused || heightDownResult == Press::Refused ||
                         lengthDownResult == Press::Refused || hillUpResult == Press::Refused ||
                         hillDownResult == Press::Refused;
    if (refused)
        playBuilderSound("cannotBuild.m4v", 0.3f);
    else if (heightDownResult == Press::Done || lengthDownResult == Press::Done || hillDownResult == Press::Done)
        playBuilderSound("buttonPress1.m4v", 0.1f);
    else if (heightUpResult == Press::Done || lengthUpResult == Press::Done)
        playBuilderSound("clack.m4v", 0.2f);
    else if (hillUpResult == Press::Done)
        playBuilderSound("clickClack.m4v", 0.1f);

    CCScheduler::sharedScheduler()->scheduleSelector(CC_SELECTOR(&LevelStaticObjects::resetButtonDebounce), this,
                                                     kDebounceSeconds, false);
}

void LevelStaticObjects::resetButtonDebounce(float)
{
    // The scheduler would go on calling at the same interval, so the callback removes itself to
    // act as a single delay.
    CCScheduler::sharedScheduler()->unscheduleSelector(CC_SELECTOR(&LevelStaticObjects::resetButtonDebounce), this);
    customLevelBuilderDebounceButtonComplete_ = true;
}

// Which of the HUD's families show and respond in each mode, and what the
// camera follows.
void LevelStaticObjects::updateButtons()
{
    // The table below has six rows, 0 to 5, and the type is used directly as the row number.
    if (segmentType_ > 5) return;
    struct Mode {
        bool building, hills, zoom, loadOrSave, pan, followRider;
    };
    // Rows 0 to 2 are the straight, the jump and the hills, and differ only in the hill pads. Row
    // 3 pans the view and lets go of the rider. Rows 4 and 5 share the load or save buttons.
    static constexpr Mode kModes[] = {
        {true, false, true, false, false, true},  {true, false, true, false, false, true},
        {true, true, true, false, false, true},   {false, false, true, false, true, false},
        {false, false, false, true, false, true}, {false, false, false, true, false, true},
    };
    const Mode& mode = kModes[segmentType_];
    if (GameHUD* hud = builderHud()) {
        hud->setTrackBuildingButtonsAndControlsEnabled(mode.building);
        hud->setHillIncDecButtonsAndControlsEnabled(mode.hills);
        hud->setZoomButtonsAndControlsEnabled(mode.zoom);
        hud->setLoadOrSaveTrackButtonsEnabled(mode.loadOrSave);
        hud->setPanViewTrackButtonsEnabled(mode.pan);
        // Modes 4 and 5 enable the same buttons, so this flag is what tells the HUD whether they
        // load or save.
        if (segmentType_ == 4) hud->setIsSaveCustomLevel(false);
        if (segmentType_ == 5) hud->setIsSaveCustomLevel(true);
    }
    if (LevelDynamicObjects* dynamics = levelContainer_ ? levelContainer_->levelDynamicObjects() : nullptr)
        dynamics->setCameraFocusOnDynamicObject(mode.followRider ? "Custom Rider" : "");
}

namespace {

// Shows a given frame and then reads the type back from the display, as the type pads do. Without
// a display the type becomes 0, whatever frame was asked for.
void showModeFrame(LevelStaticObjects& builder, unsigned frame)
{
    GameHUD* hud = builderHud();
    AnimatedObject* display = hud ? hud->feedbackObject("segmentTypeDisplay") : nullptr;
    if (display) display->displayMainAnimationFrame(frame);
    builder.setSegmentType(display ? display->mainAnimationIndex() : 0);
    builder.updateButtons();
}

}  // namespace

void LevelStaticObjects::showSaveLevelScreen() { showModeFrame(*this, 5); }

void LevelStaticObjects::showTrackEdingStraightSegment() { showModeFrame(*this, 0); }

LevelStaticObjects::RiderPose LevelStaticObjects::riderPoseAtEndOfTrack(const CGPoint* points, std::uint32_t n)
{
    RiderPose pose;
    if (!points || n == 0) return pose;
    // A chain shorter than ten points: its first and last points.
    const CGPoint A = n >= 10 ? points[n - 10] : points[0];
    const CGPoint B = n >= 10 ? points[n - 6] : points[n - 1];
    pose.position = CGPointMake((A.x + B.x) / 2, (A.y + B.y) / 2 + 60);
    // The sign is turned so that a climb gives a negative angle. From (0, 0) to (200, 200) the
    // pose is position (100, 160) with rotation -45. A single point gives no tilt.
    pose.rotation = -std::atan2(B.y - A.y, B.x - A.x) * 180.0f / std::numbers::pi_v<float>;
    return pose;
}

// Uses the chain as it stands when called: after a deletion that is the shortened track, after an
// added segment it includes the new preview. Without a rider it does nothing.
void LevelStaticObjects::moveVehicleToEndOfSegmentAndUpdateCamera()
{
    LevelDynamicObjects* dynamics = levelContainer_ ? levelContainer_->levelDynamicObjects() : nullptr;
    Character* rider = dynamics ? dynamics->objectForKey("Custom Rider") : nullptr;
    if (!rider) return;
    const RiderPose pose = riderPoseAtEndOfTrack(trackPoints2D_.data(), trackPoints2DIndex_);
    riderSetVehiclePosition(rider, pose.position, pose.rotation);
}
