#pragma once

#include <cstring>
#include <functional>

class Object;
class CCNode;

// A method of some class, named, callable on a target object. Two selectors
// are equal when their method names are equal, whatever class they came from:
// the scheduler and the action manager find, reschedule and remove callbacks
// by method name. (Member-function-pointer equality cannot be the key: it is
// unspecified for virtual methods.)
template <typename... Args>
class Selector {
public:
    using Invoker = std::function<void(Object* target, Args... args)>;

    Selector() = default;
    Selector(const char* name, Invoker invoker) : name_(name), invoker_(std::move(invoker)) {}

    const char* name() const { return name_ ? name_ : ""; }
    bool isNull() const { return name_ == nullptr; }
    explicit operator bool() const { return name_ != nullptr; }

    void operator()(Object* target, Args... args) const
    {
        if (invoker_ && target) invoker_(target, args...);
    }

    friend bool operator==(const Selector& a, const Selector& b) { return std::strcmp(a.name(), b.name()) == 0; }
    friend bool operator!=(const Selector& a, const Selector& b) { return !(a == b); }

private:
    const char* name_ = nullptr;  // points into a string literal
    Invoker invoker_;
};

// The signatures the engine calls through.
using SEL_CallFunc = Selector<>;                       // no argument
using SEL_SCHEDULE = Selector<float>;                  // time since last call
using SEL_CallFuncN = Selector<CCNode*>;               // the node an action runs on
using SEL_CallFuncND = Selector<CCNode*, void*>;       // node and caller's data
using SEL_MenuHandler = Selector<Object*>;             // the sender

namespace selector_detail {

// "&Foo::bar" or "Foo::bar" -> "bar" (a pointer into the same literal).
constexpr const char* methodName(const char* expr)
{
    const char* last = expr;
    for (const char* p = expr; *p; ++p)
        if (*p == ':' || *p == '&' || *p == ' ' || *p == '(') last = p + 1;
    return last;
}

template <typename C, typename... Args>
Selector<Args...> make(const char* expr, void (C::*method)(Args...))
{
    return Selector<Args...>(methodName(expr), [method](Object* target, Args... args) {
        (static_cast<C*>(target)->*method)(args...);
    });
}

} // namespace selector_detail

// CC_SELECTOR(&Class::method): a selector named "method" calling Class::method.
#define CC_SELECTOR(memberPointer) ::selector_detail::make(#memberPointer, memberPointer)
