#include "GlyphLoads.h"
#include "HostFiles.h"
#include "HostGL.h"
#include "HostOverlay.h"
#include "HostTouch.h"
#include "LeaderboardService.h"
#include "LeakCheckedTest.h"
#include "Log.h"
#include "Plist.h"
#include "RunLoop.h"
#include "StackDeepDocuments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

using host::LeaderboardService;

// Records every notice with the thread it arrived on.
struct Recorder : host::LeaderboardMainDelegate,
                  host::LeaderboardScoreDelegate,
                  host::LeaderboardUserDelegate,
                  host::LeaderboardAchievementDelegate,
                  host::LeaderboardNotificationDelegate {
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
    bool allowNotifications = true;
    void note(const std::string& e)
    {
        events.push_back(e);
        threads.push_back(std::this_thread::get_id());
    }
    void dashboardWillAppear() override { note("willAppear"); }
    void dashboardDidAppear() override { note("didAppear"); }
    void dashboardWillDisappear() override { note("willDisappear"); }
    void dashboardDidDisappear() override { note("didDisappear"); }
    void dashboardDidFailToAppear() override { note("failedToAppear"); }
    void userLoggedIn(const std::string& id) override { note("loggedIn " + id); }
    bool showCustomApprovalScreen() override { note("approval?"); return false; }
    void didSubmitScore(host::LeaderboardScore* s) override { note("submitted " + s->displayText()); }
    void didFailSubmittingScore(host::LeaderboardScore* s) override { note("failed " + s->displayText()); }
    void didReceiveUser(host::LeaderboardUser* u) override { note("user " + u->name()); }
    void didFailToReceiveUser(const std::string& id) override { note("no user " + id); }
    void didReceivePicture(Object*, host::LeaderboardUser*) override { note("picture"); }
    void didFailToReceivePicture(host::LeaderboardUser*) override { note("no picture"); }
    void didUpdateProgress(const std::string& id, double percent) override
    {
        note("progress " + id + " " + std::to_string(int(percent)));
    }
    void didFailUpdatingProgress(const std::string& id) override { note("progress failed " + id); }
    bool isNotificationAllowed(host::LeaderboardNotification*) override { return allowNotifications; }
    void handleDisallowedNotification(host::LeaderboardNotification* n) override { note("disallowed " + n->title()); }
    void notificationWillShow(host::LeaderboardNotification* n) override { note("willShow " + n->text()); }
};

const char kKey[] = "KEYabc1234567890WXYZ";
const char kSecret[] = "SECRETabcdefghijklmnopqrstuvwxyz0123456789";

host::LeaderboardCatalogue catalogue()
{
    host::LeaderboardCatalogue c;
    c.leaderboards = {{"times", "Location 1, Track 1", true}, {"points", "Points", false}};
    c.achievements = {{"first", "First Location", "Finish the first location"}};
    return c;
}

class LeaderboardServiceTest : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/skarvel-service-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        host::setDocumentsPath(dir_);
        host::RunLoop::main().reset();
        host::RunLoop::main().setManualClock(true);
        host::Overlay::reset();
        host::setBundlePath(bundlePath());  // the overlay's fonts
        ::unsetenv("SKARVEL_PLAYER_NAME");
        LeakCheckedTest::SetUp();
    }
    void TearDown() override
    {
        LeaderboardService::purgeSharedService();
        LeaderboardService::setPictureForTesting(nullptr);
        LeaderboardService::setScoreDelegate(nullptr);
        LeaderboardService::setUserDelegate(nullptr);
        host::setAtomicWritesFailForTesting(false);
        host::RunLoop::main().reset();
        host::Overlay::reset();
        host::setBundlePath("");
        LeakCheckedTest::TearDown();
        ::unsetenv("SKARVEL_PLAYER_NAME");
        host::setDocumentsPath("");
        std::filesystem::remove_all(dir_);
    }
    LeaderboardService* start(Recorder& r)
    {
        host::LeaderboardDelegates d;
        d.main = &r;
        d.notification = &r;
        LeaderboardService* s = LeaderboardService::initialize(kKey, kSecret, "Skarvel 2012", {}, d, catalogue());
        s->setScoreDelegate(&r);
        s->setUserDelegate(&r);
        return s;
    }
    // Runs the worker's queue out, then what it posted to the main loop.
    void settle(LeaderboardService* s)
    {
        s->waitForIdle();
        host::RunLoop::main().runPosted();
        ReleasePool::drain();
    }
    void submit(LeaderboardService* s, const std::string& board, int64_t score)
    {
        s->submitScore(s->makeScore(score, std::to_string(score)), s->leaderboard(board));
    }
    std::string path() const { return host::joinPath(dir_, LeaderboardService::kFileName); }
    // A service started over whatever is at the file's name takes a score:
    // it started afresh.
    LeaderboardService* startAfreshAndScore(Recorder& r)
    {
        LeaderboardService* s = start(r);
        submit(s, "times", 5000);
        settle(s);
        EXPECT_EQ(s->entriesForTesting("times").size(), 1u) << "the new score alone on the board";
        return s;
    }
    // The name the damaged file was moved aside to; empty when none.
    std::string damagedAside() const
    {
        std::string aside;
        for (auto& e : std::filesystem::directory_iterator(dir_)) {
            const std::string name = e.path().filename();
            if (name.rfind("leaderboards.plist.damaged-", 0) == 0) aside = name;
        }
        return aside;
    }
    static std::string bundlePath()
    {
        if (const char* data = std::getenv("SKARVEL_TEST_DATA")) return std::string(data) + "/../../assets";
        return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string() + "/assets";
    }
    // What the overlay paints over a 480x320 window.
    static host::PixelImage overlay()
    {
        host::PixelImage image;
        host::Overlay::compose(image, 480, 320, 1.0f);
        return image;
    }
    // Pixels in a band of the window that are not transparent and differ from `fill`.
    static int painted(const host::PixelImage& image, int top, int bottom, uint32_t fill)
    {
        int n = 0;
        for (int y = top; y < bottom && y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if ((image.pixel(x, y) & 0xFF) != 0 && image.pixel(x, y) != fill) ++n;
        return n;
    }
    std::string dir_;
};

TEST_F(LeaderboardServiceTest, ResultsArriveOnTheMainRunLoopOnly)
{
    Recorder r;
    LeaderboardService* s = start(r);
    submit(s, "times", 6523);
    s->unlockAchievement("first", &r);
    s->waitForIdle();
    // The worker has written; nothing is delivered until the main loop runs.
    EXPECT_TRUE(r.events.empty());
    EXPECT_TRUE(host::fileExists(path()));
    host::RunLoop::main().runPosted();
    EXPECT_EQ(r.events, (std::vector<std::string>{"approval?", "submitted 6523", "progress first 100",
                                                  "willShow Achievement Unlocked: First Location"}));
    for (std::thread::id id : r.threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(s->lastBannerText(), "Achievement Unlocked: First Location");
}

TEST_F(LeaderboardServiceTest, EntriesAreKeptBestFirstInTheBoardsOrderAtMostAHundred)
{
    struct Case {
        const char* board;
        int64_t best, worstKept;
    };
    for (const Case& c : {Case{"times", 0, 98}, Case{"points", 104, 6}}) {
        SCOPED_TRACE(c.board);
        Recorder r;
        LeaderboardService* s = start(r);
        // 105 scores in a shuffled order, one of them twice.
        for (int i = 0; i < 105; ++i) submit(s, c.board, (i * 37) % 105);
        submit(s, c.board, c.best);
        settle(s);
        const auto entries = s->entriesForTesting(c.board);
        ASSERT_EQ(entries.size(), LeaderboardService::kMaxEntries);
        EXPECT_EQ(entries.front().score, c.best);
        EXPECT_EQ(entries[1].score, c.best);  // the equal score follows the older one
        EXPECT_EQ(entries.back().score, c.worstKept);
        for (std::size_t i = 1; i < entries.size(); ++i)
            EXPECT_TRUE(c.board == std::string("times") ? entries[i - 1].score <= entries[i].score
                                                        : entries[i - 1].score >= entries[i].score);
        EXPECT_EQ(entries.front().playerName, "Me");  // nobody signed in
        LeaderboardService::purgeSharedService();
        std::filesystem::remove(path());
        host::RunLoop::main().reset();
        host::RunLoop::main().setManualClock(true);
    }
}

TEST_F(LeaderboardServiceTest, TheFileIsWrittenWholeAndReadBackAtTheNextStart)
{
    ::setenv("SKARVEL_PLAYER_NAME", "Ria", 1);
    {
        Recorder r;
        LeaderboardService* s = start(r);
        submit(s, "times", 7000);
        submit(s, "times", 6523);
        s->unlockAchievement("first", &r);
        settle(s);
    }
    LeaderboardService::purgeSharedService();
    // The file as another reader sees it.
    RefPtr<PlistDictionary> root = host::readPlistDictionaryFile(path());
    ASSERT_TRUE(root);
    PlistArray* times = root->dictionaryForKey("leaderboards")->arrayForKey("times");
    ASSERT_TRUE(times);
    ASSERT_EQ(times->count(), 2u);
    EXPECT_EQ(times->dictionaryAtIndex(0)->int64ForKey("score"), 6523);
    EXPECT_EQ(times->dictionaryAtIndex(0)->stringForKey("text"), "6523");
    EXPECT_EQ(times->dictionaryAtIndex(0)->stringForKey("player"), "Ria");
    EXPECT_GT(times->dictionaryAtIndex(0)->dateForKey("date"), 0);
    EXPECT_EQ(root->dictionaryForKey("achievements")->dictionaryForKey("first")->doubleForKey("percentComplete"), 100);
    // No temporary file is left beside it.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir_)) (void)e, ++files;
    EXPECT_EQ(files, 1);

    Recorder r;
    LeaderboardService* s = start(r);
    const auto entries = s->entriesForTesting("times");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].score, 6523);
    EXPECT_EQ(entries[1].score, 7000);
    ASSERT_TRUE(s->achievementForTesting("first"));
}

TEST_F(LeaderboardServiceTest, ADamagedFileIsMovedAsideWithItsBytesAndTheServiceStartsAfresh)
{
    const std::string garbage = "<plist><dict><key>leader";
    ASSERT_TRUE(host::writeFileAtomically(path(), garbage));
    LogCapture log;
    Recorder r;
    startAfreshAndScore(r);
    const std::string aside = damagedAside();
    ASSERT_FALSE(aside.empty());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host::readFile(host::joinPath(dir_, aside), bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), garbage);
    EXPECT_TRUE(log.contains("leaderboards: leaderboards.plist is damaged; kept as " + aside));
}

// A well-formed file nested 200,000 levels deep (within the cap), or nested
// half a million levels in tags named "array\0" (which libplist reads as
// arrays), is refused before any tree is built, on the service's own
// thread, and moved aside: the service starts afresh, and so does every
// later launch.
TEST_F(LeaderboardServiceTest, ADeeplyNestedFileIsMovedAsideAndTheServiceStartsAfresh)
{
    for (const StackDeepDocument& d : stackDeepDocuments()) {
        SCOPED_TRACE(d.name);
        ASSERT_LE(d.text.size(), LeaderboardService::kMaxFileBytes);
        for (const auto& e : std::filesystem::directory_iterator(dir_)) std::filesystem::remove_all(e.path());
        ASSERT_TRUE(host::writeFileAtomically(path(), d.text));
        LogCapture log;
        Recorder r;
        startAfreshAndScore(r);
        EXPECT_TRUE(log.contains(std::string("Plist: cannot read leaderboards.plist: ") + d.reason))
            << testing::PrintToString(log.lines());
        const std::string aside = damagedAside();
        ASSERT_FALSE(aside.empty());
        EXPECT_TRUE(log.contains("leaderboards: leaderboards.plist is damaged; kept as " + aside));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(host::readFile(host::joinPath(dir_, aside), bytes));
        EXPECT_EQ(bytes.size(), d.text.size());
        LeaderboardService::purgeSharedService();
    }
}

// A file over the cap is moved aside before it is read, with one line.
TEST_F(LeaderboardServiceTest, AFileOverTheCapIsMovedAsideUnread)
{
    {
        std::ofstream(path()) << "<plist>";
    }
    std::filesystem::resize_file(path(), LeaderboardService::kMaxFileBytes + 1);
    LogCapture log;
    Recorder r;
    LeaderboardService* s = start(r);
    settle(s);
    EXPECT_TRUE(s->entriesForTesting("times").empty());
    EXPECT_FALSE(std::filesystem::exists(path()));
    std::vector<std::string> lines;
    for (const auto& line : log.lines())
        if (line.rfind("leaderboards:", 0) == 0 || line.rfind("Plist:", 0) == 0) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(log.lines());
    EXPECT_EQ(lines[0].rfind("leaderboards: leaderboards.plist is over the 4194304-byte cap; kept as "
                             "leaderboards.plist.damaged-",
                             0),
              0u)
        << lines[0];
}

// Entries and unlocks carry the calendar's date, not the run loop's clock
// (the manual clock here, as in every headless run).
TEST_F(LeaderboardServiceTest, EntriesAndUnlocksAreDatedByTheCalendar)
{
    const double today = 1'798'761'600.0;  // 2027-01-01
    host::setCalendarClockForTesting([today] { return today; });
    Recorder r;
    LeaderboardService* s = start(r);
    host::RunLoop::main().advance(5);
    submit(s, "times", 6000);
    s->unlockAchievement("first", &r);
    settle(s);
    host::setCalendarClockForTesting({});
    const auto entries = s->entriesForTesting("times");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].date, today);
    ASSERT_TRUE(s->achievementForTesting("first"));
    EXPECT_EQ(s->achievementForTesting("first")->date, today);
}

TEST_F(LeaderboardServiceTest, AFailedWriteGivesTheFailureNoticeAndKeepsTheOldState)
{
    Recorder r;
    LeaderboardService* s = start(r);
    submit(s, "times", 6000);
    settle(s);
    host::setAtomicWritesFailForTesting(true);
    submit(s, "times", 5000);
    s->unlockAchievement("first", &r);
    settle(s);
    host::setAtomicWritesFailForTesting(false);
    EXPECT_EQ(r.events, (std::vector<std::string>{"approval?", "submitted 6000", "failed 5000",
                                                  "progress failed first"}));
    ASSERT_EQ(s->entriesForTesting("times").size(), 1u);
    EXPECT_FALSE(s->achievementForTesting("first"));
    EXPECT_EQ(s->bannerCount(), 0u);
}

// A score that would grow the file past what the next start reads is not
// saved: the submitter hears of the failure, the board and the file stay as
// they were, and the next start still has every score (the file written
// over the cap was moved aside there, and the scores were gone).
TEST_F(LeaderboardServiceTest, AScoreThatWouldOutgrowTheFilesCapIsRefusedAndTheFileKept)
{
    Recorder r;
    LeaderboardService* s = start(r);
    submit(s, "times", 6000);
    settle(s);
    std::vector<uint8_t> before;
    ASSERT_TRUE(host::readFile(path(), before));
    LogCapture log;
    const std::string text(LeaderboardService::kMaxFileBytes, 'x');
    s->submitScore(s->makeScore(5000, text), s->leaderboard("times"));
    settle(s);
    ASSERT_EQ(r.events.size(), 3u);
    EXPECT_TRUE(r.events[2] == "failed " + text) << "the submitter hears of the failure";
    ASSERT_EQ(s->entriesForTesting("times").size(), 1u);
    std::vector<uint8_t> after;
    ASSERT_TRUE(host::readFile(path(), after));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(log.contains("Not saving " + path() + ": ")) << testing::PrintToString(log.lines());
    LeaderboardService::purgeSharedService();

    Recorder again;
    s = start(again);
    settle(s);
    ASSERT_EQ(s->entriesForTesting("times").size(), 1u);
    EXPECT_EQ(s->entriesForTesting("times")[0].score, 6000);
    EXPECT_TRUE(damagedAside().empty());
}

TEST_F(LeaderboardServiceTest, ResultsForAReceiverThatHasGoneAreDropped)
{
    Recorder kept;
    LeaderboardService* s = start(kept);
    {
        Recorder gone;
        s->setScoreDelegate(&gone);
        s->setUserDelegate(&gone);
        submit(s, "times", 6000);
        s->unlockAchievement("first", &gone);
        s->fetchUser(LeaderboardService::localUserId());
        s->waitForIdle();
        s->setScoreDelegate(nullptr);
        s->setUserDelegate(nullptr);
    }
    // ASan reports any call into the dead receiver.
    host::RunLoop::main().runPosted();
    EXPECT_EQ(kept.events, (std::vector<std::string>{"approval?", "willShow Achievement Unlocked: First Location"}));
    // And every result is dropped once the service itself has gone.
    s->setScoreDelegate(&kept);
    submit(s, "times", 5000);
    s->waitForIdle();
    LeaderboardService::purgeSharedService();
    host::RunLoop::main().runPosted();
    EXPECT_EQ(kept.events.size(), 2u);
}

TEST_F(LeaderboardServiceTest, NoticesForTheContainersReceiversAreDroppedOnceTheyHaveGone)
{
    auto* gone = new Recorder;
    LeaderboardService* s = start(*gone);
    LeaderboardService::setScoreDelegate(nullptr);
    LeaderboardService::setUserDelegate(nullptr);
    s->openDashboard();
    s->unlockAchievement("first", nullptr);
    s->waitForIdle();
    delete gone;
    // ASan reports any call into the dead receiver; the banner still shows.
    host::RunLoop::main().runPosted();
    EXPECT_TRUE(s->isDashboardOpen());
    s->closeDashboard();
    EXPECT_EQ(s->bannerCount(), 1u);
}

TEST_F(LeaderboardServiceTest, TeardownWritesEveryQueuedJobBeforeJoining)
{
    Recorder r;
    LeaderboardService* s = start(r);
    for (int i = 0; i < 40; ++i) submit(s, "times", 1000 + i);
    s->unlockAchievement("first", &r);
    LeaderboardService::purgeSharedService();
    RefPtr<PlistDictionary> root = host::readPlistDictionaryFile(path());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->dictionaryForKey("leaderboards")->arrayForKey("times")->count(), 40u);
    EXPECT_TRUE(root->dictionaryForKey("achievements")->dictionaryForKey("first"));
    host::RunLoop::main().runPosted();
    EXPECT_EQ(r.events, std::vector<std::string>{});  // the service went before its notices
}

// A process that ends with the client still up (no owner shut it down) still
// writes what it was asked to, and ends cleanly: the worker is not left
// running while the statics it uses go away.
TEST_F(LeaderboardServiceTest, AProcessEndingWithTheClientUpWritesItsQueueAndExitsCleanly)
{
    EXPECT_EXIT(
        {
            static Recorder r;  // the process ends inside this block
            LeaderboardService* s = start(r);
            for (int i = 0; i < 40; ++i) submit(s, "times", 1000 + i);
            s->unlockAchievement("first", &r);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    RefPtr<PlistDictionary> root = host::readPlistDictionaryFile(path());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->dictionaryForKey("leaderboards")->arrayForKey("times")->count(), 40u);
    EXPECT_TRUE(root->dictionaryForKey("achievements")->dictionaryForKey("first"));
}

TEST_F(LeaderboardServiceTest, AchievementsKeepTheirFirstDateAndShowTheNoticeEveryTime)
{
    Recorder r;
    LeaderboardService* s = start(r);
    s->unlockAchievement("first", &r);
    settle(s);
    const double firstDate = s->achievementForTesting("first")->date;
    host::RunLoop::main().advance(30);
    s->unlockAchievement("first", &r);
    settle(s);
    EXPECT_EQ(s->achievementForTesting("first")->date, firstDate);
    EXPECT_EQ(s->bannerCount(), 2u);

    // The banner is up on the overlay in the top right corner (the top left
    // one keeps a race's pause button and clock), with its text, for 3 s
    // from the latest notice, and takes no touches.
    ASSERT_TRUE(s->isBannerShowing());
    EXPECT_EQ(s->lastBannerText(), "Achievement Unlocked: First Location");
    EXPECT_FALSE(host::Overlay::isModal());
    const host::PixelImage shown = overlay();
    ASSERT_EQ(shown.width, 480);
    const uint32_t strip = shown.pixel(477, 2);
    EXPECT_NE(strip & 0xFF, 0u);
    EXPECT_EQ(shown.pixel(2, 2) & 0xFF, 0u);      // not over the top left corner
    EXPECT_EQ(shown.pixel(190, 20) & 0xFF, 0u);
    EXPECT_GT(painted(shown, 0, 34, strip), 20);  // its text
    EXPECT_EQ(shown.pixel(240, 200) & 0xFF, 0u);  // nothing below it
    EXPECT_FALSE(host::Overlay::routeTouch(host::TouchPhase::Began, 9, CGPointMake(400, 10)));
    host::RunLoop::main().advance(2.9);
    EXPECT_TRUE(s->isBannerShowing());
    host::RunLoop::main().advance(0.2);
    EXPECT_FALSE(s->isBannerShowing());
    EXPECT_EQ(host::Overlay::panelCount(), 0u);

    // Disallowed: the delegate handles it and no banner shows; an unknown id fails.
    r.allowNotifications = false;
    r.events.clear();
    s->unlockAchievement("first", &r);
    s->unlockAchievement("nope", &r);
    settle(s);
    // The unknown id's failure is posted at once, the known one's answer
    // comes back from the file thread: either may arrive first, but each
    // request's own events keep their order.
    const auto at = [&r](const std::string& event) {
        return std::find(r.events.begin(), r.events.end(), event) - r.events.begin();
    };
    ASSERT_EQ(r.events.size(), 3u);
    EXPECT_LT(at("progress failed nope"), 3);
    EXPECT_LT(at("progress first 100"), at("disallowed First Location"));
    EXPECT_LT(at("disallowed First Location"), 3);
    EXPECT_EQ(s->bannerCount(), 2u);
}

TEST_F(LeaderboardServiceTest, DashboardShowsTheBestTextsAndReportsItsAppearing)
{
    Recorder r;
    LeaderboardService* s = start(r);
    submit(s, "times", 6000);
    submit(s, "times", 5999);
    s->unlockAchievement("first", &r);
    settle(s);
    r.events.clear();
    s->openDashboard();
    s->openDashboard();  // a second request while opening does nothing
    EXPECT_FALSE(s->isDashboardOpen());
    settle(s);
    EXPECT_TRUE(s->isDashboardOpen());
    const auto& content = s->dashboardContent();
    ASSERT_EQ(content.leaderboards.size(), 2u);
    EXPECT_EQ(content.leaderboards[0].title, "Location 1, Track 1");
    EXPECT_EQ(content.leaderboards[0].text, "5999");
    EXPECT_EQ(content.leaderboards[1].text, "");
    ASSERT_EQ(content.achievements.size(), 1u);
    EXPECT_EQ(content.achievements[0].text, "unlocked");
    s->closeDashboard();
    s->closeDashboard();
    EXPECT_EQ(r.events, (std::vector<std::string>{"willAppear", "didAppear", "willDisappear", "didDisappear"}));
    EXPECT_FALSE(host::Overlay::isModal());  // only the unlock's banner is left
}

// A dashboard asked for that cannot come says so to whoever waits for it:
// its read failing on the worker (which goes on with its other jobs and
// opens the next one asked for), or the client ending before it came.
TEST_F(LeaderboardServiceTest, ADashboardThatCannotComeReportsItsFailure)
{
    Recorder r;
    LeaderboardService* s = start(r);
    settle(s);
    r.events.clear();
    LeaderboardService::failDashboardReadsForTesting(true);
    s->openDashboard();
    settle(s);
    LeaderboardService::failDashboardReadsForTesting(false);
    EXPECT_FALSE(s->isDashboardOpen());
    EXPECT_FALSE(s->isDashboardOpening());
    EXPECT_EQ(r.events, std::vector<std::string>{"failedToAppear"});
    EXPECT_FALSE(host::Overlay::isModal());

    submit(s, "times", 5999);
    s->openDashboard();
    settle(s);
    EXPECT_TRUE(s->isDashboardOpen());
    s->closeDashboard();

    r.events.clear();
    s->openDashboard();
    LeaderboardService::purgeSharedService();
    host::RunLoop::main().runPosted();
    EXPECT_EQ(r.events, std::vector<std::string>{"failedToAppear"});
    EXPECT_FALSE(host::Overlay::isModal());
}

// The dashboard is a modal panel over the whole window listing the boards and
// achievements; a tap on "Done" closes it on the next pass, a tap elsewhere
// does not, and the service going takes it off the overlay.
TEST_F(LeaderboardServiceTest, TheDashboardPanelCoversTheWindowAndDoneClosesIt)
{
    Recorder r;
    LeaderboardService* s = start(r);
    submit(s, "times", 5999);
    settle(s);
    s->openDashboard();
    settle(s);
    ASSERT_TRUE(s->isDashboardOpen());
    EXPECT_TRUE(host::Overlay::isModal());
    const host::PixelImage shown = overlay();
    const uint32_t sheet = shown.pixel(1, 1);
    EXPECT_EQ(sheet & 0xFF, 0xFFu);  // the window is covered
    EXPECT_EQ(shown.pixel(479, 319), sheet);
    EXPECT_GT(painted(shown, 0, 60, sheet), 100);  // headings and rows
    const CGRect done = s->dashboardDoneRectInWindow();
    ASSERT_GT(done.size.width, 0);
    EXPECT_NE(shown.pixel(int(CGRectGetMidX(done)) - 30, int(CGRectGetMidY(done))), sheet);

    r.events.clear();
    const CGPoint elsewhere = CGPointMake(20, 160);
    EXPECT_TRUE(host::Overlay::routeTouch(host::TouchPhase::Began, 1, elsewhere));
    EXPECT_TRUE(host::Overlay::routeTouch(host::TouchPhase::Ended, 1, elsewhere));
    settle(s);
    EXPECT_TRUE(s->isDashboardOpen());
    const CGPoint centre = CGPointMake(CGRectGetMidX(done), CGRectGetMidY(done));
    EXPECT_TRUE(host::Overlay::routeTouch(host::TouchPhase::Began, 2, centre));
    EXPECT_TRUE(host::Overlay::routeTouch(host::TouchPhase::Ended, 2, centre));
    EXPECT_TRUE(s->isDashboardOpen());  // not inside the overlay's touch delivery
    settle(s);
    EXPECT_FALSE(s->isDashboardOpen());
    EXPECT_FALSE(host::Overlay::isModal());
    EXPECT_EQ(r.events, (std::vector<std::string>{"willDisappear", "didDisappear"}));

    s->openDashboard();
    settle(s);
    s->unlockAchievement("first", &r);
    settle(s);
    EXPECT_EQ(host::Overlay::panelCount(), 2u);
    LeaderboardService::purgeSharedService();
    EXPECT_EQ(host::Overlay::panelCount(), 0u);
    host::RunLoop::main().advance(5);  // the banner's timer went with it
}

// A best text of any length (the file bounds it only by its size) shows on
// its row in the value's room beside the title, cut there with an
// ellipsis, and the screen takes the work an ordinary text takes: the
// glyphs loaded to paint it do not grow with the text.
TEST_F(LeaderboardServiceTest, ALongBestTextIsCutToItsRoomWithAnEllipsis)
{
    Recorder r;
    LeaderboardService* s = start(r);
    const std::string texts[] = {"60.00", std::string(4000, '8')};
    long loads[2] = {0, 0};
    host::PixelImage shown;
    for (int i = 0; i < 2; ++i) {
        s->submitScore(s->makeScore(6000 - i, texts[i]), s->leaderboard("times"));  // each the new best
        settle(s);
        s->openDashboard();
        settle(s);
        ASSERT_TRUE(s->isDashboardOpen());
        const long before = glyphloads::count();
        shown = overlay();
        loads[i] = glyphloads::count() - before;
        s->closeDashboard();
    }
    EXPECT_LE(loads[1], loads[0] + 100) << "an ordinary best text: " << loads[0] << " glyphs";

    // In the boards' rows (the window's top half; "Done" is orange, at the
    // foot): the best text's gold over the sheet (its blue no more than the
    // sheet's), the titles' cream (far bluer).
    const auto gold = [](uint32_t p) { return (p >> 24) >= 0x80 && ((p >> 8) & 0xFF) <= 0x4A; };
    const auto cream = [](uint32_t p) { return (p >> 24) >= 0x80 && ((p >> 8) & 0xFF) >= 0x90; };
    int left = shown.width, right = -1, top = shown.height, bottom = -1;
    for (int y = 0; y < shown.height / 2; ++y)
        for (int x = 0; x < shown.width; ++x)
            if (gold(shown.pixel(x, y))) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no best text shown";
    EXPECT_LT(bottom - top, 15);  // one row
    // Beside the row's title, not over it.
    int overlapping = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) overlapping += cream(shown.pixel(x, y));
    EXPECT_EQ(overlapping, 0) << "gold from x " << left << " to " << right;
    // It ends in the ellipsis: its last columns hold dots on the baseline
    // only, where a digit stands the rows of a line's capitals.
    int dotTop = shown.height, dotBottom = -1;
    for (int y = top; y <= bottom; ++y)
        for (int x = right - 7; x <= right; ++x)
            if (gold(shown.pixel(x, y))) dotTop = std::min(dotTop, y), dotBottom = std::max(dotBottom, y);
    EXPECT_LE(dotBottom - dotTop, 2);
    EXPECT_EQ(dotBottom, bottom);
}

TEST_F(LeaderboardServiceTest, ThePlayerNameSettingSignsInAndUsersAndPicturesAreFetched)
{
    {
        Recorder r;
        LeaderboardService* s = start(r);
        s->fetchUser(LeaderboardService::localUserId());
        settle(s);
        // Unset: nobody logs in and the user cannot be had.
        EXPECT_EQ(r.events, (std::vector<std::string>{"approval?", "no user local-player"}));
    }
    ::setenv("SKARVEL_PLAYER_NAME", "Ria\tK", 1);
    Recorder r;
    LeaderboardService* s = start(r);
    EXPECT_EQ(s->signedInPlayerName(), "RiaK");
    settle(s);
    EXPECT_EQ(r.events, (std::vector<std::string>{"approval?", "loggedIn local-player"}));
    s->fetchUser(LeaderboardService::localUserId());
    s->fetchUser("someone-else");
    s->fetchPicture(nullptr);
    settle(s);
    RefPtr<Object> picture(new PlistDictionary);
    picture->release();
    LeaderboardService::setPictureForTesting(picture);
    s->fetchPicture(nullptr);
    settle(s);
    EXPECT_EQ(r.events, (std::vector<std::string>{"approval?", "loggedIn local-player", "user RiaK",
                                                  "no user someone-else", "no picture", "picture"}));
}

TEST(LeaderboardPlayerName, IsValidUtf8WithoutControlsAndAtMost32Characters)
{
    struct Case {
        std::string raw, expected;
    };
    const std::string thirtyTwo(32, 'a');
    const Case cases[] = {
        {"Ria", "Ria"},
        {"", ""},
        {"\n\t\x7f", ""},                                  // only controls: nobody
        {"A\x1b[31mB", "A[31mB"},                          // escape removed
        {"J\xc3\xb6rg", "J\xc3\xb6rg"},                    // two-byte letter kept
        {"x\xc2\x85y", "xy"},                              // C1 control removed
        {"bad\xff\xfe", "bad"},                            // not UTF-8
        {"\xc0\xafz", "z"},                                // overlong form
        {"\xed\xa0\x80q", "q"},                            // surrogate
        {"cut\xe2\x82", "cut"},                            // truncated sequence
        {thirtyTwo + "b", thirtyTwo},                      // 33 characters
        {std::string(31, 'a') + "\xe2\x82\xac" + "c", std::string(31, 'a') + "\xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(LeaderboardService::sanitisePlayerName(c.raw), c.expected);
    }
}

TEST_F(LeaderboardServiceTest, TheProductKeyAndSecretAreNeverLoggedOrWritten)
{
    LogCapture log;
    host::setAtomicWritesFailForTesting(true);
    Recorder r;
    LeaderboardService* s = start(r);
    submit(s, "times", 6000);
    s->unlockAchievement("nope", &r);
    settle(s);
    host::setAtomicWritesFailForTesting(false);
    submit(s, "times", 6000);
    LeaderboardService::purgeSharedService();
    EXPECT_FALSE(log.lines().empty());
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find(kKey), std::string::npos) << line;
        EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host::readFile(path(), bytes));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find(kKey), std::string::npos);
    EXPECT_EQ(text.find(kSecret), std::string::npos);
}

}  // namespace

namespace {

// Things that are not regular files, planted at a documents name: reading
// them must neither wait (opening a FIFO for reading waits for a writer)
// nor open a device (opening one may set it going), nor read what is not a
// file, nor read past a cap however big the file turns out to be. The suite
// runs under a short time limit of its own (tests/CMakeLists.txt): a read
// that waits runs past it.
class DocumentsSpecialFiles : public LeaderboardServiceTest {
protected:
    enum class Kind { FIFO, Folder, LinkToFIFO, Device, LinkToDevice, Growing };
    struct Planted {
        const char* name;
        Kind kind;
    };
    static constexpr Planted kPlanted[] = {
        {"a FIFO", Kind::FIFO},
        {"a folder", Kind::Folder},
        {"a link to a FIFO", Kind::LinkToFIFO},
        // A device of its own (the null device's numbers), so that nothing
        // else opens it while it is watched.
        {"a device", Kind::Device},
        {"a link to a device", Kind::LinkToDevice},
        // A kernel file: its size reads as nothing, its reads give a page.
        {"a file larger than its size said", Kind::Growing},
    };
    // Plants `kind` at `path`; returns what a link there points to, else `path`.
    std::string plant(const std::string& path, Kind kind)
    {
        std::filesystem::remove_all(path);
        const std::string elsewhere = host::joinPath(dir_, "elsewhere");
        std::filesystem::remove(elsewhere);
        switch (kind) {
        case Kind::FIFO: EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0); break;
        case Kind::Folder: EXPECT_TRUE(host::createDirectories(host::joinPath(path, "inside"))); break;
        case Kind::Device: EXPECT_EQ(::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)), 0); break;
        case Kind::LinkToFIFO:
        case Kind::LinkToDevice:
            if (kind == Kind::LinkToFIFO)
                EXPECT_EQ(::mkfifo(elsewhere.c_str(), 0644), 0);
            else
                EXPECT_EQ(::mknod(elsewhere.c_str(), S_IFCHR | 0644, makedev(1, 3)), 0);
            EXPECT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
            return elsewhere;
        case Kind::Growing: EXPECT_EQ(::symlink("/proc/self/status", path.c_str()), 0); break;
        }
        return path;
    }
};

TEST_F(DocumentsSpecialFiles, AReadRefusesAtOnceWhatIsNotARegularFileOrPastItsCap)
{
    const std::string path = host::joinPath(dir_, "options.plist");
    for (const Planted& p : kPlanted) {
        SCOPED_TRACE(p.name);
        plant(path, p.kind);
        std::vector<uint8_t> bytes{1, 2, 3};
        errno = 0;
        EXPECT_FALSE(host::readFile(path, bytes, 64));
        const int expected = p.kind == Kind::Folder ? EISDIR : p.kind == Kind::Growing ? EFBIG : EINVAL;
        EXPECT_EQ(errno, expected) << std::strerror(errno);
        EXPECT_TRUE(bytes.empty());
    }
}

// What a name is, is looked at before it is opened: a FIFO or a device, at
// the name or behind a link, is refused without ever being opened (the
// kernel reports every open of a watched file).
TEST_F(DocumentsSpecialFiles, NoFIFOOrDeviceIsEverOpened)
{
    const std::string path = host::joinPath(dir_, "leaderboards.plist");
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0) << std::strerror(errno);
    for (const Planted& p : kPlanted) {
        if (p.kind == Kind::Folder || p.kind == Kind::Growing) continue;
        SCOPED_TRACE(p.name);
        const std::string target = plant(path, p.kind);
        const int watch = ::inotify_add_watch(watcher, target.c_str(), IN_OPEN);
        ASSERT_GE(watch, 0) << std::strerror(errno);
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(host::readFile(path, bytes));
        EXPECT_EQ(errno, EINVAL) << std::strerror(errno);
        alignas(inotify_event) char events[4096];
        const ssize_t got = ::read(watcher, events, sizeof events);
        EXPECT_EQ(got, -1) << "the read opened it";
        EXPECT_EQ(errno, EAGAIN) << std::strerror(errno);
        ::inotify_rm_watch(watcher, watch);
        while (::read(watcher, events, sizeof events) > 0) {
        }
    }
    ::close(watcher);
}

// The service's worker reads its file when it starts: a FIFO there held it
// in the open, and the game's exit waited on it for ever.
TEST_F(DocumentsSpecialFiles, TheLeaderboardsMoveWhatIsAtTheirNameAsideAndStartAfresh)
{
    for (const Planted& p : kPlanted) {
        if (p.kind == Kind::Growing) continue;  // within the service's cap: read, and refused as damaged
        SCOPED_TRACE(p.name);
        for (const auto& e : std::filesystem::directory_iterator(dir_)) std::filesystem::remove_all(e.path());
        plant(path(), p.kind);
        LogCapture log;
        Recorder r;
        startAfreshAndScore(r);
        EXPECT_TRUE(log.contains("leaderboards: leaderboards.plist is not a regular file; kept as "))
            << testing::PrintToString(log.lines());
        struct stat st;
        ASSERT_EQ(::lstat(path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        LeaderboardService::purgeSharedService();
    }
}

}  // namespace
