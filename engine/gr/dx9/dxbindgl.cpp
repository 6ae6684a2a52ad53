// The rendering binding over OpenGL 3.3 core in SDL windows.
//
// A device is a GL context on the game window. It draws into a framebuffer
// object of the back buffer's size (so that the back buffer's size, depth
// format and sample count do not depend on the window) and presents by
// blitting it to the window. Without a display the SDL "offscreen" driver
// renders through EGL. GL entry points come from SDL_GL_GetProcAddress.

#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxint.h"

#include "base/os/err.h"
#include "base/os/mem.h"
#include "base/os/osinputsdl.h"
#include "base/rtl/log.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// GL enumerants we use, written out here: no GL header is included.
enum : uint32_t {
    GL_COLOR_BUFFER_BIT = 0x4000,
    GL_DEPTH_BUFFER_BIT = 0x100,
    GL_STENCIL_BUFFER_BIT = 0x400,
    GL_VENDOR = 0x1F00,
    GL_RENDERER = 0x1F01,
    GL_VERSION = 0x1F02,
    GL_EXTENSIONS = 0x1F03,
    GL_NUM_EXTENSIONS = 0x821D,
    GL_MAX_TEXTURE_IMAGE_UNITS = 0x8872,
    GL_MAX_VERTEX_UNIFORM_COMPONENTS = 0x8B4A,
    GL_MAX_CLIP_DISTANCES = 0x0D32,
    GL_MAX_SAMPLES = 0x8D57,
    GL_MAX_TEXTURE_MAX_ANISOTROPY = 0x84FF,
    GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX = 0x9048,
    GL_FRAMEBUFFER = 0x8D40,
    GL_READ_FRAMEBUFFER = 0x8CA8,
    GL_DRAW_FRAMEBUFFER = 0x8CA9,
    GL_RENDERBUFFER = 0x8D41,
    GL_COLOR_ATTACHMENT0 = 0x8CE0,
    GL_DEPTH_ATTACHMENT = 0x8D00,
    GL_DEPTH_STENCIL_ATTACHMENT = 0x821A,
    GL_FRAMEBUFFER_COMPLETE = 0x8CD5,
    GL_RGBA8 = 0x8058,
    GL_RGB565 = 0x8D62,
    GL_DEPTH24_STENCIL8 = 0x88F0,
    GL_DEPTH_COMPONENT16 = 0x81A5,
    GL_BGRA = 0x80E1,
    GL_RGB = 0x1907,
    GL_UNSIGNED_BYTE = 0x1401,
    GL_UNSIGNED_SHORT_5_6_5 = 0x8363,
    GL_NEAREST = 0x2600,
    GL_PACK_ALIGNMENT = 0x0D05,
    GL_SCISSOR_TEST = 0x0C11,
    GL_NO_ERROR = 0,
};

struct GlCalls {
    void (*ClearColor)(float, float, float, float);
    void (*ClearDepth)(double);
    void (*ClearStencil)(int);
    void (*Clear)(uint32_t);
    void (*Viewport)(int, int, int, int);
    void (*ReadPixels)(int, int, int, int, uint32_t, uint32_t, void*);
    void (*PixelStorei)(uint32_t, int);
    const unsigned char* (*GetString)(uint32_t);
    const unsigned char* (*GetStringi)(uint32_t, uint32_t);
    void (*GetIntegerv)(uint32_t, int*);
    void (*GetFloatv)(uint32_t, float*);
    uint32_t (*GetError)();
    void (*Disable)(uint32_t);
    void (*DepthMask)(unsigned char);
    void (*StencilMask)(uint32_t);
    void (*ColorMask)(unsigned char, unsigned char, unsigned char, unsigned char);
    void (*GenFramebuffers)(int, uint32_t*);
    void (*DeleteFramebuffers)(int, const uint32_t*);
    void (*BindFramebuffer)(uint32_t, uint32_t);
    void (*FramebufferRenderbuffer)(uint32_t, uint32_t, uint32_t, uint32_t);
    uint32_t (*CheckFramebufferStatus)(uint32_t);
    void (*GenRenderbuffers)(int, uint32_t*);
    void (*DeleteRenderbuffers)(int, const uint32_t*);
    void (*BindRenderbuffer)(uint32_t, uint32_t);
    void (*RenderbufferStorageMultisample)(uint32_t, int, uint32_t, int, int);
    void (*BlitFramebuffer)(int, int, int, int, int, int, int, int, uint32_t, uint32_t);
};

GlCalls s_gl;

template <typename T>
bool ILoad(T* entry, const char name[]) {
    *entry = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    if (!*entry)
        LogPrintA(2, "GL entry point %s missing", name);
    return *entry != nullptr;
}

bool ILoadGl() {
    bool ok = true;
    ok &= ILoad(&s_gl.ClearColor, "glClearColor");
    ok &= ILoad(&s_gl.ClearDepth, "glClearDepth");
    ok &= ILoad(&s_gl.ClearStencil, "glClearStencil");
    ok &= ILoad(&s_gl.Clear, "glClear");
    ok &= ILoad(&s_gl.Viewport, "glViewport");
    ok &= ILoad(&s_gl.ReadPixels, "glReadPixels");
    ok &= ILoad(&s_gl.PixelStorei, "glPixelStorei");
    ok &= ILoad(&s_gl.GetString, "glGetString");
    ok &= ILoad(&s_gl.GetStringi, "glGetStringi");
    ok &= ILoad(&s_gl.GetIntegerv, "glGetIntegerv");
    ok &= ILoad(&s_gl.GetFloatv, "glGetFloatv");
    ok &= ILoad(&s_gl.GetError, "glGetError");
    ok &= ILoad(&s_gl.Disable, "glDisable");
    ok &= ILoad(&s_gl.DepthMask, "glDepthMask");
    ok &= ILoad(&s_gl.StencilMask, "glStencilMask");
    ok &= ILoad(&s_gl.ColorMask, "glColorMask");
    ok &= ILoad(&s_gl.GenFramebuffers, "glGenFramebuffers");
    ok &= ILoad(&s_gl.DeleteFramebuffers, "glDeleteFramebuffers");
    ok &= ILoad(&s_gl.BindFramebuffer, "glBindFramebuffer");
    ok &= ILoad(&s_gl.FramebufferRenderbuffer, "glFramebufferRenderbuffer");
    ok &= ILoad(&s_gl.CheckFramebufferStatus, "glCheckFramebufferStatus");
    ok &= ILoad(&s_gl.GenRenderbuffers, "glGenRenderbuffers");
    ok &= ILoad(&s_gl.DeleteRenderbuffers, "glDeleteRenderbuffers");
    ok &= ILoad(&s_gl.BindRenderbuffer, "glBindRenderbuffer");
    ok &= ILoad(&s_gl.RenderbufferStorageMultisample, "glRenderbufferStorageMultisample");
    ok &= ILoad(&s_gl.BlitFramebuffer, "glBlitFramebuffer");
    return ok;
}

void ISetContextAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // The window's own buffer only receives the presented image.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

uint32_t IBytesPerPixel(uint32_t format) {
    switch (format) {
    case DXFMT_R8G8B8:
        return 3;
    case DXFMT_R5G6B5:
    case DXFMT_X1R5G5B5:
    case DXFMT_A1R5G5B5:
    case DXFMT_A4R4G4B4:
    case DXFMT_X4R4G4B4:
    case DXFMT_D16:
        return 2;
    default:
        return 4;
    }
}

uint32_t IFormatFromSdl(uint32_t sdlFormat) {
    switch (SDL_BITSPERPIXEL(sdlFormat)) {
    case 15:
        return DXFMT_X1R5G5B5;
    case 16:
        return DXFMT_R5G6B5;
    case 24:
        return SDL_BYTESPERPIXEL(sdlFormat) == 3 ? DXFMT_R8G8B8 : DXFMT_X8R8G8B8;
    default:
        return DXFMT_X8R8G8B8;
    }
}

bool IIs32Bit(uint32_t format) {
    return format == DXFMT_X8R8G8B8 || format == DXFMT_A8R8G8B8 || format == DXFMT_R8G8B8;
}

// ---------------------------------------------------------------------------
// Surfaces

enum : uint32_t { SURFACE_BACK_BUFFER, SURFACE_DEPTH, SURFACE_SYSTEM, SURFACE_RENDER_TARGET };

class CGlSurface final : public IDxSurface {
public:
    CGlSurface(uint32_t kind, const DxSurfaceDesc& desc) : m_kind(kind), m_desc(desc) {
        if (kind == SURFACE_SYSTEM || kind == SURFACE_RENDER_TARGET) {
            m_pitch = desc.width * IBytesPerPixel(desc.format);
            m_bits = (uint8_t*)MEM_ALLOC((size_t)m_pitch * desc.height + 1);
            memset(m_bits, 0, (size_t)m_pitch * desc.height);
        }
    }
    void Release() override {
        MemFree(m_bits);
        delete this;
    }
    void GetDesc(DxSurfaceDesc* desc) override { *desc = m_desc; }
    DxResult LockRect(const void** bits, uint32_t* pitch) override {
        if (!m_bits)
            return DXERR_INVALID_CALL;
        *bits = m_bits;
        *pitch = m_pitch;
        return DX_OK;
    }
    void UnlockRect() override {}

    uint32_t Kind() const { return m_kind; }
    uint8_t* Bits() { return m_bits; }
    uint32_t Pitch() const { return m_pitch; }
    const DxSurfaceDesc& Desc() const { return m_desc; }

private:
    uint32_t m_kind;
    DxSurfaceDesc m_desc;
    uint8_t* m_bits = nullptr;
    uint32_t m_pitch = 0;
};

// ---------------------------------------------------------------------------
// The device

class CGlDevice final : public IDxDevice {
public:
    CGlDevice(SDL_Window* window, SDL_GLContext context) : m_window(window), m_context(context) {}

    bool Setup(const DxPresentParams& params) {
        ReleaseTargets();
        m_params = params;
        if (!m_params.width)
            m_params.width = 1;
        if (!m_params.height)
            m_params.height = 1;
        SDL_GL_MakeCurrent(m_window, m_context);
        // A refused interval keeps the driver's default.
        if (params.presentInterval == DXPRESENT_INTERVAL_ONE)
            SDL_GL_SetSwapInterval(1);
        else if (params.presentInterval == DXPRESENT_INTERVAL_IMMEDIATE)
            SDL_GL_SetSwapInterval(0);

        const int samples = params.multisampleType > 1 ? (int)params.multisampleType : 0;
        s_gl.GenFramebuffers(1, &m_fbo);
        s_gl.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        s_gl.GenRenderbuffers(1, &m_color);
        s_gl.BindRenderbuffer(GL_RENDERBUFFER, m_color);
        const uint32_t colorFormat = m_params.format == DXFMT_R5G6B5 ? GL_RGB565 : GL_RGBA8;
        s_gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, colorFormat, (int)m_params.width,
                                            (int)m_params.height);
        s_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_color);
        if (params.autoDepthStencil) {
            s_gl.GenRenderbuffers(1, &m_depth);
            s_gl.BindRenderbuffer(GL_RENDERBUFFER, m_depth);
            const bool stencil = params.depthFormat == DXFMT_D24S8;
            s_gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples,
                                                stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT16,
                                                (int)m_params.width, (int)m_params.height);
            s_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER,
                                         stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                         GL_RENDERBUFFER, m_depth);
        }
        const bool complete = s_gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (!complete) {
            LogPrintA(2, "GL back buffer incomplete (%u x %u, %u samples)", m_params.width, m_params.height,
                      (unsigned)samples);
            return false;
        }
        // GL leaves new storage undefined: a frame that draws nothing shows
        // black, not whatever the memory held.
        Clear(DXCLEAR_TARGET | DXCLEAR_ZBUFFER | DXCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
        return s_gl.GetError() == GL_NO_ERROR;
    }

    void Release() override {
        SDL_GL_MakeCurrent(m_window, m_context);
        ReleaseTargets();
        SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_DeleteContext(m_context);
        delete this;
    }
    DxResult TestCooperativeLevel() override { return DX_OK; }
    DxResult Reset(const DxPresentParams& params) override {
        return Setup(params) ? DX_OK : DXERR_NOT_AVAILABLE;
    }
    DxResult BeginScene() override {
        SDL_GL_MakeCurrent(m_window, m_context);
        s_gl.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        return DX_OK;
    }
    DxResult EndScene() override { return DX_OK; }
    DxResult Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override {
        SDL_GL_MakeCurrent(m_window, m_context);
        s_gl.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        s_gl.Disable(GL_SCISSOR_TEST);
        uint32_t mask = 0;
        if (flags & DXCLEAR_TARGET) {
            s_gl.ColorMask(1, 1, 1, 1);
            s_gl.ClearColor((float)((argb >> 16) & 0xFF) / 255.0f, (float)((argb >> 8) & 0xFF) / 255.0f,
                            (float)(argb & 0xFF) / 255.0f, (float)(argb >> 24) / 255.0f);
            mask |= GL_COLOR_BUFFER_BIT;
        }
        if (flags & DXCLEAR_ZBUFFER) {
            s_gl.DepthMask(1);
            s_gl.ClearDepth(z);
            mask |= GL_DEPTH_BUFFER_BIT;
        }
        if (flags & DXCLEAR_STENCIL) {
            s_gl.StencilMask(0xFFFFFFFF);
            s_gl.ClearStencil((int)stencil);
            mask |= GL_STENCIL_BUFFER_BIT;
        }
        s_gl.Clear(mask);
        return s_gl.GetError() == GL_NO_ERROR ? DX_OK : DXERR_INVALID_CALL;
    }
    DxResult Present() override {
        SDL_GL_MakeCurrent(m_window, m_context);
        int width = 0;
        int height = 0;
        SDL_GL_GetDrawableSize(m_window, &width, &height);
        s_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
        s_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        s_gl.BlitFramebuffer(0, 0, (int)m_params.width, (int)m_params.height, 0, 0, width, height,
                             GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(m_window);
        s_gl.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        return DX_OK;
    }
    DxResult SetViewport(const DxViewport& viewport) override {
        SDL_GL_MakeCurrent(m_window, m_context);
        // The viewport's y runs down from the top; GL's runs up.
        const int y = (int)m_params.height - (int)viewport.y - (int)viewport.height;
        s_gl.Viewport((int)viewport.x, y, (int)viewport.width, (int)viewport.height);
        return DX_OK;
    }
    DxResult GetBackBuffer(IDxSurface** surface) override {
        *surface = new CGlSurface(SURFACE_BACK_BUFFER, BackBufferDesc());
        return DX_OK;
    }
    DxResult GetDepthStencilSurface(IDxSurface** surface) override {
        if (!m_depth) {
            *surface = nullptr;
            return DXERR_NOT_AVAILABLE;
        }
        DxSurfaceDesc desc = BackBufferDesc();
        desc.format = m_params.depthFormat;
        *surface = new CGlSurface(SURFACE_DEPTH, desc);
        return DX_OK;
    }
    DxResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                         IDxSurface** surface) override {
        if (!width || !height)
            return DXERR_INVALID_CALL;
        *surface = new CGlSurface(SURFACE_SYSTEM, DxSurfaceDesc{format, 0, 0, width, height});
        return DX_OK;
    }
    DxResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                IDxSurface** surface) override {
        if (!width || !height)
            return DXERR_INVALID_CALL;
        *surface = new CGlSurface(SURFACE_RENDER_TARGET, DxSurfaceDesc{format, 0, 0, width, height});
        return DX_OK;
    }
    DxResult StretchRect(IDxSurface* source, IDxSurface* dest) override {
        CGlSurface* const src = static_cast<CGlSurface*>(source);
        CGlSurface* const dst = static_cast<CGlSurface*>(dest);
        if (src->Kind() != SURFACE_BACK_BUFFER || dst->Kind() != SURFACE_RENDER_TARGET)
            return DXERR_INVALID_CALL;
        return ReadBackBuffer(dst);
    }
    DxResult GetRenderTargetData(IDxSurface* source, IDxSurface* dest) override {
        CGlSurface* const src = static_cast<CGlSurface*>(source);
        CGlSurface* const dst = static_cast<CGlSurface*>(dest);
        if (dst->Kind() != SURFACE_SYSTEM)
            return DXERR_INVALID_CALL;
        if (src->Kind() == SURFACE_RENDER_TARGET) {
            if (src->Desc().width != dst->Desc().width || src->Desc().height != dst->Desc().height)
                return DXERR_INVALID_CALL;
            memcpy(dst->Bits(), src->Bits(), (size_t)dst->Pitch() * dst->Desc().height);
            return DX_OK;
        }
        if (src->Kind() != SURFACE_BACK_BUFFER)
            return DXERR_INVALID_CALL;
        return ReadBackBuffer(dst);
    }
    void SetGammaRamp(const DxGammaRamp& ramp) override {
        SDL_SetWindowGammaRamp(m_window, ramp.red, ramp.green, ramp.blue);
    }
    void GetGammaRamp(DxGammaRamp* ramp) override {
        if (SDL_GetWindowGammaRamp(m_window, ramp->red, ramp->green, ramp->blue))
            memset(ramp, 0, sizeof(*ramp));
    }
    void EvictManagedResources() override {}

private:
    DxSurfaceDesc BackBufferDesc() const {
        return DxSurfaceDesc{m_params.format, m_params.multisampleType, m_params.multisampleQuality,
                             m_params.width, m_params.height};
    }

    void ReleaseTargets() {
        if (m_fbo)
            s_gl.DeleteFramebuffers(1, &m_fbo);
        if (m_color)
            s_gl.DeleteRenderbuffers(1, &m_color);
        if (m_depth)
            s_gl.DeleteRenderbuffers(1, &m_depth);
        m_fbo = m_color = m_depth = 0;
    }

    // Reads the back buffer into a surface of its size, top row first; a
    // multisampled buffer is resolved through a plain one first.
    DxResult ReadBackBuffer(CGlSurface* dst) {
        const DxSurfaceDesc& desc = dst->Desc();
        if (desc.width != m_params.width || desc.height != m_params.height)
            return DXERR_INVALID_CALL;
        SDL_GL_MakeCurrent(m_window, m_context);
        uint32_t resolveFbo = 0;
        uint32_t resolveColor = 0;
        s_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
        if (m_params.multisampleType > 1) {
            s_gl.GenFramebuffers(1, &resolveFbo);
            s_gl.GenRenderbuffers(1, &resolveColor);
            s_gl.BindRenderbuffer(GL_RENDERBUFFER, resolveColor);
            s_gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, (int)desc.width,
                                                (int)desc.height);
            s_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo);
            s_gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                         resolveColor);
            s_gl.BlitFramebuffer(0, 0, (int)desc.width, (int)desc.height, 0, 0, (int)desc.width,
                                 (int)desc.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            s_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo);
        }
        const bool wide = desc.format != DXFMT_R5G6B5;
        const uint32_t format = wide ? GL_BGRA : GL_RGB;
        const uint32_t type = wide ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT_5_6_5;
        s_gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        // GL's rows run bottom up: read each into its mirrored place.
        for (uint32_t row = 0; row < desc.height; ++row) {
            uint8_t* const line = dst->Bits() + (size_t)(desc.height - 1 - row) * dst->Pitch();
            s_gl.ReadPixels(0, (int)row, (int)desc.width, 1, format, type, line);
        }
        if (resolveFbo) {
            s_gl.DeleteFramebuffers(1, &resolveFbo);
            s_gl.DeleteRenderbuffers(1, &resolveColor);
        }
        s_gl.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        return s_gl.GetError() == GL_NO_ERROR ? DX_OK : DXERR_FAILED;
    }

    SDL_Window* m_window;
    SDL_GLContext m_context;
    DxPresentParams m_params = {};
    uint32_t m_fbo = 0;
    uint32_t m_color = 0;
    uint32_t m_depth = 0;
};

// ---------------------------------------------------------------------------
// The renderer's description, read once from a probe context

struct GlInfo {
    bool read;
    bool usable;
    char vendor[64];
    char renderer[128];
    uint64_t driverVersion;
    int maxTextureUnits;
    int maxVertexUniforms;
    int maxClipDistances;
    int maxSamples;
    float maxAnisotropy;
    uint64_t videoMemory;
};

GlInfo s_info;

bool IHasExtension(const char name[]) {
    int count = 0;
    s_gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (int i = 0; i < count; ++i) {
        const unsigned char* const ext = s_gl.GetStringi(GL_EXTENSIONS, (uint32_t)i);
        if (ext && !strcmp((const char*)ext, name))
            return true;
    }
    return false;
}

// The driver version: the first dotted number of the version string after
// the GL version itself ("4.5 (Core Profile) Mesa 22.3.6" -> 22.3.6.0).
uint64_t IParseDriverVersion(const char version[]) {
    const char* cursor = strchr(version, ' ');
    while (cursor && *cursor && (*cursor < '0' || *cursor > '9'))
        ++cursor;
    if (!cursor || !*cursor)
        return 0;
    unsigned parts[4] = {};
    sscanf(cursor, "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
    uint64_t value = 0;
    for (unsigned part : parts)
        value = (value << 16) | (part & 0xFFFF);
    return value;
}

void ICopyString(char dst[], size_t size, const unsigned char* src) {
    snprintf(dst, size, "%s", src ? (const char*)src : "");
}

bool IReadInfo() {
    if (s_info.read)
        return s_info.usable;
    s_info.read = true;
    ISetContextAttributes();
    SDL_Window* const window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        LogPrintA(2, "GL probe window failed: %s", SDL_GetError());
        return false;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context || !ILoadGl()) {
        LogPrintA(2, "GL 3.3 core context failed: %s", SDL_GetError());
        if (context)
            SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
        return false;
    }
    ICopyString(s_info.vendor, sizeof(s_info.vendor), s_gl.GetString(GL_VENDOR));
    ICopyString(s_info.renderer, sizeof(s_info.renderer), s_gl.GetString(GL_RENDERER));
    const unsigned char* const version = s_gl.GetString(GL_VERSION);
    s_info.driverVersion = IParseDriverVersion(version ? (const char*)version : "");
    s_gl.GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &s_info.maxTextureUnits);
    s_gl.GetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &s_info.maxVertexUniforms);
    s_gl.GetIntegerv(GL_MAX_CLIP_DISTANCES, &s_info.maxClipDistances);
    s_gl.GetIntegerv(GL_MAX_SAMPLES, &s_info.maxSamples);
    if (IHasExtension("GL_EXT_texture_filter_anisotropic") ||
        IHasExtension("GL_ARB_texture_filter_anisotropic"))
        s_gl.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &s_info.maxAnisotropy);
    if (IHasExtension("GL_NVX_gpu_memory_info")) {
        int kilobytes = 0;
        s_gl.GetIntegerv(GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX, &kilobytes);
        s_info.videoMemory = (uint64_t)kilobytes * 1024;
    }
    // A renderer that shares system memory names no figure: a quarter of
    // the system's memory stands in for it.
    if (!s_info.videoMemory)
        s_info.videoMemory = (uint64_t)SDL_GetSystemRAM() * 1024 * 1024 / 4;
    s_gl.GetError();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    s_info.usable = true;
    return true;
}

uint32_t IVendorIdFromName(const char vendor[]) {
    struct Row {
        const char* name;
        uint32_t id;
    };
    static const Row rows[] = {{"NVIDIA", 0x10DE}, {"ATI", 0x1002}, {"AMD", 0x1002}, {"Intel", 0x8086}};
    for (const Row& row : rows) {
        if (strstr(vendor, row.name))
            return row.id;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The binding

SDL_Window* IWindow(uint32_t window) {
    return window ? SDL_GetWindowFromID(window) : nullptr;
}

constexpr char WINDOW_DATA_CONTEXT[] = "ks.dxcontext";

class CGlBinding final : public IDxBinding {
public:
    uint32_t GetAdapterCount() override {
        const int count = SDL_GetNumVideoDisplays();
        return count > 0 && IReadInfo() ? (uint32_t)count : 0;
    }
    DxResult GetAdapterIdentifier(uint32_t adapter, DxAdapterIdentifier* identifier) override {
        if (adapter >= GetAdapterCount())
            return DXERR_INVALID_CALL;
        *identifier = {};
        snprintf(identifier->description, sizeof(identifier->description), "%s", s_info.renderer);
        identifier->vendorId = IVendorIdFromName(s_info.vendor);
        identifier->driverVersion = s_info.driverVersion;
        return DX_OK;
    }
    DxResult GetDeviceCaps(uint32_t adapter, DxCaps* caps) override {
        if (adapter >= GetAdapterCount())
            return DXERR_INVALID_CALL;
        *caps = {};
        caps->deviceType = DXDEVTYPE_HAL;
        // Every GL 3.3 renderer rasterises, transforms, filters and takes
        // any texture size.
        caps->flags = DXCAPS_HW_RASTERIZATION | DXCAPS_HW_TRANSFORM_LIGHT | DXCAPS_MIP_LINEAR |
                      DXCAPS_CUBE_MIP_POINT | DXCAPS_NONPOW2 | DXCAPS_FULLSCREEN_GAMMA;
        if (s_info.maxAnisotropy > 1.0f) {
            caps->flags |= DXCAPS_ANISOTROPY;
            caps->maxAnisotropy = (uint32_t)s_info.maxAnisotropy;
        }
        caps->maxUserClipPlanes = (uint32_t)s_info.maxClipDistances;
        caps->vertexShaderVersion = 0xFFFE0300;
        caps->pixelShaderVersion = 0xFFFF0300;
        caps->maxVertexShaderConst = (uint32_t)s_info.maxVertexUniforms / 4;
        caps->maxTextureBlendStages = 8;
        caps->maxSimultaneousTextures = (uint32_t)s_info.maxTextureUnits;
        return DX_OK;
    }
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
        if (SDL_GetDesktopDisplayMode((int)adapter, &sdl))
            return DXERR_INVALID_CALL;
        *mode = DxDisplayMode{(uint32_t)sdl.w, (uint32_t)sdl.h, (uint32_t)sdl.refresh_rate,
                              IFormatFromSdl(sdl.format)};
        return DX_OK;
    }
    bool CheckMultisample(uint32_t adapter, uint32_t samples, uint32_t* qualities) override {
        if (qualities)
            *qualities = 0;
        // GL has no non-maskable type: sample count 1 asks for it.
        if (samples <= 1 || adapter >= GetAdapterCount())
            return false;
        return (int)samples <= s_info.maxSamples;
    }
    uint64_t GetVideoMemory(uint32_t adapter) override {
        return adapter < GetAdapterCount() ? s_info.videoMemory : 0;
    }
    DxResult CreateDevice(uint32_t, uint32_t, const DxPresentParams& params, IDxDevice** device) override {
        *device = nullptr;
        SDL_Window* const window = IWindow(params.window);
        if (!window)
            return DXERR_INVALID_CALL;
        ISetContextAttributes();
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (!context) {
            LogPrintA(2, "GL context failed: %s", SDL_GetError());
            return DXERR_NOT_AVAILABLE;
        }
        // Entry points belong to the loaded GL library: take this context's.
        if (!ILoadGl()) {
            SDL_GL_DeleteContext(context);
            return DXERR_NOT_AVAILABLE;
        }
        CGlDevice* const created = new CGlDevice(window, context);
        if (!created->Setup(params)) {
            created->Release();
            return DXERR_NOT_AVAILABLE;
        }
        *device = created;
        return DX_OK;
    }

    uint32_t CreateGameWindow(const char title[], const DxRect& rect, void* context) override {
        ISetContextAttributes();
        SDL_Window* const window =
            SDL_CreateWindow(title, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (!window) {
            LogPrintA(2, "Game window failed: %s", SDL_GetError());
            return 0;
        }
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
        SDL_SetWindowFullscreen(target, (style & DXWINDOW_FULLSCREEN) ? SDL_WINDOW_FULLSCREEN : 0);
        SDL_SetWindowBordered(target, (style & DXWINDOW_FRAME) ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowAlwaysOnTop(target, (style & DXWINDOW_TOPMOST) ? SDL_TRUE : SDL_FALSE);
    }
    void MoveWindow(uint32_t window, const DxRect& client) override {
        SDL_Window* const target = IWindow(window);
        if (!target)
            return;
        SDL_SetWindowPosition(target, client.left, client.top);
        SDL_SetWindowSize(target, client.right - client.left, client.bottom - client.top);
    }
    void GetClientRect(uint32_t window, DxRect* client) override {
        *client = {};
        SDL_Window* const target = IWindow(window);
        if (!target)
            return;
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(target, &x, &y);
        SDL_GetWindowSize(target, &w, &h);
        *client = DxRect{x, y, x + w, y + h};
    }
    void GetFrameBorders(uint32_t window, DxRect* borders) override {
        *borders = {};
        if (SDL_Window* const target = IWindow(window)) {
            int top = 0, left = 0, bottom = 0, right = 0;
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
        if (SDL_GetDisplayBounds((int)monitor - 1, &full) ||
            SDL_GetDisplayUsableBounds((int)monitor - 1, &usable))
            return false;
        *bounds = DxRect{full.x, full.y, full.x + full.w, full.y + full.h};
        *workArea = DxRect{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
        return true;
    }
    void GetDesktopWorkArea(DxRect* workArea) override {
        DxRect bounds;
        if (!GetMonitorRects(1, &bounds, workArea))
            *workArea = DxRect{0, 0, 1024, 768};
    }
    void PostQuit() override {
        SDL_Event event = {};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    }
    uint64_t GetFileTime() override {
        // 100 ns units; only differences are used.
        return SDL_GetTicks64() * 10000;
    }
    void SleepMs(uint32_t ms) override { SDL_Delay(ms); }

private:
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

DxWindowMsg ITranslate(const SDL_Event& event) {
    DxWindowMsg msg = {};
    if (event.type == SDL_DISPLAYEVENT) {
        msg.kind = DX_WM_DISPLAY_CHANGE;
        return msg;
    }
    if (event.type == SDL_KEYDOWN) {
        const uint16_t mod = event.key.keysym.mod;
        if (event.key.keysym.scancode == SDL_SCANCODE_RETURN && (mod & KMOD_ALT) && !event.key.repeat)
            msg.kind = DX_WM_ALT_ENTER;
        return msg;
    }
    if (event.type != SDL_WINDOWEVENT)
        return msg;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_MOVED:
        return DxWindowMsg{DX_WM_MOVE, event.window.data1, event.window.data2};
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        return DxWindowMsg{DX_WM_SIZE, event.window.data1, event.window.data2};
    case SDL_WINDOWEVENT_CLOSE:
        return DxWindowMsg{DX_WM_CLOSE, 0, 0};
    case SDL_WINDOWEVENT_MAXIMIZED:
        return DxWindowMsg{DX_WM_MAXIMIZE, 0, 0};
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
    void* const context = windowId                         ? IContextOf(windowId)
                          : event.type == SDL_DISPLAYEVENT ? IDxWindowFirstContext()
                                                           : nullptr;
    if (!context)
        return false;
    const DxWindowMsg msg = ITranslate(event);
    if (msg.kind != DX_WM_NONE)
        IDxWindowProc(context, msg);
    return windowId && IDxWindowIsHidden(context);
}

void IGameWindowDestroy(uint32_t windowId) {
    if (void* const context = IContextOf(windowId)) {
        IDxWindowDestroy(context);
        return;
    }
    if (SDL_Window* const target = IWindow(windowId))
        SDL_DestroyWindow(target);
}

// Whether a window system can be reached at all; asking SDL to start one
// that cannot costs a failed start-up, which SDL does not fully undo.
bool IHasDisplay() {
    const char* const x11 = getenv("DISPLAY");
    const char* const wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

bool IStartVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    if (IHasDisplay() && !SDL_InitSubSystem(SDL_INIT_VIDEO))
        return true;
    // No display: render off screen through EGL.
    LogPrintA(2, "SDL video failed (%s); rendering off screen", SDL_GetError());
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (!SDL_InitSubSystem(SDL_INIT_VIDEO))
        return true;
    LogPrintA(2, "SDL offscreen video failed: %s", SDL_GetError());
    return false;
}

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
    if (!IReadInfo()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    s_binding = new CGlBinding;
    OsInputSetGameWindowProc(IGameWindowEvent);
    OsInputSetDestroyWindowProc(IGameWindowDestroy);
    return s_binding;
}
