#include "URLConnection.h"

#include "RunLoop.h"

#include <curl/curl.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace host {

// What the worker thread and the main run loop share. The delegate and the
// owner are touched on the main run loop only; the handle on the worker only.
struct URLConnection::State {
    URLRequest request;
    URLConnectionDelegate* delegate = nullptr;
    URLConnection* owner = nullptr;  // cleared when the owner cancels or goes
    std::atomic<bool> cancelled{false};
    CURL* handle = nullptr;
    bool responded = false;

    // Runs `f` on the main run loop, unless the connection was cancelled or
    // went meanwhile.
    template <typename F>
    void deliver(F&& f)
    {
        if (cancelled.load()) return;
        RunLoop::main().post([self = self.lock(), f = std::forward<F>(f)] {
            if (!self || self->cancelled.load() || !self->delegate || !self->owner) return;
            RefPtr<URLConnection> keep(self->owner);
            f(self->delegate, self->owner);
        });
    }
    std::weak_ptr<State> self;
};

namespace {

using State = URLConnection::State;

std::once_flag gCurlInit;
std::atomic<int> gRunningWorkers{0};
std::atomic<void (*)()> gBeforeTransfer{nullptr};

// Every worker thread not joined yet, with what it works on (to cancel it)
// and whether it has ended (to join it without waiting). Never destroyed: a
// thread still listed when the process ends is not joined by a destructor.
struct Worker {
    std::thread thread;
    std::weak_ptr<State> state;
    std::shared_ptr<std::atomic<bool>> ended;
};
std::mutex gWorkersMutex;
std::vector<Worker>& workers()
{
    static auto* list = new std::vector<Worker>();
    return *list;
}

// The workers that have ended, joined and let go of.
void joinEndedWorkers()
{
    std::vector<Worker> ended;
    {
        std::lock_guard<std::mutex> lock(gWorkersMutex);
        auto& list = workers();
        for (auto it = list.begin(); it != list.end();) {
            if (it->ended->load()) {
                ended.push_back(std::move(*it));
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Worker& w : ended) w.thread.join();
}

// Whole seconds, at least one (the library's low-speed window counts them).
long wholeSeconds(double seconds)
{
    if (!(seconds >= 1)) return 1;
    return seconds > 1e6 ? 1000000L : long(std::ceil(seconds));
}

long milliseconds(double seconds)
{
    if (!(seconds > 0.001)) return 1;
    return seconds > 1e6 ? 1000000000L : long(seconds * 1000);
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<State*>(user);
    if (state->cancelled.load()) return 0;
    std::vector<std::uint8_t> bytes(data, data + size * count);
    state->deliver([bytes = std::move(bytes)](URLConnectionDelegate* d, URLConnection* c) {
        d->connectionDidReceiveData(c, bytes);
    });
    return size * count;
}

// The blank line that ends a response's headers: its status goes out, unless
// it is an interim one (100 Continue).
size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<State*>(user);
    const size_t n = size * count;
    if (n == 2 && std::memcmp(data, "\r\n", 2) == 0) {
        long code = 0;
        curl_easy_getinfo(state->handle, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 200 || code == 0) {
            state->responded = true;
            state->deliver([code](URLConnectionDelegate* d, URLConnection* c) {
                d->connectionDidReceiveResponse(c, code);
            });
        }
    }
    return n;
}

size_t onRead(char* buffer, size_t size, size_t count, void* user)
{
    auto* state = static_cast<State*>(user);
    InputStream* body = state->request.bodyStream;
    if (!body) return 0;
    for (;;) {
        if (state->cancelled.load()) return CURL_READFUNC_ABORT;
        bool timedOut = false;
        const long n = body->read(reinterpret_cast<std::uint8_t*>(buffer), size * count, 50, &timedOut);
        if (timedOut) continue;
        if (n < 0) return CURL_READFUNC_ABORT;
        return size_t(n);
    }
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<State*>(user)->cancelled.load() ? 1 : 0;
}

void perform(const std::shared_ptr<State>& state)
{
    State* s = state.get();
    CURL* curl = curl_easy_init();
    if (!curl) {
        s->deliver([](URLConnectionDelegate* d, URLConnection* c) { d->connectionDidFailWithError(c, "no handle"); });
        return;
    }
    s->handle = curl;
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : s->request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
    // The body goes out at once, without waiting for an interim answer.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, s->request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (s->request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(s->request.bodyLength));
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, onRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, s);
    } else if (s->request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, s->request.method.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, s);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, s);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, s);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // The limits: connecting, bytes not moving (under one byte a second for
    // the whole interval), and the transfer as a whole.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(s->request.timeoutInterval));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, wholeSeconds(s->request.timeoutInterval));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds(s->request.resourceTimeout));
    if (void (*hook)() = gBeforeTransfer.load()) hook();
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    s->handle = nullptr;
    if (result == CURLE_OK) {
        s->deliver([](URLConnectionDelegate* d, URLConnection* c) { d->connectionDidFinishLoading(c); });
    } else {
        const std::string error = curl_easy_strerror(result);
        s->deliver([error](URLConnectionDelegate* d, URLConnection* c) { d->connectionDidFailWithError(c, error); });
    }
}

}  // namespace

bool URLConnection::isValidURL(const std::string& url)
{
    CURLU* u = curl_url();
    if (!u) return false;
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    if (ok && curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK)
        ok = std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0;
    else
        ok = false;
    curl_free(scheme);
    curl_url_cleanup(u);
    return ok;
}

URLConnection* URLConnection::connectionWithRequest(const URLRequest& request, URLConnectionDelegate* delegate)
{
    std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (!isValidURL(request.url)) return nullptr;
    auto* connection = new URLConnection;
    auto state = std::make_shared<State>();
    state->self = state;
    state->request = request;
    state->delegate = delegate;
    state->owner = connection;
    connection->state_ = state;
    joinEndedWorkers();
    try {
        auto ended = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard<std::mutex> lock(gWorkersMutex);
        // Room first: a thread made and then not kept would end the program.
        workers().reserve(workers().size() + 1);
        ++gRunningWorkers;
        std::thread thread([state, ended]() mutable {
            perform(state);
            state.reset();
            --gRunningWorkers;
            ended->store(true);
        });
        workers().push_back(Worker{std::move(thread), state, std::move(ended)});
    } catch (const std::system_error&) {
        --gRunningWorkers;
        state->owner = nullptr;
        connection->release();
        return nullptr;
    }
    return autoreleased(connection);
}

URLConnection::~URLConnection() { cancel(); }

void URLConnection::cancel()
{
    if (!state_) return;
    // The worker holds the state too and lets it go when it ends; what the
    // main run loop may still be handed refers to it only after checking the
    // flag, on this thread.
    state_->cancelled.store(true);
    state_->owner = nullptr;
    state_->delegate = nullptr;
}

void URLConnection::finishAll()
{
    std::vector<Worker> all;
    {
        std::lock_guard<std::mutex> lock(gWorkersMutex);
        all.swap(workers());
    }
    for (Worker& w : all)
        if (const std::shared_ptr<State> state = w.state.lock()) state->cancelled.store(true);
    for (Worker& w : all) w.thread.join();
}

int URLConnection::runningWorkers() { return gRunningWorkers.load(); }

void URLConnection::setBeforeTransferHook(void (*hook)()) { gBeforeTransfer.store(hook); }

}  // namespace host
