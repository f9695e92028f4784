#pragma once

// The glyphs the host's text code has loaded, to measure or to draw, since
// the test executable started. The executable is linked with every call to
// FreeType's glyph loader going through a counting wrapper
// (GlyphLoads.cpp; tests/host/CMakeLists.txt), so a test can bound the work
// a text takes without timing it.
namespace glyphloads {

long count();

}  // namespace glyphloads
