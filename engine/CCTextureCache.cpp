/*
 * Keeps one texture per key, the path without its HD suffix, and gives the same object to later
 * callers. textures_ owns the textures, origins_ records the file and alpha format behind those
 * that addImage decoded, and letGo_ remembers dropped ones still held elsewhere, so that addImage
 * can take them back instead of decoding again. Background requests go through the same addImage
 * on a second GL context, and their results are posted to the main run loop. dictLock_ guards the
 * three tables and is recursive because methods that hold it call others that take it;
 * contextLock_ admits one loader at a time to the second context.
 */
#include "CCTextureCache.h"
#include "ccUtils.h"

#include "Assert.h"
#include "BackgroundThreads.h"
#include "CCConfiguration.h"
#include "CCFileUtils.h"
#include "ClassName.h"
#include "HostGL.h"
#include "HostImage.h"
#include "Log.h"
#include "ReleasePool.h"
#include "RunLoop.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Holds the reference from creation, which purgeSharedTextureCache gives up; null before the first
// use and after a purge.
CCTextureCache* sharedCache = nullptr;

using cc::lowercase;

using cc::endsWith;

// A texture made here is handed on with one reference held by `holder`.
template <typename Init>
RefPtr<CCTexture2D> makeTexture(Init init)
{
    auto* texture = new CCTexture2D;
    RefPtr<CCTexture2D> holder = texture;
    // The holder has its own reference by now, so this gives up the one from `new`. As the holder
    // is in place before init runs, a failed init or an exception destroys the texture.
    texture->release();
    if (!init(texture)) holder.reset();
    return holder;
}

}  // namespace

// ---- CCAsyncObject -------------------------------------------------------

SEL_TextureLoaded CCAsyncObject::selector() const
{
    // The value is copied out under the lock, so the caller can invoke it after the lock is
    // released; data() works the same way.
    std::lock_guard<std::mutex> lock(mutex_);
    return selector_;
}

void CCAsyncObject::setSelector(const SEL_TextureLoaded& selector)
{
    std::lock_guard<std::mutex> lock(mutex_);
    selector_ = selector;
}

Object* CCAsyncObject::target() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return target_;
}

void CCAsyncObject::setTarget(Object* target)
{
    std::lock_guard<std::mutex> lock(mutex_);
    target_ = target;
}

std::string CCAsyncObject::data() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return data_;
}

void CCAsyncObject::setData(const std::string& data)
{
    std::lock_guard<std::mutex> lock(mutex_);
    data_ = data;
}

// ---- CCTextureCache ------------------------------------------------------

CCTextureCache* CCTextureCache::sharedTextureCache()
{
    if (!sharedCache) sharedCache = new CCTextureCache;
    return sharedCache;
}

void CCTextureCache::purgeSharedTextureCache()
{
    // The loads under way end first: their results wait on the run loop.
    cc::joinBackgroundThreads();
    if (!sharedCache) return;
    CCTextureCache* old = sharedCache;
    // Cleared before the release: textures destroyed along with the cache call textureGone, which
    // then finds no cache and leaves the dying tables alone.
    sharedCache = nullptr;
    // Results still waiting on the run loop hold references of their own, so the cache can outlive
    // this call.
    old->release();
}

CCTextureCache::CCTextureCache()
{
    // sharedTextureCache assigns the pointer only after this constructor returns, so the assertion
    // holds for the first instance.
    CCAssert(sharedCache == nullptr, "Attempted to allocate a second instance of a singleton.");
}

// Loading threads hold the cache until their results are delivered, so
// none uses its context any more.
CCTextureCache::~CCTextureCache()
{
    // For a cache released without a purge. The members are destroyed after this body, so their
    // textures also find a null pointer in textureGone.
    if (sharedCache == this) sharedCache = nullptr;
}

std::vector<std::string> CCTextureCache::keys() const
{
    std::lock_guard<std::recursive_mutex> lock(dictLock_);
    // A copy, so callers can go through the keys while entries are being erased, as
    // removeUnusedTextures does.
    std::vector<std::string> result;
    result.reserve(textures_.size());
    for (const auto& entry : textures_) result.push_back(entry.first);
    return result;
}

std::string CCTextureCache::description() const
{
    const std::vector<std::string> names = keys();
    std::string list = "(";
    for (std::size_t i = 0; i < names.size(); ++i) list += (i ? ", " : "") + names[i];
    list += ")";
    return stringWithFormat("<%s = %08lX | num of textures =  %i | keys: %s>", classNameOf(this).c_str(),
                            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)), static_cast<int>(names.size()),
                            list.c_str());
}

CCTexture2D* CCTextureCache::cachedTexture(const std::string& key) const
{
    std::lock_guard<std::recursive_mutex> lock(dictLock_);
    auto it = textures_.find(key);
    // No reference is added for the caller; the pointer stays good while the table or another
    // owner holds the texture.
    return it == textures_.end() ? nullptr : it->second.get();
}

void CCTextureCache::storeTexture(const std::string& key, CCTexture2D* texture)
{
    std::lock_guard<std::recursive_mutex> lock(dictLock_);
    // Replacing an entry may destroy the old texture, whose destructor comes back through
    // textureGone and takes dictLock_ again on this thread.
    textures_[key] = texture;
    // The new texture need not come from a file, so the old origin goes. Callers that know an
    // origin must write it after this call.
    origins_.erase(key);
    letGo_.erase(key);
}

void CCTextureCache::noteIfHeldElsewhere(const std::string& key, CCTexture2D* texture, const FileOrigin& origin)
{
    // Something else holds it: it stays alive when the table lets go.
    if (texture->retainCount() > 1) letGo_[key] = LetGo{texture, origin};
}

void CCTextureCache::forget(std::map<std::string, RefPtr<CCTexture2D>>::iterator entry)
{
    auto origin = origins_.find(entry->first);
    // Textures without a recorded origin, such as PVR files or those from addCGImage, are simply
    // dropped and cannot be taken back.
    if (origin != origins_.end()) {
        noteIfHeldElsewhere(entry->first, entry->second.get(), origin->second);
        origins_.erase(origin);
    }
    textures_.erase(entry);
}

CCTexture2D* CCTextureCache::takeBack(const std::string& key, const std::string& file)
{
    auto it = letGo_.find(key);
    if (it == letGo_.end()) return nullptr;
    // Copied because storeTexture erases the entry that `it` points to.
    const LetGo kept = it->second;
    // A texture whose filtering was changed, read from another file (the
    // content scale changed) or under another pixel format is not what the
    // file would give now.
    if (kept.origin.file != file || kept.origin.alphaFormat != CCTexture2D::defaultAlphaPixelFormat() ||
        !kept.texture->isAsMade())
        return nullptr;
    // The table owns the texture again. The origin is written next, as storeTexture has just
    // erased any under this key.
    storeTexture(key, kept.texture);
    origins_[key] = kept.origin;
    return kept.texture;
}

void CCTextureCache::textureGone(CCTexture2D* texture)
{
    CCTextureCache* cache = sharedCache;
    if (!cache) return;
    std::lock_guard<std::recursive_mutex> lock(cache->dictLock_);
    // Goes through the whole table because it is ordered by key, and one texture may have been let
    // go under several. The pointer is only compared, as the object is already being destroyed.
    for (auto it = cache->letGo_.begin(); it != cache->letGo_.end();) {
        if (it->second.texture == texture) it = cache->letGo_.erase(it);
        else ++it;
    }
}

CCTexture2D* CCTextureCache::addImage(const std::string& path)
{
    CCAssert(!path.empty(), "TextureCache: fileimage MUST not be nill");
    // Held through decoding and upload, so two threads asking for the same file load it once; the
    // second waits and finds it stored.
    std::lock_guard<std::recursive_mutex> lock(dictLock_);

    const std::string key = ccPathWithoutHDSuffix(path);
    if (CCTexture2D* texture = cachedTexture(key)) return texture;

    const std::string lower = lowercase(key);
    // The suffix is tested in lower case, but the key keeps its own spelling, so names that differ
    // in case are separate entries.
    if (endsWith(lower, ".pvr") || endsWith(lower, ".pvr.gz") || endsWith(lower, ".pvr.ccz")) return addPVRImage(key);

    const std::string fullPath = CCFileUtils::fullPathFromRelativePath(key);
    // Tried before decoding: if a scene still holds the texture, it is shared again rather than
    // joined by a second copy in GL memory.
    if (CCTexture2D* texture = takeBack(key, fullPath)) return texture;
    const int alphaFormat = CCTexture2D::defaultAlphaPixelFormat();
    // The decoded pixels live only until the upload: the GL keeps its own
    // copy, and a scene that loads the picture again decodes it again.
    std::optional<host::Image> image = host::decodeImageFile(fullPath);
    if (!image) return nullptr;

    if (CCConfiguration::sharedConfiguration()->OSVersion() >= (4u << 24) &&
        (endsWith(lower, ".jpg") || endsWith(lower, ".jpeg"))) {
        // The device's later systems pass JPEG files through PNG before they
        // become textures; do the same so the pixels match.
        std::vector<uint8_t> png;
        // A failure in either step fails the whole load, and nothing is stored under the key.
        if (!host::encodePNG(*image, png)) return nullptr;
        image = host::decodeImage(png, fullPath);
        if (!image) return nullptr;
    }

    // Moving the image lets initWithImage reuse its pixel buffer; the image is not read again
    // after this.
    RefPtr<CCTexture2D> texture = makeTexture([&](CCTexture2D* t) { return t->initWithImage(std::move(*image)); });
    if (!texture) return nullptr;
    storeTexture(key, texture);
    origins_[key] = FileOrigin{fullPath, alphaFormat};
    return texture;  // the cache holds it
}

void CCTextureCache::addImageAsync(const std::string& path, Object* target, const SEL_TextureLoaded& selector)
{
    CCAssert(!path.empty(), "TextureCache: fileimage MUST not be nill");

    const std::string key = ccPathWithoutHDSuffix(path);
    // On a hit the selector runs at once, on the calling thread, before this method returns; on a
    // miss it runs later from the main loop. Callers must cope with both orders.
    if (CCTexture2D* texture = cachedTexture(key)) {
        selector(target, texture);
        return;
    }

    // The context can only be made on the main thread; it is made before
    // the first thread that uses it starts, and never changes afterwards.
    if (!auxContext_) auxContext_ = std::make_unique<host::WorkerGLContext>();

    RefPtr<CCAsyncObject> request = autoreleased(new CCAsyncObject);
    request->setSelector(selector);
    request->setTarget(target);
    request->setData(key);

    // This reference keeps the cache alive while the thread runs, even if the shared one is
    // purged.
    RefPtr<CCTextureCache> cache = this;
    // Mutable because both captures are moved out into postResult.
    cc::startBackgroundThread([cache, request]() mutable {
        RefPtr<CCTexture2D> texture = cache->loadInBackground(request);
        // Moved on, so this thread keeps no reference that could be the last.
        postResult(std::move(cache), std::move(request), std::move(texture));
    });
}

void CCTextureCache::addImageWithAsyncObject(CCAsyncObject* request)
{
    // Loads on the calling thread and does not create the second context. If no addImageAsync call
    // has made one, the selector receives null.
    RefPtr<CCTexture2D> texture = loadInBackground(request);
    postResult(RefPtr<CCTextureCache>(this), RefPtr<CCAsyncObject>(request), std::move(texture));
}

RefPtr<CCTexture2D> CCTextureCache::loadInBackground(CCAsyncObject* request)
{
    RefPtr<CCTexture2D> texture;
    // Taken before dictLock_, which addImage locks inside; code needing both must keep this order.
    std::lock_guard<std::mutex> contextLock(contextLock_);
    host::WorkerGLContext* context = auxContext_.get();
    if (context && context->isValid() && context->makeCurrent()) {
        {
            // Drained before the context is cleared, so a texture released by the pool can still
            // delete its GL name.
            ScopedReleasePool pool;
            // The RefPtr takes its reference before the pool drains, which matters for PVR
            // textures, as they come back autoreleased.
            texture = addImage(request->data());
            // The main context must see the finished upload.
            glFinish();
        }
        // A context can be current on one thread at a time, so it is given up before contextLock_
        // lets the next loader in.
        context->clearCurrent();
    } else {
        CCLog("CCTextureCache: no GL context for loading %s in the background", request->data().c_str());
    }
    return texture;
}

void CCTextureCache::postResult(RefPtr<CCTextureCache> cache, RefPtr<CCAsyncObject> request, RefPtr<CCTexture2D> texture)
{
    // The result and every reference the loader held go to the main loop,
    // so the target, the texture and the cache are released there.
    host::RunLoop::main().post(
        [cache = std::move(cache), request = std::move(request), texture = std::move(texture)]() {
            const SEL_TextureLoaded selector = request->selector();
            // Also called when loading failed, with a null texture, so the selector has to check
            // for it.
            selector(request->target(), texture.get());
        });
}

CCTexture2D* CCTextureCache::addCGImage(const host::Image& image, const std::string& key)
{
    // An empty key means the texture is neither looked up nor stored, so each such call makes a
    // new one.
    if (!key.empty()) {
        if (CCTexture2D* texture = cachedTexture(key)) return texture;
    }
    RefPtr<CCTexture2D> texture = makeTexture([&](CCTexture2D* t) { return t->initWithImage(image); });
    if (!texture) return nullptr;
    if (!key.empty()) storeTexture(key, texture);
    // The holder's reference ends at return, and the pool later releases this one. Without a key
    // it is the texture's only reference, so a caller that wants to keep the texture must retain
    // it.
    texture->retain();
    return autoreleased(texture.get());
}

// The key is used as given; addImage strips the HD suffix before storing, so a path that still has
// it will not match.
CCTexture2D* CCTextureCache::textureForKey(const std::string& key) { return cachedTexture(key); }

void CCTextureCache::removeAllTextures()
{
    // Declared outside the locked block, so the textures are destroyed after the lock is released
    // and with the tables already emptied.
    std::map<std::string, RefPtr<CCTexture2D>> gone;
    {
        std::lock_guard<std::recursive_mutex> lock(dictLock_);
        // Has to run before the swap, while textures_ still holds the references that
        // noteIfHeldElsewhere counts.
        for (const auto& [key, origin] : origins_) {
            auto entry = textures_.find(key);
            if (entry != textures_.end()) noteIfHeldElsewhere(key, entry->second.get(), origin);
        }
        origins_.clear();
        gone.swap(textures_);
    }
}

void CCTextureCache::removeUnusedTextures()
{
    std::lock_guard<std::recursive_mutex> lock(dictLock_);
    for (const std::string& key : keys()) {
        auto it = textures_.find(key);
        // A count of 1 means that only the table holds the texture. The key is looked up again
        // each time because forget erases entries.
        if (it != textures_.end() && it->second->retainCount() == 1) forget(it);
    }
}

void CCTextureCache::removeTexture(CCTexture2D* texture)
{
    if (!texture) return;
    std::lock_guard<std::recursive_mutex> lock(dictLock_);
    for (auto it = textures_.begin(); it != textures_.end();) {
        // Taken first, since forget erases `it`; other map iterators stay valid. The loop goes on
        // after a match because one texture may be stored under several keys, and it only compares
        // the pointer.
        auto next = std::next(it);
        if (it->second.get() == texture) forget(it);
        it = next;
    }
}

void CCTextureCache::removeTextureForKey(const std::string& key)
{
    if (key.empty()) return;
    std::lock_guard<std::recursive_mutex> lock(dictLock_);
    auto it = textures_.find(key);
    if (it != textures_.end()) forget(it);
}

CCTexture2D* CCTextureCache::addPVRImage(const std::string& path)
{
    CCAssert(!path.empty(), "TextureCache: fileimage MUST not be nill");
    // Locked again when addImage calls in. The key is stripped here as well, for callers that come
    // directly.
    std::lock_guard<std::recursive_mutex> lock(dictLock_);

    const std::string key = ccPathWithoutHDSuffix(path);
    if (CCTexture2D* texture = cachedTexture(key)) return texture;

    const std::string fullPath = CCFileUtils::fullPathFromRelativePath(key);
    RefPtr<CCTexture2D> texture = makeTexture([&](CCTexture2D* t) { return t->initWithPVRFile(fullPath); });
    if (!texture) return nullptr;
    // No origin is recorded, so once removed from the table this file is read again at the next
    // request.
    storeTexture(key, texture);
    texture->retain();
    return autoreleased(texture.get());
}

CCTexture2D* CCTextureCache::addPVRTCImage(const std::string& path, int bpp, bool hasAlpha, int width)
{
    CCAssert(!path.empty(), "TextureCache: fileimage MUST not be nill");
    CCAssert(bpp == 2 || bpp == 4, "TextureCache: bpp must be either 2 or 4");
    std::lock_guard<std::recursive_mutex> lock(dictLock_);

    const std::string key = ccPathWithoutHDSuffix(path);
    // A hit returns the stored texture whatever bpp, hasAlpha and width say; they matter only for
    // the first load under this key.
    if (CCTexture2D* texture = cachedTexture(key)) return texture;

    const std::string fullPath = CCFileUtils::fullPathFromRelativePath(key);
    std::vector<uint8_t> data;
    // The data is taken as it stands, so the caller must supply the format, and `width` is the
    // side of a square. The byte count goes along so that a file too short for that side is
    // refused.
    if (ccReadWholeFile(fullPath, data) < 0) return nullptr;
    RefPtr<CCTexture2D> texture =
        makeTexture([&](CCTexture2D* t) { return t->initWithPVRTCData(data.data(), 0, bpp, hasAlpha, width, data.size()); });
    if (!texture) return nullptr;
    storeTexture(key, texture);
    texture->retain();
    return autoreleased(texture.get());
}
