#pragma once

// Fixture for the director tests: an offscreen display, the manual clock, the
// game's bundle (for "fps_images.png"), a timer director with a portrait
// 320 x 480 GL view (RGB 565, 16-bit depth) laid out, and no object left
// alive afterwards.

#include "CCActionManager.h"
#include "CCConfiguration.h"
#include "CCDirectorIOS.h"
#include "CCScene.h"
#include "CCScheduler.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"
#include "CCTexturePixels.h"
#include "CCTouchDispatcher.h"
#include "Classes/Support/ColorQuad.h"
#include "ContentScaleFactor.h"
#include "EAGLView.h"
#include "HostDevice.h"
#include "HostFiles.h"
#include "HostGL.h"
#include "HostTouch.h"
#include "Object.h"
#include "ReleasePool.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <concepts>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace director_test {

using Trace = std::vector<std::string>;

using ::ColorQuad;

// A scene that records its life cycle, its visits and its updates, and runs
// a hook from its update.
class TraceScene : public CCScene {
public:
    template <std::derived_from<TraceScene> T = TraceScene>
    static T* make(Trace* trace, const std::string& name)
    {
        T* scene = TraceScene::node<T>();
        scene->trace_ = trace;
        scene->name_ = name;
        return scene;
    }
    void onEnter() override
    {
        note("enter");
        CCScene::onEnter();
    }
    void onEnterTransitionDidFinish() override
    {
        note("finish");
        CCScene::onEnterTransitionDidFinish();
    }
    void onExit() override
    {
        note("exit");
        CCScene::onExit();
    }
    void cleanup() override
    {
        note("cleanup");
        CCScene::cleanup();
    }
    void visit() override
    {
        note("visit");
        CCScene::visit();
    }
    void update(float dt) override
    {
        ++updates;
        lastDt = dt;
        if (traceUpdates) note("update");
        if (onUpdate) {
            auto hook = onUpdate;
            onUpdate = nullptr;
            hook();
        }
    }
    int updates = 0;
    float lastDt = -1;
    bool traceUpdates = true;
    std::function<void()> onUpdate;

private:
    void note(const char* what)
    {
        if (trace_) trace_->push_back(name_ + "." + what);
    }
    Trace* trace_ = nullptr;
    std::string name_;
};

// The repository's assets/ folder (the game's bundle).
inline std::string assetsFolder()
{
    if (const char* data = std::getenv("SKARVEL_TEST_DATA")) return std::string(data) + "/../../assets";
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path().string() +
           "/assets";
}

class DirectorFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        ReleasePool::drain();
        baseline_ = Object::liveObjects();
        host::resetDeviceFacts();
        host::RunLoop::main().reset();
        host::RunLoop::main().setManualClock(true);
        host::TouchInput::reset();
        host::setBundlePath(assetsFolder());
        host::DisplayOptions options;
        options.headless = true;
        std::string error;
        ASSERT_TRUE(host::GLDisplay::open(options, &error)) << error;
        makeDirector(kCCDirectorTypeTimer);
    }

    void TearDown() override
    {
        dropDirector();
        CCTouchDispatcher::purgeSharedDispatcher();
        CCActionManager::purgeSharedManager();
        CCScheduler::purgeSharedScheduler();
        CCTextureCache::purgeSharedTextureCache();
        ReleasePool::drain();
        CCConfiguration::purgeSharedConfiguration();
        CCConfiguration::clearFactsForTesting();
        host::GLDisplay::close();
        host::setWallClockOverride({});
        host::RunLoop::main().reset();
        host::TouchInput::reset();
        host::resetDeviceFacts();
        host::setBundlePath("");
        ccSetContentScaleFactor(1.0f);
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
        ReleasePool::drain();
        EXPECT_EQ(Object::liveObjects(), baseline_) << "an object leaked";
    }

    // Makes the director of a type with a fresh, laid-out portrait view (of
    // the device surface's size unless another frame is given).
    void makeDirector(int type, CGRect frame = CGRectMake(0, 0, 320, 480))
    {
        ASSERT_TRUE(CCDirector::setDirectorType(type));
        director = dynamic_cast<CCDirectorIOS*>(CCDirector::sharedDirector());
        ASSERT_NE(director, nullptr);
        EAGLView* view = EAGLView::viewWithFrame<EAGLView>(frame, kEAGLColorFormatRGB565, GL_DEPTH_COMPONENT16_OES);
        ASSERT_NE(view, nullptr);
        director->setOpenGLView(view);
        // What the window's layout does once the view is shown.
        view->layoutSubviews();
        ReleasePool::drain();
    }

    void dropDirector()
    {
        if (CCDirector* d = CCDirector::sharedDirector(); d->openGLView()) d->end();
        CCDirector::purgeSharedDirector();
        director = nullptr;
        ReleasePool::drain();
    }

    // One frame of the timer director: the clock moves one interval.
    void frame() { host::RunLoop::main().advance(director->animationInterval()); }

    host::PixelImage surface()
    {
        host::PixelImage image;
        EXPECT_TRUE(host::GLDisplay::shared()->readSurface(image));
        return image;
    }
    host::PixelImage window()
    {
        host::PixelImage image;
        EXPECT_TRUE(host::GLDisplay::shared()->readWindow(image));
        return image;
    }

    CCDirectorIOS* director = nullptr;
    // Outlives the scenes, which the director's end in TearDown still exits.
    Trace trace;
    long baseline_ = 0;
};

} // namespace director_test
