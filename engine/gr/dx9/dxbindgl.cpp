// The devices of the rendering binding over OpenGL 3.3 core in SDL windows
// (the window system's side is in dxbindglsys.cpp).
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
#include "engine/gr/dx9/dxint.h"
#include "engine/gr/img/imgdxt.h"

#include "base/os/err.h"
#include "base/os/mem.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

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

bool s_decodeDxt; // tests: decode DXT in the binding even where GL takes it

// ---------------------------------------------------------------------------
// Texture formats

constexpr int SWIZZLE_SAME[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};

// 16- and 32-bit words of ARGB are little-endian in memory; GL's reversed
// packed types with BGRA order read them as they stand.
const GlTexFormat GL_TEX_FORMATS[] = {
    {DXFMT_A8R8G8B8, 4, false, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {}, true},
    {DXFMT_X8R8G8B8, 4, false, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, {}, true},
    {DXFMT_R5G6B5, 2, false, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {}, true},
    {DXFMT_A1R5G5B5, 2, false, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {}, true},
    {DXFMT_X1R5G5B5, 2, false, GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {}, true},
    {DXFMT_A4R4G4B4, 2, false, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {}, true},
    {DXFMT_X4R4G4B4, 2, false, GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {}, false},
    {DXFMT_A8, 1, false, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, false},
    {DXFMT_L8, 1, false, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}, false},
    {DXFMT_A8L8, 2, false, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN}, false},
    // Bump maps: signed du in the low byte, dv in the high one.
    {DXFMT_V8U8, 2, false, GL_RG8_SNORM, GL_RG, GL_BYTE, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, false},
    {DXFMT_DXT1, 8, true, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, {}, false},
    {DXFMT_DXT3, 16, true, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {}, false},
    {DXFMT_DXT5, 16, true, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {}, false},
};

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

// Decodes a level of DXT blocks into ARGB 8888 rows of width texels.
void IDecodeDxt(uint32_t format, const uint8_t* blocks, uint32_t width, uint32_t height, uint32_t* out) {
    const uint32_t alphaEnc = format == DXFMT_DXT1   ? IMG_DXT_ALPHA_ONE_BIT
                              : format == DXFMT_DXT3 ? IMG_DXT_ALPHA_EXPLICIT
                                                     : IMG_DXT_ALPHA_INTERPOLATED;
    const uint32_t wordCount = format == DXFMT_DXT1 ? 2 : 4;
    for (uint32_t by = 0; by < (height + 3) / 4; ++by) {
        for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
            uint32_t words[IMG_DXT_MAX_WORDS];
            uint32_t pixels[IMG_DXT_BLOCK_TEXELS];
            ImgDxtLoadWords(words, blocks, wordCount);
            blocks += wordCount * 4;
            ImgDxtDecodeBlock(pixels, words, alphaEnc, IMG_DXT_DECODE_PLAIN);
            // A transparent DXT1 texel samples as transparent black; the
            // codec keeps a colour there.
            for (uint32_t& pixel : pixels) {
                if (alphaEnc == IMG_DXT_ALPHA_ONE_BIT && !(pixel >> 24))
                    pixel = 0;
            }
            for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y) {
                for (uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x)
                    out[(size_t)(by * 4 + y) * width + bx * 4 + x] = pixels[y * 4 + x];
            }
        }
    }
}

uint32_t IMipCount(uint32_t width, uint32_t height) {
    uint32_t count = 1;
    while ((width | height) >> count)
        ++count;
    return count;
}

// ---------------------------------------------------------------------------
// Resources

class CGlResource;

// What a device's resources share with it: its context, and the list of
// live resources a lost device or a reset walks.
struct GlShared {
    SDL_Window* window;
    SDL_GLContext context;
    CGlResource* resources;
    bool gone; // the device was released: no GL any more

    void MakeCurrent() const { SDL_GL_MakeCurrent(window, context); }
};

// A reference-counted object of a device. Default-pool ones must all be
// released before the device resets; managed ones give up their GL storage
// when evicted and take it back from their system-memory copy when used.
class CGlResource {
public:
    CGlResource(GlShared* shared, uint32_t pool) : m_shared(shared), m_pool(pool) {
        if (!shared)
            return;
        m_next = shared->resources;
        if (m_next)
            m_next->m_prev = this;
        shared->resources = this;
    }
    CGlResource(const CGlResource&) = delete;
    CGlResource& operator=(const CGlResource&) = delete;

    void AddRef() { ++m_refs; }
    void Unref() {
        ASSERT(m_refs > 0);
        if (--m_refs)
            return;
        if (Live())
            m_shared->MakeCurrent();
        FreeGl();
        delete this;
    }
    uint32_t Pool() const { return m_pool; }
    CGlResource* Next() const { return m_next; }
    // GL objects are freed here; after the device went, only memory.
    virtual void FreeGl() = 0;
    void Evict() {
        if (m_pool == DXPOOL_MANAGED)
            FreeGl();
    }
    void Orphan() {
        FreeGl();
        m_shared = nullptr;
    }

protected:
    virtual ~CGlResource() {
        if (!m_shared)
            return;
        if (m_prev)
            m_prev->m_next = m_next;
        else
            m_shared->resources = m_next;
        if (m_next)
            m_next->m_prev = m_prev;
    }
    bool Live() const { return m_shared && !m_shared->gone; }

    GlShared* m_shared;
    uint32_t m_pool;

private:
    uint32_t m_refs = 1;
    CGlResource* m_prev = nullptr;
    CGlResource* m_next = nullptr;
};

// A rectangle inside width x height; for blocks, on the 4 x 4 grid (or the
// level's edge).
bool IRectFits(const DxRect& rect, uint32_t width, uint32_t height, bool blocks) {
    if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom ||
        (uint32_t)rect.right > width || (uint32_t)rect.bottom > height)
        return false;
    if (!blocks)
        return true;
    const auto onGrid = [](int32_t value, uint32_t edge) {
        return value % 4 == 0 || (uint32_t)value == edge;
    };
    return onGrid(rect.left, width) && onGrid(rect.top, height) && onGrid(rect.right, width) &&
           onGrid(rect.bottom, height);
}

constexpr uint32_t MAX_LEVELS = 16;

// A 2D or cube texture: its levels in system memory (unless it is a render
// target, which lives in GL only) and in one GL texture.
class CGlTextureCore : public CGlResource {
public:
    CGlTextureCore(GlShared* shared, uint32_t pool) : CGlResource(shared, pool) {}

    DxResult Setup(uint32_t type, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                   uint32_t format) {
        m_info = IGlTexFormat(format);
        const uint32_t chain = IMipCount(width, height);
        if (!m_info || !width || !height || width > 16384 || height > 16384 || levels > chain)
            return DXERR_INVALID_CALL;
        const bool target = usage & DXUSAGE_RENDERTARGET;
        if (target && (m_pool != DXPOOL_DEFAULT || !m_info->renderable))
            return DXERR_INVALID_CALL;
        if (m_pool == DXPOOL_SYSTEMMEM)
            return DXERR_INVALID_CALL;
        m_type = type;
        m_faces = type == DXRTYPE_CUBETEXTURE ? (uint32_t)DXCUBEMAP_FACES : 1u;
        m_width = width;
        m_height = height;
        m_levels = levels ? levels : chain;
        m_usage = usage;
        m_decode = m_info->blocks && (!g_glInfo.s3tc || s_decodeDxt);
        size_t bytes = 0;
        for (uint32_t level = 0; level < m_levels; ++level) {
            m_offsets[level] = bytes;
            bytes += (size_t)Pitch(level) * Rows(level);
        }
        m_faceBytes = bytes;
        if (!target) {
            m_bits = (uint8_t*)MEM_ALLOC(bytes * m_faces);
            memset(m_bits, 0, bytes * m_faces);
        }
        return m_pool == DXPOOL_DEFAULT && !EnsureGl() ? DXERR_OUT_OF_VIDEO_MEMORY : DX_OK;
    }

    uint32_t Type() const { return m_type; }
    uint32_t Levels() const { return m_levels; }
    uint32_t Width(uint32_t level) const { return m_width >> level ? m_width >> level : 1; }
    uint32_t Height(uint32_t level) const { return m_height >> level ? m_height >> level : 1; }
    uint32_t Pitch(uint32_t level) const {
        return m_info->blocks ? (Width(level) + 3) / 4 * m_info->bytes : Width(level) * m_info->bytes;
    }
    uint32_t Rows(uint32_t level) const { return m_info->blocks ? (Height(level) + 3) / 4 : Height(level); }
    uint32_t GlTarget() const { return m_type == DXRTYPE_CUBETEXTURE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
    uint32_t FaceTarget(uint32_t face) const {
        return m_type == DXRTYPE_CUBETEXTURE ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
    }
    bool IsTarget() const { return m_usage & DXUSAGE_RENDERTARGET; }
    uint32_t Lod() const { return m_lod; }
    uint32_t SetLod(uint32_t lod) {
        const uint32_t old = m_lod;
        if (m_pool == DXPOOL_MANAGED)
            m_lod = lod < m_levels ? lod : m_levels - 1;
        return old;
    }
    uint32_t SetPriority(uint32_t priority) {
        const uint32_t old = m_priority;
        if (m_pool == DXPOOL_MANAGED)
            m_priority = priority;
        return old;
    }

    // Refreshes a rectangle of level 0 and the texels under it on the other
    // levels from the copy.
    DxResult AddDirtyRect(const DxRect* rect) {
        if (AnyLevelLocked())
            return DXERR_INVALID_CALL;
        const DxRect whole = {0, 0, (int32_t)m_width, (int32_t)m_height};
        const DxRect area = rect ? *rect : whole;
        if (!IRectFits(area, m_width, m_height, false))
            return DXERR_INVALID_CALL;
        // Storage made later takes the whole copy anyway.
        if (!m_bits || !m_texture || !Live())
            return DX_OK;
        m_shared->MakeCurrent();
        g_gl.BindTexture(GlTarget(), m_texture);
        for (uint32_t level = 0; level < m_levels; ++level) {
            const int32_t scale = 1 << level;
            DxRect scaled = {area.left / scale, area.top / scale, (area.right + scale - 1) / scale,
                             (area.bottom + scale - 1) / scale};
            scaled.right = scaled.right > (int32_t)Width(level) ? (int32_t)Width(level) : scaled.right;
            scaled.bottom = scaled.bottom > (int32_t)Height(level) ? (int32_t)Height(level) : scaled.bottom;
            Upload(0, level, scaled);
        }
        return g_gl.GetError() == GL_NO_ERROR ? DX_OK : DXERR_DRIVER_INTERNAL;
    }

    DxResult GetLevelDesc(uint32_t level, DxSurfaceDesc* desc) const {
        if (level >= m_levels)
            return DXERR_INVALID_CALL;
        *desc = DxSurfaceDesc{m_info->format, 0, 0, Width(level), Height(level), m_usage, m_pool};
        return DX_OK;
    }

    DxResult Lock(uint32_t face, uint32_t level, DxLockedRect* locked, const DxRect* rect, uint32_t flags) {
        // Only managed and dynamic textures have memory the driver may
        // touch; a level is locked once at a time.
        if (face >= m_faces || level >= m_levels || !m_bits || IsLocked(face, level) ||
            (m_pool == DXPOOL_DEFAULT && !(m_usage & DXUSAGE_DYNAMIC)))
            return DXERR_INVALID_CALL;
        const DxRect whole = {0, 0, (int32_t)Width(level), (int32_t)Height(level)};
        const DxRect area = rect ? *rect : whole;
        if (!IRectFits(area, Width(level), Height(level), m_info->blocks))
            return DXERR_INVALID_CALL;
        const uint32_t grid = m_info->blocks ? 4 : 1;
        locked->pitch = (int32_t)Pitch(level);
        locked->bits = LevelBits(face, level) + (size_t)(area.top / grid) * Pitch(level) +
                       (size_t)(area.left / grid) * m_info->bytes;
        m_locked[face] |= 1u << level;
        m_lockRect[face][level] = area;
        m_lockFlags[face][level] = flags;
        return DX_OK;
    }

    DxResult Unlock(uint32_t face, uint32_t level) {
        if (face >= m_faces || level >= m_levels || !IsLocked(face, level))
            return DXERR_INVALID_CALL;
        m_locked[face] &= ~(1u << level);
        // Storage made later takes the whole copy anyway; a level locked
        // without dirty tracking waits for AddDirtyRect.
        if ((m_lockFlags[face][level] & (DXLOCK_READONLY | DXLOCK_NO_DIRTY_UPDATE)) || !m_texture || !Live())
            return DX_OK;
        m_shared->MakeCurrent();
        g_gl.BindTexture(GlTarget(), m_texture);
        Upload(face, level, m_lockRect[face][level]);
        return g_gl.GetError() == GL_NO_ERROR ? DX_OK : DXERR_DRIVER_INTERNAL;
    }

    // The GL texture, made and filled from the copy when it has none.
    uint32_t EnsureGl() {
        if (m_texture || !Live())
            return m_texture;
        m_shared->MakeCurrent();
        g_gl.GenTextures(1, &m_texture);
        const uint32_t target = GlTarget();
        g_gl.BindTexture(target, m_texture);
        g_gl.TexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        g_gl.TexParameteri(target, GL_TEXTURE_MAX_LEVEL, (int)m_levels - 1);
        g_gl.TexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA,
                            m_info->swizzle[3] ? m_info->swizzle : SWIZZLE_SAME);
        for (uint32_t face = 0; face < m_faces; ++face) {
            for (uint32_t level = 0; level < m_levels; ++level)
                Allocate(face, level);
        }
        if (g_gl.GetError() != GL_NO_ERROR) {
            LogPrintA(2, "GL texture %u x %u (format %u) failed", m_width, m_height, m_info->format);
            FreeGl();
        }
        return m_texture;
    }
    void FreeGl() override {
        if (m_texture && Live())
            g_gl.DeleteTextures(1, &m_texture);
        m_texture = 0;
    }

protected:
    ~CGlTextureCore() override { MemFree(m_bits); }

private:
    bool IsLocked(uint32_t face, uint32_t level) const { return m_locked[face] & (1u << level); }
    bool AnyLevelLocked() const { return m_locked[0] != 0; }
    uint8_t* LevelBits(uint32_t face, uint32_t level) const {
        return m_bits + face * m_faceBytes + m_offsets[level];
    }

    // Storage for a level, with its contents when there is a copy.
    void Allocate(uint32_t face, uint32_t level) {
        const uint32_t target = FaceTarget(face);
        const int width = (int)Width(level);
        const int height = (int)Height(level);
        const uint8_t* const bits = m_bits ? LevelBits(face, level) : nullptr;
        g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        g_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (m_decode) {
            g_gl.TexImage2D(target, (int)level, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                            nullptr);
            UploadDecoded(face, level);
        } else if (m_info->blocks) {
            g_gl.CompressedTexImage2D(target, (int)level, m_info->internal, width, height, 0,
                                      (int)(Pitch(level) * Rows(level)), bits);
        } else {
            g_gl.TexImage2D(target, (int)level, (int)m_info->internal, width, height, 0, m_info->glFormat,
                            m_info->glType, bits);
        }
    }

    // Hands a changed rectangle of a level to GL (the bound texture).
    void Upload(uint32_t face, uint32_t level, const DxRect& rect) {
        const uint32_t target = FaceTarget(face);
        if (m_decode) {
            UploadDecoded(face, level);
        } else if (m_info->blocks) {
            // Block rows are not contiguous within a rectangle: the level goes whole.
            g_gl.CompressedTexSubImage2D(target, (int)level, 0, 0, (int)Width(level), (int)Height(level),
                                         m_info->internal, (int)(Pitch(level) * Rows(level)),
                                         LevelBits(face, level));
        } else {
            g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            g_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, (int)Width(level));
            const uint8_t* const first =
                LevelBits(face, level) + (size_t)rect.top * Pitch(level) + (size_t)rect.left * m_info->bytes;
            g_gl.TexSubImage2D(target, (int)level, rect.left, rect.top, rect.right - rect.left,
                               rect.bottom - rect.top, m_info->glFormat, m_info->glType, first);
            g_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        }
    }

    void UploadDecoded(uint32_t face, uint32_t level) {
        const uint32_t width = Width(level);
        const uint32_t height = Height(level);
        uint32_t* const texels = (uint32_t*)MEM_ALLOC((size_t)width * height * 4);
        IDecodeDxt(m_info->format, LevelBits(face, level), width, height, texels);
        g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        g_gl.TexSubImage2D(FaceTarget(face), (int)level, 0, 0, (int)width, (int)height, GL_BGRA,
                           GL_UNSIGNED_BYTE, texels);
        MemFree(texels);
    }

    const GlTexFormat* m_info = nullptr;
    uint32_t m_type = DXRTYPE_TEXTURE;
    uint32_t m_faces = 1;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_levels = 0;
    uint32_t m_usage = 0;
    bool m_decode = false;
    size_t m_offsets[MAX_LEVELS] = {};
    size_t m_faceBytes = 0;
    uint8_t* m_bits = nullptr;
    uint32_t m_texture = 0;
    uint32_t m_lod = 0;
    uint32_t m_priority = 0;
    uint32_t m_locked[DXCUBEMAP_FACES] = {};
    DxRect m_lockRect[DXCUBEMAP_FACES][MAX_LEVELS] = {};
    uint32_t m_lockFlags[DXCUBEMAP_FACES][MAX_LEVELS] = {};
};

// ---------------------------------------------------------------------------
// Surfaces

enum : uint32_t {
    SURFACE_BACK_BUFFER,
    SURFACE_DEPTH,
    SURFACE_SYSTEM,
    SURFACE_RENDER_TARGET, // a renderbuffer
    SURFACE_TEXTURE,       // a texture's level and face
    SURFACE_DEPTH_BUFFER,  // a depth renderbuffer of its own
};

bool IIsRenderbufferKind(uint32_t kind) {
    return kind == SURFACE_RENDER_TARGET || kind == SURFACE_DEPTH_BUFFER;
}

class CGlSurface final : public IDxSurface, public CGlResource {
public:
    CGlSurface(GlShared* shared, uint32_t kind, const DxSurfaceDesc& desc)
        : CGlResource(IIsRenderbufferKind(kind) ? shared : nullptr,
                      IIsRenderbufferKind(kind) ? DXPOOL_DEFAULT : DXPOOL_SYSTEMMEM),
          m_kind(kind), m_desc(desc) {
        m_desc.pool = Pool();
        if (kind == SURFACE_SYSTEM) {
            m_pitch = desc.width * IBytesPerPixel(desc.format);
            m_bits = (uint8_t*)MEM_ALLOC((size_t)m_pitch * desc.height + 1);
            memset(m_bits, 0, (size_t)m_pitch * desc.height);
        }
        if (kind == SURFACE_RENDER_TARGET) {
            m_shared->MakeCurrent();
            g_gl.GenRenderbuffers(1, &m_renderbuffer);
            g_gl.BindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer);
            const GlTexFormat* const info = IGlTexFormat(desc.format);
            g_gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, 0, info ? info->internal : GL_RGBA8,
                                                (int)desc.width, (int)desc.height);
        }
        if (kind == SURFACE_DEPTH_BUFFER) {
            m_shared->MakeCurrent();
            g_gl.GenRenderbuffers(1, &m_renderbuffer);
            g_gl.BindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer);
            g_gl.RenderbufferStorageMultisample(
                GL_RENDERBUFFER, 0, desc.format == DXFMT_D24S8 ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT16,
                (int)desc.width, (int)desc.height);
        }
    }
    // A texture's level: the texture lives while the surface does.
    CGlSurface(CGlTextureCore* texture, uint32_t face, uint32_t level)
        : CGlResource(nullptr, DXPOOL_SYSTEMMEM), m_kind(SURFACE_TEXTURE), m_texture(texture), m_face(face),
          m_level(level) {
        texture->AddRef();
        texture->GetLevelDesc(level, &m_desc);
    }
    void Release() override { Unref(); }
    void GetDesc(DxSurfaceDesc* desc) override { *desc = m_desc; }
    DxResult LockRect(DxLockedRect* locked, const DxRect* rect, uint32_t flags) override {
        if (m_texture)
            return m_texture->Lock(m_face, m_level, locked, rect, flags);
        if (!m_bits)
            return DXERR_INVALID_CALL;
        const DxRect area = rect ? *rect : DxRect{0, 0, (int32_t)m_desc.width, (int32_t)m_desc.height};
        if (!IRectFits(area, m_desc.width, m_desc.height, false))
            return DXERR_INVALID_CALL;
        locked->pitch = (int32_t)m_pitch;
        locked->bits =
            m_bits + (size_t)area.top * m_pitch + (size_t)area.left * IBytesPerPixel(m_desc.format);
        return DX_OK;
    }
    void UnlockRect() override {
        if (m_texture)
            m_texture->Unlock(m_face, m_level);
    }
    void FreeGl() override {
        if (m_renderbuffer && Live())
            g_gl.DeleteRenderbuffers(1, &m_renderbuffer);
        m_renderbuffer = 0;
    }

    uint32_t Kind() const { return m_kind; }
    uint32_t Renderbuffer() const { return m_renderbuffer; }
    uint8_t* Bits() { return m_bits; }
    uint32_t Pitch() const { return m_pitch; }
    const DxSurfaceDesc& Desc() const { return m_desc; }
    // Attaches this colour buffer to the bound framebuffer target.
    void Attach(uint32_t framebuffer) {
        if (m_kind == SURFACE_RENDER_TARGET)
            g_gl.FramebufferRenderbuffer(framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderbuffer);
        else if (m_kind == SURFACE_TEXTURE)
            g_gl.FramebufferTexture2D(framebuffer, GL_COLOR_ATTACHMENT0, m_texture->FaceTarget(m_face),
                                      m_texture->EnsureGl(), (int)m_level);
    }

private:
    ~CGlSurface() override {
        MemFree(m_bits);
        if (m_texture)
            m_texture->Unref();
    }

    uint32_t m_kind;
    DxSurfaceDesc m_desc = {};
    uint8_t* m_bits = nullptr;
    uint32_t m_pitch = 0;
    uint32_t m_renderbuffer = 0;
    CGlTextureCore* m_texture = nullptr;
    uint32_t m_face = 0;
    uint32_t m_level = 0;
};

class CGlTexture final : public IDxTexture, public CGlTextureCore {
public:
    explicit CGlTexture(GlShared* shared, uint32_t pool) : CGlTextureCore(shared, pool) {}
    void Release() override { Unref(); }
    uint32_t GetType() override { return DXRTYPE_TEXTURE; }
    uint32_t GetLevelCount() override { return Levels(); }
    uint32_t SetLOD(uint32_t lod) override { return SetLod(lod); }
    uint32_t GetLOD() override { return Lod(); }
    uint32_t SetPriority(uint32_t priority) override { return CGlTextureCore::SetPriority(priority); }
    void PreLoad() override { EnsureGl(); }
    DxResult AddDirtyRect(const DxRect* rect) override { return CGlTextureCore::AddDirtyRect(rect); }
    DxResult GetLevelDesc(uint32_t level, DxSurfaceDesc* desc) override {
        return CGlTextureCore::GetLevelDesc(level, desc);
    }
    DxResult LockRect(uint32_t level, DxLockedRect* locked, const DxRect* rect, uint32_t flags) override {
        return Lock(0, level, locked, rect, flags);
    }
    DxResult UnlockRect(uint32_t level) override { return Unlock(0, level); }
    DxResult GetSurfaceLevel(uint32_t level, IDxSurface** surface) override {
        if (level >= Levels())
            return DXERR_INVALID_CALL;
        *surface = new CGlSurface(this, 0, level);
        return DX_OK;
    }
};

class CGlCubeTexture final : public IDxCubeTexture, public CGlTextureCore {
public:
    explicit CGlCubeTexture(GlShared* shared, uint32_t pool) : CGlTextureCore(shared, pool) {}
    void Release() override { Unref(); }
    uint32_t GetType() override { return DXRTYPE_CUBETEXTURE; }
    uint32_t GetLevelCount() override { return Levels(); }
    uint32_t SetLOD(uint32_t lod) override { return SetLod(lod); }
    uint32_t GetLOD() override { return Lod(); }
    uint32_t SetPriority(uint32_t priority) override { return CGlTextureCore::SetPriority(priority); }
    void PreLoad() override { EnsureGl(); }
    DxResult GetLevelDesc(uint32_t level, DxSurfaceDesc* desc) override {
        return CGlTextureCore::GetLevelDesc(level, desc);
    }
    DxResult LockRect(uint32_t face, uint32_t level, DxLockedRect* locked, const DxRect* rect,
                      uint32_t flags) override {
        return Lock(face, level, locked, rect, flags);
    }
    DxResult UnlockRect(uint32_t face, uint32_t level) override { return Unlock(face, level); }
    DxResult GetCubeMapSurface(uint32_t face, uint32_t level, IDxSurface** surface) override {
        if (face >= DXCUBEMAP_FACES || level >= Levels())
            return DXERR_INVALID_CALL;
        *surface = new CGlSurface(this, face, level);
        return DX_OK;
    }
};

CGlTextureCore* ITextureCore(IDxBaseTexture* texture) {
    if (!texture)
        return nullptr;
    if (texture->GetType() == DXRTYPE_CUBETEXTURE)
        return static_cast<CGlCubeTexture*>(static_cast<IDxCubeTexture*>(texture));
    return static_cast<CGlTexture*>(static_cast<IDxTexture*>(texture));
}

// ---------------------------------------------------------------------------
// Vertex and index buffers

// A buffer's bytes in system memory and in one GL buffer. Writes reach GL
// on unlock: a discarding lock orphans the GL storage so that draws still
// pending keep theirs, a no-overwrite lock writes without waiting for them.
class CGlBufferCore : public CGlResource {
public:
    CGlBufferCore(GlShared* shared, uint32_t pool) : CGlResource(shared, pool) {}

    DxResult Setup(uint32_t bytes, uint32_t usage, uint32_t format, uint32_t fvf) {
        if (!bytes || m_pool == DXPOOL_SYSTEMMEM)
            return DXERR_INVALID_CALL;
        m_desc = DxBufferDesc{format, usage, m_pool, bytes, fvf};
        m_bits = (uint8_t*)MEM_ALLOC(bytes);
        memset(m_bits, 0, bytes);
        return m_pool == DXPOOL_DEFAULT && !EnsureGl() ? DXERR_OUT_OF_VIDEO_MEMORY : DX_OK;
    }
    const DxBufferDesc& Desc() const { return m_desc; }
    // The extremes of count 16-bit indices from first (in range: checked).
    uint32_t HighestIndex(uint32_t first, uint32_t count) const { return IndexExtreme(first, count, true); }
    uint32_t LowestIndex(uint32_t first, uint32_t count) const { return IndexExtreme(first, count, false); }

    DxResult Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) {
        *data = nullptr;
        if (m_lockFlags != NOT_LOCKED)
            return DXERR_INVALID_CALL;
        if (!bytes && offset <= m_desc.size)
            bytes = m_desc.size - offset;
        if (!bytes || (uint64_t)offset + bytes > m_desc.size)
            return DXERR_INVALID_CALL;
        // The two hints mean something for dynamic buffers only.
        if (!(m_desc.usage & DXUSAGE_DYNAMIC))
            flags &= ~(uint32_t)(DXLOCK_DISCARD | DXLOCK_NOOVERWRITE);
        m_lockOffset = offset;
        m_lockBytes = bytes;
        m_lockFlags = flags;
        *data = m_bits + offset;
        return DX_OK;
    }

    DxResult Unlock() {
        if (m_lockFlags == NOT_LOCKED)
            return DXERR_INVALID_CALL;
        const uint32_t flags = m_lockFlags;
        m_lockFlags = NOT_LOCKED;
        if ((flags & DXLOCK_READONLY) || !m_buffer || !Live())
            return DX_OK;
        m_shared->MakeCurrent();
        g_gl.BindBuffer(GL_COPY_WRITE_BUFFER, m_buffer);
        if (flags & DXLOCK_DISCARD) {
            g_gl.BufferData(GL_COPY_WRITE_BUFFER, m_desc.size, m_bits, Hint());
        } else if (flags & DXLOCK_NOOVERWRITE) {
            void* const mapped = g_gl.MapBufferRange(GL_COPY_WRITE_BUFFER, m_lockOffset, m_lockBytes,
                                                     GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT |
                                                         GL_MAP_UNSYNCHRONIZED_BIT);
            if (mapped) {
                memcpy(mapped, m_bits + m_lockOffset, m_lockBytes);
                g_gl.UnmapBuffer(GL_COPY_WRITE_BUFFER);
            } else {
                g_gl.BufferSubData(GL_COPY_WRITE_BUFFER, m_lockOffset, m_lockBytes, m_bits + m_lockOffset);
            }
        } else {
            g_gl.BufferSubData(GL_COPY_WRITE_BUFFER, m_lockOffset, m_lockBytes, m_bits + m_lockOffset);
        }
        return g_gl.GetError() == GL_NO_ERROR ? DX_OK : DXERR_DRIVER_INTERNAL;
    }

    uint32_t EnsureGl() {
        if (m_buffer || !Live())
            return m_buffer;
        m_shared->MakeCurrent();
        g_gl.GenBuffers(1, &m_buffer);
        g_gl.BindBuffer(GL_COPY_WRITE_BUFFER, m_buffer);
        g_gl.BufferData(GL_COPY_WRITE_BUFFER, m_desc.size, m_bits, Hint());
        if (g_gl.GetError() != GL_NO_ERROR) {
            LogPrintA(2, "GL buffer of %u bytes failed", m_desc.size);
            FreeGl();
        }
        return m_buffer;
    }
    void FreeGl() override {
        if (m_buffer && Live())
            g_gl.DeleteBuffers(1, &m_buffer);
        m_buffer = 0;
    }

protected:
    ~CGlBufferCore() override { MemFree(m_bits); }

private:
    static constexpr uint32_t NOT_LOCKED = ~0u;
    uint32_t IndexExtreme(uint32_t first, uint32_t count, bool highest) const {
        uint32_t extreme = highest ? 0 : 0xFFFF;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t index = ByteLoadLe16(m_bits + (size_t)(first + i) * 2);
            extreme = highest ? (index > extreme ? index : extreme) : (index < extreme ? index : extreme);
        }
        return extreme;
    }
    uint32_t Hint() const { return (m_desc.usage & DXUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW; }

    DxBufferDesc m_desc = {};
    uint8_t* m_bits = nullptr;
    uint32_t m_buffer = 0;
    uint32_t m_lockOffset = 0;
    uint32_t m_lockBytes = 0;
    uint32_t m_lockFlags = NOT_LOCKED;
};

class CGlVertexBuffer final : public IDxVertexBuffer, public CGlBufferCore {
public:
    CGlVertexBuffer(GlShared* shared, uint32_t pool) : CGlBufferCore(shared, pool) {}
    void Release() override { Unref(); }
    void GetDesc(DxBufferDesc* desc) override { *desc = Desc(); }
    DxResult Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) override {
        return CGlBufferCore::Lock(offset, bytes, data, flags);
    }
    DxResult Unlock() override { return CGlBufferCore::Unlock(); }
};

class CGlIndexBuffer final : public IDxIndexBuffer, public CGlBufferCore {
public:
    CGlIndexBuffer(GlShared* shared, uint32_t pool) : CGlBufferCore(shared, pool) {}
    void Release() override { Unref(); }
    void GetDesc(DxBufferDesc* desc) override { *desc = Desc(); }
    DxResult Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) override {
        return CGlBufferCore::Lock(offset, bytes, data, flags);
    }
    DxResult Unlock() override { return CGlBufferCore::Unlock(); }
};

// ---------------------------------------------------------------------------
// Vertex declarations

constexpr uint32_t MAX_ELEMENTS = 16;

struct GlVertexLayout {
    DxVertexElement elements[MAX_ELEMENTS];
    uint32_t count;
};

class CGlDeclaration final : public IDxVertexDeclaration {
public:
    explicit CGlDeclaration(const GlVertexLayout& layout) : m_layout(layout) {}
    void Release() override { delete this; }
    const GlVertexLayout& Layout() const { return m_layout; }

private:
    GlVertexLayout m_layout;
};

struct GlAttribType {
    int size; // GL_BGRA for colours in B, G, R, A byte order
    uint32_t type;
    bool normalized;
    uint32_t bytes;
};

bool IAttribType(uint8_t type, GlAttribType* out) {
    static const GlAttribType TYPES[] = {
        {1, GL_FLOAT, false, 4},
        {2, GL_FLOAT, false, 8},
        {3, GL_FLOAT, false, 12},
        {4, GL_FLOAT, false, 16},
        {GL_BGRA, GL_UNSIGNED_BYTE, true, 4},
        {4, GL_UNSIGNED_BYTE, false, 4},
        {2, GL_SHORT, false, 4},
        {4, GL_SHORT, false, 8},
        {4, GL_UNSIGNED_BYTE, true, 4},
        {2, GL_SHORT, true, 4},
        {4, GL_SHORT, true, 8},
    };
    if (type >= sizeof(TYPES) / sizeof(TYPES[0]))
        return false;
    *out = TYPES[type];
    return true;
}

// Vertex inputs sit at the attribute locations that translated vertex parts
// and the fixed-function vertex part share (dxglslint.h).
constexpr uint32_t ATTRIB_COUNT = 16;
constexpr uint32_t ATTRIB_COLOR0 = (uint32_t)IDxGlslAttribLocation(DXDECLUSAGE_COLOR, 0);
constexpr uint32_t ATTRIB_COLOR1 = (uint32_t)IDxGlslAttribLocation(DXDECLUSAGE_COLOR, 1);

// Checks an element array (ended by DXDECL_END) into a layout.
bool ILayoutFromElements(const DxVertexElement elements[], GlVertexLayout* layout) {
    layout->count = 0;
    for (uint32_t i = 0;; ++i) {
        const DxVertexElement& element = elements[i];
        if (element.stream == 0xFF)
            return true;
        GlAttribType type = {};
        if (i >= MAX_ELEMENTS || element.stream >= DX_MAX_STREAMS || !IAttribType(element.type, &type) ||
            element.method != DXDECLMETHOD_DEFAULT ||
            IDxGlslAttribLocation(element.usage, element.usageIndex) < 0)
            return false;
        layout->elements[layout->count++] = element;
    }
}

// The layout of a flexible vertex format with an untransformed or a
// transformed position, or a position with one blend value: a float weight,
// or blend indices in a colour word.
bool ILayoutFromFvf(uint32_t fvf, GlVertexLayout* layout) {
    layout->count = 0;
    uint16_t offset = 0;
    const auto add = [&](uint8_t type, uint8_t usage, uint8_t index) {
        GlAttribType info = {};
        IAttribType(type, &info);
        layout->elements[layout->count++] =
            DxVertexElement{0, offset, type, DXDECLMETHOD_DEFAULT, usage, index};
        offset = (uint16_t)(offset + info.bytes);
    };
    const uint32_t position = fvf & DXFVF_POSITION_MASK;
    if (position == DXFVF_XYZ || position == DXFVF_XYZB1)
        add(DXDECLTYPE_FLOAT3, DXDECLUSAGE_POSITION, 0);
    else if (position == DXFVF_XYZRHW)
        add(DXDECLTYPE_FLOAT4, DXDECLUSAGE_POSITIONT, 0);
    else if (position)
        return false;
    if (position == DXFVF_XYZB1) {
        if (fvf & DXFVF_LASTBETA_D3DCOLOR)
            add(DXDECLTYPE_D3DCOLOR, DXDECLUSAGE_BLENDINDICES, 0);
        else
            add(DXDECLTYPE_FLOAT1, DXDECLUSAGE_BLENDWEIGHT, 0);
    }
    if (fvf & DXFVF_NORMAL)
        add(DXDECLTYPE_FLOAT3, DXDECLUSAGE_NORMAL, 0);
    if (fvf & DXFVF_PSIZE)
        add(DXDECLTYPE_FLOAT1, DXDECLUSAGE_PSIZE, 0);
    if (fvf & DXFVF_DIFFUSE)
        add(DXDECLTYPE_D3DCOLOR, DXDECLUSAGE_COLOR, 0);
    if (fvf & DXFVF_SPECULAR)
        add(DXDECLTYPE_D3DCOLOR, DXDECLUSAGE_COLOR, 1);
    const uint32_t sets = (fvf & DXFVF_TEXCOUNT_MASK) >> DXFVF_TEXCOUNT_SHIFT;
    if (sets > 8)
        return false;
    static const uint8_t SIZE_TYPES[4] = {DXDECLTYPE_FLOAT2, DXDECLTYPE_FLOAT3, DXDECLTYPE_FLOAT4,
                                          DXDECLTYPE_FLOAT1};
    for (uint32_t set = 0; set < sets; ++set)
        add(SIZE_TYPES[(fvf >> (16 + set * 2)) & 3], DXDECLUSAGE_TEXCOORD, (uint8_t)set);
    return true;
}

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

// ---------------------------------------------------------------------------
// Shader objects: a reference to their stream's shared translation, given
// back when the object goes (or its device does).

template <class TInterface>
class CGlShader final : public TInterface, public CGlResource {
public:
    CGlShader(GlShared* shared, CGlPrograms* programs, GlTranslation* translation)
        : CGlResource(shared, DXPOOL_SYSTEMMEM), m_programs(programs), m_translation(translation) {}
    void Release() override { Unref(); }
    void FreeGl() override {
        if (m_translation && Live()) {
            m_shared->MakeCurrent();
            m_programs->Unref(m_translation);
        }
        m_translation = nullptr;
    }
    GlTranslation* Translation() const { return m_translation; }

private:
    CGlPrograms* m_programs;
    GlTranslation* m_translation;
};

using CGlPixelShader = CGlShader<IDxPixelShader>;
using CGlVertexShader = CGlShader<IDxVertexShader>;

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
        g_gl.GenRenderbuffers(1, &m_color);
        g_gl.BindRenderbuffer(GL_RENDERBUFFER, m_color);
        const uint32_t colorFormat = m_params.format == DXFMT_R5G6B5 ? GL_RGB565 : GL_RGBA8;
        g_gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, colorFormat, (int)m_params.width,
                                            (int)m_params.height);
        g_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_color);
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
        g_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
        g_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The back buffer's top row is its row 0; the window's is its last.
        m_glState.OpenColorMask(); // copies are whole whatever the draws write
        g_gl.BlitFramebuffer(0, 0, (int)m_params.width, (int)m_params.height, 0, height, width, 0,
                             GL_COLOR_BUFFER_BIT, GL_NEAREST);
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
        if (!elements || !ILayoutFromElements(elements, &layout))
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
        CGlTextureCore* const core = ITextureCore(texture);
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
        return ILayoutFromFvf(fvf, &m_layout) ? DX_OK : DXERR_INVALID_CALL;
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
            IAttribType(element.type, &type);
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

    bool SetupDrawing() {
        if (m_vertexArray)
            return true;
        if (!m_programs.Setup()) {
            LogPrintA(2, "GL drawing programs failed");
            return false;
        }
        g_gl.GenVertexArrays(1, &m_vertexArray);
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
            IAttribType(element.type, &type);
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
        if (m_depth)
            g_gl.DeleteRenderbuffers(1, &m_depth);
        m_fbo = m_color = m_depth = 0;
    }

    GlShared m_shared;
    SDL_Window* m_window;
    SDL_GLContext m_context;
    DxPresentParams m_params = {};
    uint32_t m_fbo = 0;
    uint32_t m_color = 0;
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

const GlTexFormat* IGlTexFormat(uint32_t format) {
    for (const GlTexFormat& row : GL_TEX_FORMATS) {
        if (row.format == format)
            return &row;
    }
    return nullptr;
}

IDxDevice* IGlDeviceCreate(SDL_Window* window, void* context, const DxPresentParams& params) {
    CGlDevice* const created = new CGlDevice(window, (SDL_GLContext)context);
    if (created->Setup(params))
        return created;
    created->Release();
    return nullptr;
}

void IDxBindGlLoseDeviceForTest(IDxDevice* device) {
    static_cast<CGlDevice*>(device)->Lose();
}

void IDxBindGlDecodeDxtForTest(bool decode) {
    s_decodeDxt = decode;
}

GlProgramStats IDxBindGlProgramStatsForTest(IDxDevice* device) {
    return static_cast<CGlDevice*>(device)->ProgramStats();
}

uint32_t IDxBindGlStateCallsForTest(IDxDevice* device) {
    return static_cast<CGlDevice*>(device)->StateCalls();
}
