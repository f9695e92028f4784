#pragma once

#include "HostGL.h"

#include <cstdint>
#include <memory>
#include <string>

// A movie file to which frames are appended: H.264 in the QuickTime (mov)
// container, frames given as RGBA images and converted to the encoder's
// picture format, presentation times in milliseconds. Only the screen
// recorder uses it.
namespace host {

class MovieWriter {
public:
    struct Settings {
        int width = 480;
        int height = 320;
        std::int64_t averageBitRate = 1048576;
    };
    // The file is created (replaced) at `path`; nullptr with a reason in
    // `error` when the file, the encoder or the container cannot be had.
    static std::unique_ptr<MovieWriter> create(const std::string& path, const Settings& settings,
                                               std::string* error = nullptr);
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // False once finished.
    bool isReadyForMoreMediaData() const;
    // One frame shown from `milliseconds` after the movie's start on; the
    // first frame is shown from the start itself (0), however late it came.
    // Refused (false, with a log line) for an image not of the movie's
    // size, a negative time, a time not after the last frame's, or an
    // encoder error.
    bool appendImage(const PixelImage& image, std::int64_t milliseconds);
    // Writes what the encoder holds and closes the file.
    bool finish();
    int framesWritten() const;

private:
    MovieWriter();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The view's surface as the window shows it, turned by the status-bar
// orientation, at one pixel per surface pixel (a 320 x 480 portrait surface
// shown in landscape gives 480 x 320). False without a display.
bool readSurfaceAsShown(PixelImage& out);

}  // namespace host
