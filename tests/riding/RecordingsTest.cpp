// The pose record and its reader, the motorbike's recording and its saves,
// the two-player position stream and the other riders a race brings.

#include "RideTestSupport.h"

#include "BearRagDoll.h"
#include "ComputerVehicleLayer.h"
#include "GameHUD.h"
#include "RaceTrackGPSMapLayer.h"
#include "CCSpriteFrameCache.h"
#include "EncryptedFileManager.h"
#include "Log.h"
#include "RideAutopilot.h"
#include "Support/GameAppDelegate.h"
#include "Support/OptionsConfiguration.h"
#include "Support/TolvaneSprite.h"
#include "TolvaneGameKitManager.h"
#include "VehicleCoords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using ridetest::RideFixture;
namespace fs = std::filesystem;

VehicleCoords sample(float t)
{
    VehicleCoords c;
    c.pVehicleBody = CGPointMake(100 + t, 200);
    c.pFrontWheel = CGPointMake(250 + t, 150);
    c.pRearWheel = CGPointMake(-50 + t, 150);
    c.vehicleBodyRotation = 12.5f;
    c.frontWheelRotation = 30;
    c.rearWeelRotation = -30;
    c.driverFrameIndex = 7;
    c.rearSuspensionAngle = 4;
    c.frontSuspensionScale = 1.25f;
    c.timeStamp = t;
    c.particleEmitterRate = 80;
    c.particleEmitterAngle = 95;
    return c;
}

std::vector<uint8_t> bytesOf(std::initializer_list<VehicleCoords> records)
{
    std::vector<VehicleCoords> v(records);
    return vehiclecoords::toBytes(v.data(), v.size());
}

// The rider pictures of the shipped configuration.
constexpr std::uint32_t kPictures = 21;

// A packet read as the first of a stream.
bool firstPacket(const std::vector<uint8_t>& bytes, std::size_t size, VehicleCoords* pair, std::string* why = nullptr)
{
    vehiclecoords::RideCheck stream(kPictures);
    return vehiclecoords::fromBytesExactly(bytes.data(), size, pair, 2, stream, why);
}

// Every packet a ride sent, read by the other player as one stream: each
// must be taken.
void expectEveryPacketTaken(const std::vector<std::vector<uint8_t>>& sent)
{
    vehiclecoords::RideCheck stream(vehiclecoords::configuredRiderPictures());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        std::array<VehicleCoords, 2> pair;
        std::string why;
        EXPECT_TRUE(vehiclecoords::fromBytesExactly(sent[i].data(), 120, pair.data(), 2, stream, &why))
            << "packet " << i << ": " << why;
    }
}

// ---- The record and its reader ------------------------------------------------

TEST(VehicleCoordsFormat, FifteenLittleEndianFieldsInFileOrder)
{
    VehicleCoords c = sample(1.5f);
    c.driverFrameIndex = 250;
    uint8_t b[60];
    vehiclecoords::encode(c, b);
    auto u32 = [&](int at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
    auto f32 = [&](int at) {
        const uint32_t v = u32(at);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    };
    EXPECT_EQ(u32(36), 250u);
    EXPECT_EQ(b[48], 0x00);  // 1.5f = 0x3FC00000
    EXPECT_EQ(b[50], 0xC0);
    EXPECT_EQ(b[51], 0x3F);
    struct Field {
        int at;
        float want;
    };
    for (Field f : {Field{0, 101.5f}, Field{4, 200}, Field{8, 251.5f}, Field{12, 150}, Field{16, -48.5f}, Field{20, 150},
                    Field{24, 12.5f}, Field{28, 30}, Field{32, -30}, Field{40, 4}, Field{44, 1.25f}, Field{48, 1.5f},
                    Field{52, 80}, Field{56, 95}}) {
        SCOPED_TRACE(f.at);
        EXPECT_EQ(f32(f.at), f.want);
    }
    const VehicleCoords back = vehiclecoords::decode(b);
    EXPECT_EQ(std::memcmp(&back, &c, sizeof c), 0);
}

TEST(VehicleCoordsFormat, TheReaderTakesWholeSoundRecordsOnly)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    VehicleCoords bad = sample(2);
    bad.pRearWheel.y = nan;
    VehicleCoords inf = sample(2);
    inf.particleEmitterAngle = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        size_t records;
    };
    std::vector<uint8_t> partial = bytesOf({sample(0), sample(1)});
    partial.insert(partial.end(), 59, 0xFF);
    for (const Case& c : {Case{"empty", {}, false, 0}, Case{"59 bytes", std::vector<uint8_t>(59, 1), false, 0},
                          Case{"one record", bytesOf({sample(0)}), true, 1},
                          Case{"partial last record ignored", partial, true, 2},
                          Case{"a NaN refuses the whole", bytesOf({sample(0), bad}), false, 0},
                          Case{"an infinity too", bytesOf({inf}), false, 0}}) {
        SCOPED_TRACE(c.what);
        std::vector<VehicleCoords> out{sample(9)};
        EXPECT_EQ(vehiclecoords::fromBytes(c.bytes.data(), c.bytes.size(), "test", out, kPictures), c.ok);
        EXPECT_EQ(out.size(), c.records);
    }
    // A packet: exactly two records or nothing changes.
    std::array<VehicleCoords, 2> pair{sample(5), sample(5)};
    const std::vector<uint8_t> two = bytesOf({sample(1), sample(2)});
    EXPECT_FALSE(firstPacket(two, 119, pair.data()));
    const std::vector<uint8_t> withNan = bytesOf({sample(1), bad});
    EXPECT_FALSE(firstPacket(withNan, 120, pair.data()));
    EXPECT_EQ(pair[0].timeStamp, 5);
    EXPECT_TRUE(firstPacket(two, 120, pair.data()));
    EXPECT_EQ(pair[1].timeStamp, 2);

    // A packet's numbers must also be ones a ride can make: finite values far
    // outside the world are refused like a NaN, one field at a time.
    struct Range {
        const char* what;
        void (*spoil)(VehicleCoords&);
    };
    const Range ranges[] = {
        {"chassis near the float limit", [](VehicleCoords& c) { c.pVehicleBody.x = 3.0e38f; }},
        {"front wheel far below", [](VehicleCoords& c) { c.pFrontWheel.y = -2.0e7f; }},
        {"rear wheel far right", [](VehicleCoords& c) { c.pRearWheel.x = 1.0e8f; }},
        {"body turned 1e30 degrees", [](VehicleCoords& c) { c.vehicleBodyRotation = 1.0e30f; }},
        {"wheel turned 1e12 degrees", [](VehicleCoords& c) { c.rearWeelRotation = -1.0e12f; }},
        {"suspension stretched 1e6 times", [](VehicleCoords& c) { c.frontSuspensionScale = 1.0e6f; }},
        {"spray of 1e20 a second", [](VehicleCoords& c) { c.particleEmitterRate = 1.0e20f; }},
        {"a time stamp of 3e38 s", [](VehicleCoords& c) { c.timeStamp = 3.0e38f; }},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.what);
        VehicleCoords far = sample(3);
        r.spoil(far);
        EXPECT_TRUE(vehiclecoords::isFinite(far));
        EXPECT_FALSE(vehiclecoords::isInRange(far));
        const std::vector<uint8_t> bytes = bytesOf({sample(1), far});
        EXPECT_FALSE(firstPacket(bytes, 120, pair.data()));
        EXPECT_EQ(pair[1].timeStamp, 2) << "nothing changed";
    }
    VehicleCoords edge = sample(3);
    edge.pVehicleBody = CGPointMake(-1.0e7f, 1.0e7f);
    edge.frontWheelRotation = 3.0e8f;  // a day of a wheel at full spin
    EXPECT_TRUE(vehiclecoords::isInRange(edge));
}

// Finite records that no ride makes are refused alike in a stored recording
// and in the other device's stream of packets: a time before the start or
// going back in its clock's direction (a count-down clock's readings go
// down), a chassis far past where a bike can go in the time between two
// records, a rider picture that is neither one the configuration has nor
// "no rider".
TEST(VehicleCoordsFormat, RecordsNoRideMakesAreRefusedStoredOrReceived)
{
    const auto at = [](float t, float x, float y = 200) {
        VehicleCoords c = sample(t);
        c.pVehicleBody = CGPointMake(x, y);
        return c;
    };
    const auto frameIndex = [](std::uint32_t index) {
        VehicleCoords c = sample(1);
        c.driverFrameIndex = index;
        return c;
    };
    const float frame = 1.0f / 60;
    struct Case {
        const char* what;
        std::vector<VehicleCoords> records;
        const char* refused;  // the reason's start; nullptr: a ride
    };
    const Case cases[] = {
        {"a ride", {sample(0), sample(frame)}, nullptr},
        {"after the finish every frame has the finish time", {at(40, 5000), at(40, 5010), at(40, 5015)}, nullptr},
        {"a count-down clock from 120 s", {sample(120), sample(120 - frame), sample(120 - 2 * frame)}, nullptr},
        {"a count-down clock standing before it starts", {sample(120), sample(120), sample(120 - frame)}, nullptr},
        {"a count-down clock's finish time held", {sample(100), sample(100 - frame), sample(100 - frame)}, nullptr},
        {"a count-down clock run out", {sample(frame), sample(0), sample(0)}, nullptr},
        {"the bike at the speed limit across and up for a second", {at(0, 0, 0), at(1, 1.0e5f, 1.0e5f)}, nullptr},
        {"the rider gone", {sample(0), frameIndex(vehiclecoords::kRiderGone)}, nullptr},
        {"the first rider picture", {sample(0), frameIndex(0)}, nullptr},
        {"the last rider picture", {sample(0), frameIndex(kPictures - 1)}, nullptr},
        {"a time before the start", {sample(0), sample(-5)}, "record 1's time -5 s is before the start"},
        {"a first time before the start", {sample(-0.5f), sample(0)}, "record 0's time -0.5 s is before the start"},
        {"a time going back", {sample(1), sample(2), sample(1.5f)}, "record 2's time goes back from 2 s to 1.5 s"},
        {"a time going back after standing", {sample(2), sample(2), sample(3), sample(2.5f)},
         "record 3's time goes back from 3 s to 2.5 s"},
        {"a count-down time going back", {sample(120), sample(119.5f), sample(119.75f)},
         "record 2's time goes back from 119.5 s to 119.75 s on a clock counting down"},
        {"a time of -1e30 s", {sample(0), sample(-1.0e30f)}, "record 1's time -1e+30 s is before the start"},
        {"the bike a million points on in a frame", {at(1, 200), at(1 + frame, 1.0e6f)},
         "record 1's chassis moves further than a bike can"},
        {"the bike a million points on in a frame of a count-down", {at(119, 200), at(119 - frame, 1.0e6f)},
         "record 1's chassis moves further than a bike can"},
        {"the bike 30,000 points up in a frame", {at(1, 200, 0), at(1 + frame, 200, 30000)},
         "record 1's chassis moves further than a bike can"},
        {"the bike near the float limit", {sample(0), at(1, 3.0e38f)}, "record 1 holds a value no ride makes"},
        {"the bike far left", {sample(0), at(1, -3.0e38f)}, "record 1 holds a value no ride makes"},
        {"a rider picture one past the configuration's", {sample(0), frameIndex(kPictures)},
         "record 1's rider picture 21 is none the game has"},
        {"a rider picture of 249", {sample(0), frameIndex(249)}, "record 1's rider picture 249 is none the game has"},
        {"a rider picture past 'gone'", {sample(0), frameIndex(vehiclecoords::kRiderGone + 1)},
         "record 1's rider picture 251 is none the game has"},
        {"a rider picture of 2^32-1", {sample(0), frameIndex(0xFFFFFFFFu)},
         "record 1's rider picture 4294967295 is none the game has"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = vehiclecoords::toBytes(c.records.data(), c.records.size());
        std::vector<VehicleCoords> stored;
        std::string why;
        EXPECT_EQ(vehiclecoords::fromBytes(bytes.data(), bytes.size(), "test", stored, kPictures,
                                           vehiclecoords::kMaxRecords, &why),
                  !c.refused);
        if (c.refused) {
            EXPECT_EQ(why.rfind(c.refused, 0), 0u) << why;
        } else {
            EXPECT_EQ(why, "");
        }
        EXPECT_EQ(stored.size(), c.refused ? 0u : c.records.size());
        // The same records a packet of one at a time: every one is taken up
        // to the one refused, which changes nothing.
        vehiclecoords::RideCheck stream(kPictures);
        VehicleCoords shown = sample(7);
        std::size_t taken = 0;
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            if (!vehiclecoords::fromBytesExactly(bytes.data() + i * 60, 60, &shown, 1, stream)) break;
            ++taken;
        }
        EXPECT_EQ(taken == c.records.size(), !c.refused);
        EXPECT_EQ(shown.timeStamp, taken ? c.records[taken - 1].timeStamp : 7) << "a refused packet changes nothing";
    }
    // Without `why` the refusal is one line naming the recording.
    LogCapture log;
    const std::vector<uint8_t> back = bytesOf({sample(1), sample(2), sample(1)});
    std::vector<VehicleCoords> out;
    EXPECT_FALSE(vehiclecoords::fromBytes(back.data(), back.size(), "ghost_0_0_0", out, kPictures));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("recording ghost_0_0_0 refused: record 2's time goes back"), std::string::npos)
        << log.lines()[0];
}

class RecordingFiles : public gametest::FilesFixture {};

// A recording's writer keeps within what its reader takes back: the most
// records a recording may hold are saved and read again; one more is refused
// with one line and the old file stays (it was written, and its reader then
// refused it).
TEST_F(RecordingFiles, AWriteKeepsWithinWhatTheReaderTakesBack)
{
    // With no configuration the game has no rider pictures: the records'
    // rider is gone.
    VehicleCoords record = sample(1);
    record.driverFrameIndex = vehiclecoords::kRiderGone;
    const std::vector<VehicleCoords> records(vehiclecoords::kMaxRecords + 1, record);
    ASSERT_TRUE(vehiclecoords::writeRecordingFile("ghost_0_0_0", records.data(), 2));
    const std::vector<uint8_t> old = gametest::readAll(doc("ghost_0_0_0"));
    {
        LogCapture log;
        EXPECT_FALSE(vehiclecoords::writeRecordingFile("ghost_0_0_0", records.data(), records.size()));
        EXPECT_EQ(gametest::readAll(doc("ghost_0_0_0")), old);
        ASSERT_EQ(log.lines().size(), 1u) << testing::PrintToString(log.lines());
        EXPECT_EQ(log.lines()[0].rfind("Not saving " + doc("ghost_0_0_0") + ": ", 0), 0u) << log.lines()[0];
    }
    ASSERT_TRUE(vehiclecoords::writeRecordingFile("computer_1_0_0", records.data(), vehiclecoords::kMaxRecords));
    const std::optional<std::vector<VehicleCoords>> back = vehiclecoords::readRecordingFile("computer_1_0_0");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), vehiclecoords::kMaxRecords);
}

// A recording too short to hold one record, an empty one too, is refused
// with one line saying so, as every refused recording is: the documents
// folder's is set aside, the bundle's only refused, and a check of the
// folder only reads.
TEST_F(RecordingFiles, ARecordingShorterThanARecordIsRefusedWithOneLine)
{
    struct Case {
        const char* what;
        bool inBundle, setAside;
        std::size_t bytes;
        const char* reason;
    };
    for (const Case& c : {Case{"empty", false, true, 0, "0 bytes, not one whole 60-byte record"},
                          Case{"1 byte", false, true, 1, "1 byte, not one whole 60-byte record"},
                          Case{"59 bytes", false, true, 59, "59 bytes, not one whole 60-byte record"},
                          Case{"59 bytes, only checked", false, false, 59, "59 bytes, not one whole 60-byte record"},
                          Case{"empty, in the bundle", true, true, 0, "0 bytes, not one whole 60-byte record"},
                          Case{"59 bytes, in the bundle", true, true, 59, "59 bytes, not one whole 60-byte record"}}) {
        SCOPED_TRACE(c.what);
        for (const std::string& folder : {docs, bundle})
            for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
        const std::string path = c.inBundle ? res("computer_0_0_0") : doc("computer_0_0_0");
        gametest::writeAll(path, std::vector<uint8_t>(c.bytes, 7));
        LogCapture log;
        EXPECT_FALSE(vehiclecoords::readRecordingFile("computer_0_0_0", c.setAside));
        ASSERT_EQ(log.lines().size(), 1u) << testing::PrintToString(log.lines());
        const std::string line = log.lines()[0];
        const bool movedAside = c.setAside && !c.inBundle;
        if (movedAside) {
            EXPECT_NE(line.find(std::string("computer_0_0_0 is damaged (recording refused: ") + c.reason +
                                "); kept as computer_0_0_0.damaged-"),
                      std::string::npos)
                << line;
        } else {
            EXPECT_NE(line.find(std::string("recording computer_0_0_0 refused: ") + c.reason), std::string::npos) << line;
        }
        EXPECT_EQ(fs::exists(path), !movedAside);
    }
}

// ---- Races ------------------------------------------------------------------------

class Recordings : public RideFixture {
protected:
    void setCapacity(int64_t records) { app->levelGroundConfig()->setInteger(records, "maxVehicleGhostCoords"); }
    void endRace()
    {
        vehicle = nullptr;
        if (scene) scene->cleanup();
        scene = nullptr;
        ReleasePool::drain();
    }
    // One frame as the game draws it: the sprites show the bodies after it.
    void drawnFrame()
    {
        frame(1.0f / 60);
        game->copyBodiesToSprites();
        ReleasePool::drain();
    }
    std::vector<uint8_t> file(const std::string& name) { return gametest::readAll(doc(name)); }
    void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) { gametest::writeAll(doc(name), bytes); }
    TolvaneGameKitManager* session() { return app->tolvaneGameKitManager(); }
    void twoPlayers(bool host)
    {
        ASSERT_NE(session(), nullptr);
        session()->setIsMultiPlayerActive(true);
        session()->setIsHost(host);
        session()->setIsJoiningGame(!host);
    }
    ComputerVehicleLayer* replayed(const std::string& name)
    {
        return dynamic_cast<ComputerVehicleLayer*>(objects->objectForKey(name));
    }
    // The next race's clock: up from 0, or down from 120 s.
    void setClock(bool countsDown)
    {
        PlistDictionary* timer = app->hudConfig()->dictionaryForKey("timer");
        timer->setBool(countsDown, "countsDown");
        timer->setReal(120, "countDownFrom");
    }
    // A ride of a second and a half with the autopilot, then past the
    // finish, saved as the ghost and the rival.
    void rideToTheFinishAndSave()
    {
        RideAutopilot pilot(RideAutopilot::Style::Fast);
        for (int i = 0; i < 90; ++i) {
            pilot.drive(game);
            drawnFrame();
        }
        vehicle->setTrackEndPoint(CGPointMake(float(cpBodyGetPosition(vehicle->vehicleBody()).x) - 1, 0));
        for (int i = 0; i < 30; ++i) drawnFrame();
        ASSERT_EQ(vehicle->vehicleRaceState(), VehicleLayer::kFinished);
        objects->saveTheVehicleCoordsToGhostRider();
        objects->saveTheVehicleCoordsToComputerVehicle();
        endRace();
    }
    void expectNothingRefusedOrSetAside(const LogCapture& log)
    {
        for (const std::string& line : log.lines()) EXPECT_EQ(line.find("refused"), std::string::npos) << line;
        for (const auto& entry : fs::directory_iterator(docs))
            EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos) << entry.path();
    }
};

// The ghost holds one record per frame since the race timer started, the
// sprites' shown values of that frame; a second save writes nothing; with no
// capacity nothing is written and the old ghost stays.
TEST_F(Recordings, SaveGhostWritesTheFramesRecordedSinceTheTimerStarted)
{
    struct Case {
        int64_t capacity;
        int frames;
        size_t records;
    };
    for (Case c : {Case{36000, 40, 40}, Case{25, 40, 25}, Case{0, 10, 0}}) {
        SCOPED_TRACE(c.capacity);
        const std::vector<uint8_t> old = bytesOf({sample(0), sample(1)});
        writeFile("ghost_0_0_0", old);
        setCapacity(c.capacity);
        ASSERT_NE(buildRace(), nullptr);
        hud->setIsGameTimerRunning(false);
        RideAutopilot pilot(RideAutopilot::Style::Fast);
        // Before the timer runs nothing is recorded.
        for (int i = 0; i < 5; ++i) drawnFrame();
        EXPECT_EQ(vehicle->vehicleGhostCoordIndex(), 0u);
        hud->setIsGameTimerRunning(true);
        std::vector<VehicleCoords> shown;
        for (int i = 0; i < c.frames; ++i) {
            pilot.drive(game);
            VehicleCoords s;
            s.pVehicleBody = vehicle->vehicleSprite()->position();
            s.vehicleBodyRotation = vehicle->vehicleSprite()->rotation();
            s.pFrontWheel = vehicle->frontWheelSprite()->position();
            s.frontWheelRotation = vehicle->frontWheelSprite()->rotation();
            s.pRearWheel = vehicle->rearWheelSprite()->position();
            s.rearWeelRotation = vehicle->rearWheelSprite()->rotation();
            s.frontSuspensionScale = vehicle->dynamicFrontSuspensionSprite()->scaleY();
            s.rearSuspensionAngle = vehicle->dynamicRearSuspensionSprite()->rotation();
            s.timeStamp = static_cast<float>(hud->levelTimeDuration());
            drawnFrame();
            s.driverFrameIndex = static_cast<uint32_t>(vehicle->dynamicDriverCurrentFrameIndex());
            shown.push_back(s);
        }
        objects->saveTheVehicleCoordsToGhostRider();
        const std::vector<uint8_t> saved = file("ghost_0_0_0");
        if (c.records == 0) {
            EXPECT_EQ(saved, old);
        } else {
            std::vector<VehicleCoords> records;
            ASSERT_TRUE(vehiclecoords::fromBytes(saved.data(), saved.size(), "ghost", records,
                                                 vehiclecoords::configuredRiderPictures()));
            ASSERT_EQ(saved.size(), 60 * c.records);
            for (size_t i = 0; i < c.records; ++i) {
                SCOPED_TRACE(i);
                const VehicleCoords &r = records[i], &s = shown[i];
                EXPECT_EQ(r.pVehicleBody.x, s.pVehicleBody.x);
                EXPECT_EQ(r.pVehicleBody.y, s.pVehicleBody.y);
                EXPECT_EQ(r.vehicleBodyRotation, s.vehicleBodyRotation);
                EXPECT_EQ(r.pFrontWheel.x, s.pFrontWheel.x);
                EXPECT_EQ(r.frontWheelRotation, s.frontWheelRotation);
                EXPECT_EQ(r.pRearWheel.y, s.pRearWheel.y);
                EXPECT_EQ(r.rearWeelRotation, s.rearWeelRotation);
                EXPECT_EQ(r.frontSuspensionScale, s.frontSuspensionScale);
                EXPECT_EQ(r.rearSuspensionAngle, s.rearSuspensionAngle);
                EXPECT_EQ(r.timeStamp, s.timeStamp);
                EXPECT_EQ(r.driverFrameIndex, s.driverFrameIndex);
            }
            EXPECT_GT(records.back().pVehicleBody.x, records.front().pVehicleBody.x);
        }
        // Saved once per run: a second press leaves the file as it is.
        writeFile("ghost_0_0_0", old);
        drawnFrame();
        objects->saveTheVehicleCoordsToGhostRider();
        EXPECT_EQ(file("ghost_0_0_0"), old);
        EXPECT_FALSE(vehicle->isRecordVehicleGhost());
        endRace();
    }
}

// The recorder's room for ten minutes of frames is set aside but not taken:
// only the pages of the frames recorded are in memory (every race held the
// whole 2 MB from its start).
TEST_F(Recordings, TheRecorderTakesMemoryOnlyForTheFramesRecorded)
{
    setCapacity(36000);
    ASSERT_NE(buildRace(), nullptr);
    for (int i = 0; i < 60; ++i) drawnFrame();
    const unsigned recorded = vehicle->vehicleGhostCoordIndex();
    ASSERT_GT(recorded, 0u);
    ASSERT_EQ(vehicle->maxVehicleGhostChords(), 36000u);

    const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(vehicle->vehicleRecordGhostCoords());
    const std::uintptr_t first = start / page * page;
    const std::uintptr_t end = start + vehicle->maxVehicleGhostChords() * sizeof(VehicleCoords);
    std::vector<unsigned char> pages((end - first + page - 1) / page);
    ASSERT_EQ(::mincore(reinterpret_cast<void*>(first), pages.size() * page, pages.data()), 0);
    const auto resident = std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return (p & 1) != 0; });
    const std::size_t written = (start + recorded * sizeof(VehicleCoords) - first + page - 1) / page;
    EXPECT_LE(std::size_t(resident), written + 1) << "of " << pages.size() << " pages";
    endRace();
}

// Recording goes on 10 s past the finish with the finish time, then stops;
// the rider index is 250 from the explosion on.
TEST_F(Recordings, RecordingStopsTenSecondsAfterTheFinish)
{
    ASSERT_NE(buildRace(), nullptr);
    drawnFrame();
    ASSERT_TRUE(vehicle->isRecordVehicleGhost());
    vehicle->setTrackEndPoint(CGPointMake(float(cpBodyGetPosition(vehicle->vehicleBody()).x) - 1, 0));
    drawnFrame();
    ASSERT_EQ(vehicle->vehicleRaceState(), VehicleLayer::kFinished);
    const unsigned atFinish = vehicle->vehicleGhostCoordIndex();
    for (int i = 0; i < 9 * 60; ++i) drawnFrame();
    EXPECT_TRUE(vehicle->isRecordVehicleGhost());
    const VehicleCoords last = vehicle->vehicleRecordGhostCoords()[vehicle->vehicleGhostCoordIndex() - 1];
    EXPECT_EQ(last.timeStamp, vehicle->trackTimeThisVehicle());
    for (int i = 0; i < 2 * 60; ++i) drawnFrame();
    EXPECT_FALSE(vehicle->isRecordVehicleGhost());
    const unsigned count = vehicle->vehicleGhostCoordIndex();
    EXPECT_NEAR(count - atFinish, 600, 3);
    drawnFrame();
    EXPECT_EQ(vehicle->vehicleGhostCoordIndex(), count);
}

// Rival 1 first, then rival 0, then the older of the two (a tie: rival 0);
// the joining device writes none.
TEST_F(Recordings, FinishedRunsBecomeRivalRecordings)
{
    ASSERT_NE(buildRace(), nullptr);
    auto ride = [&](int frames) {
        for (int i = 0; i < frames; ++i) drawnFrame();
    };
    const fs::file_time_type base = fs::file_time_type::clock::now() - std::chrono::hours(1);
    auto setDate = [&](const std::string& name, int seconds) {
        fs::last_write_time(doc(name), base + std::chrono::seconds(seconds));
    };
    ride(1);
    objects->saveTheVehicleCoordsToComputerVehicle();
    EXPECT_EQ(file("computer_1_0_0").size(), 60u);
    EXPECT_FALSE(fs::exists(doc("computer_0_0_0")));
    ride(1);
    objects->saveTheVehicleCoordsToComputerVehicle();
    EXPECT_EQ(file("computer_0_0_0").size(), 120u);
    EXPECT_EQ(file("computer_1_0_0").size(), 60u);
    struct Case {
        int date1, date0;
        const char* replaced;
    };
    size_t expected = 120;
    for (Case c : {Case{0, 10, "computer_1_0_0"}, Case{20, 10, "computer_0_0_0"}, Case{30, 30, "computer_0_0_0"}}) {
        SCOPED_TRACE(c.replaced);
        setDate("computer_1_0_0", c.date1);
        setDate("computer_0_0_0", c.date0);
        const size_t other = file(std::string(c.replaced) == "computer_1_0_0" ? "computer_0_0_0" : "computer_1_0_0").size();
        ride(1);
        expected += 60;
        objects->saveTheVehicleCoordsToComputerVehicle();
        EXPECT_EQ(file(c.replaced).size(), expected);
        EXPECT_EQ(file(std::string(c.replaced) == "computer_1_0_0" ? "computer_0_0_0" : "computer_1_0_0").size(), other);
    }
    endRace();
    fs::remove(doc("computer_0_0_0"));
    fs::remove(doc("computer_1_0_0"));
    twoPlayers(false);
    ASSERT_NE(buildRace(), nullptr);
    ride(3);
    objects->saveTheVehicleCoordsToComputerVehicle();
    EXPECT_FALSE(fs::exists(doc("computer_0_0_0")));
    EXPECT_FALSE(fs::exists(doc("computer_1_0_0")));
}

// Records what the vehicle sends instead of sending it.
class RecordingManager : public TolvaneGameKitManager {
public:
    std::vector<std::vector<uint8_t>> sent;
    void sendDataToPeer(const uint8_t* positions) override { sent.emplace_back(positions, positions + 120); }
};

TEST_F(Recordings, PositionPacketsGoOutEverySecondFrameAndTheLatestShows)
{
    RefPtr<RecordingManager> manager = made<RecordingManager>([](RecordingManager* m) { return m->init(); });
    app->setTolvaneGameKitManager(manager);
    twoPlayers(true);
    ASSERT_NE(buildRace(), nullptr);
    ASSERT_EQ(manager->tolvaneGameKitManagerSessionDelegate(), static_cast<TolvaneGameKitManagerSessionDelegate*>(vehicle.get()));
    ComputerVehicleLayer* remote = vehicle->player2ComputerVehicle();
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(replayed("player2"), remote);
    EXPECT_TRUE(remote->isVehicleRunning());
    float shownBeforeLastFrame = 0;
    for (int i = 1; i <= 6; ++i) {
        shownBeforeLastFrame = vehicle->vehicleSprite()->position().x;
        drawnFrame();
        EXPECT_EQ(manager->sent.size(), size_t(i / 2));
    }
    // The last packet holds the poses of the last two frames.
    std::array<VehicleCoords, 2> pair;
    ASSERT_TRUE(firstPacket(manager->sent.back(), 120, pair.data()));
    EXPECT_EQ(pair[1].pVehicleBody.x, shownBeforeLastFrame);
    EXPECT_LT(pair[0].timeStamp, pair[1].timeStamp);

    // What arrives from the other side: its first record shows; two packets
    // before a frame leave the later one.
    VehicleCoords a = sample(1), b = sample(2), later = sample(3);
    a.vehicleBodyRotation = 11;
    b.vehicleBodyRotation = 22;
    later.vehicleBodyRotation = 33;
    const std::vector<uint8_t> first = bytesOf({a, b}), second = bytesOf({later, sample(4)});
    vehicle->recievedData(first.data(), first.size(), 3);
    vehicle->recievedData(second.data(), second.size(), 3);
    drawnFrame();
    auto shownRotation = [&] { return remote->playVehicleCoords()[remote->playVehicleCoordIndex()].vehicleBodyRotation; };
    EXPECT_EQ(shownRotation(), 33);
    EXPECT_EQ(remote->playVehicleCoordIndex(), 0u);
    EXPECT_TRUE(remote->vehicleSprite()->visible());
    // A short packet, one with a NaN or one far outside the world changes
    // nothing, and is logged once.
    VehicleCoords nan = sample(4), far = sample(4);
    nan.vehicleBodyRotation = 44;
    nan.pVehicleBody.x = std::numeric_limits<float>::quiet_NaN();
    far.vehicleBodyRotation = 55;
    far.pVehicleBody.y = -3.0e38f;
    const std::vector<uint8_t> bad = bytesOf({nan, nan}), shortOne = bytesOf({a, a}), outside = bytesOf({far, far});
    {
        LogCapture log;
        vehicle->recievedData(outside.data(), outside.size(), 3);
        vehicle->recievedData(bad.data(), bad.size(), 3);
        vehicle->recievedData(shortOne.data(), 119, 3);
        const auto lines = log.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) {
                                    return l.find("position packet from the other device refused") != std::string::npos;
                                }),
                  1);
    }
    drawnFrame();
    EXPECT_EQ(shownRotation(), 33);
    // The vehicle goes first: the remote one keeps nothing of its records.
    RefPtr<ComputerVehicleLayer> keep = remote;
    endRace();
    EXPECT_EQ(keep->playVehicleCoords(), nullptr);
    keep->updateCharacterGraphics(1.0f / 60);
    EXPECT_EQ(manager->tolvaneGameKitManagerSessionDelegate(), nullptr);
}

// Every packet a two-player ride sends is one the other side takes: from the
// race's first frame, through the start and the ride, to past the finish.
TEST_F(Recordings, EveryPacketARideSendsIsTaken)
{
    RefPtr<RecordingManager> manager = made<RecordingManager>([](RecordingManager* m) { return m->init(); });
    app->setTolvaneGameKitManager(manager);
    twoPlayers(false);
    ASSERT_NE(buildRace(), nullptr);
    for (int i = 0; i < 120; ++i) drawnFrame();
    vehicle->setTrackEndPoint(CGPointMake(float(cpBodyGetPosition(vehicle->vehicleBody()).x) - 1, 0));
    for (int i = 0; i < 120; ++i) drawnFrame();
    ASSERT_EQ(vehicle->vehicleRaceState(), VehicleLayer::kFinished);
    ASSERT_GT(manager->sent.size(), 100u);
    expectEveryPacketTaken(manager->sent);
    endRace();
}

// The rider pictures a recording may name are those the configuration has:
// as many as the longest list of a motorbike's pictures, plain or light;
// besides, 0 (what a rider with no pictures records) and "rider gone"
// whatever it has.
TEST_F(Recordings, TheRiderPicturesARecordingMayNameAreTheConfigurations)
{
    struct Case {
        int plain, light;
        std::uint32_t index;
        bool ok;
    };
    for (Case c : {Case{21, 21, 20, true}, Case{21, 21, 21, false}, Case{30, 21, 29, true}, Case{21, 30, 29, true},
                   Case{30, 30, 30, false}, Case{0, 0, 0, true}, Case{0, 0, 1, false}, Case{0, 0, 250, true},
                   Case{5, 5, 249, false}}) {
        SCOPED_TRACE(testing::PrintToString(std::vector<int>{c.plain, c.light, int(c.index)}));
        useVehicle([&c](PlistDictionary* entry) {
            PlistDictionary* driver = entry->dictionaryForKey("graphics")->dictionaryForKey("dynamicDriver");
            for (auto [list, count] : {std::pair{"spriteFrameNames", c.plain}, std::pair{"tintedSpriteFrameNames", c.light}}) {
                RefPtr<PlistArray> names = PlistArray::array();
                for (int i = 0; i < count; ++i) names->addString(stringWithFormat("rider_%d.png", i % 21));
                driver->setObject(names, list);
            }
        });
        VehicleCoords first = sample(0), pictured = sample(1);
        first.driverFrameIndex = 0;
        pictured.driverFrameIndex = c.index;
        writeFile("ghost_0_0_0", bytesOf({first, pictured}));
        LogCapture log;
        EXPECT_EQ(vehiclecoords::readRecordingFile("ghost_0_0_0", false).has_value(), c.ok);
        EXPECT_EQ(log.lines().size(), c.ok ? 0u : 1u) << testing::PrintToString(log.lines());
    }
}

// Whichever way the race clock counts (down from "countDownFrom" when so
// configured; a recording's times are its readings), what a ride writes is
// a ride to the next race, whichever way that race's clock counts: the ghost
// saved with "Save Ghost", the run kept as a rival and the packets sent to
// the other player. Nothing is refused or set aside, and the ghost and the
// rival leave the start with the race.
TEST_F(Recordings, WhatARideWritesIsTakenUnderEitherClock)
{
    RefPtr<RecordingManager> manager = made<RecordingManager>([](RecordingManager* m) { return m->init(); });
    app->setTolvaneGameKitManager(manager);
    struct Case {
        const char* what;
        bool recordedCountingDown, racedCountingDown;
    };
    for (const Case& c : {Case{"up, then up", false, false}, Case{"down, then down", true, true},
                          Case{"down, then up", true, false}, Case{"up, then down", false, true}}) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(docs)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("ghost_", 0) == 0 || name.rfind("computer_", 0) == 0) fs::remove(entry.path());
        }
        LogCapture log;
        // The ride, by the host of a two-player race, which sends its packets
        // too: a start, a finish and a while past it.
        setClock(c.recordedCountingDown);
        twoPlayers(true);
        manager->sent.clear();
        ASSERT_NE(buildRace(), nullptr);
        ASSERT_EQ(hud->raceTimerCountsDown(), c.recordedCountingDown);
        ASSERT_NO_FATAL_FAILURE(rideToTheFinishAndSave());
        const std::vector<uint8_t> ghostBytes = file("ghost_0_0_0");
        ASSERT_GE(ghostBytes.size(), 100u * 60);
        const VehicleCoords first = vehiclecoords::decode(ghostBytes.data());
        const VehicleCoords last = vehiclecoords::decode(ghostBytes.data() + ghostBytes.size() - 60);
        if (c.recordedCountingDown) {
            EXPECT_EQ(first.timeStamp, 120);
            EXPECT_LT(last.timeStamp, 119);
        } else {
            EXPECT_GT(last.timeStamp, first.timeStamp + 1);
        }
        EXPECT_TRUE(fs::exists(doc("computer_1_0_0")));
        ASSERT_GT(manager->sent.size(), 50u);
        expectEveryPacketTaken(manager->sent);

        // The next race, by one player.
        session()->setIsMultiPlayerActive(false);
        setClock(c.racedCountingDown);
        ASSERT_NE(buildRace(), nullptr);
        ComputerVehicleLayer* ghost = replayed("Ghost");
        ComputerVehicleLayer* rival = replayed("Yellow Computer");
        ASSERT_TRUE(ghost && rival);
        EXPECT_FALSE(ghost->failedToLoadVehicleData());
        EXPECT_FALSE(rival->failedToLoadVehicleData());
        EXPECT_EQ(ghost->playCoordCount(), ghostBytes.size() / 60);
        const float ghostStart = ghost->vehicleSprite()->position().x;
        for (int i = 0; i < 60; ++i) drawnFrame();
        EXPECT_NEAR(double(ghost->playVehicleCoordIndex()), 59, 3) << "a record a frame";
        EXPECT_GT(ghost->vehicleSprite()->position().x, ghostStart);
        EXPECT_GT(rival->playVehicleCoordIndex(), 30u);
        EXPECT_LT(rival->playVehicleCoordIndex(), 64u);
        endRace();
        expectNothingRefusedOrSetAside(log);
    }
}

// A configuration may ask for a spray, a fork and a swing arm beyond what a
// record holds (the spray's rate per unit of wheel slip, the fork's length
// over its picture, the swing arm's angle): what a ride writes under it is
// still a ride, held at those bounds, and is read back with nothing refused
// or set aside, the packets sent to the other player too.
TEST_F(Recordings, WhatARideWritesIsTakenWhateverTheConfigurationAsks)
{
    RefPtr<RecordingManager> manager = made<RecordingManager>([](RecordingManager* m) { return m->init(); });
    app->setTolvaneGameKitManager(manager);
    for (const auto& [name, type] : app->levelGroundConfig()->dictionaryForKey("groundTypes")->entries())
        type->dictionaryValue()->dictionaryForKey("wheelParticleEmitters")->setReal(1e5, "emissionScaleFactor");
    useVehicle([](PlistDictionary* entry) {
        PlistDictionary* suspension = entry->dictionaryForKey("graphics")->dictionaryForKey("dynamicSuspension");
        suspension->setReal(1e3, "frontSuspensionSpriteDynamicScaleFactor");
        suspension->setReal(2e9, "rearAngle");
    });
    LogCapture log;
    twoPlayers(true);
    ASSERT_NE(buildRace(), nullptr);
    ASSERT_NO_FATAL_FAILURE(rideToTheFinishAndSave());

    const std::vector<uint8_t> ghostBytes = file("ghost_0_0_0");
    ASSERT_GE(ghostBytes.size(), 100u * 60);
    const std::size_t records = ghostBytes.size() / 60;
    std::size_t forkAtItsBound = 0, armAtItsBound = 0, sprayAtItsBound = 0;
    for (std::size_t i = 0; i < records; ++i) {
        const VehicleCoords c = vehiclecoords::decode(ghostBytes.data() + i * 60);
        forkAtItsBound += c.frontSuspensionScale == vehiclecoords::kMaxSuspensionScale;
        armAtItsBound += c.rearSuspensionAngle == vehiclecoords::kMaxRotationDegrees;
        sprayAtItsBound += c.particleEmitterRate == vehiclecoords::kMaxSprayRate;
    }
    EXPECT_EQ(forkAtItsBound, records);
    EXPECT_EQ(armAtItsBound, records);
    EXPECT_GT(sprayAtItsBound, 0u) << "the ride's wheels never sprayed";
    ASSERT_GT(manager->sent.size(), 50u);
    expectEveryPacketTaken(manager->sent);

    session()->setIsMultiPlayerActive(false);
    ASSERT_NE(buildRace(), nullptr);
    ComputerVehicleLayer* ghost = replayed("Ghost");
    ComputerVehicleLayer* rival = replayed("Yellow Computer");
    ASSERT_TRUE(ghost && rival);
    EXPECT_EQ(ghost->playCoordCount(), ghostBytes.size() / 60);
    EXPECT_FALSE(rival->failedToLoadVehicleData());
    endRace();
    expectNothingRefusedOrSetAside(log);
}

// The other player's packets are one ride: a packet is taken only when it
// goes on from the last one taken (its time never back in its clock's
// direction, its chassis no further on than a bike goes in the time between,
// its rider pictures the game's). A refused packet is dropped with one line
// for the race, the rider shows the last packet taken, and the race goes on.
TEST_F(Recordings, TheOtherPlayersPacketsAreCheckedAsOneRide)
{
    RefPtr<RecordingManager> manager = made<RecordingManager>([](RecordingManager* m) { return m->init(); });
    app->setTolvaneGameKitManager(manager);
    twoPlayers(true);
    const float frame = 1.0f / 60;
    // Packet n of a ride going 600 points a second, its clock reading `from`
    // at the start and counting up (1) or down (-1).
    struct Packet {
        std::array<VehicleCoords, 2> records;
        bool taken;
    };
    const auto packet = [frame](int n, float from, int direction, bool taken) {
        Packet p{{}, taken};
        for (int k = 0; k < 2; ++k) {
            const int f = 2 * n + k;
            p.records[k] = sample(from + float(direction) * float(f) * frame);
            p.records[k].pVehicleBody.x = 100 + 10.0f * float(f);
        }
        return p;
    };
    const auto jumped = [&](int n, float by) {
        Packet p = packet(n, 0, 1, false);
        for (VehicleCoords& r : p.records) r.pVehicleBody.x += by;
        return p;
    };
    const auto picture = [&](int n, std::uint32_t index, bool taken) {
        Packet p = packet(n, 0, 1, taken);
        for (VehicleCoords& r : p.records) r.driverFrameIndex = index;
        return p;
    };
    const auto held = [&](int n, float finish) {
        Packet p = packet(n, 0, 1, true);
        for (VehicleCoords& r : p.records) r.timeStamp = finish;
        return p;
    };
    Packet backInside = packet(1, 2, 1, false);
    backInside.records[1].timeStamp = backInside.records[0].timeStamp - 0.5f;
    struct Case {
        const char* what;
        std::vector<Packet> packets;
    };
    const Case cases[] = {
        {"a ride on a clock counting up",
         {packet(0, 0, 1, true), packet(1, 0, 1, true), packet(2, 0, 1, true), packet(3, 0, 1, true)}},
        {"a ride on a clock counting down",
         {packet(0, 120, -1, true), packet(1, 120, -1, true), packet(2, 120, -1, true), packet(3, 120, -1, true)}},
        {"every other packet 30,000 points on",
         {packet(0, 0, 1, true), jumped(1, 30000), packet(2, 0, 1, true), jumped(3, 30000), packet(4, 0, 1, true)}},
        {"every other packet from 10 s earlier",
         {packet(0, 20, 1, true), packet(1, 10, 1, false), packet(2, 20, 1, true), packet(3, 10, 1, false),
          packet(4, 20, 1, true)}},
        {"a packet from a later reading of a clock counting down",
         {packet(0, 120, -1, true), packet(1, 120, -1, true), packet(0, 120, -1, false), packet(2, 120, -1, true)}},
        {"a time going back inside a packet", {packet(0, 2, 1, true), backInside, packet(2, 2, 1, true)}},
        {"rider picture 200 in every packet", {picture(0, 200, false), picture(1, 200, false)}},
        {"rider pictures 20 and gone", {picture(0, 20, true), picture(1, vehiclecoords::kRiderGone, true)}},
        {"packets lost on the way", {packet(0, 0, 1, true), packet(3, 0, 1, true), packet(9, 0, 1, true)}},
        {"past the finish every record has the finish time", {held(0, 30), held(1, 30), held(2, 30)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        ASSERT_NE(buildRace(), nullptr);
        ComputerVehicleLayer* remote = vehicle->player2ComputerVehicle();
        ASSERT_NE(remote, nullptr);
        float shownX = vehicle->player2DataToPlay()[0].pVehicleBody.x;
        bool refused = false;
        for (std::size_t i = 0; i < c.packets.size(); ++i) {
            SCOPED_TRACE(i);
            const Packet& p = c.packets[i];
            const std::vector<uint8_t> bytes = vehiclecoords::toBytes(p.records.data(), 2);
            vehicle->recievedData(bytes.data(), bytes.size(), 3);
            if (p.taken) shownX = p.records[0].pVehicleBody.x;
            refused = refused || !p.taken;
            EXPECT_EQ(vehicle->player2DataToPlay()[0].pVehicleBody.x, shownX);
            drawnFrame();
            EXPECT_EQ(remote->playVehicleCoords()[remote->playVehicleCoordIndex()].pVehicleBody.x, shownX);
        }
        std::size_t lines = 0;
        for (const std::string& line : log.lines())
            lines += line.find("position packet from the other device refused") != std::string::npos;
        EXPECT_EQ(lines, refused ? 1u : 0u) << testing::PrintToString(log.lines());
        EXPECT_EQ(vehicle->vehicleRaceState(), VehicleLayer::kRacing);
    }

    // A flood of refused packets logs the first and then the count at
    // each tenfold; a packet that goes on from the last taken is taken.
    LogCapture log;
    ASSERT_NE(buildRace(), nullptr);
    const Packet start = packet(0, 0, 1, true);
    std::vector<uint8_t> bytes = vehiclecoords::toBytes(start.records.data(), 2);
    vehicle->recievedData(bytes.data(), bytes.size(), 3);
    const Packet far = jumped(1, 30000);
    bytes = vehiclecoords::toBytes(far.records.data(), 2);
    for (int i = 0; i < 2000; ++i) vehicle->recievedData(bytes.data(), bytes.size(), 3);
    std::vector<std::string> lines;
    for (const std::string& line : log.lines())
        if (line.find("position packet") != std::string::npos) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("refused: record 0's chassis moves further than a bike can"), std::string::npos) << lines[0];
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_NE(lines[i].find(std::to_string(int(std::pow(10, i))) +
                                " position packets from the other device refused so far; the last: record 0's chassis"),
                  std::string::npos)
            << lines[i];
    const Packet next = packet(2, 0, 1, true);
    bytes = vehiclecoords::toBytes(next.records.data(), 2);
    vehicle->recievedData(bytes.data(), bytes.size(), 3);
    EXPECT_EQ(vehicle->player2DataToPlay()[0].pVehicleBody.x, next.records[0].pVehicleBody.x);
}

// A stored recording that no ride makes, or too short to hold one record, is
// set aside as a damaged file, with one line, and the race runs without it;
// the others ride.
TEST_F(Recordings, ARecordingNoRideMakesIsSetAsideAndTheRaceRunsWithoutIt)
{
    VehicleCoords pastTheFinish = sample(1);
    pastTheFinish.pVehicleBody.x = 5.0e6f;
    // The configuration has rider pictures 0 to 20.
    const auto picture = [](std::uint32_t index) {
        VehicleCoords c = sample(1);
        c.driverFrameIndex = index;
        return c;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> ghost;
        const char* reason;
    };
    for (const Case& c : {Case{"a finish at -5 s", bytesOf({sample(0), sample(-5)}), "record 1's time -5 s is before the start"},
                          Case{"far past the finish at once", bytesOf({sample(0), pastTheFinish}),
                               "record 1's chassis moves further than a bike can"},
                          Case{"NaN", bytesOf({sample(0), sample(std::numeric_limits<float>::quiet_NaN())}),
                               "record 1 holds a value that is not a number"},
                          Case{"rider picture 21", bytesOf({sample(0), picture(21)}),
                               "record 1's rider picture 21 is none the game has"},
                          Case{"rider picture 249", bytesOf({sample(0), picture(249)}),
                               "record 1's rider picture 249 is none the game has"},
                          Case{"empty", {}, "0 bytes, not one whole 60-byte record"},
                          Case{"1 byte", {7}, "1 byte, not one whole 60-byte record"},
                          Case{"59 bytes", std::vector<uint8_t>(59, 7), "59 bytes, not one whole 60-byte record"}}) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(docs))
            if (entry.path().filename().string().rfind("ghost_", 0) == 0) fs::remove(entry.path());
        writeFile("ghost_0_0_0", c.ghost);
        writeFile("computer_0_0_0", bytesOf({sample(0), sample(1)}));
        LogCapture log;
        ASSERT_NE(buildRace(), nullptr);
        ComputerVehicleLayer* ghost = replayed("Ghost");
        ASSERT_NE(ghost, nullptr);
        EXPECT_TRUE(ghost->failedToLoadVehicleData());
        EXPECT_FALSE(ghost->vehicleSprite()->visible());
        EXPECT_FALSE(replayed("Red Computer")->failedToLoadVehicleData());
        std::vector<std::string> lines;
        for (const std::string& line : log.lines())
            if (line.find("ghost_0_0_0") != std::string::npos) lines.push_back(line);
        ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(log.lines());
        EXPECT_NE(lines[0].find(std::string("ghost_0_0_0 is damaged (recording refused: ") + c.reason),
                  std::string::npos)
            << lines[0];
        EXPECT_NE(lines[0].find("kept as ghost_0_0_0.damaged-"), std::string::npos) << lines[0];
        EXPECT_FALSE(fs::exists(doc("ghost_0_0_0")));
        bool kept = false;
        for (const auto& entry : fs::directory_iterator(docs))
            kept = kept || (entry.path().filename().string().rfind("ghost_0_0_0.damaged-", 0) == 0 &&
                            gametest::readAll(entry.path().string()) == c.ghost);
        EXPECT_TRUE(kept) << "the bytes are kept unchanged";
        endRace();
    }
}

// Who rides along: the keys of the dictionary by kind of race.
TEST_F(Recordings, TheRaceBringsRivalsGhostAndTheOtherPlayer)
{
    gametest::writeAll(doc("3_0"), gametest::readAll(gametest::testData("ride/0_0")));
    struct Case {
        const char* what;
        int players;  // 1, or 2 as host (2) or joiner (3)
        unsigned terrain;
        std::vector<std::string> keys;
    };
    const std::vector<std::string> all = {"vehicle", "Red Computer", "Yellow Computer", "Ghost"};
    for (const Case& c : {Case{"single", 1, 0, all},
                          Case{"host of a custom track", 2, 3, {"vehicle", "Red Computer", "Yellow Computer", "Ghost", "player2"}},
                          Case{"joiner of a custom track", 3, 3, {"vehicle", "player2"}},
                          Case{"joiner of a shipped track", 3, 0, {"vehicle", "Red Computer", "Yellow Computer", "Ghost", "player2"}}}) {
        SCOPED_TRACE(c.what);
        if (c.players > 1) twoPlayers(c.players == 2);
        SelectLevelNode::setTerrain(c.terrain);
        ASSERT_NE(buildRace(), nullptr);
        std::vector<std::string> keys;
        for (const std::string& k : objects->allKeys())
            if (k.rfind("ragDoll", 0) != 0) keys.push_back(k);
        std::sort(keys.begin(), keys.end());
        std::vector<std::string> want = c.keys;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(keys, want);
        if (c.players > 1) {
            ASSERT_NE(vehicle->player2RagDoll(), nullptr);
            EXPECT_EQ(vehicle->player2RagDoll()->parent(), vehicle.get());
            const ccColor3B tint = vehicle->player2ComputerVehicle()->vehicleSprite()->color();
            const ccColor3B other = VehicleLayer::twoPlayerTint(c.players != 2);
            EXPECT_EQ(tint.r, other.r);
            EXPECT_EQ(tint.g, other.g);
            EXPECT_EQ(tint.b, other.b);
            EXPECT_EQ(vehicle->player2ComputerVehicle()->vehicleSprite()->vertexZ(), -400);
        }
        endRace();
        session()->setIsMultiPlayerActive(false);
    }
}

// Each player's bike is one colour on both screens: the host's bike, rider
// and thrown rider look the same on the host's screen as on the joiner's,
// and the joiner's too, all drawn from the light pictures in the player's
// colour; each mini-map dot is the colour of its bike; the two colours
// differ. (The joiner's bike was its pink livery on its own screen and white
// on the host's; the host's dark green on its own, bright on the joiner's.)
TEST_F(Recordings, EachPlayersBikeIsOneColourOnBothScreens)
{
    struct Look {
        std::string body, rider, doll;  // the pictures shown
        ccColor3B bike{}, riderColour{}, dollColour{}, dot{};
    };
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    auto shown = [cache](CCSprite* sprite, std::initializer_list<const char*> names) -> std::string {
        for (const char* name : names)
            if (CCSpriteFrame* frame = cache->spriteFrameByName(name); frame && sprite && sprite->isFrameDisplayed(frame))
                return name;
        return "other";
    };
    auto dollLook = [](BearRagDoll* doll, Look& look) {
        ASSERT_NE(doll, nullptr);
        const std::string& name = doll->frameName(BearRagDoll::Part(0));
        look.doll = name.substr(0, name.find('-'));
        look.dollColour = doll->sprite(BearRagDoll::Part(0))->color();
    };
    const auto bodies = {ComputerVehicleLayer::kTintedBodyFrame, "playerVehicleBodyLong.png"};
    const auto riders = {"rider_10.png", "playerRider_10.png"};
    std::map<bool, std::pair<Look, Look>> screens;  // by host: (own bike, the other's)
    for (bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "joiner");
        twoPlayers(host);
        ASSERT_NE(buildRace(), nullptr);
        hud->addGPSMapAfterLevelHasBeenCreated();
        RaceTrackGPSMapLayer* map = hud->gpsMap();
        ASSERT_NE(map, nullptr);
        ComputerVehicleLayer* remote = vehicle->player2ComputerVehicle();
        ASSERT_NE(remote, nullptr);
        Look own, other;
        own.body = shown(vehicle->vehicleSprite(), bodies);
        own.bike = vehicle->vehicleSprite()->color();
        own.rider = shown(vehicle->dynamicDriver(), riders);
        own.riderColour = vehicle->dynamicDriver()->color();
        own.dot = map->gpsDotWhite()->color();
        dollLook(vehicle->player1RagDoll(), own);
        other.body = shown(remote->vehicleSprite(), bodies);
        other.bike = remote->vehicleSprite()->color();
        other.rider = shown(remote->vehicleRider(), riders);
        other.riderColour = remote->vehicleRider()->color();
        other.dot = map->gpsDotGreen()->color();
        dollLook(vehicle->player2RagDoll(), other);
        screens[host] = {own, other};
        endRace();
        session()->setIsMultiPlayerActive(false);
    }
    auto colour = [](ccColor3B c) { return testing::PrintToString(std::vector<int>{c.r, c.g, c.b}); };
    auto same = [&](const Look& a, const Look& b, const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(a.body, b.body);
        EXPECT_EQ(a.rider, b.rider);
        EXPECT_EQ(a.doll, b.doll);
        EXPECT_EQ(colour(a.bike), colour(b.bike));
        EXPECT_EQ(colour(a.riderColour), colour(b.riderColour));
        EXPECT_EQ(colour(a.dollColour), colour(b.dollColour));
        EXPECT_EQ(colour(a.dot), colour(b.dot));
    };
    same(screens[true].first, screens[false].second, "the host's bike");
    same(screens[false].first, screens[true].second, "the joiner's bike");
    for (const auto& [host, looks] : screens)
        for (const Look* look : {&looks.first, &looks.second}) {
            EXPECT_EQ(colour(look->dot), colour(look->bike)) << "a dot of another colour than its bike";
            EXPECT_EQ(colour(look->riderColour), colour(look->bike));
        }
    EXPECT_NE(colour(screens[true].first.bike), colour(screens[false].first.bike)) << "both ride one colour";
}

// The ghost follows the option; the rivals start with the race timer and
// stop when the player's bike explodes (the ghost rides on).
TEST_F(Recordings, GhostVisibilityAndTheRivalsStartAndStop)
{
    const std::vector<uint8_t> ride = bytesOf({sample(0), sample(1)});
    for (const char* name : {"ghost_0_0_0", "computer_0_0_0", "computer_1_0_0"}) writeFile(name, ride);
    app->optionsConfig()->setIsPlayGhostRider(false);
    ASSERT_NE(buildRace(), nullptr);
    ComputerVehicleLayer* ghost = replayed("Ghost");
    ASSERT_NE(ghost, nullptr);
    EXPECT_FALSE(ghost->vehicleSprite()->visible());
    EXPECT_FALSE(ghost->vehicleRider()->visible());
    EXPECT_FALSE(ghost->spray().visible);
    EXPECT_TRUE(replayed("Red Computer")->vehicleSprite()->visible());
    // The options screen changes the option over the paused race and tells
    // the application delegate, which passes it to the player's vehicle.
    app->optionsConfig()->setIsPlayGhostRider(true);
    app->updateVehicleGhostVisibility();
    EXPECT_TRUE(ghost->vehicleSprite()->visible());
    EXPECT_TRUE(ghost->vehicleRider()->visible());
    EXPECT_EQ(ghost->vehicleSprite()->vertexZ(), -250);
    // ... and back off.
    app->optionsConfig()->setIsPlayGhostRider(false);
    app->updateVehicleGhostVisibility();
    EXPECT_FALSE(ghost->vehicleSprite()->visible());
    EXPECT_FALSE(ghost->vehicleRider()->visible());
    app->optionsConfig()->setIsPlayGhostRider(true);
    app->updateVehicleGhostVisibility();
    EXPECT_TRUE(ghost->vehicleSprite()->visible());
    for (const char* name : {"Red Computer", "Yellow Computer", "Ghost"}) EXPECT_FALSE(replayed(name)->isVehicleRunning());
    drawnFrame();
    for (const char* name : {"Red Computer", "Yellow Computer", "Ghost"}) EXPECT_TRUE(replayed(name)->isVehicleRunning());
    vehicle->stopComputerWheelParticleEmitters();
    EXPECT_FALSE(replayed("Red Computer")->isVehicleRunning());
    EXPECT_FALSE(replayed("Yellow Computer")->isVehicleRunning());
    EXPECT_TRUE(ghost->isVehicleRunning());
}

}  // namespace
