// Driver textures: the device's copies of the graphics layer's textures,
// made on demand from the layer's data, kept in use order, trimmed to the
// video-memory budget by their detail level, refreshed by rectangle and
// rebuilt after a reset; render targets and their read-back surfaces.

#include "engine/gr/dx9/dxint.h"
#include "engine/gr/img/imgfmt.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The Direct3D format of each GR_FORMAT_ value, DXFMT_UNKNOWN for none.
constexpr uint32_t DX_TEXTURE_FORMATS[GR_FORMATS] = {
    DXFMT_A8R8G8B8, // ARGB 8888
    DXFMT_X8R8G8B8, // XRGB 8888
    DXFMT_A4R4G4B4, // ARGB 4444
    DXFMT_A1R5G5B5, // ARGB 1555
    DXFMT_R8G8B8,   // RGB 888
    DXFMT_R5G6B5,   // RGB 565
    DXFMT_X1R5G5B5, // RGB 555
    DXFMT_R32F,     // R 32F
    DXFMT_A8L8,     // AL 88
    DXFMT_A4L4,     // AL 44
    DXFMT_UNKNOWN,  // AL 8
    DXFMT_L8,       // L 8
    DXFMT_A8,       // A 8
    DXFMT_UNKNOWN,  // P 8
    DXFMT_V8U8,     // VU 88
    DXFMT_DXT1,     // DXT1
    DXFMT_DXT2,     // DXT2
    DXFMT_DXT3,     // DXT3
    DXFMT_DXT4,     // DXT4
    DXFMT_DXT5,     // DXT5
    DXFMT_UNKNOWN,  // DXTA
    DXFMT_DXT5,     // DXTL
    DXFMT_DXT5,     // DXTN
};

// Formats with an alpha channel, for the render-target survey.
constexpr uint32_t DX_ALPHA_FORMATS =
    (1u << GR_FORMAT_ARGB8888) | (1u << GR_FORMAT_ARGB4444) | (1u << GR_FORMAT_ARGB1555) |
    (1u << GR_FORMAT_AL88) | (1u << GR_FORMAT_AL44) | (1u << GR_FORMAT_A8) | (0x1Fu << GR_FORMAT_DXT1);

// Render-target survey results in devCaps.
constexpr uint32_t DXDEVCAPS_RT_TEXTURES = 0x80000;
constexpr uint32_t DXDEVCAPS_RT_ALPHA = 0x100000;

// Equal to DDI_INVALID_ID by design: in IDxTextureBind an empty sampler compares equal to an
// invalid id and is passed over.
constexpr uint32_t NO_BINDING = DDI_INVALID_ID;
// Sizes the per-level arrays of UpdateRect, so the constructor cuts m_levels to this.
constexpr uint32_t MAX_LEVELS = 16;
// The restore step waits this many frames after the last trim.
constexpr uint32_t RESTORE_QUIET_FRAMES = 601;
// ... and keeps this much of the budget free.
constexpr int64_t RESTORE_SPARE_BYTES = 0x100000;
// Limits the textures coarsened in one call of the trim step, so a large overrun is worked off
// over several calls.
constexpr uint32_t TRIM_MAX_CHANGES = 4;

// The placeholder of a texture without a usable format: 4 x 4 checks of
// magenta and black in A4R4G4B4.
constexpr uint32_t PLACEHOLDER_EDGE = 4;
// In A4R4G4B4 the top four bits are alpha: 0xFF0F is alpha 15, red 15, green 0, blue 15, and
// 0xF000 is opaque black.
constexpr uint16_t PLACEHOLDER_TEXELS[2] = {0xFF0F, 0xF000};

// The trim step's scratch list; freed at program exit.
TArray<DxTexture*> s_trimList;

// Turns a failed result into an assertion with the code in its text. The result is not handed
// back, so a caller that must act on a failure tests DxFailed itself. The text needs at most 37
// bytes with its terminator.
void ICheckResult(DxResult result, const char file[], int line) {
    if (!DxFailed(result))
        return;
    char text[64];
    snprintf(text, sizeof(text), "!FAILED(result), result = 0x%x", (uint32_t)result);
    ErrAssertFailed(text, file, line);
}
// A macro, so that __FILE__ and __LINE__ name the place of the call.
#define CHECK_RESULT(result) ICheckResult((result), __FILE__, __LINE__)

// The answer can change during construction: a placeholder loses the flag, so the constructor asks
// again after that step.
bool IIsTarget(const DxTexture* texture) {
    return texture->m_flags & DDI_TEXTURE_RENDER_TARGET;
}

// The cast is unchecked, as is the one in IAsCube: the caller must know from m_type which kind of
// texture was created.
IDxTexture* IAs2d(const DxTexture* texture) {
    return static_cast<IDxTexture*>(texture->m_texture);
}

IDxCubeTexture* IAsCube(const DxTexture* texture) {
    return static_cast<IDxCubeTexture*>(texture->m_texture);
}

// m_format stays GR_FORMATS when the layer offered no usable candidate, hence the range test
// before the table is read.
uint32_t IDxFormatOf(const DxTexture* texture) {
    return texture->m_format < GR_FORMATS ? DX_TEXTURE_FORMATS[texture->m_format] : DXFMT_UNKNOWN;
}

// Slot 33 (cube face data) in the form the driver calls it.
using DxCubeBltProc = void (*)(uint32_t textureId, uint32_t face, void* destBits, uint32_t destFormat,
                               uint32_t destPitch, uint32_t level);

// Use of a texture this frame: its bytes count once per frame; a bind
// keeps the frame's smallest use value.
void ITouch(DxContext* context, DxTexture* texture, bool bind, float useValue) {
    // The first touch in a frame adds the bytes at the texture's current level. Later touches in
    // that frame add nothing, so a texture on three samplers counts once.
    if (texture->m_lastFrame != context->frameCounter) {
        texture->m_lastFrame = context->frameCounter;
        context->vidMemFrameBytes += texture->m_bytes;
        if (bind)
            texture->m_minUse = useValue;
    } else if (bind && useValue < texture->m_minUse) {
        texture->m_minUse = useValue;
    }
    // Done on every touch, not just the first of the frame, so that the list follows the order of
    // use.
    context->textures.list.Link(texture);
}

// Works without a device too: then just the record is cleared, which lets the destructor run after
// the device is gone.
void ISetNoTexture(DxContext* context, uint32_t sampler) {
    if (context->device)
        CHECK_RESULT(context->device->SetTexture(sampler, nullptr));
    context->textures.bound[sampler] = NO_BINDING;
}

// The textures that the trim steps may change: used this frame,
// managed, and neither fixed nor excluded from trimming.
bool ITrimmable(const DxContext* context, const DxTexture* texture) {
    // SetLod refuses unmanaged textures and those without a device object, so listing them would
    // gain nothing. Textures not used this frame are left out because their bytes are not in the
    // frame's total.
    return texture->m_lastFrame == context->frameCounter &&
           !(texture->m_flags & (DX_TEXFLAG_FIXED_LOD | DX_TEXFLAG_NO_TRIM)) &&
           texture->m_pool == DXPOOL_MANAGED && texture->m_texture;
}

// Trimming order: finer levels first, among equals the most used first.
int ICompareToTrim(const void* a, const void* b) {
    // qsort passes pointers to the elements, and the elements are themselves pointers, hence the
    // double indirection.
    const DxTexture* const x = *(DxTexture* const*)a;
    const DxTexture* const y = *(DxTexture* const*)b;
    if (x->m_lod != y->m_lod)
        return x->m_lod < y->m_lod ? -1 : 1;
    // The larger m_minUse sorts first. Level and use pairs (0, 2), (1, 9), (0, 5) come out as (0,
    // 5), (0, 2), (1, 9).
    return x->m_minUse > y->m_minUse ? -1 : x->m_minUse < y->m_minUse ? 1 : 0;
}

// Restoring order: coarser levels first, among equals the least used first.
int ICompareToRestore(const void* a, const void* b) {
    const DxTexture* const x = *(DxTexture* const*)a;
    const DxTexture* const y = *(DxTexture* const*)b;
    // Both keys run opposite to ICompareToTrim, so what was trimmed furthest is the first
    // candidate to come back.
    if (x->m_lod != y->m_lod)
        return x->m_lod > y->m_lod ? -1 : 1;
    return x->m_minUse < y->m_minUse ? -1 : x->m_minUse > y->m_minUse ? 1 : 0;
}

// Recreation order: render targets, then the high-priority ones, then the
// larger first.
int ICompareToRecreate(const void* a, const void* b) {
    // Render targets live in the default pool and cannot be evicted by the runtime, so they claim
    // video memory before the managed textures fill it.
    const DxTexture* const x = *(DxTexture* const*)a;
    const DxTexture* const y = *(DxTexture* const*)b;
    const bool xTarget = IIsTarget(x);
    const bool yTarget = IIsTarget(y);
    if (xTarget != yTarget)
        return xTarget ? -1 : 1;
    const bool xFirst = x->m_flags & DX_TEXFLAG_PRIORITY;
    const bool yFirst = y->m_flags & DX_TEXFLAG_PRIORITY;
    if (xFirst != yFirst)
        return xFirst ? -1 : 1;
    return x->m_bytes > y->m_bytes ? -1 : x->m_bytes < y->m_bytes ? 1 : 0;
}

// qsort needs a valid pointer even for zero elements, so an empty list is not passed on.
void ISortTrimList(int (*compare)(const void*, const void*)) {
    if (s_trimList.Count())
        qsort(s_trimList.Data(), s_trimList.Count(), sizeof(DxTexture*), compare);
}

// Writes 16-bit texels into level 0, so the texture must be A4R4G4B4 and at least 4 x 4, as the
// constructor makes its placeholders.
void IFillPlaceholder(IDxBaseTexture* texture, bool cube) {
    const uint32_t faces = cube ? (uint32_t)DXCUBEMAP_FACES : 1u;
    for (uint32_t face = 0; face < faces; ++face) {
        DxLockedRect locked = {};
        const DxResult result =
            cube ? static_cast<IDxCubeTexture*>(texture)->LockRect(face, 0, &locked, nullptr, 0)
                 : static_cast<IDxTexture*>(texture)->LockRect(0, &locked, nullptr, 0);
        // A face that cannot be locked is left unfilled and must not be unlocked; the other faces
        // still get their checks.
        if (DxFailed(result))
            continue;
        for (uint32_t y = 0; y < PLACEHOLDER_EDGE; ++y) {
            // The pitch is in bytes and may exceed the 8 bytes of a row, so the step is taken on a
            // byte pointer before the cast.
            uint16_t* const row = (uint16_t*)((uint8_t*)locked.bits + (size_t)y * locked.pitch);
            // Row 0 runs magenta, black, magenta, black; in row 1 the exclusive-or flips the
            // order, which gives the checks.
            for (uint32_t x = 0; x < PLACEHOLDER_EDGE; ++x)
                row[x] = PLACEHOLDER_TEXELS[(x ^ y) & 1];
        }
        if (cube)
            static_cast<IDxCubeTexture*>(texture)->UnlockRect(face, 0);
        else
            static_cast<IDxTexture*>(texture)->UnlockRect(0);
    }
}

// Picks the texture's pixel format among the layer's candidates.
void IChooseFormat(const DxContext* context, DxTexture* texture) {
    // Asks the layer for candidates 0, 1, 2 and so on until it has no more, and stops at the first
    // one the survey found usable. It reads m_flags, so the constructor must have fetched them
    // before.
    const DdiCallbacks& calls = IDxCallbacks();
    const uint32_t supported =
        IIsTarget(texture) ? context->textures.supportedRenderTargets : context->textures.supportedFormats;
    const bool avoidDxt1 =
        (texture->m_flags & DX_TEXFLAG_AVOID_DXT1) && (context->desc.compatFlags & COMPAT_AVOID_DXT1_OPTION);
    uint32_t format = GR_FORMATS;
    uint32_t bitsPerPixel = 0;
    for (uint32_t request = 0; calls.textureGetFormat(texture->m_textureId, request, &format, &bitsPerPixel);
         ++request) {
        // A skipped candidate is not stored. If DXT1 is the only one offered, m_format keeps the
        // constructor's GR_FORMATS and the texture becomes a placeholder.
        if (avoidDxt1 && format == GR_FORMAT_DXT1)
            continue;
        // When none fits, the last candidate stays.
        texture->m_format = format;
        texture->m_bitsPerPixel = bitsPerPixel;
        // The range test comes first, so that the shift stays within the 32 bits of the mask.
        if (format < GR_FORMATS && ((supported >> format) & 1))
            break;
    }
}

} // namespace

uint32_t IDxTextureDxFormat(uint32_t grFormat) {
    return grFormat < GR_FORMATS ? DX_TEXTURE_FORMATS[grFormat] : DXFMT_UNKNOWN;
}

// Estimates the bytes of a texture whose finest level in use is lod. For 256 x 256 at 32 bits with
// 9 levels, lod 1 gives 128 * 128 * 4 = 65536, and with the chain 87381.
uint32_t IDxTextureBytesAtLod(uint32_t width, uint32_t height, uint32_t levels, uint32_t bitsPerPixel,
                              uint32_t lod) {
    // A texture with a single level has nothing coarser to fall back on, so its lod is ignored.
    const uint32_t level = levels == 1 ? 0 : lod;
    // An edge never drops below one texel: 256 x 4 at level 3 is 32 x 1. The level must be below
    // 32 for the shift to be defined.
    const uint64_t w = width >> level ? width >> level : 1;
    const uint64_t h = height >> level ? height >> level : 1;
    uint64_t bytes = w * h * bitsPerPixel / 8;
    // Each further level has a quarter of the texels, and 1 + 1/4 + 1/16 + ... approaches 4/3.
    if (levels >= 2)
        bytes = bytes * 4 / 3;
    return bytes > UINT32_MAX ? UINT32_MAX : (uint32_t)bytes;
}

// The block formats count as an average: DXT2 to DXT5 take 16 bytes for 4 x 4 texels, which is 8
// bits each, and DXT1 takes 8 bytes, which is 4 bits.
uint32_t IDxFormatBitsPerPixel(uint32_t dxFormat) {
    switch (dxFormat) {
    case DXFMT_R8G8B8:
        return 24;
    case DXFMT_A8R8G8B8:
    case DXFMT_X8R8G8B8:
        return 32;
    case DXFMT_R5G6B5:
    case DXFMT_X1R5G5B5:
    case DXFMT_A1R5G5B5:
    case DXFMT_A4R4G4B4:
    case DXFMT_X4R4G4B4:
    case DXFMT_V8U8:
        return 16;
    case DXFMT_A8:
    case DXFMT_DXT2:
    case DXFMT_DXT3:
    case DXFMT_DXT4:
    case DXFMT_DXT5:
        return 8;
    case DXFMT_DXT1:
        return 4;
    // 0 stands for a format not listed here; IDxSurfaceBytes then gives 0 bytes.
    default:
        return 0;
    }
}

// The cast on the first factor makes the whole product 64-bit. 1920 x 1080 at 32 bits gives
// 8294400 bytes; a result beyond 32 bits is held at the maximum.
uint32_t IDxSurfaceBytes(const DxSurfaceDesc& desc) {
    const uint64_t bytes = (uint64_t)IDxFormatBitsPerPixel(desc.format) * desc.width * desc.height / 8;
    return bytes > UINT32_MAX ? UINT32_MAX : (uint32_t)bytes;
}

// ---------------------------------------------------------------------------
// DxTexture

DxTexture::DxTexture(DxContext* context, uint32_t textureId)
    : m_texture(nullptr), m_context(context), m_minUse(INFINITY), m_pool(DXPOOL_MANAGED), m_width(0),
      m_height(0), m_flags(0), m_format(GR_FORMATS), m_bitsPerPixel(0), m_lastFrame(0), m_levels(1), m_lod(0),
      m_textureId(textureId), m_type(DDI_TEXTURE_2D), m_bytes(0) {
    // The slot must exist and be empty, because the constructor enters the object there itself.
    // IDxTextureGet grows the array first, and IDxTextureRecreateAll deletes the old object first.
    ASSERTMSG(!context->textures.array[textureId], "!context->texArray[textureId]");
    const DdiCallbacks& calls = IDxCallbacks();
    m_type = calls.textureGetType(textureId);
    const bool cube = m_type == DDI_TEXTURE_CUBE;
    DdiDims dims = {};
    calls.textureGetDims(textureId, &dims, &m_levels, &m_flags);
    m_width = dims.width;
    // Cube faces are square, so the width stands for both edges.
    m_height = cube ? dims.width : dims.height;
    // A count of 0 becomes 1, which keeps m_levels - 1 from wrapping wherever a level is clamped.
    if (!m_levels || (cube && !(context->desc.devCaps & DXDEVCAPS_CUBE_MIPMAP)))
        m_levels = 1;
    if (m_levels > MAX_LEVELS)
        m_levels = MAX_LEVELS;

    // Must follow textureGetDims, since the choice depends on the render-target and DXT1 flags it
    // delivers.
    IChooseFormat(context, this);
    // IChooseFormat may have left an unsupported last candidate. An ordinary texture goes on with
    // it to the creation call, but for a render target it is fatal.
    if (IIsTarget(this) &&
        !(m_format < GR_FORMATS && ((context->textures.supportedRenderTargets >> m_format) & 1))) {
        LogPrintA(2, "Format %u, BB format %u, Tex formats 0x%x, Rt formats 0x%x, devCaps 0x%x", m_format,
                  context->backBufferDesc.format, context->textures.supportedFormats,
                  context->textures.supportedRenderTargets, context->desc.devCaps);
        FATAL("context->texSupportedRenderTargets & (1 << m_format)");
    }

    IDxDevice* const device = context->device;
    uint32_t dxFormat = IDxFormatOf(this);
    // Remembered before dxFormat is replaced below, because the fill step further down still needs
    // to know.
    const bool placeholder = dxFormat == DXFMT_UNKNOWN;
    if (placeholder) {
        // Nothing the device can show: a small placeholder of our own.
        m_flags &= ~(uint32_t)DDI_TEXTURE_RENDER_TARGET;
        m_width = m_height = PLACEHOLDER_EDGE;
        m_levels = 1;
        m_bitsPerPixel = 16;
        dxFormat = DXFMT_A4R4G4B4;
    }
    // Evaluated after the placeholder step, so a placeholder goes into the managed pool and can be
    // locked and filled.
    const bool target = IIsTarget(this);
    // Direct3D allows render targets only in the default pool, whose contents are lost in a reset.
    // Managed textures keep a system-memory copy and survive it.
    m_pool = target ? DXPOOL_DEFAULT : DXPOOL_MANAGED;
    const uint32_t usage = target ? (uint32_t)DXUSAGE_RENDERTARGET : 0u;
    // The second attempt is reached only by a render target whose first creation failed; the other
    // cases leave the loop after one.
    for (uint32_t attempt = 0; attempt < 2 && !m_texture; ++attempt) {
        DxResult result = DX_OK;
        if (cube) {
            IDxCubeTexture* created = nullptr;
            result = device->CreateCubeTexture(m_width, m_levels, usage, dxFormat, m_pool, &created);
            m_texture = DxFailed(result) ? nullptr : created;
        } else {
            IDxTexture* created = nullptr;
            result = device->CreateTexture(m_width, m_height, m_levels, usage, dxFormat, m_pool, &created);
            m_texture = DxFailed(result) ? nullptr : created;
        }
        if (m_texture)
            break;
        LogPrintA(2, "Texture %u: %u x %u, %u levels of format %u not made (0x%x)", textureId, m_width,
                  m_height, m_levels, dxFormat, (uint32_t)result);
        // A render target gets room from the managed textures, once.
        if (!target || attempt)
            break;
        // Managed textures lose just their video-memory copies here; the runtime uploads them
        // again from system memory when they are next used.
        device->EvictManagedResources();
    }

    // On failure the object is still registered below, with m_texture null. The other methods test
    // for that, and IDxTextureRecreateAll tries such textures again.
    if (m_texture) {
        // The runtime evicts managed resources of lower priority first, and the default is 0, so 1
        // keeps this texture resident longer.
        if (m_flags & DX_TEXFLAG_PRIORITY) {
            m_texture->SetPriority(1);
            m_texture->PreLoad();
        }
        // Applies the global level from the start. The level is nonzero here, so taking 1 off for
        // DX_TEXFLAG_FINER cannot wrap: global level 2 gives 1. The result never exceeds the
        // global level, so reducedCount needs no change.
        if (context->textures.lod && m_pool == DXPOOL_MANAGED && !(m_flags & DX_TEXFLAG_FIXED_LOD) &&
            (m_width > 4 || m_height > 4)) {
            uint32_t lod = context->textures.lod - ((m_flags & DX_TEXFLAG_FINER) ? 1 : 0);
            if (lod > m_levels - 1)
                lod = m_levels - 1;
            m_texture->SetLOD(lod);
            m_lod = lod;
        }
        if (placeholder) {
            IFillPlaceholder(m_texture, cube);
        } else if (m_pool == DXPOOL_MANAGED) {
            // The layer writes every level straight into the locked memory.
            if (cube) {
                // The callback table declares this slot with another type, so it is cast to the
                // signature used here.
                const DxCubeBltProc cubeBlt = reinterpret_cast<DxCubeBltProc>(calls.textureCubeBlt);
                ASSERT(cubeBlt);
                for (uint32_t face = 0; face < DXCUBEMAP_FACES; ++face) {
                    for (uint32_t level = 0; level < m_levels; ++level) {
                        DxLockedRect locked = {};
                        if (DxFailed(IAsCube(this)->LockRect(face, level, &locked, nullptr, 0)))
                            continue;
                        // The layer gets the chosen format and the row pitch of the lock, so it
                        // can write the rows where the device expects them.
                        cubeBlt(textureId, face, locked.bits, m_format, (uint32_t)locked.pitch, level);
                        IAsCube(this)->UnlockRect(face, level);
                    }
                }
            } else {
                // All levels are written even when a coarser lod is set: SetLOD limits only what
                // goes to video memory, and a later step back to a finer level needs no new data
                // from the layer.
                for (uint32_t level = 0; level < m_levels; ++level) {
                    DxLockedRect locked = {};
                    if (DxFailed(IAs2d(this)->LockRect(level, &locked, nullptr, 0)))
                        continue;
                    calls.textureBlt(textureId, locked.bits, m_format, (uint32_t)locked.pitch, level);
                    IAs2d(this)->UnlockRect(level);
                }
            }
            // Comes after the copy loops, since those still read the layer's bits. The callback is
            // optional.
            if ((m_flags & DDI_TEXTURE_TRANSFER_DEVICE) && calls.textureReleaseBits)
                calls.textureReleaseBits(textureId);
        }
    }

    // Needs the final m_lod and, for a placeholder, the replaced size and bit depth.
    m_bytes = IDxTextureBytesAtLod(m_width, m_height, m_levels, m_bitsPerPixel, m_lod);
    context->textures.array[textureId] = this;
    context->textures.list.Link(this);
    if (calls.idReference)
        calls.idReference(context->deviceIndex, DDI_ID_TEXTURE, textureId);
}

DxTexture::~DxTexture() {
    DxContext* const context = m_context;
    ASSERTMSG(this == context->textures.array[m_textureId], "this == m_context->texArray[m_textureId]");
    context->textures.array[m_textureId] = nullptr;
    // Keeps reducedCount equal to the number of living textures coarser than the global level, the
    // rule that SetLod maintains.
    if (m_lod > context->textures.lod)
        --context->textures.reducedCount;
    // A sampler must not keep showing a texture that is gone: the same id
    // made again would otherwise look bound already.
    for (uint32_t sampler = 0; sampler < context->textures.boundCount; ++sampler) {
        if (context->textures.bound[sampler] == m_textureId)
            ISetNoTexture(context, sampler);
    }
    // The samplers were cleared first because the device holds its own reference to a set texture.
    // m_texture is null after a failed creation or after IDxTextureReleaseAll has released a
    // render target.
    if (m_texture)
        m_texture->Release();
    context->textures.list.Unlink(this);
}

// On DDI_RESULT_OK the caller owns one reference to the surface and must release it; on the other
// answers the surface is null. Without readBack, or for a texture that is no render target, it is
// level 0 of the texture itself.
uint32_t DxTexture::GetSurface(bool readBack, IDxSurface** surface) {
    ASSERTMSG(this == m_context->textures.array[m_textureId], "this == m_context->texArray[m_textureId]");
    ASSERTMSG(m_type == DDI_TEXTURE_2D, "m_type == DDI_TEXTURE_2D");
    *surface = nullptr;
    if (!m_texture)
        return DX_ANSWER_OUT_OF_VIDEO_MEMORY;
    IDxSurface* textureSurface = nullptr;
    // GetSurfaceLevel adds a reference, so each path below either releases the surface or hands it
    // to the caller.
    CHECK_RESULT(IAs2d(this)->GetSurfaceLevel(0, &textureSurface));
    ASSERTMSG(textureSurface, "textureSurface");
    if (!readBack || !IIsTarget(this)) {
        *surface = textureSurface;
        return DDI_RESULT_OK;
    }
    // A render target is read through a system-memory copy, made for this
    // read and handed to the caller with the surface.
    IDxSurface* stagingSurface = nullptr;
    // GetRenderTargetData demands a system-memory surface of the same size and format as its
    // source.
    if (DxFailed(m_context->device->CreateOffscreenPlainSurface(m_width, m_height, IDxFormatOf(this),
                                                                &stagingSurface))) {
        textureSurface->Release();
        return DX_ANSWER_OUT_OF_VIDEO_MEMORY;
    }
    ASSERTMSG(stagingSurface, "stagingSurface");
    const DxResult result = m_context->device->GetRenderTargetData(textureSurface, stagingSurface);
    textureSurface->Release();
    uint32_t answer = DDI_RESULT_OK;
    // IDxTextureGetSurface answers this result by marking the device for a reset.
    if (result == DXERR_DRIVER_INTERNAL)
        answer = DDI_RESULT_SKIPPED;
    else if (result == DXERR_DEVICE_LOST)
        answer = DDI_RESULT_DEVICE_LOST;
    else if (result == DXERR_NOT_AVAILABLE)
        answer = DDI_RESULT_FAILED;
    else
        CHECK_RESULT(result);
    // Nonzero means that no usable copy was made, so the staging surface is dropped here and not
    // handed out.
    if (answer) {
        stagingSurface->Release();
        return answer;
    }
    *surface = stagingSurface;
    return DDI_RESULT_OK;
}

// Returns true only if the level really changed, which lets the trim step count its changes.
// Textures of at most 4 x 4, fixed ones and unmanaged ones are refused.
bool DxTexture::SetLod(uint32_t level) {
    if (!m_texture || (m_flags & DX_TEXFLAG_FIXED_LOD) || m_pool != DXPOOL_MANAGED ||
        (m_width < 5 && m_height < 5) || level == m_lod)
        return false;
    if (level > m_levels - 1)
        level = m_levels - 1;
    // Tested again after the clamp: with 3 levels and m_lod 2, a request for 5 becomes 2 and
    // changes nothing.
    if (level == m_lod)
        return false;
    m_texture->SetLOD(level);
    // texReducedCount counts the textures coarser than the global level.
    const uint32_t bias = m_context->textures.lod;
    // Only crossing the global level counts. With a global level of 1, going from 1 to 2 adds one,
    // 2 to 3 changes nothing, and 2 to 1 takes one off.
    if (m_lod <= bias && level > bias)
        ++m_context->textures.reducedCount;
    else if (m_lod > bias && level <= bias)
        --m_context->textures.reducedCount;
    m_lod = level;
    // The frame's byte total is not adjusted here; the trim step works out the difference from the
    // old and new m_bytes.
    m_bytes = IDxTextureBytesAtLod(m_width, m_height, m_levels, m_bitsPerPixel, m_lod);
    return true;
}

// Rewrites one rectangle of level 0 and its counterpart in the coarser levels. Right and bottom
// are exclusive.
void DxTexture::UpdateRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    if (!m_texture)
        return;
    ASSERTMSG(m_type == DDI_TEXTURE_2D, "m_type == DDI_TEXTURE_2D");
    // Render targets live on the device only: the layer keeps no bits of
    // them to refresh from.
    if (m_pool != DXPOOL_MANAGED)
        return;
    if (x1 > m_width)
        x1 = m_width;
    if (y1 > m_height)
        y1 = m_height;
    // Also drops a rectangle wholly outside: with width 64, a span from 70 to 80 is cut to end at
    // 64, which lies before its start.
    if (x0 >= x1 || y0 >= y1)
        return;
    IDxTexture* const texture = IAs2d(this);
    void* bits[MAX_LEVELS] = {};
    uint32_t pitches[MAX_LEVELS] = {};
    // All levels stay locked together because textureBltLevels fills them in one call. A plain
    // lock would mark the whole level as changed, so the flag suppresses that.
    for (uint32_t level = 0; level < m_levels; ++level) {
        DxLockedRect locked = {};
        CHECK_RESULT(texture->LockRect(level, &locked, nullptr, DXLOCK_NO_DIRTY_UPDATE));
        ASSERTMSG(locked.bits, "lock.pBits");
        bits[level] = locked.bits;
        pitches[level] = (uint32_t)locked.pitch;
    }
    const uint32_t destPos[2] = {x0, y0};
    const uint32_t destDims[2] = {m_width, m_height};
    const uint32_t rect[4] = {x0, y0, x1, y1};
    IDxCallbacks().textureBltLevels(m_textureId, bits, m_format, destPos, destDims, pitches, rect, m_levels);
    for (uint32_t level = 0; level < m_levels; ++level)
        CHECK_RESULT(texture->UnlockRect(level));
    // Given in level 0 coordinates. As the locks recorded no change, this call is what gets the
    // new texels uploaded, and it limits the upload to the rectangle.
    const DxRect dirty = {(int32_t)x0, (int32_t)y0, (int32_t)x1, (int32_t)y1};
    CHECK_RESULT(texture->AddDirtyRect(&dirty));
}

// ---------------------------------------------------------------------------
// Operations of the context

DxTexture* IDxTextureGet(DxContext* context, uint32_t textureId) {
    ASSERT(textureId != DDI_INVALID_ID);
    TArray<DxTexture*>& array = context->textures.array;
    // Grows the array just far enough for this id. The new slots must be null, since null is what
    // marks a texture as not made yet.
    if (array.Count() <= textureId) {
        const uint32_t old = array.Count();
        array.SetCount(textureId + 1);
        for (uint32_t i = old; i <= textureId; ++i)
            array[i] = nullptr;
    }
    // The constructor enters the object even when the device could not create the texture, so the
    // result is not null, but its m_texture may be.
    if (!array[textureId])
        new DxTexture(context, textureId); // stores itself
    DxTexture* const texture = array[textureId];
    ASSERTMSG(texture, "texture");
    return texture;
}

// The payload's tail is a bit set of texture ids, 32 to a word. Each texture named is made if
// needed and counted for the frame.
void IDxTextureReference(DxContext* context, const void* record) {
    const DdiCmdReferenceTextures cmd = DdiReadPayload<DdiCmdReferenceTextures>(record);
    const uint8_t* const words = (const uint8_t*)DdiPayloadTail<DdiCmdReferenceTextures>(record);
    for (uint32_t w = 0; w < cmd.count; ++w) {
        uint32_t bits = ByteLoadLe32(words + w * 4);
        while (bits) {
            // __builtin_ctz is undefined for 0, which the loop condition excludes. Word 1 with
            // bits 0x5 yields ids 32 and 34.
            const uint32_t bit = (uint32_t)__builtin_ctz(bits);
            // Clears the lowest set bit: 0x5 becomes 0x4, then 0.
            bits &= bits - 1;
            // A reference is no bind, so m_minUse stays as it is and the 0.0 passed here is not
            // used.
            ITouch(context, IDxTextureGet(context, 32 * w + bit), false, 0.0f);
        }
    }
}

void IDxTextureBind(DxContext* context, uint32_t samplerCount, const uint32_t textureIds[], float useValue) {
    ASSERTMSG(samplerCount <= SHADER_MAX_STAGES, "samplerCount <= SHADER_MAX_STAGES");
    // Entries beyond boundCount may be left over from before an unbind or a reset, so they are
    // overwritten as the count grows.
    while (context->textures.boundCount < samplerCount)
        context->textures.bound[context->textures.boundCount++] = NO_BINDING;
    // The first pass clears samplers that are no longer wanted; the second sets the new ones.
    // Afterwards a sampler with an invalid id holds NO_BINDING.
    for (uint32_t k = context->textures.boundCount; k-- > 0;) {
        // The comparison with samplerCount must come first, as textureIds has no entries beyond
        // it.
        if ((k >= samplerCount || textureIds[k] == DDI_INVALID_ID) &&
            context->textures.bound[k] != NO_BINDING)
            ISetNoTexture(context, k);
    }
    for (uint32_t k = samplerCount; k-- > 0;) {
        const uint32_t textureId = textureIds[k];
        // Skips unchanged samplers, and also the invalid ids, whose samplers the first pass left
        // at NO_BINDING. That is why the assertion below holds.
        if (textureId == context->textures.bound[k])
            continue;
        ASSERTMSG(textureId != DDI_INVALID_ID, "textureId[index] != DDI_INVALID_ID");
        DxTexture* const texture = IDxTextureGet(context, textureId);
        ASSERTMSG(texture == context->textures.array[texture->m_textureId],
                  "this == m_context->texArray[m_textureId]");
        ITouch(context, texture, true, useValue);
        if (texture->m_texture)
            CHECK_RESULT(context->device->SetTexture(k, texture->m_texture));
        context->textures.bound[k] = textureId;
    }
}

// Sets each occupied sampler to no texture on the device before the count is dropped;
// IDxTextureBind builds the record up again.
void IDxTextureUnbindAll(DxContext* context) {
    for (uint32_t k = context->textures.boundCount; k-- > 0;) {
        if (context->textures.bound[k] != NO_BINDING)
            ISetNoTexture(context, k);
    }
    context->textures.boundCount = 0;
}

// An id for which no texture was made is ignored, so releasing twice does no harm.
void IDxTextureRelease(DxContext* context, uint32_t textureId) {
    if (textureId >= context->textures.array.Count() || !context->textures.array[textureId])
        return;
    // The current render target must be switched away before its texture is released.
    ASSERTMSG(textureId != IDxDeviceGetRenderTarget(context),
              "textureId != IDxDeviceGetRenderTarget(context)");
    delete context->textures.array[textureId];
    ASSERTMSG(!context->textures.array[textureId], "!context->texArray[textureId]");
}

// A texture not made yet needs no refresh: the constructor will copy the layer's data when it is
// first used.
void IDxTextureUpdateRect(DxContext* context, const DdiCmdUpdateTextureRect& cmd) {
    if (cmd.textureId >= context->textures.array.Count() || !context->textures.array[cmd.textureId])
        return;
    context->textures.array[cmd.textureId]->UpdateRect(cmd.left, cmd.top, cmd.right, cmd.bottom);
}

// Only looks the texture up and, unlike IDxTextureGetSurface, never makes it. A placeholder
// reports its own 4 x 4, not the layer's size.
bool IDxTextureGetDims(const DxContext* context, uint32_t textureId, uint32_t* width, uint32_t* height) {
    const DxTexture* const texture =
        textureId < context->textures.array.Count() ? context->textures.array[textureId] : nullptr;
    *width = texture ? texture->m_width : 0;
    *height = texture ? texture->m_height : 0;
    return texture != nullptr;
}

// Makes the texture if needed. Format and size are filled in even when the answer is a failure.
uint32_t IDxTextureGetSurface(DxContext* context, uint32_t textureId, bool readBack, bool requireTarget,
                              uint32_t* format, uint32_t* width, uint32_t* height, IDxSurface** surface) {
    DxTexture* const texture = IDxTextureGet(context, textureId);
    *format = texture->m_format;
    *width = texture->m_width;
    *height = texture->m_height;
    if (requireTarget && !IIsTarget(texture)) {
        *surface = nullptr;
        return DDI_RESULT_FAILED;
    }
    const uint32_t answer = texture->GetSurface(readBack, surface);
    // GetSurface gives this answer when the driver reported an internal error.
    if (answer == DDI_RESULT_SKIPPED)
        IDxDeviceMarkForReset(context);
    return answer;
}

void IDxTextureSetLodBias(DxContext* context, uint32_t level) {
    if (level == context->textures.lod)
        return;
    // Must be stored before the loop, because SetLod compares against it.
    context->textures.lod = level;
    // SetLod adjusts this count against the new level while the old levels were counted against
    // the former one, so it may even wrap below zero in the loop. The recount at the end replaces
    // it.
    context->textures.reducedCount = 0;
    if (!context->devLost) {
        // Textures with DX_TEXFLAG_FINER stay one level finer than the rest; at level 0 nothing is
        // subtracted, which avoids a wrap.
        for (DxTexture* texture = context->textures.list.Head(); texture;
             texture = context->textures.list.Next(texture))
            texture->SetLod(level && (texture->m_flags & DX_TEXFLAG_FINER) ? level - 1 : level);
    }
    // The count is measured against the new level whatever was changed.
    context->textures.reducedCount = 0;
    for (const DxTexture* texture = context->textures.list.Head(); texture;
         texture = context->textures.list.Next(texture))
        context->textures.reducedCount += texture->m_lod > level ? 1 : 0;
}

// Either coarsens up to four textures when the frame is over budget, or, after a quiet spell,
// gives one texture back a single level. It relies on the byte total that ITouch gathered for the
// frame.
void IDxTextureTrim(DxContext* context, uint32_t surfaceBytes) {
    const int64_t budget = context->vidMemBudget;
    int64_t used = (int64_t)context->vidMemFrameBytes + surfaceBytes;
    // A budget of 0 turns the step off. It also gives up when the surfaces alone take seven
    // eighths, 56 MB of 64 MB for example, as coarser textures could gain little then.
    if (!budget || (int64_t)surfaceBytes >= budget * 7 / 8)
        return;
    s_trimList.SetCount(0);
    if (used > budget) {
        // Restarts the quiet period on each frame over budget, even if no texture can be
        // coarsened.
        context->textures.trimFrame = context->frameCounter;
        for (DxTexture* texture = context->textures.list.Head(); texture;
             texture = context->textures.list.Next(texture)) {
            if (ITrimmable(context, texture) && texture->m_lod < texture->m_levels - 1)
                s_trimList.Add(texture);
        }
        ISortTrimList(ICompareToTrim);
        uint32_t changed = 0;
        // Each texture drops one level at most per call. A 256 x 256 texture at 32 bits with a
        // full chain goes from 349525 to 87381 bytes.
        for (uint32_t i = 0; i < s_trimList.Count() && used > budget && changed < TRIM_MAX_CHANGES; ++i) {
            DxTexture* const texture = s_trimList[i];
            const uint32_t old = texture->m_bytes;
            if (texture->SetLod(texture->m_lod + 1)) {
                // The cast makes the difference signed, since it is negative when a level is
                // dropped.
                used += (int64_t)texture->m_bytes - old;
                ++changed;
            }
        }
        return;
    }
    // The gap between this roof and the budget keeps a restored level from pushing the next frame
    // straight back over budget.
    const int64_t roof = budget - RESTORE_SPARE_BYTES;
    // The frame difference is tested only when something is reduced; with reducedCount 0 the list
    // need not be walked.
    if (!context->textures.reducedCount ||
        context->frameCounter - context->textures.trimFrame < RESTORE_QUIET_FRAMES || used >= roof)
        return;
    for (DxTexture* texture = context->textures.list.Head(); texture;
         texture = context->textures.list.Next(texture)) {
        // Being above the global level also means m_lod is at least 1, so m_lod - 1 below cannot
        // wrap.
        if (ITrimmable(context, texture) && texture->m_lod > context->textures.lod)
            s_trimList.Add(texture);
    }
    ISortTrimList(ICompareToRestore);
    for (uint32_t i = 0; i < s_trimList.Count() && used < roof; ++i) {
        DxTexture* const texture = s_trimList[i];
        const uint32_t old = texture->m_bytes;
        // The cost of the finer level is worked out before the change. A texture that would reach
        // the roof is passed over, and a later, smaller one may still fit.
        const uint32_t finer = IDxTextureBytesAtLod(texture->m_width, texture->m_height, texture->m_levels,
                                                    texture->m_bitsPerPixel, texture->m_lod - 1);
        if (used + finer - old < roof && texture->SetLod(texture->m_lod - 1)) {
            used += (int64_t)texture->m_bytes - old;
            break;
        }
    }
}

// Records in bit masks, one bit per GR_FORMAT_ value, what the adapter can sample and what it can
// render to. IChooseFormat reads them, so the survey must run before textures are made.
void IDxTextureSurveyFormats(DxContext* context) {
    IDxBinding* const binding = IDxGetBinding();
    ASSERTMSG(binding, "d3d");
    // The depth buffer's format is needed below: a render target counts only if it can be used
    // together with that depth buffer.
    IDxSurface* depthBuffer = nullptr;
    context->device->GetDepthStencilSurface(&depthBuffer);
    ASSERTMSG(depthBuffer, "depthBuffer");
    DxSurfaceDesc depthDesc = {};
    depthBuffer->GetDesc(&depthDesc);
    // GetDepthStencilSurface added a reference; while it is held, a device reset would fail.
    depthBuffer->Release();
    const uint32_t adapter = context->desc.ordinal;
    // Starts from the window's known mode, which stays in use if the query below fails.
    DxDisplayMode mode = context->window.displayMode;
    binding->GetAdapterDisplayMode(adapter, &mode);

    // Only the survey's own two bits are cleared, so that a repeat after a reset starts afresh and
    // the other capabilities stay.
    context->desc.devCaps &= ~(DXDEVCAPS_RT_TEXTURES | DXDEVCAPS_RT_ALPHA);
    context->textures.supportedFormats = 0;
    context->textures.supportedRenderTargets = 0;
    const uint32_t compat = context->desc.compatFlags;
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        const uint32_t dxFormat = DX_TEXTURE_FORMATS[format];
        if (dxFormat == DXFMT_UNKNOWN)
            continue;
        // A format skipped here is offered neither as a texture nor as a render target.
        if ((compat & COMPAT_NO_32BIT_TEXTURES) &&
            (format == GR_FORMAT_ARGB8888 || format == GR_FORMAT_XRGB8888 || format == GR_FORMAT_RGB888))
            continue;
        DxResult result = binding->CheckDeviceFormat(adapter, mode.format, 0, DXRTYPE_TEXTURE, dxFormat);
        ASSERTMSG(result == DX_OK || result == DXERR_NOT_AVAILABLE,
                  "(result == D3D_OK) || (result == D3DERR_NOTAVAILABLE)");
        if (result == DX_OK)
            context->textures.supportedFormats |= 1u << format;
        // With this option no format enters supportedRenderTargets and both render-target
        // capability bits stay clear.
        if (compat & COMPAT_RT_NO_SURVEY)
            continue;
        result =
            binding->CheckDeviceFormat(adapter, mode.format, DXUSAGE_RENDERTARGET, DXRTYPE_TEXTURE, dxFormat);
        ASSERTMSG(result == DX_OK || result == DXERR_NOT_AVAILABLE,
                  "(result == D3D_OK) || (result == D3DERR_NOTAVAILABLE)");
        if (result != DX_OK)
            continue;
        result = binding->CheckDepthStencilMatch(adapter, mode.format, dxFormat, depthDesc.format);
        if (result != DX_OK)
            continue;
        context->textures.supportedRenderTargets |= 1u << format;
        context->desc.devCaps |= DXDEVCAPS_RT_TEXTURES;
        if (DX_ALPHA_FORMATS & (1u << format))
            context->desc.devCaps |= DXDEVCAPS_RT_ALPHA;
    }
}

// With destroy, every texture object goes. Without it, only the device objects in the default pool
// are released, which Direct3D requires before a reset; the managed ones stay.
void IDxTextureReleaseAll(DxContext* context, bool destroy) {
    if (destroy) {
        // The destructor unlinks the object, so the head moves on with each round. It also writes
        // to the array, which therefore must be emptied after the loop.
        while (DxTexture* const texture = context->textures.list.Head())
            delete texture;
        context->textures.array.SetCountExact(0);
        context->textures.boundCount = 0;
        return;
    }
    for (DxTexture* texture = context->textures.list.Head(); texture;
         texture = context->textures.list.Next(texture)) {
        if (texture->m_pool == DXPOOL_DEFAULT && texture->m_texture) {
            texture->m_texture->Release();
            // The object stays in the array and the list; the null marks it for
            // IDxTextureRecreateAll.
            texture->m_texture = nullptr;
        }
    }
    // A reset leaves no texture on any sampler.
    context->textures.boundCount = 0;
}

void IDxTextureRecreateAll(DxContext* context) {
    // Comes first, because the constructors below choose their formats from its results.
    IDxTextureSurveyFormats(context);
    s_trimList.SetCount(0);
    // Collected before anything is rebuilt, since deleting and making textures changes the list
    // being walked.
    for (DxTexture* texture = context->textures.list.Head(); texture;
         texture = context->textures.list.Next(texture)) {
        if (!texture->m_texture)
            s_trimList.Add(texture);
    }
    ISortTrimList(ICompareToRecreate);
    for (uint32_t i = 0; i < s_trimList.Count(); ++i) {
        // The id must be read before the object is deleted, and the deletion must come before the
        // new object, whose constructor requires an empty slot.
        const uint32_t textureId = s_trimList[i]->m_textureId;
        delete s_trimList[i];
        new DxTexture(context, textureId); // stores itself
    }
    // The entries point to deleted objects by now, so none may remain.
    s_trimList.SetCount(0);
}
