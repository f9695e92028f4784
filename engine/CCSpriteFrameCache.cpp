/*
 * Turns sprite sheet property lists into named frames and finds or removes them by name. A file is
 * read into a dictionary, its texture is obtained from the texture cache unless the caller
 * supplies one, and each frame entry is parsed into a plain record before a frame is built and
 * stored. The frames sit in a list that keeps their order, with a hash index of iterators into it,
 * so the two must change together. Aliases are kept apart as name-to-name entries and are resolved
 * at lookup, so they can outlive the frame they stand for.
 */
#include "CCSpriteFrameCache.h"

#include "Assert.h"
#include "CCFileUtils.h"
#include "CCSprite.h"
#include "CCTextureCache.h"
#include "CGGeometryStrings.h"
#include "ClassName.h"
#include "HostFiles.h"
#include "Log.h"
#include "Plist.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

namespace {

// Created on first request and cleared by a purge or by the destructor; the constructor asserts
// that it is still null.
CCSpriteFrameCache* sharedCache = nullptr;

// One frame as a sheet describes it, in pixels.
struct FrameRecord {
    CGRect rect;
    bool rotated = false;
    CGPoint offset;
    CGSize originalSize;
    // Filled from format 3 entries; the other formats leave it empty.
    std::vector<std::string> aliases;
};

// Readers for one frame dictionary. A missing key reads as zero, as the
// format has always allowed; a key that is present but holds something that
// is not a usable value makes the whole entry unreadable (`why` says which).
class FrameReader {
public:
    // The dictionary is borrowed, so it must outlive the reader.
    explicit FrameReader(const PlistDictionary* d) : d_(d) {}

    // Takes a property list number or a string holding one. Text must be used up to its end: "
    // 12.5" reads as 12.5, while "12px", "12 " and an empty string fail.
    bool number(const char* key, double& out)
    {
        out = 0;
        PlistValue* v = d_->objectForKey(key);
        if (!v) return true;
        if (v->isNumber()) {
            out = v->doubleValue();
        } else if (v->type() == PlistValue::Type::String) {
            const std::string s = v->stringValue();
            const char* begin = s.data();
            const char* end = begin + s.size();
            while (begin < end && *begin == ' ') ++begin;
            // from_chars does not skip leading blanks by itself, hence the loop above, and it
            // ignores the locale, so the decimal separator is a point on every machine.
            const auto [next, ec] = std::from_chars(begin, end, out);
            if (ec != std::errc() || next != end) return fail(key, "is not a number");
        } else {
            return fail(key, "is not a number");
        }
        // from_chars also accepts "inf" and "nan", so parsing alone does not prove the value
        // finite. The bound applies to both signs, and exactly 1e7 still passes.
        if (!std::isfinite(out) || std::fabs(out) > 1e7) return fail(key, "is out of range");
        return true;
    }
    bool floatNumber(const char* key, float& out)
    {
        double d = 0;
        if (!number(key, d)) return false;
        out = static_cast<float>(d);
        return true;
    }
    // Read as an integer (cut toward zero), then its absolute value.
    bool absInteger(const char* key, float& out)
    {
        double d = 0;
        if (!number(key, d)) return false;
        // -12.7 is cut to -12 and stored as 12.
        out = static_cast<float>(std::fabs(std::trunc(d)));
        return true;
    }
    // The parser is passed in, so points, sizes and rectangles share the same handling: a missing
    // key gives a zero value, and text the parser rejects fails the entry.
    template <typename T>
    bool geometry(const char* key, T& out, std::optional<T> (*parse)(const std::string&))
    {
        out = T{};
        PlistValue* v = d_->objectForKey(key);
        if (!v) return true;
        if (v->type() != PlistValue::Type::String) return fail(key, "is not a string");
        std::optional<T> parsed = parse(v->stringValue());
        if (!parsed) return fail(key, "cannot be read");
        out = *parsed;
        return true;
    }
    bool flag(const char* key) const { return d_->boolForKey(key); }
    bool strings(const char* key, std::vector<std::string>& out)
    {
        PlistValue* v = d_->objectForKey(key);
        if (!v) return true;
        PlistArray* array = v->arrayValue();
        if (!array) return fail(key, "is not an array");
        for (std::size_t i = 0; i < array->count(); ++i) {
            PlistValue* item = array->objectAtIndex(i);
            // One bad item fails the whole entry. Names already appended do no harm, because the
            // caller drops the record.
            if (!item || item->type() != PlistValue::Type::String) return fail(key, "holds something that is not a name");
            out.push_back(item->stringValue());
        }
        return true;
    }

    std::string why;

private:
    // Returns false so that a reader can record the problem and give up in one statement.
    bool fail(const char* key, const char* problem)
    {
        why = stringWithFormat("\"%s\" %s", key, problem);
        return false;
    }
    const PlistDictionary* d_;
};

// Reads one entry by the key names of its format, or returns nullopt with the reason in `why`. The
// && chains stop at the first key that fails, so the reason describes that key and is not
// overwritten by a later one.
std::optional<FrameRecord> readFrame(const PlistDictionary* f, int format, std::string& why)
{
    FrameReader r(f);
    FrameRecord frame;
    bool ok = true;
    switch (format) {
    case 0:
        ok = r.floatNumber("x", frame.rect.origin.x) && r.floatNumber("y", frame.rect.origin.y) &&
             r.floatNumber("width", frame.rect.size.width) && r.floatNumber("height", frame.rect.size.height) &&
             r.floatNumber("offsetX", frame.offset.x) && r.floatNumber("offsetY", frame.offset.y) &&
             r.absInteger("originalWidth", frame.originalSize.width) &&
             r.absInteger("originalHeight", frame.originalSize.height);
        break;
    case 1:
    case 2:
        ok = r.geometry("frame", frame.rect, &CGRectFromSheetString) &&
             r.geometry("offset", frame.offset, &CGPointFromSheetString) &&
             r.geometry("sourceSize", frame.originalSize, &CGSizeFromSheetString);
        // A "rotated" key in a format 1 entry is ignored.
        frame.rotated = format == 2 && r.flag("rotated");
        break;
    case 3: {
        CGSize spriteSize;
        CGRect textureRect;
        ok = r.geometry("spriteSize", spriteSize, &CGSizeFromSheetString) &&
             r.geometry("textureRect", textureRect, &CGRectFromSheetString) &&
             r.geometry("spriteOffset", frame.offset, &CGPointFromSheetString) &&
             r.geometry("spriteSourceSize", frame.originalSize, &CGSizeFromSheetString) &&
             r.strings("aliases", frame.aliases);
        // Only the origin of the texture rectangle is used; the size comes from "spriteSize". An
        // origin of (10, 20) with a sprite size of 28 by 36 gives (10, 20, 28, 36), whatever size
        // the texture rectangle states.
        frame.rect = CGRect{textureRect.origin, spriteSize};
        frame.rotated = r.flag("textureRotated");
        break;
    }
    default:
        ok = false;
        break;
    }
    if (!ok) {
        why = r.why;
        return std::nullopt;
    }
    // Applies to all formats, after parsing. Offsets and origins may be negative, so they are not
    // tested.
    if (frame.rect.size.width < 0 || frame.rect.size.height < 0 || frame.originalSize.width < 0 ||
        frame.originalSize.height < 0) {
        why = "a negative size";
        return std::nullopt;
    }
    return frame;
}

// "a/b/sheet.plist" -> "a/b/sheet.png"; a name without an extension gets one.
std::string withPNGExtension(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // The dot must belong to the last path component and not be the first character after the
    // slash: "a.b/sheet" becomes "a.b/sheet.png" and "a/.sheet" becomes "a/.sheet.png", where
    // cutting at the dot would lose the name.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? path.substr(0, dot) : path) + ".png";
}

// The texture cache keys images by the name they are asked for; a sheet's
// image inside the bundle is asked for by its bundle-relative name, the same
// name a batch node of that image uses, so both get the same texture.
std::string bundleRelative(const std::string& fullPath)
{
    std::string bundle = host::bundlePath();
    if (bundle.empty()) return fullPath;
    // With the closing slash, a bundle at "/app" does not match "/app2/x.png", and the slash is
    // cut off along with the prefix, leaving a relative name.
    if (bundle.back() != '/') bundle += '/';
    if (fullPath.compare(0, bundle.size(), bundle) == 0) return fullPath.substr(bundle.size());
    return fullPath;
}

} // namespace

CCSpriteFrameCache* CCSpriteFrameCache::sharedSpriteFrameCache()
{
    // The pointer is assigned after the constructor has run, so the assertion there still sees
    // null.
    if (!sharedCache) sharedCache = new CCSpriteFrameCache;
    return sharedCache;
}

void CCSpriteFrameCache::purgeSharedSpriteFrameCache()
{
    if (!sharedCache) return;
    CCSpriteFrameCache* old = sharedCache;
    // Cleared before the release, so the shared pointer does not refer to an object being
    // destroyed, and the next request makes a new cache even if someone still holds the old one.
    sharedCache = nullptr;
    old->release();
}

CCSpriteFrameCache::CCSpriteFrameCache()
{
    CCAssert(sharedCache == nullptr, "Attempted to allocate a second instance of a singleton.");
}

CCSpriteFrameCache::~CCSpriteFrameCache()
{
    // After a purge the pointer is already null or belongs to a newer cache, which must not be
    // cleared by the old one's destruction.
    if (sharedCache == this) sharedCache = nullptr;
}

std::string CCSpriteFrameCache::description() const
{
    return stringWithFormat("<%s = %08lX | num of sprite frames =  %i>", classNameOf(this).c_str(),
                            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)), static_cast<int>(spriteFrames_.size()));
}

// ---- tables ------------------------------------------------------------------

CCSpriteFrame* CCSpriteFrameCache::frameNamedExactly(const std::string& name) const
{
    auto it = frameIndex_.find(name);
    return it == frameIndex_.end() ? nullptr : it->second->second.get();
}

void CCSpriteFrameCache::storeFrame(const std::string& name, CCSpriteFrame* frame)
{
    // Adding a name again swaps the frame inside its list entry, so the index stays right and the
    // order of names does not change. The list's reference to the former frame is released.
    auto it = frameIndex_.find(name);
    if (it != frameIndex_.end()) {
        it->second->second = frame;  // keeps its place
        return;
    }
    spriteFrames_.emplace_back(name, frame);
    // List iterators stay valid while other entries are added or erased, which is what allows the
    // index to store them; a vector would not give that guarantee.
    frameIndex_.emplace(name, std::prev(spriteFrames_.end()));
}

void CCSpriteFrameCache::removeFrame(const std::string& name)
{
    auto it = frameIndex_.find(name);
    if (it == frameIndex_.end()) return;
    // The list entry goes first because its iterator is read from the index entry erased next.
    spriteFrames_.erase(it->second);
    frameIndex_.erase(it);
}

template <typename Pred>
void CCSpriteFrameCache::removeFramesWhere(Pred pred)
{
    for (auto it = spriteFrames_.begin(); it != spriteFrames_.end();) {
        if (pred(it->second.get())) {
            // The index entry is erased first because its key is read from the list node, which
            // the next line destroys. That erase returns the following entry, so the loop does not
            // advance by itself.
            frameIndex_.erase(it->first);
            it = spriteFrames_.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<std::string> CCSpriteFrameCache::frameNames() const
{
    // The names are copied, so a caller can remove frames while walking through the result.
    std::vector<std::string> names;
    names.reserve(spriteFrames_.size());
    for (const auto& entry : spriteFrames_) names.push_back(entry.first);
    return names;
}

// ---- adding ------------------------------------------------------------------

void CCSpriteFrameCache::addSpriteFramesWithDictionary(PlistDictionary* dictionary, CCTexture2D* texture,
                                                       const std::string& source)
{
    if (!dictionary) return;
    PlistDictionary* metadata = dictionary->dictionaryForKey("metadata");
    int64_t format = 0;
    // A sheet without metadata keeps format 0.
    if (metadata) format = metadata->int64ForKey("format");
    // Tested as 64 bits, before the cast to int below: 4294967298 would otherwise typically be cut
    // to 2 and pass as a known format.
    if (format < 0 || format > 3) {
        // A file's choice, so no assertion: the sheet is refused as a whole.
        CCLog("Nimbra: WARNING: format is not supported for CCSpriteFrameCache addSpriteFramesWithDictionary:texture:");
        CCLog("CCSpriteFrameCache: %s has format %lld; no frame added", source.c_str(), static_cast<long long>(format));
        return;
    }

    PlistDictionary* frames = dictionary->dictionaryForKey("frames");
    if (!frames) {
        CCLog("CCSpriteFrameCache: %s has no \"frames\" dictionary; no frame added", source.c_str());
        return;
    }

    // Entries are independent: one that cannot be read is logged and skipped, and the frames
    // stored before it remain.
    for (const std::string& name : frames->allKeys()) {
        PlistDictionary* entry = frames->dictionaryForKey(name);
        if (!entry) {
            CCLog("CCSpriteFrameCache: skipping frame \"%s\" of %s: not a dictionary", name.c_str(), source.c_str());
            continue;
        }
        std::string why;
        std::optional<FrameRecord> record = readFrame(entry, static_cast<int>(format), why);
        if (!record) {
            CCLog("CCSpriteFrameCache: skipping frame \"%s\" of %s: %s", name.c_str(), source.c_str(), why.c_str());
            continue;
        }
        // A later alias of the same name replaces an earlier one.
        for (const std::string& alias : record->aliases) spriteFramesAliases_[alias] = name;

        RefPtr<CCSpriteFrame> frame = CCSpriteFrame::frameWithTexture<CCSpriteFrame>(texture, record->rect, record->rotated,
                                                                      record->offset, record->originalSize);
        storeFrame(name, frame);
    }
}

void CCSpriteFrameCache::addSpriteFramesWithFile(const std::string& plist)
{
    const std::string path = CCFileUtils::fullPathFromRelativePath(plist);
    RefPtr<PlistDictionary> dictionary = host::readPlistDictionaryFile(path);

    std::string texturePath;
    PlistDictionary* metadata = dictionary ? dictionary->dictionaryForKey("metadata") : nullptr;
    if (metadata && metadata->hasKey("textureFileName")) {
        // Named by the file: it must stay beside the sheet (or in the bundle).
        const std::string name = metadata->stringForKey("textureFileName");
        // Resolved against the sheet's own path; an empty result is a refusal, and it ends the
        // call before any texture is requested.
        const std::string full = CCFileUtils::fullPathFromDataFileName(name, path);
        if (full.empty()) {
            CCLog("CCSpriteFrameCache: %s names the texture \"%s\" outside its folder; no frame added", path.c_str(),
                  name.c_str());
            return;
        }
        texturePath = bundleRelative(full);
    } else {
        // Built from the name the caller gave, not the resolved path, so "ui/sheet.plist" asks the
        // texture cache for "ui/sheet.png".
        texturePath = withPNGExtension(plist);
    }

    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(texturePath);
    // The texture is obtained before any frame is stored, so a failure here leaves the tables as
    // they were.
    if (!texture) {
        CCLog("CCSpriteFrameCache: couldn't load texture file %s for %s; no frame added", texturePath.c_str(),
              path.c_str());
        return;
    }
    if (dictionary) addSpriteFramesWithDictionary(dictionary, texture, path);
}

// The caller's texture serves all the frames; a texture name in the sheet's metadata is not
// consulted.
void CCSpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, CCTexture2D* texture)
{
    const std::string path = CCFileUtils::fullPathFromRelativePath(plist);
    RefPtr<PlistDictionary> dictionary = host::readPlistDictionaryFile(path);
    if (dictionary) addSpriteFramesWithDictionary(dictionary, texture, path);
}

void CCSpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFileName)
{
    CCAssert(!textureFileName.empty(), "Invalid texture file name");
    // Loaded before the sheet is read, so when the image is missing the sheet is not opened at
    // all.
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(textureFileName);
    if (!texture) {
        CCLog("CCSpriteFrameCache: couldn't load texture file %s for %s; no frame added", textureFileName.c_str(),
              plist.c_str());
        return;
    }
    addSpriteFramesWithFile(plist, texture);
}

void CCSpriteFrameCache::addSpriteFrame(CCSpriteFrame* frame, const std::string& name)
{
    // A null frame is ignored and does not remove a frame already stored under that name.
    if (!frame) return;
    storeFrame(name, frame);
}

// ---- lookup ------------------------------------------------------------------

CCSpriteFrame* CCSpriteFrameCache::spriteFrameByName(const std::string& name) const
{
    // A real frame name wins over an alias with the same text. Aliases are followed for one step:
    // if "a" stands for "b" and "b" is itself just an alias, "a" finds nothing. An alias whose
    // frame has been removed also gives nullptr.
    if (CCSpriteFrame* frame = frameNamedExactly(name)) return frame;
    auto alias = spriteFramesAliases_.find(name);
    if (alias == spriteFramesAliases_.end()) return nullptr;
    return frameNamedExactly(alias->second);
}

CCSprite* CCSpriteFrameCache::createSpriteWithFrameName(const std::string& name) const
{
    // An unknown name passes nullptr on to the sprite factory.
    return CCSprite::spriteWithSpriteFrame<CCSprite>(frameNamedExactly(name));
}

// ---- removing ----------------------------------------------------------------

void CCSpriteFrameCache::removeSpriteFrames()
{
    // The index holds iterators into the list, so neither may be cleared without the other.
    frameIndex_.clear();
    spriteFrames_.clear();
    spriteFramesAliases_.clear();
}

void CCSpriteFrameCache::removeUnusedSpriteFrames()
{
    // The list holds one reference to each frame, so a count of 1 means nobody else holds it. A
    // frame still waiting in a release pool counts as used and stays until a later call. Aliases
    // are left in place.
    removeFramesWhere([](CCSpriteFrame* frame) { return frame->retainCount() == 1; });
}

void CCSpriteFrameCache::removeSpriteFrameByName(const std::string& name)
{
    if (name.empty()) return;
    auto alias = spriteFramesAliases_.find(name);
    if (alias != spriteFramesAliases_.end()) {
        // The argument refers to the string inside the alias entry, so that entry must be erased
        // after the call. Other aliases of the same frame remain and find nothing until a frame of
        // that name is stored again.
        removeFrame(alias->second);
        spriteFramesAliases_.erase(alias);
    } else {
        removeFrame(name);
    }
}

void CCSpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist)
{
    const std::string path = CCFileUtils::fullPathFromRelativePath(plist);
    RefPtr<PlistDictionary> dictionary = host::readPlistDictionaryFile(path);
    // A file that could not be read arrives as a null dictionary and removes nothing.
    removeSpriteFramesFromDictionary(dictionary);
}

void CCSpriteFrameCache::removeSpriteFramesFromDictionary(PlistDictionary* dictionary)
{
    PlistDictionary* frames = dictionary ? dictionary->dictionaryForKey("frames") : nullptr;
    if (!frames) return;
    // Matches by name alone: a frame that another sheet has since stored under a listed name is
    // removed as well, and names not in the cache are passed over. Aliases from the sheet stay.
    for (const std::string& name : frames->allKeys()) removeFrame(name);
}

void CCSpriteFrameCache::removeSpriteFramesFromTexture(CCTexture2D* texture)
{
    // Compares pointers, so a separate texture object made from the same image does not match, and
    // passing null removes the frames that have no texture.
    removeFramesWhere([texture](CCSpriteFrame* frame) { return frame->texture() == texture; });
}
