// Signs standing on the back terrain layer, the list of track sprites, and
// the tree and flat-sign methods nothing in the game calls.

#include "LevelStaticObjects.h"

#include "CCArray.h"
#include "CCLabelBMFont.h"
#include "CCSpriteFrameCache.h"
#include "ContentScaleFactor.h"
#include "EncryptedFileManager.h"
#include "GameConfiguration.h"
#include "LevelContainer.h"
#include "LevelVertices.h"
#include "Log.h"
#include "SignSpacing.h"
#include <algorithm>
#include "TolvaneSpriteBatchNode.h"

#include <cmath>

void LevelStaticObjects::initCountOfSpriteTypes()
{
    signCount_ = 0;
    RefPtr<PlistDictionary> sheet = EncryptedFileManager::loadPlist("trackEquipment.plist");
    PlistDictionary* frames = cfgDict(sheet, "frames");
    if (!frames) return;
    for (const std::string& key : frames->allKeys())
        if (key.find("sign") != std::string::npos) ++signCount_;
}

void LevelStaticObjects::addSpriteToTrackSpriteArray(CCNode* sprite)
{
    if (!sprite) return;
    if (!levelStaticSprites_) levelStaticSprites_ = CCArray::arrayWithCapacity<CCArray>(1000);
    levelStaticSprites_->addObject(sprite);
}

void LevelStaticObjects::add3DSignsToVertPlane(const LevelMeshVertex* V, std::uint32_t n)
{
    PlistArray* places = levelVertices_ ? levelVertices_->signLocations() : nullptr;
    if (signCount_ == 0 || !places || !V) return;
    // The last column that has a bottom vertex: no sign stands beyond it.
    const std::uint32_t last = n >= 2 ? n - 2 : 0;
    // The first vertex from 1 on at or right of the sign. The plane runs
    // left to right, so it is found by halving; were it ever out of order
    // (or not a number), by the walk from the left.
    bool ordered = true;
    for (std::uint32_t i = 1; ordered && i < last; ++i) ordered = V[i].x <= V[i + 1].x;
    // The signs standing so far, along the road: a sign that would cover
    // one of them moves on until it does not (the shipped tracks' signs
    // stand clear as placed; a player's own track places its signs by
    // chance, the first one maybe just after the start sign).
    std::vector<signspacing::Span> standing;
    for (std::size_t s = 0; s < places->count(); ++s) {
        PlistDictionary* place = places->dictionaryAtIndex(s);
        const std::string frame = stringWithFormat("sign%u.png", cfgUnsigned(place, "signNumber"));
        CCSpriteFrame* picture = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frame);
        const float placed = cfgFloat(place, "x") + cfgFloat(place, "xOffset");
        const float scaleX = cfgFloat(place, "scaleX") * 1.5f, zVertex = cfgFloat(place, "zVertex");
        signspacing::Span span{placed,
                               picture ? picture->originalSizeInPixels().width / ccContentScaleFactor() *
                                             std::fabs(scaleX)
                                       : 0.0f,
                               zVertex};
        span.x = signspacing::clearX(standing, span);
        const float target = span.x;
        if (target != placed)
            CCLog("level: sign %s at x %.0f would cover the one before it; moved on to x %.0f", frame.c_str(), placed,
                  target);
        std::uint32_t q = 1;
        if (ordered && last >= 1)
            q = static_cast<std::uint32_t>(
                std::lower_bound(V + 1, V + last + 1, target,
                                 [](const LevelMeshVertex& v, float x) { return v.x < x; }) -
                V);
        else
            while (q <= last && V[q].x < target) ++q;
        if (n < 3 || q > last) {
            CCLog("level: sign %s at x %.0f is beyond the track; left out", frame.c_str(), target);
            continue;
        }
        if (!picture) {
            CCLog("level: sign frame %s is missing; sign left out", frame.c_str());
            continue;
        }
        // "zVertex" units deep into the sloping layer, down its column. The
        // back hills keep only some of their columns: between two, the sign
        // stands where it is placed, on the column the two span there.
        LevelMeshVertex top = V[q], bottom = V[q + 1];
        if (q >= 2 && V[q - 2].x < target && target < top.x) {
            const float t = (target - V[q - 2].x) / (top.x - V[q - 2].x);
            auto lerp = [t](const LevelMeshVertex& a, const LevelMeshVertex& b) {
                LevelMeshVertex v = a;
                v.x = a.x + (b.x - a.x) * t;
                v.y = a.y + (b.y - a.y) * t;
                v.z = a.z + (b.z - a.z) * t;
                return v;
            };
            top = lerp(V[q - 2], top);
            bottom = lerp(V[q - 1], bottom);
        }
        standing.push_back({top.x, span.width, zVertex});
        const float dz = bottom.z - top.z;
        const float Y = dz != 0 ? top.y + zVertex * (bottom.y - top.y) / dz : top.y;
        const std::string t1 = cfgString(place, "text1"), t2 = cfgString(place, "text2"),
                          t3 = cfgString(place, "text3");
        add3DSign(frame, {top.x, Y, top.z + zVertex},
                  CGPointMake(scaleX, cfgFloat(place, "scaleY") * 1.5f),
                  place->hasKey("text1") ? &t1 : nullptr, place->hasKey("text2") ? &t2 : nullptr,
                  place->hasKey("text3") ? &t3 : nullptr);
    }
}

void LevelStaticObjects::add3DSign(const std::string& frameName, Vec3 at, CGPoint scale, const std::string* text1,
                                   const std::string* text2, const std::string* text3)
{
    CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frameName);
    TolvaneSprite* sign = frame ? TolvaneSprite::spriteWithSpriteFrame<TolvaneSprite>(frame) : nullptr;
    if (!sign) return;
    sign->setAnchorPoint(CGPointMake(0.5f, 0));
    sign->setPosition(CGPointMake(at.x, at.y - 5));
    sign->setVertexZ(at.z);
    sign->setScaleX(scale.x);
    sign->setScaleY(scale.y);
    addSpriteToTrackSpriteArray(sign);
    // Line 1 large and white on the header, lines 2 and 3 smaller and black.
    struct Line {
        const std::string* text;
        float scale, height;
        bool black;
    };
    const CGPoint p = sign->position();
    const float h = sign->contentSize().height * sign->scaleY();
    for (const Line& line : {Line{text1, 1.0625f, 0.7f, false}, Line{text2, 0.875f, 0.5f, true},
                             Line{text3, 0.875f, 0.35f, true}}) {
        if (!line.text || !levelContainer_) continue;
        CCLabelBMFont* label = CCLabelBMFont::labelWithString<CCLabelBMFont>(*line.text, "chalkboard.fnt");
        if (!label) continue;
        label->setAnchorPoint(CGPointMake(0.5f, 0.5f));
        label->setScale(sign->scaleX() * line.scale);
        label->setPosition(CGPointMake(p.x, p.y + h * line.height));
        label->setVertexZ(at.z + 4);
        if (line.black) label->setColor(ccc3(0, 0, 0));
        levelContainer_->addChild(label);
    }
    if (batchSpriteTrackEquipment_ && frame->texture() == batchSpriteTrackEquipment_->texture())
        batchSpriteTrackEquipment_->addChild(sign, -1);
    else if (levelContainer_)
        levelContainer_->addChild(sign, -1);
}

void LevelStaticObjects::add3DTree(const std::string& frameName, Vec3 at, bool shouldScale)
{
    CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frameName);
    TolvaneSprite* tree = frame ? TolvaneSprite::spriteWithSpriteFrame<TolvaneSprite>(frame) : nullptr;
    if (!tree) return;
    tree->setAnchorPoint(CGPointMake(0.5f, 0));
    // A gentle wobble of sizes along the track (no list of evenly scaled
    // frames is ever made).
    if (shouldScale) {
        spriteScale_ += 0.2f;
        const float s = spriteScale_;
        tree->setScale(std::fabs(-0.6f * std::cos(s / 5) + std::sin(s) - 0.2f * std::cos(s / 2)) * 1.5f + 2.8f);
    }
    tree->setPosition(CGPointMake(at.x, at.y - 5));
    tree->setVertexZ(at.z);
    addSpriteToTrackSpriteArray(tree);
    if (batchSpriteBackground_ && frame->texture() == batchSpriteBackground_->texture())
        batchSpriteBackground_->addChild(tree, static_cast<int>(std::clamp(at.z, -1.0e9f, 1.0e9f)));
}

void LevelStaticObjects::addSignSpritesToTrack()
{
    PlistArray* places = levelVertices_ ? levelVertices_->signLocations() : nullptr;
    if (!places) return;
    for (std::size_t s = 0; s < places->count(); ++s) {
        PlistDictionary* place = places->dictionaryAtIndex(s);
        addSign(stringWithFormat("sign%u.png", cfgUnsigned(place, "signNumber")),
                CGPointMake(cfgFloat(place, "x"), cfgFloat(place, "y")),
                CGPointMake(cfgFloat(place, "scaleX"), cfgFloat(place, "scaleY")));
    }
}
