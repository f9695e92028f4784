#pragma once

#include <functional>

namespace cc {

// Work done off the main thread (a texture or a sound loaded in the
// background) runs on a thread of its own that is joined, never detached:
// none may run on into the display's closing and the process's exit, where
// it would post to a run loop or touch objects already gone.

// Runs `work` on a new thread, joined by joinBackgroundThreads (threads that
// have ended are joined as the next one starts). Throws std::system_error, as
// std::thread does, when no thread can be had.
void startBackgroundThread(std::function<void()> work);

// Waits for every background thread under way and joins it.
void joinBackgroundThreads();

}  // namespace cc
