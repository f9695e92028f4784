#include "AudioTestSupport.h"
#include "CDBufferLoadRequest.h"
#include "CDSoundEngine.h"
#include "HostFiles.h"
#include "NotificationCenter.h"
#include "RefPtr.h"
#include "ReleasePool.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace audiotest;

// An engine on the loopback device and a bundle of small sound files.
class AsynchLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::RunLoop::main().reset();
        host::NotificationCenter::shared().reset();
        host::selectLoopbackAudioDevice(kRate);
        host::setBundlePath(dir_.path());
        engine_ = autoreleased(new CDSoundEngine);
        engine_->init();
        ReleasePool::drain();
        ASSERT_TRUE(engine_->functioning());
    }
    void TearDown() override
    {
        ReleasePool::drain();
        engine_ = nullptr;
        host::setBundlePath("");
        host::selectDefaultAudioDevice();
        host::NotificationCenter::shared().reset();
        host::RunLoop::main().reset();
    }

    // Runs main-loop passes until the load reports 1.0, noting each new
    // progress value. The pass limit only keeps a broken loader from hanging
    // the suite.
    std::vector<float> runUntilLoaded()
    {
        std::vector<float> seen;
        float last = engine_->asynchLoadProgress();
        for (int pass = 0; pass < 20000 && last < 1.0f; ++pass) {
            host::RunLoop::main().runOnce(0.05);
            const float now = engine_->asynchLoadProgress();
            if (now != last) seen.push_back(now);
            last = now;
        }
        return seen;
    }
    static std::vector<RefPtr<CDBufferLoadRequest>> requests(
        std::initializer_list<std::pair<int, std::string>> list)
    {
        std::vector<RefPtr<CDBufferLoadRequest>> out;
        for (const auto& [id, path] : list) out.emplace_back(CDBufferLoadRequest::requestWithSoundId<CDBufferLoadRequest>(id, path));
        return out;
    }

    TempDir dir_;
    RefPtr<CDSoundEngine> engine_;
};

TEST_F(AsynchLoadTest, FourFilesMoveTheProgressInQuarters)
{
    writeWav(dir_.file("a.m4v"), sine(kRate / 4, 441.0));
    writeWav(dir_.file("b.caf"), sine(kRate / 2, 441.0), 2);
    ASSERT_TRUE(writeWithSndfile(dir_.file("c.m4v"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, sine(kRate, 220.0), 1));
    writeWav(dir_.file("d.wav"), sine(kRate / 10, 441.0), 1, 8);

    const RefPtr<CDBufferLoadRequest> first = CDBufferLoadRequest::requestWithSoundId<CDBufferLoadRequest>(3, "a.m4v");
    EXPECT_EQ(first->soundId(), 3);
    EXPECT_EQ(first->filePath(), "a.m4v");
    engine_->setAsynchLoadProgress(0.5f);
    // Relative names are found in the bundle, absolute ones taken as given.
    std::vector<RefPtr<CDBufferLoadRequest>> list = requests({{0, "b.caf"}, {1, dir_.file("c.m4v")}, {70, "d.wav"}});
    list.insert(list.begin(), first);
    engine_->loadBuffersAsynchronously(list);
    list.clear();
    EXPECT_FLOAT_EQ(engine_->asynchLoadProgress(), 0.0f);
    ReleasePool::drain();  // the requests live on in the loader

    const std::vector<float> seen = runUntilLoaded();
    EXPECT_EQ(seen, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_FLOAT_EQ(engine_->bufferDurationInSeconds(3), 0.25f);
    EXPECT_FLOAT_EQ(engine_->bufferDurationInSeconds(0), 0.5f);
    EXPECT_EQ(engine_->bufferInfo(0)->format, AL_FORMAT_STEREO16);
    EXPECT_FLOAT_EQ(engine_->bufferDurationInSeconds(1), 1.0f);
    // Id 70 grew the table, on the main thread.
    EXPECT_EQ(engine_->bufferTotal(), 80);
    EXPECT_EQ(engine_->bufferInfo(70)->format, AL_FORMAT_MONO8);
    EXPECT_FLOAT_EQ(engine_->bufferDurationInSeconds(70), 0.1f);
    const ALuint s = engine_->playSound(70, 0, 1.0f, 0.0f, 1.0f, false);
    EXPECT_NE(s, kCDSoundNotPlayed);
    EXPECT_NE(s, kCDSoundNoSource);
}

TEST_F(AsynchLoadTest, EmptyListGoesStraightToOne)
{
    engine_->loadBuffersAsynchronously({});
    EXPECT_FLOAT_EQ(engine_->asynchLoadProgress(), 0.0f);
    EXPECT_EQ(runUntilLoaded(), (std::vector<float>{1.0f}));
}

TEST_F(AsynchLoadTest, FilesThatFailShowInTheirIdsAndTheLoadStillEnds)
{
    writeWav(dir_.file("good.m4v"), sine(kRate / 4, 441.0));
    writeBytes(dir_.file("noise.m4v"), {1, 2, 3, 4, 5, 6, 7, 8});
    writeWav(dir_.file("deep.wav"), sine(kRate / 4, 441.0), 1, 24);  // the whole-file reader refuses 24 bits

    engine_->loadBuffersAsynchronously(
        requests({{0, "missing.m4v"}, {1, "noise.m4v"}, {2, "good.m4v"}, {4, "deep.wav"}}));
    ReleasePool::drain();
    EXPECT_EQ(runUntilLoaded(), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(engine_->bufferInfo(0)->bufferState, kCDBufferStateFailed);
    EXPECT_EQ(engine_->bufferInfo(1)->bufferState, kCDBufferStateFailed);
    EXPECT_EQ(engine_->bufferInfo(2)->bufferState, kCDBufferStateLoaded);
    EXPECT_EQ(engine_->bufferInfo(4)->bufferState, kCDBufferStateFailed);
    EXPECT_EQ(engine_->bufferInfo(3)->bufferState, kCDBufferStateEmpty);
}

TEST_F(AsynchLoadTest, LoaderKeepsTheEngineUntilItIsDone)
{
    writeWav(dir_.file("a.m4v"), sine(kRate / 4, 441.0));
    writeWav(dir_.file("b.m4v"), sine(kRate / 4, 441.0));
    CDSoundEngine* engine = engine_.get();
    engine->loadBuffersAsynchronously(requests({{0, "a.m4v"}, {1, "b.m4v"}}));
    ReleasePool::drain();
    engine_ = nullptr;  // the test's reference goes; the loader's stays
    const long before = Object::liveObjects();
    float progress = 0;
    for (int pass = 0; pass < 20000 && progress < 1.0f; ++pass) {
        host::RunLoop::main().runOnce(0.05);
        // Read only while the engine is known to live: objects are only
        // freed by the pass that ends the load.
        if (Object::liveObjects() < before) break;
        progress = engine->asynchLoadProgress();
        EXPECT_TRUE(engine->functioning());
    }
    // The pass that finished the load gave up the loader, its requests and
    // the engine.
    ReleasePool::drain();
    EXPECT_LT(Object::liveObjects(), before);
}

}  // namespace
