#include "CCDirectorIOS.h"
#include "EAGLView.h"
#include "HostGL.h"
#include "HostApplication.h"
#include "HostView.h"
#include "Support/DemoScene.h"
#include "Support/ScriptRunner.h"

#include <cstdio>
#include <vector>

namespace {

// Stands in for the game's application delegate until it lands: the engine
// as the game sets it up (the timer director, a view of the window's size in
// RGB 565 with a 16-bit depth buffer, landscape) running the demo scene.
class StandInAppDelegate : public host::ApplicationDelegate {
public:
    bool didFinishLaunchingWithOptions(PlistDictionary*) override
    {
        host::Window* window = host::Window::makeMainWindow();
        CCDirector::setDirectorType(kCCDirectorTypeTimer);
        auto* director = static_cast<CCDirectorIOS*>(CCDirector::sharedDirector());
        EAGLView* view = EAGLView::viewWithFrame<EAGLView>(window->bounds(), kEAGLColorFormatRGB565, GL_DEPTH_COMPONENT16_OES);
        if (!view) {
            std::fprintf(stderr, "skarvel: the device surface cannot be drawn into\n");
            return false;
        }
        view->setUserInteractionEnabled(true);
        view->setMultipleTouchEnabled(true);
        director->setOpenGLView(view);
        director->setDeviceOrientation(kCCDeviceOrientationLandscapeLeft);
        director->setDisplayFPS(true);
        window->addSubview(view);
        window->makeKeyAndVisible();
        director->runWithScene(makeDemoScene());
        return true;
    }

    void applicationWillTerminate() override
    {
        if (host::Window* window = host::Window::mainWindow()) {
            for (const auto& child : std::vector<RefPtr<host::View>>(window->subviews())) child->removeFromSuperview();
        }
        CCDirector::sharedDirector()->end();
    }

    ~StandInAppDelegate() override { CCDirector::purgeSharedDirector(); }
};

}  // namespace

int main(int argc, char** argv)
{
    host::registerApplicationDelegateClass(
        "GameAppDelegate", {[] { return new StandInAppDelegate; }, [](host::ApplicationDelegate* d) { delete d; }});
    ScriptRunner::installInHost();
    return host::applicationMain(argc, argv);
}
