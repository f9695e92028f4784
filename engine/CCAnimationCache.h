/*
 * Declares a name-to-animation map that retains what it holds, so an entry keeps its animation
 * alive after its creator lets go.
 */
#pragma once

#include "CCAnimation.h"
#include "Object.h"
#include "RefPtr.h"

#include <string>
#include <unordered_map>

// The shared animations, by name.
class CCAnimationCache : public Object {
public:
    static CCAnimationCache* sharedAnimationCache();
    static void purgeSharedAnimationCache();

    CCAnimationCache();
    ~CCAnimationCache() override;

    // Replaces any animation of that name.
    void addAnimation(CCAnimation* animation, const std::string& name);
    void removeAnimationByName(const std::string& name);
    // nullptr when nothing is stored under the name; the cache keeps its own reference.
    CCAnimation* animationByName(const std::string& name) const;

    std::string description() const;

private:
    std::unordered_map<std::string, RefPtr<CCAnimation>> animations_;  // retained
};
