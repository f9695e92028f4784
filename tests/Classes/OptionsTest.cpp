/*
 * Checks how OptionsConfiguration finds, reads, limits and writes options.plist. A test puts a
 * file in the bundle folder, the documents folder or both, builds a configuration with launch(),
 * and then looks at its getters, the files on disk and the captured log lines. The documents copy
 * wins when it can be read; otherwise the bundle's is copied there first. Since launch() builds a
 * new object each time, calling it twice in a test stands for quitting the game and starting it
 * again.
 */
#include "../game/GameTestSupport.h"
#include "Assert.h"
#include "GameConfiguration.h"
#include "Log.h"
#include "Plist.h"
#include "Support/OptionsConfiguration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using gametest::bytesOf;
using gametest::namesIn;
using gametest::readAll;
using gametest::writeAll;

// The shipped file holds 13 keys, or 12 when withSkill is false. Text in extra goes in last, after
// isMusicOn, so it must be whole key and value pairs. Tests also search this text for exact pieces
// such as <real>0.8</real>, so a changed value here has to be changed there too.
std::string optionsPlist(const std::string& extra = "", bool withSkill = true)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>accelerometerSensitivity</key><real>0.5</real>"
           "<key>cameraMaxZoom</key><real>0.6</real>"
           "<key>soundEffectsVolume</key><real>0.8</real>"
           "<key>isPlayGhostRider</key><true/>"
           "<key>isAccelerometerEnabled</key><true/>"
           "<key>isHorizontalSliderEnabled</key><false/>"
           "<key>isVerticalSliderEnabled</key><false/>"
           "<key>isMuteAll</key><false/>"
           "<key>isPlayBackgroundMusic</key><true/>"
           "<key>isFirstTimeRunning</key><true/>" +
           std::string(withSkill ? "<key>computerSkillLevel</key><integer>1</integer>" : "") +
           "<key>hudPedalType</key><integer>-2</integer>"
           "<key>isMusicOn</key><true/>" +
           extra + "</dict></plist>\n";
}

class Options : public gametest::FilesFixture {
protected:
    void SetUp() override
    {
        gametest::FilesFixture::SetUp();
        writeAll(res("options.plist"), bytesOf(optionsPlist()));
    }
    OptionsConfiguration* launch()
    {
        // Assigning drops the hold on the previous configuration, so a pointer from an earlier
        // launch() should not be used after the next one.
        options_ = OptionsConfiguration::create();
        return options_;
    }
    RefPtr<OptionsConfiguration> options_;
    void TearDown() override
    {
        options_ = nullptr;
        gametest::FilesFixture::TearDown();
    }
};

TEST_F(Options, FirstRunCopiesTheBundleFileAndReadsEveryField)
{
    OptionsConfiguration* o = launch();
    // Comparing bytes, not values, shows that the first run copies the file as it stands and does
    // not write it out anew.
    EXPECT_EQ(readAll(doc("options.plist")), readAll(res("options.plist")));
    EXPECT_FLOAT_EQ(o->accelerometerSensitivity(), 0.5f);
    EXPECT_FLOAT_EQ(o->cameraMaxZoom(), 0.6f);
    EXPECT_FLOAT_EQ(o->soundEffectsVolumeLevel(), 0.8f);
    EXPECT_TRUE(o->isPlayGhostRider());
    EXPECT_TRUE(o->isAccelerometerEnabled());
    EXPECT_FALSE(o->isHorizontalSliderEnabled());
    EXPECT_FALSE(o->isVerticalSliderEnabled());
    EXPECT_FALSE(o->isMuteAll());
    EXPECT_TRUE(o->isPlayBackgroundMusic());
    EXPECT_TRUE(o->isFirstTimeRunning());
    EXPECT_EQ(o->computerSkillLevel(), 1u);
    EXPECT_EQ(o->hudPedalType(), -2);
    EXPECT_TRUE(o->isMusicOn());
    // The next launch reads the documents copy; the bundle's no longer matters.
    writeAll(res("options.plist"), bytesOf(optionsPlist("<key>x</key><true/>")));
    // The bundle's file now has a key x that the documents copy lacks, so its absence tells which
    // of the two was read.
    o = launch();
    EXPECT_FALSE(o->optionsDict()->hasKey("x"));
}

TEST_F(Options, ChangesLiveInMemoryUntilWritten)
{
    // The changed object is thrown away without a write, so the next launch finds 0.8 in the file
    // again: setters do not save.
    launch()->setSoundEffectsVolumeLevel(0.2f);
    EXPECT_FLOAT_EQ(launch()->soundEffectsVolumeLevel(), 0.8f);

    OptionsConfiguration* o = launch();
    o->setSoundEffectsVolumeLevel(0.25f);
    o->setIsMusicOn(false);
    o->setComputerSkillLevel(2);
    ASSERT_TRUE(o->writeOptionsConfigurationToFile());
    o = launch();
    EXPECT_FLOAT_EQ(o->soundEffectsVolumeLevel(), 0.25f);
    EXPECT_FALSE(o->isMusicOn());
    EXPECT_EQ(o->computerSkillLevel(), 2u);
    // The keys stay in the file's order.
    EXPECT_EQ(o->optionsDict()->allKeys().front(), "accelerometerSensitivity");
    // This test's file has no extra keys, so isMusicOn is its last one; a write that sorted or
    // appended changed keys would show here or at the front.
    EXPECT_EQ(o->optionsDict()->allKeys().back(), "isMusicOn");
}

TEST_F(Options, MissingKeysReadZeroAndExtraKeysSurviveAWrite)
{
    // Written straight into the documents folder, so the launch reads this file and the bundle's,
    // which does have a skill level, plays no part.
    writeAll(doc("options.plist"), bytesOf(optionsPlist("<key>playerNote</key><string>mine</string>", false)));
    OptionsConfiguration* o = launch();
    // A missing skill level reads 0, unlike one that is present but out of range, which reads the
    // shipped 1.
    EXPECT_EQ(o->computerSkillLevel(), 0u);
    o->setHudPedalType(1);
    ASSERT_TRUE(o->writeOptionsConfigurationToFile());
    PlistDictionary* file = host::readPlistDictionaryFile(doc("options.plist"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->stringForKey("playerNote"), "mine");
    EXPECT_EQ(file->intForKey("hudPedalType"), 1);
    EXPECT_EQ(file->intForKey("computerSkillLevel"), 0);
    // 12 shipped keys without the skill level, plus playerNote, make 13; the write adds
    // computerSkillLevel with the 0 that was read, giving 14.
    EXPECT_EQ(file->count(), 14u);
}

TEST_F(Options, VolumeIsHeldInRangeAndNonFiniteRealsReadZero)
{
    // Finite volumes are clamped to the nearer end, so 5 gives 1 and -1 gives 0. Infinity is not
    // clamped to 1: like nan it reads 0.
    struct Case {
        const char* stored;
        float volume;
    } cases[] = {{"5", 1.0f}, {"-1", 0.0f}, {"nan", 0.0f}, {"inf", 0.0f}, {"0.3", 0.3f}};
    for (const auto& c : cases) {
        std::string text = optionsPlist();
        // 16 is the length of the searched text: 6 for the opening tag, 3 for the number, 7 for
        // the closing tag. If the shipped value changes, find() gives npos and replace() throws.
        text.replace(text.find("<real>0.8</real>"), 16, std::string("<real>") + c.stored + "</real>");
        text.replace(text.find("<real>0.5</real>"), 16, std::string("<real>") + c.stored + "</real>");
        writeAll(doc("options.plist"), bytesOf(text));
        OptionsConfiguration* o = launch();
        EXPECT_FLOAT_EQ(o->soundEffectsVolumeLevel(), c.volume) << c.stored;
        EXPECT_TRUE(std::isfinite(o->accelerometerSensitivity())) << c.stored;
    }
    OptionsConfiguration* o = launch();
    // The setter keeps the same range as the reader: 1.5 is held as 1.
    o->setSoundEffectsVolumeLevel(1.5f);
    EXPECT_FLOAT_EQ(o->soundEffectsVolumeLevel(), 1.0f);
}

TEST_F(Options, ADamagedFileIsMovedAsideAndTheBundlesCopiedAgain)
{
    const auto junk = bytesOf("<plist><dict><key>soundEffectsVolume</key>");
    writeAll(doc("options.plist"), junk);
    LogCapture log;
    OptionsConfiguration* o = launch();
    EXPECT_FLOAT_EQ(o->soundEffectsVolumeLevel(), 0.8f);
    EXPECT_EQ(readAll(doc("options.plist")), readAll(res("options.plist")));
    const auto names = namesIn(docs);
    // One name is the fresh copy, the other the damaged file set aside. Index 1 relies on plain
    // options.plist coming before the longer name that starts with it.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(readAll(doc(names[1])), junk);
    EXPECT_TRUE(log.contains("options.plist is damaged; kept as " + names[1]));
}

// A file over its size cap is moved aside unread (one line) and the
// bundle's copied in its place, as a damaged one is.
TEST_F(Options, AFileOverItsCapIsMovedAsideUnreadAndTheBundlesCopiedAgain)
{
    writeAll(doc("options.plist"), bytesOf("<plist>"));
    // Growing the file fills it with zero bytes up to 1048577, one more than the cap of 1048576,
    // with no need to build that much text.
    std::filesystem::resize_file(doc("options.plist"), (1u << 20) + 1);
    LogCapture log;
    OptionsConfiguration* o = launch();
    EXPECT_FLOAT_EQ(o->soundEffectsVolumeLevel(), 0.8f);
    EXPECT_EQ(readAll(doc("options.plist")), readAll(res("options.plist")));
    const auto names = namesIn(docs);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(std::filesystem::file_size(doc(names[1])), (1u << 20) + 1);
    // Just one line: the file is reported as too big and not reported a second time as damaged.
    ASSERT_EQ(log.lines().size(), 1u) << testing::PrintToString(log.lines());
    EXPECT_EQ(log.lines()[0],
              "file store: options.plist is 1048577 bytes, over the 1048576-byte cap; kept as " + names[1] + " unread");
}

// The rivals' skill picks one of three speeds: anything else is refused with
// a line and the shipped 1 is used.
TEST_F(Options, ASkillLevelOutOfRangeReadsTheShippedOne)
{
    // One value below the range 0 to 2, one above it and one of the wrong type; all three must
    // fall back in the same way.
    for (const char* value : {"<integer>-1</integer>", "<integer>3</integer>", "<string>fast</string>"}) {
        SCOPED_TRACE(value);
        writeAll(doc("options.plist"),
                 bytesOf(optionsPlist(std::string("<key>computerSkillLevel</key>") + value, false)));
        forgetConfigurationPaths();
        LogCapture log;
        EXPECT_EQ(launch()->computerSkillLevel(), 1u);
        ASSERT_EQ(log.lines().size(), 1u) << testing::PrintToString(log.lines());
        // rfind with position 0 tests only the start of the line, so the reason inside the
        // brackets may be worded freely.
        EXPECT_EQ(log.lines()[0].rfind("configuration: options.plist/computerSkillLevel refused (", 0), 0u);
    }
}

// The tilt sensitivity and the camera's zoom-out are what the options
// screen's sliders set, 0 to 1: any other value in the file is refused with
// a line, as a skill level out of range is, and the shipped 0.5 used (a zoom
// of 50 left the track a speck in a black picture); a value the sliders can
// set is read as it stands.
TEST_F(Options, ASliderValueTheScreenCannotSetReadsTheShippedOne)
{
    struct Case {
        const char* stored;
        // 0.5 doubles as the mark of a refusal, so a case with an accepted 0.5 cannot go in this
        // table: the test would expect a log line for it.
        float read;  // 0.5: refused
    };
    // Both ends count as in range, and an integer is taken like a real: 1 is accepted and 2
    // refused. A boolean is not read as a number.
    const Case cases[] = {
        {"<real>50</real>", 0.5f},        {"<real>10000</real>", 0.5f}, {"<real>3e38</real>", 0.5f},
        {"<real>1.01</real>", 0.5f},      {"<real>-0.25</real>", 0.5f}, {"<real>nan</real>", 0.5f},
        {"<integer>2</integer>", 0.5f},   {"<string>far</string>", 0.5f}, {"<true/>", 0.5f},
        {"<real>0</real>", 0.0f},         {"<real>1</real>", 1.0f},     {"<real>0.25</real>", 0.25f},
        {"<integer>1</integer>", 1.0f},
    };
    struct Option {
        const char* key;
        const char* shipped;  // as optionsPlist() holds it
        float (OptionsConfiguration::*read)() const;
    };
    // The shipped text must match optionsPlist() exactly, as it is searched for together with its
    // key. The bundle's zoom is 0.6, so a refused zoom reading 0.5 shows that the fallback does
    // not come from the bundle's file.
    const Option options[] = {
        {"cameraMaxZoom", "<real>0.6</real>", &OptionsConfiguration::cameraMaxZoom},
        {"accelerometerSensitivity", "<real>0.5</real>", &OptionsConfiguration::accelerometerSensitivity},
    };
    for (const Option& option : options) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(option.key) + " " + c.stored);
            std::string text = optionsPlist();
            const std::string was = std::string("<key>") + option.key + "</key>" + option.shipped;
            text.replace(text.find(was), was.size(), std::string("<key>") + option.key + "</key>" + c.stored);
            writeAll(doc("options.plist"), bytesOf(text));
            forgetConfigurationPaths();
            LogCapture log;
            EXPECT_FLOAT_EQ((launch()->*option.read)(), c.read);
            const bool refused = c.read == 0.5f;
            ASSERT_EQ(log.lines().size(), refused ? 1u : 0u) << testing::PrintToString(log.lines());
            if (refused) {
                EXPECT_EQ(log.lines()[0].rfind(std::string("configuration: options.plist/") + option.key + " refused (", 0),
                          0u)
                    << log.lines()[0];
            }
        }
    }
}

TEST_F(Options, AFailedCopyReadsTheBundleAndOnlyNoFileAtAllAsserts)
{
    // This switch outlives the object under test, so it is turned off again below; the checks in
    // between are EXPECTs, which do not leave the test early.
    host::setAtomicWritesFailForTesting(true);
    {
        LogCapture log;
        OptionsConfiguration* o = launch();
        EXPECT_FLOAT_EQ(o->soundEffectsVolumeLevel(), 0.8f);
        EXPECT_FALSE(host::fileExists(doc("options.plist")));
        EXPECT_TRUE(log.contains("options: cannot copy options.plist into the documents folder"));
        // The write fails too, and says so; the values stay in memory.
        EXPECT_FALSE(o->writeOptionsConfigurationToFile());
    }
    host::setAtomicWritesFailForTesting(false);

    // The failed copy left nothing in the documents folder, so with the bundle's file gone there
    // is no options file in either place.
    std::filesystem::remove(res("options.plist"));
    LogCapture log;
    try {
        launch();
        FAIL() << "no options file at all must fail the assertion";
    } catch (const AssertionFailure& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "Failed to creates writable options plist file with message 'neither the documents folder's nor "
                  "the bundle's options.plist can be read'.");
    }
}

}  // namespace
