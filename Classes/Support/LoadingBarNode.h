#pragma once

#include "CCNode.h"
#include "CCSprite.h"
#include "Object.h"
#include "RefPtr.h"
#include "Selector.h"

#include <string>
#include <vector>

class CCTexture2D;

// One background sound load: whom to tell, how, and the file's name. Made
// and read on the main thread only (the loading thread carries it along
// without touching it).
class CCAsyncObject2 : public Object {
public:
    const SEL_MenuHandler& selector() const { return selector_; }
    void setSelector(const SEL_MenuHandler& selector) { selector_ = selector; }
    Object* target() const { return target_; }
    void setTarget(Object* target) { target_ = target; }
    const std::string& data() const { return data_; }
    void setData(const std::string& data) { data_ = data; }

private:
    SEL_MenuHandler selector_;
    RefPtr<Object> target_;  // retained
    std::string data_;
};

// A loading bar that loads images and sound effects in the background: the
// front of the bar grows by one share per file, and when every file is in
// the target is called once with the bar. The picture and the regions of the
// bar's back and front come from "General" -> "loadingBar".
class LoadingBarNode : public CCNode {
public:
    bool init() override;

    // Keep the target (not retained) and the selector, count the files and
    // start every load. Empty lists complete on the next run-loop pass.
    void loadSoundEffectsWithArray(const std::vector<std::string>& sounds, Object* target,
                                   const SEL_MenuHandler& selector);
    void loadImagesWithArray(const std::vector<std::string>& images, Object* target, const SEL_MenuHandler& selector);
    void loadSoundEffectsWithArray(const std::vector<std::string>& sounds, const std::vector<std::string>& images,
                                   Object* target, const SEL_MenuHandler& selector);

    // One sound decoded on a thread of its own, then made a buffer of the
    // audio engine on the main run loop, then the target told with the
    // request. An empty name fails the assertion "LoadingBarNode: file name
    // MUST not be nill".
    void addSoundEffectAsync(const std::string& file, Object* target, const SEL_MenuHandler& selector);

    // One more file is in.
    void fileLoaded(Object* sender);

    float total() const { return total_; }
    float filesLoaded() const { return filesLoaded_; }
    CCSprite* backSprite() const { return back_; }
    CCSprite* frontSprite() const { return front_; }

private:
    void imageLoaded(CCTexture2D* texture);
    void start(const std::vector<std::string>& sounds, const std::vector<std::string>& images, Object* target,
               const SEL_MenuHandler& selector);

    float total_ = 0;
    float filesLoaded_ = 0;
    Object* target_ = nullptr;  // not retained
    SEL_MenuHandler selector_;
    float loadingBarBack_x_ = 0;
    CCSprite* back_ = nullptr;   // a child of the bar's batch
    CCSprite* front_ = nullptr;  // a child of the bar's batch
};
