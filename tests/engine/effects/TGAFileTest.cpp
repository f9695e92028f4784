// The TGA reader: row order, run-length packets, what lies between the
// header and the pixels, and the load statuses of files it cannot use.
#include "HostFiles.h"
#include "ImageTGA.h"
#include "SpecialFiles.h"
#include "TGATestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using tgatest::Header;
using tgatest::makeTGA;
using tgatest::rawBGR;

namespace {

struct FreeTGA {
    void operator()(sImageTGA* info) const { tgaFreeImage(info); }
};
using TGAPtr = std::unique_ptr<sImageTGA, FreeTGA>;

class TGAFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder of this test's own: test processes run side by side.
        std::string pattern = testing::TempDir() + "tga-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }

    TGAPtr load(const std::vector<uint8_t>& bytes)
    {
        const std::string path = host::joinPath(dir_, "map" + std::to_string(counter_++) + ".tga");
        EXPECT_TRUE(host::writeFileAtomically(path, bytes));
        return TGAPtr(tgaLoadFile(path.c_str()));
    }

    static std::vector<uint8_t> pixels(const sImageTGA* info)
    {
        const std::size_t n = static_cast<std::size_t>(info->imageWidth) * info->imageHeight * (info->bitsPerPixel / 8);
        return std::vector<uint8_t>(info->pixelBuffer, info->pixelBuffer + n);
    }

    std::string dir_;
    int counter_ = 0;
};

// Three rows of two pixels, top row first.
const std::vector<std::vector<uint32_t>> kRows = {
    {0x102030, 0x405060},
    {0x708090, 0xA0B0C0},
    {0xD0E0F0, 0x010203},
};

TEST_F(TGAFileTest, TopFirstFileGivesTheSamePixelsAsBottomFirst)
{
    Header h;
    h.width = 2;
    h.height = 3;
    TGAPtr bottom = load(makeTGA(h, rawBGR(kRows, false)));
    h.descriptor = 0x20;
    TGAPtr top = load(makeTGA(h, rawBGR(kRows, true)));
    ASSERT_TRUE(bottom && top);
    ASSERT_EQ(bottom->loadStatus, TGA_OK);
    ASSERT_EQ(top->loadStatus, TGA_OK);
    EXPECT_EQ(top->isFlipped, 0);
    EXPECT_EQ(bottom->isFlipped, 0);
    EXPECT_EQ(pixels(top.get()), pixels(bottom.get()));
    // Bottom row first, red-green-blue: the odd middle row stays in place.
    const std::vector<uint8_t> want = {0xD0, 0xE0, 0xF0, 0x01, 0x02, 0x03, 0x70, 0x80, 0x90,
                                       0xA0, 0xB0, 0xC0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    EXPECT_EQ(pixels(bottom.get()), want);
}

TEST_F(TGAFileTest, RunLengthPacketsDecode)
{
    // A run of four (0x83) then a raw packet of three (0x02): 7 pixels, one row.
    Header h;
    h.imageType = 10;
    h.width = 7;
    h.height = 1;
    const std::vector<uint8_t> body = {0x83, 3, 2, 1, 0x02, 6, 5, 4, 9, 8, 7, 12, 11, 10};
    TGAPtr info = load(makeTGA(h, body));
    ASSERT_TRUE(info);
    ASSERT_EQ(info->loadStatus, TGA_OK);
    const std::vector<uint8_t> want = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(pixels(info.get()), want);

    // Packets may run across rows; 32 bits keep alpha in fourth place.
    h.width = 2;
    h.height = 2;
    h.bitsPerPixel = 32;
    h.descriptor = 0x20;
    const std::vector<uint8_t> body32 = {0x82, 30, 20, 10, 255, 0x00, 3, 2, 1, 128};
    TGAPtr info32 = load(makeTGA(h, body32));
    ASSERT_EQ(info32->loadStatus, TGA_OK);
    // Top row: two of the run; bottom row: the run's last and the raw pixel.
    const std::vector<uint8_t> want32 = {10, 20, 30, 255, 1, 2, 3, 128, 10, 20, 30, 255, 10, 20, 30, 255};
    EXPECT_EQ(pixels(info32.get()), want32);
}

TEST_F(TGAFileTest, ImageIdAndColourMapAreSkipped)
{
    Header h;
    h.width = 2;
    h.height = 1;
    h.idLength = 3;
    h.colorMapType = 1;
    h.colorMapLength = 2;
    h.colorMapEntrySize = 24;
    std::vector<uint8_t> body = {'i', 'd', '!', 0xEE, 0xEE, 0xEE, 0xDD, 0xDD, 0xDD};
    const std::vector<uint8_t> px = rawBGR({{0x112233, 0x445566}}, false);
    body.insert(body.end(), px.begin(), px.end());
    TGAPtr info = load(makeTGA(h, body));
    ASSERT_EQ(info->loadStatus, TGA_OK);
    EXPECT_EQ(pixels(info.get()), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
}

TEST_F(TGAFileTest, NarrowDepthsStayAsRead)
{
    for (uint8_t bits : {uint8_t(8), uint8_t(16)}) {
        Header h;
        h.imageType = bits == 8 ? 3 : 2;
        h.bitsPerPixel = bits;
        h.width = 3;
        h.height = 1;
        const std::vector<uint8_t> body = {1, 2, 3, 4, 5, 6};
        TGAPtr info = load(makeTGA(h, std::vector<uint8_t>(body.begin(), body.begin() + 3 * (bits / 8))));
        ASSERT_EQ(info->loadStatus, TGA_OK) << int(bits);
        EXPECT_EQ(pixels(info.get()), std::vector<uint8_t>(body.begin(), body.begin() + 3 * (bits / 8)));
    }
}

TEST_F(TGAFileTest, StatusesOfFilesThatCannotBeUsed)
{
    struct Case {
        const char* what;
        Header header;
        std::vector<uint8_t> body;
        int status;
    };
    auto header = [](uint8_t type, int16_t w, int16_t h, uint8_t bits) {
        Header hd;
        hd.imageType = type;
        hd.width = w;
        hd.height = h;
        hd.bitsPerPixel = bits;
        return hd;
    };
    const std::vector<Case> cases = {
        {"colour-mapped", header(1, 2, 2, 8), std::vector<uint8_t>(4, 1), TGA_ERROR_INDEXED_COLOR},
        {"compressed grey (type 11)", header(11, 2, 2, 8), std::vector<uint8_t>(4, 1), TGA_ERROR_COMPRESSED_FILE},
        {"15-bit pixels", header(2, 2, 2, 15), std::vector<uint8_t>(8, 1), TGA_ERROR_COMPRESSED_FILE},
        {"48-bit run-length pixels", header(10, 1, 1, 48), {0x80, 1, 2, 3, 4, 5, 6}, TGA_ERROR_COMPRESSED_FILE},
        {"zero width", header(2, 0, 2, 24), {}, TGA_ERROR_COMPRESSED_FILE},
        {"negative height", header(2, 2, -2, 24), {}, TGA_ERROR_COMPRESSED_FILE},
        {"pixels beyond the decoding cap", header(2, 32767, 32767, 32), {}, TGA_ERROR_MEMORY},
        {"raw pixels cut short", header(2, 2, 2, 24), {1, 2, 3, 4, 5}, TGA_ERROR_READING_FILE},
        {"run-length pixels cut short", header(10, 4, 1, 24), {0x81, 1, 2, 3}, TGA_ERROR_READING_FILE},
        {"run-length pixel cut short", header(10, 4, 1, 24), {0x83, 1, 2}, TGA_ERROR_READING_FILE},
        {"colour map cut short", [] {
             Header hd;
             hd.width = 1;
             hd.height = 1;
             hd.colorMapType = 1;
             hd.colorMapLength = 100;
             hd.colorMapEntrySize = 24;
             return hd;
         }(), {1, 2, 3}, TGA_ERROR_READING_FILE},
    };
    for (const Case& c : cases) {
        TGAPtr info = load(makeTGA(c.header, c.body));
        ASSERT_TRUE(info) << c.what;
        EXPECT_EQ(info->loadStatus, c.status) << c.what;
        if (c.status == TGA_ERROR_INDEXED_COLOR || c.status == TGA_ERROR_COMPRESSED_FILE) {
            EXPECT_EQ(info->pixelBuffer, nullptr) << c.what;
        }
    }

    // A header cut short, and a file that is not there.
    TGAPtr shortHeader = load({0, 0, 2, 0, 0});
    EXPECT_EQ(shortHeader->loadStatus, TGA_ERROR_READING_FILE);
    TGAPtr missing(tgaLoadFile((dir_ + "/none.tga").c_str()));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->loadStatus, TGA_ERROR_FILE_OPEN);
    EXPECT_EQ(missing->pixelBuffer, nullptr);
}

TEST_F(TGAFileTest, ShortReadsLeaveTheMissingPixelsZero)
{
    Header h;
    h.width = 2;
    h.height = 2;
    TGAPtr raw = load(makeTGA(h, {3, 2, 1, 6, 5, 4}));
    ASSERT_EQ(raw->loadStatus, TGA_ERROR_READING_FILE);
    ASSERT_NE(raw->pixelBuffer, nullptr);
    EXPECT_EQ(pixels(raw.get()), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}));

    h.imageType = 10;
    TGAPtr rle = load(makeTGA(h, {0x81, 3, 2, 1}));
    ASSERT_EQ(rle->loadStatus, TGA_ERROR_READING_FILE);
    EXPECT_EQ(pixels(rle.get()), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 0, 0, 0, 0, 0, 0}));
}

// What is not a regular file at a tile map's name reads as a file that is
// not there, at once: a FIFO held the reader in fopen() for good. The suite
// runs under a short time limit of its own
// (tests/engine/effects/CMakeLists.txt): a read that waits runs past it.
class BundleSpecialFiles : public TGAFileTest {};

TEST_F(BundleSpecialFiles, ATileMapThatIsNoRegularFileReadsAsMissing)
{
    for (const auto& [kindName, kind] : specialfiles::kKinds) {
        SCOPED_TRACE(kindName);
        const std::string path = host::joinPath(dir_, "map.tga");
        ASSERT_NO_FATAL_FAILURE(specialfiles::plant(path, kind, host::joinPath(dir_, "elsewhere.fifo")));
        TGAPtr info(tgaLoadFile(path.c_str()));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->loadStatus, TGA_ERROR_FILE_OPEN);
        EXPECT_EQ(info->pixelBuffer, nullptr);
    }
}

}  // namespace
