#pragma once

#include <cstddef>
#include <utility>

// A retaining pointer: retains what it is given, releases it when reset,
// reassigned or destroyed. Fields the engine calls "retained" are RefPtrs;
// non-retained references are plain pointers.
template <typename T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    RefPtr(T* p) : p_(p) { if (p_) p_->retain(); }
    RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
    RefPtr(RefPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    template <typename U>
    RefPtr(const RefPtr<U>& o) : RefPtr(o.get()) {}
    ~RefPtr() { reset(); }

    RefPtr& operator=(const RefPtr& o) { assign(o.p_); return *this; }
    RefPtr& operator=(T* p) { assign(p); return *this; }
    RefPtr& operator=(std::nullptr_t) { reset(); return *this; }
    RefPtr& operator=(RefPtr&& o) noexcept
    {
        if (this != &o) {
            T* old = p_;
            p_ = o.p_;
            o.p_ = nullptr;
            if (old) old->release();
        }
        return *this;
    }

    void reset()
    {
        T* old = p_;
        p_ = nullptr;
        if (old) old->release();
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    operator T*() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    // Retain before releasing so that assigning an object to the pointer that
    // holds its last reference does not destroy it.
    void assign(T* p)
    {
        if (p) p->retain();
        T* old = p_;
        p_ = p;
        if (old) old->release();
    }

    T* p_ = nullptr;
};
