// The cube texture store: one system copy of each cube image, shared
// between the users of a file, files decoded a little per frame, and the
// face levels the driver pulls through its callback.

#include "engine/gr/grtexcubeint.h"

#include "engine/gr/grimage.h"
#include "engine/gr/grtexfileint.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"

#include "base/rtl/core/math.h"

#include <cstring>

namespace {

constexpr uint32_t PLACEHOLDER_LEVELS = 3; // 4 x 4 down to 1 x 1

uint32_t s_textureCubeCount;

class CIGrTextureCubeData final : public CIGrTextureData {
public:
    explicit CIGrTextureCubeData(uint32_t flags) : m_flags(IGrTextureNormaliseFlags(flags)) {
        ++s_textureCubeCount;
    }
    ~CIGrTextureCubeData() override;

    void AddOwner(CIGrTexture* texture, bool readOnly) override;
    void RemoveOwner(CIGrTexture* texture) override;
    // The system copy stays: a cube texture is small and seldom reloaded.
    void ReleaseBits() override {}
    CIGrTextureData* Clone(uint32_t) override {
        FATAL("cube textures are never modified");
        return nullptr;
    }
    void Complete() override { FinishLoad(); }
    void GetDesc(Coord2u* dims, uint32_t* levels, uint32_t* flags) override;
    uint32_t GetFlags() const override { return m_flags; }
    uint32_t GetFormat() override { return HasImage() ? m_format : GR_TEXTURE_PLACEHOLDER_FORMAT; }
    uint32_t GetTextureType() const override { return DDI_TEXTURE_CUBE; }
    bool IsReady() const override { return m_loaded; }
    bool PrepareModify() override {
        FATAL("0");
        return false;
    }
    void SaveFile(const char16_t[]) override { FATAL("cube textures are never saved"); }

    bool IsRenderTarget() const { return m_flags & DDI_TEXTURE_RENDER_TARGET; }
    // Dims, format and levels are the data's own rather than the placeholder's.
    bool HasImage() const { return m_bits || IsRenderTarget(); }
    // A forced attempt when the file is open and nothing is loaded yet.
    void FinishLoad() {
        if (!m_loaded && m_file && m_file->IsOpen())
            m_file->Complete();
    }

    // Takes (with transfer) or copies the faces; levels beyond those
    // provided are generated. A transfer always consumes the caller's
    // block: one laid out for another image is copied and freed.
    void SetBits(void** const bits[], uint32_t format, const Coord2u& dims, uint32_t levelsProvided,
                 uint32_t levelsRequested, bool transfer);
    void SetPlaceholder();
    // Every device drops its copy; it builds a new one when next needed.
    void ReleaseDriverCopies();

    void*** m_bits = nullptr;
    Coord2u m_dims = {};
    CIGrTextureFile* m_file = nullptr;
    uint32_t m_flags;
    uint32_t m_format = GR_FORMATS;
    uint32_t m_levels = 0;
    CIGrTextureOwners m_owners;
    bool m_loaded = false;
    bool m_released = false;
    bool m_hasFileImage = true; // false once the placeholder is in
};

CIGrTextureCubeData* AsCube(CIGrTextureData* data) {
    ASSERT(data->GetTextureType() == DDI_TEXTURE_CUBE);
    return static_cast<CIGrTextureCubeData*>(data);
}

HGrTextureCube CreateHandle(CIGrTexture* texture) {
    return (HGrTextureCube)IGrTextureCreateHandleOfType(texture, "HGrTextureCube");
}

// ---------------------------------------------------------------------------
// File records

bool DecodeFile(uint32_t bytes, const void* contents, CIGrTextureFileImage* image) {
    void*** bits = nullptr;
    const bool decoded =
        GrImageDecodeCube(bytes, contents, &bits, &image->format, &image->dims, &image->levels);
    image->bits = bits;
    return decoded;
}

void SetFileImage(CIGrTextureData* data, const CIGrTextureFileImage& image) {
    // Decoded memory holds the full chain: a single-level texture copies
    // its top level out of it.
    AsCube(data)->SetBits((void***)image.bits, image.format, image.dims, image.levels, image.levels, true);
}

void SetFilePlaceholder(CIGrTextureData* data) {
    AsCube(data)->SetPlaceholder();
}

const CIGrTextureFileKind FILE_KIND = {
    DecodeFile,
    SetFileImage,
    SetFilePlaceholder,
    u"Cube texture '%s' file not found",
    u"Cube texture '%s' %s",
    u"format unrecognized",
    u"dimensions too small",
    u"dimensions not a power of two",
};

CIGrTextureFileStore s_fileStore(FILE_KIND, GR_TEXTURE_CUBE_LOAD_POLL_FRAMES,
                                 GR_TEXTURE_CUBE_LOAD_BYTES_PER_FRAME);

// ---------------------------------------------------------------------------
// Texture data

CIGrTextureCubeData::~CIGrTextureCubeData() {
    GrImageFree((void**)m_bits);
    delete m_file;
    ASSERT(s_textureCubeCount);
    --s_textureCubeCount;
}

void CIGrTextureCubeData::AddOwner(CIGrTexture* texture, bool readOnly) {
    m_owners.Add(this, texture, readOnly, m_flags);
}

void CIGrTextureCubeData::RemoveOwner(CIGrTexture* texture) {
    m_owners.Remove(texture);
    IGrIdObjectRelease(this);
}

void CIGrTextureCubeData::GetDesc(Coord2u* dims, uint32_t* levels, uint32_t* flags) {
    FinishLoad();
    m_released = false;
    if (HasImage()) {
        *dims = m_dims;
        *levels = m_levels;
    } else {
        *dims = {GR_TEXTURE_PLACEHOLDER_SIZE, GR_TEXTURE_PLACEHOLDER_SIZE};
        *levels = 1;
    }
    *flags = m_flags;
}

void CIGrTextureCubeData::SetBits(void** const bits[], uint32_t format, const Coord2u& dims,
                                  uint32_t levelsProvided, uint32_t levelsRequested, bool transfer) {
    ASSERT(!m_bits);
    m_levels = IGrTextureCalcLevels(levelsRequested, m_flags, dims);
    m_format = format;
    m_dims = dims;
    const bool transferred = transfer && bits;
    // Only cube memory of exactly this image can be taken over.
    const bool accepted = transferred && ImgMemValidateCube(bits, format, dims, m_levels);
    if (accepted) {
        m_bits = const_cast<void***>(bits);
    } else if (bits && !IsRenderTarget()) {
        m_bits = ImgMemAllocCube(format, dims, m_levels);
        if (m_bits) {
            const uint32_t copied = Min(m_levels, levelsProvided);
            for (uint32_t face = 0; face < GR_TEXTURE_CUBE_FACES; ++face)
                ImgBlt(m_bits[face], nullptr, format, nullptr, bits[face], nullptr, format, nullptr, dims,
                       copied, 0, nullptr);
        }
        if (transferred)
            GrImageFree((void**)bits);
    }
    if (m_bits && levelsProvided && levelsProvided < m_levels) {
        for (uint32_t face = 0; face < GR_TEXTURE_CUBE_FACES; ++face)
            ImgMipGenerate(m_bits[face], format, dims, nullptr, levelsProvided, m_levels);
    }
    m_loaded = true;
    ReleaseDriverCopies();
}

void CIGrTextureCubeData::SetPlaceholder() {
    ASSERT(!m_bits);
    m_hasFileImage = false;
    m_dims = {GR_TEXTURE_PLACEHOLDER_SIZE, GR_TEXTURE_PLACEHOLDER_SIZE};
    m_format = GR_TEXTURE_PLACEHOLDER_FORMAT;
    m_levels = (m_flags & GR_TEXTURE_NO_MIPMAPS) ? 1 : PLACEHOLDER_LEVELS;
    if (!IsRenderTarget()) {
        m_bits = ImgMemAllocCube(m_format, m_dims, m_levels);
        ASSERT(m_bits);
        for (uint32_t face = 0; face < GR_TEXTURE_CUBE_FACES; ++face) {
            memcpy(m_bits[face][0], GR_TEXTURE_PLACEHOLDER_BLOCK, sizeof(GR_TEXTURE_PLACEHOLDER_BLOCK));
            ImgMipGenerate(m_bits[face], m_format, m_dims, nullptr, 1, m_levels);
        }
    }
    m_loaded = true;
    ReleaseDriverCopies();
}

void CIGrTextureCubeData::ReleaseDriverCopies() {
    if (m_released)
        return;
    m_released = true;
    IGrIdRelease(DDI_ID_TEXTURE, GetId());
}

} // namespace

// ---------------------------------------------------------------------------
// Creation

HGrTextureCube GrTextureCubeCreate(void** const bits[], uint32_t format, const Coord2u& dims, uint32_t levels,
                                   uint32_t flags) {
    ASSERT(bits);
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(IGrTextureCheckDims(dims) == GR_TEXTURE_DIMS_OK);
    ASSERT(levels);
    ASSERT(!(flags & GR_TEXTURE_ENABLE_MODIFICATION));
    CIGrTextureCubeData* const data = new CIGrTextureCubeData(flags);
    data->SetBits(bits, format, dims, levels, levels, flags & GR_TEXTURE_TRANSFER_OWNERSHIP);
    return CreateHandle(IGrTextureCreateObject(data, true));
}

HGrTextureCube GrTextureCubeCreateFromFile(const char16_t filename[], uint32_t flags) {
    ASSERT(filename);
    ASSERT(!(flags & GR_TEXTURE_CURSOR));
    ASSERT(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP));
    ASSERT(!(flags & GR_TEXTURE_ENABLE_MODIFICATION));
    const uint32_t mipKey = (flags & GR_TEXTURE_NO_MIPMAPS) ? 0 : 1;
    const CIGrTextureFile* const found = IGrTextureFileFind(s_fileStore, filename, mipKey);
    if (found) {
        CIGrTextureCubeData* const data = AsCube(found->m_data);
        data->m_flags |= flags;
        CIGrTexture* const texture =
            data->m_owners.m_readOnly ? data->m_owners.m_readOnly : IGrTextureCreateObject(data, true);
        return CreateHandle(texture);
    }
    CIGrTextureCubeData* const data = new CIGrTextureCubeData(flags);
    CIGrTextureFile* const file = new CIGrTextureFile(&s_fileStore, filename, mipKey, data);
    CIGrTexture* const texture = IGrTextureCreateObject(data, true);
    if (file->Start()) {
        ASSERT(!data->m_file);
        data->m_file = file;
    } else {
        delete file;
    }
    return CreateHandle(texture);
}

CIGrTexture* IGrTextureCubeFromHandle(HGrTextureCube texture) {
    CIGrTexture* const object = IGrTextureFromHandle((HGrTexture)texture);
    ASSERT(IGrTextureGetType(object) == DDI_TEXTURE_CUBE);
    return object;
}

// ---------------------------------------------------------------------------
// Frame work

void IGrTextureCubeProcessFrame() {
    // Only a plain file can be missing, and it was opened at creation.
    const bool allFound = IGrTextureFileProcessFrame(&s_fileStore);
    ASSERT(allFound);
}

uint32_t IGrTextureCubeGetLiveCount() {
    return s_textureCubeCount;
}

uint32_t IGrTextureCubeGetPendingCount() {
    return IGrTextureFileGetPendingCount(s_fileStore);
}

// ---------------------------------------------------------------------------
// Driver callback

void DdiTextureCubeBlt(uint32_t textureId, uint32_t face, void* destBits, uint32_t destFormat,
                       uint32_t destPitch, uint32_t level) {
    CIGrTextureData* const object = IGrTextureDataFromId(textureId);
    ASSERT(object->GetTextureType() == DDI_TEXTURE_CUBE);
    const CIGrTextureCubeData* const data = AsCube(object);
    ASSERT(!(data->m_flags & DDI_TEXTURE_RENDER_TARGET));
    ASSERT(face < GR_TEXTURE_CUBE_FACES);
    const void* source = nullptr;
    uint32_t format = GR_TEXTURE_PLACEHOLDER_FORMAT;
    Coord2u extent = IGrTextureLevelDims({GR_TEXTURE_PLACEHOLDER_SIZE, GR_TEXTURE_PLACEHOLDER_SIZE}, level);
    if (data->m_bits) {
        ASSERT(level < data->m_levels);
        extent = IGrTextureLevelDims(data->m_dims, level);
        source = data->m_bits[face][level];
        format = data->m_format;
    }
    if (!source) {
        source = GR_TEXTURE_PLACEHOLDER_BLOCK;
        format = GR_TEXTURE_PLACEHOLDER_FORMAT;
        extent = {Min(extent.x, GR_TEXTURE_PLACEHOLDER_SIZE), Min(extent.y, GR_TEXTURE_PLACEHOLDER_SIZE)};
    }
    void* const dest[1] = {destBits};
    const void* const sourceLevels[1] = {source};
    const uint32_t destPitches[1] = {destPitch};
    ImgBlt(dest, nullptr, destFormat, destPitches, sourceLevels, nullptr, format, nullptr, extent, 1, 0,
           nullptr);
}
