/*
 * Formats printf-style text and passes each log line to one process-wide hook, or to standard
 * error when no hook is set. CCLog and setLogHook share that hook under a mutex. A LogCapture
 * installs itself as the hook and puts the previous one back when destroyed, so nested captures
 * must end in reverse order of creation. Failed assertions use the same formatter but throw the
 * text instead of logging it.
 */
#include "Log.h"

#include "Assert.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace {

std::mutex& hookMutex()
{
    static std::mutex m;
    return m;
}

LogHook& hook()
{
    static LogHook h;
    return h;
}

} // namespace

std::string stringWithFormatV(const char* format, va_list args)
{
    va_list copy;
    // Measuring uses up a va_list, so it runs on a copy and leaves args fresh for the second pass.
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size <= 0) return std::string();
    // The extra byte is for the terminator vsnprintf writes: "abc" measures 3, gets 4 bytes and is
    // cut back to 3.
    std::string out(static_cast<std::size_t>(size) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(size));
    return out;
}

std::string stringWithFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = stringWithFormatV(format, args);
    va_end(args);
    return s;
}

void CCLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string line = stringWithFormatV(format, args);
    va_end(args);
    while (!line.empty() && line.back() == '\n') line.pop_back();

    LogHook h;
    {
        // Only the copy is made under the lock; the hook runs after it is released, so it may call
        // setLogHook without deadlocking here.
        std::lock_guard<std::mutex> lock(hookMutex());
        h = hook();
    }
    if (h) {
        h(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

LogHook setLogHook(LogHook newHook)
{
    std::lock_guard<std::mutex> lock(hookMutex());
    LogHook previous = std::move(hook());
    hook() = std::move(newHook);
    return previous;
}

LogCapture::LogCapture()
{
    previous_ = setLogHook([this](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    });
}

LogCapture::~LogCapture()
{
    setLogHook(std::move(previous_));
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

bool LogCapture::contains(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& l : lines_)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

void assertionFailed(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = stringWithFormatV(format, args);
    va_end(args);
    throw AssertionFailure(message);
}
