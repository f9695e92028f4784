/*
 * Checks the track choice that SelectLevelNode keeps in static state: its launch values, when a
 * next level exists for a level and a count, and that the setters store what they are given. That
 * state outlives a test, so the fixture resets it before and after each one.
 */
#include "SelectLevelNode.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

class TrackSelection : public ::testing::Test {
protected:
    void SetUp() override { SelectLevelNode::resetSelectionForTesting(); }
    void TearDown() override { SelectLevelNode::resetSelectionForTesting(); }
};

TEST_F(TrackSelection, StartsAtTheLaunchValues)
{
    EXPECT_EQ(SelectLevelNode::getLevelNumber(), 0u);
    EXPECT_EQ(SelectLevelNode::getTerrainNumber(), 0u);
    EXPECT_EQ(SelectLevelNode::getVehicleNumber(), 1u);
    EXPECT_FALSE(SelectLevelNode::isAnotherLevelAvailable());
}

TEST_F(TrackSelection, AnotherLevelIsAvailableBelowTheCount)
{
    struct Case {
        unsigned level, count;
        bool available;
    } cases[] = {
        {9, 10, false}, {8, 10, true}, {0, 0, false}, {0, 1, false}, {0, 2, true},
        {10, 10, false}, {UINT_MAX, 10, false},  // level + 1 wraps in 32 bits; still no next track
    };
    // Levels count from 0, so of 10 levels the last is 9: level 8 still has a next one and level 9
    // has none.
    for (const auto& c : cases) {
        SelectLevelNode::setLevel(c.level);
        SelectLevelNode::setCountOfLevels(c.count);
        EXPECT_EQ(SelectLevelNode::isAnotherLevelAvailable(), c.available) << c.level << " of " << c.count;
    }
}

TEST_F(TrackSelection, ValuesAreStoredAsGivenAndTheLevelAdvances)
{
    SelectLevelNode::setTerrain(3);
    SelectLevelNode::setVehicle(2);
    SelectLevelNode::setLevel(104);  // a received peer track
    SelectLevelNode::setCountOfTerrains(7);  // changes nothing
    EXPECT_EQ(SelectLevelNode::getTerrainNumber(), 3u);
    EXPECT_EQ(SelectLevelNode::getVehicleNumber(), 2u);
    EXPECT_EQ(SelectLevelNode::getLevelNumber(), 104u);
    // Taking 100 off the stored 104 gives level 4; the increment makes it 5, still below the last
    // index, 9, so another level is available.
    SelectLevelNode::setLevel(SelectLevelNode::getLevelNumber() - 100);
    SelectLevelNode::setCountOfLevels(10);
    SelectLevelNode::incrementCurrentLevel();
    EXPECT_EQ(SelectLevelNode::getLevelNumber(), 5u);
    EXPECT_TRUE(SelectLevelNode::isAnotherLevelAvailable());
}

}  // namespace
