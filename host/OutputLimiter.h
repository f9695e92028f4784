#pragma once

#include <cstdint>
#include <vector>

// The last stage of what the player hears: a look-ahead peak limiter over the
// mixed stereo output. No sample leaves above the ceiling, whatever the sum
// of the sounds playing; a signal that stays under it leaves exactly as it
// came, only later by the look-ahead.
//
// The gain for each frame is the lowest any frame within the look-ahead
// either side of it needs (a peak is met by a gain that has fallen over the
// look-ahead before it, as a straight ramp, so there is no step), and it
// recovers exponentially in dB after a peak. Both channels share one gain,
// so the stereo picture does not move.
namespace host {

class OutputLimiter {
public:
    // The project's ceiling is -1 dBFS for the sample peak and for the peak
    // between samples; the limiter holds the samples half a dB under it, as
    // much as the waveform may rise between two samples of a mix near it.
    static constexpr float kCeilingDb = -1.5f;
    static constexpr double kLookAheadSeconds = 0.003;
    static constexpr double kReleaseSeconds = 0.06;

    explicit OutputLimiter(int sampleRate, float ceilingDb = kCeilingDb);

    // Limits `frames` interleaved stereo frames in place. What comes out is
    // what went in latency() frames before (silence at the very start).
    void process(float* interleaved, int frames);

    // The look-ahead: how many frames later a frame comes out.
    int latency() const { return lookAhead_; }
    // The highest sample magnitude that comes out.
    float ceiling() const { return ceiling_; }

private:
    void pushFrame(float left, float right, float& outLeft, float& outRight);

    float ceiling_ = 1.0f;
    int lookAhead_ = 1;
    double releaseKeep_ = 0;  // how much of the gain reduction (in dB) each frame keeps

    std::int64_t frame_ = 0;  // frames taken in
    // The frames waiting to come out (lookAhead_ + 1 of them, a ring).
    std::vector<float> delayed_;
    // The gain each frame needs, in a window of the next lookAhead_ + 1
    // frames: a queue of (frame, need) whose needs rise from front to back,
    // so its front is the window's lowest.
    struct Need {
        std::int64_t frame;
        float gain;
    };
    std::vector<Need> needs_;
    std::size_t needsFront_ = 0, needsCount_ = 0;
    // The gain after the release for the last lookAhead_ + 1 frames (a
    // ring), their sum, and how many of them are under 1: the gain that
    // leaves is their mean, exactly 1 when none is.
    std::vector<double> held_;
    double heldSum_ = 0;
    int heldUnder_ = 0;
    double released_ = 0;  // the release's state: the gain's logarithm, <= 0
};

}  // namespace host
