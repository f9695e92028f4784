/*
 * Keeps each object's intrusive reference count and a process-wide tally of live objects. An
 * object starts with one reference; autorelease() adds none, it only leaves one release for the
 * pool to make later.
 */
#include "Object.h"

#include "Assert.h"
#include "ReleasePool.h"

namespace {
std::atomic<long> gLiveObjects{0};
}

Object::Object()
{
    gLiveObjects.fetch_add(1, std::memory_order_relaxed);
}

Object::~Object()
{
    gLiveObjects.fetch_sub(1, std::memory_order_relaxed);
}

void Object::retain()
{
    CCAssert(refCount_.load(std::memory_order_relaxed) > 0, "reference count should be greater than 0");
    refCount_.fetch_add(1, std::memory_order_relaxed);
}

void Object::release()
{
    CCAssert(refCount_.load(std::memory_order_relaxed) > 0, "reference count should be greater than 0");
    // fetch_sub returns the count before subtracting, so 1 means this was the last reference.
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

Object* Object::autorelease()
{
    ReleasePool::addObject(this);
    return this;
}

long Object::liveObjects()
{
    return gLiveObjects.load(std::memory_order_relaxed);
}
