#include "CDAsynchBufferLoader.h"

#include "CDPcmLoading.h"
#include "CDSoundEngine.h"
#include "CDUtilities.h"
#include "RunLoop.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

namespace {

// The loader's thread waits here until the main run loop has dealt with the
// file it handed over.
struct Handoff {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool ran = false;

    void signal(bool hasRun)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (done) return;
            done = true;
            ran = hasRun;
        }
        cv.notify_all();
    }
    // Whether the posted call ran (false: the run loop threw it away).
    bool wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return done; });
        return ran;
    }
};

// Travels inside the posted call: when the call is destroyed without having
// run (a run loop reset drops what is waiting), the thread is let go instead
// of waiting for ever.
struct ReleaseOnDrop {
    std::shared_ptr<Handoff> handoff;
    ~ReleaseOnDrop()
    {
        if (handoff) handoff->signal(false);
    }
};

}  // namespace

CDAsynchBufferLoader::~CDAsynchBufferLoader()
{
    if (thread_.joinable()) thread_.join();
}

bool CDAsynchBufferLoader::init(const std::vector<RefPtr<CDBufferLoadRequest>>& loadRequests,
                                CDSoundEngine* soundEngine)
{
    loadRequests_ = loadRequests;
    soundEngine_ = soundEngine;
    jobs_.clear();
    for (const RefPtr<CDBufferLoadRequest>& request : loadRequests_) {
        if (!request) continue;
        // Resolved here, on the main thread: the bundle lookup is not the
        // loader thread's business.
        jobs_.push_back({request->soundId(), CDUtilities::fullPathFromRelativePath(request->filePath())});
    }
    return true;
}

void CDAsynchBufferLoader::start()
{
    retain();  // given up by finish(), on the main run loop
    try {
        thread_ = std::thread([this] { main(); });
    } catch (const std::system_error&) {
        // No thread to be had: load on the spot instead.
        for (std::size_t i = 0; i < jobs_.size(); ++i) {
            std::optional<CDPcmBlock> pcm;
            if (!jobs_[i].path.empty()) pcm = CDLoadPcmForUrl(jobs_[i].path);
            applyJob(i, pcm ? &*pcm : nullptr);
        }
        finish();
    }
}

void CDAsynchBufferLoader::main()
{
    // Nothing here touches a reference count: the loader and the engine are
    // held on the main thread until finish() runs there.
    if (soundEngine_) soundEngine_->setAsynchLoadProgress(0.0f);
    const std::size_t count = jobs_.size();
    if (count == 0) {
        host::RunLoop::main().post([this] { finish(); });
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        auto pcm = std::make_shared<std::optional<CDPcmBlock>>();
        if (!jobs_[i].path.empty()) *pcm = CDLoadPcmForUrl(jobs_[i].path);

        auto handoff = std::make_shared<Handoff>();
        auto guard = std::make_shared<ReleaseOnDrop>();
        guard->handoff = handoff;
        const bool last = i + 1 == count;
        host::RunLoop::main().post([this, i, pcm, guard, last] {
            applyJob(i, pcm->has_value() ? &**pcm : nullptr);
            guard->handoff->signal(true);
            // The same pass that puts the last buffer in place ends the
            // load, so progress 1.0 means the loader is done.
            if (last) finish();
        });
        guard.reset();
        pcm.reset();
        // A run loop reset threw the call away: nobody will finish this load.
        if (!handoff->wait()) return;
    }
}

void CDAsynchBufferLoader::applyJob(std::size_t index, const CDPcmBlock* pcm)
{
    if (!soundEngine_ || index >= jobs_.size()) return;
    const Job& job = jobs_[index];
    // A path that resolves to nothing loads nothing, as a direct load.
    // A file that could not be decoded marks its id failed. Failures are not
    // reported: the id's buffer state shows them.
    if (!job.path.empty()) {
        if (pcm) {
            soundEngine_->loadBufferFromData(job.soundId, pcm->data.data(), pcm->format, pcm->size, pcm->frequency);
        } else {
            soundEngine_->loadBufferFromData(job.soundId, nullptr, 0, 0, 0);
        }
    }
    soundEngine_->setAsynchLoadProgress(soundEngine_->asynchLoadProgress() + 1.0f / float(jobs_.size()));
}

void CDAsynchBufferLoader::finish()
{
    if (soundEngine_) soundEngine_->setAsynchLoadProgress(1.0f);
    // Joins the thread, which has nothing left to do after posting this.
    release();
}
