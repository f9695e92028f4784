#pragma once

// What the benchmarks share: a count of every allocation the process makes,
// and an offscreen GL display drawing into a texture-backed frame buffer.
//
// The counting replaces the global allocation functions, which may be defined
// once per program: include this header from exactly one source file of a
// benchmark executable (bench/CMakeLists.txt makes one executable per file).

#include "HostGL.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

inline std::atomic<long long> gAllocations{0};

// Allocations made so far by the whole process.
inline long long allocations()
{
    return gAllocations.load(std::memory_order_relaxed);
}

// Runs this benchmark again (no arguments) in a process of its own
// whose environment has `variable` set to `value` (another display size:
// a display opens once per process, and the peak memory is then the run's
// own). True when that run exits with status 0.
inline bool runAgainWith(const char* variable, const char* value)
{
    ::setenv(variable, value, 1);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, self, nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace bench

// Counting replacements of the global allocation functions, on malloc/free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    bench::gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace bench {

// A headless display whose main context draws into a width x height RGBA
// texture through a frame buffer, with the engine's standing draw state: an
// orthographic projection of the surface in pixels, textures, premultiplied
// blending and vertex, colour and texture-coordinate arrays on. Destroying it
// deletes the frame buffer and closes the display, so whatever draws into it
// must be released first.
class OffscreenSurface {
public:
    OffscreenSurface() = default;
    OffscreenSurface(const OffscreenSurface&) = delete;
    OffscreenSurface& operator=(const OffscreenSurface&) = delete;

    bool open(int width, int height, std::string* error)
    {
        host::DisplayOptions options;
        options.headless = true;
        if (!host::GLDisplay::open(options, error)) return false;
        if (!host::GLDisplay::shared()->makeMainContextCurrent()) {
            if (error) *error = "the main GL context cannot be made current";
            return false;
        }
        const host::GLFramebufferFunctions& fbo = host::glFramebufferFunctions();
        glGenTextures(1, &target_);
        glBindTexture(GL_TEXTURE_2D, target_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        fbo.genFramebuffers(1, &framebuffer_);
        fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
        fbo.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, target_, 0);

        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrthof(0, static_cast<GLfloat>(width), 0, static_cast<GLfloat>(height), -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        return true;
    }

    ~OffscreenSurface()
    {
        if (!host::GLDisplay::shared()) return;
        const host::GLFramebufferFunctions& fbo = host::glFramebufferFunctions();
        if (framebuffer_) fbo.deleteFramebuffers(1, &framebuffer_);
        if (target_) glDeleteTextures(1, &target_);
        host::GLDisplay::close();
    }

private:
    GLuint framebuffer_ = 0;
    GLuint target_ = 0;
};

}  // namespace bench
