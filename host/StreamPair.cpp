#include "StreamPair.h"

#include "RunLoop.h"

#include <atomic>
#include <new>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace host {

namespace {

std::atomic<int> gFailPairs{0};

// How often a scheduled stream looks at its socket while the run loop
// would otherwise sleep.
constexpr double kPollInterval = 0.005;

// A new object's creation reference, handed to a RefPtr.
template <typename T>
RefPtr<T> adopt(T* made)
{
    RefPtr<T> held(made);
    if (made) made->release();
    return held;
}

short pollFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, timeoutMs);
    return n > 0 ? p.revents : 0;
}

}  // namespace

Stream::~Stream()
{
    removeFromMainRunLoop();
    if (fd_ >= 0) ::close(fd_);
}

bool Stream::open()
{
    if (fd_ < 0) return false;
    open_ = true;
    return true;
}

void Stream::close()
{
    open_ = false;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void Stream::scheduleInMainRunLoop()
{
    if (observer_) return;
    RunLoop& loop = RunLoop::main();
    observer_ = loop.addPassObserver([this] {
        if (open_ && fd_ >= 0 && delegate_) poll();
    });
    // Keeps a waiting run loop turning while the socket is watched.
    timer_ = loop.addTimer(kPollInterval, true, [] {});
}

void Stream::removeFromMainRunLoop()
{
    if (!observer_) return;
    RunLoop::main().removePassObserver(observer_);
    RunLoop::main().removeTimer(timer_);
    observer_ = 0;
    timer_ = 0;
}

void Stream::report(StreamEvent event)
{
    // The delegate may close or release this stream from inside the call.
    RefPtr<Stream> self(this);
    if (delegate_) delegate_->streamHandleEvent(this, event);
}

long InputStream::read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs, bool* timedOut)
{
    if (timedOut) *timedOut = false;
    if (fd_ < 0 || !open_) return -1;
    if (timeoutMs >= 0 && !(pollFor(fd_, POLLIN, timeoutMs) & (POLLIN | POLLHUP | POLLERR))) {
        if (timedOut) *timedOut = true;
        return -1;
    }
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, capacity);
        if (n >= 0) return long(n);
        if (errno != EINTR) return -1;
    }
}

void InputStream::poll()
{
    if (!openReported_) {
        openReported_ = true;
        report(StreamEvent::OpenCompleted);
        return;
    }
    const short r = pollFor(fd_, POLLIN, 0);
    if (r & POLLERR)
        report(StreamEvent::ErrorOccurred);
    else if (r & POLLIN)
        report(StreamEvent::HasBytesAvailable);
    else if ((r & POLLHUP) && !endReported_) {
        endReported_ = true;
        report(StreamEvent::EndEncountered);
    }
}

long OutputStream::write(const std::uint8_t* bytes, std::size_t length)
{
    if (fd_ < 0 || !open_) return -1;
    for (;;) {
        const ssize_t n = ::send(fd_, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return long(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        if (errno != EINTR) return -1;
    }
}

bool OutputStream::hasSpaceAvailable() const { return fd_ >= 0 && (pollFor(fd_, POLLOUT, 0) & POLLOUT); }

void OutputStream::poll()
{
    if (!openReported_) {
        openReported_ = true;
        report(StreamEvent::OpenCompleted);
        return;
    }
    const short r = pollFor(fd_, POLLOUT, 0);
    if (r & (POLLERR | POLLHUP)) {
        // The reading end is gone: nothing written can arrive.
        if (!endReported_) {
            endReported_ = true;
            report(StreamEvent::ErrorOccurred);
        }
    } else if (r & POLLOUT) {
        report(StreamEvent::HasSpaceAvailable);
    }
}

bool createBoundInputStream(RefPtr<InputStream>* input, RefPtr<OutputStream>* output, unsigned bufferSize)
{
    (void)bufferSize;
    if (input) *input = nullptr;
    if (output) *output = nullptr;
    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    // The reading end is fds[0], the writing end fds[1]. Each stream owns
    // its socket from its making.
    RefPtr<InputStream> in = adopt(new (std::nothrow) InputStream(fds[0]));
    RefPtr<OutputStream> out;
    if (gFailPairs.load() > 0)
        gFailPairs.fetch_sub(1);
    else
        out = adopt(new (std::nothrow) OutputStream(fds[1]));
    if (!in || !out) {
        // Whatever was made goes with its socket; a socket no stream took
        // is closed here.
        if (!in) ::close(fds[0]);
        if (!out) ::close(fds[1]);
        return false;
    }
    if (input)
        *input = in;
    else
        in->close();
    if (output)
        *output = out;
    else
        out->close();
    return true;
}

void failNextStreamPairsForTesting(int n) { gFailPairs.store(n); }

}  // namespace host
