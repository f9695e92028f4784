#pragma once

// Shared by the text texture and label tests: the repository's bundle (for
// its fonts), the test fixtures folder, and the bounding box of what a frame
// buffer shows.

#include "TextureTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace texttest {

// tests/data: from the environment, else beside this source file.
inline std::string testDataPath()
{
    if (const char* data = std::getenv("SKARVEL_TEST_DATA")) return data;
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string() + "/data";
}

// The repository's assets/ folder: the bundle whose fonts the game ships.
inline std::string assetsPath() { return testDataPath() + "/../../assets"; }

// Bounding box, in frame-buffer pixels (y from the bottom), of the pixels
// inside (x0, y0, w, h) whose alpha reaches `threshold`; empty when none.
struct Box {
    int minX = -1, maxX = -1, minY = -1, maxY = -1;
    bool empty() const { return minX < 0; }
    int centreX() const { return (minX + maxX) / 2; }
    int centreY() const { return (minY + maxY) / 2; }
};

inline Box inkBox(int x0, int y0, int w, int h, int threshold = 96)
{
    std::vector<uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x0, y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    Box box;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4 + 3] >=
                threshold) {
                if (box.minX < 0 || x0 + x < box.minX) box.minX = x0 + x;
                if (x0 + x > box.maxX) box.maxX = x0 + x;
                if (box.minY < 0 || y0 + y < box.minY) box.minY = y0 + y;
                if (y0 + y > box.maxY) box.maxY = y0 + y;
            }
    return box;
}

}  // namespace texttest
