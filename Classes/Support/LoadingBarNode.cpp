/*
 * Draws a two-part bar and fills it as sounds and images finish loading. The load methods all go
 * through start(), which sets the counters and then issues one request per file. A sound is
 * decoded on a background thread and handed back through the main run loop, while an image goes
 * through the texture cache. Both paths end in fileLoaded(), which widens the front sprite and
 * calls the target when the count reaches the total. The counters and sprites have no lock, so
 * fileLoaded() belongs on the main thread.
 */
#include "LoadingBarNode.h"

#include "Assert.h"
#include "BackgroundThreads.h"
#include "CCSpriteBatchNode.h"
#include "CCTextureCache.h"
#include "CDBufferManager.h"
#include "CDPcmLoading.h"
#include "CDUtilities.h"
#include "GameAppDelegate.h"
#include "GameConfiguration.h"
#include "RunLoop.h"
#include "SimpleAudioEngine.h"

#include <memory>
#include <optional>
#include <system_error>

// ---- LoadingBarNode

bool LoadingBarNode::init()
{
    if (!CCNode::init()) return false;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    PlistDictionary* bar = cfgDict(app ? app->generalGameConfig() : nullptr, "loadingBar");
    auto rect = [&](const std::string& part) {
        return CGRectMake(cfgFloat(bar, part + "_x"), cfgFloat(bar, part + "_y"), cfgFloat(bar, part + "_width"),
                          cfgFloat(bar, part + "_height"));
    };
    loadingBarBack_x_ = cfgFloat(bar, "loadingBarBack_x");
    const float backY = cfgFloat(bar, "loadingBarBack_y");
    // Without a batch both sprites stay null and init() still succeeds; fileLoaded() then counts
    // without drawing.
    if (auto* batch = CCSpriteBatchNode::batchNodeWithFile<CCSpriteBatchNode>(cfgString(bar, "loadingBarImage"), 2)) {
        addChild(batch, 0, 0);
        back_ = CCSprite::spriteWithTexture<CCSprite>(batch->texture(), rect("loadingBarBack"));
        batch->addChild(back_, 0, 0);
        front_ = CCSprite::spriteWithTexture<CCSprite>(batch->texture(), rect("loadingBarFront"));
        // Anchored at its left edge, the front grows rightwards only. With loadingBarBack_x_ at
        // 200 it starts at -100 and, when full, ends at 100.
        front_->setAnchorPoint(CGPointMake(0, 0.5f));
        front_->setPosition(CGPointMake(-loadingBarBack_x_ / 2, 0));
        batch->addChild(front_, 1, 1);
    }
    setContentSize(CGSizeMake(backY, backY));
    return true;
}

void LoadingBarNode::loadSoundEffectsWithArray(const std::vector<std::string>& sounds, Object* target,
                                               const SEL_MenuHandler& selector)
{
    start(sounds, {}, target, selector);
}

void LoadingBarNode::loadImagesWithArray(const std::vector<std::string>& images, Object* target,
                                         const SEL_MenuHandler& selector)
{
    start({}, images, target, selector);
}

void LoadingBarNode::loadSoundEffectsWithArray(const std::vector<std::string>& sounds,
                                               const std::vector<std::string>& images, Object* target,
                                               const SEL_MenuHandler& selector)
{
    start(sounds, images, target, selector);
}

void LoadingBarNode::start(const std::vector<std::string>& sounds, const std::vector<std::string>& images,
                           Object* target, const SEL_MenuHandler& selector)
{
    target_ = target;
    selector_ = selector;
    // Set before any request goes out, because a sound decoded without a thread reports to
    // fileLoaded() before addSoundEffectAsync() returns.
    total_ = float(sounds.size() + images.size());
    filesLoaded_ = 0;
    if (sounds.empty() && images.empty()) {
        // Nothing to wait for: done on the next pass, as a load would be.
        RefPtr<LoadingBarNode> self(this);
        // The captured reference keeps the bar alive until the callback runs. The target is not
        // retained, so it has to last that long by itself.
        host::RunLoop::main().post([self] {
            if (self->target_) self->selector_(self->target_, self.get());
        });
        return;
    }
    for (const std::string& sound : sounds) addSoundEffectAsync(sound, this, CC_SELECTOR(&LoadingBarNode::fileLoaded));
    for (const std::string& image : images)
        CCTextureCache::sharedTextureCache()->addImageAsync(image, this, CC_SELECTOR(&LoadingBarNode::imageLoaded));
}

void LoadingBarNode::addSoundEffectAsync(const std::string& file, Object* target, const SEL_MenuHandler& selector)
{
    CCAssert(!file.empty(), "LoadingBarNode: file name MUST not be nill");
    RefPtr<CCAsyncObject2> request(new CCAsyncObject2);
    // The RefPtr holds its own reference; this gives up the one from new, so the request goes with
    // its last holder.
    request->release();
    request->setSelector(selector);
    request->setTarget(target);
    request->setData(file);
    // The bundle lookup on this thread; only the decoding on the other.
    const std::string path = CDUtilities::fullPathFromRelativePath(file);
    auto deliver = [request](std::optional<CDPcmBlock> pcm) {
        // The audio engine's buffer table is the main thread's alone.
        if (CDBufferManager* buffers = SimpleAudioEngine::bufferManager())
            buffers->bufferForFileWithPcm(request->data(), pcm ? &*pcm : nullptr);
        // Told even when decoding gave nothing or there is no buffer manager, so a bad sound still
        // counts and the bar can finish.
        request->selector()(request->target(), request.get());
    };
    try {
        // The thread hands its only reference on to the main run loop, so the
        // request and its target are never let go on the thread.
        auto work = [path, deliver]() mutable {
            // Held by shared pointer so that copying the posted closure does not copy the samples.
            auto pcm = std::make_shared<std::optional<CDPcmBlock>>();
            if (!path.empty()) *pcm = CDLoadPcmForUrl(path);
            host::RunLoop::main().post([pcm, deliver = std::move(deliver)] { deliver(std::move(*pcm)); });
        };
        cc::startBackgroundThread(std::move(work));
    } catch (const std::system_error&) {
        // No thread could be started, so the sound is decoded here, blocking the caller. The
        // closure took copies of path and deliver, which leaves both usable.
        deliver(path.empty() ? std::nullopt : CDLoadPcmForUrl(path));
    }
}

void LoadingBarNode::imageLoaded(CCTexture2D* texture)
{
    (void)texture;
    // The texture is not looked at: each callback counts as one file.
    fileLoaded(nullptr);
}

void LoadingBarNode::fileLoaded(Object* sender)
{
    (void)sender;
    filesLoaded_ += 1;
    if (front_ && total_ > 0) {
        CGRect r = front_->textureRect();
        // With a full width of 200, three files of four give 150. The check on total_ above keeps
        // this from dividing by zero.
        r.size.width = loadingBarBack_x_ * filesLoaded_ / total_;
        front_->setTextureRect(r);
    }
    // Whole numbers of this size are exact in a float, so equality is reached on the last file.
    if (filesLoaded_ == total_ && target_) selector_(target_, this);
}
