/*
 * Paces screen capture and writes images to an MP4 movie or to numbered PNG files. startRecording
 * notes the start time, opens the writer and then starts the loop; stopRecording stops the loop
 * before it finishes the movie. The pace comes from a worker thread or a run loop timer, depending
 * on the run mode. The worker touches no image itself: it posts each step to the main run loop.
 * Every step checks the shared alive flag before it uses the recorder.
 */
#include "TolvaneScreenCapture.h"

#include "HostFiles.h"
#include "Log.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

TolvaneScreenCapture* TolvaneScreenCapture::capture()
{
    auto* recorder = new TolvaneScreenCapture;
    recorder->init();
    return autoreleased(recorder);
}

TolvaneScreenCapture::~TolvaneScreenCapture()
{
    // Cleared first, because steps already posted to the main loop can still run after the
    // recorder is gone. They carry their own copy of the flag's pointer and do nothing once it
    // reads false.
    alive_->store(false);
    stopCapture();
    cleanupWriter();
}

bool TolvaneScreenCapture::init()
{
    recordFrameSize_ = CGSizeMake(480, 320);
    host::createDirectories(host::joinPath(host::documentsPath(), "screenCapture"));
    recording_ = false;
    return true;
}

std::string TolvaneScreenCapture::outputPath() { return host::joinPath(host::documentsPath(), "output.mp4"); }

// A non-empty SKARVEL_PHOTOS wins. Otherwise the album lies under Pictures in HOME, or in the
// current directory when HOME is unset or empty.
std::string TolvaneScreenCapture::photoAlbumPath()
{
    if (const char* photos = std::getenv("SKARVEL_PHOTOS"); photos && *photos) return photos;
    const char* home = std::getenv("HOME");
    return host::joinPath(host::joinPath(home && *home ? home : ".", "Pictures"), "skarvel");
}

void TolvaneScreenCapture::startScreenCapturesPerSecond(float fps)
{
    recordMode_ = 0;
    startCaptureWithFPS(fps, 0, 0);
}

void TolvaneScreenCapture::stopScreenCapture() { stopCapture(); }

bool TolvaneScreenCapture::startRecording()
{
    recordMode_ = 1;
    // A call during a recording returns false and leaves the open movie and its start time alone.
    if (recording_) return false;
    // Frame times are measured from this moment, so it is set before the first frame can arrive
    // and reset if the writer can't be made.
    startedAt_ = host::RunLoop::main().now();
    if (!setUpWriter()) {
        CCLog("Invalid parameter not satisfying: %s", "videoWriter");
        startedAt_.reset();
        return false;
    }
    recording_ = true;
    startCaptureWithFPS(30, 0, 0);
    return true;
}

void TolvaneScreenCapture::stopRecording()
{
    if (!recording_) return;
    // Stopping comes first so that no new steps are posted while the movie is being finished.
    stopCapture();
    recording_ = false;
    completeRecordingSession();
}

// Run mode 2 ticks 60 times a second whatever fps says, 1 uses a timer at fps, 0 uses the worker
// thread, and other values start nothing. In mode 1 an fps that is zero, negative or not finite
// starts no timer.
void TolvaneScreenCapture::startCaptureWithFPS(float fps, unsigned runMode, unsigned captureMode)
{
    // One loop at a time.
    stopCapture();
    frameNumber_ = 0;
    captureMode_ = captureMode;
    desiredFPS_ = fps;
    host::RunLoop& loop = host::RunLoop::main();
    auto step = [alive = alive_, self = this] {
        if (alive->load()) self->updateCaptureFrame();
    };
    if (runMode == 2) {
        displayLink_ = loop.addTimer(1.0 / 60.0, true, step);
    } else if (runMode == 1) {
        if (fps > 0 && std::isfinite(fps)) updateLoopTimer_ = loop.addTimer(1.0 / fps, true, step);
    } else if (runMode == 0) {
        running_.store(true);
        // Assigning over a thread that is still joinable would end the program; the stopCapture
        // call above has joined any earlier one.
        loopThread_ = std::thread([this] { updateThreadLoop(); });
    }
}

void TolvaneScreenCapture::updateThreadLoop()
{
    // 30 fps gives about 0.033 s; a rate that can't be used falls back to one step a second.
    const double interval = desiredFPS_ > 0 && std::isfinite(desiredFPS_) ? 1.0 / desiredFPS_ : 1.0;
    auto alive = alive_;
    std::unique_lock<std::mutex> lock(loopMutex_);
    while (running_.load()) {
        // Posted before the wait, so the first step is due at once and not after one interval.
        host::RunLoop::main().post([alive, self = this] {
            if (alive->load()) self->updateCaptureFrame();
        });
        // The wait releases the mutex, which lets stopCapture take it, and ends early once
        // running_ is false.
        loopWake_.wait_for(lock, std::chrono::duration<double>(interval), [this] { return !running_.load(); });
    }
}

void TolvaneScreenCapture::stopCapture()
{
    {
        // Changed under the mutex so the worker can't check the flag, miss the notification and
        // then sleep a full interval while join waits.
        std::lock_guard<std::mutex> lock(loopMutex_);
        running_.store(false);
    }
    loopWake_.notify_all();
    // Not joinable when a timer set the pace or nothing was started, so repeated calls are
    // harmless.
    if (loopThread_.joinable()) loopThread_.join();
    host::RunLoop& loop = host::RunLoop::main();
    if (updateLoopTimer_) loop.removeTimer(updateLoopTimer_);
    if (displayLink_) loop.removeTimer(displayLink_);
    updateLoopTimer_ = displayLink_ = 0;
}

// Removes the previous movie, so each recording starts on a free path and replaces the last.
std::string TolvaneScreenCapture::tempFileURL()
{
    const std::string path = outputPath();
    if (host::fileExists(path)) host::removeFile(path);
    return path;
}

bool TolvaneScreenCapture::setUpWriter()
{
    host::MovieWriter::Settings settings;
    settings.width = int(recordFrameSize_.width);
    settings.height = int(recordFrameSize_.height);
    settings.averageBitRate = 1048576;
    std::string error;
    videoWriter_ = host::MovieWriter::create(tempFileURL(), settings, &error);
    if (!videoWriter_) CCLog("screen recorder: no movie writer (%s)", error.c_str());
    return videoWriter_ != nullptr;
}

void TolvaneScreenCapture::writeImageToMp4File(const host::PixelImage& image)
{
    if (!startedAt_) return;
    const double elapsed = host::RunLoop::main().now() - *startedAt_;
    // Time is passed in whole milliseconds, rounded down: 1.2345 s becomes 1234 over 1000.
    writeVideoFrameAtTime(std::int64_t(std::floor(elapsed * 1000.0)), 1000, image);
}

void TolvaneScreenCapture::writeVideoFrameAtTime(std::int64_t value, std::int32_t timescale,
                                                 const host::PixelImage& image)
{
    // A frame that arrives while the writer is busy is dropped, not queued, and is left out of
    // frameNumber_.
    if (!videoWriter_ || !videoWriter_->isReadyForMoreMediaData() || timescale <= 0) return;
    // Converts to milliseconds: value 45 at timescale 30 gives 1500.
    videoWriter_->appendImage(image, value * 1000 / timescale);
    ++frameNumber_;
}

// Returns the path written, or an empty string if the album can't be made or the PNG can't be
// saved.
std::string TolvaneScreenCapture::writeToFileUIImage(const host::PixelImage& image)
{
    const std::string album = photoAlbumPath();
    if (!host::createDirectories(album) && !host::isDirectory(album)) return {};
    // The next number after the highest in the album.
    long highest = 0;
    std::error_code ec;
    // The error code overloads keep a folder error from throwing; the scan just ends with the
    // highest number found so far.
    for (std::filesystem::directory_iterator it(album, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Considers names of four characters plus ".png". "0007.png" counts as 7 and the next file
        // is "0008.png"; "abcd.png" reads as 0 and changes nothing.
        if (name.size() == 8 && name.compare(4, 4, ".png") == 0)
            highest = std::max(highest, std::strtol(name.substr(0, 4).c_str(), nullptr, 10));
    }
    const std::string path = host::joinPath(album, stringWithFormat("%04ld.png", highest + 1));
    return host::writePNG(path, image) ? path : std::string();
}

std::optional<host::PixelImage> TolvaneScreenCapture::snapshot(EAGLView* view)
{
    (void)view;  // the one view: the host's surface
    host::PixelImage image;
    if (!host::readSurfaceAsShown(image)) return std::nullopt;
    return image;
}

void TolvaneScreenCapture::completeRecordingSession()
{
    // The writer knows its state at once: finish without waiting.
    if (videoWriter_) videoWriter_->finish();
    cleanupWriter();
}

void TolvaneScreenCapture::cleanupWriter()
{
    videoWriter_.reset();
    // With no start time, a late writeImageToMp4File call returns without writing.
    startedAt_.reset();
}
