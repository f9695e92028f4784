/*
 * Builds small pictures in memory, encodes them as PNG or JPEG, decodes the bytes again, and
 * compares size, alpha flag, source bit depth and pixels. File kinds that the game's own encoder
 * is not asked for are written directly with libpng, and damaged files are made by cutting or
 * patching good ones. PNG results must match byte for byte, while JPEG results only have to stay
 * close. The last tests go through real files in a temporary folder, where the format is told from
 * the content and the decoder's counters show whether a read decoded the file or copied kept
 * pixels. Those counters and kept pixels outlive a single test, so that test measures differences
 * and clears the kept images at its end.
 */
#include "HostFiles.h"
#include "HostImage.h"
#include "Log.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Makes a picture whose channels each vary differently with x and y, so swapped channels, rows or
// columns show up in a comparison. Pixel (1, 1) with alpha is 40, 60, 37, 192, the last from 255 -
// (13 + 50). Without alpha the fourth byte is 255, which is also what the decoder must fill in for
// an opaque file.
host::Image makeImage(int width, int height, bool hasAlpha)
{
    host::Image image;
    image.width = width;
    image.height = height;
    image.hasAlpha = hasAlpha;
    // Widening the first factor makes the whole product a size_t, so it is not computed in int.
    image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            // The cast keeps the low eight bits, so wide pictures wrap: x = 7 gives 280, stored as
            // 24.
            p[0] = static_cast<uint8_t>(x * 40);
            p[1] = static_cast<uint8_t>(y * 60);
            p[2] = static_cast<uint8_t>((x + y) * 17 + 3);
            p[3] = hasAlpha ? static_cast<uint8_t>(255 - (x * 13 + y * 50) % 256) : 255;
        }
    return image;
}

// The pointer goes into the image's own buffer and lasts only as long as that buffer is neither
// resized nor destroyed. Rows are packed without padding, so adding width * 4 to the pointer for x
// = 0 gives the end of that row.
const uint8_t* pixelAt(const host::Image& image, int x, int y)
{
    return &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
}

// libpng calls this for each piece of output. The io pointer is the vector handed to
// png_set_write_fn, and appending in call order yields the finished file.
void pngWriteToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A PNG in one of the file kinds the game's tools might produce, written
// directly with libpng: `rows` are already packed in that kind's layout.
struct PNGLayout {
    // The test cases fill this struct by position, so the order of the fields matters. An empty
    // palette or transparency list means that the matching chunk is not written.
    int width, height, bitDepth, colorType;
    bool interlaced;
    std::vector<png_color> palette;
    std::vector<uint8_t> transparency;  // palette alphas
    bool greyTransparent = false;       // grey value 0 is transparent
};

// Takes the rows by value because libpng wants pointers to non-const bytes, while the callers'
// rows are const or used again. A libpng error records a test failure and returns an empty vector,
// which callers can check for.
std::vector<uint8_t> writeRawPNG(const PNGLayout& layout, std::vector<std::vector<uint8_t>> rows)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given, libpng reports an error by jumping back to this point, where
    // setjmp then returns nonzero. The jump target has to be set before the calls below that can
    // fail.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng could not write the fixture";
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, pngWriteToVector, nullptr);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty())
        png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
    // The list may be shorter than the palette: entries beyond it are opaque. With alphas {255,
    // 128} and four colours, indices 2 and 3 keep alpha 255.
    if (!layout.transparency.empty())
        png_set_tRNS(png, info, layout.transparency.data(), static_cast<int>(layout.transparency.size()), nullptr);
    if (layout.greyTransparent) {
        // For grey images libpng takes the transparent value as a colour rather than as a list of
        // alphas, hence the null list and zero count.
        png_color_16 grey{};
        grey.gray = 0;
        png_set_tRNS(png, info, nullptr, 0, &grey);
    }
    // Writes the chunks that come before the pixels, so the header, palette and transparency must
    // all be set by now.
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    // Takes the whole picture at once and runs the Adam7 passes itself, so interlaced fixtures use
    // the same full rows as plain ones.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Rewrites the IHDR size of a PNG (and its CRC), to claim any dimensions.
void setPNGSize(std::vector<uint8_t>& png, uint32_t width, uint32_t height)
{
    // Signature (8), length (4), "IHDR" (4), then width and height.
    for (int i = 0; i < 4; ++i) {
        // PNG numbers are big-endian: 20000 is stored as 00 00 4e 20.
        png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    // A chunk's checksum covers its type and data but not its length: 4 + 13 = 17 bytes from
    // offset 12. It is therefore stored at 12 + 17 = 29. Without this update the file would
    // already be wrong by its checksum, whatever size it claims.
    const uLong crc = crc32(crc32(0, nullptr, 0), &png[12], 17);
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

class HostImageTest : public ::testing::Test {};

TEST_F(HostImageTest, PNGRoundTripKeepsEveryPixel)
{
    struct Case {
        const char* name;
        host::Image image;
    };
    // Width and height differ in the larger pictures, so exchanging them cannot go unnoticed.
    const Case cases[] = {
        {"with alpha", makeImage(7, 5, true)},
        {"opaque", makeImage(6, 4, false)},
        {"one pixel", makeImage(1, 1, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(host::encodePNG(c.image, bytes));
        EXPECT_EQ(host::imageFormatOf(bytes.data(), bytes.size()), host::ImageFormat::PNG);
        auto decoded = host::decodeImage(bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->width, c.image.width);
        EXPECT_EQ(decoded->height, c.image.height);
        // The opaque case must come back as having no alpha, not merely with every alpha at 255.
        EXPECT_EQ(decoded->hasAlpha, c.image.hasAlpha);
        EXPECT_EQ(decoded->bitsPerComponent, 8);
        EXPECT_FALSE(decoded->premultiplied);
        EXPECT_EQ(decoded->rgba, c.image.rgba);
    }
}

TEST_F(HostImageTest, PremultipliedPixelsAreWrittenStraight)
{
    host::Image image = makeImage(2, 1, true);
    // Straight colour is colour * 255 / alpha, rounded: 64 * 255 / 128 = 127.5 gives 128, and 32 *
    // 255 / 128 = 63.75 gives 64. The second pixel has alpha 0, where no division is possible, and
    // its colour must come out as 0.
    const uint8_t pixels[] = {64, 32, 0, 128, 10, 10, 10, 0};
    image.rgba.assign(pixels, pixels + 8);
    image.premultiplied = true;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host::encodePNG(image, bytes));
    auto decoded = host::decodeImage(bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->rgba, (std::vector<uint8_t>{128, 64, 0, 128, 0, 0, 0, 0}));
    EXPECT_EQ(image.rgba[0], 64);  // the caller's pixels are untouched
}

TEST_F(HostImageTest, JPEGRoundTripStaysCloseAndQualityMatters)
{
    // A smooth picture: JPEG keeps it within a few steps per channel.
    host::Image image;
    image.width = 32;
    image.height = 24;
    image.hasAlpha = true;  // alpha is dropped: JPEG has none
    image.rgba.resize(32 * 24 * 4);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            // The ramps end at 31 * 8 = 248 and 23 * 10 = 230, so they never wrap. A wrap would
            // make a hard edge, which JPEG reproduces badly, and the error limit below would no
            // longer fit.
            uint8_t* p = &image.rgba[(y * 32 + x) * 4];
            p[0] = static_cast<uint8_t>(x * 8);
            p[1] = static_cast<uint8_t>(y * 10);
            p[2] = 128;
            p[3] = 77;
        }
    std::vector<uint8_t> best, worst;
    ASSERT_TRUE(host::encodeJPEG(image, 1.0f, best));
    ASSERT_TRUE(host::encodeJPEG(image, 0.05f, worst));
    // Quality is judged by file size: the same picture at 0.05 has to take fewer bytes than at
    // 1.0.
    EXPECT_LT(worst.size(), best.size());
    EXPECT_EQ(host::imageFormatOf(best.data(), best.size()), host::ImageFormat::JPEG);

    auto decoded = host::decodeImage(best);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, 32);
    EXPECT_EQ(decoded->height, 24);
    EXPECT_FALSE(decoded->hasAlpha);
    EXPECT_EQ(decoded->bitsPerComponent, 8);
    int worstError = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint8_t* a = pixelAt(image, x, y);
            const uint8_t* b = pixelAt(*decoded, x, y);
            // Only the three colour channels are lossy. Alpha is checked exactly, and must be 255
            // instead of the 77 in the source.
            for (int c = 0; c < 3; ++c) worstError = std::max(worstError, std::abs(a[c] - b[c]));
            EXPECT_EQ(b[3], 255);
        }
    EXPECT_LE(worstError, 6);
}

TEST_F(HostImageTest, EveryPNGKindIsExpandedToRGBA8)
{
    const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
    struct Case {
        const char* name;
        PNGLayout layout;
        std::vector<std::vector<uint8_t>> rows;
        bool hasAlpha;
        // The depth stored in the file, before expansion: a 1-bit grey reports 1 although its
        // decoded pixels have 8 bits per channel.
        int bits;
        std::vector<uint8_t> expected;  // RGBA of every pixel, top row first
    };
    // Samples are packed from the high bits down. The 1-bit row 0xa0 starts 1, 0, 1: white, black,
    // white. The 4-bit row 0x0f holds 0 and 15, which become a transparent black and an opaque
    // 255. Samples of 16 bits shrink to 8, so 0x1234 becomes 18. Transparency given beside the
    // pixels, for a palette or a single grey, counts as alpha just as a real alpha channel does.
    const Case cases[] = {
        {"palette 2-bit with transparency",
         {2, 2, 2, PNG_COLOR_TYPE_PALETTE, false, palette, {255, 128}},
         {{0x10}, {0x80}},  // indices 0,1 / 2,0 (2 bits each, first pixel in the high bits)
         true, 8,
         {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 0, 0, 255}},
        {"palette 8-bit opaque", {3, 1, 8, PNG_COLOR_TYPE_PALETTE, false, palette, {}}, {{3, 2, 1}}, false, 8,
         {10, 20, 30, 255, 0, 0, 255, 255, 0, 255, 0, 255}},
        {"grey 1-bit", {3, 1, 1, PNG_COLOR_TYPE_GRAY, false, {}, {}}, {{0xa0}}, false, 1,
         {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"grey 4-bit with a transparent grey", {2, 1, 4, PNG_COLOR_TYPE_GRAY, false, {}, {}, true}, {{0x0f}}, true, 4,
         {0, 0, 0, 0, 255, 255, 255, 255}},
        {"grey and alpha 8-bit", {2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, {}, {}}, {{100, 200, 50, 0}}, true, 8,
         {100, 100, 100, 200, 50, 50, 50, 0}},
        {"RGB 16-bit", {2, 1, 16, PNG_COLOR_TYPE_RGB, false, {}, {}}, {{0xff, 0xff, 0x80, 0x80, 0, 0, 0, 0, 0x12, 0x34, 0xff, 0xff}},
         false, 16, {255, 128, 0, 255, 0, 18, 255, 255}},
        {"RGBA 16-bit", {1, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, false, {}, {}}, {{0, 0, 0xff, 0xff, 0, 0, 0x80, 0x00}},
         true, 16, {0, 255, 0, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = writeRawPNG(c.layout, c.rows);
        ASSERT_FALSE(file.empty());
        auto decoded = host::decodeImage(file);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->width, c.layout.width);
        EXPECT_EQ(decoded->height, c.layout.height);
        EXPECT_EQ(decoded->hasAlpha, c.hasAlpha);
        EXPECT_EQ(decoded->bitsPerComponent, c.bits);
        EXPECT_EQ(decoded->rgba, c.expected);
    }

    // Interlaced (Adam7): the passes land on the right pixels.
    const host::Image pattern = makeImage(9, 7, true);
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < pattern.height; ++y)
        rows.emplace_back(pixelAt(pattern, 0, y), pixelAt(pattern, 0, y) + pattern.width * 4);
    // Nine columns reach past the 8-by-8 block that Adam7 repeats, so pixels of a second block are
    // placed too.
    const std::vector<uint8_t> interlaced = writeRawPNG({9, 7, 8, PNG_COLOR_TYPE_RGB_ALPHA, true, {}, {}}, rows);
    auto decoded = host::decodeImage(interlaced);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->rgba, pattern.rgba);
}

TEST_F(HostImageTest, BadFilesFailCleanlyWithAReason)
{
    std::vector<uint8_t> png;
    ASSERT_TRUE(host::encodePNG(makeImage(16, 16, true), png));
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(host::encodeJPEG(makeImage(48, 48, false), 0.9f, jpeg));

    std::vector<uint8_t> hugePNG = png;
    // The new checksum is valid, so the claimed width itself gets to the decoder.
    setPNGSize(hugePNG, 20000, 16);
    std::vector<uint8_t> zeroPNG = png;
    setPNGSize(zeroPNG, 0, 16);
    std::vector<uint8_t> badCRC = png;
    // Offset 30 lies within the header's checksum at 29 to 32, so the header fields stay correct
    // and only the checksum is wrong.
    badCRC[30] ^= 0xff;
    // A JPEG whose frame header claims 20000 lines.
    std::vector<uint8_t> hugeJPEG = jpeg;
    // Looks for the baseline frame header, ff c0. After the marker come two length bytes and one
    // precision byte, which puts the big-endian height at offsets 5 and 6. The search starts at 2,
    // behind the start marker.
    for (std::size_t i = 2; i + 8 < hugeJPEG.size(); ++i)
        if (hugeJPEG[i] == 0xff && hugeJPEG[i + 1] == 0xc0) {
            hugeJPEG[i + 5] = 20000 >> 8;
            hugeJPEG[i + 6] = 20000 & 0xff;
            break;
        }

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The cuts fall at chosen places. Twenty bytes of PNG end after the width and before the
    // height. Dropping the last 20 removes the 12-byte end chunk and 8 bytes before it.
    const Case cases[] = {
        {"empty", {}},
        {"garbage", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}},
        {"PNG signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
        {"PNG cut in its header", std::vector<uint8_t>(png.begin(), png.begin() + 20)},
        {"PNG cut in its pixels", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)},
        {"PNG without its end", std::vector<uint8_t>(png.begin(), png.end() - 20)},
        {"PNG with a bad header checksum", badCRC},
        {"PNG far too wide", hugePNG},
        {"PNG of width 0", zeroPNG},
        {"JPEG marker only", {0xff, 0xd8, 0xff}},
        {"JPEG cut in its header", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 40)},
        {"JPEG cut in its pixels", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() * 3 / 4)},
        {"JPEG far too tall", hugeJPEG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture for each case, so the message looked for belongs to this decode and not to an
        // earlier one.
        LogCapture log;
        EXPECT_FALSE(host::decodeImage(c.bytes, "sample.img").has_value());
        ASSERT_FALSE(log.lines().empty());
        EXPECT_TRUE(log.contains("Image: cannot decode sample.img")) << log.lines().front();
    }
    // Every proper prefix of either file fails, and none reads out of bounds.
    for (const auto* file : {&png, &jpeg})
        for (std::size_t cut = 0; cut < file->size(); ++cut) {
            // The longest prefix lacks a single byte, so a file with all its pixel data but an
            // incomplete end must be refused as well.
            LogCapture quiet;
            EXPECT_FALSE(host::decodeImage(file->data(), cut).has_value());
        }

    // Encoders refuse pixels that do not match the size.
    host::Image broken = makeImage(4, 4, true);
    // Leaves 63 bytes where 4 * 4 * 4 = 64 are needed.
    broken.rgba.pop_back();
    std::vector<uint8_t> out;
    LogCapture log;
    EXPECT_FALSE(host::encodePNG(broken, out));
    EXPECT_FALSE(host::encodeJPEG(broken, 1.0f, out));
    host::Image empty;
    EXPECT_FALSE(host::encodePNG(empty, out));
    EXPECT_TRUE(log.contains("Image: cannot encode PNG"));
    EXPECT_TRUE(log.contains("Image: cannot encode JPEG"));
}

TEST_F(HostImageTest, FilesAreWrittenAndReadByContentNotName)
{
    char tmpl[] = "/tmp/skarvel-image-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const host::Image image = makeImage(5, 3, true);

    // A PNG saved under a .jpg name is still read as the PNG it is.
    const std::string pngPath = host::joinPath(dir, "shot.jpg");
    ASSERT_TRUE(host::writePNGFile(image, pngPath));
    auto fromPNG = host::decodeImageFile(pngPath);
    ASSERT_TRUE(fromPNG.has_value());
    EXPECT_EQ(fromPNG->rgba, image.rgba);

    // The reverse mismatch. The source has alpha, so its absence after reading shows that a JPEG
    // was written and read despite the name. Pixels are not compared because JPEG is lossy.
    const std::string jpegPath = host::joinPath(dir, "shot.png");
    ASSERT_TRUE(host::writeJPEGFile(image, 0.8f, jpegPath));
    auto fromJPEG = host::decodeImageFile(jpegPath);
    ASSERT_TRUE(fromJPEG.has_value());
    EXPECT_EQ(fromJPEG->width, 5);
    EXPECT_FALSE(fromJPEG->hasAlpha);

    LogCapture log;
    EXPECT_FALSE(host::decodeImageFile(host::joinPath(dir, "missing.png")).has_value());
    EXPECT_TRUE(log.contains("missing.png"));
    std::filesystem::remove_all(dir);
}

// A file read once keeps nothing; read a second time unchanged it keeps its
// pixels, and later reads copy them instead of decoding; a file written anew
// (other pixels, even of the same size) is decoded again, and a removed one
// is not read.
TEST_F(HostImageTest, AFileReadASecondTimeUnchangedIsNotDecodedAThirdTime)
{
    char tmpl[] = "/tmp/skarvel-image-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string path = host::joinPath(dir, "kept.png");
    const host::Image first = makeImage(6, 4, true);
    ASSERT_TRUE(host::writePNGFile(first, path));

    struct Read {
        long decodes, copies;
    };
    // Other decodes in the same process count too, so only differences from this point mean
    // anything.
    const host::KeptImageStats before = host::keptImageStats();
    // The expected numbers are running totals. Reads one and two both decode, the second one
    // keeping its pixels, and reads three and four each add one copy.
    for (Read expected : {Read{1, 0}, Read{2, 0}, Read{2, 1}, Read{2, 2}}) {
        auto image = host::decodeImageFile(path);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->rgba, first.rgba);
        EXPECT_TRUE(image->hasAlpha);
        const host::KeptImageStats now = host::keptImageStats();
        EXPECT_EQ(now.decodes - before.decodes, expected.decodes);
        EXPECT_EQ(now.copies - before.copies, expected.copies);
        // A reader may change its copy: the kept pixels stay as decoded.
        image->rgba.assign(image->rgba.size(), 0);
    }

    // The same size, other pixels: written atomically, so a new file.
    host::Image second = first;
    // XOR with a nonzero value changes every byte, so pixels kept from the old file could not pass
    // for the new ones.
    for (uint8_t& b : second.rgba) b = static_cast<uint8_t>(b ^ 0x5a);
    ASSERT_TRUE(host::writePNGFile(second, path));
    // Taken after the write, so that the difference below covers the read alone. Serving the old
    // pixels would leave it at 0.
    const host::KeptImageStats written = host::keptImageStats();
    auto again = host::decodeImageFile(path);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->rgba, second.rgba);
    EXPECT_EQ(host::keptImageStats().decodes - written.decodes, 1);

    // The path had been kept, so this checks that a missing file fails even when its pixels were
    // once held in memory.
    std::filesystem::remove(path);
    LogCapture log;
    EXPECT_FALSE(host::decodeImageFile(path).has_value());
    EXPECT_TRUE(log.contains("kept.png"));
    // Kept pixels belong to the process, not to this test, so they are dropped here and do not
    // carry over into others.
    host::forgetKeptImages();
    std::filesystem::remove_all(dir);
}

}  // namespace
