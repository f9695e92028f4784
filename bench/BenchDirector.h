#pragma once

// The director as the benchmarks run it: a timer director on a 320 x 480 GL
// view turned to landscape left, over an open headless display.

#include "CCDirectorIOS.h"
#include "EAGLView.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstdio>

namespace bench {

inline bool openLandscapeDirector(const char* who)
{
    CCDirector::setDirectorType(kCCDirectorTypeTimer);
    auto* director = static_cast<CCDirectorIOS*>(CCDirector::sharedDirector());
    EAGLView* view = EAGLView::viewWithFrame<EAGLView>(CGRectMake(0, 0, 320, 480), kEAGLColorFormatRGB565,
                                                       GL_DEPTH_COMPONENT16_OES);
    if (!view) {
        std::fprintf(stderr, "%s: no GL view\n", who);
        return false;
    }
    director->setOpenGLView(view);
    director->setDeviceOrientation(kCCDeviceOrientationLandscapeLeft);
    view->layoutSubviews();
    return true;
}

}  // namespace bench
