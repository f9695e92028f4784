#pragma once

#include "CDBufferLoadRequest.h"
#include "CDPcmLoading.h"
#include "Object.h"
#include "RefPtr.h"

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

class CDSoundEngine;

// Loads a list of files into the engine's buffers away from the main thread
// and reports progress from 0 to 1 through the engine's asynchLoadProgress.
//
// Only decoding happens on the loader's thread. Each decoded file is handed
// to the main run loop, which puts it into the engine's buffer table (the
// table may grow, so it is only ever touched on the main thread) and moves
// the progress on; the thread waits for that before decoding the next file,
// so one file's samples are in memory at a time. Progress therefore reads
// 1.0 only when every buffer is in place. The main run loop must keep
// running until then.
class CDAsynchBufferLoader : public Object {
public:
    CDAsynchBufferLoader() = default;
    ~CDAsynchBufferLoader() override;

    // Retains the requests and the engine.
    bool init(const std::vector<RefPtr<CDBufferLoadRequest>>& loadRequests, CDSoundEngine* soundEngine);
    // Main thread: starts the loader's thread. The loader keeps itself alive
    // until its last step has run on the main run loop.
    void start();

private:
    struct Job {
        int soundId = 0;
        std::string path;  // resolved on the main thread; empty: nothing to load
    };

    // The loader's thread.
    void main();
    // The main run loop: one decoded file (nullptr: it could not be
    // decoded) into its buffer, then the progress moved on.
    void applyJob(std::size_t index, const CDPcmBlock* pcm);
    // The main run loop: progress 1.0, and the loader lets itself go.
    void finish();

    std::vector<RefPtr<CDBufferLoadRequest>> loadRequests_;
    RefPtr<CDSoundEngine> soundEngine_;
    std::vector<Job> jobs_;  // fixed before the thread starts, read-only after
    std::thread thread_;
};
