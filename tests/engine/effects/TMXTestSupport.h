#pragma once

// Tile-map files for the tests: the hand-written maps of tests/data/tmx
// copied into a folder of the test's own, and maps written in the test with
// tile data encoded here (base64, gzip, zlib).

#include "HostFiles.h"
#include "Log.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tmxtest {

// tests/data/tmx: below $SKARVEL_TEST_DATA, else found from this file.
inline std::string dataDir()
{
    if (const char* root = std::getenv("SKARVEL_TEST_DATA")) return host::joinPath(root, "tmx");
    return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "tmx").string();
}

// A new folder of its own (test processes run side by side).
inline std::string uniqueFolder(const std::string& tag)
{
    std::string pattern = testing::TempDir() + tag + "-XXXXXX";
    EXPECT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
    return pattern;
}

// The fixture maps and the tile-set files they name.
inline const char* const kFixtureFiles[] = {"ortho.tmx", "iso.tmx", "iso.tsx", "hex.tmx", "editor.tmx", "editor.tsx"};

// A fresh folder holding copies of the fixture maps.
inline std::string makeMapFolder(const std::string& tag)
{
    const std::string dir = uniqueFolder(tag);
    for (const char* name : kFixtureFiles) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(host::readFile(host::joinPath(dataDir(), name), bytes)) << host::joinPath(dataDir(), name);
        EXPECT_TRUE(host::writeFileAtomically(host::joinPath(dir, name), bytes));
    }
    return dir;
}

inline std::vector<uint8_t> gidBytes(const std::vector<uint32_t>& gids)
{
    std::vector<uint8_t> out;
    for (uint32_t g : gids)
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(g >> shift));
    return out;
}

inline std::string base64(const std::vector<uint8_t>& in)
{
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        const uint32_t n = (uint32_t(in[i]) << 16) | (i + 1 < in.size() ? uint32_t(in[i + 1]) << 8 : 0) |
                           (i + 2 < in.size() ? uint32_t(in[i + 2]) : 0);
        out += abc[(n >> 18) & 63];
        out += abc[(n >> 12) & 63];
        out += i + 1 < in.size() ? abc[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? abc[n & 63] : '=';
        if (out.size() % 77 == 76) out += '\n';
    }
    return out;
}

// windowBits 31: gzip wrapper; 15: zlib wrapper.
inline std::vector<uint8_t> deflateWith(const std::vector<uint8_t>& in, int windowBits)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(in.size())));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
inline std::vector<uint8_t> gzip(const std::vector<uint8_t>& in) { return deflateWith(in, 31); }
inline std::vector<uint8_t> zlib(const std::vector<uint8_t>& in) { return deflateWith(in, 15); }

// A layer element with the given data element attributes and text.
inline std::string layer(const std::string& name, int w, int h, const std::string& dataAttributes,
                         const std::string& text, const std::string& layerAttributes = "")
{
    return "<layer name=\"" + name + "\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" " +
           layerAttributes + "><data " + dataAttributes + ">\n" + text + "\n</data></layer>\n";
}

inline std::string base64Layer(const std::string& name, int w, int h, const std::vector<uint32_t>& gids,
                               const std::string& layerAttributes = "")
{
    return layer(name, w, h, "encoding=\"base64\"", base64(gidBytes(gids)), layerAttributes);
}

inline std::string gzipLayer(const std::string& name, int w, int h, const std::vector<uint32_t>& gids,
                             const std::string& layerAttributes = "")
{
    return layer(name, w, h, "encoding=\"base64\" compression=\"gzip\"", base64(gzip(gidBytes(gids))),
                 layerAttributes);
}

// A whole map with one tile set ("tiles.png" of 32x32 tiles, margin 1, spacing 2) and the given body.
inline std::string mapText(const std::string& body, const std::string& orientation = "orthogonal", int w = 2,
                           int h = 2, int tw = 32, int th = 32, int firstGid = 1)
{
    return "<?xml version=\"1.0\"?>\n<map version=\"1.0\" orientation=\"" + orientation + "\" width=\"" +
           std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" tilewidth=\"" + std::to_string(tw) +
           "\" tileheight=\"" + std::to_string(th) + "\">\n" +
           "<tileset name=\"t\" firstgid=\"" + std::to_string(firstGid) +
           "\" tilewidth=\"32\" tileheight=\"32\" spacing=\"2\" margin=\"1\">"
           "<image source=\"tiles.png\"/></tileset>\n" +
           body + "</map>\n";
}

inline std::string writeText(const std::string& dir, const std::string& name, const std::string& text)
{
    const std::string path = host::joinPath(dir, name);
    EXPECT_TRUE(host::writeFileAtomically(path, text));
    return path;
}

}  // namespace tmxtest
