#pragma once

// The GLX side of the window's context (see GLDisplay): under X11 the main
// context and the texture loader's worker context are made through GLX,
// which is where Mesa presents a window's frames through shared memory. No
// X11 or GLX header leaks out of here: displays and contexts are passed as
// plain pointers.
struct SDL_Window;

namespace host::glx {

// True when the GLX of the X display the window is on can make GL ES
// contexts (GLX_EXT_create_context_es_profile). False for a window that is
// not on X11.
bool offersESContexts(SDL_Window* window);

// The calling thread's current GLX display and context (nullptr when none).
void* currentDisplay();
void* currentContext();

// A GL ES 1.1 context in the same frame-buffer configuration as `shareWith`,
// sharing its objects; nullptr on failure. Leaves what is current as it was.
void* createSharedContext(void* display, void* shareWith);
void destroyContext(void* display, void* context);
// Makes the context current on the calling thread with no drawable; a null
// context makes none current.
bool makeCurrentWithoutDrawable(void* display, void* context);

// The size of the calling thread's current drawable as the X server has it;
// false when there is none or the server does not say.
bool currentDrawableSize(int& width, int& height);

}  // namespace host::glx
