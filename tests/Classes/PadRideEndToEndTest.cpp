// A race ridden by a finger on the throttle pad alone, as a player on glass
// would: the scripted run holds the pad (a touch that begins on the pad,
// stays and ends) with no autopilot, no key and no tilt, on a short track so
// that the run stays cheap.

#include "EndToEndSupport.h"


#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class PadRideEndToEnd : public e2e::EndToEndTest {
protected:
    void TearDown() override
    {
        ::unsetenv("SKARVEL_STRICT_CONFIG");
        e2e::EndToEndTest::TearDown();
    }
};

TEST_F(PadRideEndToEnd, AThrottleHeldByATouchRidesToTheFinish)
{
    // The short ride test track stands in for the first location's first
    // track (the documents folder's copy is the one raced).
    std::vector<uint8_t> track;
    ASSERT_TRUE(host::readFile(std::string(std::getenv("SKARVEL_TEST_DATA")) + "/ride/0_0", track));
    ASSERT_TRUE(host::writeFileAtomically(path("documents/0_0"), std::string(track.begin(), track.end())));
    ::setenv("SKARVEL_STRICT_CONFIG", "1", 1);
    const std::string script = writeScript("ride.script",
                                           "wait-label Play 10\n"
                                           "tap-label Play\n"
                                           "wait 1.5\n"
                                           "tap 240 160\n"
                                           "wait-label \"1\" 5\n"
                                           "tap-label \"1\"\n"
                                           "wait 2\n"
                                           "hold-pad throttle\n"
                                           // Only the finish menu names the next track.
                                           "wait-label \"Next Track\" 60\n"
                                           "release-pad throttle\n"
                                           "screenshot \"" + path("finish.png") + "\"\n"
                                           "quit 0\n");
    // A crash or a stall would end the run with the step's time-out (3).
    ASSERT_EQ(runGame({"--headless", "--script", script}), 0) << err;
    EXPECT_EQ(err.find("configuration: missing"), std::string::npos) << err;
    const auto finish = host::decodeImageFile(path("finish.png"));
    ASSERT_TRUE(finish);
    EXPECT_EQ(finish->width, 480);
}

}  // namespace
