// The leaderboard service as a player meets it: a scripted headless race
// with the autopilot, what it leaves in "leaderboards.plist" and
// "stats.plist", and the pictures of the review alert, the dashboard over
// the finish menu and the achievement banner. The pictures are also kept in
// the working folder (services-e2e-*.png) to be looked at.

#include "EndToEndSupport.h"

#include "EncryptedFileManager.h"
#include "Plist.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "RefPtr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// Opens the location panel, picks location 1 and track TRACK, and rides it
// with the autopilot until the finish menu shows.
std::string rideScript(const std::string& track)
{
    return "wait-label Play 10\n"
           "tap-label Play\n"
           "wait 1.5\n"
           "tap 240 160\n"
           "wait-label \"" + track + "\" 5\n"
           "tap-label \"" + track + "\"\n"
           "wait 3\n"
           "autopilot on\n"
           "wait-label Restart 150\n"
           "autopilot off\n";
}

class ServicesEndToEnd : public e2e::EndToEndTest {
protected:
    void TearDown() override
    {
        ::unsetenv("SKARVEL_NETWORK");
        e2e::EndToEndTest::TearDown();
    }
    // A picture written by the run, kept in the working folder too.
    std::optional<host::Image> keep(const std::string& name)
    {
        std::error_code ignored;
        std::filesystem::copy_file(path(name), "services-e2e-" + name,
                                   std::filesystem::copy_options::overwrite_existing, ignored);
        return host::decodeImageFile(path(name));
    }
    RefPtr<PlistDictionary> documentsPlist(const std::string& name)
    {
        return host::readPlistDictionaryFile(path("documents/" + name));
    }
    // Dark (the overlay's sheet and strip colours), unlike the green hills.
    static bool dark(uint32_t rgba) { return (rgba >> 24) < 70 && ((rgba >> 16) & 0xFF) < 70 && ((rgba >> 8) & 0xFF) < 90; }
    // The share of dark pixels in a rectangle: a sheet covers it whole, while
    // the race behind may put a tree or a dark rock on any one pixel.
    static double darkShare(const host::Image& image, int left, int top, int right, int bottom)
    {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) count += dark(pixel(image, x, y)) ? 1 : 0;
        return double(count) / double((right - left) * (bottom - top));
    }
};

TEST_F(ServicesEndToEnd, ARaceFinishSortsOnTheBoardAsksForAReviewAndShowsOnTheDashboard)
{
    // An earlier, slower time on the board, and seven counted finishes.
    ASSERT_TRUE(host::writeFileAtomically(path("documents/leaderboards.plist"), R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>leaderboards</key>
	<dict>
		<key>skarvel.track.1.1</key>
		<array>
			<dict>
				<key>score</key><integer>19999</integer>
				<key>text</key><string>199.99</string>
				<key>player</key><string>Earlier</string>
				<key>date</key><date>2011-01-01T00:00:00Z</date>
			</dict>
		</array>
	</dict>
	<key>achievements</key>
	<dict/>
</dict>
</plist>
)"));
    ASSERT_TRUE(host::writeFileAtomically(path("documents/stats.plist"), R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>completeTrackCount</key><integer>7</integer>
	<key>failedTrackCount</key><integer>0</integer>
	<key>reviewedVersionString</key><string>0</string>
</dict>
</plist>
)"));
    ::setenv("SKARVEL_NETWORK", "wifi", 1);
    const std::string script = writeScript(
        "ride.script", rideScript("1") +
                           "wait 0.5\n"
                           "screenshot \"" + path("review.png") + "\"\n"
                           "tap-alert \"No Thanks\"\n"
                           "wait 0.5\n"
                           "tap-label Scores\n"
                           "wait 1\n"
                           "screenshot \"" + path("dashboard.png") + "\"\n"
                           "tap 240 295\n"  // the dashboard's "Done"
                           "wait 0.5\n"
                           "wait-label Restart 1\n"  // the finish menu is still there
                           "screenshot \"" + path("closed.png") + "\"\n"
                           "quit 0\n");
    ASSERT_EQ(runGame({"--headless", "--script", script}), 0) << err;

    RefPtr<PlistDictionary> root = documentsPlist("leaderboards.plist");
    ASSERT_TRUE(root);
    PlistDictionary* boards = root->dictionaryForKey("leaderboards");
    PlistArray* board = boards ? boards->arrayForKey("skarvel.track.1.1") : nullptr;
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->count(), 2u);
    PlistDictionary* ride = board->dictionaryAtIndex(0);
    EXPECT_EQ(board->dictionaryAtIndex(1)->stringForKey("player"), "Earlier") << "the better time sorts first";
    // The score is the time in hundredths cut toward zero; the text the
    // time with two decimals: they agree to within the rounding.
    const int64_t score = ride->int64ForKey("score");
    const double shown = std::stod(ride->stringForKey("text"));
    EXPECT_GT(score, 1000);
    EXPECT_LT(score, 19999);
    EXPECT_GE(std::llround(shown * 100), score);
    EXPECT_LE(std::llround(shown * 100), score + 1);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", shown);
    EXPECT_EQ(ride->stringForKey("text"), text);
    EXPECT_EQ(ride->stringForKey("player"), "Me");

    // "No Thanks" was written at once; the eighth finish was counted.
    RefPtr<PlistDictionary> stats = documentsPlist("stats.plist");
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->intForKey("completeTrackCount"), 8);
    EXPECT_NE(stats->stringForKey("reviewedVersionString"), "0");

    const auto review = keep("review.png");
    const auto dashboard = keep("dashboard.png");
    const auto closed = keep("closed.png");
    ASSERT_TRUE(review && dashboard && closed);
    // Left of the finish menu: the dashboard's sheet, then the hills again.
    EXPECT_GT(darkShare(*dashboard, 0, 0, 10, 250), 0.95) << "the dashboard's sheet";
    EXPECT_LT(darkShare(*closed, 0, 0, 10, 250), 0.5) << "the race shows again";
}

TEST_F(ServicesEndToEnd, FinishingTheFirstLocationsTenthTrackUnlocksItsAchievementWithABanner)
{
    // Progress that opens track 10 of location 1.
    host::setDocumentsPath(path("documents"));
    RefPtr<PlistDictionary> progress = PlistDictionary::dictionary();
    for (int track = 0; track < 9; ++track) progress->setInteger(1, "0_" + std::to_string(track));
    const bool written = EncryptedFileManager::writeDictionaryToEncryptedFile(progress, "prog");
    host::setDocumentsPath("");
    ASSERT_TRUE(written);

    const std::string script = writeScript("ride.script", rideScript("10") +
                                                              "wait 0.3\n"
                                                              "screenshot \"" + path("banner.png") + "\"\n"
                                                              "wait 4\n"
                                                              "screenshot \"" + path("after.png") + "\"\n"
                                                              "quit 0\n");
    ASSERT_EQ(runGame({"--headless", "--script", script}), 0) << err;

    RefPtr<PlistDictionary> root = documentsPlist("leaderboards.plist");
    ASSERT_TRUE(root);
    PlistDictionary* achievements = root->dictionaryForKey("achievements");
    PlistDictionary* done = achievements ? achievements->dictionaryForKey("skarvel.location.1.done") : nullptr;
    ASSERT_NE(done, nullptr);
    EXPECT_DOUBLE_EQ(done->doubleForKey("percentComplete"), 100.0);
    PlistArray* board = root->dictionaryForKey("leaderboards")->arrayForKey("skarvel.track.1.10");
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->count(), 1u);

    const auto banner = keep("banner.png");
    const auto after = keep("after.png");
    ASSERT_TRUE(banner && after);
    // The banner is a dark strip in the top right corner for 3 s (probed
    // above its text), clear of the pause button and the clock on the left.
    EXPECT_GT(darkShare(*banner, 210, 0, 480, 8), 0.95) << "the banner's strip";
    EXPECT_LT(darkShare(*after, 210, 0, 480, 8), 0.5) << "the banner has gone";
    EXPECT_LT(darkShare(*banner, 0, 0, 190, 8), 0.5) << "the top left corner stays uncovered";
}

}  // namespace
