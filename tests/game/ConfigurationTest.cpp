#include "GameConfiguration.h"
#include "GameTestSupport.h"
#include "Log.h"
#include "Plist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using gametest::bytesOf;
using gametest::writeAll;

class Configuration : public gametest::FilesFixture {
protected:
    void TearDown() override
    {
        ::unsetenv("SKARVEL_STRICT_CONFIG");
        forgetConfigurationPaths();
        gametest::FilesFixture::TearDown();
    }
    void writeConfiguration(const std::string& body)
    {
        writeAll(res("configuration.plist"),
                 bytesOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body +
                         "</dict></plist>\n"));
    }
};

TEST_F(Configuration, SectionsInFileOrderAndMissingOnesNull)
{
    writeConfiguration(
        "<key>General</key><dict><key>deviceOrientation</key><string>UIInterfaceOrientationLandscapeRight</string></dict>"
        "<key>LevelStructure</key><dict><key>terrainCount</key><integer>4</integer>"
        "<key>levelsPerTerrain</key><array><integer>10</integer><integer>8</integer></array></dict>"
        "<key>GameHUD</key><string>not a dictionary</string>");
    ConfigSections sections = loadConfigurationSections();
    PlistDictionary* general = sections[std::size_t(ConfigSection::General)];
    PlistDictionary* structure = sections[std::size_t(ConfigSection::LevelStructure)];
    ASSERT_NE(general, nullptr);
    ASSERT_NE(structure, nullptr);
    EXPECT_EQ(cfgString(general, "deviceOrientation"), "UIInterfaceOrientationLandscapeRight");
    EXPECT_EQ(cfgUnsigned(structure, "terrainCount"), 4u);
    ASSERT_NE(cfgArray(structure, "levelsPerTerrain"), nullptr);
    EXPECT_EQ(cfgArray(structure, "levelsPerTerrain")->intAtIndex(1), 8);
    // Every other section is null, and a section of the wrong kind too.
    for (std::size_t i = 0; i < kConfigSectionCount; ++i) {
        if (i == std::size_t(ConfigSection::General) || i == std::size_t(ConfigSection::LevelStructure)) continue;
        EXPECT_EQ(sections[i], nullptr) << configSectionName(ConfigSection(i));
    }

    // Reads through a null section are zero, false, empty or null.
    PlistDictionary* hud = sections[std::size_t(ConfigSection::GameHUD)];
    EXPECT_EQ(cfgInt(hud, "x"), 0);
    EXPECT_EQ(cfgUnsigned(hud, "x"), 0u);
    EXPECT_EQ(cfgFloat(hud, "x"), 0.0f);
    EXPECT_FALSE(cfgBool(hud, "x"));
    EXPECT_EQ(cfgString(hud, "x"), "");
    EXPECT_EQ(cfgDict(hud, "x"), nullptr);
    EXPECT_EQ(cfgArray(hud, "x"), nullptr);
    EXPECT_EQ(cfgInt(cfgDict(cfgDict(hud, "pauseMenu"), "deeper"), "x"), 0);

    // Each load is a fresh tree: what was written into a section is gone.
    general->setBool(true, "written");
    ConfigSections again = loadConfigurationSections();
    EXPECT_FALSE(cfgBool(again[std::size_t(ConfigSection::General)], "written"));
}

TEST_F(Configuration, NoFileGivesTwelveNullSections)
{
    for (const auto& section : loadConfigurationSections()) EXPECT_EQ(section, nullptr);
    EXPECT_STREQ(configSectionName(ConfigSection::LevelStructure), "LevelStructure");
    EXPECT_STREQ(configSectionName(ConfigSection::MultiPlayerMenu), "MultiPlayerMenu");
}

TEST_F(Configuration, NonFiniteRealsReadZero)
{
    PlistDictionary* dict = PlistDictionary::dictionary();
    dict->setReal(NAN, "nan");
    dict->setReal(INFINITY, "inf");
    dict->setString("1e999", "huge");
    dict->setReal(2.5, "fine");
    EXPECT_EQ(cfgFloat(dict, "nan"), 0.0f);
    EXPECT_EQ(cfgFloat(dict, "inf"), 0.0f);
    EXPECT_EQ(cfgFloat(dict, "huge"), 0.0f);
    EXPECT_EQ(cfgFloat(dict, "fine"), 2.5f);
}

TEST_F(Configuration, StrictModeNamesEveryMissingKeyOnce)
{
    writeConfiguration("<key>GameHUD</key><dict><key>pauseMenu</key><dict>"
                       "<key>continueText</key><string>Continue</string></dict></dict>");
    struct Case {
        const char* strict;
        bool logs;
    } cases[] = {{"1", true}, {"0", false}, {nullptr, false}};
    for (const auto& c : cases) {
        if (c.strict)
            ::setenv("SKARVEL_STRICT_CONFIG", c.strict, 1);
        else
            ::unsetenv("SKARVEL_STRICT_CONFIG");
        LogCapture log;
        ConfigSections sections = loadConfigurationSections();
        PlistDictionary* hud = sections[std::size_t(ConfigSection::GameHUD)];
        PlistDictionary* menu = cfgDict(hud, "pauseMenu");
        EXPECT_EQ(cfgString(menu, "continueText"), "Continue");
        EXPECT_EQ(cfgString(menu, "nextLevelText"), "");
        EXPECT_EQ(cfgDict(hud, "userControls"), nullptr);
        EXPECT_EQ(cfgInt(sections[std::size_t(ConfigSection::Menu)], "anything"), 0);
        // Dictionaries that are not the configuration's are never reported.
        EXPECT_EQ(cfgInt(PlistDictionary::dictionary(), "x"), 0);
        const std::vector<std::string> expected =
            c.logs ? std::vector<std::string>{"configuration: missing General", "configuration: missing Menu",
                                              "configuration: missing SelectTerrain",
                                              "configuration: missing SelectLevel", "configuration: missing HowToPlay",
                                              "configuration: missing Options", "configuration: missing LevelGround",
                                              "configuration: missing MultiPlayerMenu",
                                              "configuration: missing Vehicles",
                                              "configuration: missing LoadingNextLevel",
                                              "configuration: missing LevelStructure",
                                              "configuration: missing GameHUD/pauseMenu/nextLevelText",
                                              "configuration: missing GameHUD/userControls"}
                   : std::vector<std::string>{};
        EXPECT_EQ(log.lines(), expected) << (c.strict ? c.strict : "unset");
    }
}

}  // namespace
