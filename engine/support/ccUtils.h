#pragma once

#include "ccTypes.h"

#include <cctype>
#include <cstdint>
#include <string>

// The smallest power of two >= x, in unsigned 32-bit arithmetic: 0 gives 0,
// and any value above 2^31 gives 0.
inline uint32_t ccNextPowerOfTwo(uint32_t x)
{
    x = x - 1;
    x = x | (x >> 1);
    x = x | (x >> 2);
    x = x | (x >> 4);
    x = x | (x >> 8);
    x = x | (x >> 16);
    return x + 1;
}

// Small helpers several engine files share.
namespace cc {

// Single-precision pi, as the actions and grid effects compute with it.
inline constexpr float kPi = 3.1415927f;
// Degrees to radians as the particle systems round it.
inline constexpr float kParticleDegreesToRadians = 0.0174533f;

// The blend for textures with premultiplied alpha, and for straight alpha.
inline constexpr ccBlendFunc kPremultipliedBlend{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
inline constexpr ccBlendFunc kStraightBlend{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};

inline std::string lowercase(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

inline bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace cc
