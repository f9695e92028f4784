#include "CCActionInterval.h"

#include "Assert.h"
#include "EngineException.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// ---------------------------------------------------------------- interval

namespace {

// A duration that is not a positive finite number (negative, NaN or
// infinite) acts as 0: the action ends on its second step, in its end
// state. 0 itself is FLT_EPSILON, so that step() never divides by it.
float usableDuration(float duration) { return duration > 0 && duration <= FLT_MAX ? duration : FLT_EPSILON; }

} // namespace

bool CCActionInterval::initWithDuration(float duration)
{
    target_ = originalTarget_ = nullptr;
    tag_ = kCCActionTagInvalid;
    duration_ = usableDuration(duration);
    elapsed_ = 0;
    firstTick_ = true;
    return true;
}

bool CCActionInterval::init()
{
    CCAssert(false, "IntervalActionInit: Init not supported. Use InitWithDuration");
    return false;
}

void CCActionInterval::startWithTarget(Object* target)
{
    CCFiniteTimeAction::startWithTarget(target);
    elapsed_ = 0;
    firstTick_ = true;
}

void CCActionInterval::step(float dt)
{
    if (firstTick_) {
        firstTick_ = false;
        elapsed_ = 0;
    } else {
        elapsed_ += dt;
    }
    // setDuration() can store what initWithDuration() has ruled out.
    update(std::min(1.0f, elapsed_ / usableDuration(duration_)));
}

bool CCActionInterval::isDone() const
{
    return elapsed_ >= usableDuration(duration_);
}

CCFiniteTimeAction* CCActionInterval::reverse() const
{
    CCAssert(false, "CCIntervalAction: reverse not implemented.");
    return nullptr;
}

CCActionInterval* CCActionInterval::copyWithZone() const
{
    auto* copy = new CCActionInterval;
    copy->initWithDuration(duration_);
    return copy;
}

void CCActionInterval::setAmplitudeRate(float)
{
    throw EngineException("IntervalAction (Amplitude)", "Abstract class needs implementation");
}

float CCActionInterval::getAmplitudeRate() const
{
    throw EngineException("IntervalAction (Amplitude)", "Abstract class needs implementation");
}

// ---------------------------------------------------------------- sequence

bool CCSequence::initOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two)
{
    CCAssert(one != nullptr, "Sequence: argument one must be non-nil");
    CCAssert(two != nullptr, "Sequence: argument two must be non-nil");
    initWithDuration(one->duration() + two->duration());
    actions_[0] = one;
    actions_[1] = two;
    return true;
}

void CCSequence::startWithTarget(Object* target)
{
    CCActionInterval::startWithTarget(target);
    split = actions_[0]->duration() / duration_;
    last = -1;
}

void CCSequence::update(float t)
{
    int found;
    float localT;
    if (t >= split) {
        found = 1;
        localT = split == 1 ? 1 : (t - split) / (1 - split);
        if (last == -1) {
            // The first half never ran (it is instant, or this frame already
            // lies past it): it still does its whole work, at once.
            actions_[0]->startWithTarget(target_);
            actions_[0]->update(1);
            actions_[0]->stop();
        }
    } else {
        found = 0;
        localT = split != 0 ? t / split : 1;
    }

    if (found != last) {
        if (last != -1) {
            actions_[last]->update(1);
            actions_[last]->stop();
        }
        actions_[found]->startWithTarget(target_);
    }
    actions_[found]->update(localT);
    last = found;
}

void CCSequence::stop()
{
    actions_[0]->stop();
    actions_[1]->stop();
    CCActionInterval::stop();
}

CCFiniteTimeAction* CCSequence::reverse() const
{
    auto* sequence = new CCSequence;
    autoreleased(sequence);
    sequence->initOne(actions_[1]->reverse(), actions_[0]->reverse());
    return sequence;
}

CCSequence* CCSequence::copyWithZone() const
{
    auto* copy = new CCSequence;
    copy->initOne(autoreleased(actions_[0]->copyWithZone()), autoreleased(actions_[1]->copyWithZone()));
    return copy;
}

// ---------------------------------------------------------------- spawn

bool CCSpawn::initOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two)
{
    CCAssert(one != nullptr, "Spawn: argument one must be non-nil");
    CCAssert(two != nullptr, "Spawn: argument two must be non-nil");
    const float d1 = one->duration();
    const float d2 = two->duration();
    initWithDuration(std::fmax(d1, d2));
    one_ = one;
    two_ = two;
    if (d1 > d2)
        two_ = CCSequence::actionOne<CCSequence>(two, CCDelayTime::actionWithDuration<CCDelayTime>(d1 - d2));
    else if (d1 < d2)
        one_ = CCSequence::actionOne<CCSequence>(one, CCDelayTime::actionWithDuration<CCDelayTime>(d2 - d1));
    return true;
}

void CCSpawn::startWithTarget(Object* target)
{
    CCActionInterval::startWithTarget(target);
    one_->startWithTarget(target);
    two_->startWithTarget(target);
}

void CCSpawn::update(float t)
{
    one_->update(t);
    two_->update(t);
}

void CCSpawn::stop()
{
    one_->stop();
    two_->stop();
    CCActionInterval::stop();
}

CCFiniteTimeAction* CCSpawn::reverse() const
{
    auto* spawn = new CCSpawn;
    autoreleased(spawn);
    spawn->initOne(one_->reverse(), two_->reverse());
    return spawn;
}

CCSpawn* CCSpawn::copyWithZone() const
{
    auto* copy = new CCSpawn;
    copy->initOne(autoreleased(one_->copyWithZone()), autoreleased(two_->copyWithZone()));
    return copy;
}

// ---------------------------------------------------------------- repeat

bool CCRepeat::initWithAction(CCFiniteTimeAction* action, unsigned int times)
{
    CCAssert(action != nullptr, "Repeat: action must be non-nil");
    initWithDuration(action->duration() * static_cast<float>(times));
    times_ = times;
    other_ = action;
    total_ = 0;
    return true;
}

void CCRepeat::startWithTarget(Object* target)
{
    total_ = 0;
    CCActionInterval::startWithTarget(target);
    other_->startWithTarget(target);
}

void CCRepeat::update(float dt)
{
    const float t = dt * static_cast<float>(times_);
    float local;
    if (t > static_cast<float>(total_) + 1) {
        // Finish every run whose end this update passed, however many a long
        // frame (or a container's jump) covers, so the inner action never sees
        // a fraction above 1 and the run count keeps up with the time.
        while (total_ < times_ && t > static_cast<float>(total_) + 1) {
            other_->update(1);
            ++total_;
            other_->stop();
            other_->startWithTarget(target_);
        }
        if (total_ == times_) {
            // Past the last run (an overshooting ease): the restarted action
            // rests at its start.
            other_->update(0);
            return;
        }
    }
    // The fraction of the current run: the remainder, so that a time going
    // back below the runs already counted (played backwards, or an ease that
    // turns round) stays within a run. A run's end is 1, not the 0 that the
    // remainder of a whole number would give.
    local = std::fmod(t, 1.0f);
    if (t == static_cast<float>(total_) + 1) local = 1;
    if (dt == 1.0f) {
        local = 1;
        if (total_ < times_) ++total_;
    }
    other_->update(std::min(local, 1.0f));
}

bool CCRepeat::isDone() const
{
    return total_ == times_;
}

void CCRepeat::stop()
{
    other_->stop();
    CCActionInterval::stop();
}

CCFiniteTimeAction* CCRepeat::reverse() const
{
    auto* repeat = new CCRepeat;
    autoreleased(repeat);
    repeat->initWithAction(other_->reverse(), times_);
    return repeat;
}

CCRepeat* CCRepeat::copyWithZone() const
{
    auto* copy = new CCRepeat;
    copy->initWithAction(autoreleased(other_->copyWithZone()), times_);
    return copy;
}

// ---------------------------------------------------------------- reverse time

bool CCReverseTime::initWithAction(CCFiniteTimeAction* action)
{
    CCAssert(action != nullptr, "ReverseTime: action must be non-nil");
    initWithDuration(action->duration());
    other_ = action;
    return true;
}

void CCReverseTime::startWithTarget(Object* target)
{
    CCActionInterval::startWithTarget(target);
    other_->startWithTarget(target);
}

void CCReverseTime::update(float t)
{
    other_->update(1 - t);
}

void CCReverseTime::stop()
{
    other_->stop();
    CCActionInterval::stop();
}

CCFiniteTimeAction* CCReverseTime::reverse() const
{
    return autoreleased(other_->copyWithZone());
}

CCReverseTime* CCReverseTime::copyWithZone() const
{
    auto* copy = new CCReverseTime;
    copy->initWithAction(autoreleased(other_->copyWithZone()));
    return copy;
}

// ---------------------------------------------------------------- delay

void CCDelayTime::update(float)
{
}

CCFiniteTimeAction* CCDelayTime::reverse() const
{
    return actionWithDuration<CCDelayTime>(duration_);
}

CCDelayTime* CCDelayTime::copyWithZone() const
{
    auto* copy = new CCDelayTime;
    copy->initWithDuration(duration_);
    return copy;
}
