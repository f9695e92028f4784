#pragma once

#include <atomic>
#include <cstdint>

// The root of every engine and game class. Objects carry an intrusive
// reference count: whoever keeps an object retains it, and releases it when
// done; the last release destroys it. autorelease() hands one reference to the
// current release pool, which gives it up when the run loop drains the pool.
class Object {
public:
    Object();
    virtual ~Object();

    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void retain();
    void release();
    Object* autorelease();
    unsigned retainCount() const { return refCount_.load(std::memory_order_relaxed); }

    // Objects alive in the process right now; tests use it to prove nothing leaks.
    static long liveObjects();

private:
    std::atomic<unsigned> refCount_{1};
};

// Hands an object created with `new` to the release pool and returns it typed.
template <typename T>
T* autoreleased(T* object)
{
    if (object) object->autorelease();
    return object;
}
