#pragma once

#include "CCNode.h"
#include "CCSprite.h"
#include "CGGeometry.h"
#include "RefPtr.h"
#include "ccTypes.h"

#include <cstdint>
#include <string>

// The shapes of a progress timer and the way they grow with the percentage.
enum : int {
    kCCProgressTimerTypeRadialCCW = 0,        // pie from the top, counter-clockwise
    kCCProgressTimerTypeRadialCW = 1,         // pie from the top, clockwise
    kCCProgressTimerTypeHorizontalBarLR = 2,  // from the left edge to the right
    kCCProgressTimerTypeHorizontalBarRL = 3,  // from the right edge to the left
    kCCProgressTimerTypeVerticalBarBT = 4,    // from the bottom edge up
    kCCProgressTimerTypeVerticalBarTB = 5,    // from the top edge down
};

// Shows part of a sprite's image by a percentage: a pie slice sweeping round
// the anchor point or a rectangle growing from one edge. The timer builds its
// own vertices from the sprite's texture and draws them itself; the sprite is
// never part of the scene. The vertices are built lazily, by the first change
// of the percentage after the timer was made or its type or sprite changed.
class CCProgressTimer : public CCNode {
public:
    CCProgressTimer() = default;
    ~CCProgressTimer() override;

    // Held by the release pool; nullptr when the image cannot be loaded.
    template <std::derived_from<CCProgressTimer> T>
    static T* progressWithFile(const std::string& filename)
    {
        return made<T>([&](T* p) { return p->initWithFile(filename); });
    }
    template <std::derived_from<CCProgressTimer> T>
    static T* progressWithTexture(CCTexture2D* texture)
    {
        return made<T>([&](T* p) { return p->initWithTexture(texture); });
    }

    bool initWithFile(const std::string& filename);
    bool initWithTexture(CCTexture2D* texture);

    float percentage() const { return percentage_; }
    // Clamped to 0..100; the same value again changes nothing.
    void setPercentage(float percentage);
    CCSprite* sprite() const { return sprite_; }
    void setSprite(CCSprite* sprite);
    int type() const { return type_; }
    void setType(int type);

    void draw() override;

    // The geometry as built (nullptr and 0 while there is none).
    int vertexDataCount() const { return vertexDataCount_; }
    const ccV2F_C4F_T2F* vertexData() const { return vertexData_; }

protected:
    ccVertex2F vertexFromTexCoord(CGPoint texCoord) const;
    void updateColor();
    void updateProgress();
    void updateRadial();
    void updateBar();
    CGPoint boundaryTexCoord(int8_t index) const;

private:
    void discardVertexData();
    void allocateVertexData(int count);
    // Mirrors a texture coordinate as the sprite's flip flags ask.
    ccTex2F mirrored(CGPoint texCoord) const;
    void setVertex(int index, CGPoint texCoord);

    int type_ = kCCProgressTimerTypeRadialCCW;
    float percentage_ = 0;
    RefPtr<CCSprite> sprite_;
    int vertexDataCount_ = 0;
    ccV2F_C4F_T2F* vertexData_ = nullptr;  // owned
};
