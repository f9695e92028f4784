#pragma once

#include "Object.h"
#include "RefPtr.h"
#include "StreamPair.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One HTTP request performed on a worker thread, its answer delivered to a
// delegate on the main run loop: the response's status, the reply's bytes as
// they come, then either the end or a failure. Redirects are not followed
// (the redirect's own status is the response); TLS peers are verified as the
// library does by default. A request has the platform's limits: the
// connection must be made, and bytes must move, within its timeout interval
// (60 s unless set), and the whole transfer ends within its resource
// timeout; past a limit it fails.
namespace host {

class URLConnection;

class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;
    virtual void connectionDidReceiveResponse(URLConnection* connection, long statusCode) = 0;
    virtual void connectionDidReceiveData(URLConnection* connection, const std::vector<std::uint8_t>& data) = 0;
    virtual void connectionDidFailWithError(URLConnection* connection, const std::string& error) = 0;
    virtual void connectionDidFinishLoading(URLConnection* connection) = 0;
};

struct URLRequest {
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    // The body, read from this stream until its end; the length goes out as
    // the request's Content-Length.
    RefPtr<InputStream> bodyStream;
    long long bodyLength = 0;
    // Seconds to connect, and the longest time with no byte moving either
    // way (a server that accepts and never answers).
    double timeoutInterval = kDefaultTimeoutInterval;
    // Seconds for the whole transfer.
    double resourceTimeout = kDefaultResourceTimeout;

    static constexpr double kDefaultTimeoutInterval = 60;
    static constexpr double kDefaultResourceTimeout = 600;
};

class URLConnection : public Object {
public:
    // Whether the string is an absolute http or https URL with a host.
    static bool isValidURL(const std::string& url);

    // Starts the request at once; nullptr for a URL that is not valid. The
    // delegate is not retained: cancel() before it goes.
    static URLConnection* connectionWithRequest(const URLRequest& request, URLConnectionDelegate* delegate);
    ~URLConnection() override;

    // Stops the transfer; the delegate hears nothing more. Returns at once:
    // the worker thread ends by itself once the library notices (within
    // about a second), with nothing of the connection left to touch.
    void cancel();

    // Every transfer still running stopped as cancel() stops it, and its
    // thread waited for (about a second at most): at the application's end,
    // before the main run loop goes, so that no worker outlives it.
    static void finishAll();

    // Tests: the worker threads that have not ended yet, and a step every
    // worker runs before its transfer (nullptr: none).
    static int runningWorkers();
    static void setBeforeTransferHook(void (*hook)());

    struct State;

private:
    URLConnection() = default;
    std::shared_ptr<State> state_;
};

}  // namespace host
