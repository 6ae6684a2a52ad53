#include "base/os/osglload.h"

#include "base/os/core/critsect.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeevent.h"
#include "base/os/osseam.h"
#include "base/os/osvideosdl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>
#include <dlfcn.h>

namespace {

// SDL's off-screen driver asks for at most this many devices.
constexpr EGLint MAX_DEVICES = 8;
// The warming draw's target and texture sides.
constexpr GLsizei WARM_TARGET_SIDE = 64;
constexpr GLsizei WARM_TEXTURE_SIDE = 16;

// The libraries SDL loads for a desktop GL context through EGL.
constexpr char DEFAULT_EGL_LIBRARY[] = "libEGL.so.1";
constexpr char GL_LIBRARY[] = "libGL.so.1";
const char* s_eglLibrary = DEFAULT_EGL_LIBRARY;

// The thread of the load, from its start until a wait has seen it end;
// the lock also holds a second waiter until the first one is done.
CCritSect s_lock;
HThread s_thread;
bool s_started;
// Set once the display is initialised or the load gave up on it: from
// then on the driver may start SDL's video.
CExeEvent s_displayDone(EXE_EVENT_MANUAL);
// The display the load initialised, for the tests.
EGLDisplay s_display = EGL_NO_DISPLAY;

struct CEglCalls {
    PFNEGLGETPROCADDRESSPROC GetProcAddress;
    PFNEGLQUERYDEVICESEXTPROC QueryDevices;
    PFNEGLGETPLATFORMDISPLAYEXTPROC GetPlatformDisplay;
    PFNEGLINITIALIZEPROC Initialize;
    PFNEGLTERMINATEPROC Terminate;
    PFNEGLBINDAPIPROC BindApi;
    PFNEGLCREATECONTEXTPROC CreateContext;
    PFNEGLMAKECURRENTPROC MakeCurrent;
    PFNEGLDESTROYCONTEXTPROC DestroyContext;
};

// The entry points, false when the library lacks any of them (the device
// enumeration is an extension, found through eglGetProcAddress).
bool ILoadCalls(void* library, CEglCalls* egl) {
    egl->GetProcAddress = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(library, "eglGetProcAddress"));
    egl->Initialize = reinterpret_cast<PFNEGLINITIALIZEPROC>(dlsym(library, "eglInitialize"));
    egl->Terminate = reinterpret_cast<PFNEGLTERMINATEPROC>(dlsym(library, "eglTerminate"));
    egl->BindApi = reinterpret_cast<PFNEGLBINDAPIPROC>(dlsym(library, "eglBindAPI"));
    egl->CreateContext = reinterpret_cast<PFNEGLCREATECONTEXTPROC>(dlsym(library, "eglCreateContext"));
    egl->MakeCurrent = reinterpret_cast<PFNEGLMAKECURRENTPROC>(dlsym(library, "eglMakeCurrent"));
    egl->DestroyContext = reinterpret_cast<PFNEGLDESTROYCONTEXTPROC>(dlsym(library, "eglDestroyContext"));
    if (!egl->GetProcAddress || !egl->Initialize || !egl->Terminate || !egl->BindApi || !egl->CreateContext ||
        !egl->MakeCurrent || !egl->DestroyContext)
        return false;
    egl->QueryDevices =
        reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(egl->GetProcAddress("eglQueryDevicesEXT"));
    egl->GetPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(egl->GetProcAddress("eglGetPlatformDisplayEXT"));
    return egl->QueryDevices && egl->GetPlatformDisplay;
}

// The first device's display that initialises, in the order SDL's
// off-screen driver tries them, so that it finds this one ready. A display
// that refuses is terminated again, as SDL does.
EGLDisplay IInitializeFirstDevice(const CEglCalls& egl) {
    EGLDeviceEXT devices[MAX_DEVICES];
    EGLint count = 0;
    if (egl.QueryDevices(MAX_DEVICES, devices, &count) != EGL_TRUE)
        return EGL_NO_DISPLAY;
    for (EGLint i = 0; i < count; ++i) {
        const EGLDisplay display = egl.GetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
        if (display == EGL_NO_DISPLAY)
            continue;
        if (egl.Initialize(display, nullptr, nullptr) == EGL_TRUE)
            return display;
        egl.Terminate(display);
    }
    return EGL_NO_DISPLAY;
}

struct CGlCalls {
    PFNGLCREATESHADERPROC CreateShader;
    PFNGLSHADERSOURCEPROC ShaderSource;
    PFNGLCOMPILESHADERPROC CompileShader;
    PFNGLDELETESHADERPROC DeleteShader;
    PFNGLCREATEPROGRAMPROC CreateProgram;
    PFNGLATTACHSHADERPROC AttachShader;
    PFNGLLINKPROGRAMPROC LinkProgram;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLDELETEPROGRAMPROC DeleteProgram;
    PFNGLGENTEXTURESPROC GenTextures;
    PFNGLBINDTEXTUREPROC BindTexture;
    PFNGLTEXIMAGE2DPROC TexImage2D;
    PFNGLDELETETEXTURESPROC DeleteTextures;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray;
    PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays;
    PFNGLVIEWPORTPROC Viewport;
    PFNGLCLEARPROC Clear;
    PFNGLDRAWARRAYSPROC DrawArrays;
    PFNGLFINISHPROC Finish;
};

template <typename T>
bool IGetGl(const CEglCalls& egl, T* entry, const char name[]) {
    *entry = reinterpret_cast<T>(egl.GetProcAddress(name));
    return *entry != nullptr;
}

bool ILoadGl(const CEglCalls& egl, CGlCalls* gl) {
    bool ok = IGetGl(egl, &gl->CreateShader, "glCreateShader");
    ok &= IGetGl(egl, &gl->ShaderSource, "glShaderSource");
    ok &= IGetGl(egl, &gl->CompileShader, "glCompileShader");
    ok &= IGetGl(egl, &gl->DeleteShader, "glDeleteShader");
    ok &= IGetGl(egl, &gl->CreateProgram, "glCreateProgram");
    ok &= IGetGl(egl, &gl->AttachShader, "glAttachShader");
    ok &= IGetGl(egl, &gl->LinkProgram, "glLinkProgram");
    ok &= IGetGl(egl, &gl->UseProgram, "glUseProgram");
    ok &= IGetGl(egl, &gl->DeleteProgram, "glDeleteProgram");
    ok &= IGetGl(egl, &gl->GenTextures, "glGenTextures");
    ok &= IGetGl(egl, &gl->BindTexture, "glBindTexture");
    ok &= IGetGl(egl, &gl->TexImage2D, "glTexImage2D");
    ok &= IGetGl(egl, &gl->DeleteTextures, "glDeleteTextures");
    ok &= IGetGl(egl, &gl->GenFramebuffers, "glGenFramebuffers");
    ok &= IGetGl(egl, &gl->BindFramebuffer, "glBindFramebuffer");
    ok &= IGetGl(egl, &gl->FramebufferTexture2D, "glFramebufferTexture2D");
    ok &= IGetGl(egl, &gl->DeleteFramebuffers, "glDeleteFramebuffers");
    ok &= IGetGl(egl, &gl->GenVertexArrays, "glGenVertexArrays");
    ok &= IGetGl(egl, &gl->BindVertexArray, "glBindVertexArray");
    ok &= IGetGl(egl, &gl->DeleteVertexArrays, "glDeleteVertexArrays");
    ok &= IGetGl(egl, &gl->Viewport, "glViewport");
    ok &= IGetGl(egl, &gl->Clear, "glClear");
    ok &= IGetGl(egl, &gl->DrawArrays, "glDrawArrays");
    ok &= IGetGl(egl, &gl->Finish, "glFinish");
    return ok;
}

// A textured quad into a texture target: a shader compiled and linked, a
// clear and a draw. What the renderer sets up once for the whole process at
// its first compile and first draw (its shader compiler, its code
// generator) is then ready for the game's own.
void IWarmDraw(const CGlCalls& gl) {
    static const char* const VERTEX_SOURCE = "#version 330 core\n"
                                             "void main() {\n"
                                             "    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);\n"
                                             "    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
                                             "}\n";
    static const char* const FRAGMENT_SOURCE = "#version 330 core\n"
                                               "uniform sampler2D picture;\n"
                                               "out vec4 colour;\n"
                                               "void main() {\n"
                                               "    colour = texture(picture, gl_FragCoord.xy / 16.0);\n"
                                               "}\n";
    const GLuint vertex = gl.CreateShader(GL_VERTEX_SHADER);
    gl.ShaderSource(vertex, 1, &VERTEX_SOURCE, nullptr);
    gl.CompileShader(vertex);
    const GLuint fragment = gl.CreateShader(GL_FRAGMENT_SHADER);
    gl.ShaderSource(fragment, 1, &FRAGMENT_SOURCE, nullptr);
    gl.CompileShader(fragment);
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.LinkProgram(program);

    GLuint textures[2] = {};
    gl.GenTextures(2, textures);
    gl.BindTexture(GL_TEXTURE_2D, textures[0]);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, WARM_TARGET_SIDE, WARM_TARGET_SIDE, 0, GL_RGBA,
                  GL_UNSIGNED_BYTE, nullptr);
    GLuint framebuffer = 0;
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
    gl.Viewport(0, 0, WARM_TARGET_SIDE, WARM_TARGET_SIDE);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.BindTexture(GL_TEXTURE_2D, textures[1]);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, WARM_TEXTURE_SIDE, WARM_TEXTURE_SIDE, 0, GL_RGBA,
                  GL_UNSIGNED_BYTE, nullptr);
    GLuint vertexArray = 0;
    gl.GenVertexArrays(1, &vertexArray);
    gl.BindVertexArray(vertexArray);
    gl.UseProgram(program);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.Finish();

    gl.UseProgram(0);
    gl.DeleteVertexArrays(1, &vertexArray);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &framebuffer);
    gl.DeleteTextures(2, textures);
    gl.DeleteProgram(program);
    gl.DeleteShader(vertex);
    gl.DeleteShader(fragment);
}

// The renderer sets itself up at its first context, first compile and first
// draw, whatever the context: done here on a context of the load's own, the
// device's context then finds it done. The context is the kind the driver
// asks for, made without a surface and dropped at the end.
void IWarmContext(const CEglCalls& egl, EGLDisplay display) {
    CGlCalls gl = {};
    if (egl.BindApi(EGL_OPENGL_API) != EGL_TRUE || !ILoadGl(egl, &gl))
        return;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    const EGLContext context = egl.CreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
        return;
    if (egl.MakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE) {
        IWarmDraw(gl);
        egl.MakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    egl.DestroyContext(display, context);
}

// The libraries stay loaded for the rest of the run, as the driver keeps
// them: its own load of them is then a count, not a load. The driver waits
// only for the display; the warming goes on beside the device's set-up.
uint32_t ILoadProc(ThreadRecord*) {
    dlopen(GL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    void* const library = dlopen(s_eglLibrary, RTLD_NOW | RTLD_LOCAL);
    CEglCalls egl = {};
    const EGLDisplay display =
        library && ILoadCalls(library, &egl) ? IInitializeFirstDevice(egl) : EGL_NO_DISPLAY;
    s_display = display;
    s_displayDone.Set();
    if (display != EGL_NO_DISPLAY)
        IWarmContext(egl, display);
    return 0;
}

} // namespace

void OsGlPreloadStart() {
    CCritSectLock lock(s_lock);
    if (s_started || OsVideoHasDisplay())
        return;
    s_started = true;
    s_displayDone.Reset();
    s_thread = ThreadCreate(ILoadProc, nullptr, u"GlPreload");
}

void OsGlPreloadWait() {
    {
        CCritSectLock lock(s_lock);
        if (!s_thread)
            return;
    }
    s_displayDone.Wait(EXE_WAIT_FOREVER);
}

void OsGlPreloadEnd() {
    CCritSectLock lock(s_lock);
    if (!s_thread)
        return;
    ThreadWaitAndClose(s_thread);
    s_thread = nullptr;
}

void* IOsGlPreloadDisplay() {
    CCritSectLock lock(s_lock);
    return s_thread ? EGL_NO_DISPLAY : s_display;
}

void IOsGlPreloadReset(const char eglLibrary[]) {
    OsGlPreloadEnd();
    CCritSectLock lock(s_lock);
    s_started = false;
    s_display = EGL_NO_DISPLAY;
    s_eglLibrary = eglLibrary ? eglLibrary : DEFAULT_EGL_LIBRARY;
}
