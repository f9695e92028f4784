// Bakes a bitmap font: renders a set of characters of a TrueType/OpenType
// font at one pixel size, packs them into one page image and writes the
// text descriptor (.fnt) the bitmap-font label reads, with the font's
// kerning pairs among those characters.
//
//   fntbake FONTFILE PIXELSIZE OUT.fnt [--chars TEXT] [--width N] [--spacing N] [--outline N]
//
// The page is OUT.png beside OUT.fnt: white, the glyph coverage in alpha.
// With --outline N each glyph also gets a dark outline N pixels wide around
// it (the labels that tint the white letters leave the outline dark, so
// titles read over light pictures); the pen advance stays the glyph's.
// Characters default to printable ASCII (32 to 126).

#include "HostImage.h"
#include "HostText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Placed {
    char32_t c = 0;
    host::GlyphBitmap glyph;
    std::vector<uint8_t> rgba;  // with an outline: the glyph's own colours
    int x = 0;
    int y = 0;
};

unsigned nextPOT(unsigned v)
{
    unsigned p = 1;
    while (p < v) p <<= 1;
    return p;
}

std::string baseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int usage()
{
    std::fprintf(stderr,
                 "usage: fntbake FONTFILE PIXELSIZE OUT.fnt [--chars TEXT] [--width N] [--spacing N] [--outline N]\n");
    return 2;
}

// The outline's ink (the art's outline colour).
constexpr uint8_t kInk[3] = {0x2b, 0x22, 0x33};

// The glyph grown by r pixels on every side: its coverage over the coverage
// of a disc of radius r around every pixel (the outline), as straight RGBA
// rows (white letter, ink outline).
std::vector<uint8_t> outlined(host::GlyphBitmap& g, int r)
{
    const int w = g.width + 2 * r, h = g.height + 2 * r;
    auto cov = [&](int x, int y) -> float {
        x -= r;
        y -= r;
        if (x < 0 || y < 0 || x >= g.width || y >= g.height) return 0.0f;
        return g.coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width) + static_cast<std::size_t>(x)] /
               255.0f;
    };
    std::vector<uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // the disc's soft edge: full inside r, fading over its last pixel
            float ring = 0;
            for (int dy = -r - 1; dy <= r + 1; ++dy)
                for (int dx = -r - 1; dx <= r + 1; ++dx) {
                    const float d = std::sqrt(float(dx * dx + dy * dy));
                    const float weight = std::clamp(float(r) + 0.5f - d, 0.0f, 1.0f);
                    if (weight > 0) ring = std::max(ring, weight * cov(x + dx, y + dy));
                }
            const float c = cov(x, y);
            const float a = c + ring * (1 - c);
            uint8_t* px = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4];
            for (int k = 0; k < 3; ++k) {
                // a transparent pixel keeps the ink beside it, so filtering
                // at the edge never blends toward another colour
                const float colour = a > 0 ? (255.0f * c + kInk[k] * ring * (1 - c)) / a : kInk[k];
                px[k] = static_cast<uint8_t>(std::lround(colour));
            }
            px[3] = static_cast<uint8_t>(std::lround(a * 255.0f));
        }
    g.width = w;
    g.height = h;
    g.left -= r;
    g.top += r;
    return rgba;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) return usage();
    const std::string fontFile = argv[1];
    const float size = std::strtof(argv[2], nullptr);
    const std::string out = argv[3];
    std::u32string chars;
    int pageWidth = 256;
    int spacing = 2;
    int outline = 0;
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        if (a == "--chars") chars = host::decodeUTF8(argv[++i]);
        else if (a == "--width") pageWidth = std::atoi(argv[++i]);
        else if (a == "--spacing") spacing = std::atoi(argv[++i]);
        else if (a == "--outline") outline = std::atoi(argv[++i]);
        else return usage();
    }
    if (out.size() < 5 || out.substr(out.size() - 4) != ".fnt" || pageWidth <= 0 || spacing < 0 || outline < 0 ||
        outline > 8)
        return usage();
    if (chars.empty())
        for (char32_t c = 32; c <= 126; ++c) chars.push_back(c);
    std::sort(chars.begin(), chars.end());
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());

    const auto font = host::Font::fromFile(fontFile, size);
    if (!font) {
        std::fprintf(stderr, "fntbake: cannot open %s\n", fontFile.c_str());
        return 1;
    }

    std::vector<Placed> glyphs;
    for (char32_t c : chars) {
        if (c > 2047) {
            std::fprintf(stderr, "fntbake: U+%04X is beyond the label's 2047\n", static_cast<unsigned>(c));
            return 1;
        }
        Placed p;
        p.c = c;
        if (!font->glyph(c, p.glyph)) continue;
        if (outline > 0 && p.glyph.width > 0 && p.glyph.height > 0) p.rgba = outlined(p.glyph, outline);
        if (p.glyph.width > pageWidth - 2 * spacing) {
            std::fprintf(stderr, "fntbake: page width %d too small\n", pageWidth);
            return 1;
        }
        glyphs.push_back(std::move(p));
    }

    // Shelf packing, tallest first; the order of the file stays by code.
    std::vector<Placed*> order;
    for (auto& g : glyphs) order.push_back(&g);
    std::stable_sort(order.begin(), order.end(),
                     [](const Placed* a, const Placed* b) { return a->glyph.height > b->glyph.height; });
    int x = spacing, y = spacing, shelf = 0;
    for (Placed* p : order) {
        if (p->glyph.width == 0 || p->glyph.height == 0) continue;
        if (x + p->glyph.width + spacing > pageWidth) {
            x = spacing;
            y += shelf + spacing;
            shelf = 0;
        }
        p->x = x;
        p->y = y;
        x += p->glyph.width + spacing;
        shelf = std::max(shelf, p->glyph.height);
    }
    const int pageHeight = static_cast<int>(nextPOT(static_cast<unsigned>(y + shelf + spacing)));

    host::Image page;
    page.width = pageWidth;
    page.height = pageHeight;
    page.hasAlpha = true;
    page.rgba.assign(static_cast<std::size_t>(pageWidth) * static_cast<std::size_t>(pageHeight) * 4, 0);
    // Under the transparent pixels: the colour of the glyphs' edges.
    for (std::size_t i = 0; i < page.rgba.size(); i += 4)
        for (int k = 0; k < 3; ++k) page.rgba[i + static_cast<std::size_t>(k)] = outline > 0 ? kInk[k] : 255;
    for (const auto& g : glyphs) {
        if (!g.rgba.empty()) {
            for (int gy = 0; gy < g.glyph.height; ++gy)
                std::copy_n(&g.rgba[static_cast<std::size_t>(gy) * static_cast<std::size_t>(g.glyph.width) * 4],
                            static_cast<std::size_t>(g.glyph.width) * 4,
                            &page.rgba[(static_cast<std::size_t>(g.y + gy) * static_cast<std::size_t>(pageWidth) +
                                        static_cast<std::size_t>(g.x)) * 4]);
            continue;
        }
        for (int gy = 0; gy < g.glyph.height; ++gy)
            for (int gx = 0; gx < g.glyph.width; ++gx)
                page.rgba[(static_cast<std::size_t>(g.y + gy) * static_cast<std::size_t>(pageWidth) +
                           static_cast<std::size_t>(g.x + gx)) * 4 + 3] =
                    g.glyph.coverage[static_cast<std::size_t>(gy) * static_cast<std::size_t>(g.glyph.width) +
                                     static_cast<std::size_t>(gx)];
    }

    const std::string pagePath = out.substr(0, out.size() - 4) + ".png";
    if (!host::writePNGFile(page, pagePath)) {
        std::fprintf(stderr, "fntbake: cannot write %s\n", pagePath.c_str());
        return 1;
    }

    std::string text;
    char line[512];
    std::snprintf(line, sizeof line,
                  "info face=\"%s\" size=%d bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 "
                  "padding=0,0,0,0 spacing=%d,%d\n",
                  font->familyName().c_str(), static_cast<int>(size), spacing, spacing);
    text += line;
    std::snprintf(line, sizeof line, "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0\n",
                  font->lineHeight(), font->ascender(), pageWidth, pageHeight);
    text += line;
    std::snprintf(line, sizeof line, "page id=0 file=\"%s\"\n", baseName(pagePath).c_str());
    text += line;
    std::snprintf(line, sizeof line, "chars count=%zu\n", glyphs.size());
    text += line;
    for (const auto& g : glyphs) {
        std::snprintf(line, sizeof line,
                      "char id=%-4u x=%-5d y=%-5d width=%-5d height=%-5d xoffset=%-5d yoffset=%-5d xadvance=%-5d "
                      "page=0  chnl=0\n",
                      static_cast<unsigned>(g.c), g.x, g.y, g.glyph.width, g.glyph.height, g.glyph.left,
                      font->ascender() - g.glyph.top, g.glyph.advance);
        text += line;
    }
    std::vector<std::string> kernings;
    for (const auto& a : glyphs)
        for (const auto& b : glyphs)
            if (int k = font->kerning(a.c, b.c)) {
                std::snprintf(line, sizeof line, "kerning first=%-3u second=%-3u amount=%d\n",
                              static_cast<unsigned>(a.c), static_cast<unsigned>(b.c), k);
                kernings.push_back(line);
            }
    std::snprintf(line, sizeof line, "kernings count=%zu\n", kernings.size());
    text += line;
    for (const auto& k : kernings) text += k;

    FILE* f = std::fopen(out.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "fntbake: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("fntbake: %zu characters, %zu kerning pairs, page %dx%d\n", glyphs.size(), kernings.size(),
                pageWidth, pageHeight);
    return 0;
}
