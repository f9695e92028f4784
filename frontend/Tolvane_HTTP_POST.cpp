/*
 * Signs a form, posts it as multipart/form-data and gathers the reply. sendTo has the whole body
 * built in memory, and startSend gives the connection the reading end of a stream pair;
 * streamHandleEvent then feeds the writing end piece by piece. Success, errors, cancelling and
 * teardown end in stopSendWithStatus, which releases the transfer and then calls
 * sendDidStopWithStatus. A non-null connection_ marks a request as running.
 */
#include "Tolvane_HTTP_POST.h"

#include "GameAppDelegate.h"
#include "HostCrypto.h"
#include "Log.h"

#include <algorithm>
#include <cctype>

Tolvane_HTTP_POST::~Tolvane_HTTP_POST() { stopForTeardown(); }

bool Tolvane_HTTP_POST::initWithProductKey(const std::string& productKey)
{
    productKey_ = productKey;
    isCancelPostAvailable_ = false;
    return true;
}

// Does nothing when no request runs, so a subclass may stop first and the base destructor then
// reports no second end.
void Tolvane_HTTP_POST::stopForTeardown()
{
    if (isSending()) stopSendWithStatus(std::string("Stopped"));
}

void Tolvane_HTTP_POST::sendTo(const std::string& url, const Fields& commands)
{
    if (isSending()) return;
    recievedData_.clear();
    startSend(url, commands);
}

void Tolvane_HTTP_POST::cancel() { stopSendWithStatus(std::string("Cancelled")); }

std::vector<std::string> Tolvane_HTTP_POST::sortedFieldNames(const Fields& fields)
{
    std::vector<std::string> names;
    for (const auto& [name, value] : fields) names.push_back(name);
    auto folded = [](const std::string& s) {
        std::string f = s;
        // tolower is undefined for negative values, which a plain char above 127 may be.
        for (char& c : f) c = char(std::tolower(static_cast<unsigned char>(c)));
        return f;
    };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        const std::string fa = folded(a), fb = folded(b);
        // The tie-break fixes one order for names that differ only in case: "A" goes before "a",
        // and "b" after both.
        return fa != fb ? fa < fb : a < b;
    });
    return names;
}

// The digest covers the values and the key, not the names or the boundary: A=1 and b=2 with key
// "k" hash "12k". Values must be joined in the same order as the blocks.
std::string Tolvane_HTTP_POST::bodyForFields(const Fields& fields, const std::string& boundary, const std::string& key)
{
    auto block = [&](const std::string& name, const std::string& value) {
        return "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
               "\r\n--" + boundary + "--\r\n\r\n";
    };
    std::string body, digested;
    for (const std::string& name : sortedFieldNames(fields)) {
        const std::string& value = fields.at(name);
        digested += value;
        body += block(name, value);
    }
    digested += key;
    const auto digest = host::sha1({std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(digested.data()),
                                                             digested.size())});
    std::string hex;
    for (uint8_t b : digest) hex += stringWithFormat("%02x", b);
    return body + block("contentSHA1", hex);
}

std::string Tolvane_HTTP_POST::generateBoundaryString() const { return "Boundary-" + host::newUUIDString(); }

void Tolvane_HTTP_POST::startSend(const std::string& url, const Fields& commands)
{
    // A URL that cannot be made sends nothing.
    if (!host::URLConnection::isValidURL(url)) return;
    const std::string boundary = generateBoundaryString();
    const std::string body = bodyForFields(commands, boundary, productKey_);
    // buffer_ points into this member during the transfer, so it must not be resized before the
    // last byte is written.
    bodyPrefixData_.assign(body.begin(), body.end());
    if (!host::createBoundInputStream(&consumerStream_, &producerStream_, kBufferSize)) {
        bodyPrefixData_.clear();
        return;
    }
    // buffer_ and its limits are set only below, so the first space event has to come from the run
    // loop after this method, not from inside open().
    producerStream_->setDelegate(this);
    producerStream_->scheduleInMainRunLoop();
    producerStream_->open();
    consumerStream_->open();
    buffer_ = bodyPrefixData_.data();
    bufferOffset_ = 0;
    bufferLimit_ = std::uint32_t(bodyPrefixData_.size());

    host::URLRequest request;
    request.url = url;
    request.method = "POST";
    request.headers = {{"Content-Type", "multipart/form-data; boundary=\"" + boundary + "\""},
                       {"Content-Length", std::to_string(bodyPrefixData_.size())}};
    request.bodyStream = consumerStream_;
    request.bodyLength = static_cast<long long>(bodyPrefixData_.size());
    request.timeoutInterval = timeoutInterval_;
    connection_ = host::URLConnection::connectionWithRequest(request, this);
    if (!connection_) {
        stopSendWithStatus(std::string("Connection failed"));
        return;
    }
    sendDidStart();
}

void Tolvane_HTTP_POST::sendDidStart()
{
    isCancelPostAvailable_ = true;
    isCurrentlySending_ = true;
    if (GameAppDelegate* app = GameAppDelegate::sharedAppDelegate()) app->didStartNetworking();
}

// Each space event makes at most one write, which may take less than offered. With 40000 bytes and
// a first write of 32768, 7232 are left for the next event; once they are out, a further event
// closes the stream.
void Tolvane_HTTP_POST::streamHandleEvent(host::Stream* stream, host::StreamEvent event)
{
    if (stream != producerStream_.get()) return;
    switch (event) {
    case host::StreamEvent::ErrorOccurred:
        stopSendWithStatus(std::string("Stream open error"));
        return;
    case host::StreamEvent::HasSpaceAvailable: {
        if (bufferOffset_ == bufferLimit_ && !bodyPrefixData_.empty()) {
            // The body is out: on to the empty heap block.
            bodyPrefixData_.clear();
            bufferOnHeap_.assign(kBufferSize, 0);
            buffer_ = bufferOnHeap_.data();
            bufferOffset_ = bufferLimit_ = 0;
        }
        // Closing tells the reader that the body is complete; connection_ stays, since the reply
        // is still to come.
        if (bufferOffset_ == bufferLimit_) {
            // Nothing more to send: the end of the body.
            producerStream_->setDelegate(nullptr);
            producerStream_->removeFromMainRunLoop();
            producerStream_->close();
            return;
        }
        const long written = producerStream_->write(buffer_ + bufferOffset_, bufferLimit_ - bufferOffset_);
        if (written <= 0)
            stopSendWithStatus(std::string("Network write error"));
        else
            bufferOffset_ += std::uint32_t(written);
        return;
    }
    default:
        return;
    }
}

// A status outside 200 to 299 ends the request at once, so the rest of its reply is not collected.
void Tolvane_HTTP_POST::connectionDidReceiveResponse(host::URLConnection* connection, long statusCode)
{
    (void)connection;
    if (statusCode < 200 || statusCode > 299) stopSendWithStatus(stringWithFormat("HTTP error %ld", statusCode));
}

void Tolvane_HTTP_POST::connectionDidReceiveData(host::URLConnection* connection, const std::vector<std::uint8_t>& data)
{
    (void)connection;
    recievedData_.insert(recievedData_.end(), data.begin(), data.end());
}

void Tolvane_HTTP_POST::connectionDidFailWithError(host::URLConnection* connection, const std::string& error)
{
    (void)connection;
    (void)error;
    stopSendWithStatus(std::string("Connection failed"));
}

void Tolvane_HTTP_POST::connectionDidFinishLoading(host::URLConnection* connection)
{
    (void)connection;
    stopSendWithStatus(std::nullopt);
}

// The transfer is released before the last call, so isSending() is already false when
// sendDidStopWithStatus runs. The null checks let this run on a half-built request, as when
// startSend gets no connection.
void Tolvane_HTTP_POST::stopSendWithStatus(const std::optional<std::string>& status)
{
    bufferOnHeap_.clear();
    buffer_ = nullptr;
    bufferOffset_ = bufferLimit_ = 0;
    if (connection_) {
        connection_->cancel();
        connection_ = nullptr;
    }
    bodyPrefixData_.clear();
    if (producerStream_) {
        // The delegate goes first, so closing cannot call back into this object.
        producerStream_->setDelegate(nullptr);
        producerStream_->removeFromMainRunLoop();
        producerStream_->close();
        producerStream_ = nullptr;
    }
    consumerStream_ = nullptr;
    sendDidStopWithStatus(status);
}

// An override has to call this version too, or the sending flag stays set and the app is not told
// of the end. The text is made after failures as well, from whatever bytes arrived.
void Tolvane_HTTP_POST::sendDidStopWithStatus(const std::optional<std::string>& status)
{
    (void)status;
    // The reply as text, byte for byte (it is expected to be ASCII).
    recievedDataString_.assign(recievedData_.begin(), recievedData_.end());
    isCancelPostAvailable_ = true;
    alreadyStartedSendProcess_ = false;
    isCurrentlySending_ = false;
    if (GameAppDelegate* app = GameAppDelegate::sharedAppDelegate()) app->didStopNetworking();
}
