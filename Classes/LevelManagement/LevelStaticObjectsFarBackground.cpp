// LevelStaticObjects: the far background gradient.

#include "BackgroundFar.h"
#include "GameConfiguration.h"
#include "LevelContainer.h"
#include "LevelStaticObjects.h"
#include "LevelVertices.h"

namespace {

// Builds a colour gradient from the "background" and "gradient" entries of the track's ground type
// and hangs it in the level container, behind children with a z order above -51.
ccColor4B colorOf(PlistDictionary* gradient, const std::string& prefix)
{
    // The cast keeps the low eight bits, so a configured 300 would become 44.
    auto byte = [&](const char* c) { return GLubyte(cfgUnsigned(gradient, prefix + c)); };
    return ccc4(byte("_r"), byte("_g"), byte("_b"), byte("_a"));
}

}  // namespace

void LevelStaticObjects::addFarBackgroundGradientLayer()
{
    PlistDictionary* groundType = levelVertices_ ? cfgDict(levelGroundTypes_, levelVertices_->groundType()) : nullptr;
    PlistDictionary* gradient = cfgDict(cfgDict(groundType, "background"), "gradient");
    const float width = cfgFloat(gradient, "gradientWidth");
    const float height = cfgFloat(gradient, "gradientHeight");
    const float vertexZ = cfgFloat(gradient, "gradientVertexZ");
    BackgroundFar* layer = BackgroundFar::layerWithRect(CGRectMake(0, 0, width, height), colorOf(gradient, "topColor"),
                                                        colorOf(gradient, "bottomColor"));
    // Without a container the layer is dropped before its depth is set.
    if (!layer || !levelContainer_) return;
    levelContainer_->addChild(layer, -51);
    layer->setVertexZ(vertexZ);
}
