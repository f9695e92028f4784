// Feeds arbitrary bytes to the TGA reader and checks that a loaded image's
// pixels are all there.
#include "ImageTGA.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    FILE* file = fmemopen(size ? bytes.data() : nullptr, size, "rb");
    if (!file) return 0;
    sImageTGA* info = tgaLoadStream(file);
    std::fclose(file);
    if (info && info->loadStatus == TGA_OK) {
        const std::size_t n = static_cast<std::size_t>(info->imageWidth) * info->imageHeight * (info->bitsPerPixel / 8);
        if (!info->pixelBuffer || info->isFlipped) std::abort();
        unsigned sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum += info->pixelBuffer[i];
        if (sum == 0xFFFFFFFFu) std::abort();
    }
    tgaFreeImage(info);
    return 0;
}
