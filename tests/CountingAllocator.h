#pragma once

// Counts the C++ allocations made while allocationcount::gCounting is on, by
// replacing the global allocation functions on malloc and free. Replacements
// may be defined once per program: include this header from exactly one
// source file of a test executable.
//
// Every replacement is kept out of line. Inlined into a caller, the pair
// would show the optimiser a free() of what an operator new returned, which
// it cannot tell from a real mismatch (and -Wmismatched-new-delete stops an
// optimised build on it); out of line, each caller pairs operator new with
// operator delete only, and the malloc/free pairing stays inside this one
// family of functions, where it is right.

#include <atomic>
#include <cstdlib>
#include <new>

namespace allocationcount {
inline std::atomic<bool> gCounting{false};
inline std::atomic<long> gAllocations{0};
}  // namespace allocationcount

[[gnu::noinline]] void* operator new(std::size_t size)
{
    if (allocationcount::gCounting) ++allocationcount::gAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The nothrow form too: a library's nothrow allocation (Mesa's) is freed with
// the plain delete below, so both must come from malloc.
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (allocationcount::gCounting) ++allocationcount::gAllocations;
    return std::malloc(size ? size : 1);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
