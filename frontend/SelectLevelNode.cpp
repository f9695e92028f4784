#include "SelectLevelNode.h"

namespace {

struct Selection {
    unsigned level = 0;
    unsigned terrain = 0;
    unsigned vehicle = 1;
    unsigned countOfLevels = 0;
};
Selection gSelection;

}  // namespace

void SelectLevelNode::setLevel(unsigned level) { gSelection.level = level; }
unsigned SelectLevelNode::getLevelNumber() { return gSelection.level; }
void SelectLevelNode::setTerrain(unsigned terrain) { gSelection.terrain = terrain; }
unsigned SelectLevelNode::getTerrainNumber() { return gSelection.terrain; }
void SelectLevelNode::setVehicle(unsigned vehicle) { gSelection.vehicle = vehicle; }
unsigned SelectLevelNode::getVehicleNumber() { return gSelection.vehicle; }
void SelectLevelNode::setCountOfLevels(unsigned count) { gSelection.countOfLevels = count; }
void SelectLevelNode::setCountOfTerrains(unsigned) {}
void SelectLevelNode::incrementCurrentLevel() { ++gSelection.level; }

bool SelectLevelNode::isAnotherLevelAvailable()
{
    // Compared in 64 bits: level + 1 must not wrap to 0 and pass.
    return uint64_t(gSelection.level) + 1 < gSelection.countOfLevels;
}

void SelectLevelNode::resetSelectionForTesting() { gSelection = Selection{}; }
