#include "ContentScaleFactor.h"

#include <atomic>

namespace {
// Atomic because the texture cache's loader thread reads it too.
std::atomic<float> factor_{1.0f};
}

float ccContentScaleFactor() { return factor_.load(std::memory_order_relaxed); }

void ccSetContentScaleFactor(float factor) { factor_.store(factor, std::memory_order_relaxed); }
