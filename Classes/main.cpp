#include "Assert.h"
#include "CCDirectorIOS.h"
#include "CCMenu.h"
#include "CCMenuItemLabel.h"
#include "CCScene.h"
#include "EAGLView.h"
#include "HostDevice.h"
#include "HostFiles.h"
#include "HostGL.h"
#include "HostView.h"
#include "Log.h"
#include "ReleasePool.h"
#include "RunLoop.h"
#include "Support/ColorQuad.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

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

// What runs until the game's start-up arrives: a background, a white quad
// marking the top-left corner, one turning, and a menu; it counts frames and stops
// the run loop after `frames` of them (0: never).
class DemoScene : public CCScene {
public:
    void update(float dt) override
    {
        if (spinner_) spinner_->setRotation(spinner_->rotation() + 90 * dt);
        ++frames_;
        if (limit_ > 0 && frames_ >= limit_) host::RunLoop::main().stop();
    }
    CCNode* spinner_ = nullptr;
    long frames_ = 0;
    long limit_ = 0;
};

// Three buttons in a column about the window's centre ("Options" in the
// middle) that log which one was clicked, so input can be tried in the window.
CCMenu* makeDemoMenu()
{
    CCMenuItemFont::setFontName("Helvetica-Bold");
    CCMenuItemFont::setFontSize(32);
    std::vector<CCMenuItem*> items;
    for (const char* name : {"Play", "Options", "Credits"})
        items.push_back(CCMenuItemFont::itemFromString<CCMenuItemFont>(name, [name](Object*) { CCLog("menu: %s clicked", name); }));
    CCMenu* menu = CCMenu::menuWithItems<CCMenu>(items);
    menu->alignItemsVerticallyWithPadding(12);
    return menu;
}

CCScene* makeDemoScene(long frames)
{
    DemoScene* scene = DemoScene::node<DemoScene>();
    scene->limit_ = frames;
    const CGSize size = CCDirector::sharedDirector()->winSize();
    scene->addChild(ColorQuad::make({40, 60, 110, 255}, CGPointZero, size), -1);
    scene->addChild(ColorQuad::make({255, 255, 255, 255}, CGPointMake(0, size.height - 32), CGSizeMake(32, 32)));
    scene->addChild(makeDemoMenu());
    CCNode* spinner = ColorQuad::make({250, 210, 60, 255}, CGPointMake(size.width * 0.8f, size.height * 0.7f),
                                      CGSizeMake(50, 50));
    spinner->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    scene->addChild(spinner);
    scene->spinner_ = spinner;
    scene->scheduleUpdate();
    return scene;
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
    host::RunLoop& loop = host::RunLoop::main();
    int status = 0;
    {
        ScopedReleasePool pool;
        host::Window* window = host::Window::makeMainWindow();
        // The engine as the game sets it up: the timer director, a view of the
        // window's size in RGB 565 with a 16-bit depth buffer, landscape.
        CCDirector::setDirectorType(kCCDirectorTypeTimer);
        auto* director = static_cast<CCDirectorIOS*>(CCDirector::sharedDirector());
        EAGLView* view =
            EAGLView::viewWithFrame<EAGLView>(window->bounds(), kEAGLColorFormatRGB565, GL_DEPTH_COMPONENT16_OES);
        if (!view) {
            std::fprintf(stderr, "skarvel: the device surface cannot be drawn into\n");
            status = 1;
        } else {
            view->setUserInteractionEnabled(true);
            view->setMultipleTouchEnabled(true);
            director->setOpenGLView(view);
            director->setDeviceOrientation(kCCDeviceOrientationLandscapeLeft);
            director->setDisplayFPS(true);
            window->addSubview(view);
            window->makeKeyAndVisible();
            director->runWithScene(makeDemoScene(options.frames));
        }
    }

    if (status == 0) {
        // Closing the window terminates the application, which stops the loop.
        loop.run();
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
    if (host::Window* window = host::Window::mainWindow()) {
        for (const auto& child : std::vector<RefPtr<host::View>>(window->subviews())) child->removeFromSuperview();
    }
    CCDirector::sharedDirector()->end();
    CCDirector::purgeSharedDirector();
    host::Window::purgeMainWindow();
    ReleasePool::drain();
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
