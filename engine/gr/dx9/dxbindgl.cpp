// The devices of the rendering binding over OpenGL 3.3 core in SDL windows
// (the window system's side is in dxbindglsys.cpp, the resources in
// dxbindglres.cpp).
//
// A device is a GL context on the game window. It draws into a framebuffer
// object of the back buffer's size (so that the back buffer's size, depth
// format and sample count do not depend on the window) and presents by
// blitting it to the window. Without a display the SDL "offscreen" driver
// renders through EGL. GL entry points come from SDL_GL_GetProcAddress.
//
// Every image is kept in GL with its top row at GL's row 0: textures are
// uploaded row by row as the driver wrote them, drawing flips y into the
// framebuffers, and only presenting to the window flips back. Texture
// coordinates, viewports and read-backs then need no translation.

#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxbindglint.h"
#include "engine/gr/dx9/dxbindglresint.h"
#include "engine/gr/dx9/dxint.h"

#include "base/os/core/err.h"
#include "base/os/core/memlarge.h"
#include "base/rtl/core/log.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The read-back of a colour buffer into a system-memory surface's format.
bool IReadFormat(uint32_t format, uint32_t* glFormat, uint32_t* glType) {
    if (format == DXFMT_R8G8B8) {
        *glFormat = GL_BGR;
        *glType = GL_UNSIGNED_BYTE;
        return true;
    }
    const GlTexFormat* const row = IGlTexFormat(format);
    if (!row || !row->renderable)
        return false;
    *glFormat = row->glFormat;
    *glType = row->glType;
    return true;
}

// Vertex inputs sit at the attribute locations that translated vertex parts
// and the fixed-function vertex part share (dxglslint.h).
constexpr uint32_t ATTRIB_COUNT = 16;
constexpr uint32_t ATTRIB_COLOR0 = (uint32_t)IDxGlslAttribLocation(DXDECLUSAGE_COLOR, 0);
constexpr uint32_t ATTRIB_COLOR1 = (uint32_t)IDxGlslAttribLocation(DXDECLUSAGE_COLOR, 1);

// Vertices of a number of primitives.
uint32_t IVertexCount(uint32_t type, uint32_t primitives, uint32_t* mode) {
    switch (type) {
    case DXPT_POINTLIST:
        *mode = GL_POINTS;
        return primitives;
    case DXPT_LINELIST:
        *mode = GL_LINES;
        return primitives * 2;
    case DXPT_LINESTRIP:
        *mode = GL_LINE_STRIP;
        return primitives + 1;
    case DXPT_TRIANGLELIST:
        *mode = GL_TRIANGLES;
        return primitives * 3;
    case DXPT_TRIANGLESTRIP:
        *mode = GL_TRIANGLE_STRIP;
        return primitives + 2;
    case DXPT_TRIANGLEFAN:
        *mode = GL_TRIANGLE_FAN;
        return primitives + 2;
    default:
        return 0;
    }
}

// Texture units: a stage's 2D texture on its own unit, its cube texture on
// the unit past all stages (samplers of two kinds may not share a unit).
constexpr uint32_t CUBE_UNIT_BASE = DX_MAX_SAMPLERS;

float IUnitFloat(uint32_t argb, uint32_t shift) {
    return (float)((argb >> shift) & 0xFF) / 255.0f;
}

// An ARGB word as red, green, blue, alpha.
void IColorFromArgb(uint32_t argb, float out[4]) {
    out[0] = IUnitFloat(argb, 16);
    out[1] = IUnitFloat(argb, 8);
    out[2] = IUnitFloat(argb, 0);
    out[3] = IUnitFloat(argb, 24);
}

float IFloatFromBits(uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

struct GlStream {
    CGlVertexBuffer* buffer;
    uint32_t offset;
    uint32_t stride;
};

// ---------------------------------------------------------------------------
// The device

enum : uint32_t { DEVICE_OK, DEVICE_LOST, DEVICE_NOT_RESET };

constexpr uint64_t STORE_FLUSH_MS = 10000;

// What the device's thread heap takes at once for a software renderer: the
// back and depth buffers of a 1024 x 768 frame, the first textures and the
// renderer's scene data (a start was fastest from there).
constexpr size_t RENDERER_HEAP_BYTES = 16u << 20;

class CGlDevice final : public IDxDevice {
public:
    CGlDevice(SDL_Window* window, SDL_GLContext context) : m_shared{window, context, nullptr, false} {
        m_window = window;
        m_context = context;
    }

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
        g_gl.GenFramebuffers(1, &m_fbo);
        g_gl.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        if (samples)
            MakeMultisampledColor(samples);
        else
            MakeColorTexture();
        if (params.autoDepthStencil) {
            g_gl.GenRenderbuffers(1, &m_depth);
            g_gl.BindRenderbuffer(GL_RENDERBUFFER, m_depth);
            const bool stencil = params.depthFormat == DXFMT_D24S8;
            g_gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples,
                                                stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT16,
                                                (int)m_params.width, (int)m_params.height);
            g_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER,
                                         stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                         GL_RENDERBUFFER, m_depth);
        }
        const bool complete = g_gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (!complete) {
            LogPrintA(2, "GL back buffer incomplete (%u x %u, %u samples)", m_params.width, m_params.height,
                      (unsigned)samples);
            return false;
        }
        if (!SetupDrawing())
            return false;
        ResetState();
        // GL leaves new storage undefined: a frame that draws nothing shows
        // black, not whatever the memory held.
        Clear(DXCLEAR_TARGET | DXCLEAR_ZBUFFER | DXCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
        return g_gl.GetError() == GL_NO_ERROR;
    }

    void Release() override {
        SDL_GL_MakeCurrent(m_window, m_context);
        UnbindAll();
        ReleaseTargets();
        ReleaseDrawing();
        // Resources the caller still holds keep their memory, not their GL.
        while (CGlResource* const resource = m_shared.resources) {
            m_shared.resources = resource->Next();
            resource->Orphan();
        }
        m_programs.Release();
        m_shared.gone = true;
        SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_DeleteContext(m_context);
        delete this;
    }
    // A lost device first answers that it is lost, then that a reset may
    // succeed (the moment the display is back).
    DxResult TestCooperativeLevel() override {
        if (m_lost == DEVICE_LOST) {
            m_lost = DEVICE_NOT_RESET;
            return DXERR_DEVICE_LOST;
        }
        return m_lost == DEVICE_NOT_RESET ? DXERR_DEVICE_NOT_RESET : DX_OK;
    }
    DxResult Reset(const DxPresentParams& params) override {
        if (m_lost == DEVICE_LOST)
            return DXERR_DEVICE_LOST;
        SDL_GL_MakeCurrent(m_window, m_context);
        UnbindAll();
        // Default-pool resources do not survive a reset: the caller must
        // have released them all.
        for (const CGlResource* resource = m_shared.resources; resource; resource = resource->Next()) {
            if (resource->Pool() == DXPOOL_DEFAULT) {
                LogPrintA(2, "Device reset with default-pool resources alive");
                return DXERR_INVALID_CALL;
            }
        }
        EvictManagedResources();
        // The new buffers are cleared as a new device's are, which a lost
        // device would skip.
        const uint32_t lost = m_lost;
        m_lost = DEVICE_OK;
        if (!Setup(params)) {
            m_lost = lost;
            return DXERR_NOT_AVAILABLE;
        }
        return DX_OK;
    }
    DxResult BeginScene() override {
        SDL_GL_MakeCurrent(m_window, m_context);
        BindTarget();
        return DX_OK;
    }
    DxResult EndScene() override { return DX_OK; }
    DxResult Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override {
        if (m_lost)
            return DX_OK;
        SDL_GL_MakeCurrent(m_window, m_context);
        BindTarget();
        // What is cleared is the viewport's rectangle, through every mask.
        m_glState.OpenMasksForClear();
        g_gl.Scissor((int)m_viewport.x, (int)m_viewport.y, (int)m_viewport.width, (int)m_viewport.height);
        uint32_t mask = 0;
        if (flags & DXCLEAR_TARGET) {
            g_gl.ClearColor((float)((argb >> 16) & 0xFF) / 255.0f, (float)((argb >> 8) & 0xFF) / 255.0f,
                            (float)(argb & 0xFF) / 255.0f, (float)(argb >> 24) / 255.0f);
            mask |= GL_COLOR_BUFFER_BIT;
        }
        if (flags & DXCLEAR_ZBUFFER) {
            g_gl.ClearDepth(z);
            mask |= GL_DEPTH_BUFFER_BIT;
        }
        if (flags & DXCLEAR_STENCIL) {
            g_gl.ClearStencil((int)stencil);
            mask |= GL_STENCIL_BUFFER_BIT;
        }
        g_gl.Clear(mask);
        m_glState.SetScissorTest(false);
        return g_gl.GetError() == GL_NO_ERROR ? DX_OK : DXERR_INVALID_CALL;
    }
    DxResult Present() override {
        if (m_lost)
            return DXERR_DEVICE_LOST;
        SDL_GL_MakeCurrent(m_window, m_context);
        int width = 0;
        int height = 0;
        SDL_GL_GetDrawableSize(m_window, &width, &height);
        if (!m_colorTexture || !DrawBackBufferOnWindow(width, height))
            BlitBackBufferOnWindow(width, height);
        SDL_GL_SwapWindow(m_window);
        // Programs linked since the last write reach the store after the
        // frame is shown, and at most every few seconds after the first.
        m_programs.Flush(SDL_GetTicks64(), STORE_FLUSH_MS);
        BindTarget();
        return DX_OK;
    }
    DxResult SetViewport(const DxViewport& viewport) override {
        m_viewport = viewport;
        SDL_GL_MakeCurrent(m_window, m_context);
        ApplyViewport();
        return DX_OK;
    }
    DxResult GetBackBuffer(IDxSurface** surface) override {
        *surface = new CGlSurface(&m_shared, SURFACE_BACK_BUFFER, BackBufferDesc());
        return DX_OK;
    }
    DxResult GetDepthStencilSurface(IDxSurface** surface) override {
        if (!m_depth) {
            *surface = nullptr;
            return DXERR_NOT_AVAILABLE;
        }
        DxSurfaceDesc desc = BackBufferDesc();
        desc.format = m_params.depthFormat;
        *surface = new CGlSurface(&m_shared, SURFACE_DEPTH, desc);
        return DX_OK;
    }
    DxResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                         IDxSurface** surface) override {
        if (!width || !height)
            return DXERR_INVALID_CALL;
        *surface =
            new CGlSurface(&m_shared, SURFACE_SYSTEM, DxSurfaceDesc{format, 0, 0, width, height, 0, 0});
        return DX_OK;
    }
    DxResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                IDxSurface** surface) override {
        *surface = nullptr;
        const GlTexFormat* const info = IGlTexFormat(format);
        if (!width || !height || !info || !info->renderable)
            return DXERR_INVALID_CALL;
        *surface = new CGlSurface(&m_shared, SURFACE_RENDER_TARGET,
                                  DxSurfaceDesc{format, 0, 0, width, height, DXUSAGE_RENDERTARGET, 0});
        return g_gl.GetError() == GL_NO_ERROR ? DX_OK : DXERR_OUT_OF_VIDEO_MEMORY;
    }
    // Copies a colour buffer into another of the same size.
    DxResult StretchRect(IDxSurface* source, IDxSurface* dest) override {
        CGlSurface* const src = static_cast<CGlSurface*>(source);
        CGlSurface* const dst = static_cast<CGlSurface*>(dest);
        if (!IsColorBuffer(src) || !IsColorBuffer(dst) || dst->Kind() == SURFACE_BACK_BUFFER ||
            src->Desc().width != dst->Desc().width || src->Desc().height != dst->Desc().height)
            return DXERR_INVALID_CALL;
        if (m_lost)
            return DXERR_DEVICE_LOST;
        SDL_GL_MakeCurrent(m_window, m_context);
        BindRead(src);
        g_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_copyFbo);
        dst->Attach(GL_DRAW_FRAMEBUFFER);
        const int width = (int)src->Desc().width;
        const int height = (int)src->Desc().height;
        m_glState.OpenColorMask(); // copies are whole whatever the draws write
        g_gl.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        EndRead();
        return g_gl.GetError() == GL_NO_ERROR ? DX_OK : DXERR_FAILED;
    }
    // Copies a colour buffer into a system-memory surface of its size.
    DxResult GetRenderTargetData(IDxSurface* source, IDxSurface* dest) override {
        CGlSurface* const src = static_cast<CGlSurface*>(source);
        CGlSurface* const dst = static_cast<CGlSurface*>(dest);
        uint32_t format = 0;
        uint32_t type = 0;
        if (!IsColorBuffer(src) || dst->Kind() != SURFACE_SYSTEM || src->Desc().width != dst->Desc().width ||
            src->Desc().height != dst->Desc().height || !IReadFormat(dst->Desc().format, &format, &type))
            return DXERR_INVALID_CALL;
        if (m_lost)
            return DXERR_DEVICE_LOST;
        SDL_GL_MakeCurrent(m_window, m_context);
        BindRead(src);
        g_gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        g_gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        g_gl.ReadPixels(0, 0, (int)dst->Desc().width, (int)dst->Desc().height, format, type, dst->Bits());
        EndRead();
        return g_gl.GetError() == GL_NO_ERROR ? DX_OK : DXERR_FAILED;
    }
    void SetGammaRamp(const DxGammaRamp& ramp) override {
        SDL_SetWindowGammaRamp(m_window, ramp.red, ramp.green, ramp.blue);
    }
    void GetGammaRamp(DxGammaRamp* ramp) override {
        if (SDL_GetWindowGammaRamp(m_window, ramp->red, ramp->green, ramp->blue))
            memset(ramp, 0, sizeof(*ramp));
    }
    void EvictManagedResources() override {
        SDL_GL_MakeCurrent(m_window, m_context);
        for (CGlResource* resource = m_shared.resources; resource; resource = resource->Next())
            resource->Evict();
    }

    DxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                           uint32_t pool, IDxTexture** texture) override {
        CGlTexture* const created = new CGlTexture(&m_shared, pool);
        const DxResult result = created->Setup(DXRTYPE_TEXTURE, width, height, levels, usage, format);
        *texture = Keep(created, result);
        return result;
    }
    DxResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                               IDxCubeTexture** texture) override {
        CGlCubeTexture* const created = new CGlCubeTexture(&m_shared, pool);
        const DxResult result = created->Setup(DXRTYPE_CUBETEXTURE, edge, edge, levels, usage, format);
        *texture = Keep(created, result);
        return result;
    }
    DxResult CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, uint32_t pool,
                                IDxVertexBuffer** buffer) override {
        CGlVertexBuffer* const created = new CGlVertexBuffer(&m_shared, pool);
        const DxResult result = created->Setup(bytes, usage, DXFMT_UNKNOWN, fvf);
        *buffer = Keep(created, result);
        return result;
    }
    DxResult CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t format, uint32_t pool,
                               IDxIndexBuffer** buffer) override {
        *buffer = nullptr;
        if (format != DXFMT_INDEX16)
            return DXERR_INVALID_CALL;
        CGlIndexBuffer* const created = new CGlIndexBuffer(&m_shared, pool);
        const DxResult result = created->Setup(bytes, usage, format, 0);
        *buffer = Keep(created, result);
        return result;
    }
    DxResult CreateVertexDeclaration(const DxVertexElement elements[],
                                     IDxVertexDeclaration** declaration) override {
        *declaration = nullptr;
        GlVertexLayout layout;
        if (!elements || !IGlLayoutFromElements(elements, &layout))
            return DXERR_INVALID_CALL;
        *declaration = new CGlDeclaration(layout);
        return DX_OK;
    }

    DxResult SetRenderTarget(uint32_t index, IDxSurface* surface) override {
        CGlSurface* const target = static_cast<CGlSurface*>(surface);
        if (index != 0 || !target || !IsColorBuffer(target))
            return DXERR_INVALID_CALL;
        target->AddRef();
        if (m_target)
            m_target->Unref();
        m_target = target->Kind() == SURFACE_BACK_BUFFER ? nullptr : target;
        if (!m_target)
            target->Unref();
        // A new target takes a viewport of its whole size.
        m_viewport = DxViewport{0, 0, TargetWidth(), TargetHeight(), 0.0f, 1.0f};
        SDL_GL_MakeCurrent(m_window, m_context);
        BindTarget();
        ApplyViewport();
        return DX_OK;
    }
    DxResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                       IDxSurface** surface) override {
        *surface = nullptr;
        if (!width || !height || (format != DXFMT_D24S8 && format != DXFMT_D16))
            return DXERR_INVALID_CALL;
        SDL_GL_MakeCurrent(m_window, m_context);
        CGlSurface* const created =
            new CGlSurface(&m_shared, SURFACE_DEPTH_BUFFER, DxSurfaceDesc{format, 0, 0, width, height, 0, 0});
        if (g_gl.GetError() != GL_NO_ERROR) {
            created->Release();
            return DXERR_OUT_OF_VIDEO_MEMORY;
        }
        *surface = created;
        return DX_OK;
    }
    DxResult SetDepthStencilSurface(IDxSurface* surface) override {
        CGlSurface* const depth = static_cast<CGlSurface*>(surface);
        if (depth && depth->Kind() != SURFACE_DEPTH && depth->Kind() != SURFACE_DEPTH_BUFFER)
            return DXERR_INVALID_CALL;
        if (m_depthSurface)
            m_depthSurface->Unref();
        m_depthSurface = nullptr;
        m_depthChoice = !depth ? DEPTH_NONE : depth->Kind() == SURFACE_DEPTH ? DEPTH_BACK : DEPTH_OWN;
        if (m_depthChoice == DEPTH_OWN) {
            depth->AddRef();
            m_depthSurface = depth;
        }
        SDL_GL_MakeCurrent(m_window, m_context);
        BindTarget();
        return DX_OK;
    }
    DxResult SetTexture(uint32_t stage, IDxBaseTexture* texture) override {
        if (stage >= DX_MAX_SAMPLERS)
            return DXERR_INVALID_CALL;
        CGlTextureCore* const core = IGlTextureCore(texture);
        if (core)
            core->AddRef();
        if (m_textures[stage])
            m_textures[stage]->Unref();
        m_textures[stage] = core;
        return DX_OK;
    }
    DxResult SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override {
        if (sampler >= DX_MAX_SAMPLERS)
            return DXERR_INVALID_CALL;
        SDL_GL_MakeCurrent(m_window, m_context);
        return IGlSamplerSet(m_samplers[sampler], g_glInfo.maxAnisotropy, &m_samplerStates[sampler], state,
                             value)
                   ? DX_OK
                   : DXERR_INVALID_CALL;
    }
    DxResult SetVertexDeclaration(IDxVertexDeclaration* declaration) override {
        if (!declaration)
            return DXERR_INVALID_CALL;
        m_layout = static_cast<CGlDeclaration*>(declaration)->Layout();
        return DX_OK;
    }
    DxResult SetFVF(uint32_t fvf) override {
        return IGlLayoutFromFvf(fvf, &m_layout) ? DX_OK : DXERR_INVALID_CALL;
    }
    DxResult SetStreamSource(uint32_t stream, IDxVertexBuffer* buffer, uint32_t offset,
                             uint32_t stride) override {
        if (stream >= DX_MAX_STREAMS)
            return DXERR_INVALID_CALL;
        CGlVertexBuffer* const vertices = static_cast<CGlVertexBuffer*>(buffer);
        if (vertices)
            vertices->AddRef();
        if (m_streams[stream].buffer)
            m_streams[stream].buffer->Unref();
        m_streams[stream] = GlStream{vertices, offset, stride};
        return DX_OK;
    }
    DxResult SetIndices(IDxIndexBuffer* buffer) override {
        CGlIndexBuffer* const indices = static_cast<CGlIndexBuffer*>(buffer);
        if (indices)
            indices->AddRef();
        if (m_indices)
            m_indices->Unref();
        m_indices = indices;
        return DX_OK;
    }
    // Render and stage states are held as Direct3D holds them and reach GL
    // (or the programs' uniforms) at the next draw, where only what changed
    // is sent.
    DxResult SetRenderState(uint32_t state, uint32_t value) override {
        if (state >= DXRS_COUNT)
            return DXERR_INVALID_CALL;
        m_renderStates[state] = value;
        return DX_OK;
    }
    DxResult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override {
        if (stage >= DX_MAX_TEXTURE_STAGES || state >= DXTSS_COUNT)
            return DXERR_INVALID_CALL;
        m_stageStates[stage][state] = value;
        return DX_OK;
    }
    DxResult CreatePixelShader(const uint32_t tokens[], uint32_t tokenCount,
                               IDxPixelShader** shader) override {
        return CreateShader(tokens, tokenCount, true, shader);
    }
    DxResult CreateVertexShader(const uint32_t tokens[], uint32_t tokenCount,
                                IDxVertexShader** shader) override {
        return CreateShader(tokens, tokenCount, false, shader);
    }
    DxResult SetPixelShader(IDxPixelShader* shader) override {
        Hold(&m_pixelShader, static_cast<CGlPixelShader*>(shader));
        return DX_OK;
    }
    DxResult SetVertexShader(IDxVertexShader* shader) override {
        Hold(&m_vertexShader, static_cast<CGlVertexShader*>(shader));
        return DX_OK;
    }
    DxResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
        return SetConstants(m_constants.pixel, GL_PS_CONSTS, &m_constants.pixelVersion, start, data, count);
    }
    DxResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
        return SetConstants(m_constants.vertex, GL_VS_CONSTS, &m_constants.vertexVersion, start, data, count);
    }

    DxResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitives) override {
        uint32_t mode = 0;
        const uint32_t count = IVertexCount(type, primitives, &mode);
        if (!count)
            return DXERR_INVALID_CALL;
        if (!StreamsHold((int64_t)startVertex + count))
            return DXERR_INVALID_CALL;
        if (m_lost)
            return DX_OK;
        if (!PrepareDraw(nullptr))
            return DXERR_INVALID_CALL;
        g_gl.DrawArrays(mode, (int)startVertex, (int)count);
        return g_gl.GetError() == GL_NO_ERROR ? DX_OK : DXERR_INVALID_CALL;
    }
    DxResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t, uint32_t, uint32_t startIndex,
                                  uint32_t primitives) override {
        uint32_t mode = 0;
        const uint32_t count = IVertexCount(type, primitives, &mode);
        if (!count || !m_indices || ((uint64_t)startIndex + count) * 2 > m_indices->Desc().size)
            return DXERR_INVALID_CALL;
        // Every index, moved by the base, names a vertex the streams hold.
        const uint32_t highest = m_indices->HighestIndex(startIndex, count);
        if ((int64_t)baseVertex + m_indices->LowestIndex(startIndex, count) < 0 ||
            !StreamsHold((int64_t)baseVertex + highest + 1))
            return DXERR_INVALID_CALL;
        if (m_lost)
            return DX_OK;
        if (!PrepareDraw(nullptr))
            return DXERR_INVALID_CALL;
        g_gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices->EnsureGl());
        g_gl.DrawElementsBaseVertex(mode, (int)count, GL_UNSIGNED_SHORT,
                                    (const void*)((uintptr_t)startIndex * 2), baseVertex);
        return g_gl.GetError() == GL_NO_ERROR ? DX_OK : DXERR_INVALID_CALL;
    }
    // Draws from the caller's memory through a scratch buffer; stream 0 is
    // unset afterwards, as Direct3D leaves it.
    DxResult DrawPrimitiveUP(uint32_t type, uint32_t primitives, const void* vertices,
                             uint32_t stride) override {
        uint32_t mode = 0;
        const uint32_t count = IVertexCount(type, primitives, &mode);
        if (!count || !vertices || !stride)
            return DXERR_INVALID_CALL;
        SetStreamSource(0, nullptr, 0, 0);
        if (m_lost)
            return DX_OK;
        SDL_GL_MakeCurrent(m_window, m_context);
        g_gl.BindBuffer(GL_ARRAY_BUFFER, m_scratch);
        g_gl.BufferData(GL_ARRAY_BUFFER, (intptr_t)count * stride, vertices, GL_STREAM_DRAW);
        const GlStream scratch = {nullptr, 0, stride};
        if (!StreamsHold(count, true) || !PrepareDraw(&scratch))
            return DXERR_INVALID_CALL;
        g_gl.DrawArrays(mode, 0, (int)count);
        return g_gl.GetError() == GL_NO_ERROR ? DX_OK : DXERR_INVALID_CALL;
    }

    // Tests: the device is lost as when another program takes the display.
    GlProgramStats ProgramStats() const { return m_programs.Stats(); }
    void ReadWindow(uint32_t width, uint32_t height, uint32_t* argb) {
        SDL_GL_MakeCurrent(m_window, m_context);
        int shown = 0;
        SDL_GL_GetDrawableSize(m_window, nullptr, &shown);
        g_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        g_gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        g_gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        // The window's rows run from the bottom.
        for (uint32_t row = 0; row < height; ++row)
            g_gl.ReadPixels(0, shown - 1 - (int)row, (int)width, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                            argb + (size_t)row * width);
        BindTarget();
    }
    uint32_t StateCalls() const { return m_glState.Calls(); }
    void Lose() {
        m_lost = DEVICE_LOST;
        EvictManagedResources();
    }

private:
    template <class TShader, class TInterface>
    DxResult CreateShader(const uint32_t tokens[], uint32_t tokenCount, bool pixel, TInterface** shader) {
        *shader = nullptr;
        if (!tokens || !tokenCount)
            return DXERR_INVALID_CALL;
        SDL_GL_MakeCurrent(m_window, m_context);
        GlTranslation* const translation = m_programs.Acquire(tokens, tokenCount, pixel);
        if (!translation)
            return DXERR_INVALID_CALL;
        *shader = new TShader(&m_shared, &m_programs, translation);
        return DX_OK;
    }
    DxResult CreateShader(const uint32_t tokens[], uint32_t tokenCount, bool pixel, IDxPixelShader** shader) {
        return CreateShader<CGlPixelShader>(tokens, tokenCount, pixel, shader);
    }
    DxResult CreateShader(const uint32_t tokens[], uint32_t tokenCount, bool pixel,
                          IDxVertexShader** shader) {
        return CreateShader<CGlVertexShader>(tokens, tokenCount, pixel, shader);
    }
    template <class TShader>
    static void Hold(TShader** held, TShader* shader) {
        if (shader)
            shader->AddRef();
        if (*held)
            (*held)->Unref();
        *held = shader;
    }
    // A change bumps the version so that programs send the registers again.
    static DxResult SetConstants(float* registers, uint32_t limit, uint32_t* version, uint32_t start,
                                 const float* data, uint32_t count) {
        if (!data || start > limit || count > limit - start)
            return DXERR_INVALID_CALL;
        float* const first = registers + (size_t)start * 4;
        const size_t bytes = (size_t)count * 4 * sizeof(float);
        if (count && memcmp(first, data, bytes)) {
            memcpy(first, data, bytes);
            ++*version;
        }
        return DX_OK;
    }

    template <typename T>
    static T* Keep(T* created, DxResult result) {
        if (!DxFailed(result))
            return created;
        created->Release();
        return nullptr;
    }

    // Whether every stream of the layout holds vertexEnd vertices (the
    // scratch buffer of a draw from memory aside).
    bool StreamsHold(int64_t vertexEnd, bool scratchStream0 = false) const {
        for (uint32_t i = 0; i < m_layout.count; ++i) {
            const DxVertexElement& element = m_layout.elements[i];
            if (scratchStream0 && element.stream == 0)
                continue;
            const GlStream& stream = m_streams[element.stream];
            GlAttribType type = {};
            IGlAttribType(element.type, &type);
            if (!stream.buffer || vertexEnd < 1)
                return false;
            const int64_t end = (int64_t)stream.offset + element.offset + type.bytes +
                                (vertexEnd - 1) * (int64_t)stream.stride;
            if (end > (int64_t)stream.buffer->Desc().size)
                return false;
        }
        return true;
    }

    static bool IsColorBuffer(const CGlSurface* surface) {
        const uint32_t kind = surface->Kind();
        if (kind == SURFACE_TEXTURE)
            return surface->Desc().usage & DXUSAGE_RENDERTARGET;
        return kind == SURFACE_BACK_BUFFER || kind == SURFACE_RENDER_TARGET;
    }

    DxSurfaceDesc BackBufferDesc() const {
        return DxSurfaceDesc{m_params.format, m_params.multisampleType, m_params.multisampleQuality,
                             m_params.width,  m_params.height,          DXUSAGE_RENDERTARGET,
                             DXPOOL_DEFAULT};
    }
    uint32_t TargetWidth() const { return m_target ? m_target->Desc().width : m_params.width; }
    uint32_t TargetHeight() const { return m_target ? m_target->Desc().height : m_params.height; }

    // Binds the current render target for drawing: the back buffer's
    // framebuffer, or the target's own with the back buffer's depth where
    // it fits (same sample count, at least the target's size).
    void BindTarget() {
        if (!m_target) {
            g_gl.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
            m_boundDepthFormat = m_params.depthFormat;
            return;
        }
        g_gl.BindFramebuffer(GL_FRAMEBUFFER, m_targetFbo);
        m_target->Attach(GL_FRAMEBUFFER);
        // The back buffer's depth where it fits (unless another was chosen),
        // else the chosen one when it covers the target.
        const bool backFits = m_depth && m_params.multisampleType <= 1 && m_params.width >= TargetWidth() &&
                              m_params.height >= TargetHeight();
        uint32_t depth = 0;
        uint32_t format = m_params.depthFormat;
        if ((m_depthChoice == DEPTH_AUTO || m_depthChoice == DEPTH_BACK) && backFits) {
            depth = m_depth;
        } else if (m_depthChoice == DEPTH_OWN && m_depthSurface->Desc().width >= TargetWidth() &&
                   m_depthSurface->Desc().height >= TargetHeight()) {
            depth = m_depthSurface->Renderbuffer();
            format = m_depthSurface->Desc().format;
        }
        g_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        const uint32_t attachment = format == DXFMT_D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        g_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, depth);
        m_boundDepthFormat = format;
    }

    void ApplyViewport() {
        g_gl.Viewport((int)m_viewport.x, (int)m_viewport.y, (int)m_viewport.width, (int)m_viewport.height);
        g_gl.DepthRange(m_viewport.minZ, m_viewport.maxZ);
    }

    // Binds a colour buffer for reading; a multisampled back buffer is
    // resolved through a plain one first.
    void BindRead(CGlSurface* source) {
        if (source->Kind() != SURFACE_BACK_BUFFER) {
            g_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
            source->Attach(GL_READ_FRAMEBUFFER);
            return;
        }
        g_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
        if (m_params.multisampleType <= 1)
            return;
        const int width = (int)m_params.width;
        const int height = (int)m_params.height;
        g_gl.GenFramebuffers(1, &m_resolveFbo);
        g_gl.GenRenderbuffers(1, &m_resolveColor);
        g_gl.BindRenderbuffer(GL_RENDERBUFFER, m_resolveColor);
        g_gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, width, height);
        g_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolveFbo);
        g_gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                     m_resolveColor);
        m_glState.OpenColorMask(); // copies are whole whatever the draws write
        g_gl.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        g_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_resolveFbo);
    }
    void EndRead() {
        if (m_resolveFbo) {
            g_gl.DeleteFramebuffers(1, &m_resolveFbo);
            g_gl.DeleteRenderbuffers(1, &m_resolveColor);
            m_resolveFbo = m_resolveColor = 0;
        }
        BindTarget();
    }

    // The back buffer's colour: a texture, which the present draws onto the
    // window, or with several samples a renderbuffer, which it blits there.
    void MakeColorTexture() {
        const bool rgb565 = m_params.format == DXFMT_R5G6B5;
        g_gl.GenTextures(1, &m_colorTexture);
        g_gl.BindTexture(GL_TEXTURE_2D, m_colorTexture);
        // One level, complete whatever the filters; the present reads texels.
        g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // The layout named is the read-back's, which the driver may then
        // copy as it is.
        g_gl.TexImage2D(GL_TEXTURE_2D, 0, rgb565 ? GL_RGB565 : GL_RGBA8, (int)m_params.width,
                        (int)m_params.height, 0, rgb565 ? GL_RGB : GL_BGRA,
                        rgb565 ? GL_UNSIGNED_SHORT_5_6_5 : GL_UNSIGNED_BYTE, nullptr);
        g_gl.BindTexture(GL_TEXTURE_2D, 0);
        g_gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colorTexture, 0);
    }
    void MakeMultisampledColor(int samples) {
        g_gl.GenRenderbuffers(1, &m_color);
        g_gl.BindRenderbuffer(GL_RENDERBUFFER, m_color);
        const uint32_t colorFormat = m_params.format == DXFMT_R5G6B5 ? GL_RGB565 : GL_RGBA8;
        g_gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, colorFormat, (int)m_params.width,
                                            (int)m_params.height);
        g_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_color);
    }

    // The back buffer's top row is its row 0; the window's is its last. The
    // copy scales to the window as a nearest blit would; false when its
    // program cannot be linked, which leaves the copy to the blit.
    bool DrawBackBufferOnWindow(int width, int height) {
        g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        g_gl.Viewport(0, 0, width, height);
        uint32_t states[DXRS_COUNT];
        IGlRenderStateDefaults(states, false);
        states[DXRS_CULLMODE] = DXCULL_NONE;
        m_glState.Apply(states, 0.0f);
        GlUniforms uniforms = {};
        uniforms.viewport[2] = (float)width;
        uniforms.viewport[3] = (float)height;
        uniforms.alphaFunc = DXCMP_ALWAYS;
        const bool drawn =
            m_programs.Use(m_programs.CopyVertexPart(), m_programs.CopyPixelPart(), uniforms, m_constants);
        if (drawn) {
            g_gl.BindVertexArray(m_copyArray);
            g_gl.ActiveTexture(GL_TEXTURE0);
            g_gl.BindTexture(GL_TEXTURE_2D, m_colorTexture);
            g_gl.BindSampler(0, 0);
            g_gl.DrawArrays(GL_TRIANGLES, 0, 3);
            // Unit 0 is bound again at the next draw that samples it; until
            // then it must not hold the buffer being drawn into.
            g_gl.BindTexture(GL_TEXTURE_2D, 0);
        }
        ApplyViewport();
        return drawn;
    }
    void BlitBackBufferOnWindow(int width, int height) {
        g_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
        g_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        m_glState.OpenColorMask(); // copies are whole whatever the draws write
        g_gl.BlitFramebuffer(0, 0, (int)m_params.width, (int)m_params.height, 0, height, width, 0,
                             GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }

    bool SetupDrawing() {
        if (m_vertexArray)
            return true;
        if (!m_programs.Setup()) {
            LogPrintA(2, "GL drawing programs failed");
            return false;
        }
        g_gl.GenVertexArrays(1, &m_vertexArray);
        g_gl.GenVertexArrays(1, &m_copyArray);
        g_gl.GenBuffers(1, &m_scratch);
        g_gl.GenFramebuffers(1, &m_targetFbo);
        g_gl.GenFramebuffers(1, &m_readFbo);
        g_gl.GenFramebuffers(1, &m_copyFbo);
        g_gl.GenSamplers((int)DX_MAX_SAMPLERS, m_samplers);
        return true;
    }
    void ReleaseDrawing() {
        if (!m_vertexArray)
            return;
        g_gl.DeleteVertexArrays(1, &m_vertexArray);
        g_gl.DeleteVertexArrays(1, &m_copyArray);
        g_gl.DeleteBuffers(1, &m_scratch);
        g_gl.DeleteFramebuffers(1, &m_targetFbo);
        g_gl.DeleteFramebuffers(1, &m_readFbo);
        g_gl.DeleteFramebuffers(1, &m_copyFbo);
        g_gl.DeleteSamplers((int)DX_MAX_SAMPLERS, m_samplers);
        m_vertexArray = 0;
    }

    // The state a new or reset device starts with: Direct3D's sampler
    // defaults (point filtering, no mipmaps, wrapping), the back buffer as
    // the target and a viewport over it.
    void ResetState() {
        for (uint32_t i = 0; i < DX_MAX_SAMPLERS; ++i)
            IGlSamplerReset(m_samplers[i], g_glInfo.maxAnisotropy, &m_samplerStates[i]);
        IGlRenderStateDefaults(m_renderStates, m_params.autoDepthStencil);
        IGlStageDefaults(m_stageStates);
        m_constants = GlConstants{};
        // GL's state is not what the cache last sent after a reset's new
        // framebuffers and the clears: it is sent whole at the next draw.
        m_glState.Invalidate();
        m_layout.count = 0;
        m_viewport = DxViewport{0, 0, m_params.width, m_params.height, 0.0f, 1.0f};
        BindTarget();
        ApplyViewport();
    }
    // Drops what the device holds of the caller's objects.
    void UnbindAll() {
        for (uint32_t i = 0; i < DX_MAX_SAMPLERS; ++i)
            SetTexture(i, nullptr);
        for (uint32_t i = 0; i < DX_MAX_STREAMS; ++i)
            SetStreamSource(i, nullptr, 0, 0);
        SetIndices(nullptr);
        SetPixelShader(nullptr);
        SetVertexShader(nullptr);
        if (m_target)
            m_target->Unref();
        m_target = nullptr;
        if (m_depthSurface)
            m_depthSurface->Unref();
        m_depthSurface = nullptr;
        m_depthChoice = DEPTH_AUTO;
    }

    // Binds the target, the state, the program of the shaders or stages, the
    // textures and the vertex layout's streams (stream 0 from the scratch
    // buffer when given).
    bool PrepareDraw(const GlStream* scratch) {
        SDL_GL_MakeCurrent(m_window, m_context);
        BindTarget();
        m_glState.Apply(m_renderStates, m_boundDepthFormat == DXFMT_D16 ? 65535.0f : 16777215.0f);
        g_gl.BindVertexArray(m_vertexArray);
        bool transformed = false;
        if (!BindAttributes(scratch, &transformed))
            return false;
        GlPart* const vertex = VertexPart();
        GlPart* const pixel = PixelPart();
        GlUniforms uniforms;
        FillUniforms(transformed, &uniforms);
        if (!m_programs.Use(vertex, pixel, uniforms, m_constants))
            return false;
        BindTextures();
        return true;
    }

    bool BindAttributes(const GlStream* scratch, bool* transformed) {
        for (uint32_t slot = 0; slot < ATTRIB_COUNT; ++slot)
            g_gl.DisableVertexAttribArray(slot);
        // Absent parts: white diffuse, no specular, texture coordinates 0.
        for (uint32_t slot = 0; slot < ATTRIB_COUNT; ++slot)
            g_gl.VertexAttrib4f(slot, 0.0f, 0.0f, 0.0f, slot == ATTRIB_COLOR1 ? 0.0f : 1.0f);
        g_gl.VertexAttrib4f(ATTRIB_COLOR0, 1.0f, 1.0f, 1.0f, 1.0f);
        for (uint32_t i = 0; i < m_layout.count; ++i) {
            const DxVertexElement& element = m_layout.elements[i];
            GlAttribType type = {};
            IGlAttribType(element.type, &type);
            const bool fromScratch = scratch && element.stream == 0;
            const GlStream& stream = fromScratch ? *scratch : m_streams[element.stream];
            if (!fromScratch && !stream.buffer)
                return false;
            const uint32_t slot = (uint32_t)IDxGlslAttribLocation(element.usage, element.usageIndex);
            g_gl.BindBuffer(GL_ARRAY_BUFFER, fromScratch ? m_scratch : stream.buffer->EnsureGl());
            g_gl.EnableVertexAttribArray(slot);
            g_gl.VertexAttribPointer(slot, type.size, type.type, type.normalized, (int)stream.stride,
                                     (const void*)((uintptr_t)stream.offset + element.offset));
            *transformed = *transformed || element.usage == DXDECLUSAGE_POSITIONT;
        }
        return true;
    }

    // Which samplers hold a cube texture.
    uint32_t CubeMask() const {
        uint32_t mask = 0;
        for (uint32_t i = 0; i < DX_MAX_SAMPLERS; ++i) {
            if (m_textures[i] && m_textures[i]->Type() == DXRTYPE_CUBETEXTURE)
                mask |= 1u << i;
        }
        return mask;
    }
    // The hook of the vertex shader generator to come: it will stand in
    // for the fixed-function part, keyed by the stages' coordinate choices.
    GlPart* VertexPart() {
        if (m_vertexShader && m_vertexShader->Translation())
            return m_programs.TranslatedPart(m_vertexShader->Translation(), 0);
        return m_programs.FixedVertexPart();
    }
    GlPart* PixelPart() {
        if (m_pixelShader && m_pixelShader->Translation())
            return m_programs.TranslatedPart(m_pixelShader->Translation(), CubeMask());
        uint8_t kinds[DX_MAX_TEXTURE_STAGES] = {};
        for (uint32_t i = 0; i < DX_MAX_TEXTURE_STAGES; ++i) {
            const CGlTextureCore* const texture = m_textures[i];
            kinds[i] = !texture                                 ? GL_STAGE_TEX_NONE
                       : texture->Type() == DXRTYPE_CUBETEXTURE ? GL_STAGE_TEX_CUBE
                                                                : GL_STAGE_TEX_2D;
        }
        GlStageKey key;
        IGlStageKeyBuild(m_stageStates, kinds, m_vertexShader != nullptr, &key);
        return m_programs.StagePart(key);
    }

    void FillUniforms(bool transformed, GlUniforms* uniforms) const {
        const uint32_t* const rs = m_renderStates;
        *uniforms = GlUniforms{};
        uniforms->viewport[0] = (float)m_viewport.x;
        uniforms->viewport[1] = (float)m_viewport.y;
        uniforms->viewport[2] = (float)m_viewport.width;
        uniforms->viewport[3] = (float)m_viewport.height;
        uniforms->transformed = transformed ? 1 : 0;
        uniforms->alphaFunc = rs[DXRS_ALPHATESTENABLE] ? (int32_t)rs[DXRS_ALPHAFUNC] : (int32_t)DXCMP_ALWAYS;
        uniforms->alphaRef = (float)(rs[DXRS_ALPHAREF] & 0xFF);
        uniforms->fogEnable = rs[DXRS_FOGENABLE] ? 1 : 0;
        IColorFromArgb(rs[DXRS_FOGCOLOR], uniforms->fogColor);
        uniforms->fogRange[0] = IFloatFromBits(rs[DXRS_FOGSTART]);
        uniforms->fogRange[1] = IFloatFromBits(rs[DXRS_FOGEND]);
        uniforms->fogRange[2] = rs[DXRS_FOGENABLE] && !m_vertexShader ? 1.0f : 0.0f;
        IColorFromArgb(rs[DXRS_TEXTUREFACTOR], uniforms->textureFactor);
        for (uint32_t stage = 0; stage < DX_MAX_TEXTURE_STAGES; ++stage) {
            for (uint32_t i = 0; i < 4; ++i)
                uniforms->bumpEnvMat[stage * 4 + i] =
                    IFloatFromBits(m_stageStates[stage][DXTSS_BUMPENVMAT00 + i]);
            uniforms->texIndex[stage] = (int32_t)(m_stageStates[stage][DXTSS_TEXCOORDINDEX] & 7);
        }
    }

    // Every sampler's texture on its unit (cube ones past the 2D units),
    // with the sampler's state.
    void BindTextures() {
        // Storage made now binds on the active unit: all of it first.
        for (CGlTextureCore* const texture : m_textures) {
            if (texture)
                texture->EnsureGl();
        }
        for (uint32_t i = 0; i < DX_MAX_SAMPLERS; ++i) {
            CGlTextureCore* const texture = m_textures[i];
            if (!texture || !texture->EnsureGl())
                continue;
            const uint32_t unit = texture->Type() == DXRTYPE_CUBETEXTURE ? CUBE_UNIT_BASE + i : i;
            g_gl.ActiveTexture(GL_TEXTURE0 + unit);
            g_gl.BindTexture(texture->GlTarget(), texture->EnsureGl());
            // The most detailed level sampled is the texture's own setting in
            // GL: the coarser of the sampler's and the texture's.
            const uint32_t maxMip = m_samplerStates[i].maxMipLevel;
            const uint32_t base = maxMip > texture->Lod() ? maxMip : texture->Lod();
            g_gl.TexParameteri(texture->GlTarget(), GL_TEXTURE_BASE_LEVEL,
                               (int)(base < texture->Levels() ? base : texture->Levels() - 1));
            g_gl.BindSampler(unit, m_samplers[i]);
        }
        g_gl.ActiveTexture(GL_TEXTURE0);
    }

    void ReleaseTargets() {
        if (m_fbo)
            g_gl.DeleteFramebuffers(1, &m_fbo);
        if (m_color)
            g_gl.DeleteRenderbuffers(1, &m_color);
        if (m_colorTexture)
            g_gl.DeleteTextures(1, &m_colorTexture);
        if (m_depth)
            g_gl.DeleteRenderbuffers(1, &m_depth);
        m_fbo = m_color = m_colorTexture = m_depth = 0;
    }

    GlShared m_shared;
    SDL_Window* m_window;
    SDL_GLContext m_context;
    DxPresentParams m_params = {};
    uint32_t m_fbo = 0;
    uint32_t m_color = 0;        // multisampled
    uint32_t m_colorTexture = 0; // one sample
    uint32_t m_depth = 0;
    uint32_t m_lost = DEVICE_OK;

    CGlPrograms m_programs;
    CGlStateCache m_glState;
    uint32_t m_renderStates[DXRS_COUNT] = {};
    uint32_t m_stageStates[DX_MAX_TEXTURE_STAGES][DXTSS_COUNT] = {};
    CGlPixelShader* m_pixelShader = nullptr;
    CGlVertexShader* m_vertexShader = nullptr;
    uint32_t m_boundDepthFormat = DXFMT_UNKNOWN; // of the depth buffer BindTarget attached
    GlConstants m_constants = {};
    uint32_t m_vertexArray = 0;
    uint32_t m_copyArray = 0; // no attributes: the copy's corners come from the vertex index
    uint32_t m_scratch = 0;
    uint32_t m_targetFbo = 0;
    uint32_t m_readFbo = 0;
    uint32_t m_copyFbo = 0;
    uint32_t m_resolveFbo = 0;
    uint32_t m_resolveColor = 0;
    uint32_t m_samplers[DX_MAX_SAMPLERS] = {};
    GlSamplerState m_samplerStates[DX_MAX_SAMPLERS];

    CGlSurface* m_target = nullptr; // null: the back buffer
    // The depth buffer of texture targets: the back buffer's where it fits
    // until one is chosen, none, the back buffer's, or one of its own.
    enum : uint32_t { DEPTH_AUTO, DEPTH_NONE, DEPTH_BACK, DEPTH_OWN };
    uint32_t m_depthChoice = DEPTH_AUTO;
    CGlSurface* m_depthSurface = nullptr;
    DxViewport m_viewport = {};
    CGlTextureCore* m_textures[DX_MAX_SAMPLERS] = {};
    GlStream m_streams[DX_MAX_STREAMS] = {};
    CGlIndexBuffer* m_indices = nullptr;
    GlVertexLayout m_layout = {};
};

} // namespace

IDxDevice* IGlDeviceCreate(SDL_Window* window, void* context, const DxPresentParams& params) {
    // A software renderer takes its back buffer, depth buffer, textures and
    // scene data from this thread's heap and fills them at once.
    MemAdviseThreadHeap(RENDERER_HEAP_BYTES);
    CGlDevice* const created = new CGlDevice(window, (SDL_GLContext)context);
    if (created->Setup(params))
        return created;
    created->Release();
    return nullptr;
}

void IDxBindGlReadWindowForTest(IDxDevice* device, uint32_t width, uint32_t height, uint32_t* argb) {
    static_cast<CGlDevice*>(device)->ReadWindow(width, height, argb);
}

void IDxBindGlLoseDeviceForTest(IDxDevice* device) {
    static_cast<CGlDevice*>(device)->Lose();
}

GlProgramStats IDxBindGlProgramStatsForTest(IDxDevice* device) {
    return static_cast<CGlDevice*>(device)->ProgramStats();
}

uint32_t IDxBindGlStateCallsForTest(IDxDevice* device) {
    return static_cast<CGlDevice*>(device)->StateCalls();
}
