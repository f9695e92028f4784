#pragma once

#include "CCTexture2D.h"
#include "Object.h"
#include "RefPtr.h"
#include "Selector.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {
struct Image;
class WorkerGLContext;
}

// The callback of a background load: receives the texture, or nullptr when
// the file could not be loaded.
using SEL_TextureLoaded = Selector<CCTexture2D*>;

// One background load request: the callback and the path key to load.
class CCAsyncObject : public Object {
public:
    SEL_TextureLoaded selector() const;
    void setSelector(const SEL_TextureLoaded& selector);
    Object* target() const;
    void setTarget(Object* target);
    std::string data() const;
    void setData(const std::string& data);

private:
    mutable std::mutex mutex_;
    SEL_TextureLoaded selector_;
    RefPtr<Object> target_;  // retained
    std::string data_;
};

// The one place where image files become textures: one texture per path key
// ("-hd" removed at content scale 2), shared by everything that names the
// file. A file's texture that the table let go of while something still
// held it (a sprite of a scene on its way out, a layer made before the
// table was emptied) is taken back when the file is asked for again, as
// long as it is as a new load would make it, rather than held twice. Loads plain images, PVR files (also ".pvr.gz" and ".pvr.ccz") and
// raw PVRTC data, takes ready images under a caller's key, and loads images
// on a background thread with a shared GL context, calling back on the main
// run loop. Every access to the table is locked.
class CCTextureCache : public Object {
public:
    static CCTextureCache* sharedTextureCache();
    // Waits for the background loads under way (their results then wait on
    // the main run loop) before the shared cache goes.
    static void purgeSharedTextureCache();

    CCTextureCache();
    ~CCTextureCache() override;

    std::string description() const;

    // The texture for a path; the cache is its only owner. nullptr for a file
    // that is missing or cannot be decoded (nothing is stored).
    CCTexture2D* addImage(const std::string& path);
    // The texture arrives later as the single argument of `selector` on
    // `target`, on the main run loop (nullptr when it failed); a cached path
    // calls back at once, before this returns.
    void addImageAsync(const std::string& path, Object* target, const SEL_TextureLoaded& selector);
    // The body of a loading thread.
    void addImageWithAsyncObject(CCAsyncObject* request);
    // A texture from a decoded image; stored under `key` when one is given.
    CCTexture2D* addCGImage(const host::Image& image, const std::string& key);

    CCTexture2D* textureForKey(const std::string& key);
    void removeAllTextures();
    void removeUnusedTextures();
    void removeTexture(CCTexture2D* texture);
    void removeTextureForKey(const std::string& key);

    CCTexture2D* addPVRImage(const std::string& path);
    CCTexture2D* addPVRTCImage(const std::string& path, int bpp, bool hasAlpha, int width);

    // Keys in the table (tests, descriptions).
    std::vector<std::string> keys() const;

    // Told by every texture as it goes: one the table let go of can no
    // longer be taken back.
    static void textureGone(CCTexture2D* texture);

private:
    // How a file's texture was made, for taking it back.
    struct FileOrigin {
        std::string file;     // the full path read (the "-hd" file or not)
        int alphaFormat = 0;  // the default alpha pixel format of the load
    };
    struct LetGo {
        CCTexture2D* texture = nullptr;  // not retained: it leaves the table when it goes
        FileOrigin origin;
    };
    CCTexture2D* cachedTexture(const std::string& key) const;
    RefPtr<CCTexture2D> loadInBackground(CCAsyncObject* request);
    static void postResult(RefPtr<CCTextureCache> cache, RefPtr<CCAsyncObject> request, RefPtr<CCTexture2D> texture);
    void storeTexture(const std::string& key, CCTexture2D* texture);
    // A file's texture that something besides the table holds, noted as let
    // go of (the table is about to drop it).
    void noteIfHeldElsewhere(const std::string& key, CCTexture2D* texture, const FileOrigin& origin);
    // The table's entry goes; a file's texture that lives on is noted as let go of.
    void forget(std::map<std::string, RefPtr<CCTexture2D>>::iterator entry);
    // The texture let go of under `key` when it can stand for a new load of
    // `file`, back in the table; nullptr otherwise.
    CCTexture2D* takeBack(const std::string& key, const std::string& file);

    std::map<std::string, RefPtr<CCTexture2D>> textures_;
    std::map<std::string, FileOrigin> origins_;  // keys of textures_ made by addImage
    std::map<std::string, LetGo> letGo_;
    mutable std::recursive_mutex dictLock_;
    std::mutex contextLock_;
    // The loading threads' GL context, made on the main thread at this
    // cache's first background load and kept until the cache goes. Each
    // cache has its own: a loading thread holds its cache, so the context
    // outlives every thread that uses it, while an old cache that outlives
    // its purge (its results wait on the run loop) frees nothing the new
    // cache's threads use.
    std::unique_ptr<host::WorkerGLContext> auxContext_;
};
