// The replayed vehicle's wheel spray and shadow: what spray() and shadow()
// say, drawn by the same emitter and outline as the player's, laid in the
// level beside it.

#include "CharacterShadowGL.h"
#include "ComputerVehicleLayer.h"
#include "GameNode.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "WheelParticleEmitter.h"

// The emitter is made on the first call that finds a level, then kept; later calls just copy
// spray_ into it.
void ComputerVehicleLayer::sprayChanged()
{
    LevelContainer* level = game() ? game()->levelContainer() : nullptr;
    if (!sprayEmitter_) {
        // sprayEmitter_ stays null here, so the next change tries again.
        if (!level) return;
        sprayEmitter_ = WheelParticleEmitter::emitterWithPosition(spray_.position);
        if (!sprayEmitter_) return;
        level->addChild(sprayEmitter_.get(), 10);
        sprayEmitter_->resetSystem();
    }
    sprayEmitter_->setPosition(spray_.position);
    sprayEmitter_->setVertexZ(spray_.zVertex);
    // A stopped spray keeps its emitter at rate 0, so no new particles start; visibility is set
    // separately.
    sprayEmitter_->setEmissionRate(spray_.running ? spray_.rate : 0);
    sprayEmitter_->setAngle(spray_.angle);
    sprayEmitter_->setVisible(spray_.visible);
}

void ComputerVehicleLayer::shadowChanged()
{
    LevelContainer* level = game() ? game()->levelContainer() : nullptr;
    if (!shadowNode_) {
        LevelDynamicObjects* objects = level ? level->levelDynamicObjects() : nullptr;
        if (!objects) return;
        shadowNode_ = CharacterShadowGL::node<CharacterShadowGL>();
        if (!shadowNode_) return;
        // The negative z puts the shadow beneath siblings at 0 or above.
        objects->addChild(shadowNode_.get(), -5);
        // The outline takes its scale here, once, when the node is made; later calls update just
        // visibility and position.
        shadowNode_->loadShadowVertsWithFileName("shadow", shadow_.scale);
    }
    shadowNode_->setVisible(shadow_.visible);
    shadowNode_->updateShadowPosition(ccVertex3F{shadow_.position.x, shadow_.position.y, shadow_.zVertex});
}
