#pragma once

#include "Object.h"
#include "PlistDictionary.h"
#include "RefPtr.h"
#include "StreamPair.h"
#include "URLConnection.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Sends one form of string fields as a multipart/form-data POST whose last
// field, "contentSHA1", is the SHA-1 of the field values (in field order)
// followed by a product key, and collects the reply. The body goes out
// through a bound stream pair; one request at a time.
class Tolvane_HTTP_POST : public Object, public host::StreamDelegate, public host::URLConnectionDelegate {
public:
    // The fields of a form: name to value.
    using Fields = std::map<std::string, std::string>;

    ~Tolvane_HTTP_POST() override;
    bool initWithProductKey(const std::string& productKey);

    // Ignored while a request runs; else a fresh reply and the request.
    void sendTo(const std::string& url, const Fields& commands);
    bool isSending() const { return connection_ != nullptr; }
    // Stops with the status "Cancelled", at once (the transfer's thread is
    // not waited for).
    void cancel();
    // The request's limit in seconds for connecting and for bytes not moving
    // (the platform's 60 s unless set); past it the request ends with
    // "Connection failed".
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
    // The end of every request: nullopt for success, else what went wrong
    // ("Cancelled", "Stopped", "Stream open error", "Network write error",
    // "Connection failed", "HTTP error <status>"). Subclasses extend it.
    virtual void sendDidStopWithStatus(const std::optional<std::string>& status);

    // The order the fields go out in: case-folded, ties by the bytes.
    static std::vector<std::string> sortedFieldNames(const Fields& fields);
    // The body of a form with this boundary, and the hex digest it carries.
    static std::string bodyForFields(const Fields& fields, const std::string& boundary, const std::string& key);

    const std::vector<std::uint8_t>& recievedData() const { return recievedData_; }
    const std::string& recievedDataString() const { return recievedDataString_; }
    host::URLConnection* connection() const { return connection_; }
    const std::vector<std::uint8_t>& bodyPrefixData() const { return bodyPrefixData_; }
    host::OutputStream* producerStream() const { return producerStream_; }
    host::InputStream* consumerStream() const { return consumerStream_; }
    const std::string& productKey() const { return productKey_; }
    bool isCancelPostAvailable() const { return isCancelPostAvailable_; }

    // Stream and connection delegates.
    void streamHandleEvent(host::Stream* stream, host::StreamEvent event) override;
    void connectionDidReceiveResponse(host::URLConnection* connection, long statusCode) override;
    void connectionDidReceiveData(host::URLConnection* connection, const std::vector<std::uint8_t>& data) override;
    void connectionDidFailWithError(host::URLConnection* connection, const std::string& error) override;
    void connectionDidFinishLoading(host::URLConnection* connection) override;

    static constexpr std::size_t kBufferSize = 32768;

protected:
    // Subclasses' teardown stops the request first, so that their own
    // sendDidStopWithStatus still runs on a whole object.
    void stopForTeardown();

private:
    std::string generateBoundaryString() const;
    void startSend(const std::string& url, const Fields& commands);
    void stopSendWithStatus(const std::optional<std::string>& status);
    void sendDidStart();

    RefPtr<host::URLConnection> connection_;
    std::vector<std::uint8_t> bodyPrefixData_;
    RefPtr<host::OutputStream> producerStream_;
    RefPtr<host::InputStream> consumerStream_;
    // What is being written: the body, then an empty heap block once the body
    // is out.
    const std::uint8_t* buffer_ = nullptr;
    std::vector<std::uint8_t> bufferOnHeap_;
    std::uint32_t bufferOffset_ = 0;
    std::uint32_t bufferLimit_ = 0;
    bool isCancelPostAvailable_ = false;
    bool isCurrentlySending_ = false;
    bool alreadyStartedSendProcess_ = false;
    std::vector<std::uint8_t> recievedData_;
    std::string recievedDataString_;
    std::string productKey_;
    double timeoutInterval_ = host::URLRequest::kDefaultTimeoutInterval;
};
