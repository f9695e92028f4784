#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <type_traits>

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

// Class factories. A factory (`spriteWithFile`, `node`, `actionWithDuration`,
// ...) is a class operation of the class it is sent to, so every factory is a
// static member template over the class to make, constrained to the
// declaring class's family and with no default:
//
//     template <std::derived_from<CCSprite> T>
//     static T* spriteWithFile(const std::string& file)
//     {
//         return made<T>([&](T* s) { return s->initWithFile(file); });
//     }
//
// and every call names the class: `GameSprite::spriteWithFile<GameSprite>(f)`.
// A static member cannot know the class it was named through, so a default
// (`T = CCSprite`) would hand a subclass's caller a plain base object without
// a word; without one, `GameSprite::spriteWithFile(f)` does not compile, and
// the constraint refuses a class outside the family. A subclass gets working
// factories without a line of its own; one that declares a factory of the
// same name hides the base's. README.md, "Code conventions: class factories".
//
// made<T> is the one body of every factory: a new T, initialised by `init`
// (which returns false to refuse, or nothing when it cannot), handed to the
// release pool; nullptr and nothing left alive when the initialiser refuses
// or throws.
template <class T, class Init>
T* made(Init&& init)
{
    T* object = new T;
    bool ok = true;
    try {
        if constexpr (std::is_void_v<decltype(init(object))>)
            init(object);
        else
            ok = init(object);
    } catch (...) {
        object->release();
        throw;
    }
    if (!ok) {
        object->release();
        return nullptr;
    }
    return autoreleased(object);
}
