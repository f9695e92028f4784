#include "GameConfiguration.h"
#include "GameTestSupport.h"
#include "Log.h"
#include "Plist.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ShippedContent : public gametest::FilesFixture {};

std::string assetsFolder() { return gametest::testData("../../assets"); }

// The bundle's configuration holds every key the start-up reads: read them all
// with the strict checks on, and no "missing" line may appear.
TEST_F(ShippedContent, ShippedConfigurationHasTheKeysTheStartUpReads)
{
    host::setBundlePath(assetsFolder());
    ::setenv("SKARVEL_STRICT_CONFIG", "1", 1);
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
    for (const char* slider : {"accelerometerSensitivity", "cameraMaxZoom"}) {
        EXPECT_GE(options->doubleForKey(slider), 0.0) << slider;
        EXPECT_LE(options->doubleForKey(slider), 1.0) << slider;
    }
}

}  // namespace
