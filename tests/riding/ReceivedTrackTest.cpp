// A custom track sent by the other player, as heavy as its message cap
// allows (16,800 one-field sign lines), arrives the way a race choice does
// and is raced: its race scene is built, with no more signs than one sprite
// batch addresses (before, the batch's growth past them stopped the game).

#include "RideTestSupport.h"

#include "EncryptedFileManager.h"
#include "LevelManagement/LevelStaticObjects.h"
#include "LevelManagement/LevelVertices.h"
#include "Log.h"
#include "PeerPacket.h"
#include "Support/TolvaneSpriteBatchNode.h"
#include "TolvaneGameKitManager.h"
#include "host/BinaryPlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ridetest::RideFixture;

// Takes the race choice but leaves the loading scene to the test.
class JoiningManager : public TolvaneGameKitManager {
public:
    int loads = 0;
    void loadRaceScene() override { ++loads; }
};

class ReceivedTrack : public RideFixture {};

TEST_F(ReceivedTrack, SixteenThousandSignLinesAreRacedWithinOneBatch)
{
    // A saved custom track's header, then one-field sign lines after a
    // straight: as many as the message takes.
    std::string text = LevelStaticObjects::customTrackHeader() + "\npoint,2000,0\n";
    constexpr int kSigns = 16800;
    for (int i = 0; i < kSigns; ++i) text += "sign,1,0,0,1,1\n";
    text += "point,2000,0";
    ASSERT_TRUE(EncryptedFileManager::writeStringToEncryptedFile(text, "3_4"));
    const std::optional<std::vector<uint8_t>> track = EncryptedFileManager::readDataFromFile("3_4");
    ASSERT_TRUE(track);
    PlistDictionary* choice = PlistDictionary::dictionary();
    choice->setInteger(3, "terrainNumber");
    choice->setInteger(4, "levelNumber");
    choice->setData(*track, "levelConfigFile");
    // The message as a binary property list, which the reader takes too: the
    // track's bytes go in as they are, not as base64 text, so the most a
    // message carries is a quarter larger.
    const std::vector<uint8_t> payload = binaryPlistFromXML(*EncryptedFileManager::dictionaryToData(choice));
    ASSERT_LE(payload.size(), peerpacket::kMaxCustomTrackPayload);
    std::vector<uint8_t> packet(TolvaneGameKitManager::kHeaderSize);
    packet.insert(packet.end(), payload.begin(), payload.end());
    peerpacket::writeHeader(packet.data(), payload.data(), payload.size(), peerpacket::kGetReadyToStartCustomRace);
    EncryptedFileManager::deleteFileFromAAAFolder("3_4");

    RefPtr<JoiningManager> manager = made<JoiningManager>([](JoiningManager* m) { return m->init(); });
    app->setTolvaneGameKitManager(manager);
    manager->setIsMultiPlayerActive(true);
    manager->setIsJoiningGame(true);
    manager->setChallengerPeerID("7");
    manager->receiveData(packet.data(), packet.size(), "7", nullptr);
    ASSERT_EQ(manager->loads, 1);
    ASSERT_EQ(SelectLevelNode::getLevelNumber(), 104u);

    LogCapture log;
    ASSERT_NE(buildRace(), nullptr);
    EXPECT_TRUE(log.contains("placements would pass their budget"));
    LevelContainer* level = game->levelContainer();
    PlistArray* signs = level->levelVertices()->signLocations();
    ASSERT_NE(signs, nullptr);
    EXPECT_GT(signs->count(), 10000u);
    EXPECT_LT(signs->count(), std::size_t{kSigns});
    TolvaneSpriteBatchNode* equipment = level->levelStaticObjects()->batchSpriteTrackEquipment();
    ASSERT_NE(equipment, nullptr);
    EXPECT_LE(equipment->textureAtlas()->totalQuads(), kCCTextureAtlasMaxQuads);
    EXPECT_FALSE(log.contains("sprite not added"));
    frame(1.0f / 60, 3);
}

}  // namespace
