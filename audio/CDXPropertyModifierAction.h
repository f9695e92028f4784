#pragma once

#include "CCActionInterval.h"
#include "CDPropertyModifier.h"
#include "RefPtr.h"

class CDSoundSource;

// An interval action that feeds its time to a property modifier, and gives
// up (leaves the action manager) as soon as anything else changes the
// property under it; the other value then stays.
class CDXPropertyModifierAction : public CCActionInterval {
public:
    template <std::derived_from<CDXPropertyModifierAction> T>
    static T* actionWithDuration(float duration, CDPropertyModifier* modifier)
    {
        return made<T>([&](T* a) { a->initWithDuration(duration, modifier); });
    }
    // Retains the modifier and notes the property's value now.
    bool initWithDuration(float duration, CDPropertyModifier* modifier);

    void update(float t) override;
    // Same class and duration, sharing the modifier.
    CDXPropertyModifierAction* copyWithZone() const override;

    CDPropertyModifier* modifier() const { return modifier_.get(); }
    float lastSetValue() const { return lastSetValue_; }

    // The usual fades, started at once on the shared action manager: the
    // sound engine's master gain, one sound source's gain, and the volume
    // of the audio manager's background-music channel. The curve is an
    // interpolation type; with `shouldStop` the target is stopped (the
    // channel paused) at the end. A final volume outside the audio engine's
    // rule (CDUtilities.h) starts no fade.
    static void fadeSoundEffects(float duration, float finalVolume, int curveType, bool shouldStop);
    static void fadeSoundEffect(float duration, float finalVolume, int curveType, bool shouldStop,
                                CDSoundSource* effect);
    static void fadeBackgroundMusic(float duration, float finalVolume, int curveType, bool shouldStop);

protected:
    RefPtr<CDPropertyModifier> modifier_;
    float lastSetValue_ = 0;
};
