#pragma once

#include "Log.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

// Keeps the log lines written while it listens, passing each on to where it
// was going (standard error, or an earlier hook). take() consumes the lines up
// to the first one that contains a text, so each expected line is found once
// and in order. Lines may come from any thread.
class LogCursor {
public:
    LogCursor() = default;
    ~LogCursor();
    LogCursor(const LogCursor&) = delete;
    LogCursor& operator=(const LogCursor&) = delete;

    void listen();
    void stop();
    // True when a kept line contains `text`; that line and those before it are dropped.
    bool take(const std::string& text);

    // The oldest lines are dropped beyond this many.
    static constexpr std::size_t kMaxLines = 10000;

private:
    // Shared with the hook, which another thread may still be running when
    // the cursor stops.
    struct State {
        std::mutex mutex;
        std::deque<std::string> lines;
        LogHook previous;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    bool listening_ = false;
};
