/*
 * Gives each application test a delegate in known surroundings. SetUp() clears the host's
 * process-wide state, opens the headless display and only then makes the delegate; launching it is
 * left to the test, through launch(). TearDown() ends a delegate that is still running, purges the
 * engine's shared objects and puts the process-wide settings back, so that one test's state does
 * not reach the next. Frames are driven by hand through frames(), and quit() lets a test end one
 * delegate and launch another on the same documents folder.
 */
#pragma once

// The application delegate against an offscreen display, the manual clock,
// the loopback sound device, a fresh documents folder and the repository's
// bundle; everything the launch makes is torn down after each test, and no
// object may be left alive.

#include "../game/GameTestSupport.h"
#include "CCActionManager.h"
#include "CCConfiguration.h"
#include "CCDirectorIOS.h"
#include "CCScheduler.h"
#include "CCSpriteFrameCache.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"
#include "CCTexturePixels.h"
#include "CCTouchDispatcher.h"
#include "ContentScaleFactor.h"
#include "HostAudio.h"
#include "HostAudioSession.h"
#include "HostDevice.h"
#include "HostGL.h"
#include "HostTouch.h"
#include "HostView.h"
#include "NotificationCenter.h"
#include "SimpleAudioEngine.h"
#include "Support/GameAppDelegate.h"

namespace apptest {

inline std::string assetsFolder() { return gametest::testData("../../assets"); }

class AppFixture : public gametest::FilesFixture {
protected:
    void SetUp() override
    {
        gametest::FilesFixture::SetUp();
        host::setBundlePath(assetsFolder());
        host::resetDeviceFacts();
        host::TouchInput::reset();
        host::NotificationCenter::shared().reset();
        host::AudioSession::shared().reset();
        host::selectLoopbackAudioDevice(44100);
        host::resetApplicationState();
        host::DisplayOptions options;
        options.headless = true;
        options.windowWidth = windowWidth;
        options.windowHeight = windowHeight;
        std::string error;
        // A failed ASSERT returns from SetUp at once, so app stays null and TearDown has to allow
        // for that.
        ASSERT_TRUE(host::GLDisplay::open(options, &error)) << error;
        app = newApp();
    }
    void TearDown() override
    {
        if (app) {
            // Termination leaves the director without a view, so the view tells whether the
            // delegate still has to be terminated or the test has already done it.
            if (CCDirector::sharedDirector()->openGLView()) app->applicationWillTerminate();
            app->release();
            app = nullptr;
        }
        CCDirector::purgeSharedDirector();
        host::Window::purgeMainWindow();
        CCTouchDispatcher::purgeSharedDispatcher();
        CCActionManager::purgeSharedManager();
        CCScheduler::purgeSharedScheduler();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCTextureCache::purgeSharedTextureCache();
        SimpleAudioEngine::end();
        // Drained after the purges, so that whatever was autoreleased up to here goes too, and
        // before the display is closed.
        ReleasePool::drain();
        CCConfiguration::purgeSharedConfiguration();
        CCConfiguration::clearFactsForTesting();
        host::GLDisplay::close();
        host::selectDefaultAudioDevice();
        host::AudioSession::shared().reset();
        host::NotificationCenter::shared().reset();
        host::TouchInput::reset();
        host::resetDeviceFacts();
        host::resetApplicationState();
        ccSetContentScaleFactor(1.0f);
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
        gametest::FilesFixture::TearDown();
    }

    // A new delegate as the application's, not launched.
    GameAppDelegate* newApp()
    {
        // The reference from new belongs to the caller, who stores it in app; quit() or TearDown()
        // releases it.
        auto* delegate = new GameAppDelegate;
        host::setApplicationDelegate(delegate);
        return delegate;
    }
    // Launches, then becomes active as the host does after launch.
    void launch()
    {
        ASSERT_TRUE(app->didFinishLaunchingWithOptions(nullptr));
        app->applicationDidBecomeActive();
    }
    // The delegate's process ends: terminate, then the delegate goes.
    void quit()
    {
        app->applicationWillTerminate();
        app->release();
        app = nullptr;
        // These shared objects would outlive the delegate; with them purged, the next launch
        // builds its own, as a new process would.
        CCDirector::purgeSharedDirector();
        host::Window::purgeMainWindow();
        ReleasePool::drain();
    }
    CCDirectorIOS* director() { return static_cast<CCDirectorIOS*>(CCDirector::sharedDirector()); }
    void frames(int n)
    {
        // The interval is read anew for each step, so n counts frames and not time: a step is 1/60
        // s normally and 0.1 s while a race is paused.
        for (int i = 0; i < n; ++i) host::RunLoop::main().advance(director()->animationInterval());
    }

    int windowWidth = 480;
    int windowHeight = 320;
    GameAppDelegate* app = nullptr;
};

}  // namespace apptest
