#include "HostText.h"

#include "HostFiles.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

namespace host {

// One FreeType library for the process; faces keep it alive through a
// shared pointer so it is closed only after the last face. Named (not in
// the file's anonymous namespace) because Font::Face holds one.
struct FontLibrary {
    FT_Library ft = nullptr;
    FontLibrary() { FT_Init_FreeType(&ft); }
    ~FontLibrary()
    {
        if (ft) FT_Done_FreeType(ft);
    }
};

namespace {

constexpr const char* kFontsFolder = "fonts";
constexpr const char* kFontTable = "fonts.txt";

struct FontFile {
    std::string path;
    int index = 0;
};

struct Registry {
    std::mutex mutex;
    std::shared_ptr<FontLibrary> library = std::make_shared<FontLibrary>();
    std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> files;
    std::map<std::tuple<std::string, int, float>, std::shared_ptr<Font>> fonts;
    std::map<std::string, std::optional<FontFile>> installed;  // fontconfig answers, misses included
    FcConfig* fontconfig = nullptr;
    bool fontconfigTried = false;

    ~Registry()
    {
        fonts.clear();
        if (fontconfig) FcConfigDestroy(fontconfig);
    }
};

Registry& registry()
{
    static Registry r;
    return r;
}

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// A table entry must name a file in the fonts folder itself.
bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name != "." && name != ".." && name.find('\0') == std::string::npos;
}

// An installed font whose family is exactly `name` (case aside, as
// fontconfig compares families); registry mutex held.
std::optional<FontFile> installedFont(Registry& r, const std::string& name)
{
    if (auto it = r.installed.find(name); it != r.installed.end()) return it->second;
    if (!r.fontconfigTried) {
        r.fontconfigTried = true;
        r.fontconfig = FcInitLoadConfigAndFonts();
    }
    std::optional<FontFile> found;
    if (r.fontconfig && !name.empty()) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
        FcConfigSubstitute(r.fontconfig, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(r.fontconfig, pattern, &result);
        if (match) {
            bool familyMatches = false;
            FcChar8* family = nullptr;
            for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
                if (FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(name.c_str())) == 0) {
                    familyMatches = true;
                    break;
                }
            }
            FcChar8* file = nullptr;
            int index = 0;
            if (familyMatches && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
                if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
                found = FontFile{reinterpret_cast<const char*>(file), index};
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    r.installed[name] = found;
    return found;
}

int ceil26_6(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }
int round26_6(FT_Pos v) { return static_cast<int>((v + 32) >> 6); }

}  // namespace

// A FreeType face of its own per font (one size set on it), guarded by its
// own lock: a face may not be used from two threads at once.
struct Font::Face {
    std::shared_ptr<FontLibrary> library;
    std::shared_ptr<std::vector<uint8_t>> bytes;  // FreeType reads the file from here
    FT_Face face = nullptr;
    mutable std::mutex mutex;

    ~Face()
    {
        if (face) FT_Done_Face(face);
    }

    FT_UInt index(char32_t c) const { return FT_Get_Char_Index(face, static_cast<FT_ULong>(c)); }
};

std::size_t utf8SequenceLength(const uint8_t* s, std::size_t size, char32_t* codePoint)
{
    if (size == 0) return 0;
    const uint8_t c = s[0];
    std::size_t length = 0;
    char32_t cp = 0;
    if (c < 0x80) {
        length = 1;
        cp = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (length > size) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((s[k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[k] & 0x3F);
    }
    if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    if (codePoint) *codePoint = cp;
    return length;
}

std::u32string decodeUTF8(const std::string& utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        int extra = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, min = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        if (i + static_cast<std::size_t>(extra) >= n) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cb = s[i + static_cast<std::size_t>(k)];
            if ((cb & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (cb & 0x3F);
        }
        if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

Font::~Font() = default;

std::string Font::bundleFontFile(const std::string& name)
{
    const std::string folder = joinPath(bundlePath(), kFontsFolder);
    std::vector<uint8_t> bytes;
    if (name.empty() || !readFile(joinPath(folder, kFontTable), bytes)) return {};
    const std::string text(bytes.begin(), bytes.end());
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (trim(line.substr(0, eq)) != name) continue;
        const std::string file = trim(line.substr(eq + 1));
        if (!isPlainFileName(file)) return {};
        return joinPath(folder, file);
    }
    return {};
}

std::shared_ptr<Font> Font::find(const std::string& name, float pixelSize)
{
    if (name.empty() || !(pixelSize > 0)) return nullptr;
    const std::string bundled = bundleFontFile(name);
    if (!bundled.empty()) return fromFile(bundled, pixelSize, 0);
    std::optional<FontFile> installed;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        installed = installedFont(r, name);
    }
    if (!installed) return nullptr;
    return fromFile(installed->path, pixelSize, installed->index);
}

std::shared_ptr<Font> Font::fromFile(const std::string& path, float pixelSize, int faceIndex)
{
    if (!(pixelSize > 0) || !std::isfinite(pixelSize) || pixelSize > 4096) return nullptr;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto key = std::make_tuple(path, faceIndex, pixelSize);
    if (auto it = r.fonts.find(key); it != r.fonts.end()) return it->second;
    if (!r.library->ft) return nullptr;

    auto& bytes = r.files[path];
    if (!bytes) {
        auto data = std::make_shared<std::vector<uint8_t>>();
        if (!readFile(path, *data) || data->empty()) {
            r.files.erase(path);
            return nullptr;
        }
        bytes = data;
    }
    auto face = std::make_shared<Face>();
    face->library = r.library;
    face->bytes = bytes;
    if (FT_New_Memory_Face(r.library->ft, bytes->data(), static_cast<FT_Long>(bytes->size()), faceIndex,
                           &face->face) != 0) {
        face->face = nullptr;
        return nullptr;
    }
    if (FT_Set_Char_Size(face->face, 0, static_cast<FT_F26Dot6>(std::lround(pixelSize * 64)), 72, 72) != 0)
        return nullptr;

    std::shared_ptr<Font> font(new Font);
    font->face_ = face;
    font->pixelSize_ = pixelSize;
    font->familyName_ = face->face->family_name ? face->face->family_name : "";
    const FT_Size_Metrics& m = face->face->size->metrics;
    font->ascender_ = ceil26_6(m.ascender);
    font->lineHeight_ = std::max(1, round26_6(m.height));
    r.fonts[key] = font;
    return font;
}

bool Font::glyph(char32_t codepoint, GlyphBitmap& out) const
{
    std::lock_guard lock(face_->mutex);
    out = GlyphBitmap{};
    const FT_UInt index = face_->index(codepoint);
    if (index == 0) return false;
    FT_Face f = face_->face;
    if (FT_Load_Glyph(f, index, FT_LOAD_RENDER) != 0) return false;
    const FT_GlyphSlot slot = f->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.advance = round26_6(slot->advance.x);
    out.width = static_cast<int>(bm.width);
    out.height = static_cast<int>(bm.rows);
    out.coverage.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
    for (int y = 0; y < out.height; ++y) {
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        uint8_t* dst = out.coverage.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width);
        for (int x = 0; x < out.width; ++x) {
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                const int grays = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
                dst[x] = static_cast<uint8_t>(row[x] * 255 / grays);
            } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            }
        }
    }
    return true;
}

int Font::kerning(char32_t left, char32_t right) const
{
    std::lock_guard lock(face_->mutex);
    FT_Face f = face_->face;
    if (!FT_HAS_KERNING(f)) return 0;
    FT_Vector k{0, 0};
    if (FT_Get_Kerning(f, face_->index(left), face_->index(right), FT_KERNING_DEFAULT, &k) != 0) return 0;
    return round26_6(k.x);
}

namespace {

// Control characters (a carriage return of a CR LF text, tabs) take no room
// and draw nothing.
bool isDrawn(char32_t c) { return c >= 0x20 && c != 0x7F; }

// Kerning between the glyph `previous` (0: none, or one the font lacks) and
// the glyph after it, 26.6 units; the caller holds the face's lock.
FT_Pos kerningAfter(Font::Face& face, FT_UInt previous, FT_UInt index)
{
    FT_Face f = face.face;
    if (!previous || !index || !FT_HAS_KERNING(f)) return 0;
    FT_Vector k{0, 0};
    return FT_Get_Kerning(f, previous, index, FT_KERNING_DEFAULT, &k) == 0 ? k.x : 0;
}

// What a drawn glyph adds to the pen after the glyph `previous`: the
// kerning between the two, also left in `kern`, then its advance; 26.6
// units. The caller holds the face's lock.
FT_Pos penStep(Font::Face& face, FT_UInt previous, FT_UInt index, FT_Pos& kern)
{
    FT_Face f = face.face;
    kern = kerningAfter(face, previous, index);
    return kern + (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT) == 0 ? f->glyph->advance.x : 0);
}

// Advance of a run of characters with kerning, in 26.6 units; the caller
// holds the face's lock.
FT_Pos penAdvance(Font::Face& face, const std::u32string& text)
{
    FT_Pos pen = 0;
    FT_Pos kern = 0;
    FT_UInt previous = 0;
    for (char32_t c : text) {
        if (!isDrawn(c)) continue;
        const FT_UInt index = face.index(c);
        pen += penStep(face, previous, index, kern);
        previous = index;
    }
    return pen;
}

// The widths of the runs of one line of text (no line feeds), each in
// constant time after one pass over the line: a run is as wide as the pen
// at its end less the pen at its start, less the kerning its first drawn
// glyph takes after the glyph before the run (a run measured alone starts
// with no glyph before it). Every width is what advanceOf gives for the run.
class RunWidths {
public:
    // The caller holds the face's lock while this is made.
    RunWidths(Font::Face& face, const char32_t* text, std::size_t size)
        : text_(text), size_(size), pen_(size + 1, 0), kern_(size, 0)
    {
        FT_UInt previous = 0;
        for (std::size_t i = 0; i < size; ++i) {
            pen_[i + 1] = pen_[i];
            if (!isDrawn(text[i])) continue;
            const FT_UInt index = face.index(text[i]);
            FT_Pos kern = 0;
            pen_[i + 1] += penStep(face, previous, index, kern);
            kern_[i] = static_cast<int32_t>(kern);
            previous = index;
        }
    }

    // Width in whole pixels of the characters [from, to).
    int of(std::size_t from, std::size_t to)
    {
        const std::size_t first = firstDrawn(from);
        const FT_Pos leading = first < to ? kern_[first] : 0;
        return ceil26_6(pen_[to] - pen_[from] - leading);
    }

private:
    // The first drawn character at or after `from`. The wrap asks with
    // starts that never go back, so the search goes on from the last one.
    std::size_t firstDrawn(std::size_t from)
    {
        if (from < searchFrom_ || from > found_) found_ = from;
        searchFrom_ = from;
        while (found_ < size_ && !isDrawn(text_[found_])) ++found_;
        return found_;
    }

    const char32_t* text_;
    std::size_t size_;
    std::vector<FT_Pos> pen_;  // pen_[i]: after the first i characters
    std::vector<int32_t> kern_;  // the kerning in character i's step
    std::size_t searchFrom_ = 0;
    std::size_t found_ = 0;
};

}  // namespace

int Font::advanceOf(const std::u32string& text) const
{
    std::lock_guard lock(face_->mutex);
    return ceil26_6(penAdvance(*face_, text));
}

TextExtent Font::measure(const std::string& utf8) const
{
    if (utf8.empty()) return {};
    const std::u32string text = decodeUTF8(utf8);
    int width = 0;
    int lines = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(U'\n', start);
        const std::size_t stop = end == std::u32string::npos ? text.size() : end;
        width = std::max(width, advanceOf(text.substr(start, stop - start)));
        ++lines;
        if (end == std::u32string::npos) break;
        start = end + 1;
    }
    return TextExtent{width, lines * lineHeight_};
}

std::vector<std::u32string> Font::wrap(const std::string& utf8, float boxWidth) const
{
    std::vector<std::u32string> lines;
    const std::u32string text = decodeUTF8(utf8);
    const int limit = static_cast<int>(std::floor(boxWidth));
    std::lock_guard lock(face_->mutex);

    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(U'\n', start);
        const std::size_t stop = end == std::u32string::npos ? text.size() : end;
        const char32_t* p = text.data() + start;
        const std::size_t n = stop - start;
        RunWidths width(*face_, p, n);
        auto fits = [&](std::size_t from, std::size_t to) { return width.of(from, to) <= limit; };
        // The end of [from, to) less the spaces it ends with.
        auto trimmed = [&](std::size_t from, std::size_t to) {
            while (to > from && p[to - 1] == U' ') --to;
            return to;
        };

        // The line under way is [from, i); each step measures it with the
        // next word, so every measurement is of a run that starts where the
        // line does, and no character is measured or scanned again for each
        // line a long word is broken into.
        std::size_t from = 0;
        std::size_t i = 0;
        std::size_t wordFrom = 0, wordEnd = 0;  // the word found last
        while (i < n) {
            // The next word with the spaces before it: [i, j).
            std::size_t w = i;
            while (w < n && p[w] == U' ') ++w;
            if (w < wordFrom || w >= wordEnd) {
                wordFrom = w;
                wordEnd = w;
                while (wordEnd < n && p[wordEnd] != U' ') ++wordEnd;
            }
            const std::size_t j = wordEnd;
            if (fits(from, trimmed(from, j))) {
                i = j;
                continue;
            }
            if (trimmed(from, i) > from) {
                // Wrap before the word; its leading spaces go with the break.
                lines.emplace_back(p + from, p + trimmed(from, i));
                while (i < n && p[i] == U' ') ++i;
                from = i;
                continue;
            }
            // A word wider than the box on a line of its own: break it at a
            // character (at least one character per line).
            const std::size_t k0 = w;
            std::size_t k = k0;
            while (k < j && (k == k0 || fits(k0, k + 1))) ++k;
            if (k < j) {
                lines.emplace_back(p + k0, p + k);
                from = i = k;
            } else {
                from = k0;
                i = j;
            }
        }
        lines.emplace_back(p + from, p + trimmed(from, i));
        if (end == std::u32string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string Font::cutToWidth(const std::string& utf8, float width) const
{
    const int limit = width >= 1 ? static_cast<int>(std::min(std::floor(width), 1.0e6f)) : 0;
    std::lock_guard lock(face_->mutex);
    // "…" where the font draws it.
    const bool ellipsisGlyph = face_->index(U'\u2026') != 0;
    const std::u32string ellipsis = ellipsisGlyph ? U"\u2026" : U"...";
    const FT_UInt ellipsisFirst = face_->index(ellipsis[0]);
    const FT_Pos ellipsisPen = penAdvance(*face_, ellipsis);
    // Whether the beginning measured so far, its pen at `pen` after the
    // glyph `previous`, fits with the ellipsis after it.
    auto fitsWithEllipsis = [&](FT_Pos pen, FT_UInt previous) {
        return ceil26_6(pen + kerningAfter(*face_, previous, ellipsisFirst) + ellipsisPen) <= limit;
    };

    // A glyph of no width (a combining mark, a control character) would let
    // a line take any number of characters: a line keeps at most one a pixel.
    const std::size_t most = static_cast<std::size_t>(limit);
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const std::size_t size = utf8.size();
    std::size_t at = 0;                       // bytes measured
    std::size_t characters = 0;
    std::optional<std::size_t> kept;          // the longest beginning that fits with the ellipsis
    if (fitsWithEllipsis(0, 0)) kept = 0;
    FT_Pos pen = 0;
    FT_UInt previous = 0;
    bool whole = false;
    while (true) {
        if (at == size) {
            whole = true;
            break;
        }
        char32_t c = 0;
        std::size_t length = utf8SequenceLength(s + at, size - at, &c);
        if (length == 0) {
            // A byte that begins no character draws as the replacement character.
            length = 1;
            c = 0xFFFD;
        }
        if (c == U'\n') {
            whole = at + 1 == size;  // a line feed that ends the text hides nothing
            break;
        }
        if (characters == most) break;
        if (isDrawn(c)) {
            const FT_UInt index = face_->index(c);
            FT_Pos kern = 0;
            pen += penStep(*face_, previous, index, kern);
            previous = index;
        }
        if (ceil26_6(pen) > limit) break;
        at += length;
        ++characters;
        // The ellipsis follows a character, not the spaces after one.
        if (c != U' ' && fitsWithEllipsis(pen, previous)) kept = at;
    }
    if (whole) return utf8.substr(0, at);
    if (!kept) return {};
    return utf8.substr(0, *kept) + (ellipsisGlyph ? "\xE2\x80\xA6" : "...");
}

void Font::draw(const std::string& utf8, float boxWidth, float boxHeight, int alignment, uint8_t* buffer,
                int bufferWidth, int bufferHeight) const
{
    if (!buffer || bufferWidth <= 0 || bufferHeight <= 0 || utf8.empty()) return;
    const int clipW = std::min(bufferWidth, static_cast<int>(std::floor(std::max(0.0f, boxWidth))));
    const int clipH = std::min(bufferHeight, static_cast<int>(std::floor(std::max(0.0f, boxHeight))));
    if (clipW <= 0 || clipH <= 0) return;

    const std::vector<std::u32string> lines = wrap(utf8, boxWidth);
    std::lock_guard lock(face_->mutex);
    FT_Face f = face_->face;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const int top = static_cast<int>(n) * lineHeight_;
        if (top >= clipH) break;
        const std::u32string& line = lines[n];

        // Line width, then its pen start by alignment.
        const int lineWidth = ceil26_6(penAdvance(*face_, line));
        int x0 = 0;
        if (alignment == kTextAlignmentCenter) x0 = (static_cast<int>(std::floor(boxWidth)) - lineWidth) / 2;
        else if (alignment == kTextAlignmentRight) x0 = static_cast<int>(std::floor(boxWidth)) - lineWidth;

        const int baseline = top + ascender_;
        FT_Pos pen = static_cast<FT_Pos>(x0) * 64;
        FT_UInt previous = 0;
        for (char32_t c : line) {
            if (!isDrawn(c)) continue;
            const FT_UInt index = face_->index(c);
            if (previous && index && FT_HAS_KERNING(f)) {
                FT_Vector k{0, 0};
                if (FT_Get_Kerning(f, previous, index, FT_KERNING_DEFAULT, &k) == 0) pen += k.x;
            }
            previous = index;
            if (FT_Load_Glyph(f, index, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot slot = f->glyph;
            const FT_Bitmap& bm = slot->bitmap;
            const int gx = round26_6(pen) + slot->bitmap_left;
            const int gy = baseline - slot->bitmap_top;
            for (int y = 0; y < static_cast<int>(bm.rows); ++y) {
                const int by = gy + y;
                if (by < 0 || by >= clipH) continue;
                const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
                uint8_t* dst = buffer + static_cast<std::size_t>(by) * static_cast<std::size_t>(bufferWidth);
                for (int x = 0; x < static_cast<int>(bm.width); ++x) {
                    const int bx = gx + x;
                    if (bx < 0 || bx >= clipW) continue;
                    uint8_t v = 0;
                    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                        const int grays = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
                        v = static_cast<uint8_t>(row[x] * 255 / grays);
                    } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                        v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                    }
                    dst[bx] = std::max(dst[bx], v);
                }
            }
            pen += slot->advance.x;
        }
    }
}

}  // namespace host
