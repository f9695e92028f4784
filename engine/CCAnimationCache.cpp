/*
 * Keeps animations by name for the whole program, behind one lazily created instance. The
 * file-level pointer is the single record of that instance: the accessor fills it, the purge and
 * the destructor clear it, and the constructor checks it.
 */
#include "CCAnimationCache.h"

#include "Assert.h"
#include "ClassName.h"
#include "Log.h"

#include <cstdint>

namespace {
CCAnimationCache* sharedCache = nullptr;
}

CCAnimationCache* CCAnimationCache::sharedAnimationCache()
{
    if (!sharedCache) sharedCache = new CCAnimationCache;
    return sharedCache;
}

void CCAnimationCache::purgeSharedAnimationCache()
{
    if (!sharedCache) return;
    CCAnimationCache* old = sharedCache;
    // Cleared before the release, so a call to sharedAnimationCache() made while the old cache is
    // being destroyed creates a new one.
    sharedCache = nullptr;
    old->release();
}

CCAnimationCache::CCAnimationCache()
{
    CCAssert(sharedCache == nullptr, "Attempted to allocate a second instance of a singleton.");
    animations_.reserve(20);
}

CCAnimationCache::~CCAnimationCache()
{
    // After a purge the pointer is already null or names a newer cache, which must stay.
    if (sharedCache == this) sharedCache = nullptr;
}

void CCAnimationCache::addAnimation(CCAnimation* animation, const std::string& name)
{
    if (!animation) return;
    animations_[name] = animation;
}

void CCAnimationCache::removeAnimationByName(const std::string& name)
{
    if (name.empty()) return;
    animations_.erase(name);
}

CCAnimation* CCAnimationCache::animationByName(const std::string& name) const
{
    auto it = animations_.find(name);
    return it == animations_.end() ? nullptr : it->second.get();
}

std::string CCAnimationCache::description() const
{
    return stringWithFormat("<%s = %08llX | num of animations =  %i>", classNameOf(this).c_str(),
                            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)),
                            static_cast<int>(animations_.size()));
}
