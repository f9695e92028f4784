/*
 * Writes property lists into a test's resource and documents folders, loads them as an array
 * indexed by ConfigSection, and reads them back through the cfg readers. The first tests cover the
 * bundle's file alone: absent sections and keys, non-finite numbers, strict reporting and the
 * allowed ranges. The later ones add a copy in the documents folder, plain or encrypted, and check
 * when it replaces the bundle's, when it is refused and when it is set aside. What was logged is
 * part of the result, so a LogCapture has to exist before the load or read it watches. The
 * strict-mode variable and the remembered configuration paths outlast a test, so the fixture
 * clears both.
 */
#include "EncryptedFileManager.h"
#include "GameConfiguration.h"
#include "GameTestSupport.h"
#include "Log.h"
#include "NSDataEncryptionAES.h"
#include "Plist.h"
#include "PlistArray.h"
#include "ProductSettings.h"
#include "StackDeepDocuments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

using gametest::bytesOf;
using gametest::writeAll;

class Configuration : public gametest::FilesFixture {
protected:
    void TearDown() override
    {
        ::unsetenv("SKARVEL_STRICT_CONFIG");
        // A refused value is logged once and then stays quiet until this call, so without it one
        // test could swallow a line that a later one expects.
        forgetConfigurationPaths();
        gametest::FilesFixture::TearDown();
    }
    // Supplies the XML header and the root dictionary, so a test passes only its section keys and
    // their values. The file goes into the resource folder, which stands for the bundle.
    void writeConfiguration(const std::string& body)
    {
        writeAll(res("configuration.plist"),
                 bytesOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body +
                         "</dict></plist>\n"));
    }
};

TEST_F(Configuration, SectionsInFileOrderAndMissingOnesNull)
{
    // GameHUD is a string on purpose: the load has to treat a section of the wrong kind as absent
    // and not hand it out as a dictionary. The sections left out altogether cover plain absence.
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
    // Null passes through nested lookups as well: cfgDict of null is null again, so callers can
    // chain readers without a check at each step.
    EXPECT_EQ(cfgInt(cfgDict(cfgDict(hud, "pauseMenu"), "deeper"), "x"), 0);

    // Each load is a fresh tree: what was written into a section is gone.
    general->setBool(true, "written");
    ConfigSections again = loadConfigurationSections();
    EXPECT_FALSE(cfgBool(again[std::size_t(ConfigSection::General)], "written"));
}

TEST_F(Configuration, NoFileGivesTwelveNullSections)
{
    // Even with no file the array has its full length, so code can index it by section without
    // first asking whether the load found anything.
    for (const auto& section : loadConfigurationSections()) EXPECT_EQ(section, nullptr);
    EXPECT_STREQ(configSectionName(ConfigSection::LevelStructure), "LevelStructure");
    EXPECT_STREQ(configSectionName(ConfigSection::MultiPlayerMenu), "MultiPlayerMenu");
}

TEST_F(Configuration, NonFiniteRealsReadZero)
{
    PlistDictionary* dict = PlistDictionary::dictionary();
    dict->setReal(NAN, "nan");
    dict->setReal(INFINITY, "inf");
    // 1e999 is beyond the largest double, about 1.8e308, so this covers text that looks like a
    // number but has no finite value once converted.
    dict->setString("1e999", "huge");
    dict->setReal(2.5, "fine");
    EXPECT_EQ(cfgFloat(dict, "nan"), 0.0f);
    EXPECT_EQ(cfgFloat(dict, "inf"), 0.0f);
    EXPECT_EQ(cfgFloat(dict, "huge"), 0.0f);
    EXPECT_EQ(cfgFloat(dict, "fine"), 2.5f);
}

TEST_F(Configuration, StrictModeNamesEveryMissingKeyOnce)
{
    // Leaves three kinds of gap to report: whole sections, a key inside a nested dictionary
    // (nextLevelText) and a dictionary inside a section (userControls).
    writeConfiguration("<key>GameHUD</key><dict><key>pauseMenu</key><dict>"
                       "<key>continueText</key><string>Continue</string></dict></dict>");
    // Setting the variable to "0" must act like leaving it unset, so a check that only asked
    // whether the variable exists would fail the second case.
    struct Case {
        const char* strict;
        bool logs;
    } cases[] = {{"1", true}, {"0", false}, {nullptr, false}};
    for (const auto& c : cases) {
        if (c.strict)
            ::setenv("SKARVEL_STRICT_CONFIG", c.strict, 1);
        else
            ::unsetenv("SKARVEL_STRICT_CONFIG");
        // Made after the variable is set and before the load, because the lines for missing
        // sections are written by the load itself. A new capture in each pass keeps the passes'
        // lines apart.
        LogCapture log;
        ConfigSections sections = loadConfigurationSections();
        PlistDictionary* hud = sections[std::size_t(ConfigSection::GameHUD)];
        PlistDictionary* menu = cfgDict(hud, "pauseMenu");
        EXPECT_EQ(cfgString(menu, "continueText"), "Continue");
        EXPECT_EQ(cfgString(menu, "nextLevelText"), "");
        EXPECT_EQ(cfgDict(hud, "userControls"), nullptr);
        // Menu is null here. The load has already reported the section, so reading a key through
        // it must not add another line.
        EXPECT_EQ(cfgInt(sections[std::size_t(ConfigSection::Menu)], "anything"), 0);
        // Dictionaries that are not the configuration's are never reported.
        EXPECT_EQ(cfgInt(PlistDictionary::dictionary(), "x"), 0);
        // The eleven absent sections come first, as the load finds them, then the two absent keys
        // in the order they were read above, each with its path from the section down. The
        // comparison is exact, so a repeated line, or one for continueText, which is present,
        // would fail.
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

// Every count, size and index the game reads from configuration goes through
// cfgBounded: each range is fed negative, zero, huge and wrong-typed values;
// what is outside the range or not a number gives the shipped value and one
// line naming the place, logged once.
TEST_F(Configuration, BoundedReadersRefuseWhatIsOutOfRangeOrNotANumber)
{
    // One value to try against every range. put stores it under the range's key, and reads works
    // out the expected result from the range, because the same value can be fine for one setting
    // and refused for another.
    struct Value {
        const char* what;
        std::function<void(PlistDictionary*, const std::string&)> put;
        std::function<std::optional<long long>(const ConfigRange&)> reads;  // nullopt: refused
    };
    // For a range of 0 to 20, inRange(-1) gives nullopt and inRange(0) gives 0. Both limits belong
    // to the range.
    auto inRange = [](long long v) {
        return [v](const ConfigRange& r) -> std::optional<long long> {
            if (v < r.min || v > r.max) return std::nullopt;
            return v;
        };
    };
    auto refused = [](const ConfigRange&) -> std::optional<long long> { return std::nullopt; };
    // Some expectations are less obvious. -0.5 is expected as 0: the fraction is dropped before
    // the range is checked, so a range starting at 0 accepts it and one starting at 1 refuses it.
    // The text "-7" counts as the number -7, while true is refused although it could pass for 1.
    // The last three entries have no functions because their number comes from the range being
    // tested.
    const Value values[] = {
        {"-1", [](PlistDictionary* d, const std::string& k) { d->setInteger(-1, k); }, inRange(-1)},
        {"0", [](PlistDictionary* d, const std::string& k) { d->setInteger(0, k); }, inRange(0)},
        {"4294967295", [](PlistDictionary* d, const std::string& k) { d->setInteger(4294967295LL, k); },
         inRange(4294967295LL)},
        {"int64 max", [](PlistDictionary* d, const std::string& k) { d->setInteger(INT64_MAX, k); }, refused},
        {"int64 min", [](PlistDictionary* d, const std::string& k) { d->setInteger(INT64_MIN, k); }, refused},
        {"1e300", [](PlistDictionary* d, const std::string& k) { d->setReal(1e300, k); }, refused},
        {"-0.5", [](PlistDictionary* d, const std::string& k) { d->setReal(-0.5, k); }, inRange(0)},
        {"nan", [](PlistDictionary* d, const std::string& k) { d->setReal(NAN, k); }, refused},
        {"-inf", [](PlistDictionary* d, const std::string& k) { d->setReal(-INFINITY, k); }, refused},
        {"\"many\"", [](PlistDictionary* d, const std::string& k) { d->setString("many", k); }, refused},
        {"\"\"", [](PlistDictionary* d, const std::string& k) { d->setString("", k); }, refused},
        {"\"-7\"", [](PlistDictionary* d, const std::string& k) { d->setString("-7", k); }, inRange(-7)},
        {"true", [](PlistDictionary* d, const std::string& k) { d->setBool(true, k); }, refused},
        {"dictionary",
         [](PlistDictionary* d, const std::string& k) { d->setObject(PlistDictionary::dictionary(), k); }, refused},
        {"array", [](PlistDictionary* d, const std::string& k) { d->setObject(PlistArray::array(), k); }, refused},
        {"date", [](PlistDictionary* d, const std::string& k) { d->setDate(3, k); }, refused},
        {"minimum", nullptr, nullptr},
        {"maximum", nullptr, nullptr},
        {"shipped", nullptr, nullptr},
    };
    // A lower limit on the table's size, so the loop below cannot pass just because there was
    // little or nothing to go through.
    ASSERT_GE(configurationRanges().size(), 30u);
    for (const ConfigRange& range : configurationRanges()) {
        const std::string key(range.key());
        // The shipped value replaces a refused one, so it has to lie inside its own range.
        EXPECT_LE(range.min, range.shipped) << range.path;
        EXPECT_LE(range.shipped, range.max) << range.path;
        for (const Value& v : values) {
            SCOPED_TRACE(std::string(range.path) + " = " + v.what);
            // The same path is refused many times in this loop. Forgetting before each value makes
            // its line due again; otherwise the check for exactly one line could fail after the
            // first refusal.
            forgetConfigurationPaths();
            PlistDictionary* dict = PlistDictionary::dictionary();
            std::optional<long long> expected;
            if (!v.put) {
                const int n = std::string(v.what) == "minimum"   ? range.min
                              : std::string(v.what) == "maximum" ? range.max
                                                                 : range.shipped;
                dict->setInteger(n, key);
                expected = n;
            } else {
                v.put(dict, key);
                expected = v.reads(range);
            }
            LogCapture log;
            // A refused value becomes the shipped one, not the nearest limit: for
            // kCpSpaceStepCount, with 0 to 20 allowed and 3 shipped, -1 reads as 3 and not as 0.
            EXPECT_EQ(cfgBounded(dict, range), expected ? int(*expected) : range.shipped);
            if (expected) {
                EXPECT_TRUE(log.lines().empty()) << testing::PrintToString(log.lines());
                continue;
            }
            ASSERT_EQ(log.lines().size(), 1u) << testing::PrintToString(log.lines());
            // rfind with position 0 can match only at the start, so this is a prefix test. The
            // wording inside the parentheses is left open; the path before it and the value used
            // after it are fixed.
            EXPECT_EQ(log.lines()[0].rfind("configuration: " + std::string(range.path) + " refused (", 0), 0u)
                << log.lines()[0];
            EXPECT_NE(log.lines()[0].find("; " + std::to_string(range.shipped) + " used"), std::string::npos)
                << log.lines()[0];
            // Read again by the next scene: nothing more is logged.
            EXPECT_EQ(cfgBounded(dict, range), range.shipped);
            EXPECT_EQ(log.lines().size(), 1u);
        }
        // Missing: 0 as every reader gives when the range has it, else the
        // shipped value; quietly either way.
        LogCapture log;
        // An absent key is not treated like a bad one. With a range of 0 to 20 and 3 shipped, it
        // reads as 0; a range that starts at 1 cannot give 0, so there the shipped value is used.
        const int missing = range.min <= 0 ? 0 : range.shipped;
        EXPECT_EQ(cfgBounded(PlistDictionary::dictionary(), range), missing) << range.path;
        EXPECT_EQ(cfgBounded(nullptr, range), missing) << range.path;
        EXPECT_TRUE(log.lines().empty());
    }
    // The frozen start of the issue: a step count of -1 is not 4294967295.
    PlistDictionary* ground = PlistDictionary::dictionary();
    ground->setInteger(-1, "kCpSpaceStepCount");
    EXPECT_EQ(cfgBounded(ground, configrange::kCpSpaceStepCount), 3);
}

// The documents folder's configuration is outside input: it stands in for the
// bundle's only when it has every section, key and entry the bundle has, of
// the same kind, with every ranged value in range; otherwise one line says
// why and the bundle's is used.
TEST_F(Configuration, TheDocumentsOverrideIsUsedOnlyWhenItHasWhatTheGameReads)
{
    auto plist = [](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
    };
    // Builds a body with every section present, since an override lacking one is refused for that
    // alone. All but three stay empty; ground and vehicles fill the two that the cases vary.
    auto sections = [](const std::string& ground, const std::string& vehicles) {
        std::string body;
        for (std::size_t i = 0; i < kConfigSectionCount; ++i) {
            const std::string name = configSectionName(ConfigSection(i));
            body += "<key>" + name + "</key><dict>";
            if (name == "LevelGround") body += ground;
            if (name == "Vehicles") body += vehicles;
            if (name == "General") body += "<key>deviceOrientation</key><string>landscape</string>";
            body += "</dict>";
        }
        return body;
    };
    // The bundle has 3 steps and the usable overrides have 5 or 6, so the number read after a load
    // tells which file was used. Some refused files also carry 5, and these must still give 3.
    const std::string steps3 = "<key>kCpSpaceStepCount</key><integer>3</integer>";
    const std::string bike =
        "<key>bike</key><dict><key>physics</key><dict><key>damage</key><dict>"
        "<key>topHitLimit</key><integer>4</integer></dict></dict>"
        "<key>frames</key><array><string>a</string><string>b</string></array></dict>";
    writeConfiguration(sections(steps3, bike));

    struct Case {
        const char* what;
        std::string file;     // in the documents folder, plain
        std::string problem;  // empty: the override is used
        int steps;
    };
    // The same shape as bike with topHitLimit 9 in place of 4, which shows that an override may
    // differ in its values as long as keys, kinds and ranges fit. The 10 passed to replace is the
    // length of "<integer>4".
    const std::string biker = [&] {
        std::string b = bike;
        b.replace(b.find("<integer>4"), 10, "<integer>9");
        return b;
    }();
    // Only the first problem found is named. The empty dictionary lacks every section, yet the
    // message speaks of General; the file of -1 values breaks two ranges, yet only the one in
    // LevelGround is reported, ahead of Vehicles. Problems deeper down carry the full path, such
    // as Vehicles/bike/physics/damage/topHitLimit.
    const Case cases[] = {
        {"an empty dictionary", plist(""), "it has no section General", 3},
        {"a section of another kind", plist("<key>General</key><string>x</string>"),
         "its section General is a string, not a dictionary", 3},
        {"all integers -1",
         plist(sections("<key>kCpSpaceStepCount</key><integer>-1</integer>",
                        "<key>bike</key><dict><key>physics</key><dict><key>damage</key><dict>"
                        "<key>topHitLimit</key><integer>-1</integer></dict></dict>"
                        "<key>frames</key><array><string>a</string><string>b</string></array></dict>")),
         "LevelGround/kCpSpaceStepCount: -1 is outside 0 to 20", 3},
        {"a ranged value deeper down",
         plist(sections("<key>kCpSpaceStepCount</key><integer>5</integer>",
                        "<key>bike</key><dict><key>physics</key><dict><key>damage</key><dict>"
                        "<key>topHitLimit</key><integer>4000</integer></dict></dict>"
                        "<key>frames</key><array><string>a</string><string>b</string></array></dict>")),
         "Vehicles/bike/physics/damage/topHitLimit: 4000 is outside 0 to 1000", 3},
        {"a missing key", plist(sections("", bike)), "LevelGround/kCpSpaceStepCount is missing", 3},
        {"a key of another kind", plist(sections("<key>kCpSpaceStepCount</key><dict/>", bike)),
         "LevelGround/kCpSpaceStepCount is a dictionary where the game reads a number", 3},
        {"a short array",
         plist(sections("<key>kCpSpaceStepCount</key><integer>5</integer>",
                        "<key>bike</key><dict><key>physics</key><dict><key>damage</key><dict>"
                        "<key>topHitLimit</key><integer>4</integer></dict></dict>"
                        "<key>frames</key><array><string>a</string></array></dict>")),
         "Vehicles/bike/frames has 1 entries where the game reads 2", 3},
        {"a good override", plist(sections("<key>kCpSpaceStepCount</key><integer>5</integer>", biker)), "", 5},
        {"numbers as text are numbers", plist(sections("<key>kCpSpaceStepCount</key><string>6</string>", biker)), "",
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(doc("configuration.plist"), bytesOf(c.file));
        LogCapture log;
        ConfigSections loaded = loadConfigurationSections();
        EXPECT_EQ(cfgBounded(loaded[std::size_t(ConfigSection::LevelGround)], configrange::kCpSpaceStepCount), c.steps);
        // Every section is there, from whichever file was used.
        for (const auto& section : loaded) EXPECT_NE(section, nullptr);
        if (c.problem.empty()) {
            EXPECT_TRUE(log.lines().empty()) << testing::PrintToString(log.lines());
        } else {
            ASSERT_EQ(log.lines().size(), 1u) << testing::PrintToString(log.lines());
            EXPECT_EQ(log.lines()[0], "configuration: the documents folder's configuration.plist is not used (" +
                                          c.problem + "); the bundle's is");
        }
        // The check on its own, as a fuzzer calls it.
        PlistDictionary* shipped = host::readPlistDictionary(gametest::readAll(res("configuration.plist")));
        // The direct check must return the same words that the load puts in parentheses in its log
        // line, and an empty string for a file that can be used.
        EXPECT_EQ(configurationFileProblem(bytesOf(c.file), shipped), c.problem);
    }

    // The encrypted copy is checked alike.
    std::filesystem::remove(doc("configuration.plist"));
    // With the plain copy removed, the encrypted one is the only override left, so the line logged
    // below can only be about it. It decrypts to a well-formed empty dictionary, so it is refused
    // for its contents and not as unreadable.
    writeAll(doc("configuration.plist.aaa"), AES256EncryptWithKey(bytesOf(plist("")), product::kFileKey).value());
    {
        LogCapture log;
        ConfigSections loaded = loadConfigurationSections();
        EXPECT_EQ(cfgBounded(loaded[std::size_t(ConfigSection::LevelGround)], configrange::kCpSpaceStepCount), 3);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"configuration: the documents folder's configuration.plist.aaa "
                                                        "is not used (it has no section General); the bundle's is"});
    }

    // Without a bundle copy only the sections and ranges are checked.
    EXPECT_EQ(configurationProblem(PlistDictionary::dictionary(), nullptr), "it has no section General");
    EXPECT_EQ(configurationProblem(nullptr, nullptr), "it is not a dictionary");
    EXPECT_EQ(configurationFileProblem(bytesOf("not a plist"), nullptr), "it is not a property-list dictionary");
    // One byte over the cap, 4 x 1024 x 1024 = 4194304. Spaces are no property list either, so
    // getting the size as the reason shows that the length is checked before any parsing.
    EXPECT_EQ(configurationFileProblem(std::vector<uint8_t>(kMaxConfigurationBytes + 1, ' '), nullptr),
              "it is 4194305 bytes, over the 4194304-byte cap");
}

// A documents configuration nested 200,000 levels deep (within the 4 MiB
// cap), or nested half a million levels in tags named "array\0" (which
// libplist reads as arrays), plain or encrypted, is refused before any tree
// is built and set aside as damaged with its bytes, as every damaged
// documents file is: the bundle's is used, and no later launch meets it
// again.
TEST_F(Configuration, ADeeplyNestedDocumentsConfigurationIsSetAsideAndTheBundlesIsUsed)
{
    // 5 steps, not the shipped 3, so reading 5 later proves that the bundle's file was really
    // loaded and that the number is not just the fallback for a refused value.
    writeConfiguration("<key>LevelGround</key><dict><key>kCpSpaceStepCount</key><integer>5</integer></dict>");
    for (const StackDeepDocument& d : stackDeepDocuments()) {
        // The two forms live under different names. Running both shows that the nesting is also
        // caught once the text has been decrypted.
        for (const bool encrypted : {false, true}) {
            const std::string name = encrypted ? "configuration.plist.aaa" : "configuration.plist";
            SCOPED_TRACE(name + ": " + d.name);
            const std::vector<uint8_t> bytes =
                encrypted ? AES256EncryptWithKey(bytesOf(d.text), product::kFileKey).value() : bytesOf(d.text);
            // Guards the test's own input: a file over the cap would be refused for its size, and
            // the nesting would never be looked at. It measures the bytes as stored, so the
            // encrypted form has to fit as well.
            ASSERT_LE(bytes.size(), kMaxConfigurationBytes);
            writeAll(doc(name), bytes);
            LogCapture log;
            ConfigSections loaded = loadConfigurationSections();
            EXPECT_EQ(cfgBounded(loaded[std::size_t(ConfigSection::LevelGround)], configrange::kCpSpaceStepCount), 5);
            EXPECT_TRUE(log.contains(d.reason)) << testing::PrintToString(log.lines());
            EXPECT_FALSE(EncryptedFileManager::doesFileExistInDocuments(name));
            // The end of the new name after ".damaged-" is not fixed here, so the test takes the
            // name from the folder listing. Exactly one entry means that the original is gone and
            // nothing else was left behind.
            const std::vector<std::string> names = gametest::namesIn(docs);
            ASSERT_EQ(names.size(), 1u) << testing::PrintToString(names);
            EXPECT_EQ(names[0].rfind(name + ".damaged-", 0), 0u) << names[0];
            // Compared with the bytes as they were written, so the kept file of an encrypted copy
            // must still be the encrypted one and not its decrypted text.
            EXPECT_EQ(gametest::readAll(doc(names[0])), bytes);
            EXPECT_TRUE(log.contains("file store: " + name + " is damaged; kept as " + names[0]))
                << testing::PrintToString(log.lines());
            // Empties the folder for the next pass, which again expects to find a single file.
            std::filesystem::remove(doc(names[0]));
        }
    }
}

}  // namespace
