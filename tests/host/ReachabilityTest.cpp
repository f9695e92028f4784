/*
 * Checks how a network status is chosen and how watchers announce a change of it through the
 * shared notification center. The status comes from an environment variable unless
 * setStatusForTesting forces one. Posting only queues a notice: observers run when deliverPending
 * or the main loop's runPosted is called, and until then the notice holds a reference to its
 * object. Tests see that reference through live-object and retain counts, so they drain the
 * release pool before relying on them.
 */
#include "LeakCheckedTest.h"
#include "NotificationCenter.h"
#include "Reachability.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

using host::Reachability;

class ReachabilityTest : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        // Emptied before the base SetUp, so objects held by leftover notices are already released
        // when it runs.
        host::RunLoop::main().reset();
        host::NotificationCenter::shared().reset();
        ::unsetenv("SKARVEL_NETWORK");
        LeakCheckedTest::SetUp();
    }
    void TearDown() override
    {
        // SetUp does not clear a forced status, so without this it would carry into the next test.
        Reachability::setStatusForTesting(std::nullopt);
        host::NotificationCenter::shared().reset();
        host::RunLoop::main().reset();
        ::unsetenv("SKARVEL_NETWORK");
        LeakCheckedTest::TearDown();
    }
};

TEST_F(ReachabilityTest, StatusComesFromTheSetting)
{
    struct Case {
        const char* value;  // nullptr: unset
        host::NetworkStatus status;
    };
    const Case cases[] = {{nullptr, host::NotReachable}, {"none", host::NotReachable},
                          {"wifi", host::ReachableViaWiFi}, {"cellular", host::ReachableViaWWAN},
                          {"WIFI", host::NotReachable},    {"", host::NotReachable}};
    // One watcher serves all cases, so the status must be read afresh on each call.
    RefPtr<Reachability> watcher = Reachability::reachabilityWithHostName("example.org");
    EXPECT_EQ(watcher->hostName(), "example.org");
    EXPECT_FALSE(watcher->connectionRequired());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            ::setenv("SKARVEL_NETWORK", c.value, 1);
        else
            ::unsetenv("SKARVEL_NETWORK");
        EXPECT_EQ(watcher->currentReachabilityStatus(), c.status);
    }
    // The test hook wins over the setting.
    Reachability::setStatusForTesting(host::ReachableViaWWAN);
    // The last case left the setting at NotReachable, so this value can only come from the hook.
    EXPECT_EQ(watcher->currentReachabilityStatus(), host::ReachableViaWWAN);
}

TEST_F(ReachabilityTest, StartedWatchersPostThemselvesKeptAliveUntilDelivered)
{
    std::vector<Object*> seen;
    host::NotificationCenter::shared().addObserver(host::kReachabilityChangedNotification,
                                                   [&](const std::string&, Object* o) { seen.push_back(o); });
    const long before = Object::liveObjects();
    Object* posted = nullptr;
    {
        RefPtr<Reachability> watcher = Reachability::reachabilityWithHostName("example.org");
        // Drops the pool's reference; otherwise the pool, not the notice, could be keeping the
        // watcher alive after the block.
        ReleasePool::drain();
        EXPECT_TRUE(watcher->startNotifier());
        EXPECT_FALSE(watcher->startNotifier());
        // Takes no reference and is only compared, since the object is gone after delivery.
        posted = watcher.get();
    }
    // Only the notice holds the watcher now.
    EXPECT_EQ(Object::liveObjects(), before + 1);
    host::NotificationCenter::shared().deliverPending();
    EXPECT_EQ(seen, std::vector<Object*>{posted});
    EXPECT_EQ(Object::liveObjects(), before);

    // A change of status: started watchers post, stopped and unstarted ones do not.
    seen.clear();
    RefPtr<Reachability> started = Reachability::reachabilityWithHostName("a");
    RefPtr<Reachability> stopped = Reachability::reachabilityWithHostName("b");
    RefPtr<Reachability> idle = Reachability::reachabilityWithHostName("c");
    started->startNotifier();
    stopped->startNotifier();
    stopped->stopNotifier();
    host::NotificationCenter::shared().deliverPending();
    // Starting a watcher posts a notice at once; those are discarded so that only the status
    // change counts below.
    seen.clear();
    Reachability::setStatusForTesting(host::ReachableViaWiFi);
    Reachability::setStatusForTesting(host::ReachableViaWiFi);  // no change, no notice
    host::NotificationCenter::shared().deliverPending();
    EXPECT_EQ(seen, std::vector<Object*>{started.get()});
}

TEST_F(ReachabilityTest, AnObjectPostedFromAnotherThreadArrivesOnTheMainLoop)
{
    std::vector<std::thread::id> threads;
    std::vector<std::string> names;
    host::NotificationCenter::shared().addObserver("plain", [&](const std::string& n) { names.push_back(n); });
    host::NotificationCenter::shared().addObserver("carried", [&](const std::string& n, Object* o) {
        names.push_back(n + (o ? " with object" : ""));
        threads.push_back(std::this_thread::get_id());
    });
    RefPtr<Reachability> watcher = Reachability::reachabilityWithHostName("x");
    ReleasePool::drain();
    std::thread poster([&] {
        host::NotificationCenter::shared().post("carried", watcher.get());
        host::NotificationCenter::shared().post("plain");
    });
    poster.join();
    // Still empty after the join: posting from another thread runs no observer there.
    EXPECT_TRUE(names.empty());
    host::RunLoop::main().runPosted();
    EXPECT_EQ(names, (std::vector<std::string>{"carried with object", "plain"}));
    // One id, because only the "carried" observer records its thread.
    EXPECT_EQ(threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    // A reset forgets queued notices and gives their objects up.
    host::NotificationCenter::shared().post("carried", watcher.get());
    // One reference is the local RefPtr's, the other the queued notice's; reset brings 2 down to
    // 1.
    EXPECT_EQ(watcher->retainCount(), 2u);
    host::NotificationCenter::shared().reset();
    EXPECT_EQ(watcher->retainCount(), 1u);
}

}  // namespace
