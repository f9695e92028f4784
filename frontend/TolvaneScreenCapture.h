#pragma once

#include "CGGeometry.h"
#include "HostGL.h"
#include "MovieWriter.h"
#include "Object.h"
#include "RunLoop.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class EAGLView;

// Records the screen into "output.mp4" in the documents folder (H.264,
// 480 x 320, from images handed to writeImageToMp4File), or takes single
// snapshots of the GL view as the window shows it. A capture loop runs at a
// chosen rate on a thread of its own, a run-loop timer or a 60 Hz refresh
// timer; its per-frame step is empty. Nothing in the game starts it.
class TolvaneScreenCapture : public Object {
public:
    static TolvaneScreenCapture* capture();  // autoreleased
    ~TolvaneScreenCapture() override;
    bool init();

    void startScreenCapturesPerSecond(float fps);
    void stopScreenCapture();
    // False while recording, or when the movie file cannot be made (then it
    // stays idle).
    bool startRecording();
    void stopRecording();
    // Run mode 0 a thread, 1 a run-loop timer at fps, 2 the 60 Hz refresh.
    void startCaptureWithFPS(float fps, unsigned runMode, unsigned captureMode);
    void stopCapture();
    // The loop's per-frame step: frames reach the movie only through
    // writeImageToMp4File.
    void updateCaptureFrame() {}
    // The output file's path, an older file there deleted first.
    std::string tempFileURL();
    bool setUpWriter();
    // Appends the image at the time elapsed since the recording started.
    void writeImageToMp4File(const host::PixelImage& image);
    void writeVideoFrameAtTime(std::int64_t value, std::int32_t timescale, const host::PixelImage& image);
    // Saves the image as the next numbered PNG of the photo album folder
    // ($SKARVEL_PHOTOS, else ~/Pictures/skarvel); the file's path, or "".
    std::string writeToFileUIImage(const host::PixelImage& image);
    // The view's current frame as the window shows it.
    static std::optional<host::PixelImage> snapshot(EAGLView* view);
    void completeRecordingSession();
    void cleanupWriter();

    bool isRecording() const { return recording_; }
    bool isCapturing() const { return running_.load() || updateLoopTimer_ != 0 || displayLink_ != 0; }
    unsigned recordMode() const { return recordMode_; }
    EAGLView* appEaglview() const { return appEaglview_; }
    void setAppEaglview(EAGLView* view) { appEaglview_ = view; }
    host::MovieWriter* videoWriter() const { return videoWriter_.get(); }
    static std::string photoAlbumPath();
    // "output.mp4" in the documents folder.
    static std::string outputPath();

private:
    void updateThreadLoop();

    unsigned recordMode_ = 0;
    CGSize recordFrameSize_ = CGSizeMake(480, 320);
    float desiredFPS_ = 0;
    host::RunLoop::TimerId displayLink_ = 0;  // run mode 2's refresh
    EAGLView* appEaglview_ = nullptr;         // not retained
    unsigned captureMode_ = 0;
    std::atomic<bool> running_{false};  // the loop thread's flag
    host::RunLoop::TimerId updateLoopTimer_ = 0;
    unsigned frameNumber_ = 0;
    std::unique_ptr<host::MovieWriter> videoWriter_;
    bool recording_ = false;
    std::optional<double> startedAt_;

    std::thread loopThread_;
    std::mutex loopMutex_;
    std::condition_variable loopWake_;
    // Posted steps look here first: the recorder may be gone when they run.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
