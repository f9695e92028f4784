#include "OutputLimiter.h"

#include <algorithm>
#include <cmath>

namespace host {

OutputLimiter::OutputLimiter(int sampleRate, float ceilingDb)
{
    ceiling_ = std::pow(10.0f, ceilingDb / 20.0f);
    const double rate = std::max(1, sampleRate);
    lookAhead_ = std::max(1, int(std::lround(kLookAheadSeconds * rate)));
    releaseKeep_ = std::exp(-1.0 / (kReleaseSeconds * rate));
    const std::size_t window = std::size_t(lookAhead_) + 1;
    delayed_.assign(2 * window, 0.0f);
    needs_.assign(window + 1, Need{0, 1.0f});
    held_.assign(window, 1.0);
    heldSum_ = double(window);
}

void OutputLimiter::process(float* interleaved, int frames)
{
    if (!interleaved) return;
    for (int i = 0; i < frames; ++i) {
        float* frame = interleaved + 2 * std::size_t(i);
        pushFrame(frame[0], frame[1], frame[0], frame[1]);
    }
}

void OutputLimiter::pushFrame(float left, float right, float& outLeft, float& outRight)
{
    const std::int64_t n = frame_++;
    const std::int64_t window = lookAhead_ + 1;

    // What this frame needs, into the window's queue of rising needs.
    const float peak = std::max(std::fabs(left), std::fabs(right));
    const float need = peak > ceiling_ ? ceiling_ / peak : 1.0f;
    const std::size_t slots = needs_.size();
    while (needsCount_ > 0 && needs_[(needsFront_ + needsCount_ - 1) % slots].gain >= need) --needsCount_;
    needs_[(needsFront_ + needsCount_) % slots] = Need{n, need};
    ++needsCount_;
    while (needs_[needsFront_].frame < n - lookAhead_) {
        needsFront_ = (needsFront_ + 1) % slots;
        --needsCount_;
    }
    // The lowest need of frames n - lookAhead_ .. n: every frame the gain
    // of frame n - lookAhead_ reaches in the mean below.
    const double lowest = needs_[needsFront_].gain;

    // The release: the reduction (in dB) eases off towards none; a
    // reduction too small to change a sample is none, so that the gain
    // comes back to exactly 1.
    released_ = std::min(lowest < 1.0 ? std::log(lowest) : 0.0, released_ * releaseKeep_);
    if (released_ > -1e-7) released_ = 0;
    const double gain = released_ == 0 ? 1.0 : std::exp(released_);
    const std::size_t slot = std::size_t(n % window);
    heldSum_ += gain - held_[slot];
    heldUnder_ += int(gain < 1.0) - int(held_[slot] < 1.0);
    held_[slot] = gain;
    if (heldUnder_ == 0) heldSum_ = double(window);

    // The frame that leaves, lookAhead_ frames late: the mean of the gains
    // of the frames within the look-ahead before it, each of which is no
    // more than it needs.
    float* in = &delayed_[2 * slot];
    in[0] = left;
    in[1] = right;
    const float* out = &delayed_[2 * std::size_t((n + 1) % window)];
    if (heldUnder_ == 0) {
        outLeft = out[0];
        outRight = out[1];
        return;
    }
    const double mean = heldSum_ / double(window);
    outLeft = std::clamp(float(out[0] * mean), -ceiling_, ceiling_);
    outRight = std::clamp(float(out[1] * mean), -ceiling_, ceiling_);
}

}  // namespace host
