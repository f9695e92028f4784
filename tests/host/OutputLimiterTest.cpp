// The limiter at the end of the player's sound: nothing leaves above its
// ceiling, whatever comes in; what stays under it leaves untouched, and the
// gain falls and comes back without a step.

#include "OutputLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;

// Interleaved stereo, `frames` long, from a function of the frame and channel.
std::vector<float> signal(int frames, const std::function<float(int, int)>& sample)
{
    std::vector<float> out(2 * std::size_t(frames));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) out[2 * std::size_t(i) + std::size_t(c)] = sample(i, c);
    return out;
}

// The limiter's output for `in`, fed in uneven blocks as a device asks for
// them, with the look-ahead's worth of silence after it so that all of it
// comes out; returned aligned with the input.
std::vector<float> limited(host::OutputLimiter& limiter, std::vector<float> in)
{
    const std::size_t frames = in.size() / 2;
    in.resize(in.size() + 2 * std::size_t(limiter.latency()), 0.0f);
    const int blocks[] = {1, 441, 37, 1024, 5};
    std::size_t at = 0;
    for (int k = 0; at < in.size() / 2; ++k) {
        const int n = int(std::min<std::size_t>(std::size_t(blocks[k % 5]), in.size() / 2 - at));
        limiter.process(in.data() + 2 * at, n);
        at += std::size_t(n);
    }
    in.erase(in.begin(), in.begin() + 2 * limiter.latency());
    in.resize(2 * frames);
    return in;
}

float peak(const std::vector<float>& x)
{
    float p = 0;
    for (float v : x) p = std::max(p, std::fabs(v));
    return p;
}

double noise()
{
    return 2.0 * double(random()) / 2147483647.0 - 1.0;
}

TEST(OutputLimiter, TheCeilingIsUnderTheProjectsMinusOneDbfs)
{
    host::OutputLimiter limiter(kRate);
    EXPECT_LT(limiter.ceiling(), std::pow(10.0f, -1.0f / 20.0f));
    EXPECT_GT(limiter.ceiling(), 0.8f);  // and not far under it: the mix keeps its loudness
    EXPECT_GE(limiter.latency(), 1);
}

// Whatever the sum of the sounds, no sample leaves above the ceiling, and the
// loudest part still leaves near it (the gain falls only as far as needed).
TEST(OutputLimiter, NothingLeavesAboveTheCeiling)
{
    srandom(7);
    const struct {
        const char* what;
        std::function<float(int, int)> sample;
    } cases[] = {
        {"a step from silence to four times full scale",
         [](int i, int) { return i < 4410 ? 0.0f : 4.0f; }},
        {"one sample ten times full scale in silence", [](int i, int c) { return i == 5000 && c == 1 ? 10.0f : 0.0f; }},
        {"a sine 20 dB over full scale, one side only",
         [](int i, int c) { return c == 0 ? float(10.0 * std::sin(2 * M_PI * 220.0 * i / kRate)) : 0.0f; }},
        {"noise at three times full scale", [](int, int) { return float(3.0 * noise()); }},
        {"a crash's burst over a quieter bed",
         [](int i, int) {
             const double bed = 0.4 * std::sin(2 * M_PI * 110.0 * i / kRate);
             const double burst = i >= 8000 ? 1.6 * std::exp(-(i - 8000) / 4000.0) * noise() : 0.0;
             return float(bed + burst);
         }},
        {"full scale flipping sign every sample", [](int i, int) { return i % 2 ? 1.0f : -1.0f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host::OutputLimiter limiter(kRate);
        const std::vector<float> in = signal(kRate / 2, c.sample);
        const std::vector<float> out = limited(limiter, in);
        EXPECT_LE(peak(out), limiter.ceiling());
        EXPECT_GT(peak(out), 0.9f * limiter.ceiling());
    }
}

// A mix that stays under the ceiling is not altered at all, only delayed,
// also after a peak that was held down, once the gain has come back.
TEST(OutputLimiter, WhatStaysUnderTheCeilingLeavesAsItCame)
{
    srandom(11);
    host::OutputLimiter limiter(kRate);
    const float under = 0.98f * limiter.ceiling();
    // a quiet tone, a second of loud noise, then the quiet tone again
    const int loudFrom = kRate, loudTo = 2 * kRate, frames = 5 * kRate;
    const std::vector<float> in = signal(frames, [&](int i, int c) {
        if (i >= loudFrom && i < loudTo) return float(2.0 * noise());
        return float(under * std::sin(2 * M_PI * (c ? 330.0 : 440.0) * i / kRate));
    });
    const std::vector<float> out = limited(limiter, in);
    const auto same = [&](int from, int to) {
        for (int i = 2 * from; i < 2 * to; ++i)
            if (out[std::size_t(i)] != in[std::size_t(i)]) return false;
        return true;
    };
    EXPECT_TRUE(same(0, loudFrom - limiter.latency() - 1)) << "before the loud part";
    EXPECT_FALSE(same(loudFrom, loudTo)) << "the loud part is held down";
    // after the release has run its course (well over its time constant)
    EXPECT_TRUE(same(loudTo + kRate, frames)) << "after the loud part";
}

// The gain falls over the look-ahead before a peak and rises after it:
// never a step from one frame to the next, which would be heard as a click.
TEST(OutputLimiter, TheGainMovesWithoutAStep)
{
    host::OutputLimiter limiter(kRate);
    // a constant level, so that the gain is the output over the input; it
    // jumps from under the ceiling to far over it and back
    const std::vector<float> in = signal(kRate, [](int i, int) { return i >= 10000 && i < 20000 ? 8.0f : 0.5f; });
    const std::vector<float> out = limited(limiter, in);
    double largestStep = 0, lowest = 1;
    for (std::size_t i = 1; i < out.size() / 2; ++i) {
        const double before = out[2 * (i - 1)] / in[2 * (i - 1)], now = out[2 * i] / in[2 * i];
        largestStep = std::max(largestStep, std::fabs(now - before));
        lowest = std::min(lowest, now);
    }
    EXPECT_NEAR(lowest, limiter.ceiling() / 8.0, 1e-6);
    // the deepest fall, spread over the look-ahead
    EXPECT_LE(largestStep, (1.0 - limiter.ceiling() / 8.0) / limiter.latency());
}

}  // namespace
