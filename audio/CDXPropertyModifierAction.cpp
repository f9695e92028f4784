/*
 * Runs fades by driving a property modifier from an action's time while watching for outside
 * changes to the same property. A fade function checks its target and final volume, builds a fader
 * starting from the current level, and hands it to runFade, which wraps it in an action for the
 * shared action manager. From then on update does the work, until the action ends or gives up.
 */
#include "CDXPropertyModifierAction.h"

#include "CCActionManager.h"
#include "CDAudioManager.h"
#include "CDLongAudioSource.h"
#include "CDSoundEngine.h"
#include "CDSoundSource.h"
#include "CDUtilities.h"

bool CDXPropertyModifierAction::initWithDuration(float duration, CDPropertyModifier* modifier)
{
    CCActionInterval::initWithDuration(duration);
    modifier_ = modifier;
    lastSetValue_ = modifier_ ? modifier_->_getTargetProperty() : 0.0f;
    return true;
}

void CDXPropertyModifierAction::update(float t)
{
    if (!modifier_) return;
    // Exact comparison on purpose: the value is the one read back from the
    // target after our last change, so only someone else's change differs.
    if (modifier_->_getTargetProperty() == lastSetValue_) {
        modifier_->modify(t);
        // Read back rather than computed, since the target may hold a slightly different float
        // than the one asked for and the next comparison is exact.
        lastSetValue_ = modifier_->_getTargetProperty();
    } else {
        // If the last value was 0.4 and someone has since set 0.9, modify is skipped and 0.9
        // stays.
        CCActionManager::sharedManager()->removeAction(this);
    }
}

CDXPropertyModifierAction* CDXPropertyModifierAction::copyWithZone() const
{
    auto* copy = new CDXPropertyModifierAction;
    // The copy notes the property's value at this moment; it does not take over lastSetValue_.
    copy->initWithDuration(duration_, modifier_.get());
    return copy;
}

namespace {

void runFade(CDPropertyModifier* fader, float duration, bool shouldStop)
{
    fader->setStopTargetWhenComplete(shouldStop);
    // The action holds its own reference to the fader, which keeps it alive after the caller's
    // RefPtr goes.
    CDXPropertyModifierAction* action = CDXPropertyModifierAction::actionWithDuration<CDXPropertyModifierAction>(duration, fader);
    CCActionManager::sharedManager()->addAction(action, fader->target(), false);
}

}  // namespace

void CDXPropertyModifierAction::fadeSoundEffects(float duration, float finalVolume, int curveType, bool shouldStop)
{
    CDSoundEngine* engine = CDAudioManager::sharedManager()->soundEngine();
    if (!engine || !CDLevelIsValid(finalVolume)) return;
    RefPtr<CDSoundEngineFader> fader(autoreleased(new CDSoundEngineFader));
    fader->init(engine, curveType, engine->masterGain(), finalVolume);
    runFade(fader, duration, shouldStop);
}

void CDXPropertyModifierAction::fadeSoundEffect(float duration, float finalVolume, int curveType, bool shouldStop,
                                                CDSoundSource* effect)
{
    if (!effect || !CDLevelIsValid(finalVolume)) return;
    RefPtr<CDSoundSourceFader> fader(autoreleased(new CDSoundSourceFader));
    fader->init(effect, curveType, effect->gain(), finalVolume);
    runFade(fader, duration, shouldStop);
}

void CDXPropertyModifierAction::fadeBackgroundMusic(float duration, float finalVolume, int curveType,
                                                    bool shouldStop)
{
    CDLongAudioSource* music = CDAudioManager::sharedManager()->audioSourceForChannel(kASC_Left);
    if (!music || !CDLevelIsValid(finalVolume)) return;
    RefPtr<CDLongAudioSourceFader> fader(autoreleased(new CDLongAudioSourceFader));
    fader->init(music, curveType, music->volume(), finalVolume);
    runFade(fader, duration, shouldStop);
}
