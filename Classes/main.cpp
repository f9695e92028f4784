#include "Assert.h"
#include "HostDevice.h"
#include "HostFiles.h"
#include "HostGL.h"
#include "Log.h"
#include "RunLoop.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

const char* const kUsage =
    "usage: skarvel [options]\n"
    "  --size WxH         window size: 480x320 (default), 960x640 or 1024x768\n"
    "  --headless         draw offscreen, with no window (no display needed)\n"
    "  --frames N         quit after N frames\n"
    "  --screenshot FILE  write the window as a PNG file after the last frame\n"
    "  --bundle DIR       read the game's data from DIR (default: $SKARVEL_BUNDLE,\n"
    "                     else the assets folder beside the executable)\n"
    "  --documents DIR    keep the player's files in DIR (default: $SKARVEL_DOCUMENTS,\n"
    "                     else $XDG_DATA_HOME/skarvel, else ~/.local/share/skarvel)\n"
    "  --help             show this text\n";

struct Options {
    host::DisplayOptions display;
    long frames = 0;   // 0: until the window is closed
    std::string screenshot;
    std::string bundle;
    std::string documents;
};

// Parses the command line; false with a message in `error`, or with an empty
// error when --help was asked for.
bool parseArguments(int argc, char** argv, Options& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            error.clear();
            return false;
        } else if (arg == "--headless") {
            options.display.headless = true;
        } else if (arg == "--size") {
            if (!value(text)) return false;
            if (!host::parseWindowSize(text, options.display.windowWidth, options.display.windowHeight, error))
                return false;
        } else if (arg == "--frames") {
            if (!value(text)) return false;
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(text.c_str(), &end, 10);
            if (errno != 0 || end == text.c_str() || *end != '\0' || n <= 0) {
                error = "--frames needs a whole number above 0, not \"" + text + "\"";
                return false;
            }
            options.frames = n;
        } else if (arg == "--screenshot") {
            if (!value(options.screenshot)) return false;
        } else if (arg == "--bundle") {
            if (!value(options.bundle)) return false;
            if (!host::isDirectory(options.bundle)) {
                error = "--bundle: no such folder \"" + options.bundle + "\"";
                return false;
            }
        } else if (arg == "--documents") {
            if (!value(options.documents)) return false;
        } else {
            error = "unknown option \"" + arg + "\"";
            return false;
        }
    }
    return true;
}

int run(const Options& options)
{
    if (!options.bundle.empty()) host::setBundlePath(options.bundle);
    if (!options.documents.empty()) host::setDocumentsPath(options.documents);

    if (!options.display.headless && !host::GLDisplay::displayAvailable()) {
        std::fprintf(stderr,
                     "skarvel: no display to open a window on; use --headless, or run it under a virtual "
                     "display: xvfb-run -a skarvel\n");
        return 1;
    }
    std::string error;
    if (!host::GLDisplay::open(options.display, &error)) {
        std::fprintf(stderr, "skarvel: %s\n", error.c_str());
        return 1;
    }
    host::GLDisplay* display = host::GLDisplay::shared();
    // The game is played in landscape with the home button on the right.
    host::setStatusBarOrientation(3);

    // The engine's side, as its renderer will set it up: a frame buffer whose
    // colour storage is the device surface, with a 16-bit depth buffer.
    const auto& fbo = host::glFramebufferFunctions();
    GLuint framebuffer = 0, depth = 0;
    fbo.genFramebuffers(1, &framebuffer);
    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
    fbo.genRenderbuffers(1, &depth);
    fbo.bindRenderbuffer(GL_RENDERBUFFER_OES, depth);
    fbo.renderbufferStorage(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, display->surfaceWidth(),
                            display->surfaceHeight());
    fbo.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth);
    int status = 0;
    if (!display->attachColorStorage()) {
        std::fprintf(stderr, "skarvel: the device surface cannot be drawn into\n");
        status = 1;
    }

    // Closing the window terminates the application, which stops the loop.
    host::RunLoop& loop = host::RunLoop::main();
    long frames = 0;
    if (status == 0) {
        glViewport(0, 0, display->surfaceWidth(), display->surfaceHeight());
        glClearColor(8.0f / 31, 33.0f / 63, 28.0f / 31, 1.0f);   // exact in RGB 565
        const host::RunLoop::TimerId timer = loop.addTimer(1.0 / 60, true, [&] {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            display->present();
            ++frames;
            if (options.frames > 0 && frames >= options.frames) loop.stop();
        });
        loop.run();
        loop.removeTimer(timer);
        if (!options.screenshot.empty()) {
            if (display->screenshot(options.screenshot)) {
                CCLog("screenshot written to %s", options.screenshot.c_str());
            } else {
                std::fprintf(stderr, "skarvel: cannot write the screenshot %s\n", options.screenshot.c_str());
                status = 1;
            }
        }
    }
    display->makeMainContextCurrent();
    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, 0);
    fbo.deleteRenderbuffers(1, &depth);
    fbo.deleteFramebuffers(1, &framebuffer);
    host::GLDisplay::close();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!parseArguments(argc, argv, options, error)) {
        if (error.empty()) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "skarvel: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    try {
        return run(options);
    } catch (const AssertionFailure& failure) {
        CCLog("%s", failure.what());
        std::abort();
    }
}
