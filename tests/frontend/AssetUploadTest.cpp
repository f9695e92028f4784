// The asset upload client against an HTTP server on 127.0.0.1 in this test
// binary, and the host pieces under it: the bound stream pair and the URL
// connection.

#include "../game/GameTestSupport.h"
#include "AssetTransferManager.h"
#include "PlistArray.h"
#include "HostCrypto.h"
#include "Log.h"
#include "LoopbackHTTPServer.h"
#include "RunLoop.h"
#include "StreamPair.h"
#include "Tolvane_HTTP_POST.h"
#include "URLConnection.h"
#include "base64.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

const std::string kKey = "product-key";

std::string sha1Hex(const std::string& text)
{
    const auto d = host::sha1({std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size())});
    std::string hex;
    for (uint8_t b : d) hex += stringWithFormat("%02x", b);
    return hex;
}

// Turns the manual-clock run loop (with its timers) until `done` holds; a
// bound in real time.
bool pumpUntil(const std::function<bool()>& done, double seconds = 10)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        host::RunLoop::main().runOnce(0);
        host::RunLoop::main().advance(0.005);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// A client that records how each request ended.
template <typename Base>
class Recording : public Base {
public:
    void sendDidStopWithStatus(const std::optional<std::string>& status) override
    {
        Base::sendDidStopWithStatus(status);
        statuses.push_back(status.value_or("done"));
    }
    std::vector<std::string> statuses;
};

template <typename T>
RefPtr<T> makeClient()
{
    RefPtr<T> client(new T);
    client->release();
    EXPECT_TRUE(client->initWithProductKey(kKey));
    return client;
}

class AssetUpload : public gametest::FilesFixture {
protected:
    void TearDown() override
    {
        // A cancelled transfer's thread ends by itself: none outlives its test.
        EXPECT_TRUE(pumpUntil([] { return host::URLConnection::runningWorkers() == 0; }, 60));
        server.reset();
        gametest::FilesFixture::TearDown();
    }
    std::unique_ptr<httptest::Server> server = std::make_unique<httptest::Server>();
};

// The form goes out in field order A, b, then the digest of "1", "2" and the
// key, each block as the server reads it, with a matching Content-Length.
TEST_F(AssetUpload, FieldsGoOutSortedWithTheirDigestAndTheExactBody)
{
    struct Case {
        const char* name;
        Tolvane_HTTP_POST::Fields fields;
        std::vector<std::pair<std::string, std::string>> blocks;  // in order on the wire
    };
    const Case cases[] = {
        {"b and A", {{"b", "2"}, {"A", "1"}}, {{"A", "1"}, {"b", "2"}, {"contentSHA1", sha1Hex("12" + kKey)}}},
        {"no fields", {}, {{"contentSHA1", sha1Hex(kKey)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = makeClient<Recording<Tolvane_HTTP_POST>>();
        const std::size_t before = server->requestCount();
        client->sendTo(server->url("/form"), c.fields);
        ASSERT_TRUE(client->isSending());
        client->sendTo(server->url("/again"), c.fields);  // ignored while sending
        ASSERT_TRUE(pumpUntil([&] { return !client->statuses.empty(); }));
        EXPECT_EQ(client->statuses, std::vector<std::string>{"done"});
        EXPECT_EQ(client->recievedDataString(), "ok");
        ASSERT_EQ(server->requestCount(), before + 1);
        const httptest::Request r = server->requests().back();
        EXPECT_EQ(r.head.rfind("POST /form HTTP/1.1\r\n", 0), 0u);
        const std::string type = r.header("Content-Type");
        const std::string prefix = "multipart/form-data; boundary=\"";
        ASSERT_EQ(type.rfind(prefix, 0), 0u) << type;
        const std::string boundary = type.substr(prefix.size(), type.size() - prefix.size() - 1);
        EXPECT_EQ(boundary.rfind("Boundary-", 0), 0u);
        EXPECT_EQ(boundary.size(), 9u + 36u);
        std::string expected;
        for (const auto& [name, value] : c.blocks)
            expected += "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
                        value + "\r\n--" + boundary + "--\r\n\r\n";
        EXPECT_EQ(r.body, expected);
        EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
    }
}

TEST_F(AssetUpload, FieldNamesSortCaseFoldedWithTiesByTheirBytes)
{
    const Tolvane_HTTP_POST::Fields fields = {{"b", ""}, {"B", ""}, {"a", ""}, {"C", ""}, {"base64", ""}};
    EXPECT_EQ(Tolvane_HTTP_POST::sortedFieldNames(fields), (std::vector<std::string>{"a", "B", "b", "base64", "C"}));
}

// Statuses outside 200..299 end the request at the response: a redirect is
// not followed, and the manager logs a 404 and writes nothing.
TEST_F(AssetUpload, ARedirectIsNotFollowedAndA404WritesNothing)
{
    auto client = makeClient<Recording<Tolvane_HTTP_POST>>();
    server->answer({302, "", "Location: " + server->url("/elsewhere") + "\r\n"});
    client->sendTo(server->url("/form"), {{"x", "1"}});
    ASSERT_TRUE(pumpUntil([&] { return !client->statuses.empty(); }));
    EXPECT_EQ(client->statuses, std::vector<std::string>{"HTTP error 302"});
    pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(server->requestCount(), 1u) << "the redirect is not followed";

    LogCapture log;
    auto manager = makeClient<Recording<AssetTransferManager>>();
    manager->setKDownloadFileURL(server->url("/download"));
    server->answer({404, R"(["conf.plist", "AAAA"])", ""});
    manager->getFileFromAssetServer("conf.plist");
    ASSERT_TRUE(pumpUntil([&] { return !manager->statuses.empty(); }));
    EXPECT_EQ(manager->statuses, std::vector<std::string>{"HTTP error 404"});
    EXPECT_TRUE(log.contains("HTTP error 404"));
    EXPECT_FALSE(std::filesystem::exists(doc("conf.plist")));
}

// Three uploads queued at once reach a slow server one after the other, in
// queue order, each carrying its file in Base64 lines.
TEST_F(AssetUpload, QueuedUploadsGoOneAtATimeInOrder)
{
    std::vector<uint8_t> big(100);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 37);
    gametest::writeAll(doc("one"), big);
    gametest::writeAll(doc("two"), gametest::bytesOf("second"));
    gametest::writeAll(doc("three"), gametest::bytesOf("third"));
    server->setDelay(0.1);
    auto manager = makeClient<Recording<AssetTransferManager>>();
    manager->setKUploadFileURL(server->url("/upload"));
    for (const char* name : {"one", "missing", "two", "three"}) manager->queFileToSendToServer(name);
    ASSERT_TRUE(pumpUntil([&] { return manager->statuses.size() == 3; }));
    pumpUntil([] { return false; }, 0.3);
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 3u) << "a file that cannot be read is not sent";
    const char* order[] = {"one", "two", "three"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_NE(requests[i].body.find("name=\"gameConfFileName\"\r\n\r\n" + std::string(order[i]) + "\r\n"),
                  std::string::npos);
        if (i > 0) {
            EXPECT_GE(requests[i].received, requests[i - 1].answered) << "one at a time";
        }
    }
    // 100 bytes: 136 characters, a line break after the 64th and the 128th.
    const std::string encoded = base64EncodeLines(big.data(), big.size());
    EXPECT_EQ(encoded.size(), 136u + 4u);
    EXPECT_EQ(encoded.substr(64, 2), "\r\n");
    EXPECT_NE(requests[0].body.find("\r\n\r\n" + encoded + "\r\n"), std::string::npos);
}

// Replies to a download: a two-string array writes the decoded bytes under a
// plain name; anything shorter than five bytes, or a name with a folder in it,
// writes nothing.
TEST_F(AssetUpload, DownloadRepliesWriteOnlyPlainNamesInTheDocumentsFolder)
{
    struct Case {
        const char* reply;
        const char* file;  // what appears in the documents folder ("" nothing)
    };
    const Case cases[] = {
        {R"(["got.txt", "aGVs\r\nbG8="])", "got.txt"},
        {R"([1,2])", ""},
        {R"(["../x", "aGVsbG8="])", ""},
        {R"(["a/b", "aGVsbG8="])", ""},
        {R"({"a": "b", "c": "d"})", ""},
        {R"(["x", "aGVsbG8=", "y"])", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        auto manager = makeClient<Recording<AssetTransferManager>>();
        manager->setKDownloadFileURL(server->url("/download"));
        server->answer({200, c.reply, ""});
        const auto before = gametest::namesIn(docs);
        manager->queFileToGetFromServer("wanted");
        ASSERT_TRUE(pumpUntil([&] { return !manager->statuses.empty(); }));
        EXPECT_EQ(server->requests().back().body.find("name=\"base64DataString\""), std::string::npos);
        auto after = gametest::namesIn(docs);
        if (*c.file) {
            EXPECT_EQ(gametest::readAll(doc(c.file)), gametest::bytesOf("hello"));
            std::filesystem::remove(doc(c.file));
            after = gametest::namesIn(docs);
        }
        EXPECT_EQ(after, before);
        EXPECT_FALSE(std::filesystem::exists(root_ + "/x"));
    }
}

// A file uploaded and then downloaded again comes back byte for byte.
TEST_F(AssetUpload, AnUploadThenADownloadRoundTripsTheFile)
{
    std::vector<uint8_t> bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 131) ^ (i >> 3));
    gametest::writeAll(doc("level.dat"), bytes);
    auto manager = makeClient<Recording<AssetTransferManager>>();
    manager->setKUploadFileURL(server->url("/upload"));
    manager->setKDownloadFileURL(server->url("/download"));
    manager->queFileToSendToServer("level.dat");
    ASSERT_TRUE(pumpUntil([&] { return manager->statuses.size() == 1; }));
    const std::string body = server->requests().back().body;
    const std::string field = "name=\"base64DataString\"\r\n\r\n";
    const auto start = body.find(field) + field.size();
    const std::string uploaded = body.substr(start, body.find("\r\n--", start) - start);

    std::filesystem::remove(doc("level.dat"));
    server->answer({200, nlohmann::json::array({"level.dat", uploaded}).dump(), ""});
    manager->queFileToGetFromServer("level.dat");
    ASSERT_TRUE(pumpUntil([&] { return manager->statuses.size() == 2; }));
    EXPECT_EQ(gametest::readAll(doc("level.dat")), bytes);
}

// With no server address the URLs cannot be made: nothing is sent.
TEST_F(AssetUpload, AURLThatCannotBeMadeSendsNothing)
{
    auto client = makeClient<Recording<Tolvane_HTTP_POST>>();
    for (const char* url : {"", "/gameconf/uploadFile.php", "ftp://127.0.0.1/x", "not a url"}) {
        client->sendTo(url, {{"a", "1"}});
        EXPECT_FALSE(client->isSending()) << url;
    }
    EXPECT_TRUE(client->statuses.empty());
}

// Cancelling a request to a server that never answers stops it at once, with
// "Cancelled" and nothing after.
TEST_F(AssetUpload, CancelStopsTheTransferWithNothingAfter)
{
    server->setDelay(1.0);
    auto client = makeClient<Recording<Tolvane_HTTP_POST>>();
    client->sendTo(server->url("/slow"), {{"a", "1"}});
    ASSERT_TRUE(pumpUntil([&] { return server->requestCount() == 0 && client->bodyPrefixData().empty(); }, 2));
    client->cancel();
    EXPECT_EQ(client->statuses, std::vector<std::string>{"Cancelled"});
    EXPECT_FALSE(client->isSending());
    pumpUntil([] { return false; }, 1.5);
    EXPECT_EQ(client->statuses.size(), 1u);
}

// A server on 127.0.0.1 that takes every connection and never answers: the
// socket listens and nothing reads or writes it, so the system completes
// each connection and keeps the request in its buffers.
class SilentServer {
public:
    SilentServer()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A manager that says when it is destroyed.
class WatchedManager : public Recording<AssetTransferManager> {
public:
    explicit WatchedManager(bool* gone) : gone_(gone) {}
    ~WatchedManager() override { *gone_ = true; }

private:
    bool* gone_;
};

// A server that accepts and never answers: the request fails at the
// timeout interval (the platform's 60 s unless set; one second here) with
// "Connection failed", and a transfer manager whose queue ended so is let go
// (its polling timer no longer holds it).
TEST_F(AssetUpload, AServerThatNeverAnswersEndsTheRequestAtTheTimeout)
{
    SilentServer silent;
    auto client = makeClient<Recording<Tolvane_HTTP_POST>>();
    EXPECT_EQ(client->timeoutInterval(), 60.0);
    client->setTimeoutInterval(1);
    client->sendTo(silent.url("/form"), {{"a", "1"}});
    ASSERT_TRUE(client->isSending());
    EXPECT_TRUE(pumpUntil([&] { return !client->statuses.empty(); }, 60));
    EXPECT_EQ(client->statuses, std::vector<std::string>{"Connection failed"});
    EXPECT_FALSE(client->isSending());

    gametest::writeAll(doc("conf.plist"), gametest::bytesOf("configuration"));
    bool gone = false;
    {
        RefPtr<WatchedManager> manager(new WatchedManager(&gone));
        manager->release();
        ASSERT_TRUE(manager->initWithProductKey(kKey));
        manager->setKUploadFileURL(silent.url("/upload"));
        manager->setTimeoutInterval(1);
        manager->queFileToSendToServer("conf.plist");
    }
    EXPECT_FALSE(gone) << "the queue's timer holds the manager while it works";
    EXPECT_TRUE(pumpUntil([&] { return gone; }, 60)) << "the manager is still held after its request failed";
}

// While a transfer's worker is busy (held here before its transfer), cancel
// returns at once with "Cancelled": it does not wait for the worker, which
// ends by itself afterwards and delivers nothing.
std::atomic<bool> gHoldWorker{false};
std::atomic<bool> gWorkerHeld{false};
std::atomic<bool> gWorkerGaveUp{false};

void holdWorker()
{
    gWorkerHeld = true;
    // A caller that waits for the worker would wait here until it gives up.
    for (int i = 0; i < 6000 && gHoldWorker; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (gHoldWorker) gWorkerGaveUp = true;
}

TEST_F(AssetUpload, CancelReturnsWithoutWaitingForTheTransfersThread)
{
    gHoldWorker = true;
    gWorkerHeld = false;
    gWorkerGaveUp = false;
    host::URLConnection::setBeforeTransferHook(holdWorker);
    auto client = makeClient<Recording<Tolvane_HTTP_POST>>();
    client->sendTo(server->url("/held"), {{"a", "1"}});
    ASSERT_TRUE(pumpUntil([&] { return gWorkerHeld.load(); }));
    client->cancel();
    EXPECT_FALSE(gWorkerGaveUp) << "cancel waited for the transfer's thread";
    EXPECT_EQ(client->statuses, std::vector<std::string>{"Cancelled"});
    EXPECT_FALSE(client->isSending());
    EXPECT_GE(host::URLConnection::runningWorkers(), 1);

    gHoldWorker = false;
    EXPECT_TRUE(pumpUntil([] { return host::URLConnection::runningWorkers() == 0; }, 60));
    host::URLConnection::setBeforeTransferHook(nullptr);
    pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(client->statuses.size(), 1u) << "nothing after the cancel";
}

// ---- The host pieces.

std::size_t openDescriptors()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

class Events : public host::StreamDelegate {
public:
    void streamHandleEvent(host::Stream*, host::StreamEvent e) override { seen.push_back(e); }
    std::vector<host::StreamEvent> seen;
};

TEST_F(AssetUpload, TheStreamPairCarriesBytesAndReportsOnTheRunLoop)
{
    const std::size_t fds = openDescriptors();
    {
        RefPtr<host::InputStream> in;
        RefPtr<host::OutputStream> out;
        ASSERT_TRUE(host::createBoundInputStream(&in, &out, 32768));
        Events events;
        out->setDelegate(&events);
        out->scheduleInMainRunLoop();
        ASSERT_TRUE(out->open());
        ASSERT_TRUE(in->open());
        EXPECT_TRUE(events.seen.empty()) << "events come on the run loop";
        host::RunLoop::main().runOnce(0);
        host::RunLoop::main().runOnce(0);
        ASSERT_GE(events.seen.size(), 2u);
        EXPECT_EQ(events.seen[0], host::StreamEvent::OpenCompleted);
        EXPECT_EQ(events.seen[1], host::StreamEvent::HasSpaceAvailable);
        const uint8_t hello[] = {'h', 'i', '!'};
        EXPECT_EQ(out->write(hello, 3), 3);
        uint8_t got[8] = {};
        EXPECT_EQ(in->read(got, sizeof got, 1000), 3);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 3), "hi!");
        bool timedOut = false;
        EXPECT_EQ(in->read(got, sizeof got, 10, &timedOut), -1);
        EXPECT_TRUE(timedOut);
        // The reading end goes: the writer hears of an error.
        in->close();
        events.seen.clear();
        host::RunLoop::main().runOnce(0);
        EXPECT_EQ(events.seen, std::vector<host::StreamEvent>{host::StreamEvent::ErrorOccurred});
        out->close();
        events.seen.clear();
        host::RunLoop::main().runOnce(0);
        EXPECT_TRUE(events.seen.empty()) << "a closed stream reports nothing";
        out->removeFromMainRunLoop();
    }
    EXPECT_EQ(openDescriptors(), fds);
    {
        // Either end may be unwanted: it is closed at once.
        RefPtr<host::InputStream> in;
        ASSERT_TRUE(host::createBoundInputStream(&in, nullptr, 0));
        ASSERT_TRUE(in->open());
        uint8_t b = 0;
        EXPECT_EQ(in->read(&b, 1, 1000), 0) << "no writer: the end";
        RefPtr<host::OutputStream> out;
        ASSERT_TRUE(host::createBoundInputStream(nullptr, &out, 0));
        ASSERT_TRUE(out->open());
        EXPECT_EQ(out->write(&b, 1), -1) << "no reader";
    }
    EXPECT_EQ(openDescriptors(), fds);
    // A pair whose second stream cannot be made closes both sockets and
    // returns nothing.
    host::failNextStreamPairsForTesting(1);
    RefPtr<host::InputStream> in;
    RefPtr<host::OutputStream> out;
    EXPECT_FALSE(host::createBoundInputStream(&in, &out, 0));
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(openDescriptors(), fds);
}

}  // namespace
