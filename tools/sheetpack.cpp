// Packs a folder of frame pictures into one sprite sheet, and checks a
// bundle's sheets against the rules the game relies on.
//
//   sheetpack pack FRAMES_DIR OUT_BASE [--max N] [--pvr]
//       Reads every *.png of FRAMES_DIR (the frame name is the file name),
//       trims fully transparent borders, packs the frames unrotated onto one
//       power-of-two page of at most N (default 2048) pixels a side with a
//       2-pixel border around each frame filled by repeating its edge pixels
//       (so linear filtering never pulls in a neighbour), the page's
//       transparent space beside the borders coloured like them, and writes
//       OUT_BASE.plist (format 2: "frame", "offset", "sourceSize", "rotated")
//       and the page OUT_BASE.png, or with --pvr an uncompressed RGBA8888
//       OUT_BASE.pvr. The same frames always give the same bytes.
//
//   sheetpack check ASSETS_DIR [--config FILE]
//       Every sheet list of ASSETS_DIR loads, names a page that exists, and
//       has frames that lie on the page; "trackEquipment.plist" has at least
//       one frame whose name contains "sign". With --config, every picture
//       name the configuration mentions is a frame of some sheet or a file,
//       and every HUD picture ("GameHUD" -> "feedbackObjects") lies on the
//       sheet of the batch that draws it ("buildTrackButtons" for builder
//       pictures, "buttons" for the others), children and animations too.
//       Prints one line per breach; exit status 1 when there is one.

#include "HostImage.h"
#include "Plist.h"
#include "ReleasePool.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kBorder = 2;

struct Frame {
    std::string name;
    host::Image image;
    int left = 0, top = 0, width = 0, height = 0;  // trimmed rectangle in the source
    int x = 0, y = 0;                               // placed on the page (trimmed rectangle's corner)
};

std::string number(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The smallest rectangle holding every pixel with alpha above zero; false
// when there is none.
bool trim(Frame& f)
{
    const host::Image& im = f.image;
    int x0 = im.width, y0 = im.height, x1 = -1, y1 = -1;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            if (im.rgba[(std::size_t(y) * im.width + x) * 4 + 3] != 0) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return false;
    f.left = x0;
    f.top = y0;
    f.width = x1 - x0 + 1;
    f.height = y1 - y0 + 1;
    return true;
}

// Shelf packing in the given order; false when the frames do not fit.
bool place(std::vector<Frame>& frames, int pageW, int pageH)
{
    int x = 0, y = 0, shelf = 0;
    for (Frame& f : frames) {
        const int w = f.width + 2 * kBorder, h = f.height + 2 * kBorder;
        if (w > pageW) return false;
        if (x + w > pageW) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        if (y + h > pageH) return false;
        f.x = x + kBorder;
        f.y = y + kBorder;
        x += w;
        shelf = std::max(shelf, h);
    }
    return true;
}

void blit(host::Image& page, const Frame& f)
{
    const host::Image& src = f.image;
    for (int dy = -kBorder; dy < f.height + kBorder; ++dy) {
        const int sy = f.top + std::clamp(dy, 0, f.height - 1);
        for (int dx = -kBorder; dx < f.width + kBorder; ++dx) {
            const int sx = f.left + std::clamp(dx, 0, f.width - 1);
            const uint8_t* p = &src.rgba[(std::size_t(sy) * src.width + sx) * 4];
            uint8_t* q = &page.rgba[(std::size_t(f.y + dy) * page.width + f.x + dx) * 4];
            std::copy(p, p + 4, q);
        }
    }
}

// The page between the frames' borders gets the colour of the border next
// to it (a few pixels out, transparent), so that filtering, and the reduced
// copies a sheet drawn small is made from, never blend an edge toward black.
void bleedPage(host::Image& page, const std::vector<Frame>& frames)
{
    const int w = page.width, h = page.height;
    std::vector<uint8_t> known(std::size_t(w) * h, 0);
    for (const Frame& f : frames)
        for (int y = std::max(0, f.y - kBorder); y < std::min(h, f.y + f.height + kBorder); ++y)
            for (int x = std::max(0, f.x - kBorder); x < std::min(w, f.x + f.width + kBorder); ++x)
                known[std::size_t(y) * w + x] = 1;
    for (int pass = 0; pass < 4; ++pass) {
        std::vector<uint8_t> grown = known;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (known[std::size_t(y) * w + x]) continue;
                int sum[3] = {0, 0, 0}, n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int u = x + dx, v = y + dy;
                        if (u < 0 || v < 0 || u >= w || v >= h || !known[std::size_t(v) * w + u]) continue;
                        const uint8_t* q = &page.rgba[(std::size_t(v) * w + u) * 4];
                        for (int c = 0; c < 3; ++c) sum[c] += q[c];
                        ++n;
                    }
                if (!n) continue;
                uint8_t* p = &page.rgba[(std::size_t(y) * w + x) * 4];
                for (int c = 0; c < 3; ++c) p[c] = uint8_t((sum[c] + n / 2) / n);
                p[3] = 0;
                grown[std::size_t(y) * w + x] = 1;
            }
        known.swap(grown);
    }
}

void put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A version-2 PVR file: 52-byte header, one level of RGBA8888, rows top first.
bool writePVR(const host::Image& page, const std::string& path)
{
    std::vector<uint8_t> b;
    const uint32_t dataLength = uint32_t(page.rgba.size());
    put32(b, 52);                 // header length
    put32(b, uint32_t(page.height));
    put32(b, uint32_t(page.width));
    put32(b, 0);                  // mipmaps besides the first level
    put32(b, 0x12);               // pixel type RGBA8888
    put32(b, dataLength);
    put32(b, 32);                 // bits per pixel
    put32(b, 0x000000FF);         // red mask
    put32(b, 0x0000FF00);         // green
    put32(b, 0x00FF0000);         // blue
    put32(b, 0xFF000000);         // alpha
    put32(b, 0x21525650);         // "PVR!"
    put32(b, 1);                  // surfaces
    b.insert(b.end(), page.rgba.begin(), page.rgba.end());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return bool(out);
}

int pack(const std::string& dir, const std::string& outBase, int maxSide, bool pvr)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->is_regular_file(kind) && it->path().extension() == ".png") names.push_back(it->path().filename());
        if (kind && it->path().extension() == ".png")
            std::fprintf(stderr, "sheetpack: skipping %s: %s\n", it->path().c_str(), kind.message().c_str());
    }
    if (ec || names.empty()) {
        std::fprintf(stderr, "sheetpack: no frames in %s\n", dir.c_str());
        return 1;
    }
    std::vector<Frame> frames;
    for (const std::string& name : names) {
        auto image = host::decodeImageFile(dir + "/" + name);
        if (!image) {
            std::fprintf(stderr, "sheetpack: cannot read %s/%s\n", dir.c_str(), name.c_str());
            return 1;
        }
        Frame f;
        f.name = name;
        f.image = std::move(*image);
        if (!trim(f)) {
            std::fprintf(stderr, "sheetpack: frame %s is fully transparent\n", name.c_str());
            return 1;
        }
        frames.push_back(std::move(f));
    }
    // Tallest first, then by name: a fixed order, so the same frames give
    // the same page.
    std::sort(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) {
        if (a.height != b.height) return a.height > b.height;
        return a.name < b.name;
    });
    int pageW = 0, pageH = 0;
    // The smallest page that holds them: for each side, a wide page, then a
    // tall one, then the square one.
    for (int side = 16; side <= maxSide && !pageW; side *= 2) {
        const int shapes[3][2] = {{side, side / 2}, {side / 2, side}, {side, side}};
        for (const auto& shape : shapes) {
            if (shape[0] >= 16 && shape[1] >= 16 && place(frames, shape[0], shape[1])) {
                pageW = shape[0];
                pageH = shape[1];
                break;
            }
        }
    }
    if (!pageW) {
        std::fprintf(stderr, "sheetpack: the frames of %s do not fit on a %dx%d page\n", dir.c_str(), maxSide, maxSide);
        return 1;
    }
    place(frames, pageW, pageH);

    host::Image page;
    page.width = pageW;
    page.height = pageH;
    page.hasAlpha = true;
    page.rgba.assign(std::size_t(pageW) * pageH * 4, 0);
    for (const Frame& f : frames) blit(page, f);
    bleedPage(page, frames);

    const std::string pageFile = outBase + (pvr ? ".pvr" : ".png");
    const fs::path folder = fs::path(outBase).parent_path();
    if (!folder.empty()) fs::create_directories(folder, ec);
    if (!(pvr ? writePVR(page, pageFile) : host::writePNGFile(page, pageFile))) {
        std::fprintf(stderr, "sheetpack: cannot write %s\n", pageFile.c_str());
        return 1;
    }

    ScopedReleasePool pool;
    PlistDictionary* root = PlistDictionary::dictionary();
    PlistDictionary* list = PlistDictionary::dictionary();
    std::sort(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) { return a.name < b.name; });
    for (const Frame& f : frames) {
        const double w = f.image.width, h = f.image.height;
        // Offset: the trimmed rectangle's centre from the source's centre,
        // y pointing up.
        const double ox = f.left + f.width / 2.0 - w / 2.0;
        const double oy = h / 2.0 - (f.top + f.height / 2.0);
        PlistDictionary* d = PlistDictionary::dictionary();
        d->setString("{{" + std::to_string(f.x) + "," + std::to_string(f.y) + "},{" + std::to_string(f.width) + "," +
                         std::to_string(f.height) + "}}",
                     "frame");
        d->setString("{" + number(ox) + "," + number(oy) + "}", "offset");
        d->setBool(false, "rotated");
        d->setString("{{" + std::to_string(f.left) + "," + std::to_string(f.top) + "},{" + std::to_string(f.width) +
                         "," + std::to_string(f.height) + "}}",
                     "sourceColorRect");
        d->setString("{" + std::to_string(f.image.width) + "," + std::to_string(f.image.height) + "}", "sourceSize");
        list->setObject(d, f.name);
    }
    root->setObject(list, "frames");
    PlistDictionary* meta = PlistDictionary::dictionary();
    meta->setInteger(2, "format");
    meta->setString(fs::path(pageFile).filename(), "textureFileName");
    meta->setString("{" + std::to_string(pageW) + "," + std::to_string(pageH) + "}", "size");
    root->setObject(meta, "metadata");
    if (!host::writePlistXMLFile(root, outBase + ".plist")) {
        std::fprintf(stderr, "sheetpack: cannot write %s.plist\n", outBase.c_str());
        return 1;
    }
    return 0;
}

// ------------------------------------------------------------------ check

struct Sheets {
    std::map<std::string, std::set<std::string>> framesOf;  // sheet base name -> frame names
    std::set<std::string> allFrames;
};

int breaches = 0;

void breach(const std::string& what)
{
    std::printf("%s\n", what.c_str());
    ++breaches;
}

std::vector<int> numbersIn(const std::string& s)
{
    std::vector<int> v;
    std::string cur;
    for (char c : s + ",") {
        if ((c >= '0' && c <= '9') || c == '-') {
            cur += c;
        } else if (!cur.empty()) {
            v.push_back(std::atoi(cur.c_str()));
            cur.clear();
        }
    }
    return v;
}

Sheets loadSheets(const std::string& assets)
{
    Sheets sheets;
    std::vector<fs::path> lists;
    std::error_code ec;
    for (fs::directory_iterator it(assets, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".plist") lists.push_back(it->path());
    std::sort(lists.begin(), lists.end());
    for (const fs::path& p : lists) {
        ScopedReleasePool pool;
        PlistDictionary* root = host::readPlistDictionaryFile(p.string());
        if (!root || !root->dictionaryForKey("frames")) continue;  // not a sheet
        const std::string base = p.stem();
        PlistDictionary* meta = root->dictionaryForKey("metadata");
        const std::string pageName = meta && meta->hasKey("textureFileName") ? meta->stringForKey("textureFileName")
                                                                               : base + ".png";
        int pageW = 0, pageH = 0;
        if (fs::path(pageName).extension() == ".png") {
            auto page = host::decodeImageFile(assets + "/" + pageName);
            if (!page) {
                breach(base + ".plist: its page " + pageName + " cannot be read");
                continue;
            }
            pageW = page->width;
            pageH = page->height;
        } else if (!fs::exists(assets + "/" + pageName, ec)) {
            breach(base + ".plist: its page " + pageName + " is missing");
            continue;
        }
        if (meta && meta->int64ForKey("format") != 2) breach(base + ".plist: not format 2");
        PlistDictionary* frames = root->dictionaryForKey("frames");
        auto& names = sheets.framesOf[base];
        for (const std::string& name : frames->allKeys()) {
            names.insert(name);
            sheets.allFrames.insert(name);
            PlistDictionary* f = frames->dictionaryForKey(name);
            const std::vector<int> r = f ? numbersIn(f->stringForKey("frame")) : std::vector<int>{};
            if (r.size() != 4 || r[2] <= 0 || r[3] <= 0) {
                breach(base + ".plist: frame " + name + " has no rectangle");
            } else if (pageW && (r[0] < 0 || r[1] < 0 || r[0] + r[2] > pageW || r[1] + r[3] > pageH)) {
                breach(base + ".plist: frame " + name + " lies outside its page");
            }
        }
    }
    auto equipment = sheets.framesOf.find("trackEquipment");
    if (equipment == sheets.framesOf.end()) {
        breach("trackEquipment.plist is missing");
    } else if (std::none_of(equipment->second.begin(), equipment->second.end(),
                            [](const std::string& n) { return n.find("sign") != std::string::npos; })) {
        breach("trackEquipment.plist has no frame named with \"sign\": every track sign would be dropped");
    }
    return sheets;
}

bool isPicture(const std::string& s)
{
    return s.size() > 4 && (s.compare(s.size() - 4, 4, ".png") == 0 || s.compare(s.size() - 4, 4, ".pvr") == 0);
}

// Every picture name anywhere in the configuration: a frame or a file.
void checkNames(const PlistValue* v, const std::string& path, const Sheets& sheets, const std::string& assets)
{
    if (!v) return;
    if (v->type() == PlistValue::Type::String) {
        const std::string s = v->stringValue();
        std::error_code ec;
        if (isPicture(s) && !sheets.allFrames.count(s) && !fs::exists(assets + "/" + s, ec))
            breach("configuration " + path + ": \"" + s + "\" is neither a frame of a sheet nor a file");
    } else if (PlistDictionary* d = v->dictionaryValue()) {
        for (const std::string& k : d->allKeys()) checkNames(d->objectForKey(k), path + "/" + k, sheets, assets);
    } else if (PlistArray* a = v->arrayValue()) {
        for (std::size_t i = 0; i < a->count(); ++i)
            checkNames(a->objectAtIndex(i), path + "[" + std::to_string(i) + "]", sheets, assets);
    }
}

void frameOnSheet(const std::string& frame, const std::string& sheet, const std::string& where, const Sheets& sheets)
{
    if (frame.empty()) return;
    auto it = sheets.framesOf.find(sheet);
    if (it == sheets.framesOf.end() || !it->second.count(frame))
        breach(where + ": \"" + frame + "\" is not on " + sheet + ", the sheet of the batch that draws it");
}

void checkHudBatches(PlistDictionary* config, const Sheets& sheets)
{
    PlistDictionary* hud = config->dictionaryForKey("GameHUD");
    PlistDictionary* objects = hud ? hud->dictionaryForKey("feedbackObjects") : nullptr;
    if (!objects) return;
    for (const std::string& key : objects->allKeys()) {
        PlistDictionary* o = objects->dictionaryForKey(key);
        if (!o) continue;
        const std::string sheet = o->boolForKey("isLevelBuilderSprite") ? "buildTrackButtons" : "buttons";
        const std::string where = "GameHUD/feedbackObjects/" + key;
        frameOnSheet(o->stringForKey("spriteImageFrameName"), sheet, where, sheets);
        if (PlistArray* children = o->arrayForKey("childObjects"))
            for (std::size_t i = 0; i < children->count(); ++i)
                if (PlistDictionary* c = children->objectAtIndex(i)->dictionaryValue())
                    frameOnSheet(c->stringForKey("spriteImageFrameName"), sheet, where + "/childObjects", sheets);
        if (PlistArray* animations = o->arrayForKey("animations"))
            for (std::size_t i = 0; i < animations->count(); ++i)
                if (PlistDictionary* a = animations->objectAtIndex(i)->dictionaryValue())
                    if (PlistArray* names = a->arrayForKey("frameNames"))
                        for (std::size_t j = 0; j < names->count(); ++j)
                            frameOnSheet(names->objectAtIndex(j)->stringValue(), sheet, where + "/animations",
                                         sheets);
    }
}

int check(const std::string& assets, const std::string& configPath)
{
    const Sheets sheets = loadSheets(assets);
    if (!configPath.empty()) {
        ScopedReleasePool pool;
        PlistDictionary* config = host::readPlistDictionaryFile(configPath);
        if (!config) {
            breach("configuration " + configPath + " cannot be read");
        } else {
            for (const std::string& k : config->allKeys()) checkNames(config->objectForKey(k), k, sheets, assets);
            checkHudBatches(config, sheets);
        }
    }
    return breaches ? 1 : 0;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: sheetpack pack FRAMES_DIR OUT_BASE [--max N] [--pvr]\n"
                 "       sheetpack check ASSETS_DIR [--config FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return usage();
    const std::string mode = argv[1];
    if (mode == "pack") {
        if (argc < 4) return usage();
        int maxSide = 2048;
        bool pvr = false;
        for (int i = 4; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--max" && i + 1 < argc) {
                maxSide = std::atoi(argv[++i]);
            } else if (a == "--pvr") {
                pvr = true;
            } else {
                return usage();
            }
        }
        if (maxSide < 16 || maxSide > 2048) return usage();
        return pack(argv[2], argv[3], maxSide, pvr);
    }
    if (mode == "check") {
        std::string config;
        for (int i = 3; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--config" && i + 1 < argc) {
                config = argv[++i];
            } else {
                return usage();
            }
        }
        return check(argv[2], config);
    }
    return usage();
}
