#include "GlyphLoads.h"

#include <atomic>
#include <cstdint>

namespace {
std::atomic<long> gLoads{0};
}

long glyphloads::count() { return gLoads.load(); }

// The linker sends the host library's calls to FreeType's FT_Load_Glyph
// here (--wrap), and the real one is reached as __real_FT_Load_Glyph. The
// FreeType headers are the host layer's alone: the types are spelled out
// (a face handle, a glyph index, load flags; an error code back).
extern "C" {
int __real_FT_Load_Glyph(void* face, unsigned int glyphIndex, std::int32_t loadFlags);

int __wrap_FT_Load_Glyph(void* face, unsigned int glyphIndex, std::int32_t loadFlags)
{
    gLoads.fetch_add(1);
    return __real_FT_Load_Glyph(face, glyphIndex, loadFlags);
}
}
