/*
 * Answers GLX questions for an SDL window on X11 and makes, binds and destroys GL ES contexts,
 * with displays and contexts crossing the interface as void pointers. A context made here copies
 * the configuration of an existing one, so that one must exist first, and the same display pointer
 * goes with the new context through binding and destruction. The error counter is the one piece of
 * state kept here, and it matters only while a context is being created.
 */
#include "HostGLX.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <GL/glx.h>
#include <GL/glxext.h>

#include <cstring>

namespace host::glx {

namespace {

// Matches whole space-separated names: "GLX_ARB_create_context" is also the start of
// "GLX_ARB_create_context_profile", but there p[22] is '_', so that hit is passed over. The word
// must not be empty, since the search advances by its length.
bool hasWord(const char* list, const char* word)
{
    if (!list) return false;
    const std::size_t n = std::strlen(word);
    for (const char* p = list; (p = std::strstr(p, word)) != nullptr; p += n) {
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    }
    return false;
}

// X errors while a context is made (a refused configuration or profile)
// are answered by the failure itself, not by Xlib's default handler, which
// would end the process.
int gErrors = 0;
int countError(Display*, XErrorEvent*)
{
    ++gErrors;
    return 0;
}

}  // namespace

bool offersESContexts(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL reads this version to know which layout of the struct the caller was built with, so it
    // must be set before the query.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* dpy = info.info.x11.display;
    int errorBase = 0, eventBase = 0;
    if (!dpy || !glXQueryExtension(dpy, &errorBase, &eventBase)) return false;
    const char* extensions = glXQueryExtensionsString(dpy, DefaultScreen(dpy));
    return hasWord(extensions, "GLX_ARB_create_context") && hasWord(extensions, "GLX_EXT_create_context_es_profile");
}

void* currentDisplay() { return glXGetCurrentDisplay(); }
void* currentContext() { return glXGetCurrentContext(); }

void* createSharedContext(void* display, void* shareWith)
{
    Display* dpy = static_cast<Display*>(display);
    GLXContext share = static_cast<GLXContext>(shareWith);
    if (!dpy || !share) return nullptr;
    auto create = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (!create) return nullptr;
    // The same configuration as the main context, so the two can share.
    int configId = 0;
    if (glXQueryContext(dpy, share, GLX_FBCONFIG_ID, &configId) != Success) return nullptr;
    const int want[] = {GLX_FBCONFIG_ID, configId, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(dpy, DefaultScreen(dpy), want, &count);
    if (!configs) return nullptr;
    GLXContext context = nullptr;
    if (count > 0) {
        const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 1, GLX_CONTEXT_MINOR_VERSION_ARB, 1,
                                  GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_ES_PROFILE_BIT_EXT, None};
        // Errors from earlier requests reach the previous handler before the swap and are not
        // counted against this context.
        XSync(dpy, False);
        gErrors = 0;
        int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(countError);
        context = create(dpy, configs[0], share, True, attributes);
        // X reports errors asynchronously; this round trip brings in those from the creation while
        // countError is still installed.
        XSync(dpy, False);
        XSetErrorHandler(previous);
        if (gErrors > 0 && context) {
            glXDestroyContext(dpy, context);
            context = nullptr;
        }
    }
    XFree(configs);
    return context;
}

void destroyContext(void* display, void* context)
{
    if (display && context) glXDestroyContext(static_cast<Display*>(display), static_cast<GLXContext>(context));
}

bool makeCurrentWithoutDrawable(void* display, void* context)
{
    if (!display) return false;
    return glXMakeContextCurrent(static_cast<Display*>(display), None, None, static_cast<GLXContext>(context)) ==
           True;
}

bool currentDrawableSize(int& width, int& height)
{
    Display* dpy = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (!dpy || drawable == None) return false;
    // glXQueryDrawable returns nothing, so a zero left here is the sign of failure, and the
    // caller's width and height then stay untouched.
    unsigned int w = 0, h = 0;
    glXQueryDrawable(dpy, drawable, GLX_WIDTH, &w);
    glXQueryDrawable(dpy, drawable, GLX_HEIGHT, &h);
    if (w == 0 || h == 0) return false;
    width = int(w);
    height = int(h);
    return true;
}

}  // namespace host::glx
