#pragma once

#include "CCActionInterval.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Float properties that can be set by name, for the tween action. A class
// that wants its own properties tweened implements this, usually with a
// CCFloatPropertyTable. Nodes need nothing: the tween knows their float
// properties ("rotation", "scale", "scaleX", "scaleY", "vertexZ").
class CCFloatPropertyProtocol {
public:
    virtual ~CCFloatPropertyProtocol() = default;

    // Sets the named property; false when the object has no such property.
    virtual bool setFloatProperty(const std::string& key, float value) = 0;
};

// An explicit table from property names to setters of class T.
template <typename T>
class CCFloatPropertyTable {
public:
    using Setter = std::function<void(T& object, float value)>;

    CCFloatPropertyTable(std::initializer_list<std::pair<const char*, Setter>> entries)
    {
        for (const auto& entry : entries) entries_.emplace_back(entry.first, entry.second);
    }

    bool set(T& object, const std::string& key, float value) const
    {
        const Setter* setter = find(key);
        if (!setter) return false;
        (*setter)(object, value);
        return true;
    }

private:
    const Setter* find(const std::string& key) const
    {
        for (const auto& entry : entries_)
            if (entry.first == key) return &entry.second;
        return nullptr;
    }

    std::vector<std::pair<std::string, Setter>> entries_;
};

// Sets a named float property of its target from `from` to `to` over its
// duration (exactly `to` at the end).
class CCActionTween : public CCActionInterval {
public:
    CCActionTween() = default;

    template <std::derived_from<CCActionTween> T>
    static T* actionWithDuration(float duration, const std::string& key, float from, float to)
    {
        return made<T>([&](T* a) { a->initWithDuration(duration, key, from, to); });
    }
    bool initWithDuration(float duration, const std::string& key, float from, float to);

    void startWithTarget(Object* target) override;
    void update(float t) override;
    // From `to` back to `from`, same duration and key.
    CCFiniteTimeAction* reverse() const override;
    // Keeps key, from and to.
    CCActionTween* copyWithZone() const override;

    const std::string& key() const { return key_; }
    float from() const { return from_; }
    float to() const { return to_; }

    // Sets the named float property of any object: through its own
    // CCFloatPropertyProtocol first, then the node's table. False when
    // neither knows the name.
    static bool setFloatProperty(Object* object, const std::string& key, float value);

protected:
    std::string key_;
    float from_ = 0;
    float to_ = 0;
    float delta_ = 0;
    bool missingReported_ = false;
};
