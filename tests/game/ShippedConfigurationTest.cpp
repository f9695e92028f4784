/*
 * Checks the configuration and options files in the repository's assets folder against the code
 * that reads them. Two tests point the bundle path at that folder and go through
 * loadConfigurationSections, so the loader's own choice of file and its log lines are under test.
 * The other two parse a plist straight from the folder and look at its contents. The bundle path,
 * an environment variable and the captured log are shared with the loader, so they have to be in
 * place before it is called.
 */
#include "GameConfiguration.h"
#include "GameTestSupport.h"
#include "Log.h"
#include "Plist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace {

class ShippedContent : public gametest::FilesFixture {};

std::string assetsFolder() { return gametest::testData("../../assets"); }

// The bundle's configuration holds every key the start-up reads: read them all
// with the strict checks on, and no "missing" line may appear.
TEST_F(ShippedContent, ShippedConfigurationHasTheKeysTheStartUpReads)
{
    // Both settings come before the load: the first selects the folder, the second turns the
    // strict checks on.
    host::setBundlePath(assetsFolder());
    ::setenv("SKARVEL_STRICT_CONFIG", "1", 1);
    // Declared outside the inner block so that the lines logged by the load and by each read below
    // can still be examined after the sections are gone.
    LogCapture log;
    {
        ConfigSections sections = loadConfigurationSections();
        for (std::size_t i = 0; i < kConfigSectionCount; ++i)
            EXPECT_NE(sections[i], nullptr) << configSectionName(ConfigSection(i));
        PlistDictionary* general = sections[std::size_t(ConfigSection::General)];
        EXPECT_EQ(cfgString(general, "deviceOrientation"), "UIInterfaceOrientationLandscapeRight");
        PlistDictionary* hud = sections[std::size_t(ConfigSection::GameHUD)];
        PlistDictionary* controls = cfgDict(hud, "userControls");
        PlistDictionary* feedback = cfgDict(hud, "feedbackObjects");
        // The returned values are dropped on purpose. The read itself is the test, because an
        // absent key shows up as a log line that the last loop looks for.
        for (const char* name : {"horizontalRiderPositionSlider", "verticalRiderPositionSlider"})
            cfgBool(cfgDict(controls, name), "enabled");
        for (const char* name : {"verticalRiderPositionSliderAnimatedCharacter",
                                 "horizontalRiderPositionSliderAnimatedCharacter",
                                 "horizontalRiderPositionSliderAnimatedCharacterRing"})
            cfgBool(cfgDict(feedback, name), "enabled");
        PlistDictionary* pauseMenu = cfgDict(hud, "pauseMenu");
        EXPECT_FALSE(cfgString(pauseMenu, "nextLevelText").empty());
        EXPECT_FALSE(cfgString(pauseMenu, "continueText").empty());
        PlistDictionary* structure = sections[std::size_t(ConfigSection::LevelStructure)];
        EXPECT_EQ(cfgUnsigned(structure, "terrainCount"), 4u);
        PlistArray* counts = cfgArray(structure, "levelsPerTerrain");
        ASSERT_NE(counts, nullptr);
        // Fatal, unlike most checks here, so the loop runs only over exactly four entries, one per
        // terrain: 4 terrains of 10 levels make 40.
        ASSERT_EQ(counts->count(), 4u);
        for (std::size_t i = 0; i < counts->count(); ++i) EXPECT_EQ(counts->intAtIndex(i), 10);
    }
    forgetConfigurationPaths();
    ::unsetenv("SKARVEL_STRICT_CONFIG");
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("configuration: missing"), std::string::npos) << line;
}

TEST_F(ShippedContent, ShippedOptionsHoldTheThirteenKeys)
{
    PlistDictionary* options = host::readPlistDictionaryFile(assetsFolder() + "/options.plist");
    ASSERT_NE(options, nullptr);
    // Vectors compare element by element, so a key that is added, removed or merely moved in the
    // file fails this.
    EXPECT_EQ(options->allKeys(),
              (std::vector<std::string>{"accelerometerSensitivity", "cameraMaxZoom", "soundEffectsVolume",
                                        "isPlayGhostRider", "isAccelerometerEnabled", "isHorizontalSliderEnabled",
                                        "isVerticalSliderEnabled", "isMuteAll", "isPlayBackgroundMusic",
                                        "isFirstTimeRunning", "computerSkillLevel", "hudPedalType", "isMusicOn"}));
    // The desktop defaults: tilt with the pads, sliders off, music and ghost on.
    EXPECT_TRUE(options->boolForKey("isAccelerometerEnabled"));
    EXPECT_FALSE(options->boolForKey("isHorizontalSliderEnabled"));
    EXPECT_FALSE(options->boolForKey("isVerticalSliderEnabled"));
    EXPECT_TRUE(options->boolForKey("isMusicOn"));
    EXPECT_TRUE(options->boolForKey("isPlayGhostRider"));
    EXPECT_EQ(options->intForKey("computerSkillLevel"), 1);
    EXPECT_DOUBLE_EQ(options->doubleForKey("soundEffectsVolume"), 0.8);
    // Only the limits are fixed for these two, with 0.0 and 1.0 both allowed, so their shipped
    // values can be tuned without touching the test.
    for (const char* slider : {"accelerometerSensitivity", "cameraMaxZoom"}) {
        EXPECT_GE(options->doubleForKey(slider), 0.0) << slider;
        EXPECT_LE(options->doubleForKey(slider), 1.0) << slider;
    }
}

// Each range's shipped value is the bundle's, at every place its path names,
// and the bundle passes the check a documents copy must pass.
TEST_F(ShippedContent, RangesHoldTheShippedValues)
{
    PlistDictionary* shipped = host::readPlistDictionaryFile(assetsFolder() + "/configuration.plist");
    ASSERT_NE(shipped, nullptr);
    for (const ConfigRange& range : configurationRanges()) {
        const auto found = configurationValuesAt(shipped, range);
        // Without this check a path that matches nothing would pass, since the loop below would
        // have no values to compare.
        EXPECT_FALSE(found.empty()) << range.path;
        for (const auto& [value, where] : found) EXPECT_EQ(value->doubleValue(), range.shipped) << where;
    }
    // The shipped dictionary is given as both arguments, and an empty string is the answer for no
    // problem.
    EXPECT_EQ(configurationProblem(shipped, shipped), "");
}

// The two files of the review: a documents copy of the shipped configuration
// with every integer -1, and an empty dictionary. Each is refused with one
// line and the bundle's values are read.
TEST_F(ShippedContent, AnOverrideOfMinusOnesOrNothingIsRefusedWithOneLine)
{
    host::setBundlePath(assetsFolder());
    const std::vector<uint8_t> bytes = gametest::readAll(assetsFolder() + "/configuration.plist");
    const std::string text(bytes.begin(), bytes.end());
    // The pattern stops at the next tag, so each integer element is replaced separately:
    // <integer>3</integer> becomes <integer>-1</integer>, while other element types keep their
    // values. Although many values are then wrong, one line naming a single key is expected.
    struct Case {
        const char* what;
        std::string file;
        const char* why;
    } cases[] = {
        {"all integers -1", std::regex_replace(text, std::regex("<integer>[^<]*</integer>"), "<integer>-1</integer>"),
         "is not used (LevelGround/kCpSpaceStepCount: -1 is outside 0 to 20)"},
        {"an empty dictionary", "<plist version=\"1.0\"><dict/></plist>", "is not used (it has no section General)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file must exist before the load below; the second case writes to the same path as
        // the first.
        gametest::writeAll(doc("configuration.plist"), gametest::bytesOf(c.file));
        // A new capture for each case keeps the expected count at one.
        LogCapture log;
        ConfigSections sections = loadConfigurationSections();
        // Fatal because the next check indexes the first line.
        ASSERT_EQ(log.lines().size(), 1u) << testing::PrintToString(log.lines());
        EXPECT_NE(log.lines()[0].find(c.why), std::string::npos) << log.lines()[0];
        PlistDictionary* ground = sections[std::size_t(ConfigSection::LevelGround)];
        // 3 and 4 can only be the bundle's values here: the first override holds -1 for its
        // integers and the second has no sections.
        EXPECT_EQ(cfgBounded(ground, configrange::kCpSpaceStepCount), 3);
        EXPECT_EQ(cfgBounded(sections[std::size_t(ConfigSection::LevelStructure)], configrange::kTerrainCount), 4);
        // Counted again after the bounded reads, to show that they added no complaint of their
        // own.
        EXPECT_EQ(log.lines().size(), 1u);
    }
}

}  // namespace
