// The OpenGL binding's side towards the window system: the GL library and
// its entry points, the renderer's description, the adapter queries, the
// game window and its events on the input pump. Devices are made in
// dxbindgl.cpp.

#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxbindglint.h"
#include "engine/gr/dx9/dxint.h"

#include "base/os/osinputsdl.h"
#include "base/os/osvideosdl.h"
#include "base/rtl/core/log.h"

#include <SDL.h>
#include <cstdio>
#include <cstring>

// Starts SDL video and the GL library, fills the shared table of GL entry points, and answers
// adapter, format and window requests. IDxBindCreateGl leads: it has IReadInfo make a hidden
// context and describe the renderer in g_glInfo, and only then creates the binding and hooks the
// input pump. Entry points are loaded with a context current, so a context must exist before g_gl
// is used. CreateDevice hands that first context to the first device. Events run from the pump
// through IGameWindowEvent and ITranslate to the driver, whose context is found in the window's
// data.
GlCalls g_gl;
// Two flags rule it: "read" says the renderer was asked, "usable" says it answered. The other
// fields mean something only when both are set.
GlInfo g_glInfo;

namespace {

// The entry's own type gives the cast, so a pointer cannot be loaded under a different signature
// than the table declares.
template <typename T>
bool ILoad(T* entry, const char name[]) {
    *entry = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    if (!*entry)
        LogPrintA(2, "GL entry point %s missing", name);
    return *entry != nullptr;
}

bool ILoadGl() {
    // The results are joined with &=, which does not stop at the first failure: one run logs each
    // missing name.
    bool ok = true;
    ok &= ILoad(&g_gl.ClearColor, "glClearColor");
    ok &= ILoad(&g_gl.ClearDepth, "glClearDepth");
    ok &= ILoad(&g_gl.ClearStencil, "glClearStencil");
    ok &= ILoad(&g_gl.Clear, "glClear");
    ok &= ILoad(&g_gl.Viewport, "glViewport");
    ok &= ILoad(&g_gl.DepthRange, "glDepthRange");
    ok &= ILoad(&g_gl.ReadPixels, "glReadPixels");
    ok &= ILoad(&g_gl.PixelStorei, "glPixelStorei");
    ok &= ILoad(&g_gl.GetString, "glGetString");
    ok &= ILoad(&g_gl.GetStringi, "glGetStringi");
    ok &= ILoad(&g_gl.GetIntegerv, "glGetIntegerv");
    ok &= ILoad(&g_gl.GetFloatv, "glGetFloatv");
    ok &= ILoad(&g_gl.GetError, "glGetError");
    ok &= ILoad(&g_gl.Enable, "glEnable");
    ok &= ILoad(&g_gl.Disable, "glDisable");
    ok &= ILoad(&g_gl.Scissor, "glScissor");
    ok &= ILoad(&g_gl.DepthMask, "glDepthMask");
    ok &= ILoad(&g_gl.StencilMask, "glStencilMask");
    ok &= ILoad(&g_gl.ColorMask, "glColorMask");
    ok &= ILoad(&g_gl.GenFramebuffers, "glGenFramebuffers");
    ok &= ILoad(&g_gl.DeleteFramebuffers, "glDeleteFramebuffers");
    ok &= ILoad(&g_gl.BindFramebuffer, "glBindFramebuffer");
    ok &= ILoad(&g_gl.FramebufferRenderbuffer, "glFramebufferRenderbuffer");
    ok &= ILoad(&g_gl.FramebufferTexture2D, "glFramebufferTexture2D");
    ok &= ILoad(&g_gl.CheckFramebufferStatus, "glCheckFramebufferStatus");
    ok &= ILoad(&g_gl.GenRenderbuffers, "glGenRenderbuffers");
    ok &= ILoad(&g_gl.DeleteRenderbuffers, "glDeleteRenderbuffers");
    ok &= ILoad(&g_gl.BindRenderbuffer, "glBindRenderbuffer");
    ok &= ILoad(&g_gl.RenderbufferStorageMultisample, "glRenderbufferStorageMultisample");
    ok &= ILoad(&g_gl.BlitFramebuffer, "glBlitFramebuffer");
    ok &= ILoad(&g_gl.GenTextures, "glGenTextures");
    ok &= ILoad(&g_gl.DeleteTextures, "glDeleteTextures");
    ok &= ILoad(&g_gl.BindTexture, "glBindTexture");
    ok &= ILoad(&g_gl.ActiveTexture, "glActiveTexture");
    ok &= ILoad(&g_gl.TexImage2D, "glTexImage2D");
    ok &= ILoad(&g_gl.TexSubImage2D, "glTexSubImage2D");
    ok &= ILoad(&g_gl.CompressedTexImage2D, "glCompressedTexImage2D");
    ok &= ILoad(&g_gl.CompressedTexSubImage2D, "glCompressedTexSubImage2D");
    ok &= ILoad(&g_gl.TexParameteri, "glTexParameteri");
    ok &= ILoad(&g_gl.TexParameteriv, "glTexParameteriv");
    ok &= ILoad(&g_gl.GenSamplers, "glGenSamplers");
    ok &= ILoad(&g_gl.DeleteSamplers, "glDeleteSamplers");
    ok &= ILoad(&g_gl.BindSampler, "glBindSampler");
    ok &= ILoad(&g_gl.SamplerParameteri, "glSamplerParameteri");
    ok &= ILoad(&g_gl.GenBuffers, "glGenBuffers");
    ok &= ILoad(&g_gl.DeleteBuffers, "glDeleteBuffers");
    ok &= ILoad(&g_gl.BindBuffer, "glBindBuffer");
    ok &= ILoad(&g_gl.BufferData, "glBufferData");
    ok &= ILoad(&g_gl.BufferSubData, "glBufferSubData");
    ok &= ILoad(&g_gl.MapBufferRange, "glMapBufferRange");
    ok &= ILoad(&g_gl.UnmapBuffer, "glUnmapBuffer");
    ok &= ILoad(&g_gl.GenVertexArrays, "glGenVertexArrays");
    ok &= ILoad(&g_gl.DeleteVertexArrays, "glDeleteVertexArrays");
    ok &= ILoad(&g_gl.BindVertexArray, "glBindVertexArray");
    ok &= ILoad(&g_gl.VertexAttribPointer, "glVertexAttribPointer");
    ok &= ILoad(&g_gl.EnableVertexAttribArray, "glEnableVertexAttribArray");
    ok &= ILoad(&g_gl.DisableVertexAttribArray, "glDisableVertexAttribArray");
    ok &= ILoad(&g_gl.VertexAttrib4f, "glVertexAttrib4f");
    ok &= ILoad(&g_gl.CreateShader, "glCreateShader");
    ok &= ILoad(&g_gl.DeleteShader, "glDeleteShader");
    ok &= ILoad(&g_gl.ShaderSource, "glShaderSource");
    ok &= ILoad(&g_gl.CompileShader, "glCompileShader");
    ok &= ILoad(&g_gl.GetShaderiv, "glGetShaderiv");
    ok &= ILoad(&g_gl.GetShaderInfoLog, "glGetShaderInfoLog");
    ok &= ILoad(&g_gl.CreateProgram, "glCreateProgram");
    ok &= ILoad(&g_gl.DeleteProgram, "glDeleteProgram");
    ok &= ILoad(&g_gl.AttachShader, "glAttachShader");
    ok &= ILoad(&g_gl.BindAttribLocation, "glBindAttribLocation");
    ok &= ILoad(&g_gl.LinkProgram, "glLinkProgram");
    ok &= ILoad(&g_gl.GetProgramiv, "glGetProgramiv");
    ok &= ILoad(&g_gl.UseProgram, "glUseProgram");
    ok &= ILoad(&g_gl.GetUniformLocation, "glGetUniformLocation");
    ok &= ILoad(&g_gl.Uniform1i, "glUniform1i");
    ok &= ILoad(&g_gl.Uniform4f, "glUniform4f");
    ok &= ILoad(&g_gl.DrawArrays, "glDrawArrays");
    ok &= ILoad(&g_gl.DrawElementsBaseVertex, "glDrawElementsBaseVertex");
    ok &= ILoad(&g_gl.BlendFunc, "glBlendFunc");
    ok &= ILoad(&g_gl.CullFace, "glCullFace");
    ok &= ILoad(&g_gl.PolygonMode, "glPolygonMode");
    ok &= ILoad(&g_gl.PolygonOffset, "glPolygonOffset");
    ok &= ILoad(&g_gl.DepthFunc, "glDepthFunc");
    ok &= ILoad(&g_gl.StencilFunc, "glStencilFunc");
    ok &= ILoad(&g_gl.StencilOp, "glStencilOp");
    ok &= ILoad(&g_gl.SamplerParameterf, "glSamplerParameterf");
    ok &= ILoad(&g_gl.Uniform1f, "glUniform1f");
    ok &= ILoad(&g_gl.Uniform1iv, "glUniform1iv");
    ok &= ILoad(&g_gl.Uniform4fv, "glUniform4fv");
    ok &= ILoad(&g_gl.GetProgramInfoLog, "glGetProgramInfoLog");
    // Program binaries are a saving, not a need: a driver without them
    // compiles at every start.
    g_gl.GetProgramBinary =
        reinterpret_cast<decltype(g_gl.GetProgramBinary)>(SDL_GL_GetProcAddress("glGetProgramBinary"));
    g_gl.ProgramBinary =
        reinterpret_cast<decltype(g_gl.ProgramBinary)>(SDL_GL_GetProcAddress("glProgramBinary"));
    g_gl.ProgramParameteri =
        reinterpret_cast<decltype(g_gl.ProgramParameteri)>(SDL_GL_GetProcAddress("glProgramParameteri"));
    return ok;
}

// SDL applies these to windows and contexts made afterwards, so this must run before
// SDL_CreateWindow as well as before SDL_GL_CreateContext: the buffer sizes shape the window, the
// version and profile shape the context.
void ISetContextAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // The window's own buffer only receives the presented image.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// Goes by the count of colour bits alone, so the channel order is not carried over.
uint32_t IFormatFromSdl(uint32_t sdlFormat) {
    switch (SDL_BITSPERPIXEL(sdlFormat)) {
    case 15:
        return DXFMT_X1R5G5B5;
    case 16:
        return DXFMT_R5G6B5;
    case 24:
        // 24 colour bits may be packed in three bytes or padded to four; only the packed kind is
        // R8G8B8.
        return SDL_BYTESPERPIXEL(sdlFormat) == 3 ? DXFMT_R8G8B8 : DXFMT_X8R8G8B8;
    default:
        return DXFMT_X8R8G8B8;
    }
}

// Packed 24-bit counts as 32-bit here, which leaves FindMode with two classes of mode: true colour
// and the rest.
bool IIs32Bit(uint32_t format) {
    return format == DXFMT_X8R8G8B8 || format == DXFMT_A8R8G8B8 || format == DXFMT_R8G8B8;
}

// ---------------------------------------------------------------------------
// The renderer's description (g_glInfo), read once from the first context. That
// context, on a hidden window of its own, waits for the first device: a
// context is the costliest step of a start after loading the driver, and
// the first device takes this one rather than making a second.

SDL_Window* s_infoWindow;
SDL_GLContext s_infoContext;
// A core profile no longer offers the extensions as one long string, so they are asked for by
// index. Whole names are compared, so a name that merely begins like another does not match.
bool IHasExtension(const char name[]) {
    int count = 0;
    g_gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (int i = 0; i < count; ++i) {
        const unsigned char* const ext = g_gl.GetStringi(GL_EXTENSIONS, (uint32_t)i);
        if (ext && !strcmp((const char*)ext, name))
            return true;
    }
    return false;
}

// The driver version: the first dotted number of the version string after
// the GL version itself ("4.5 (Core Profile) Mesa 22.3.6" -> 22.3.6.0).
uint64_t IParseDriverVersion(const char version[]) {
    // The first space ends the GL version, and the scan then stops at the next digit. A string
    // without a space, or with no digit after it, gives 0.
    const char* cursor = strchr(version, ' ');
    while (cursor && *cursor && (*cursor < '0' || *cursor > '9'))
        ++cursor;
    if (!cursor || !*cursor)
        return 0;
    // Parts the string does not have stay zero.
    unsigned parts[4] = {};
    sscanf(cursor, "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
    uint64_t value = 0;
    // Each part takes 16 bits, the first one highest, so versions compare as plain numbers: 22.3.6
    // becomes 0x0016000300060000. A part above 65535 loses its upper bits.
    for (unsigned part : parts)
        value = (value << 16) | (part & 0xFFFF);
    return value;
}

// Cuts a long string to the buffer and always terminates it; a null from GL becomes an empty
// string.
void ICopyString(char dst[], size_t size, const unsigned char* src) {
    snprintf(dst, size, "%s", src ? (const char*)src : "");
}

bool IReadInfo() {
    if (g_glInfo.read)
        return g_glInfo.usable;
    // Set before the work starts, so a failure is remembered as well: later calls return false at
    // once and make no more windows.
    g_glInfo.read = true;
    ISetContextAttributes();
    // A GL context needs a window to be current on; this one stays hidden and tiny.
    SDL_Window* const window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        LogPrintA(2, "GL window failed: %s", SDL_GetError());
        return false;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    // The entry points can be loaded here because creating the context also made it current.
    if (!context || !ILoadGl()) {
        LogPrintA(2, "GL 3.3 core context failed: %s", SDL_GetError());
        if (context)
            SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
        return false;
    }
    ICopyString(g_glInfo.vendor, sizeof(g_glInfo.vendor), g_gl.GetString(GL_VENDOR));
    ICopyString(g_glInfo.renderer, sizeof(g_glInfo.renderer), g_gl.GetString(GL_RENDERER));
    const unsigned char* const version = g_gl.GetString(GL_VERSION);
    // A missing version string goes in as an empty one, which parses to 0.
    g_glInfo.driverVersion = IParseDriverVersion(version ? (const char*)version : "");
    g_gl.GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &g_glInfo.maxTextureUnits);
    g_gl.GetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &g_glInfo.maxVertexUniforms);
    g_gl.GetIntegerv(GL_MAX_CLIP_DISTANCES, &g_glInfo.maxClipDistances);
    g_gl.GetIntegerv(GL_MAX_SAMPLES, &g_glInfo.maxSamples);
    // Without either extension the maximum is not asked for and keeps its zero, which
    // GetDeviceCaps takes as no anisotropy.
    if (IHasExtension("GL_EXT_texture_filter_anisotropic") ||
        IHasExtension("GL_ARB_texture_filter_anisotropic"))
        g_gl.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &g_glInfo.maxAnisotropy);
    g_glInfo.s3tc = IHasExtension("GL_EXT_texture_compression_s3tc");
    if (!g_glInfo.s3tc)
        LogPrintA(2, "GL takes no DXT blocks: DXT textures are decoded on upload");
    if (IHasExtension("GL_NVX_gpu_memory_info")) {
        int kilobytes = 0;
        g_gl.GetIntegerv(GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX, &kilobytes);
        g_glInfo.videoMemory = (uint64_t)kilobytes * 1024;
    }
    // A renderer that shares system memory names no figure: a quarter of
    // the system's memory stands in for it.
    if (!g_glInfo.videoMemory)
        g_glInfo.videoMemory = (uint64_t)SDL_GetSystemRAM() * 1024 * 1024 / 4;
    // Fetching the error clears it, so one raised by the queries above is not blamed on a later
    // call.
    g_gl.GetError();
    // Handed over only now: on the failure paths the window and context are destroyed on the spot,
    // and these stay null.
    s_infoWindow = window;
    s_infoContext = context;
    g_glInfo.usable = true;
    return true;
}

// The context the description was read from, current on the device's
// window; null when it is taken or the window system refuses the move.
SDL_GLContext ITakeInfoContext(SDL_Window* window) {
    SDL_GLContext context = s_infoContext;
    if (!context)
        return nullptr;
    // Cleared before the move is tried, so the context is offered once, whether the move works or
    // not.
    s_infoContext = nullptr;
    // SDL returns nonzero on failure. The context is then deleted, and the null result makes
    // CreateDevice create one on the game's window.
    if (SDL_GL_MakeCurrent(window, context)) {
        LogPrintA(1, "GL context not moved to the game window: %s", SDL_GetError());
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }
    // Destroyed only after the context has moved to the other window or been deleted, since it was
    // current on this one.
    SDL_DestroyWindow(s_infoWindow);
    s_infoWindow = nullptr;
    return context;
}

// The PCI vendor id of a GL vendor string where the name says it; 0 for
// renderers that are not a chip (software renderers, translation layers).
uint32_t IVendorIdFromName(const char vendor[]) {
    struct Row {
        const char* name;
        uint32_t id;
    };
    // The first row found anywhere in the string wins. The search minds case: the "ati" inside
    // "Corporation" is not "ATI", so a name ending in that word does not turn into 0x1002.
    static const Row rows[] = {{"NVIDIA", 0x10DE}, {"nouveau", 0x10DE}, {"ATI", 0x1002},
                               {"AMD", 0x1002},    {"Intel", 0x8086},   {"Matrox", 0x102B},
                               {"3Dlabs", 0x3D3D}, {"SiS", 0x1039},     {"S3 Graphics", 0x5333}};
    for (const Row& row : rows) {
        if (strstr(vendor, row.name))
            return row.id;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The binding

SDL_Window* IWindow(uint32_t window) {
    // Zero stands for no window, and SDL gives null for an id it does not know. The window methods
    // below test for that null and do nothing, so an id may outlive its window.
    return window ? SDL_GetWindowFromID(window) : nullptr;
}

// The name under which CreateGameWindow stores the driver's context on the window and IContextOf
// finds it again; the two must agree.
constexpr char WINDOW_DATA_CONTEXT[] = "ks.dxcontext";

class CGlBinding final : public IDxBinding {
public:
    uint32_t GetAdapterCount() override {
        const int count = SDL_GetNumVideoDisplays();
        // SDL reports a failure as a negative count. Asking for the count also reads the
        // renderer's description, so a method that checks its adapter against it may use g_glInfo
        // afterwards. Without usable GL there are no adapters.
        return count > 0 && IReadInfo() ? (uint32_t)count : 0;
    }
    DxResult GetAdapterIdentifier(uint32_t adapter, DxAdapterIdentifier* identifier) override {
        if (adapter >= GetAdapterCount())
            return DXERR_INVALID_CALL;
        *identifier = {};
        // One context describes the renderer, so each adapter gets the same name, vendor and
        // version.
        snprintf(identifier->description, sizeof(identifier->description), "%s", g_glInfo.renderer);
        identifier->vendorId = IVendorIdFromName(g_glInfo.vendor);
        identifier->driverVersion = g_glInfo.driverVersion;
        return DX_OK;
    }
    DxResult GetDeviceCaps(uint32_t adapter, DxCaps* caps) override {
        if (adapter >= GetAdapterCount())
            return DXERR_INVALID_CALL;
        *caps = {};
        caps->deviceType = DXDEVTYPE_HAL;
        // Every GL 3.3 renderer rasterises, transforms, filters, takes any
        // texture size and draws into textures through framebuffer objects.
        caps->flags = DXCAPS_HW_RASTERIZATION | DXCAPS_HW_TRANSFORM_LIGHT | DXCAPS_MIP_LINEAR |
                      DXCAPS_CUBE_MIP_POINT | DXCAPS_NONPOW2 | DXCAPS_FULLSCREEN_GAMMA |
                      DXCAPS_RENDER_TARGET_TEXTURES;
        // GL's maximum is 1 for no effect, so the capability is claimed above that; otherwise both
        // the flag and the degree stay unset.
        if (g_glInfo.maxAnisotropy > 1.0f) {
            caps->flags |= DXCAPS_ANISOTROPY;
            caps->maxAnisotropy = (uint32_t)g_glInfo.maxAnisotropy;
        }
        caps->maxUserClipPlanes = (uint32_t)g_glInfo.maxClipDistances;
        caps->vertexShaderVersion = 0xFFFE0300;
        caps->pixelShaderVersion = 0xFFFF0300;
        // GL counts single components and Direct3D registers of four, so 1024 components give 256
        // constants.
        caps->maxVertexShaderConst = (uint32_t)g_glInfo.maxVertexUniforms / 4;
        caps->maxTextureBlendStages = 8;
        caps->maxSimultaneousTextures = (uint32_t)g_glInfo.maxTextureUnits;
        return DX_OK;
    }
    // Counts by asking for modes 0, 1, 2 and on until one is missing, so the count agrees with
    // what EnumAdapterModes will accept.
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override {
        uint32_t count = 0;
        DxDisplayMode mode;
        while (FindMode(adapter, format, count, &mode))
            ++count;
        return count;
    }
    DxResult EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index,
                              DxDisplayMode* out) override {
        return FindMode(adapter, format, index, out) ? DX_OK : DXERR_INVALID_CALL;
    }
    DxResult GetAdapterDisplayMode(uint32_t adapter, DxDisplayMode* mode) override {
        SDL_DisplayMode sdl;
        // SDL returns zero on success; an adapter it does not know fails here and leaves the mode
        // untouched.
        if (SDL_GetDesktopDisplayMode((int)adapter, &sdl))
            return DXERR_INVALID_CALL;
        *mode = DxDisplayMode{(uint32_t)sdl.w, (uint32_t)sdl.h, (uint32_t)sdl.refresh_rate,
                              IFormatFromSdl(sdl.format)};
        return DX_OK;
    }
    bool CheckMultisample(uint32_t adapter, uint32_t samples, uint32_t* qualities) override {
        // Written before the checks, so the caller finds a value even when the answer is false.
        if (qualities)
            *qualities = 0;
        // GL has no non-maskable type: sample count 1 asks for it.
        if (samples <= 1 || adapter >= GetAdapterCount())
            return false;
        return (int)samples <= g_glInfo.maxSamples;
    }
    uint64_t GetVideoMemory(uint32_t adapter) override {
        return adapter < GetAdapterCount() ? g_glInfo.videoMemory : 0;
    }
    // The unnamed argument has no influence. Resource types other than textures and cube textures
    // are an invalid call, while a format that cannot be had is merely not available.
    DxResult CheckDeviceFormat(uint32_t adapter, uint32_t, uint32_t usage, uint32_t resourceType,
                               uint32_t format) override {
        if (adapter >= GetAdapterCount() ||
            (resourceType != DXRTYPE_TEXTURE && resourceType != DXRTYPE_CUBETEXTURE))
            return DXERR_INVALID_CALL;
        const GlTexFormat* const info = IGlTexFormat(format);
        // A format may serve as a texture and still be refused as a render target, which is why
        // the usage decides.
        if (!info || ((usage & DXUSAGE_RENDERTARGET) && !info->renderable))
            return DXERR_NOT_AVAILABLE;
        return DX_OK;
    }
    DxResult CheckDepthStencilMatch(uint32_t adapter, uint32_t, uint32_t targetFormat,
                                    uint32_t depthFormat) override {
        if (adapter >= GetAdapterCount())
            return DXERR_INVALID_CALL;
        const GlTexFormat* const info = IGlTexFormat(targetFormat);
        // Any colour buffer shares a framebuffer with either depth format.
        return info && info->renderable && (depthFormat == DXFMT_D24S8 || depthFormat == DXFMT_D16)
                   ? DX_OK
                   : DXERR_NOT_AVAILABLE;
    }
    // Takes the context left over from reading the description if it is still there, and makes a
    // new one otherwise. The result pointer is cleared first, so the early returns leave it null.
    DxResult CreateDevice(uint32_t, uint32_t, const DxPresentParams& params, IDxDevice** device) override {
        *device = nullptr;
        SDL_Window* const window = IWindow(params.window);
        if (!window)
            return DXERR_INVALID_CALL;
        SDL_GLContext context = ITakeInfoContext(window);
        if (!context) {
            // Set again because SDL's attributes are global to the process and may have been
            // changed since the window was made.
            ISetContextAttributes();
            context = SDL_GL_CreateContext(window);
        }
        if (!context) {
            LogPrintA(2, "GL context failed: %s", SDL_GetError());
            return DXERR_NOT_AVAILABLE;
        }
        // Entry points belong to the loaded GL library: take this context's.
        if (!ILoadGl()) {
            SDL_GL_DeleteContext(context);
            return DXERR_NOT_AVAILABLE;
        }
        IDxDevice* const created = IGlDeviceCreate(window, context, params);
        if (!created)
            return DXERR_NOT_AVAILABLE;
        *device = created;
        return DX_OK;
    }

    uint32_t CreateGameWindow(const char title[], const DxRect& rect, void* context) override {
        // The window's buffers are settled when it is created, so the attributes go first, though
        // the context comes only with CreateDevice.
        ISetContextAttributes();
        SDL_Window* const window =
            SDL_CreateWindow(title, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (!window) {
            LogPrintA(2, "Game window failed: %s", SDL_GetError());
            return 0;
        }
        // Ties the driver's context to the window before the id is handed out; a window without
        // this data is not treated as the game's.
        SDL_SetWindowData(window, WINDOW_DATA_CONTEXT, context);
        return SDL_GetWindowID(window);
    }
    void DestroyGameWindow(uint32_t window) override {
        if (SDL_Window* const target = IWindow(window))
            SDL_DestroyWindow(target);
    }
    void SetWindowTitle(uint32_t window, const char title[]) override {
        if (SDL_Window* const target = IWindow(window))
            SDL_SetWindowTitle(target, title);
    }
    void SetWindowStyle(uint32_t window, uint32_t style) override {
        SDL_Window* const target = IWindow(window);
        if (!target)
            return;
        // Passing 0 goes back to a window. The border and topmost flags are set on each call, so a
        // style replaces the former one as a whole instead of adding to it.
        SDL_SetWindowFullscreen(target, (style & DXWINDOW_FULLSCREEN) ? SDL_WINDOW_FULLSCREEN : 0);
        SDL_SetWindowBordered(target, (style & DXWINDOW_FRAME) ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowAlwaysOnTop(target, (style & DXWINDOW_TOPMOST) ? SDL_TRUE : SDL_FALSE);
    }
    void MoveWindow(uint32_t window, const DxRect& client) override {
        SDL_Window* const target = IWindow(window);
        if (!target)
            return;
        SDL_SetWindowPosition(target, client.left, client.top);
        // A rectangle's right and bottom lie just outside it, so the differences are the size.
        SDL_SetWindowSize(target, client.right - client.left, client.bottom - client.top);
    }
    void GetClientRect(uint32_t window, DxRect* client) override {
        *client = {};
        SDL_Window* const target = IWindow(window);
        if (!target)
            return;
        int x = 0, y = 0, w = 0, h = 0;
        // SDL's position is that of the client area, in screen coordinates: a window at 100, 50 of
        // 800 by 600 gives 100, 50, 900, 650.
        SDL_GetWindowPosition(target, &x, &y);
        SDL_GetWindowSize(target, &w, &h);
        *client = DxRect{x, y, x + w, y + h};
    }
    void GetFrameBorders(uint32_t window, DxRect* borders) override {
        *borders = {};
        if (SDL_Window* const target = IWindow(window)) {
            int top = 0, left = 0, bottom = 0, right = 0;
            // SDL lists the borders as top, left, bottom, right, and the rectangle starts with
            // left. Where the window system cannot tell, the borders stay zero.
            if (!SDL_GetWindowBordersSize(target, &top, &left, &bottom, &right))
                *borders = DxRect{left, top, right, bottom};
        }
    }
    void ShowWindow(uint32_t window, bool show) override {
        if (SDL_Window* const target = IWindow(window))
            show ? SDL_ShowWindow(target) : SDL_HideWindow(target);
    }
    bool IsWindowVisible(uint32_t window) override {
        SDL_Window* const target = IWindow(window);
        return target && (SDL_GetWindowFlags(target) & SDL_WINDOW_SHOWN);
    }
    bool IsWindowMinimized(uint32_t window) override {
        SDL_Window* const target = IWindow(window);
        return target && (SDL_GetWindowFlags(target) & SDL_WINDOW_MINIMIZED);
    }
    void RestoreWindow(uint32_t window) override {
        if (SDL_Window* const target = IWindow(window))
            SDL_RestoreWindow(target);
    }
    void ClipCursor(uint32_t window, bool clip) override {
        if (SDL_Window* const target = IWindow(window))
            SDL_SetWindowGrab(target, clip ? SDL_TRUE : SDL_FALSE);
    }
    // Monitors are numbered from one so that zero can mean none: SDL's display 0 is monitor 1.
    // GetMonitorRects takes the one off again.
    uint32_t GetWindowMonitor(uint32_t window) override {
        SDL_Window* const target = IWindow(window);
        const int index = target ? SDL_GetWindowDisplayIndex(target) : -1;
        return index < 0 ? 0 : (uint32_t)index + 1;
    }
    bool GetMonitorRects(uint32_t monitor, DxRect* bounds, DxRect* workArea) override {
        if (!monitor)
            return false;
        SDL_Rect full;
        SDL_Rect usable;
        // Both queries must succeed before either result is written, so a failure leaves the
        // caller's rectangles as they were.
        if (SDL_GetDisplayBounds((int)monitor - 1, &full) ||
            SDL_GetDisplayUsableBounds((int)monitor - 1, &usable))
            return false;
        *bounds = DxRect{full.x, full.y, full.x + full.w, full.y + full.h};
        *workArea = DxRect{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
        return true;
    }
    void GetDesktopWorkArea(DxRect* workArea) override {
        DxRect bounds;
        // Monitor 1 is SDL's first display; if it cannot be asked, a fixed area stands in so that
        // the caller always gets a rectangle.
        if (!GetMonitorRects(1, &bounds, workArea))
            *workArea = DxRect{0, 0, 1024, 768};
    }
    void PostQuit() override {
        // The request joins SDL's event queue, so it is seen after the events already waiting
        // there.
        SDL_Event event = {};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    }
    // Milliseconds times 10000: 250 ms are 2500000 units. The clock starts with SDL and is not a
    // calendar time.
    uint64_t GetFileTime() override {
        // 100 ns units; only differences are used.
        return SDL_GetTicks64() * 10000;
    }
    void SleepMs(uint32_t ms) override { SDL_Delay(ms); }

private:
    // Walks SDL's modes and counts those of the wanted class until the index is reached. With
    // modes of 32, 16 and 32 bits, index 1 of a 32-bit format skips the second and returns the
    // third. The mode is returned in its own format, which may differ from the one asked for. An
    // unknown adapter has a negative count and so finds nothing.
    static bool FindMode(uint32_t adapter, uint32_t format, uint32_t index, DxDisplayMode* out) {
        const int count = SDL_GetNumDisplayModes((int)adapter);
        uint32_t seen = 0;
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode sdl;
            if (SDL_GetDisplayMode((int)adapter, i, &sdl))
                continue;
            const uint32_t modeFormat = IFormatFromSdl(sdl.format);
            if (IIs32Bit(format) != IIs32Bit(modeFormat))
                continue;
            // The counter moves for matching modes only, so the indices have no gaps for the
            // caller.
            if (seen++ == index) {
                *out =
                    DxDisplayMode{(uint32_t)sdl.w, (uint32_t)sdl.h, (uint32_t)sdl.refresh_rate, modeFormat};
                return true;
            }
        }
        return false;
    }
};

// ---------------------------------------------------------------------------
// The game window's events

void* IContextOf(uint32_t windowId) {
    SDL_Window* const window = IWindow(windowId);
    return window ? SDL_GetWindowData(window, WINDOW_DATA_CONTEXT) : nullptr;
}

// Events that carry no window id, or are of a type not listed, give 0, which SDL does not use for
// a window.
uint32_t IEventWindow(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    default:
        return 0;
    }
}

// An event that means nothing to the driver comes back as the zeroed message.
DxWindowMsg ITranslate(const SDL_Event& event) {
    DxWindowMsg msg = {};
    if (event.type == SDL_DISPLAYEVENT) {
        msg.kind = DX_WM_DISPLAY_CHANGE;
        return msg;
    }
    if (event.type == SDL_KEYDOWN) {
        const uint16_t mod = event.key.keysym.mod;
        const int32_t key = event.key.keysym.sym;
        // Enter is recognised by its place on the keyboard, Tab and the letters by the character
        // they give. Repeats of Alt+Enter are ignored, so holding the keys sends one message. Tab
        // counts only without Alt and Ctrl, and Shift turns its argument from 0 to 1; Alt with a
        // digit or letter passes the character on.
        if (event.key.keysym.scancode == SDL_SCANCODE_RETURN && (mod & KMOD_ALT) && !event.key.repeat)
            msg.kind = DX_WM_ALT_ENTER;
        else if (key == SDLK_TAB && !(mod & (KMOD_ALT | KMOD_CTRL)))
            msg = DxWindowMsg{DX_WM_OVERLAY_NEXT, (mod & KMOD_SHIFT) ? 1 : 0, 0};
        // Letter keys are their lower-case characters whatever Shift says.
        else if ((mod & KMOD_ALT) && ((key >= '0' && key <= '9') || (key >= 'a' && key <= 'z')))
            msg = DxWindowMsg{DX_WM_OVERLAY_KEY, key, 0};
        return msg;
    }
    if (event.type != SDL_WINDOWEVENT)
        return msg;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_MOVED:
        return DxWindowMsg{DX_WM_MOVE, event.window.data1, event.window.data2};
    // Sent for a size the program sets as well as for one the user drags, so the driver hears of
    // both.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        return DxWindowMsg{DX_WM_SIZE, event.window.data1, event.window.data2};
    case SDL_WINDOWEVENT_CLOSE:
        return DxWindowMsg{DX_WM_CLOSE, 0, 0};
    case SDL_WINDOWEVENT_MAXIMIZED:
        return DxWindowMsg{DX_WM_MAXIMIZE, 0, 0};
    // Gaining and losing focus share one message, told apart by the 1 or 0.
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        return DxWindowMsg{DX_WM_ACTIVATE_APP, 1, 0};
    case SDL_WINDOWEVENT_FOCUS_LOST:
        return DxWindowMsg{DX_WM_ACTIVATE_APP, 0, 0};
    default:
        return msg;
    }
}

// The game window's procedure on the input pump: the driver sees its
// window's events first, and they reach the input queue unless the window
// is hidden. Events of no window (devices, the driver's own messages) and of
// other windows go on unchanged.
bool IGameWindowEvent(const SDL_Event& event) {
    const uint32_t windowId = IEventWindow(event);
    // A display change belongs to no window, so it goes to the driver's first context instead;
    // that context may be null too, and the event is then left alone.
    void* const context = windowId                         ? IContextOf(windowId)
                          : event.type == SDL_DISPLAYEVENT ? IDxWindowFirstContext()
                                                           : nullptr;
    if (!context)
        return false;
    const DxWindowMsg msg = ITranslate(event);
    if (msg.kind != DX_WM_NONE)
        IDxWindowProc(context, msg);
    // True keeps the event from the input queue. A display change has window id 0 and so always
    // goes on to it.
    return windowId && IDxWindowIsHidden(context);
}

// A window with a driver context is taken down by the driver, so that what hangs on it goes as
// well; other windows are destroyed directly.
void IGameWindowDestroy(uint32_t windowId) {
    if (void* const context = IContextOf(windowId)) {
        IDxWindowDestroy(context);
        return;
    }
    if (SDL_Window* const target = IWindow(windowId))
        SDL_DestroyWindow(target);
}

bool IStartVideo() {
    // Video that is already running is used as it is, whichever driver it runs on.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    // Where a window system is named the window goes there, or the failure
    // is logged: the game must not run unseen without a word.
    if (OsVideoHasDisplay()) {
        uint32_t refusals = 0;
        const bool started = OsVideoStart(0, &refusals);
        if (started && refusals)
            LogPrintA(1, "SDL video: the window system refused %u tries before it took the window", refusals);
        if (started)
            return true;
    }
    // No display: render off screen through EGL.
    LogPrintA(2, "SDL video failed (%s); rendering off screen", SDL_GetError());
    // SDL picks its video driver while starting, so the hint has to come before the call below.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (!SDL_InitSubSystem(SDL_INIT_VIDEO))
        return true;
    LogPrintA(2, "SDL offscreen video failed: %s", SDL_GetError());
    return false;
}

// One binding serves the whole process; it is set only after the steps before it have succeeded,
// and later calls return it.
CGlBinding* s_binding;

} // namespace

IDxBinding* IDxBindCreateGl() {
    if (s_binding)
        return s_binding;
    if (!IStartVideo())
        return nullptr;
    // Keeps the GL library loaded while windows come and go.
    if (SDL_GL_LoadLibrary(nullptr)) {
        LogPrintA(2, "GL library failed: %s", SDL_GetError());
        return nullptr;
    }
    // Closing the game window is the game's decision, not SDL's.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Reading the description is the proof that GL works here; without it no binding is made and
    // the input pump keeps its procedures.
    if (!IReadInfo()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    s_binding = new CGlBinding;
    // Hooked up last, when the binding they serve exists.
    OsInputSetGameWindowProc(IGameWindowEvent);
    OsInputSetDestroyWindowProc(IGameWindowDestroy);
    return s_binding;
}
