#pragma once

#include <cstddef>

class Object;

// The stack of release pools of the calling thread. autorelease() puts an
// object in the innermost pool; drain() gives up one reference per entry.
// The run loop drains after every pass; tests drain between their steps.
class ReleasePool {
public:
    // Opens a nested pool; pop() drains it and returns to the outer one.
    static void push();
    static void pop();

    static void addObject(Object* object);
    // Drains the innermost pool, including objects added while it drains.
    static void drain();
    // Entries waiting in the innermost pool.
    static std::size_t pendingCount();
};

// Opens a nested pool for a scope and drains it on the way out.
class ScopedReleasePool {
public:
    ScopedReleasePool() { ReleasePool::push(); }
    ~ScopedReleasePool() { ReleasePool::pop(); }
    ScopedReleasePool(const ScopedReleasePool&) = delete;
    ScopedReleasePool& operator=(const ScopedReleasePool&) = delete;
};
