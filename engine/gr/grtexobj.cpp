// Texture objects: handles on shared texture data, copy-on-write, and the
// driver's texture queries.

#include "engine/gr/grtexobjint.h"

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"

#include "base/rtl/core/math.h"
#include "base/rtl/core/prop.h"

namespace {

// Reference-counted texture objects stand between handles and texture data. Each object is one
// owner of the data it shows: its constructor adds it as an owner, its destructor removes it, and
// IGrTextureMakeUnique moves it to a clone before an edit when the data cannot be changed in
// place. The driver callbacks bypass the objects and reach the data by id through
// IGrTextureDataFromId. The helpers for owners, flags, levels and dims hold the rules that 2D and
// cube textures share.
constexpr uint32_t TEXTURE_KEY = HandleMakeKey("grtx");
// The longest fallback list: a luminance format without alpha.
constexpr uint32_t MAX_FALLBACKS = 8;

uint32_t s_copyCount;

struct CFallbacks {
    uint32_t formats[MAX_FALLBACKS];
    uint32_t count = 0;

    // The longest list fills the array exactly: AL88, RGB565, RGB555, ARGB1555, ARGB4444, RGB888,
    // XRGB8888, ARGB8888. Another candidate in BuildFallbacks may need a larger MAX_FALLBACKS.
    void Add(uint32_t format) {
        ASSERT(count < MAX_FALLBACKS);
        formats[count++] = format;
    }
};

// The formats a device may take instead of format, best first: wider
// channels and alpha are kept where a candidate can hold them, and ARGB 8888
// holds everything that is not signed.
CFallbacks BuildFallbacks(uint32_t format) {
    CFallbacks list;
    const uint32_t classes = ImgFmtClassify(format);
    // The empty list leaves a signed format only request 0, the format itself.
    if (classes & IMG_FMT_SIGNED)
        return list;
    if (classes & IMG_FMT_PACKED_LUMINANCE)
        list.Add(GR_FORMAT_AL88);
    // The nearest relative goes ahead of the general candidates; RGB 555, for example, keeps its
    // five bits per channel in ARGB 1555.
    switch (format) {
    case GR_FORMAT_RGB888:
        list.Add(GR_FORMAT_ARGB8888);
        break;
    case GR_FORMAT_RGB555:
        list.Add(GR_FORMAT_ARGB1555);
        break;
    case GR_FORMAT_DXTA:
        list.Add(GR_FORMAT_DXT5);
        break;
    case GR_FORMAT_DXT1:
        list.Add(GR_FORMAT_DXT3);
        break;
    default:
        break;
    }
    const bool alpha = classes & IMG_FMT_ALPHA;
    if (!alpha) {
        if (format != GR_FORMAT_RGB565)
            list.Add(GR_FORMAT_RGB565);
        if (format != GR_FORMAT_RGB555)
            list.Add(GR_FORMAT_RGB555);
    }
    // One bit cannot hold full alpha, so such formats skip ARGB 1555. RGB 555 already has it from
    // the switch, and a second entry would make the driver try it twice.
    if (!(classes & IMG_FMT_FULL_ALPHA) && format != GR_FORMAT_RGB555 && format != GR_FORMAT_ARGB1555)
        list.Add(GR_FORMAT_ARGB1555);
    if (format != GR_FORMAT_ARGB4444)
        list.Add(GR_FORMAT_ARGB4444);
    if (!alpha) {
        // RGB 888 already led with ARGB 8888.
        if (format == GR_FORMAT_RGB888)
            return list;
        list.Add(GR_FORMAT_RGB888);
        if (format != GR_FORMAT_XRGB8888)
            list.Add(GR_FORMAT_XRGB8888);
    }
    if (format != GR_FORMAT_RGB888 && format != GR_FORMAT_ARGB8888)
        list.Add(GR_FORMAT_ARGB8888);
    return list;
}

} // namespace

// ---------------------------------------------------------------------------
// Texture objects

CIGrTexture::CIGrTexture(CIGrTextureData* data, bool readOnly) : m_data(data) {
    ASSERT(data);
    m_data->AddOwner(this, readOnly);
}

CIGrTexture::~CIGrTexture() {
    // The callback may still read the data (a sheet frees its rectangle).
    if (m_releaseCallback)
        m_releaseCallback(this, m_userData);
    // This may drop the last reference on the data, so it has to be the final use of m_data.
    m_data->RemoveOwner(this);
}

CIGrTexture* IGrTextureCreateObject(CIGrTextureData* data, bool readOnly) {
    ASSERT(data);
    return new CIGrTexture(data, readOnly);
}

HGrTexture IGrTextureCreateHandle(CIGrTexture* texture) {
    return (HGrTexture)IGrTextureCreateHandleOfType(texture, "HGrTexture");
}

HHandle IGrTextureCreateHandleOfType(CIGrTexture* texture, const char typeName[]) {
    ASSERT(PropIsInteractive());
    return HandleCreate(texture, typeName, TEXTURE_KEY, nullptr, nullptr);
}

CIGrTexture* IGrTextureFromHandle(HGrTexture texture) {
    CIGrTexture* const texturePtr = static_cast<CIGrTexture*>(HandleGet((HHandle)texture, TEXTURE_KEY));
    ASSERT(texturePtr);
    return texturePtr;
}

void IGrTextureAddRef(CIGrTexture* texture) {
    texture->IncRef();
}

// DecRef returns the count before the drop, so 1 means that this was the last reference. An object
// that never got a reference asserts here.
void IGrTextureRelease(CIGrTexture* texture) {
    const uint32_t prevCount = texture->DecRef();
    ASSERT(prevCount);
    if (prevCount == 1)
        delete texture;
}

HGrTexture GrTextureCreateHandle(HGrTexture texture) {
    CIGrTexture* texturePtr = IGrTextureFromHandle(texture);
    // Edits through the new handle must not show through the old one.
    if (texturePtr->Data()->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION)
        texturePtr = IGrTextureCreateObject(texturePtr->Data(), false);
    return IGrTextureCreateHandle(texturePtr);
}

// To be called before the edit, not after: the object may point at other data on return, so a data
// pointer fetched earlier is stale. A sole owner keeps its data and no copy is counted.
void IGrTextureMakeUnique(CIGrTexture* texture) {
    CIGrTextureData* const data = texture->m_data;
    if (data->PrepareModify())
        return;
    // Held across the switch: leaving may drop the data's last owner
    // reference while the clone still copies from it.
    data->IncRef();
    data->RemoveOwner(texture);
    // The clone comes without references; AddOwner gives it its first one. The object joins as an
    // ordinary owner, since a read-only one could not be edited.
    texture->m_data = data->Clone(data->GetFlags());
    texture->m_data->AddOwner(texture, false);
    IGrIdObjectRelease(data);
    ++s_copyCount;
}

// There is one slot per object: a second call replaces the first callback, and null removes it.
void IGrTextureSetReleaseCallback(CIGrTexture* texture, GrTextureReleaseProc callback, void* userData) {
    texture->m_releaseCallback = callback;
    texture->m_userData = userData;
}

void IGrTextureComplete(CIGrTexture* texture) {
    texture->Data()->Complete();
}

uint32_t IGrTextureGetId(const CIGrTexture* texture) {
    return texture->Data()->GetId();
}

uint32_t IGrTextureGetType(const CIGrTexture* texture) {
    return texture->Data()->GetTextureType();
}

bool IGrTextureIsReady(const CIGrTexture* texture) {
    return texture->Data()->IsReady();
}

uint32_t IGrTextureGetCopyCount() {
    return s_copyCount;
}

uint32_t IGrTextureGetFallbackFormat(uint32_t format, uint32_t request) {
    // A texture without an image has nothing a device could hold.
    if (format >= GR_FORMATS)
        return GR_FORMATS;
    if (!request)
        return format;
    // The list is rebuilt on each call, so requests may come in any order. For RGB 555, requests 1
    // to 6 give ARGB1555, RGB565, ARGB4444, RGB888, XRGB8888 and ARGB8888, and request 7 gives
    // GR_FORMATS.
    const CFallbacks list = BuildFallbacks(format);
    return request <= list.count ? list.formats[request - 1] : GR_FORMATS;
}

CIGrTextureData* IGrTextureDataFromId(uint32_t textureId) {
    // Cube and 2D textures are the only objects of the texture table.
    return static_cast<CIGrTextureData*>(IGrIdGetObject(DDI_ID_TEXTURE, textureId));
}

// ---------------------------------------------------------------------------
// Shared by the texture stores

void CIGrTextureOwners::Add(CIGrTextureData* data, CIGrTexture* texture, bool readOnly, uint32_t flags) {
    // Tested before the count goes up: unmodifiable data must have no owner yet, because its users
    // share one object instead of adding more.
    if (!(flags & GR_TEXTURE_ENABLE_MODIFICATION))
        ASSERT(!m_count);
    data->IncRef();
    ++m_count;
    if (readOnly) {
        ASSERT(!m_readOnly);
        m_readOnly = texture;
    }
}

// Clears the read-only pointer, which holds no reference, so that it cannot outlive its object.
void CIGrTextureOwners::Remove(const CIGrTexture* texture) {
    if (m_readOnly == texture)
        m_readOnly = nullptr;
    ASSERT(m_count);
    --m_count;
}

// The order matters, as each step feeds the next: a cursor (0x4) gains NO_MIPMAPS (0x24) and
// through it FULL_DETAIL (0x34).
uint32_t IGrTextureNormaliseFlags(uint32_t flags) {
    flags &= ~GR_TEXTURE_TRANSFER_OWNERSHIP;
    if (flags & ((uint32_t)GR_TEXTURE_CURSOR | DDI_TEXTURE_RENDER_TARGET))
        flags |= GR_TEXTURE_NO_MIPMAPS;
    if (flags & GR_TEXTURE_NO_MIPMAPS)
        flags |= GR_TEXTURE_FULL_DETAIL;
    if (flags & GR_TEXTURE_ENABLE_MODIFICATION)
        flags |= GR_TEXTURE_BLIT_SOURCE;
    return flags;
}

uint32_t IGrTextureCalcLevels(uint32_t levels, uint32_t flags, const Coord2u& dims) {
    // A forced count wins even over GR_TEXTURE_NO_MIPMAPS; a count of 0 is ignored despite the
    // force flag.
    if (levels && (flags & GR_TEXTURE_FORCE_MIP_LEVELS))
        return levels;
    return (flags & GR_TEXTURE_NO_MIPMAPS) ? 1 : ImgCalcLevelCount(dims);
}

Coord2u IGrTextureLevelDims(const Coord2u& dims, uint32_t level) {
    // The shorter side reaches 0 first and is held at 1: level 5 of 64 x 16 is 2 x 1. The level
    // must be below 32 for the shift to be defined.
    return {Max(dims.x >> level, 1u), Max(dims.y >> level, 1u)};
}

uint32_t IGrTextureCheckDims(const Coord2u& dims) {
    // Clearing the lowest set bit leaves 0 only for a power of two: 64 & 63 is 0, but 96 & 95 is
    // 64.
    const auto isPowerOfTwo = [](uint32_t value) { return value && !(value & (value - 1)); };
    // Size is tested first, so 3 x 64 counts as too small and 6 x 64 as not a power of two.
    if (dims.x <= 3 || dims.y <= 3)
        return GR_TEXTURE_DIMS_TOO_SMALL;
    if (!isPowerOfTwo(dims.x) || !isPowerOfTwo(dims.y))
        return GR_TEXTURE_DIMS_NOT_POWER_2;
    return GR_TEXTURE_DIMS_OK;
}

// ---------------------------------------------------------------------------
// Driver callbacks

void DdiTextureReleaseBits(uint32_t textureId) {
    IGrTextureDataFromId(textureId)->ReleaseBits();
}

void DdiTextureGetDims(uint32_t textureId, DdiDims* dims, uint32_t* levels, uint32_t* flags) {
    Coord2u size = {};
    IGrTextureDataFromId(textureId)->GetDesc(&size, levels, flags);
    dims->width = size.x;
    dims->height = size.y;
}

// The driver can count request up from 0 until this returns false; format is then GR_FORMATS and
// bitsPerPixel 0. Data without an image fails at request 0.
bool DdiTextureGetFormat(uint32_t textureId, uint32_t request, uint32_t* format, uint32_t* bitsPerPixel) {
    const uint32_t own = IGrTextureDataFromId(textureId)->GetFormat();
    *format = IGrTextureGetFallbackFormat(own, request);
    const bool usable = *format < GR_FORMATS;
    *bitsPerPixel = usable ? ImgFmtGetBitsPerPixel(*format) : 0;
    return usable;
}

uint32_t DdiTextureGetType(uint32_t textureId) {
    return IGrTextureDataFromId(textureId)->GetTextureType();
}

bool DdiTextureIsValid(uint32_t textureId) {
    // Asks the id table directly, since IGrTextureDataFromId would be fatal for the dead ids this
    // has to report.
    return IdMgrIsValid(IGrIdGetTable(DDI_ID_TEXTURE), textureId);
}
