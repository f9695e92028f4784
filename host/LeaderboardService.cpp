/*
 * Keeps scores and achievements in a local property list and reports to delegates through
 * callbacks on the main run loop. Calls that read or change records queue jobs for one worker
 * thread, which alone holds the loaded State, runs the jobs in order and writes the file; deliver
 * carries their results back. Posted callbacks check life tokens taken beforehand, so a client or
 * delegate that has gone is not called. The mutex guards the job queue and its flags, not the
 * State. Teardown joins the worker before it invalidates the callbacks still waiting.
 */
#include "LeaderboardService.h"

#include "HostFiles.h"
#include "HostOverlay.h"
#include "HostText.h"
#include "Log.h"
#include "Plist.h"
#include "ReleasePool.h"
#include "RunLoop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <stdexcept>

namespace host {

namespace {

std::unique_ptr<LeaderboardService> gShared;
RefPtr<Object> gPictureForTesting;
// Plain pointers that own nothing. A request copies the pointer together with the delegate's life
// token, so replacing the delegate later does not redirect answers already under way.
LeaderboardUserDelegate* gUserDelegate = nullptr;
LeaderboardScoreDelegate* gScoreDelegate = nullptr;
// Atomic because the worker reads it while another thread may be setting it.
std::atomic<bool> gFailDashboardReads{false};

const char kBoardsKey[] = "leaderboards";
const char kAchievementsKey[] = "achievements";

// True when `a` ranks before `b` on a board of that order.
bool better(int64_t a, int64_t b, bool ascending) { return ascending ? a < b : a > b; }

}  // namespace

// ---- Creation and teardown

LeaderboardService* LeaderboardService::sharedService() { return gShared.get(); }

void LeaderboardService::setUserDelegate(LeaderboardUserDelegate* delegate) { gUserDelegate = delegate; }
void LeaderboardService::setScoreDelegate(LeaderboardScoreDelegate* delegate) { gScoreDelegate = delegate; }
LeaderboardUserDelegate* LeaderboardService::userDelegate() { return gUserDelegate; }
LeaderboardScoreDelegate* LeaderboardService::scoreDelegate() { return gScoreDelegate; }

LeaderboardService* LeaderboardService::initialize(const std::string& productKey, const std::string& productSecret,
                                                   const std::string& displayName,
                                                   const LeaderboardSettings& settings,
                                                   const LeaderboardDelegates& delegates,
                                                   const LeaderboardCatalogue& catalogue)
{
    // The old client's worker must have written its queue and ended before a new one loads the
    // same file.
    purgeSharedService();
    // The worker posts to the main run loop until it is joined, so the client
    // must be shut down before that loop is destroyed. Its owner does so at
    // teardown; a process that ends with the client still up (exit() with no
    // teardown) has it shut down by this hook, which runs before the loop's
    // destructor because the loop exists before the hook is registered.
    // Without it the worker would still run, posting into a destroyed loop,
    // while the process's statics go.
    RunLoop::main();
    Overlay::panelCount();  // the overlay, which the client's teardown takes its panels off, likewise
    // A function-local static, so the hook is registered once however often a client is made. It
    // shuts down whichever client exists at exit and does nothing when there is none.
    static const bool exitHookRegistered = std::atexit([] { purgeSharedService(); }) == 0;
    if (!exitHookRegistered) CCLog("leaderboards: no exit hook; the client must be shut down by its owner");
    gShared = std::make_unique<LeaderboardService>(productKey, productSecret, displayName, settings, delegates,
                                                   catalogue);
    gShared->startUp();
    return gShared.get();
}

// reset() empties the pointer before it runs the destructor, so a delegate called during teardown
// already gets nullptr from sharedService().
void LeaderboardService::purgeSharedService() { gShared.reset(); }

LeaderboardService::LeaderboardService(const std::string& key, const std::string& secret,
                                       const std::string& displayName, const LeaderboardSettings& settings,
                                       const LeaderboardDelegates& delegates, const LeaderboardCatalogue& catalogue)
    : productKey_(key),
      productSecret_(secret),
      displayName_(displayName),
      settings_(settings),
      delegates_(delegates),
      mainToken_(delegates.main ? delegates.main->lifeToken() : std::weak_ptr<void>()),
      notificationToken_(delegates.notification ? delegates.notification->lifeToken() : std::weak_ptr<void>()),
      catalogue_(catalogue),
      filePath_(joinPath(documentsPath(), kFileName)),
      life_(std::make_shared<char>(0))
{
    const char* name = std::getenv("SKARVEL_PLAYER_NAME");
    // An unset variable, or one with nothing usable in it, leaves the name empty, which the rest
    // of the class takes as nobody signed in.
    playerName_ = name ? sanitisePlayerName(name) : std::string();
    // Started last: the thread reads the file path and the catalogue at once, so those members
    // must be complete by now.
    worker_ = std::thread([this] { workerMain(); });
}

LeaderboardService::~LeaderboardService()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    // The worker empties its queue before it ends: every write asked for is made.
    if (worker_.joinable()) worker_.join();
    // Only after the join, because the last jobs still call deliver, which copies this token. From
    // here on, callbacks left in the run loop find it expired and return without touching the
    // client.
    life_.reset();
    overlayTeardown();
    // Its appearing was dropped with the client.
    if (dashboardOpening_) {
        dashboardOpening_ = false;
        if (LeaderboardMainDelegate* main = mainDelegate()) main->dashboardDidFailToAppear();
    }
}

void LeaderboardService::startUp()
{
    // As a hosted client would: ask whether the game shows its own approval
    // screen, then report the signed-in player, if there is one.
    deliver([](LeaderboardService& self) {
        if (LeaderboardMainDelegate* main = self.mainDelegate()) main->showCustomApprovalScreen();
        // The delegate is looked up again because the call before may have ended its life.
        if (LeaderboardMainDelegate* main = self.mainDelegate(); main && !self.playerName_.empty())
            main->userLoggedIn(localUserId());
    });
}

// ---- The worker

void LeaderboardService::enqueue(Job job)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    // The worker is the only thread that waits on this condition, so waking one is enough.
    wake_.notify_one();
}

void LeaderboardService::workerMain()
{
    // Lives on this thread's stack and reaches others only as copies, so it needs no lock. Jobs
    // queued while the file loads wait until the loop starts.
    State state;
    {
        ScopedReleasePool pool;
        loadState(state);
    }
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // An empty queue after the wait means that stopping_ is set. While jobs remain the
            // loop goes on, even during shutdown.
            if (jobs_.empty()) break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // Set under the same lock as the pop; otherwise waitForIdle could see an empty queue
            // while this job had yet to run.
            running_ = true;
        }
        {
            ScopedReleasePool pool;
            job(state);
            // Destroys what the job captured while the pool is still in place and before the
            // worker reports itself idle.
            job = nullptr;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running_ = false;
        }
        idle_.notify_all();
    }
}

void LeaderboardService::waitForIdle()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits for the jobs, not for the callbacks they posted, which may still be pending on the
    // main loop. A job must not call this: running_ stays true until that job returns, so the wait
    // would not end.
    idle_.wait(lock, [this] { return jobs_.empty() && !running_; });
}

void LeaderboardService::deliver(std::function<void(LeaderboardService&)> fn)
{
    // The posted function holds the client by plain pointer and tests this token first. The token
    // does not keep the client alive, so the client has to be destroyed on the thread that runs
    // the loop, not beside a running callback.
    std::weak_ptr<char> life = life_;
    RunLoop::main().post([life, self = this, fn = std::move(fn)] {
        if (life.expired()) return;
        fn(*self);
    });
}

// ---- The file

void LeaderboardService::loadState(State& state)
{
    // No file is the normal first start: the state stays empty and nothing is logged.
    if (!fileExists(filePath_)) return;
    std::vector<uint8_t> bytes;
    PlistDictionary* root = nullptr;
    // The size is checked before the file is read: a huge one is moved aside unread.
    const bool read = readFile(filePath_, bytes, kMaxFileBytes);
    // Saved at once, since later calls may overwrite errno before the reason is worked out.
    const int error = errno;
    const std::string why = read                                  ? "damaged"
                            : error == EFBIG                      ? stringWithFormat("over the %zu-byte cap", kMaxFileBytes)
                            : error == EISDIR || error == EINVAL ? "not a regular file"
                                                                  : "damaged";
    if (read) root = readPlistDictionary(bytes, kFileName);
    // Null both when the read failed and when the bytes did not parse. Either way the client
    // starts empty, and the next successful save creates a new file under the usual name.
    if (!root) {
        if (const auto aside = moveDamagedFileAside(documentsPath(), kFileName))
            CCLog("leaderboards: %s is %s; kept as %s", kFileName, why.c_str(), aside->c_str());
        else
            CCLog("leaderboards: %s is %s and cannot be moved aside: %s", kFileName, why.c_str(), std::strerror(errno));
        return;
    }
    std::size_t skipped = 0;
    if (PlistDictionary* boards = root->dictionaryForKey(kBoardsKey)) {
        for (const std::string& id : boards->allKeys()) {
            PlistArray* list = boards->arrayForKey(id);
            if (!list) {
                ++skipped;
                continue;
            }
            std::vector<LeaderboardEntry> entries;
            for (std::size_t i = 0; i < list->count(); ++i) {
                PlistDictionary* e = list->dictionaryAtIndex(i);
                PlistValue* score = e ? e->objectForKey("score") : nullptr;
                // Only a score stored as an integer is accepted, the type saveState writes. A bad
                // entry is counted and left out while the rest of its board is kept.
                if (!score || score->type() != PlistValue::Type::Integer) {
                    ++skipped;
                    continue;
                }
                entries.push_back(LeaderboardEntry{score->int64Value(), e->stringForKey("text"),
                                                   e->stringForKey("player"), e->dateForKey("date")});
            }
            const bool ascending = isAscending(id);
            // submitScore searches the list by bisection and the dashboard takes its first entry
            // as the best, so the order must hold whatever the file says. The stable sort leaves
            // equal scores in their stored order, older first.
            std::stable_sort(entries.begin(), entries.end(), [ascending](const auto& a, const auto& b) {
                return better(a.score, b.score, ascending);
            });
            if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
            // Boards that the catalogue does not list are kept too, so the next save writes them
            // back instead of losing them.
            state.boards.emplace_back(id, std::move(entries));
        }
    }
    if (PlistDictionary* achievements = root->dictionaryForKey(kAchievementsKey)) {
        for (const std::string& id : achievements->allKeys()) {
            PlistDictionary* a = achievements->dictionaryForKey(id);
            const double percent = a ? a->doubleForKey("percentComplete") : 0.0;
            // Tested before the clamp, because std::clamp would let a NaN through unchanged.
            // Finite values are then pulled into range: 130 becomes 100 and -5 becomes 0.
            if (!a || !std::isfinite(percent)) {
                ++skipped;
                continue;
            }
            state.achievements.emplace_back(id, AchievementRecord{std::clamp(percent, 0.0, 100.0), a->dateForKey("date")});
        }
    }
    if (skipped) CCLog("leaderboards: %s: %zu unreadable entries skipped", kFileName, skipped);
}

bool LeaderboardService::saveState(const State& state)
{
    // The whole file is rebuilt from the state on each save. The keys and value types must match
    // what loadState expects, above all the integer score.
    PlistDictionary* root = PlistDictionary::dictionary();
    PlistDictionary* boards = PlistDictionary::dictionary();
    for (const auto& [id, entries] : state.boards) {
        PlistArray* list = PlistArray::array();
        for (const LeaderboardEntry& entry : entries) {
            PlistDictionary* e = PlistDictionary::dictionary();
            e->setInteger(entry.score, "score");
            e->setString(entry.displayText, "text");
            e->setString(entry.playerName, "player");
            e->setDate(entry.date, "date");
            list->addObject(e);
        }
        boards->setObject(list, id);
    }
    PlistDictionary* achievements = PlistDictionary::dictionary();
    for (const auto& [id, record] : state.achievements) {
        PlistDictionary* a = PlistDictionary::dictionary();
        a->setReal(record.percentComplete, "percentComplete");
        a->setDate(record.date, "date");
        achievements->setObject(a, id);
    }
    root->setObject(boards, kBoardsKey);
    root->setObject(achievements, kAchievementsKey);
    // Never more than the next start reads: a board grown past the cap is
    // refused and the file on disk kept, and the caller reports the failure.
    std::vector<uint8_t> xml;
    // The write is tried only when the conversion to XML has worked.
    if (writePlistXML(root, xml) && writeFileAtomically(filePath_, xml, kMaxFileBytes)) return true;
    CCLog("leaderboards: %s cannot be written", kFileName);
    return false;
}

// ---- Catalogue

bool LeaderboardService::isAscending(const std::string& leaderboardId) const
{
    for (const auto& board : catalogue_.leaderboards)
        if (board.id == leaderboardId) return board.ascending;
    // An id that is not in the catalogue counts as ascending, so the lower score ranks first.
    return true;
}

const LeaderboardCatalogue::Achievement* LeaderboardService::achievementInfo(const std::string& id) const
{
    for (const auto& a : catalogue_.achievements)
        if (a.id == id) return &a;
    return nullptr;
}

Leaderboard* LeaderboardService::leaderboard(const std::string& leaderboardId) const
{
    for (const auto& b : catalogue_.leaderboards) {
        if (b.id != leaderboardId) continue;
        // A new object on each call: two lookups of one id give distinct objects with equal
        // contents.
        auto* board = new Leaderboard;
        board->id_ = b.id;
        board->title_ = b.title;
        board->ascending_ = b.ascending;
        return autoreleased(board);
    }
    return nullptr;
}

// ---- Scores

LeaderboardScore* LeaderboardService::makeScore(int64_t score, const std::string& displayText) const
{
    // The score belongs to no board yet; submitScore fills in the board's id.
    auto* made = new LeaderboardScore;
    made->score_ = score;
    made->displayText_ = displayText;
    return autoreleased(made);
}

void LeaderboardService::submitScore(LeaderboardScore* score, Leaderboard* board)
{
    if (!score || !board) return;
    // Written before the job is queued, so the delegate finds the board's id on the score it gets
    // back.
    score->leaderboardId_ = board->leaderboardId();
    LeaderboardScoreDelegate* delegate = gScoreDelegate;
    std::weak_ptr<void> token = delegate ? delegate->lifeToken() : std::weak_ptr<void>();
    const bool ascending = board->isAscending();
    // Name and time are fixed at the moment of the call, not when the worker gets to it.
    LeaderboardEntry entry{score->score(), score->displayText(), playerName_.empty() ? "Me" : playerName_,
                           calendarSeconds()};
    RefPtr<LeaderboardScore> held(score);
    // Captures by value because the job runs after this call has returned. The plain this is valid
    // in it, since the destructor waits for the queue to empty before any member goes.
    enqueue([this, held, delegate, token, ascending, entry, id = board->leaderboardId()](State& state) {
        // Works on a copy, so a failed save leaves the worker's state equal to the last one loaded
        // or saved.
        State next = state;
        auto it = std::find_if(next.boards.begin(), next.boards.end(), [&](const auto& b) { return b.first == id; });
        if (it == next.boards.end()) {
            next.boards.emplace_back(id, std::vector<LeaderboardEntry>());
            // The iterator is taken afresh, since emplace_back may have moved the vector's
            // storage.
            it = next.boards.end() - 1;
        }
        auto& entries = it->second;
        // After every entry at least as good: an equal score keeps its older place.
        auto at = std::upper_bound(entries.begin(), entries.end(), entry, [ascending](const auto& a, const auto& b) {
            return better(a.score, b.score, ascending);
        });
        // On a descending board holding 90, 70, 70, 50, a new 70 goes in at index 3, behind the
        // two older ones and before the 50.
        entries.insert(at, entry);
        // On a full board the last entry falls off. That can be the new one, which is still
        // reported as submitted if the save works.
        if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
        const bool saved = saveState(next);
        if (saved) state = std::move(next);
        deliver([held, delegate, token, saved](LeaderboardService&) {
            if (!alive(delegate, token)) return;
            if (saved)
                delegate->didSubmitScore(held);
            else
                delegate->didFailSubmittingScore(held);
        });
    });
}

// ---- Achievements

void LeaderboardService::unlockAchievement(const std::string& achievementId,
                                           LeaderboardAchievementDelegate* delegate)
{
    std::weak_ptr<void> token = delegate ? delegate->lifeToken() : std::weak_ptr<void>();
    const LeaderboardCatalogue::Achievement* info = achievementInfo(achievementId);
    if (!info) {
        CCLog("leaderboards: no achievement %s", achievementId.c_str());
        // The failure is posted like the other answers, so the delegate hears of it in the same
        // way as of a failed save.
        deliver([delegate, token, achievementId](LeaderboardService&) {
            if (alive(delegate, token)) delegate->didFailUpdatingProgress(achievementId);
        });
        return;
    }
    const std::string title = info->title;
    const double now = calendarSeconds();
    enqueue([this, achievementId, title, delegate, token, now](State& state) {
        State next = state;
        auto it = std::find_if(next.achievements.begin(), next.achievements.end(),
                               [&](const auto& a) { return a.first == achievementId; });
        // A missing record or one below 100 becomes 100 with the current time, while one already
        // at 100 keeps its first date. The save, the callback and the notification follow in
        // either case, so unlocking twice notifies twice.
        if (it == next.achievements.end())
            next.achievements.emplace_back(achievementId, AchievementRecord{100.0, now});
        else if (it->second.percentComplete < 100.0)
            it->second = AchievementRecord{100.0, now};
        const bool saved = saveState(next);
        if (saved) state = std::move(next);
        deliver([delegate, token, achievementId, title, saved](LeaderboardService& self) {
            // A failed save ends here: the delegate is told of the failure and no notification
            // appears.
            if (!saved) {
                if (alive(delegate, token)) delegate->didFailUpdatingProgress(achievementId);
                return;
            }
            if (alive(delegate, token)) delegate->didUpdateProgress(achievementId, 100.0);
            RefPtr<LeaderboardNotification> notice(new LeaderboardNotification);
            notice->release();  // the RefPtr holds the one reference
            notice->title_ = title;
            notice->text_ = "Achievement Unlocked: " + title;
            self.showNotification(notice);
        });
    });
}

LeaderboardMainDelegate* LeaderboardService::mainDelegate() const
{
    // The token was taken when the client was made. Callers ask again before each use, because one
    // callback may end the delegate that the next would go to.
    return alive(delegates_.main, mainToken_) ? delegates_.main : nullptr;
}

LeaderboardNotificationDelegate* LeaderboardService::notificationDelegate() const
{
    return alive(delegates_.notification, notificationToken_) ? delegates_.notification : nullptr;
}

void LeaderboardService::showNotification(LeaderboardNotification* notice)
{
    LeaderboardNotificationDelegate* nd = notificationDelegate();
    // Without a delegate the notification counts as allowed and the banner is shown. A refused one
    // goes back to the delegate and does not change the banner count.
    if (nd && !nd->isNotificationAllowed(notice)) {
        nd->handleDisallowedNotification(notice);
        return;
    }
    // Looked up again, since the delegate may have gone during the question above.
    if (nd = notificationDelegate(); nd) nd->notificationWillShow(notice);
    presentBanner(notice->text());
}

void LeaderboardService::presentBanner(const std::string& text)
{
    lastBanner_ = text;
    ++bannerCount_;
    overlayShowBanner(text, kBannerSeconds);
}

// ---- Dashboard

void LeaderboardService::failDashboardReadsForTesting(bool fail) { gFailDashboardReads = fail; }

void LeaderboardService::openDashboard()
{
    // Both flags are needed: one covers the time until the worker's answer arrives, the other the
    // time the dashboard is on screen. A second call in either phase is ignored.
    if (dashboardOpen_ || dashboardOpening_) return;
    dashboardOpening_ = true;
    enqueue([this](State& state) {
        DashboardContent content;
        try {
            if (gFailDashboardReads) throw std::runtime_error("the read was made to fail");
            for (const auto& b : catalogue_.leaderboards) {
                std::string best;
                // Rows follow the catalogue's order. A board without scores still gets a row, with
                // an empty text; otherwise the first entry is the best, as the lists are kept
                // sorted.
                for (const auto& [id, entries] : state.boards)
                    if (id == b.id && !entries.empty()) best = entries.front().displayText;
                content.leaderboards.push_back(DashboardRow{b.title, best});
            }
            for (const auto& a : catalogue_.achievements) {
                bool unlocked = false;
                // Only a full 100 counts as unlocked: a record at 99.9 gives an empty text, just
                // like a missing one.
                for (const auto& [id, record] : state.achievements)
                    if (id == a.id && record.percentComplete >= 100.0) unlocked = true;
                content.achievements.push_back(DashboardRow{a.title, unlocked ? "unlocked" : ""});
            }
        } catch (const std::exception& e) {
            // The worker goes on with its other jobs; whoever asked hears
            // that no dashboard comes.
            CCLog("leaderboards: the dashboard cannot be shown: %s", e.what());
            deliver([](LeaderboardService& self) {
                // Without this, openDashboard would ignore all later calls.
                self.dashboardOpening_ = false;
                if (LeaderboardMainDelegate* main = self.mainDelegate()) main->dashboardDidFailToAppear();
            });
            return;
        }
        deliver([content = std::move(content)](LeaderboardService& self) {
            // The order is what the delegate sees: the flag for opening is cleared first, and the
            // one for open is set between the two callbacks. A closeDashboard called from
            // dashboardWillAppear therefore does nothing.
            self.dashboardOpening_ = false;
            self.dashboardContent_ = content;
            if (LeaderboardMainDelegate* main = self.mainDelegate()) main->dashboardWillAppear();
            self.dashboardOpen_ = true;
            self.overlayShowDashboard(self.dashboardContent_);
            if (LeaderboardMainDelegate* main = self.mainDelegate()) main->dashboardDidAppear();
        });
    });
}

void LeaderboardService::closeDashboard()
{
    // Does not cancel a dashboard that is still being prepared; that one appears when its answer
    // arrives.
    if (!dashboardOpen_) return;
    if (LeaderboardMainDelegate* main = mainDelegate()) main->dashboardWillDisappear();
    overlayHideDashboard();
    // Cleared before the last callback, so a delegate can open the dashboard again from there.
    dashboardOpen_ = false;
    if (LeaderboardMainDelegate* main = mainDelegate()) main->dashboardDidDisappear();
}

// ---- Users

std::string LeaderboardService::sanitisePlayerName(const std::string& raw)
{
    std::string out;
    std::size_t characters = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(raw.data());
    const std::size_t n = raw.size();
    // The limit counts code points that are kept, not bytes: a two-byte letter counts as one, and
    // dropped characters count as none.
    for (std::size_t i = 0; i < n && characters < kMaxPlayerNameCharacters;) {
        char32_t cp = 0;
        const std::size_t len = utf8SequenceLength(s + i, n - i, &cp);
        if (len == 0) {
            ++i;  // not UTF-8: drop the byte and resynchronise
            continue;
        }
        // Covers the control characters below 0x20, 0x7F and those up to 0x9F. They are removed
        // without a substitute, so "A", tab, "B" becomes "AB".
        const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
        if (!control) {
            // Copies the whole sequence, so the limit cannot cut a character in the middle.
            out.append(raw, i, len);
            ++characters;
        }
        i += len;
    }
    return out;
}

void LeaderboardService::fetchUser(const std::string& userId)
{
    LeaderboardUserDelegate* delegate = gUserDelegate;
    std::weak_ptr<void> token = delegate ? delegate->lifeToken() : std::weak_ptr<void>();
    deliver([delegate, token, userId](LeaderboardService& self) {
        if (!alive(delegate, token)) return;
        // The one user known here is the local one, and only when a player name was set; any other
        // id is answered with a failure.
        if (userId != localUserId() || self.playerName_.empty()) {
            delegate->didFailToReceiveUser(userId);
            return;
        }
        RefPtr<LeaderboardUser> user(new LeaderboardUser);
        user->release();  // the RefPtr holds the one reference
        user->userId_ = userId;
        user->name_ = self.playerName_;
        delegate->didReceiveUser(user);
    });
}

void LeaderboardService::fetchPicture(LeaderboardUser* user)
{
    LeaderboardUserDelegate* delegate = gUserDelegate;
    std::weak_ptr<void> token = delegate ? delegate->lifeToken() : std::weak_ptr<void>();
    // Keeps the user alive until the posted answer has been given.
    RefPtr<LeaderboardUser> held(user);
    deliver([delegate, token, held](LeaderboardService&) {
        if (!alive(delegate, token)) return;
        if (gPictureForTesting)
            delegate->didReceivePicture(gPictureForTesting, held);
        else
            delegate->didFailToReceivePicture(held);
    });
}

void LeaderboardService::setPictureForTesting(Object* picture) { gPictureForTesting = picture; }

void LeaderboardService::addRemoteNotification(PlistDictionary* notice)
{
    // Null is ignored; anything else is added to the list the client holds.
    if (notice) remoteNotifications_.emplace_back(notice);
}

// ---- Reading the state

template <class R>
R LeaderboardService::readOnWorker(std::function<R(const State&)> read)
{
    std::promise<R> result;
    // Capturing by reference works because the caller blocks below until the job has set the
    // result. The queue is in order, so the read sees what earlier jobs have done. Calling this
    // from a job would block for good, as the worker would wait for itself.
    enqueue([&](State& state) { result.set_value(read(state)); });
    return result.get_future().get();
}

std::vector<LeaderboardEntry> LeaderboardService::entriesForTesting(const std::string& leaderboardId)
{
    return readOnWorker<std::vector<LeaderboardEntry>>([&](const State& state) {
        for (const auto& [id, entries] : state.boards)
            if (id == leaderboardId) return entries;
        // A board without a record gives an empty list, the same as one with no entries.
        return std::vector<LeaderboardEntry>();
    });
}

std::optional<AchievementRecord> LeaderboardService::achievementForTesting(const std::string& achievementId)
{
    return readOnWorker<std::optional<AchievementRecord>>([&](const State& state) {
        for (const auto& [id, record] : state.achievements)
            if (id == achievementId) return std::optional<AchievementRecord>(record);
        // An empty optional means that there is no record at all, unlike a record whose progress
        // is below 100.
        return std::optional<AchievementRecord>();
    });
}

}  // namespace host
