/*
 * Serves one connection at a time on its own thread: it polls for a client, reads a request until
 * its Content-Length is met, takes the next queued reply, waits out the delay, records the request
 * and only then sends. The test thread and the server thread share the reply queue and the request
 * list under one mutex, and the stop flag and the delay as atomics. Because recording comes before
 * sending, a client that has its answer will find its request in the list. A reply has to be
 * queued before the request it is meant for is sent.
 */
#pragma once

// An HTTP server on 127.0.0.1 for the upload client's tests: a thread of the
// test binary on an ephemeral port that records each raw request and answers
// with the replies it was told, one connection per request.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httptest {

struct Reply {
    int status = 200;
    std::string body = "ok";
    std::string extraHeaders;  // whole lines, each ending in CR LF
};

struct Request {
    std::string head;  // request line and headers, up to the blank line
    std::string body;
    // When the server had the whole request and when it answered.
    std::chrono::steady_clock::time_point received, answered;
    // The key starts with CR LF, so a name matches only at the start of a line, with its case
    // exact and one space after the colon. A missing header gives an empty string.
    std::string header(const std::string& name) const
    {
        const std::string key = "\r\n" + name + ": ";
        const auto at = head.find(key);
        if (at == std::string::npos) return {};
        // The last header has no CR LF after it; end is then npos, and the oversized count makes
        // substr take the rest.
        const auto end = head.find("\r\n", at + key.size());
        return head.substr(at + key.size(), end - at - key.size());
    }
};

class Server {
public:
    Server()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 has the kernel pick a free port, which getsockname reads back.
        a.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, when the socket already listens, so a client may connect as soon as the
        // constructor returns.
        thread_ = std::thread([this] { serve(); });
    }
    ~Server()
    {
        // The thread is joined before the socket is closed, so serve() does not poll a closed
        // descriptor.
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // The next answers, in order; after them, 200 "ok".
    void answer(const Reply& r)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        replies_.push_back(r);
    }
    // Each answer waits this long after its request (a slow server).
    void setDelay(double seconds) { delay_ = seconds; }
    std::vector<Request> requests() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    std::size_t requestCount() const { return requests().size(); }

private:
    void serve()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 20 ms timeout is what lets an idle thread notice stop_.
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            handle(c);
            ::close(c);
        }
    }
    void handle(int c)
    {
        std::string data;
        char buf[4096];
        std::size_t headEnd = std::string::npos, length = 0;
        for (;;) {
            pollfd p{c, POLLIN, 0};
            // A client silent for 3 seconds is dropped unanswered and unrecorded, and uses up no
            // queued reply.
            if (::poll(&p, 1, 3000) <= 0) return;
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) return;
            data.append(buf, std::size_t(n));
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                Request probe;
                probe.head = data.substr(0, headEnd);
                // Without a Content-Length this is 0, and the request ends at the blank line.
                length = std::strtoul(probe.header("Content-Length").c_str(), nullptr, 10);
            }
            // The 4 is the blank line's CR LF CR LF: a 100-byte head with 20 bytes of body is
            // whole at 124.
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + length) break;
        }
        Request r;
        r.head = data.substr(0, headEnd);
        r.body = data.substr(headEnd + 4, length);
        r.received = std::chrono::steady_clock::now();
        Reply reply;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!replies_.empty()) {
                reply = replies_.front();
                replies_.pop_front();
            }
        }
        // Slept without the lock, so the test can still call answer() and requests().
        if (delay_ > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay_.load()));
        r.answered = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(r);
        }
        const std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Length: " +
                                std::to_string(reply.body.size()) + "\r\nConnection: close\r\n" + reply.extraHeaders +
                                "\r\n" + reply.body;
        std::size_t sent = 0;
        while (sent < out.size()) {
            // A send may take only part of the data, hence the loop; MSG_NOSIGNAL turns a closed
            // peer into an error instead of a SIGPIPE that would end the test binary.
            const ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += std::size_t(n);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<double> delay_{0};
    mutable std::mutex mutex_;
    std::deque<Reply> replies_;
    std::vector<Request> requests_;
    std::thread thread_;
};

}  // namespace httptest
