// The resources of a GL device: textures with a system-memory copy of their
// levels (managed ones give up and retake their GL storage), surfaces of
// texture levels and renderbuffers of their own, and vertex and index
// buffers whose writes reach GL on unlock.

#include "engine/gr/dx9/dxbindglresint.h"
#include "engine/gr/dx9/dxint.h"
#include "engine/gr/img/imgdxt.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"

#include <SDL.h>
#include <cstring>

namespace {

bool s_decodeDxt; // tests: decode DXT in the binding even where GL takes it

// A format not listed counts as 4 bytes. The constructor of a system surface and LockRect both
// size texels through here, so pitch and offsets agree.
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

// Used for table rows whose swizzle is left empty. EnsureGl tells an empty one by a zero fourth
// entry, so a row with a swizzle of its own must not give alpha as GL_ZERO, which is 0.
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

// Decodes a level of DXT blocks into ARGB 8888 rows of width texels.
void IDecodeDxt(uint32_t format, const uint8_t* blocks, uint32_t width, uint32_t height, uint32_t* out) {
    // Whatever is neither DXT1 nor DXT3 is decoded as DXT5, so callers must pass block formats
    // alone.
    const uint32_t alphaEnc = format == DXFMT_DXT1   ? IMG_DXT_ALPHA_ONE_BIT
                              : format == DXFMT_DXT3 ? IMG_DXT_ALPHA_EXPLICIT
                                                     : IMG_DXT_ALPHA_INTERPOLATED;
    const uint32_t wordCount = format == DXFMT_DXT1 ? 2 : 4;
    // Block counts round up, since a partly covered block is still stored whole: a 6 x 2 level has
    // one row of two blocks.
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
            // Texels of a block that hang over the level's edge are dropped. A 2 x 1 level still
            // decodes 16 texels but writes two, which is all that out has room for.
            for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y) {
                for (uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x)
                    out[(size_t)(by * 4 + y) * width + bx * 4 + x] = pixels[y * 4 + x];
            }
        }
    }
}

// Counts the bits of the larger side, which is the length of the chain down to 1 x 1: 256 x 64
// gives 320 when or'ed, 320 >> 8 is 1 and 320 >> 9 is 0, so 9 levels. Two zero sides give 1.
uint32_t IMipCount(uint32_t width, uint32_t height) {
    uint32_t count = 1;
    while ((width | height) >> count)
        ++count;
    return count;
}

// A rectangle inside width x height; for blocks, on the 4 x 4 grid (or the
// level's edge).
bool IRectFits(const DxRect& rect, uint32_t width, uint32_t height, bool blocks) {
    // The signs are checked before the casts to unsigned, and empty or inverted rectangles are
    // refused along with those that reach outside.
    if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom ||
        (uint32_t)rect.right > width || (uint32_t)rect.bottom > height)
        return false;
    if (!blocks)
        return true;
    // The edge counts as on the grid because the last block may be partial: in a level 6 texels
    // wide, 4 and 6 pass as the right side and 5 does not.
    const auto onGrid = [](int32_t value, uint32_t edge) {
        return value % 4 == 0 || (uint32_t)value == edge;
    };
    return onGrid(rect.left, width) && onGrid(rect.top, height) && onGrid(rect.right, width) &&
           onGrid(rect.bottom, height);
}

// These kinds own a GL object, so the constructor puts them on the device's resource list; the
// other kinds pass a null device and stay off it.
bool IIsRenderbufferKind(uint32_t kind) {
    return kind == SURFACE_RENDER_TARGET || kind == SURFACE_DEPTH_BUFFER;
}

} // namespace

// GL calls act on whichever context is current on the thread, so the methods here call this before
// they create, fill or delete objects.
void GlShared::MakeCurrent() const {
    SDL_GL_MakeCurrent(window, (SDL_GLContext)context);
}

// Pushes the resource at the head of the device's doubly linked list, which lets the destructor
// unlink it without a search. With a null device it joins no list.
CGlResource::CGlResource(GlShared* shared, uint32_t pool) : m_shared(shared), m_pool(pool) {
    if (!shared)
        return;
    m_next = shared->resources;
    if (m_next)
        m_next->m_prev = this;
    shared->resources = this;
}

// The last reference frees the GL object before the delete, because a virtual FreeGl called from
// the base destructor would no longer reach the derived class. The FreeGl methods don't switch
// contexts themselves, so that happens here first.
void CGlResource::Unref() {
    ASSERT(m_refs > 0);
    if (--m_refs)
        return;
    if (Live())
        m_shared->MakeCurrent();
    FreeGl();
    delete this;
}

CGlResource::~CGlResource() {
    if (!m_shared)
        return;
    // Without a predecessor this resource is the head, so the list's own pointer has to move on to
    // the next one.
    if (m_prev)
        m_prev->m_next = m_next;
    else
        m_shared->resources = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
}

// ---------------------------------------------------------------------------
// Textures

const GlTexFormat* IGlTexFormat(uint32_t format) {
    for (const GlTexFormat& row : GL_TEX_FORMATS) {
        if (row.format == format)
            return &row;
    }
    // Callers must handle null: texture Setup refuses the format, while a render target surface
    // falls back to GL_RGBA8.
    return nullptr;
}

// Checks the request, lays out the system copy and, for the default pool, makes the GL texture at
// once so that a shortage is reported here. A managed texture gets its storage at the first
// EnsureGl.
DxResult CGlTextureCore::Setup(uint32_t type, uint32_t width, uint32_t height, uint32_t levels,
                               uint32_t usage, uint32_t format) {
    m_info = IGlTexFormat(format);
    const uint32_t chain = IMipCount(width, height);
    // A level count of 0 is allowed and means the whole chain. With sides up to 16384 the chain
    // has at most 15 levels, so the lock masks need no more than 15 bits per face.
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
    // Settled once per texture, since it decides the storage format: a decoded texture is GL_RGBA8
    // in GL while its system copy stays in blocks.
    m_decode = m_info->blocks && (!g_glInfo.s3tc || s_decodeDxt);
    size_t bytes = 0;
    // Offsets are relative to the start of a face and the levels lie back to back. A full 4 x 4
    // chain of A8R8G8B8 takes 64, 16 and 4 bytes, so the offsets are 0, 64 and 80 and m_faceBytes
    // is 84.
    for (uint32_t level = 0; level < m_levels; ++level) {
        m_offsets[level] = bytes;
        bytes += (size_t)Pitch(level) * Rows(level);
    }
    m_faceBytes = bytes;
    // A render target is drawn by GL and keeps no system copy. Its null m_bits makes Lock refuse
    // it, AddDirtyRect do nothing and Allocate pass no data.
    if (!target) {
        m_bits = (uint8_t*)MEM_ALLOC(bytes * m_faces);
        memset(m_bits, 0, bytes * m_faces);
    }
    return m_pool == DXPOOL_DEFAULT && !EnsureGl() ? DXERR_OUT_OF_VIDEO_MEMORY : DX_OK;
}

// The target for binding and parameters, which for a cube covers the whole texture; image calls
// need FaceTarget instead.
uint32_t CGlTextureCore::GlTarget() const {
    return m_type == DXRTYPE_CUBETEXTURE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
}

// GL numbers the six face targets in a row as +X, -X, +Y, -Y, +Z, -Z, so face 3 becomes the
// negative Y target.
uint32_t CGlTextureCore::FaceTarget(uint32_t face) const {
    return m_type == DXRTYPE_CUBETEXTURE ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
}

// Takes effect for managed textures alone and clamps to the smallest level: with 5 levels, a
// request for 9 stores 4. The former value is returned either way.
uint32_t CGlTextureCore::SetLod(uint32_t lod) {
    const uint32_t old = m_lod;
    if (m_pool == DXPOOL_MANAGED)
        m_lod = lod < m_levels ? lod : m_levels - 1;
    return old;
}

uint32_t CGlTextureCore::SetPriority(uint32_t priority) {
    const uint32_t old = m_priority;
    if (m_pool == DXPOOL_MANAGED)
        m_priority = priority;
    return old;
}

// Sends the area to GL at once instead of recording it for later. The rectangle is in texels of
// level 0, and no level may be locked meanwhile.
DxResult CGlTextureCore::AddDirtyRect(const DxRect* rect) {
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
        // The near sides round down and the far sides up, so each texel the area touches is
        // covered: columns 3 to 5 become 1 to 3 on level 1 and 0 to 2 on level 2.
        DxRect scaled = {area.left / scale, area.top / scale, (area.right + scale - 1) / scale,
                         (area.bottom + scale - 1) / scale};
        // Rounding up can pass the edge when a size is odd: a right side of 5 in a texture 5 wide
        // gives 3 on level 1, which is only 2 wide.
        scaled.right = scaled.right > (int32_t)Width(level) ? (int32_t)Width(level) : scaled.right;
        scaled.bottom = scaled.bottom > (int32_t)Height(level) ? (int32_t)Height(level) : scaled.bottom;
        Upload(0, level, scaled);
    }
    return g_gl.GetError() == GL_NO_ERROR ? DX_OK : DXERR_DRIVER_INTERNAL;
}

DxResult CGlTextureCore::GetLevelDesc(uint32_t level, DxSurfaceDesc* desc) const {
    if (level >= m_levels)
        return DXERR_INVALID_CALL;
    *desc = DxSurfaceDesc{m_info->format, 0, 0, Width(level), Height(level), m_usage, m_pool};
    return DX_OK;
}

// Hands out a pointer into the system copy and notes the area and flags for Unlock; GL isn't
// touched until then. On failure locked is left as it was.
DxResult CGlTextureCore::Lock(uint32_t face, uint32_t level, DxLockedRect* locked, const DxRect* rect,
                              uint32_t flags) {
    // Only managed and dynamic textures have memory the driver may
    // touch; a level is locked once at a time.
    if (face >= m_faces || level >= m_levels || !m_bits || IsLocked(face, level) ||
        (m_pool == DXPOOL_DEFAULT && !(m_usage & DXUSAGE_DYNAMIC)))
        return DXERR_INVALID_CALL;
    const DxRect whole = {0, 0, (int32_t)Width(level), (int32_t)Height(level)};
    const DxRect area = rect ? *rect : whole;
    if (!IRectFits(area, Width(level), Height(level), m_info->blocks))
        return DXERR_INVALID_CALL;
    // Rectangles are in texels but the copy of a block format is addressed in blocks. In a DXT1
    // level 16 wide the pitch is 32, so left 8, top 4 lies at 1 * 32 + 2 * 8 = 48 bytes.
    const uint32_t grid = m_info->blocks ? 4 : 1;
    locked->pitch = (int32_t)Pitch(level);
    locked->bits = LevelBits(face, level) + (size_t)(area.top / grid) * Pitch(level) +
                   (size_t)(area.left / grid) * m_info->bytes;
    m_locked[face] |= 1u << level;
    m_lockRect[face][level] = area;
    m_lockFlags[face][level] = flags;
    return DX_OK;
}

DxResult CGlTextureCore::Unlock(uint32_t face, uint32_t level) {
    if (face >= m_faces || level >= m_levels || !IsLocked(face, level))
        return DXERR_INVALID_CALL;
    // Cleared before the early return below, so the level is free again even when nothing is
    // uploaded or the upload fails.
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

// Returns the GL name, making and filling the texture first if there is none. Since the levels
// come from the system copy, a managed texture returns with its contents after FreeGl. The result
// is 0 when the device isn't live or GL fails, and a later call tries again.
uint32_t CGlTextureCore::EnsureGl() {
    if (m_texture || !Live())
        return m_texture;
    m_shared->MakeCurrent();
    g_gl.GenTextures(1, &m_texture);
    const uint32_t target = GlTarget();
    g_gl.BindTexture(target, m_texture);
    g_gl.TexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // GL's default maximum is far above any real chain, and a texture that stops short of 1 x 1
    // would then count as incomplete and not sample properly.
    g_gl.TexParameteri(target, GL_TEXTURE_MAX_LEVEL, (int)m_levels - 1);
    g_gl.TexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, m_info->swizzle[3] ? m_info->swizzle : SWIZZLE_SAME);
    for (uint32_t face = 0; face < m_faces; ++face) {
        for (uint32_t level = 0; level < m_levels; ++level)
            Allocate(face, level);
    }
    // One check covers all faces and levels. FreeGl zeroes m_texture, so the return below reports
    // the failure and no half-made texture stays behind.
    if (g_gl.GetError() != GL_NO_ERROR) {
        LogPrintA(2, "GL texture %u x %u (format %u) failed", m_width, m_height, m_info->format);
        FreeGl();
    }
    return m_texture;
}

// The caller makes the context current. The name is forgotten even when the device isn't live, so
// that EnsureGl starts afresh; the system copy stays.
void CGlTextureCore::FreeGl() {
    if (m_texture && Live())
        g_gl.DeleteTextures(1, &m_texture);
    m_texture = 0;
}

CGlTextureCore::~CGlTextureCore() {
    MemFree(m_bits);
}

void CGlTextureCore::Allocate(uint32_t face, uint32_t level) {
    const uint32_t target = FaceTarget(face);
    const int width = (int)Width(level);
    const int height = (int)Height(level);
    // With null data GL only reserves the storage and its contents are undefined, which is the
    // case for render targets.
    const uint8_t* const bits = m_bits ? LevelBits(face, level) : nullptr;
    // Rows in the copy are packed without padding. Three R5G6B5 texels take 6 bytes, where GL's
    // default alignment of 4 would step 8 and skew the rows.
    g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (m_decode) {
        // Reserved empty because UploadDecoded replaces texels in existing storage. The system
        // copy it reads is there: block formats aren't marked renderable, so none of these is a
        // render target.
        g_gl.TexImage2D(target, (int)level, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        UploadDecoded(face, level);
    } else if (m_info->blocks) {
        g_gl.CompressedTexImage2D(target, (int)level, m_info->internal, width, height, 0,
                                  (int)(Pitch(level) * Rows(level)), bits);
    } else {
        g_gl.TexImage2D(target, (int)level, (int)m_info->internal, width, height, 0, m_info->glFormat,
                        m_info->glType, bits);
    }
}

// Expects the context to be current and the texture bound. The rectangle matters for plain formats
// alone; block formats, decoded or not, send the whole level.
void CGlTextureCore::Upload(uint32_t face, uint32_t level, const DxRect& rect) {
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
        // The source rows are as long as the level, not the rectangle, so GL has to be told how
        // far apart they start.
        g_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, (int)Width(level));
        const uint8_t* const first =
            LevelBits(face, level) + (size_t)rect.top * Pitch(level) + (size_t)rect.left * m_info->bytes;
        g_gl.TexSubImage2D(target, (int)level, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, m_info->glFormat, m_info->glType, first);
        // UploadDecoded sets the alignment but not the row length, so a leftover value would make
        // it read its rows wrongly.
        g_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
}

// Decodes the level into a temporary buffer whose ARGB words lie in memory as B, G, R, A bytes,
// the order named in the upload. The storage must exist already, and the buffer can go at once
// because GL has copied the data when the call returns.
void CGlTextureCore::UploadDecoded(uint32_t face, uint32_t level) {
    const uint32_t width = Width(level);
    const uint32_t height = Height(level);
    uint32_t* const texels = (uint32_t*)MEM_ALLOC((size_t)width * height * 4);
    IDecodeDxt(m_info->format, LevelBits(face, level), width, height, texels);
    g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g_gl.TexSubImage2D(FaceTarget(face), (int)level, 0, 0, (int)width, (int)height, GL_BGRA, GL_UNSIGNED_BYTE,
                       texels);
    MemFree(texels);
}

// Steps down through the interface that GetType reports, since static_cast can then adjust the
// pointer for the base classes. It holds only for textures this binding made.
CGlTextureCore* IGlTextureCore(IDxBaseTexture* texture) {
    if (!texture)
        return nullptr;
    if (texture->GetType() == DXRTYPE_CUBETEXTURE)
        return static_cast<CGlCubeTexture*>(static_cast<IDxCubeTexture*>(texture));
    return static_cast<CGlTexture*>(static_cast<IDxTexture*>(texture));
}

// Setup reads the switch, so it affects textures set up afterwards; those that exist keep their
// way of uploading.
void IDxBindGlDecodeDxtForTest(bool decode) {
    s_decodeDxt = decode;
}

// ---------------------------------------------------------------------------
// Surfaces

CGlSurface::CGlSurface(GlShared* shared, uint32_t kind, const DxSurfaceDesc& desc)
    : CGlResource(IIsRenderbufferKind(kind) ? shared : nullptr,
                  IIsRenderbufferKind(kind) ? DXPOOL_DEFAULT : DXPOOL_SYSTEMMEM),
      m_kind(kind), m_desc(desc) {
    // The description reports the pool given to the base class, whatever pool the caller wrote in
    // it.
    m_desc.pool = Pool();
    if (kind == SURFACE_SYSTEM) {
        m_pitch = desc.width * IBytesPerPixel(desc.format);
        // The extra byte keeps the request above zero even when a side is 0.
        m_bits = (uint8_t*)MEM_ALLOC((size_t)m_pitch * desc.height + 1);
        memset(m_bits, 0, (size_t)m_pitch * desc.height);
    }
    if (kind == SURFACE_RENDER_TARGET) {
        m_shared->MakeCurrent();
        g_gl.GenRenderbuffers(1, &m_renderbuffer);
        g_gl.BindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer);
        const GlTexFormat* const info = IGlTexFormat(desc.format);
        // Zero samples means plain storage without multisampling.
        g_gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, 0, info ? info->internal : GL_RGBA8,
                                            (int)desc.width, (int)desc.height);
    }
    if (kind == SURFACE_DEPTH_BUFFER) {
        m_shared->MakeCurrent();
        g_gl.GenRenderbuffers(1, &m_renderbuffer);
        g_gl.BindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer);
        // Formats other than D24S8 get a 16-bit depth buffer with no stencil.
        g_gl.RenderbufferStorageMultisample(
            GL_RENDERBUFFER, 0, desc.format == DXFMT_D24S8 ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT16,
            (int)desc.width, (int)desc.height);
    }
}

// A view of one texture level with no GL object of its own. Its reference keeps the texture alive
// until the destructor gives it back. The caller checks face and level, as the result of
// GetLevelDesc isn't looked at here.
CGlSurface::CGlSurface(CGlTextureCore* texture, uint32_t face, uint32_t level)
    : CGlResource(nullptr, DXPOOL_SYSTEMMEM), m_kind(SURFACE_TEXTURE), m_texture(texture), m_face(face),
      m_level(level) {
    texture->AddRef();
    texture->GetLevelDesc(level, &m_desc);
}

// A level locked through its surface counts as locked in the texture too, since both share the
// texture's lock state. A system surface keeps no such state and ignores the flags; a renderbuffer
// has no memory to lock and is refused.
DxResult CGlSurface::LockRect(DxLockedRect* locked, const DxRect* rect, uint32_t flags) {
    if (m_texture)
        return m_texture->Lock(m_face, m_level, locked, rect, flags);
    if (!m_bits)
        return DXERR_INVALID_CALL;
    const DxRect area = rect ? *rect : DxRect{0, 0, (int32_t)m_desc.width, (int32_t)m_desc.height};
    if (!IRectFits(area, m_desc.width, m_desc.height, false))
        return DXERR_INVALID_CALL;
    locked->pitch = (int32_t)m_pitch;
    locked->bits = m_bits + (size_t)area.top * m_pitch + (size_t)area.left * IBytesPerPixel(m_desc.format);
    return DX_OK;
}

void CGlSurface::UnlockRect() {
    if (m_texture)
        m_texture->Unlock(m_face, m_level);
}

// As with textures, the caller makes the context current. The constructor is what creates the
// renderbuffer, and Attach doesn't make a new one.
void CGlSurface::FreeGl() {
    if (m_renderbuffer && Live())
        g_gl.DeleteRenderbuffers(1, &m_renderbuffer);
    m_renderbuffer = 0;
}

// The argument goes to GL as the target, so it names a binding point such as GL_DRAW_FRAMEBUFFER
// and not a framebuffer object. Depth and system surfaces attach nothing.
void CGlSurface::Attach(uint32_t framebuffer) {
    if (m_kind == SURFACE_RENDER_TARGET)
        g_gl.FramebufferRenderbuffer(framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderbuffer);
    else if (m_kind == SURFACE_TEXTURE)
        g_gl.FramebufferTexture2D(framebuffer, GL_COLOR_ATTACHMENT0, m_texture->FaceTarget(m_face),
                                  m_texture->EnsureGl(), (int)m_level);
}

CGlSurface::~CGlSurface() {
    MemFree(m_bits);
    // This may be the last reference, in which case the texture and its GL storage go as well.
    if (m_texture)
        m_texture->Unref();
}

// Makes a new surface object on each call, so two calls for one level give two objects over the
// same memory and lock state.
DxResult CGlTexture::GetSurfaceLevel(uint32_t level, IDxSurface** surface) {
    if (level >= Levels())
        return DXERR_INVALID_CALL;
    *surface = new CGlSurface(this, 0, level);
    return DX_OK;
}

DxResult CGlCubeTexture::GetCubeMapSurface(uint32_t face, uint32_t level, IDxSurface** surface) {
    if (face >= DXCUBEMAP_FACES || level >= Levels())
        return DXERR_INVALID_CALL;
    *surface = new CGlSurface(this, face, level);
    return DX_OK;
}

// ---------------------------------------------------------------------------
// Vertex and index buffers

DxResult CGlBufferCore::Setup(uint32_t bytes, uint32_t usage, uint32_t format, uint32_t fvf) {
    // An empty buffer is refused, and so is the system pool.
    if (!bytes || m_pool == DXPOOL_SYSTEMMEM)
        return DXERR_INVALID_CALL;
    m_desc = DxBufferDesc{format, usage, m_pool, bytes, fvf};
    // Unlike textures, buffers of both usages keep a system copy: locks write to it, EnsureGl
    // fills GL from it and IndexExtreme reads it.
    m_bits = (uint8_t*)MEM_ALLOC(bytes);
    memset(m_bits, 0, bytes);
    return m_pool == DXPOOL_DEFAULT && !EnsureGl() ? DXERR_OUT_OF_VIDEO_MEMORY : DX_OK;
}

DxResult CGlBufferCore::Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) {
    *data = nullptr;
    // One lock covers the whole buffer, so a second is refused even for a range that doesn't
    // overlap.
    if (m_lockFlags != NOT_LOCKED)
        return DXERR_INVALID_CALL;
    // Zero bytes means up to the end: offset 40 in a buffer of 100 gives 60. An offset of exactly
    // 100 leaves 0, which the next check refuses.
    if (!bytes && offset <= m_desc.size)
        bytes = m_desc.size - offset;
    // Added in 64 bits, since 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass.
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

DxResult CGlBufferCore::Unlock() {
    if (m_lockFlags == NOT_LOCKED)
        return DXERR_INVALID_CALL;
    const uint32_t flags = m_lockFlags;
    // Released before anything can return, so the buffer can be locked again whatever GL does.
    m_lockFlags = NOT_LOCKED;
    if ((flags & DXLOCK_READONLY) || !m_buffer || !Live())
        return DX_OK;
    m_shared->MakeCurrent();
    // The copy target is used because it is no part of the drawing state; binding an index buffer
    // to its usual target would change the current vertex array.
    g_gl.BindBuffer(GL_COPY_WRITE_BUFFER, m_buffer);
    if (flags & DXLOCK_DISCARD) {
        // Gives the buffer new storage, so draws still using the old contents needn't be waited
        // for. The whole copy is sent, not just the locked range, because the rest would be lost
        // with the old storage.
        g_gl.BufferData(GL_COPY_WRITE_BUFFER, m_desc.size, m_bits, Hint());
    } else if (flags & DXLOCK_NOOVERWRITE) {
        // Unsynchronized mapping skips the wait for earlier draws and relies on the caller's
        // promise not to touch data they use. Invalidating the range is fine as all of it is
        // written.
        void* const mapped =
            g_gl.MapBufferRange(GL_COPY_WRITE_BUFFER, m_lockOffset, m_lockBytes,
                                GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
        if (mapped) {
            memcpy(mapped, m_bits + m_lockOffset, m_lockBytes);
            g_gl.UnmapBuffer(GL_COPY_WRITE_BUFFER);
        } else {
            g_gl.BufferSubData(GL_COPY_WRITE_BUFFER, m_lockOffset, m_lockBytes, m_bits + m_lockOffset);
        }
    } else {
        // Without a hint the update keeps its place after earlier draws, which still see the old
        // bytes.
        g_gl.BufferSubData(GL_COPY_WRITE_BUFFER, m_lockOffset, m_lockBytes, m_bits + m_lockOffset);
    }
    return g_gl.GetError() == GL_NO_ERROR ? DX_OK : DXERR_DRIVER_INTERNAL;
}

// Makes and fills the buffer on first need, under the same rules as the texture's EnsureGl: 0
// means not live or failed.
uint32_t CGlBufferCore::EnsureGl() {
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

void CGlBufferCore::FreeGl() {
    if (m_buffer && Live())
        g_gl.DeleteBuffers(1, &m_buffer);
    m_buffer = 0;
}

CGlBufferCore::~CGlBufferCore() {
    MemFree(m_bits);
}

// Scans 16-bit indices in the system copy, with first counted in indices and not bytes. For 7, 3,
// 9 it gives 9 or 3. An empty range gives the starting value, 0 for highest and 0xFFFF for lowest.
// The caller keeps the range inside the buffer.
uint32_t CGlBufferCore::IndexExtreme(uint32_t first, uint32_t count, bool highest) const {
    uint32_t extreme = highest ? 0 : 0xFFFF;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = ByteLoadLe16(m_bits + (size_t)(first + i) * 2);
        extreme = highest ? (index > extreme ? index : extreme) : (index < extreme ? index : extreme);
    }
    return extreme;
}

uint32_t CGlBufferCore::Hint() const {
    return (m_desc.usage & DXUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
}

// ---------------------------------------------------------------------------
// Vertex declarations

bool IGlAttribType(uint8_t type, GlAttribType* out) {
    // Indexed by the declaration type's number, so the order of rows is fixed. A row holds
    // components, GL type, whether it is normalized, and bytes. GL_BGRA stands in for the
    // component count of a colour, which makes GL swap red and blue and requires normalized
    // unsigned bytes.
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

// Checks an element array (ended by DXDECL_END) into a layout.
bool IGlLayoutFromElements(const DxVertexElement elements[], GlVertexLayout* layout) {
    layout->count = 0;
    for (uint32_t i = 0;; ++i) {
        const DxVertexElement& element = elements[i];
        // The end mark is looked for before the limit, so a full set of GL_MAX_ELEMENTS elements
        // still passes. On failure the layout keeps the elements accepted so far.
        if (element.stream == 0xFF)
            return true;
        GlAttribType type = {};
        if (i >= GL_MAX_ELEMENTS || element.stream >= DX_MAX_STREAMS || !IGlAttribType(element.type, &type) ||
            element.method != DXDECLMETHOD_DEFAULT ||
            IDxGlslAttribLocation(element.usage, element.usageIndex) < 0)
            return false;
        layout->elements[layout->count++] = element;
    }
}

// The layout of a flexible vertex format with an untransformed or a
// transformed position, or a position with one blend value: a float weight,
// or blend indices in a colour word.
bool IGlLayoutFromFvf(uint32_t fvf, GlVertexLayout* layout) {
    layout->count = 0;
    uint16_t offset = 0;
    // Appends to stream 0 right behind the previous element, so the calls below must follow the
    // order of fields in the vertex. Position, diffuse and one 2-float texture coordinate land at
    // 0, 12 and 16, for 24 bytes in all.
    const auto add = [&](uint8_t type, uint8_t usage, uint8_t index) {
        GlAttribType info = {};
        IGlAttribType(type, &info);
        layout->elements[layout->count++] =
            DxVertexElement{0, offset, type, DXDECLMETHOD_DEFAULT, usage, index};
        offset = (uint16_t)(offset + info.bytes);
    };
    // No position at all is accepted and adds nothing; position kinds other than the three named
    // are refused.
    const uint32_t position = fvf & DXFVF_POSITION_MASK;
    if (position == DXFVF_XYZ || position == DXFVF_XYZB1)
        add(DXDECLTYPE_FLOAT3, DXDECLUSAGE_POSITION, 0);
    else if (position == DXFVF_XYZRHW)
        add(DXDECLTYPE_FLOAT4, DXDECLUSAGE_POSITIONT, 0);
    else if (position)
        return false;
    // Either way the value takes the 4 bytes after the position, so what follows starts at 16.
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
    // Each set has a 2-bit size code from bit 16 up, and the codes don't run in order of size: 0
    // is two floats, 1 three, 2 four and 3 one. Set 1 is read from bits 18 and 19, so a 1 there
    // gives it three floats.
    static const uint8_t SIZE_TYPES[4] = {DXDECLTYPE_FLOAT2, DXDECLTYPE_FLOAT3, DXDECLTYPE_FLOAT4,
                                          DXDECLTYPE_FLOAT1};
    for (uint32_t set = 0; set < sets; ++set)
        add(SIZE_TYPES[(fvf >> (16 + set * 2)) & 3], DXDECLUSAGE_TEXCOORD, (uint8_t)set);
    return true;
}
