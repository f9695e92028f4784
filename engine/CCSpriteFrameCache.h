#pragma once

#include "CCSpriteFrame.h"
#include "Object.h"
#include "RefPtr.h"

#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CCSprite;
class CCTexture2D;
class PlistDictionary;

// The named frames of the loaded sprite sheets, and their alias names. Sheets
// are property lists of formats 0 to 3 naming one image; they are outside
// input, so entries that cannot be read are skipped with a log line, and the
// image they name must lie beside them (or in the bundle).
class CCSpriteFrameCache : public Object {
public:
    static CCSpriteFrameCache* sharedSpriteFrameCache();
    static void purgeSharedSpriteFrameCache();

    CCSpriteFrameCache();
    ~CCSpriteFrameCache() override;

    // Frames of a sheet's dictionary, all on `texture`. `source` names the
    // sheet in log lines.
    void addSpriteFramesWithDictionary(PlistDictionary* dictionary, CCTexture2D* texture,
                                       const std::string& source = "sprite sheet");
    void addSpriteFramesWithFile(const std::string& plist);
    void addSpriteFramesWithFile(const std::string& plist, CCTexture2D* texture);
    void addSpriteFramesWithFile(const std::string& plist, const std::string& textureFileName);
    void addSpriteFrame(CCSpriteFrame* frame, const std::string& name);

    // The frame of that name, else of the name its alias stands for; nullptr
    // when neither exists.
    CCSpriteFrame* spriteFrameByName(const std::string& name) const;
    // A sprite of the frame stored under exactly that name (no aliases).
    CCSprite* createSpriteWithFrameName(const std::string& name) const;

    void removeSpriteFrames();
    void removeUnusedSpriteFrames();
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFramesFromDictionary(PlistDictionary* dictionary);
    void removeSpriteFramesFromTexture(CCTexture2D* texture);

    std::string description() const;

    // Names in the order they were first stored.
    std::vector<std::string> frameNames() const;
    std::size_t frameCount() const { return spriteFrames_.size(); }

private:
    // Frames in the order they were first stored (file order), with an index
    // by name.
    using FrameList = std::list<std::pair<std::string, RefPtr<CCSpriteFrame>>>;

    CCSpriteFrame* frameNamedExactly(const std::string& name) const;
    void storeFrame(const std::string& name, CCSpriteFrame* frame);
    void removeFrame(const std::string& name);
    template <typename Pred>
    void removeFramesWhere(Pred pred);

    FrameList spriteFrames_;  // retained
    std::unordered_map<std::string, FrameList::iterator> frameIndex_;
    std::unordered_map<std::string, std::string> spriteFramesAliases_;
};
