#pragma once

#include "Object.h"
#include "RefPtr.h"

#include <cstddef>
#include <cstdint>

// A connected pair of local stream sockets with a small stream object on
// each end: what is written to the output stream is read from the input
// stream. A stream scheduled on the main run loop tells its delegate, on
// that loop, when it has opened, when there is room to write (output) or
// bytes to read (input), when an error occurred and when the other end has
// gone.
namespace host {

enum class StreamEvent { OpenCompleted, HasBytesAvailable, HasSpaceAvailable, ErrorOccurred, EndEncountered };

class Stream;

class StreamDelegate {
public:
    virtual ~StreamDelegate() = default;
    virtual void streamHandleEvent(Stream* stream, StreamEvent event) = 0;
};

class Stream : public Object {
public:
    ~Stream() override;

    // Opening only marks the stream open (the socket is connected already)
    // and, when scheduled, reports OpenCompleted on the next pass.
    bool open();
    // Closes the socket; no event follows.
    void close();
    bool isOpen() const { return open_; }

    // Not retained.
    void setDelegate(StreamDelegate* delegate) { delegate_ = delegate; }
    StreamDelegate* delegate() const { return delegate_; }
    // Events reach the delegate on the main run loop while scheduled.
    void scheduleInMainRunLoop();
    void removeFromMainRunLoop();
    bool isScheduled() const { return observer_ != 0; }

    // Tests: the socket.
    int fileDescriptor() const { return fd_; }

protected:
    explicit Stream(int fd) : fd_(fd) {}
    // One look at the socket from the main run loop.
    virtual void poll() = 0;
    void report(StreamEvent event);

    int fd_ = -1;
    bool open_ = false;
    bool openReported_ = false;
    bool endReported_ = false;

private:
    StreamDelegate* delegate_ = nullptr;
    std::uint64_t observer_ = 0;
    std::uint64_t timer_ = 0;
};

class InputStream : public Stream {
public:
    explicit InputStream(int fd) : Stream(fd) {}
    // Up to `capacity` bytes. Waits at most `timeoutMs` for the first (-1:
    // as long as it takes). The count read; 0 at the end (the other end
    // closed); -1 on an error or when nothing came in time (`timedOut`).
    long read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs = -1, bool* timedOut = nullptr);

protected:
    void poll() override;
};

class OutputStream : public Stream {
public:
    explicit OutputStream(int fd) : Stream(fd) {}
    // Writes what the socket takes now, without waiting: the count written,
    // 0 when there is no room, -1 on an error.
    long write(const std::uint8_t* bytes, std::size_t length);
    bool hasSpaceAvailable() const;

protected:
    void poll() override;
};

// Makes the pair. Either pointer may be null (that end is not wanted and its
// stream is closed at once). False, with both sockets closed and nothing
// returned, when the sockets or a stream cannot be made. The buffer size is
// not used.
bool createBoundInputStream(RefPtr<InputStream>* input, RefPtr<OutputStream>* output, unsigned bufferSize);

// Tests: making the output stream of the next n pairs fails.
void failNextStreamPairsForTesting(int n);

}  // namespace host
