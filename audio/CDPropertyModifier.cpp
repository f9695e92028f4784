/*
 * Drives one float property of a target as t runs up to 1. modify takes a value from the
 * interpolator and hands it to the subclass's _setTargetProperty; at the end it writes the end
 * value itself and may call _stopTarget. The start and end values live both here and in the
 * interpolator, so their setters write to both. The subclasses reach their target through
 * targetAs, which turns a missing or unsuitable target into a no-op. init has to come first, since
 * without an interpolator the curve reads as 0.
 */
#include "CDPropertyModifier.h"

#include "CDLongAudioSource.h"
#include "CDSoundEngine.h"
#include "CDSoundSource.h"

bool CDPropertyModifier::init(Object* target, int interpolationType, float startVal, float endVal)
{
    target_ = target;
    startValue_ = startVal;
    endValue_ = endVal;
    RefPtr<CDFloatInterpolator> interpolator(autoreleased(new CDFloatInterpolator));
    interpolator->init(interpolationType, startVal, endVal);
    interpolator_ = interpolator;
    stopTargetWhenComplete_ = false;
    return true;
}

void CDPropertyModifier::modify(float t)
{
    if (t < 1.0f) {
        _setTargetProperty(interpolator_ ? interpolator_->interpolate(t) : 0.0f);
        return;
    }
    // Taken from endValue_ and not from the curve, so neither rounding nor a t past 1 leaves the
    // property short of its end. It is written before the stop, so the target already has its
    // final value when it stops.
    _setTargetProperty(endValue_);
    if (stopTargetWhenComplete_) _stopTarget();
}

// Changes the curve only; the target keeps its present value until the next modify.
void CDPropertyModifier::setStartValue(float startValue)
{
    startValue_ = startValue;
    if (interpolator_) interpolator_->setStart(startValue);
}

void CDPropertyModifier::setEndValue(float endValue)
{
    endValue_ = endValue;
    if (interpolator_) interpolator_->setEnd(endValue);
}

int CDPropertyModifier::interpolationType() const
{
    return interpolator_ ? interpolator_->interpolationType() : 0;
}

void CDPropertyModifier::setInterpolationType(int type)
{
    if (interpolator_) interpolator_->setInterpolationType(type);
}

// ---- the kinds of target ----

namespace {

// Gives null for a null target as well as for one of another class, so callers must test the
// result. Objects of classes derived from T pass.
template <typename T>
T* targetAs(const RefPtr<Object>& target)
{
    return dynamic_cast<T*>(target.get());
}

}  // namespace

void CDSoundSourceFader::_setTargetProperty(float value)
{
    if (auto* source = targetAs<CDSoundSource>(target_)) source->setGain(value);
}

float CDSoundSourceFader::_getTargetProperty() const
{
    auto* source = targetAs<CDSoundSource>(target_);
    return source ? source->gain() : 0.0f;
}

void CDSoundSourceFader::_stopTarget()
{
    if (auto* source = targetAs<CDSoundSource>(target_)) source->stop();
}

const std::type_info& CDSoundSourceFader::_allowableType() const
{
    return typeid(CDSoundSource);
}

void CDSoundSourcePanner::_setTargetProperty(float value)
{
    if (auto* source = targetAs<CDSoundSource>(target_)) source->setPan(value);
}

float CDSoundSourcePanner::_getTargetProperty() const
{
    auto* source = targetAs<CDSoundSource>(target_);
    return source ? source->pan() : 0.0f;
}

void CDSoundSourcePanner::_stopTarget()
{
    if (auto* source = targetAs<CDSoundSource>(target_)) source->stop();
}

const std::type_info& CDSoundSourcePanner::_allowableType() const
{
    return typeid(CDSoundSource);
}

void CDSoundSourcePitchBender::_setTargetProperty(float value)
{
    if (auto* source = targetAs<CDSoundSource>(target_)) source->setPitch(value);
}

float CDSoundSourcePitchBender::_getTargetProperty() const
{
    auto* source = targetAs<CDSoundSource>(target_);
    return source ? source->pitch() : 0.0f;
}

void CDSoundSourcePitchBender::_stopTarget()
{
    if (auto* source = targetAs<CDSoundSource>(target_)) source->stop();
}

const std::type_info& CDSoundSourcePitchBender::_allowableType() const
{
    return typeid(CDSoundSource);
}

void CDSoundEngineFader::_setTargetProperty(float value)
{
    // While the engine is muted, setMasterGain only stores the value, so a fade runs on unheard
    // and its latest value reaches the listener when the mute ends.
    if (auto* engine = targetAs<CDSoundEngine>(target_)) engine->setMasterGain(value);
}

float CDSoundEngineFader::_getTargetProperty() const
{
    auto* engine = targetAs<CDSoundEngine>(target_);
    return engine ? engine->masterGain() : 0.0f;
}

void CDSoundEngineFader::_stopTarget()
{
    // Stops what is playing but leaves the engine enabled, so later plays still start.
    if (auto* engine = targetAs<CDSoundEngine>(target_)) engine->stopAllSounds();
}

const std::type_info& CDSoundEngineFader::_allowableType() const
{
    return typeid(CDSoundEngine);
}

void CDLongAudioSourceFader::_setTargetProperty(float value)
{
    if (auto* source = targetAs<CDLongAudioSource>(target_)) source->setVolume(value);
}

float CDLongAudioSourceFader::_getTargetProperty() const
{
    auto* source = targetAs<CDLongAudioSource>(target_);
    return source ? source->volume() : 0.0f;
}

void CDLongAudioSourceFader::_stopTarget()
{
    if (auto* source = targetAs<CDLongAudioSource>(target_)) source->pause();
}

const std::type_info& CDLongAudioSourceFader::_allowableType() const
{
    return typeid(CDLongAudioSource);
}
