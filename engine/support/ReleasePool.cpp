#include "ReleasePool.h"

#include "Object.h"

#include <vector>

namespace {

struct PoolStack {
    std::vector<std::vector<Object*>> pools;
    ~PoolStack()
    {
        // Objects still pending when the thread ends are given up too.
        while (!pools.empty()) ReleasePool::pop();
    }
};

PoolStack& stack()
{
    thread_local PoolStack s;
    if (s.pools.empty()) s.pools.emplace_back();
    return s;
}

} // namespace

void ReleasePool::push()
{
    stack().pools.emplace_back();
}

void ReleasePool::pop()
{
    drain();
    auto& s = stack();
    s.pools.pop_back();
}

void ReleasePool::addObject(Object* object)
{
    stack().pools.back().push_back(object);
}

void ReleasePool::drain()
{
    auto& s = stack();
    const std::size_t level = s.pools.size() - 1;
    // A release may destroy an object whose destructor autoreleases others
    // into this same pool: keep draining until it stays empty.
    std::vector<Object*> batch;
    while (!s.pools[level].empty()) {
        batch.clear();
        batch.swap(s.pools[level]);
        for (Object* o : batch) o->release();
    }
}

std::size_t ReleasePool::pendingCount()
{
    return stack().pools.back().size();
}
