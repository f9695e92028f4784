// The screen recorder in a launched application: snapshots of a running
// scene turned as the window shows them, recordings checked with ffprobe,
// the capture loops and the photo album.

#include "../Classes/AppDelegateSupport.h"
#include "CCLayer.h"
#include "CCScene.h"
#include "HostFiles.h"
#include "Log.h"
#include "TolvaneScreenCapture.h"
#include "../RunLoopPump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// What ffprobe reads of the file's video stream: "codec,width,height,frames",
// "" when the file holds no video frame at all, "failed" when ffprobe cannot
// read the file.
std::string probe(const std::string& path)
{
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
                                path + "' 2>&1";
    std::string out;
    int status = -1;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        status = ::pclose(p);
    }
    if (status != 0) return "failed";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class ScreenRecorder : public apptest::AppFixture {
protected:
    void SetUp() override
    {
        apptest::AppFixture::SetUp();
        launch();
        // A dark field, a red mark at the bottom-left corner and a white
        // block that moves: a running scene.
        CCScene* scene = CCScene::node<CCScene>();
        scene->addChild(CCLayerColor::layerWithColor<CCLayerColor>(ccc4(0, 0, 60, 255)));
        scene->addChild(CCLayerColor::layerWithColor<CCLayerColor>(ccc4(255, 0, 0, 255), 30, 20));
        mover = CCLayerColor::layerWithColor<CCLayerColor>(ccc4(255, 255, 255, 255), 40, 40);
        mover->setPosition(CGPointMake(200, 100));
        scene->addChild(mover);
        director()->replaceScene(scene);
        frames(2);
        std::filesystem::remove(TolvaneScreenCapture::outputPath());
        recorder = TolvaneScreenCapture::capture();
    }
    void TearDown() override
    {
        recorder = nullptr;
        ReleasePool::drain();
        director()->replaceScene(CCScene::node<CCScene>());
        frames(2);
        ::unsetenv("SKARVEL_PHOTOS");
        apptest::AppFixture::TearDown();
    }
    // One thirtieth of a second: two frames of the director, the mover on.
    void step()
    {
        mover->setPosition(CGPointMake(mover->position().x + 4, 100));
        frames(2);
    }
    CCLayerColor* mover = nullptr;
    RefPtr<TolvaneScreenCapture> recorder;
};

TEST_F(ScreenRecorder, ASnapshotIsTheSurfaceTurnedAsTheWindowShowsIt)
{
    const auto shot = TolvaneScreenCapture::snapshot(nullptr);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 480);
    EXPECT_EQ(shot->height, 320);
    host::PixelImage window;
    ASSERT_TRUE(host::GLDisplay::shared()->readWindow(window));
    // The red mark lies at the bottom left, in the snapshot as in the window.
    struct Probe {
        int x, y;
        bool red;
    };
    for (Probe p : {Probe{5, 315, true}, Probe{25, 303, true}, Probe{35, 315, false}, Probe{5, 295, false},
                    Probe{475, 5, false}, Probe{5, 5, false}, Probe{475, 315, false}}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        const uint32_t s = shot->pixel(p.x, p.y);
        EXPECT_EQ((s >> 24) > 200 && ((s >> 16) & 0xFF) < 40, p.red) << std::hex << s;
        EXPECT_EQ(s >> 8, window.pixel(p.x, p.y) >> 8) << "as the window shows it";
    }
}

// Ninety snapshots at 1/30 s steps of the manual clock make a movie of
// ninety H.264 frames of 480 x 320.
TEST_F(ScreenRecorder, NinetySnapshotsMakeANinetyFrameMovie)
{
    ASSERT_TRUE(recorder->startRecording());
    EXPECT_TRUE(recorder->isCapturing());
    for (int i = 0; i < 90; ++i) {
        step();
        const auto shot = TolvaneScreenCapture::snapshot(nullptr);
        ASSERT_TRUE(shot);
        recorder->writeImageToMp4File(*shot);
    }
    EXPECT_EQ(recorder->videoWriter()->framesWritten(), 90);
    recorder->stopRecording();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(recorder->isCapturing());
    EXPECT_EQ(probe(TolvaneScreenCapture::outputPath()), "h264,480,320,90");
}

// The presentation times of the file's video frames in seconds, in order.
std::vector<double> frameTimes(const std::string& path)
{
    const std::string command = "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 '" +
                                path + "' 2>/dev/null";
    std::vector<double> times;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[128];
        while (std::fgets(buf, sizeof buf, p)) times.push_back(std::strtod(buf, nullptr));
        ::pclose(p);
    }
    std::sort(times.begin(), times.end());
    return times;
}

// A frame's time in the movie counts from the start of the recording, not
// from the first frame: frames taken a second into a recording play a
// second in; the first of them is held from the start.
TEST_F(ScreenRecorder, FrameTimesCountFromTheStartOfTheRecording)
{
    ASSERT_TRUE(recorder->startRecording());
    frames(60);  // one second of the manual clock with no frame taken
    for (int i = 0; i < 3; ++i) {
        recorder->writeImageToMp4File(*TolvaneScreenCapture::snapshot(nullptr));
        step();
    }
    EXPECT_EQ(recorder->videoWriter()->framesWritten(), 3);
    recorder->stopRecording();
    const std::vector<double> times = frameTimes(TolvaneScreenCapture::outputPath());
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(times[0], 0.0) << "the first frame is shown from the start";
    // Taken at 1 s + 1/30 s and 1 s + 2/30 s, to the millisecond the writer
    // keeps.
    EXPECT_NEAR(times[1], 1.0 + 1.0 / 30, 0.002);
    EXPECT_NEAR(times[2], 1.0 + 2.0 / 30, 0.002);
}

TEST_F(ScreenRecorder, RecordingsStartOnceReplaceTheOldFileAndMayHoldNoFrame)
{
    // Start and stop with no image: a movie with no frames.
    ASSERT_TRUE(recorder->startRecording());
    host::MovieWriter* writer = recorder->videoWriter();
    EXPECT_FALSE(recorder->startRecording()) << "a second start is refused";
    EXPECT_EQ(recorder->videoWriter(), writer) << "and changes nothing";
    EXPECT_TRUE(recorder->isRecording());
    recorder->stopRecording();
    // The container keeps no track without samples: ffprobe reads the file
    // and finds no video frame.
    EXPECT_EQ(probe(TolvaneScreenCapture::outputPath()), "");
    recorder->stopRecording();  // not recording: nothing

    // A new recording deletes the old file first.
    ASSERT_TRUE(host::writeFileAtomically(TolvaneScreenCapture::outputPath(), std::string("old movie")));
    ASSERT_TRUE(recorder->startRecording());
    step();
    recorder->writeImageToMp4File(*TolvaneScreenCapture::snapshot(nullptr));
    // Refused: a frame of another size, and one at the same millisecond.
    host::PixelImage small;
    small.width = 10;
    small.height = 10;
    small.rgba.assign(400, 255);
    LogCapture log;
    recorder->writeImageToMp4File(small);
    EXPECT_TRUE(log.contains("movie writer: dropped a 10 x 10 image (the movie is 480 x 320)"));
    recorder->writeImageToMp4File(*TolvaneScreenCapture::snapshot(nullptr));
    EXPECT_EQ(recorder->videoWriter()->framesWritten(), 1);
    recorder->stopRecording();
    EXPECT_EQ(probe(TolvaneScreenCapture::outputPath()), "h264,480,320,1");

    EXPECT_EQ(probe(root_ + "/not-there.mp4"), "failed");

    // A movie file that cannot be made: the message, false, and idle.
    std::filesystem::remove(TolvaneScreenCapture::outputPath());
    std::filesystem::create_directories(TolvaneScreenCapture::outputPath() + "/blocked");
    LogCapture failure;
    EXPECT_FALSE(recorder->startRecording());
    EXPECT_TRUE(failure.contains("Invalid parameter not satisfying: videoWriter"));
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(recorder->isCapturing());
    std::filesystem::remove_all(TolvaneScreenCapture::outputPath());
}

// The three capture loops start and stop; a new one stops the old; the
// recorder may go while a loop runs.
TEST_F(ScreenRecorder, CaptureLoopsStopCleanly)
{
    const std::size_t timers = host::RunLoop::main().timerCount();
    recorder->startCaptureWithFPS(30, 1, 0);
    EXPECT_EQ(host::RunLoop::main().timerCount(), timers + 1);
    recorder->startCaptureWithFPS(30, 2, 0);
    EXPECT_EQ(host::RunLoop::main().timerCount(), timers + 1) << "the old loop stopped";
    frames(3);
    recorder->stopCapture();
    EXPECT_EQ(host::RunLoop::main().timerCount(), timers) << "the refresh stops too";
    recorder->startScreenCapturesPerSecond(200);
    EXPECT_TRUE(recorder->isCapturing());
    pumpMainLoopUntil([] { return false; }, 0.05);
    recorder->stopScreenCapture();
    EXPECT_FALSE(recorder->isCapturing());
    recorder->startScreenCapturesPerSecond(200);
    pumpMainLoopUntil([] { return false; }, 0.05);
    recorder = nullptr;  // teardown stops the loop; its posted steps find no recorder
    pumpMainLoopUntil([] { return false; }, 0.05);
}

TEST_F(ScreenRecorder, ImagesGoToTheAlbumFolderNumberedInOrder)
{
    const std::string album = root_ + "/album";
    ::setenv("SKARVEL_PHOTOS", album.c_str(), 1);
    const auto shot = TolvaneScreenCapture::snapshot(nullptr);
    ASSERT_TRUE(shot);
    EXPECT_EQ(recorder->writeToFileUIImage(*shot), album + "/0001.png");
    EXPECT_EQ(recorder->writeToFileUIImage(*shot), album + "/0002.png");
    host::PixelImage back;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host::readFile(album + "/0002.png", bytes));
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
    EXPECT_TRUE(std::filesystem::is_directory(host::joinPath(host::documentsPath(), "screenCapture")));
}

}  // namespace
