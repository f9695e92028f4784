#pragma once

// The heap bytes the whole process holds (every thread's and every
// library's: the GL driver's, the sound library's, ours), and the most it
// came to over a stretch of a test. The most is read from the sanitizer's
// allocator hooks, so it is there only in the sanitized build the suite runs
// in; elsewhere a test that needs it skips.

#include <algorithm>
#include <atomic>
#include <cstddef>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define SKARVEL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKARVEL_TEST_ASAN 1
#endif
#endif

#if defined(SKARVEL_TEST_ASAN)
// The sanitizer's runtime (its header is not installed everywhere).
extern "C" {
std::size_t __sanitizer_get_current_allocated_bytes();
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                              void (*freeHook)(const volatile void*));
}
#endif

namespace allocatedbytes {

inline std::size_t current()
{
#if defined(SKARVEL_TEST_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Whether PeakWatch can see allocations here.
constexpr bool kPeaksWatched =
#if defined(SKARVEL_TEST_ASAN)
    true;
#else
    false;
#endif

namespace detail {
inline std::atomic<bool> gWatching{false};
inline std::atomic<long long> gGrowth{0};
inline std::atomic<long long> gPeak{0};

inline void noteAllocation(const volatile void*, std::size_t size)
{
    if (!gWatching.load(std::memory_order_relaxed)) return;
    const long long now = gGrowth.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    long long peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
}

inline void noteFree(const volatile void* p)
{
#if defined(SKARVEL_TEST_ASAN)
    if (!gWatching.load(std::memory_order_relaxed) || !p) return;
    gGrowth.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(p)));
#else
    (void)p;
#endif
}
}  // namespace detail

// The most the process's heap grew by between the watch's start and
// peak() (a block freed meanwhile that was allocated before counts as a
// drop). One watch at a time.
class PeakWatch {
public:
    PeakWatch()
    {
#if defined(SKARVEL_TEST_ASAN)
        static const bool installed =
            __sanitizer_install_malloc_and_free_hooks(&detail::noteAllocation, &detail::noteFree) != 0;
        (void)installed;
#endif
        detail::gGrowth = 0;
        detail::gPeak = 0;
        detail::gWatching = true;
    }
    ~PeakWatch() { detail::gWatching = false; }
    PeakWatch(const PeakWatch&) = delete;
    PeakWatch& operator=(const PeakWatch&) = delete;

    std::size_t peak() const { return static_cast<std::size_t>(std::max(0LL, detail::gPeak.load())); }
};

}  // namespace allocatedbytes
