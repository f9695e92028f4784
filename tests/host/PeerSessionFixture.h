/*
 * Sessions opened here report to a PeerRecorder, which turns each callback into a text line such
 * as "connected:" plus a peer ID, and keeps received bytes apart from those lines. Tests drive a
 * step, then pump the main loop until the expected line is in the log. The fixture owns the
 * sessions, and the connecting helper builds on two sessions that are already open.
 */
#pragma once

// Peer sessions in this process on loopback, serviced by the main run loop,
// and what each one's delegate heard. Every wait is bounded.

#include "LeakCheckedTest.h"
#include "PeerSession.h"
#include "RefPtr.h"
#include "RunLoop.h"
#include "RunLoopPump.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

struct PeerRecorder : host::PeerSessionDelegate, host::PeerDataHandler {
    std::vector<std::string> log;
    std::vector<std::vector<uint8_t>> data;
    std::function<void(const std::string&)> onEvent;

    void note(const std::string& line)
    {
        log.push_back(line);
        // Runs after the line is logged, so a handler finds its own event in the log. It may
        // release the session, so nothing here touches the session afterwards.
        if (onEvent) onEvent(line);
    }
    void peerDidChangeState(host::PeerSession*, const std::string& id, host::PeerState state) override
    {
        // Indexed by the enum's number, so the order must follow PeerState: value 2 logs
        // "connected:" and the ID.
        static const char* names[] = {"available", "unavailable", "connected", "disconnected", "connecting"};
        note(std::string(names[int(state)]) + ":" + id);
    }
    void didReceiveConnectionRequestFromPeer(host::PeerSession*, const std::string& id) override { note("request:" + id); }
    void connectionWithPeerFailed(host::PeerSession*, const std::string& id, int code) override
    {
        note("failed:" + id + ":" + std::to_string(code));
    }
    void connectionRequestWithdrawn(host::PeerSession*, const std::string& id) override { note("withdrawn:" + id); }
    void receiveData(const uint8_t* bytes, std::size_t size, const std::string&, host::PeerSession*) override
    {
        data.emplace_back(bytes, bytes + size);
    }
    // Matches a whole line anywhere in the log, however old. To wait for a repeat of an event,
    // clear the log first.
    bool saw(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

class PeerSessionFixture : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        host::RunLoop::main().reset();
        // A range of our own, so parallel test processes do not hear us.
        settings.discoveryBasePort = uint16_t(20000 + (::getpid() % 4000) * 8);
        settings.announceIntervalSeconds = 0.1;
        // Five announce intervals long (0.5 / 0.1), so one late announcement does not make a peer
        // look gone.
        settings.silenceSeconds = 0.5;
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: sessions, loop, then the base class.
        sessions.clear();
        host::RunLoop::main().reset();
        LeakCheckedTest::TearDown();
    }

    host::PeerSession* open(const std::string& name, PeerRecorder& r, const host::PeerSessionSettings& s)
    {
        host::PeerSession* session = host::PeerSession::sessionWithID("skarvel.test", name, s);
        // ASSERT_NE needs a void function, so a failure is recorded here and the caller must check
        // for null.
        EXPECT_NE(session, nullptr);
        if (!session) return nullptr;
        sessions.emplace_back(session);
        session->setDelegate(&r);
        session->setDataReceiveHandler(&r);
        return session;
    }
    host::PeerSession* open(const std::string& name, PeerRecorder& r) { return open(name, r, settings); }

    static bool pump(const std::function<bool()>& done, double seconds = 5.0)
    {
        return pumpMainLoopUntil(done, seconds);
    }
    // "Ada" and "Bo", available, once each has heard of the other.
    void openPairThatSeeEachOther(host::PeerSession*& a, PeerRecorder& ra, host::PeerSession*& b, PeerRecorder& rb)
    {
        a = open("Ada", ra);
        b = open("Bo", rb);
        // A failed ASSERT leaves only this helper. Callers need ASSERT_NO_FATAL_FAILURE or
        // HasFatalFailure to stop as well.
        ASSERT_TRUE(a && b);
        a->setAvailable(true);
        b->setAvailable(true);
        ASSERT_TRUE(pump([&] { return ra.saw("available:" + b->peerID()) && rb.saw("available:" + a->peerID()); }));
    }
    // Two sessions that see each other, the first asking the second.
    void connectPair(host::PeerSession* a, PeerRecorder& ra, host::PeerSession* b, PeerRecorder& rb)
    {
        a->setAvailable(true);
        b->setAvailable(true);
        // Passes at once after openPairThatSeeEachOther, whose lines are still in the logs.
        ASSERT_TRUE(pump([&] { return ra.saw("available:" + b->peerID()) && rb.saw("available:" + a->peerID()); }));
        a->connectToPeer(b->peerID(), 5);
        // The request has to reach b before b can accept it.
        ASSERT_TRUE(pump([&] { return rb.saw("request:" + a->peerID()); }));
        ASSERT_TRUE(b->acceptConnectionFromPeer(a->peerID()));
        ASSERT_TRUE(pump([&] { return ra.saw("connected:" + b->peerID()) && rb.saw("connected:" + a->peerID()); }));
    }

    host::PeerSessionSettings settings;
    // In opening order, so erasing the front ends the first one opened. Pointers returned by open
    // are borrowed from here.
    std::vector<RefPtr<host::PeerSession>> sessions;
};
