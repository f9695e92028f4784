#pragma once

#include <stdexcept>
#include <string>

// Thrown when an engine or game invariant is broken. The message is the
// program's own text, formatted; main() logs it and aborts, tests check it.
class AssertionFailure : public std::logic_error {
public:
    explicit AssertionFailure(const std::string& message) : std::logic_error(message) {}
};

[[noreturn]] void assertionFailed(const char* format, ...) __attribute__((format(printf, 1, 2)));

// CCAssert(condition, "format", args...): the one assertion of the tree.
#define CCAssert(condition, ...)                                                 \
    do {                                                                         \
        if (!(condition)) ::assertionFailed(__VA_ARGS__);                        \
    } while (0)
