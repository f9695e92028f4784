/*
 * Checks which script file a LevelBuilder reads for the selected terrain and level, and which
 * tracks LevelBuilder::canRaceTrack lets through. The tests write plain or encrypted scripts into
 * the documents and bundle folders, set the selection through SelectLevelNode's static calls, and
 * then build. Most scripts hold a single point with a dx of its own, so the first script vertex
 * tells which file was read. A second fixture launches the app first, because ground types are
 * looked up in the launched game's data.
 */
#include "AppDelegateSupport.h"
#include "../game/GameTestSupport.h"
#include "EncryptedFileManager.h"
#include "LevelTestSupport.h"
#include "NSDataEncryptionAES.h"
#include "ProductSettings.h"
#include "SelectLevelNode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// The selected terrain and level are static state that outlives a test. They are reset on both
// sides, so that a selection made here neither depends on an earlier test nor reaches a later one.
class LevelBuilderFiles : public gametest::FilesFixture {
protected:
    void SetUp() override
    {
        gametest::FilesFixture::SetUp();
        SelectLevelNode::resetSelectionForTesting();
    }
    void TearDown() override
    {
        SelectLevelNode::resetSelectionForTesting();
        gametest::FilesFixture::TearDown();
    }
    void encryptedTo(const std::string& path, const std::string& text)
    {
        // The key has to be the one the game's loader decrypts with, or the file would count as
        // unreadable and the search would go on to the next place.
        auto bytes = AES256EncryptWithKey(gametest::bytesOf(text), product::kFileKey);
        ASSERT_TRUE(bytes);
        gametest::writeAll(path, *bytes);
    }
    // The x of the first point a race build of the selected track adds after
    // the start platform (its last point is at x 30550).
    float firstScriptStep()
    {
        // Each track point is stored as two vertices and the start platform has 132 points, so
        // vertex 2 * 132 = 264 is the upper vertex of the first point after it. With "point,100,0"
        // its x is 30650 and the result is 100. Without a script that vertex belongs to the finish
        // platform, which gives 2000.
        RefPtr<LevelVertices> store = LevelVertices::node<LevelVertices>();
        RefPtr<LevelBuilder> builder = autoreleased(new LevelBuilder);
        EXPECT_TRUE(builder->initGameLevelWithLevelVertices(store.get(), nullptr));
        EXPECT_FALSE(builder->isOnlyCreatingMap());
        return store->physicsVerts()[2 * 132].x - 30550;
    }
};

TEST_F(LevelBuilderFiles, TheFirstOfTheFourPlacesWins)
{
    // The values are bits, so one number says which of the four files exist. The trace prints that
    // number: 15, 14, 12, 8 and 0 for the rows below, each dropping the place that won before.
    enum Place { DocumentsPlain = 1, DocumentsEncrypted = 2, BundlePlain = 4, BundleEncrypted = 8 };
    const struct {
        int present;
        float step;  // which file was read: its point's dx
    } cases[] = {
        {DocumentsPlain | DocumentsEncrypted | BundlePlain | BundleEncrypted, 100},
        {DocumentsEncrypted | BundlePlain | BundleEncrypted, 200},
        {BundlePlain | BundleEncrypted, 300},
        {BundleEncrypted, 400},
        {0, 2000},  // no script: the finish platform's first step
    };
    SelectLevelNode::setTerrain(1);
    SelectLevelNode::setLevel(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.present);
        // Both folders are emptied for each row, since a file left from the row before would win
        // over the place under test.
        std::filesystem::remove_all(docs);
        std::filesystem::remove_all(bundle);
        std::filesystem::create_directories(docs);
        std::filesystem::create_directories(bundle);
        if (c.present & DocumentsPlain)
            gametest::writeAll(doc("1_4"), gametest::bytesOf("point,100,0"));
        if (c.present & DocumentsEncrypted)
            encryptedTo(aaa("1_4"), "point,200,0");
        if (c.present & BundlePlain)
            gametest::writeAll(res("1_4"), gametest::bytesOf("point,300,0"));
        if (c.present & BundleEncrypted)
            encryptedTo(res("1_4.aaa"), "point,400,0");
        EXPECT_EQ(firstScriptStep(), c.step);
    }
}

TEST_F(LevelBuilderFiles, FileNameFollowsTheSelection)
{
    // Levels from 100 up stand for the received track: the name becomes tmp_0 whatever the
    // terrain, and asking for it lowers the selected level by 100, as in 107 to 7. Level 99 is the
    // last that names its own file.
    const struct {
        unsigned terrain, level;
        const char* name;
        unsigned levelAfter;
    } cases[] = {
        {0, 0, "0_0", 0}, {1, 4, "1_4", 4}, {3, 9, "3_9", 9}, {2, 99, "2_99", 99}, {1, 100, "tmp_0", 0},
        {3, 107, "tmp_0", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectLevelNode::setTerrain(c.terrain);
        SelectLevelNode::setLevel(c.level);
        // A new builder for each row, because one that has switched to the received track stays
        // with it.
        RefPtr<LevelBuilder> builder = autoreleased(new LevelBuilder);
        EXPECT_EQ(builder->levelScriptFileName(), c.name);
        EXPECT_EQ(SelectLevelNode::getLevelNumber(), c.levelAfter);
        EXPECT_EQ(builder->loadTempTrackFile(), std::string(c.name) == "tmp_0");
    }

    // Once a builder reads the received track it keeps reading it.
    SelectLevelNode::setLevel(102);
    // The first call lowers the level from 102 to 2. A second look at the selection alone would
    // then give "3_2", so the builder has to remember its choice, and it must not lower the level
    // twice.
    RefPtr<LevelBuilder> builder = autoreleased(new LevelBuilder);
    EXPECT_EQ(builder->levelScriptFileName(), "tmp_0");
    EXPECT_EQ(builder->levelScriptFileName(), "tmp_0");
    EXPECT_EQ(SelectLevelNode::getLevelNumber(), 2u);
}

TEST_F(LevelBuilderFiles, ReceivedTrackIsReadFromTmp0)
{
    // As the two-player session stores it: encrypted in the "aaa" folder.
    ASSERT_TRUE(EncryptedFileManager::writeStringToEncryptedFile("point,250,0", "tmp_0"));
    // A decoy under the name the selection has after 100 is taken off: reading it would give a
    // step of 300 instead of 250.
    gametest::writeAll(res("2_3"), gametest::bytesOf("point,300,0"));
    SelectLevelNode::setTerrain(2);
    SelectLevelNode::setLevel(103);
    EXPECT_EQ(firstScriptStep(), 250);
    EXPECT_EQ(SelectLevelNode::getLevelNumber(), 3u);
}

TEST_F(LevelBuilderFiles, MapBuildMarksDots)
{
    gametest::writeAll(res("0_0"), gametest::bytesOf("point,100,0\ndot\ntrees,100"));
    RefPtr<LevelVertices> store = LevelVertices::node<LevelVertices>();
    RefPtr<LevelBuilder> builder = autoreleased(new LevelBuilder);
    ASSERT_TRUE(builder->initTrackSelectionMapWithLevelVertices(store.get(), nullptr));
    EXPECT_TRUE(builder->isOnlyCreatingMap());
    // Vertex 264 is the upper vertex of the script's only point, the one "dot" marks. The trees
    // line leaves no tree in a map build. The 2081 ground cover vertices are two more than the
    // 2079 of an empty script, for one more track point.
    EXPECT_EQ(store->physicsVertType()[2 * 132], LevelVertices::kMapMarker);
    EXPECT_EQ(store->totalTrees(), 0u);
    EXPECT_EQ(store->groundCoverVertsCount(), 2081u);
}

TEST_F(LevelBuilderFiles, OversizedFileGivesThePlatformsAndOneLogLine)
{
    // 2 * 1024 * 1024 is the 2097152 the log line must quote. No selection is made, so the reset
    // in SetUp has to leave terrain 0 and level 0 selected. The step of 2000 is that of a level
    // without a script.
    gametest::writeAll(doc("0_0"), std::vector<uint8_t>(2 * 1024 * 1024, '\n'));
    LogCapture log;
    EXPECT_EQ(firstScriptStep(), 2000);
    // The file store refuses it before the reader sees it, and moves it aside.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("0_0 is 2097152 bytes, over the"), std::string::npos) << log.lines()[0];
}

// A track is raced only when it reads, makes a track and stands on a ground
// the game can draw: one that does not decrypt, is over the cap or holds no
// track line would be a race on the two platforms alone, one on a ground
// type without pictures a world without ground.
// The ground types and their pictures come with the launched game's
// configuration and bundle.
class RaceableTrack : public apptest::AppFixture {
protected:
    void SetUp() override
    {
        apptest::AppFixture::SetUp();
        launch();
    }
};

TEST_F(RaceableTrack, OnlyATrackThatReadsMakesATrackAndHasAGroundCanBeRaced)
{
    const auto garbage = std::vector<uint8_t>(64, 0x5A);
    // Each row writes its own 3_4, or none, and gives the verdict and a part of the reason text.
    // An empty part is found in any text, so the rows that can be raced put no condition on the
    // reason.
    const struct {
        const char* what;
        std::function<void()> make;
        bool raceable;
        const char* reason;
    } cases[] = {
        {"a saved slot",
         [&] { ASSERT_TRUE(EncryptedFileManager::writeStringToEncryptedFile("levelGroundType,dirt\npoint,100,0", "3_4")); },
         true, ""},
        {"each shipped ground type, named on a later line",
         [&] {
             // The next row shows that lava alone is refused, so the first ground type in a script
             // does not decide when later lines name others.
             ASSERT_TRUE(EncryptedFileManager::writeStringToEncryptedFile(
                 "levelGroundType,lava\npoint,100,0\nlevelGroundType,grass\nlevelGroundType,snow", "3_4"));
         },
         true, ""},
        {"a ground type without pictures",
         [&] { ASSERT_TRUE(EncryptedFileManager::writeStringToEncryptedFile("levelGroundType,lava\npoint,100,0", "3_4")); },
         false, "no pictures for its ground type \"lava\""},
        {"no ground type",
         [&] { ASSERT_TRUE(EncryptedFileManager::writeStringToEncryptedFile("point,100,0", "3_4")); }, false,
         "names no ground type"},
        {"an empty ground type",
         [&] { ASSERT_TRUE(EncryptedFileManager::writeStringToEncryptedFile("levelGroundType,\npoint,100,0", "3_4")); },
         false, "names no ground type"},
        {"no file", [] {}, false, "missing or does not decrypt"},
        {"bytes that do not decrypt", [&] { gametest::writeAll(aaa("3_4"), garbage); }, false,
         "missing or does not decrypt"},
        {"a header and nothing else",
         [&] { ASSERT_TRUE(EncryptedFileManager::writeStringToEncryptedFile("levelGroundType,dirt\nbgImage1,", "3_4")); },
         false, "no line of it makes a track"},
        {"only refused lines",
         [&] { ASSERT_TRUE(EncryptedFileManager::writeStringToEncryptedFile("point,-5,0\npoint,nan,1", "3_4")); }, false,
         "no line of it makes a track"},
        // The file store moves a file over its cap aside unread.
        {"over the size cap",
         [&] { gametest::writeAll(doc("3_4"), std::vector<uint8_t>(LevelScriptLimits::kMaxScriptBytes + 1, '\n')); },
         false, "missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the 3_4 of the row before, which would otherwise answer for the "no file" row.
        std::filesystem::remove_all(docs);
        std::filesystem::create_directories(docs);
        c.make();
        std::string reason;
        EXPECT_EQ(LevelBuilder::canRaceTrack("3_4", reason), c.raceable);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    // The received track is read from where the session stores it.
    std::filesystem::remove_all(docs);
    std::filesystem::create_directories(docs);
    std::string reason;
    // With the documents emptied there is no tmp_0 yet, so the verdict below can only come from
    // the file written in between. Its 20 hill segments add 19 points, which is enough to count as
    // a track.
    EXPECT_FALSE(LevelBuilder::canRaceTrack("tmp_0", reason));
    ASSERT_TRUE(EncryptedFileManager::writeStringToEncryptedFile(
        "levelGroundType,canyon\nhillSegments,20,0,1~1,1~1,1~1,1~1,1~1,1~1,1~1,1~1", "tmp_0"));
    EXPECT_TRUE(LevelBuilder::canRaceTrack("tmp_0", reason));
}

TEST_F(LevelBuilderFiles, NoStoreNoBuild)
{
    RefPtr<LevelBuilder> builder = autoreleased(new LevelBuilder);
    // Without a store there is nowhere to put vertices, and the build has to report false instead
    // of using the null pointer.
    EXPECT_FALSE(builder->initGameLevelWithLevelVertices(nullptr, nullptr));
}

TEST_F(LevelBuilderFiles, GeneratorEncryptsTheTracksAndConfiguration)
{
    gametest::writeAll(doc("0_3"), gametest::bytesOf("point,100,0\n"));
    gametest::writeAll(doc("2_9"), gametest::bytesOf("crevas,600,0,200\n"));
    gametest::writeAll(doc("configuration.plist"), gametest::bytesOf("<plist><dict/></plist>"));
    RefPtr<LevelBuilder> builder = autoreleased(new LevelBuilder);
    ASSERT_TRUE(builder->initToOnlyGenerateEncryptedLevelScripts());
    // The generator reads the plain files in the documents folder and writes each to "aaa" under
    // its full name plus ".aaa", so configuration.plist keeps its own extension too. The whole
    // listing is compared, so an extra file would fail as well.
    EXPECT_EQ(gametest::namesIn(docs + "/aaa"),
              (std::vector<std::string>{"0_3.aaa", "2_9.aaa", "configuration.plist.aaa"}));
    // The loader takes the plain name and has to return the text unchanged, final newline
    // included.
    EXPECT_EQ(EncryptedFileManager::loadEncryptedFileFromDocumentsWithFileName("2_9"), "crevas,600,0,200\n");
    EXPECT_EQ(EncryptedFileManager::loadEncryptedFileFromDocumentsWithFileName("configuration.plist"),
              "<plist><dict/></plist>");
}

}  // namespace
