// The bike's sounds as OpenAL plays them on the loopback device: the engine
// source's pitch and gain, the crash and rider sounds, the race music.

#include "RideTestSupport.h"

#include "HostAudioSession.h"
#include "LevelManagement/LevelVertices.h"
#include "Log.h"
#include "RunLoop.h"
#include "Support/OptionsConfiguration.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using ridetest::RideFixture;

constexpr float kFrame = 1.0f / 60;

class VehicleSound : public RideFixture {
protected:
    static float sourceFloat(ALuint id, ALenum what)
    {
        ALfloat v = -1;
        alGetSourcef(id, what, &v);
        return v;
    }
    static bool playing(ALuint id)
    {
        ALint state = 0;
        alGetSourcei(id, AL_SOURCE_STATE, &state);
        return id != 0 && alIsSource(id) && state == AL_PLAYING;
    }
    // Every source playing now. Nothing renders the loopback device, so a
    // started sound plays until it is stopped.
    static std::vector<ALuint> playingSources()
    {
        std::vector<ALuint> ids;
        for (ALuint id = 1; id < 1024; ++id)
            if (alIsSource(id) && playing(id)) ids.push_back(id);
        return ids;
    }
    // The sources playing now that were not in `before`.
    static std::vector<ALuint> started(const std::vector<ALuint>& before)
    {
        std::vector<ALuint> now = playingSources(), fresh;
        for (ALuint id : now)
            if (std::find(before.begin(), before.end(), id) == before.end()) fresh.push_back(id);
        return fresh;
    }
    // The uniform draw in [0, 1) the next random() gives after srandom(seed).
    static double drawAfter(unsigned seed)
    {
        srandom(seed);
        const double r = static_cast<double>(random()) / 2147483648.0;
        srandom(seed);
        return r;
    }
    void lift(double dy)
    {
        for (cpBody* body : {vehicle->vehicleBody(), vehicle->frontWheelBody(), vehicle->rearWheelBody()}) {
            physics::setPosition(body, cpvadd(cpBodyGetPosition(body), cpv(0, dy)));
            physics::setVelocity(body, cpvzero);
        }
    }
};

// From a standstill the shipped engine winds up as the bike gathers speed:
// the pitch starts near idle and climbs through its range over the first
// seconds at full throttle, instead of every new high engine speed being the
// top and the pitch jumping there in a quarter of a second.
TEST_F(VehicleSound, FromAStandstillThePitchClimbsAsTheBikeGathersSpeed)
{
    ASSERT_NE(buildRace(), nullptr);
    const VehicleProperties& p = vehicle->properties();
    vehicle->startVehicle();
    frame(kFrame, 60);
    const ALuint engine = vehicle->engineSoundID();
    ASSERT_TRUE(playing(engine));
    const float idle = p.enginePitch, top = std::min(p.enginePitch + p.pitchRange, 1.5f);
    ASSERT_GT(top - idle, 0.4f) << "the pitch has a range to move through";

    // The pitch and the bike's speed every tenth of a second for 3 s.
    press("throttle", true);
    std::vector<float> pitch, speed;
    for (int i = 0; i < 30; ++i) {
        frame(kFrame, 6);
        vehicle->updateVehicleSoundsWithDeltaTime(0.1f);
        pitch.push_back(sourceFloat(engine, AL_PITCH));
        speed.push_back(float(cpBodyGetVelocity(vehicle->vehicleBody()).x));
    }
    const float mid = (idle + top) / 2;
    EXPECT_LT(pitch[1], mid) << "a fifth of a second in";
    EXPECT_LT(pitch[4], mid) << "half a second in, at speed " << speed[4];
    EXPECT_GT(*std::max_element(pitch.end() - 5, pitch.end()), top - 0.15f) << "3 s in, at speed " << speed[29];
    // It climbs while the bike does: never a step down of more than the
    // wheel's bumps make, and each half second higher than the one before
    // until near the top.
    for (std::size_t i = 1; i < pitch.size(); ++i) EXPECT_GT(pitch[i], pitch[i - 1] - 0.08f) << i;
    for (std::size_t i = 4; i + 5 < 20; i += 5) EXPECT_GT(pitch[i + 5], pitch[i]) << i;
}

TEST_F(VehicleSound, TheEngineSourceFollowsTheEngineSpeed)
{
    ASSERT_NE(buildRace(), nullptr);
    const VehicleProperties& p = vehicle->properties();
    const float volume = app->optionsConfig()->soundEffectsVolumeLevel();
    vehicle->startVehicle();
    const ALuint engine = vehicle->engineSoundID();
    ASSERT_TRUE(playing(engine));
    EXPECT_FLOAT_EQ(sourceFloat(engine, AL_PITCH), p.startEnginePitch);
    EXPECT_FLOAT_EQ(sourceFloat(engine, AL_GAIN), p.idleSoundGain);
    frame(kFrame, 60);
    ASSERT_TRUE(vehicle->rearWheelTrackContact());

    // Idling: the draw lifts the pitch by up to 0.1.
    vehicle->setVehicleRPMs(0);
    double r = drawAfter(11);
    vehicle->updateVehicleSoundsWithDeltaTime(0.1f);
    EXPECT_EQ(vehicle->vehicleEngineState(), 1);
    EXPECT_NEAR(sourceFloat(engine, AL_PITCH), std::min(p.enginePitch + 0.1 * r, 2.0), 1e-5);
    EXPECT_NEAR(sourceFloat(engine, AL_GAIN), std::min(volume * p.idleSoundGain, 1.0f), 1e-5);

    // Driving at the top engine speed seen: the pitch stops at 1.5.
    const float top = vehicle->maxRPMs();
    vehicle->setVehicleRPMs(top);
    vehicle->updateVehicleSoundsWithDeltaTime(0.1f);
    EXPECT_EQ(vehicle->vehicleEngineState(), 3);
    EXPECT_NEAR(sourceFloat(engine, AL_PITCH), std::min(p.enginePitch + p.pitchRange, 1.5f), 1e-5);
    EXPECT_NEAR(sourceFloat(engine, AL_GAIN), std::min(p.drivingSoundGain + 0.5f * volume, 1.0f), 1e-5);

    // Half the top speed, rear wheel in the air: above 1.5, by the draw.
    lift(3000);
    frame(kFrame, 12);
    ASSERT_FALSE(vehicle->rearWheelTrackContact());
    vehicle->setVehicleRPMs(vehicle->maxRPMs());
    r = drawAfter(23);
    vehicle->updateVehicleSoundsWithDeltaTime(0.1f);
    const double off = std::min(p.enginePitch + p.pitchRange, 1.5f) + p.pitchStepWhenWheelOffGrond * (1 + r);
    EXPECT_NEAR(sourceFloat(engine, AL_PITCH), off, 1e-5);
    EXPECT_GT(sourceFloat(engine, AL_PITCH), 1.5f);

    // Stopped: the source stops, the update reports state 0 and sets nothing.
    vehicle->stopVehicleEngine();
    EXPECT_FALSE(playing(engine));
    EXPECT_EQ(vehicle->engineSoundID(), 0u);
    vehicle->updateVehicleSoundsWithDeltaTime(0.1f);
    EXPECT_EQ(vehicle->vehicleEngineState(), 0);

    // A memory warning starts the engine again, with the music.
    app->applicationDidReceiveMemoryWarning();
    EXPECT_TRUE(playing(vehicle->engineSoundID()));
    EXPECT_FLOAT_EQ(sourceFloat(vehicle->engineSoundID(), AL_PITCH), p.startEnginePitch);
    EXPECT_TRUE(vehicle->isVehicleEngineRunning());
    if (app->optionsConfig()->isMusicOn()) {
        EXPECT_TRUE(playing(app->musicLoopSoundEffectID()));
    }
}

TEST_F(VehicleSound, CrashSoundsAreSpacedAndNoCriesComeAfterTheExplosion)
{
    ASSERT_NE(buildRace(), nullptr);
    host::RunLoop::main().advance(10);
    struct Step {
        double after;      // seconds since the previous impact
        size_t sounds;     // sources started
        cpVect velocity;   // the bike's at the impact
        float g;           // the crash's and the cry's gain: heard over the
                           // music (0.3) from a topple up, full from 2500
        const char* line;  // the line a heard crash logs (tools/crash_speeds.py
                           // reads the speed from it: the larger velocity part)
    };
    // Crash, cry and pain at once; 2 s later nothing; 3 s after the first,
    // all three again.
    const Step steps[] = {{0, 3, cpv(300, -2000), 0.9f, "vehicle: crash at speed 2000, gain 0.90"},
                          {2, 0, cpv(300, -2000), 0.9f, nullptr},
                          {1, 3, cpv(-1000, 200), 0.7f, "vehicle: crash at speed 1000, gain 0.70"},
                          {2.4, 0, cpv(0, 0), 0.5f, nullptr},
                          {2.6, 3, cpv(40, -10), 0.508f, "vehicle: crash at speed 40, gain 0.51"},
                          {2.6, 3, cpv(9000, 0), 1.0f, "vehicle: crash at speed 9000, gain 1.00"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.after);
        const float g = s.g;
        host::RunLoop::main().advance(s.after);
        const std::vector<ALuint> before = playingSources();
        physics::setVelocity(vehicle->vehicleBody(), s.velocity);  // the clock ran frames
        LogCapture log;
        vehicle->playCrashSound();
        std::vector<std::string> crashLines;
        for (const std::string& line : log.lines())
            if (line.rfind("vehicle: crash", 0) == 0) crashLines.push_back(line);
        EXPECT_EQ(crashLines, s.line ? std::vector<std::string>{s.line} : std::vector<std::string>{});
        const std::vector<ALuint> fresh = started(before);
        ASSERT_EQ(fresh.size(), s.sounds);
        if (fresh.empty()) continue;
        // The crash and the cry at g, the pain between g / 3 and g.
        std::vector<float> gains;
        for (ALuint id : fresh) gains.push_back(sourceFloat(id, AL_GAIN));
        std::sort(gains.begin(), gains.end());
        EXPECT_GE(gains[0], g / 3 - 1e-5);
        EXPECT_NEAR(gains[1], g, 1e-5);
        EXPECT_NEAR(gains[2], g, 1e-5);
    }

    // After the explosion the bike still crashes; nobody cries.
    vehicle->explodeVehicleConstraints(0);
    ASSERT_TRUE(vehicle->isVehicleExploded());
    host::RunLoop::main().advance(3);
    const std::vector<ALuint> before = playingSources();
    vehicle->playCrashSound();
    EXPECT_EQ(started(before).size(), 1u);
}

TEST_F(VehicleSound, TheMusicTakesTheNextLoopAndFadesAwayFromTheStart)
{
    ASSERT_NE(buildRace(), nullptr);
    OptionsConfiguration* options = app->optionsConfig();

    // Music off, or another program playing: nothing plays, no id is kept.
    struct Quiet {
        const char* what;
        bool musicOn, otherAudio;
    };
    for (const Quiet& q : {Quiet{"music off", false, false}, Quiet{"other audio playing", true, true}}) {
        SCOPED_TRACE(q.what);
        app->setMusicLoopSoundEffectID(0);
        options->setIsMusicOn(q.musicOn);
        host::AudioSession::shared().setOtherAudioPlaying(q.otherAudio);
        const std::vector<ALuint> before = playingSources();
        vehicle->playMusic();
        EXPECT_TRUE(started(before).empty());
        EXPECT_EQ(app->musicLoopSoundEffectID(), 0u);
        EXPECT_FALSE(vehicle->isPlayingMusicLoop());
    }
    host::AudioSession::shared().setOtherAudioPlaying(false);
    options->setIsMusicOn(true);

    // After loop 17 comes loop 1, looping at 0.3.
    app->setPreviousMusicLoopNumber(17);
    vehicle->playMusic();
    EXPECT_EQ(vehicle->thisTrackMusicLoopNumber(), 1u);
    EXPECT_EQ(app->previousMusicLoopNumber(), 1u);
    const ALuint music = app->musicLoopSoundEffectID();
    ASSERT_TRUE(playing(music));
    ALint looping = 0;
    alGetSourcei(music, AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_TRUE);
    EXPECT_FLOAT_EQ(sourceFloat(music, AL_GAIN), 0.3f);
    vehicle->playMusic();
    EXPECT_EQ(vehicle->thisTrackMusicLoopNumber(), 2u);
    EXPECT_FALSE(playing(music)) << "the last loop stops";
    const ALuint second = app->musicLoopSoundEffectID();

    // The fade: 0.05 less every 30,000 right of the start, 0.05 at the least.
    const double startX = game->levelContainer()->levelVertices()->vehicleStartPoint().x;
    const double y = cpBodyGetPosition(vehicle->vehicleBody()).y;
    struct Fade {
        double right;  // of the start
        int state;
        float gain;
    };
    const Fade fades[] = {
        {-5000, VehicleLayer::kRacing, 0.3f},      {60000, VehicleLayer::kRacing, 0.2f},
        {150000, VehicleLayer::kRacing, 0.05f},    {400000, VehicleLayer::kRacing, 0.05f},
        {150000, VehicleLayer::kFinished, 0.3f},   {150000, VehicleLayer::kExploded, 0.3f},
    };
    for (const Fade& f : fades) {
        SCOPED_TRACE(f.right);
        physics::setPosition(vehicle->vehicleBody(), cpv(startX + f.right, y));
        vehicle->setVehicleRaceState(f.state);
        vehicle->updateMusicGain();
        EXPECT_NEAR(sourceFloat(second, AL_GAIN), f.gain, 1e-5);
    }
    vehicle->setVehicleRaceState(VehicleLayer::kRacing);
}

}  // namespace
