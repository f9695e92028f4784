#pragma once

#include "CDFloatInterpolator.h"
#include "Object.h"
#include "RefPtr.h"

#include <typeinfo>

// Moves one float property of a target along an interpolator's curve. The
// base knows no property; each subclass serves one kind of target. A target
// of another kind is left alone (its property reads as 0).
class CDPropertyModifier : public Object {
public:
    // Retains the target; makes an interpolator of the type from start to
    // end; does not stop the target when complete.
    bool init(Object* target, int interpolationType, float startVal, float endVal);

    // Below 1: the property at the curve's value for t. At 1 or more: the end
    // value, and the target stopped when asked to.
    void modify(float t);

    float startValue() const { return startValue_; }
    void setStartValue(float startValue);
    float endValue() const { return endValue_; }
    void setEndValue(float endValue);
    int interpolationType() const;
    void setInterpolationType(int type);
    bool stopTargetWhenComplete() const { return stopTargetWhenComplete_; }
    void setStopTargetWhenComplete(bool stop) { stopTargetWhenComplete_ = stop; }

    Object* target() const { return target_.get(); }
    CDFloatInterpolator* interpolator() const { return interpolator_.get(); }

    virtual void _setTargetProperty(float value) { (void)value; }
    virtual float _getTargetProperty() const { return 0.0f; }
    virtual void _stopTarget() {}
    // The kind of target the modifier serves (nothing consults it).
    virtual const std::type_info& _allowableType() const { return typeid(Object); }

protected:
    RefPtr<Object> target_;
    RefPtr<CDFloatInterpolator> interpolator_;
    float startValue_ = 0;
    float endValue_ = 0;
    bool stopTargetWhenComplete_ = false;
};

// A sound source's gain; stopping stops the source.
class CDSoundSourceFader : public CDPropertyModifier {
public:
    void _setTargetProperty(float value) override;
    float _getTargetProperty() const override;
    void _stopTarget() override;
    const std::type_info& _allowableType() const override;
};

// A sound source's pan; stopping stops the source.
class CDSoundSourcePanner : public CDPropertyModifier {
public:
    void _setTargetProperty(float value) override;
    float _getTargetProperty() const override;
    void _stopTarget() override;
    const std::type_info& _allowableType() const override;
};

// A sound source's pitch; stopping stops the source.
class CDSoundSourcePitchBender : public CDPropertyModifier {
public:
    void _setTargetProperty(float value) override;
    float _getTargetProperty() const override;
    void _stopTarget() override;
    const std::type_info& _allowableType() const override;
};

// The sound engine's master gain; stopping stops every sound.
class CDSoundEngineFader : public CDPropertyModifier {
public:
    void _setTargetProperty(float value) override;
    float _getTargetProperty() const override;
    void _stopTarget() override;
    const std::type_info& _allowableType() const override;
};

// A long-audio channel's volume; stopping pauses the channel.
class CDLongAudioSourceFader : public CDPropertyModifier {
public:
    void _setTargetProperty(float value) override;
    float _getTargetProperty() const override;
    void _stopTarget() override;
    const std::type_info& _allowableType() const override;
};
