// The motorbike's sounds: the engine loop whose pitch and gain follow the
// engine speed, the crash and rider cries on a hard landing, and the race
// music that fades as the bike travels away from the start.

#include "CCScheduler.h"
#include "CDAudioManager.h"
#include "Log.h"
#include "RunLoop.h"
#include "SimpleAudioEngine.h"
#include "Support/GameAppDelegate.h"
#include "Support/OptionsConfiguration.h"
#include "VehicleLayer.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Both the last file number, as in race17.m4v, and the point where playMusic wraps round to 1.
constexpr unsigned kMusicLoopCount = 17;
constexpr float kMusicStartGain = 0.3f;

// random() ends at 2147483647, one below the divisor, so the result runs from 0 up to but never
// reaching 1.
double uniform31() { return static_cast<double>(random()) / 2147483648.0; }


void setSourceFloat(unsigned id, ALenum param, float value)
{
    // An id of 0 stands for no sound, for the engine as for the music, so callers need not test it
    // first.
    if (id != 0) alSourcef(id, param, value);
}

}  // namespace

// ---- Engine ----------------------------------------------------------------

void VehicleLayer::scheduleVehicleSounds()
{
    // Ten updates a second, starting paused if the game is paused at this moment.
    CCScheduler::sharedScheduler()->scheduleSelector(CC_SELECTOR(&VehicleLayer::updateVehicleSoundsWithDeltaTime), this,
                                                     0.1f, gamePaused());
}

void VehicleLayer::startVehicle()
{
    // Looped, and its id kept, so that updateVehicleSoundsWithDeltaTime can bend the pitch and
    // gain of the sound while it plays.
    engineSoundID_ =
        SimpleAudioEngine::sharedEngine()->playEffect("motor1.m4v", props_.startEnginePitch, 0, props_.idleSoundGain, true);
    isVehicleEngineRunning_ = true;
}

void VehicleLayer::stopVehicleEngine()
{
    if (engineSoundID_ != 0) SimpleAudioEngine::sharedEngine()->stopEffect(engineSoundID_);
    engineSoundID_ = 0;
    // State 5 lasts until the next sound update, which sees the engine stopped and writes 0.
    vehicleEngineState_ = 5;
    isVehicleEngineRunning_ = false;
}

void VehicleLayer::engineSoundFor(int state, bool rearWheelOffTrack, double r, float& pitch, float& gain) const
{
    // The share is measured against the highest speed seen so far, not a fixed limit, and is 0
    // until there has been one.
    const float share = maxRPMs_ > 0 ? vehicleRPMs_ / maxRPMs_ : 0;
    const float base = props_.enginePitch + share * props_.pitchRange;
    if (state == 1) {
        // At idle, r makes the pitch waver by up to 0.1 above the base.
        pitch = std::min(static_cast<float>(base + 0.1 * r), 2.0f);
        gain = std::min(engineSoundVolume_ * props_.idleSoundGain, 1.0f);
        return;
    }
    // The ceiling is applied before the airborne step, so the sum may pass 1.5. As r runs from 0
    // to 1, that step is between one and two times pitchStepWhenWheelOffGrond.
    pitch = std::min(base, 1.5f);
    // Off the ground the engine howls on, without a ceiling.
    if (rearWheelOffTrack) pitch += static_cast<float>(props_.pitchStepWhenWheelOffGrond * (1 + r));
    // At half share, with a drivingSoundGain of 0.4 and a volume of 1, this gives 0.4 + 0.25 =
    // 0.65.
    gain = std::min(props_.drivingSoundGain + 0.5f * share * engineSoundVolume_, 1.0f);
}

void VehicleLayer::updateVehicleSoundsWithDeltaTime(float)
{
    vehicleEngineState_ = vehicleRPMs_ > 1.0f ? 3 : 1;
    // Raised before engineSoundFor divides by it, which keeps the share from passing 1. It is also
    // kept up while the engine is off.
    maxRPMs_ = std::max(maxRPMs_, vehicleRPMs_);
    if (!isVehicleEngineRunning_) {
        vehicleEngineState_ = 0;
        return;
    }
    const bool offTrack = !rearWheelTrackContact_;
    // Drawn only where engineSoundFor uses it: for the idle waver and the airborne howl. Driving
    // on the track gives a steady pitch.
    const double r = vehicleEngineState_ == 1 || offTrack ? uniform31() : 0;
    float pitch = 1, gain = 1;
    engineSoundFor(vehicleEngineState_, offTrack, r, pitch, gain);
    setSourceFloat(engineSoundID_, AL_PITCH, pitch);
    setSourceFloat(engineSoundID_, AL_GAIN, gain);
}

// ---- Crash sounds ----------------------------------------------------------

void VehicleLayer::playCrashSound()
{
    const double now = host::RunLoop::main().now();
    // At most one crash every 2.5 seconds. The time is stored only when a crash is played, so
    // bumps ignored in between do not lengthen the wait.
    if (!(now - crashSoundPlayStartedAtTime_ > 2.5)) return;
    const cpVect v = vehicleBody_ ? cpBodyGetVelocity(vehicleBody_) : cpvzero;
    // A crash is heard over the engine and the music at any speed: from half
    // gain for a topple to full gain from 2500 up (the music plays at 0.3).
    const double speed = std::max(std::fabs(v.x), std::fabs(v.y));
    // The faster of the two axes counts, not the length of the velocity: 1000 gives 0.7. Without a
    // body the speed is 0 and the gain 0.5.
    const float g = static_cast<float>(std::min(1.0, 0.5 + speed / 5000));
    // The speeds crashes happen at set the mix (tools/crash_speeds.py reads this line).
    CCLog("vehicle: crash at speed %.0f, gain %.2f", speed, static_cast<double>(g));
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    static const char* const crashes[5] = {"bikeCrash1.m4v", "bikeCrash1.m4v", "bikeCrash3.m4v", "bikeCrash4.m4v",
                                           "bikeCrash5.m4v"};
    // The draw counts from 1 and the table from 0. bikeCrash1 fills two of the five slots, so two
    // of the drawn numbers lead to it.
    audio->playEffect(crashes[GameAppDelegate::getRandWithMin(1, 5) - 1], 1, 0, g);
    crashSoundPlayStartedAtTime_ = now;
    // The rider is gone after the explosion: the bike still crashes, nobody cries.
    if (isVehicleExploded_) return;
    static const char* const cries[3] = {"bear1.m4v", "bear2.m4v", "bear3.m4v"};
    audio->playEffect(cries[GameAppDelegate::getRandWithMin(1, 3) - 1], 1, 0, g);
    static const char* const ouches[5] = {"bearOuch1.m4v", "bearOuch1.m4v", "bearOuch2.m4v", "bearOuch3.m4v",
                                          "bearOuch4.m4v"};
    const int k = GameAppDelegate::getRandWithMin(1, 5);
    // Between a third of the crash gain and the whole of it: for g = 0.6, from 0.2 to just under
    // 0.6.
    audio->playEffect(ouches[k - 1], 1, 0, static_cast<float>(g / 3 + (2 * g / 3) * uniform31()));
}

// ---- Music -----------------------------------------------------------------

void VehicleLayer::playMusic()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    // The loops take turns: after 0 comes 1, and after 17 comes 18, which wraps to 1. The number
    // is kept on the app delegate, so the turn outlives this layer.
    unsigned n = (app ? app->previousMusicLoopNumber() : 0) + 1;
    if (n > kMusicLoopCount) n = 1;
    if (app) app->setPreviousMusicLoopNumber(n);
    thisTrackMusicLoopNumber_ = n;
    playMusicLoopNumber(n);
}

void VehicleLayer::playMusicLoopNumber(std::uint32_t loopNumber)
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    // The earlier loop is stopped before the checks below, so it falls silent even when no new one
    // may start.
    if (app && app->musicLoopSoundEffectID() != 0) audio->stopEffect(app->musicLoopSoundEffectID());
    OptionsConfiguration* options = app ? app->optionsConfig() : nullptr;
    CDAudioManager* manager = CDAudioManager::sharedManager();
    // Music the user plays from elsewhere takes precedence. Missing options count as music off,
    // while a missing manager does not hold the loop back.
    if ((manager && manager->isOtherAudioPlaying()) || !options || !options->isMusicOn()) return;
    if (loopNumber >= 1 && loopNumber <= kMusicLoopCount) {
        musicLoopGain_ = kMusicStartGain;
        char name[32];
        std::snprintf(name, sizeof name, "race%u.m4v", static_cast<unsigned>(loopNumber));
        const ALuint id = audio->playEffect(name, 1, 0, kMusicStartGain, true);
        if (app) app->setMusicLoopSoundEffectID(id);
    }
    isPlayingMusicLoop_ = true;
}

void VehicleLayer::stopMusicLoop(float)
{
    // Unschedules itself first, so a scheduled stop happens once. Clearing the flag at the end
    // also makes updateMusicGain leave the gain alone.
    unschedule(CC_SELECTOR(&VehicleLayer::stopMusicLoop));
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (isPlayingMusicLoop_ && app && app->musicLoopSoundEffectID() != 0)
        SimpleAudioEngine::sharedEngine()->stopEffect(app->musicLoopSoundEffectID());
    isPlayingMusicLoop_ = false;
}

// 0.05 less for every 30,000 points right of the start, down to 0.05; back
// to the starting gain once the race is over.
void VehicleLayer::updateMusicGain()
{
    if (!isPlayingMusicLoop_ || !vehicleBody_) return;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    float gain = kMusicStartGain;
    if (vehicleRaceState_ == kRacing) {
        // Riding left of the start counts as 0, so the music never rises above its starting gain.
        // At 60,000 points the gain is 0.3 - 0.1 = 0.2; from 150,000 it stays at 0.05.
        const double travelled = std::max(0.0, cpBodyGetPosition(vehicleBody_).x - vehicleStartX_);
        gain = static_cast<float>(std::max(0.05, musicLoopGain_ - travelled / 600000));
    }
    if (app) setSourceFloat(app->musicLoopSoundEffectID(), AL_GAIN, gain);
}

// ---- Notes and the log cabin (nothing schedules them) ------------------------

#define SKARVEL_NOTE(method, file)                                 \
    void VehicleLayer::method(float)                               \
    {                                                              \
        unschedule(CC_SELECTOR(&VehicleLayer::method));            \
        SimpleAudioEngine::sharedEngine()->playEffect(file);       \
    }
// The same note has several methods because the scheduler tells timers apart by selector: three
// selectors can wait with three different delays. Each one unschedules itself, so it sounds once.
SKARVEL_NOTE(playC5_1, "C5.caf")
SKARVEL_NOTE(playC5_2, "C5.caf")
SKARVEL_NOTE(playC5_3, "C5.caf")
SKARVEL_NOTE(playE5_1, "E5.caf")
SKARVEL_NOTE(playE5_2, "E5.caf")
SKARVEL_NOTE(playE5_3, "E5.caf")
SKARVEL_NOTE(playG5_1, "G5.caf")
SKARVEL_NOTE(playG5_2, "G5.caf")
SKARVEL_NOTE(playG5_3, "G5.caf")
#undef SKARVEL_NOTE

void VehicleLayer::noLongerPlayingLogCabinImpactSount(float)
{
    unschedule(CC_SELECTOR(&VehicleLayer::noLongerPlayingLogCabinImpactSount));
    isPlayingLogCabinImpactSound_ = false;
    didPlayLogCabinImpactSound_ = false;
}
