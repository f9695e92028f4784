/*
 * Puts a hook in front of the current log hook and keeps a bounded queue of lines for take() to
 * search. The hook and the cursor share one locked state, which outlives the cursor if a call is
 * still running.
 */
#include "LogCursor.h"

#include <cstdio>

LogCursor::~LogCursor() { stop(); }

void LogCursor::listen()
{
    if (listening_) return;
    listening_ = true;
    std::shared_ptr<State> state = state_;
    LogHook previous = setLogHook([state](const std::string& line) {
        LogHook next;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->lines.push_back(line);
            if (state->lines.size() > kMaxLines) state->lines.pop_front();
            next = state->previous;
        }
        // Called after the lock is released, so a hook that logs again does not deadlock.
        if (next) next(line);
        else std::fprintf(stderr, "%s\n", line.c_str());
    });
    std::lock_guard<std::mutex> lock(state->mutex);
    // Known only once the new hook is in; a line arriving before this goes to standard error.
    state->previous = std::move(previous);
}

void LogCursor::stop()
{
    if (!listening_) return;
    listening_ = false;
    LogHook previous;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        previous = std::move(state_->previous);
        state_->previous = nullptr;
    }
    setLogHook(std::move(previous));
}

bool LogCursor::take(const std::string& text)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto& lines = state_->lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(text) != std::string::npos) {
            // A match at index 2 erases three lines.
            lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return true;
        }
    }
    return false;
}
