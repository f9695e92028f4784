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
// library does by default.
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
};

class URLConnection : public Object {
public:
    // Whether the string is an absolute http or https URL with a host.
    static bool isValidURL(const std::string& url);

    // Starts the request at once; nullptr for a URL that is not valid. The
    // delegate is not retained: cancel() before it goes.
    static URLConnection* connectionWithRequest(const URLRequest& request, URLConnectionDelegate* delegate);
    ~URLConnection() override;

    // Stops the transfer; the delegate hears nothing more.
    void cancel();

    struct State;

private:
    URLConnection() = default;
    std::shared_ptr<State> state_;
};

}  // namespace host
