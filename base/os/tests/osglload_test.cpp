// Loading the GL driver ahead of the first device: the load is worth its
// thread only when SDL's off-screen driver then takes the display it
// initialised, and it must never stand in the way of the driver's own load.

#include "base/os/osglload.h"

#include "base/os/exe/exeapi.h"
#include "base/os/osseam.h"

#include <EGL/egl.h>
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class OsGlPreload : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        IOsGlPreloadReset(nullptr);
    }
    void TearDown() override {
        IOsGlPreloadReset(nullptr);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
};

// The display of a 3.3 core context that SDL's off-screen driver makes as
// the graphics driver asks for it, while the load may still be warming the
// renderer on its own context; null when SDL cannot make one.
EGLDisplay SdlContextDisplay() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO))
        return EGL_NO_DISPLAY;
    EGLDisplay display = EGL_NO_DISPLAY;
    if (!SDL_GL_LoadLibrary(nullptr)) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_Window* const window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        SDL_GLContext const context = window ? SDL_GL_CreateContext(window) : nullptr;
        // The library SDL loaded answers which display is current.
        void* const egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_NOLOAD);
        const auto getCurrentDisplay =
            egl ? reinterpret_cast<PFNEGLGETCURRENTDISPLAYPROC>(dlsym(egl, "eglGetCurrentDisplay")) : nullptr;
        if (context && getCurrentDisplay)
            display = getCurrentDisplay();
        if (egl)
            dlclose(egl);
        if (context)
            SDL_GL_DeleteContext(context);
        if (window)
            SDL_DestroyWindow(window);
        // Unloading terminates the display, which the load may still draw
        // on: it ends first, as the driver has it.
        OsGlPreloadEnd();
        SDL_GL_UnloadLibrary();
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return display;
}

int32_t ThreadsStarted() {
    return ExeGetPerfCounter(EXE_PERF_THREADS_STARTED);
}

TEST_F(OsGlPreload, SdlTakesTheDisplayTheLoadInitialised) {
    const int32_t before = ThreadsStarted();
    OsGlPreloadStart();
    OsGlPreloadStart();
    OsGlPreloadWait();
    OsGlPreloadWait();
    const EGLDisplay taken = SdlContextDisplay();
    EXPECT_EQ(1, ThreadsStarted() - before) << "one load a run";
    void* const loaded = IOsGlPreloadDisplay();
    ASSERT_NE(EGL_NO_DISPLAY, loaded);
    EXPECT_EQ(loaded, taken);
}

// Where a window system is named the driver loads through it: nothing is
// loaded ahead, and waiting returns at once. Without a library the load
// ends quietly and leaves the driver's own load as it was.
TEST_F(OsGlPreload, LoadsOnlyOffScreenAndNeverInTheDriversWay) {
    struct Case {
        const char* x11;
        const char* wayland;
        const char* library;
        int32_t threads;
        bool loaded;
    };
    static const Case kCases[] = {
        {":999", nullptr, nullptr, 0, false},
        {nullptr, "wayland-999", nullptr, 0, false},
        {nullptr, nullptr, "libks-no-such-egl.so.1", 1, false},
        {nullptr, nullptr, nullptr, 1, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << (c.x11 ? c.x11 : "-") << " " << (c.wayland ? c.wayland : "-")
                                        << " " << (c.library ? c.library : "-"));
        IOsGlPreloadReset(c.library);
        c.x11 ? setenv("DISPLAY", c.x11, 1) : unsetenv("DISPLAY");
        c.wayland ? setenv("WAYLAND_DISPLAY", c.wayland, 1) : unsetenv("WAYLAND_DISPLAY");
        const int32_t before = ThreadsStarted();
        OsGlPreloadStart();
        OsGlPreloadWait();
        OsGlPreloadEnd();
        EXPECT_EQ(c.threads, ThreadsStarted() - before);
        EXPECT_EQ(c.loaded, IOsGlPreloadDisplay() != EGL_NO_DISPLAY);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        EXPECT_NE(EGL_NO_DISPLAY, SdlContextDisplay()) << "the driver's own load still works";
    }
}

} // namespace
