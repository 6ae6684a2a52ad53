// Material files: the checks of the header, the chunk walk, the reading of
// "GRMT" and "GRSN" and their code conversions, and the loading of a file
// through the asset loader. Every count and self-relative offset of the file
// is checked against its chunk before it is followed.

#include "engine/gr/grmaterialint.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

namespace {

// Sort codes 0 to 11 of "GRMT"; any other code gives sort order 2.
constexpr uint32_t SORT_OF_CODE[] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9};
constexpr uint32_t SORT_OF_OTHER_CODE = 2;

// Operation codes 0 to 15 of "GRSN"; any other code gives 0.
constexpr uint32_t OP_OF_CODE[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 6};

// The file's layer flags that move one bit up (the two low bits stay).
constexpr uint32_t SHIFTED_LAYER_FLAGS = 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 |
                                         0x800 | 0x1000 | 0x2000 | 0x4000 | 0x10000 | 0x20000 | 0x100000;
constexpr uint32_t FILE_TEXTURE_IDENTITY = 0x200000;

struct FlagMap {
    uint32_t fileBits;
    uint32_t shaderFlags;
};
constexpr FlagMap FILE_FLAG_MAP[] = {
    {0x0001, 0x4000},  {0x0006, 0x80000},  {0x0008, 0x300000},  {0x0010, 0x40000000},
    {0x0020, 0x20000}, {0x0040, 0x100000}, {0x0080, 0x4000000}, {0x0100, 0x400000},
};

// More than one bit of value set.
bool HasSeveralBits(uint32_t value) {
    return (value & (value - 1)) != 0;
}

// The array an offset field of "GRSN" points to: count 32-bit values that
// must lie inside the payload. Null when they do not.
const uint8_t* FollowArray(const uint8_t payload[], uint32_t payloadBytes, uint32_t fieldOffset,
                           uint32_t count) {
    const int64_t target = (int64_t)fieldOffset + (int32_t)ByteLoadLe32(payload + fieldOffset);
    if (target < 0 || target + (int64_t)count * 4 > (int64_t)payloadBytes)
        return nullptr;
    return payload + target;
}

} // namespace

const char16_t* IGrMaterialCheckFile(const void* data, uint32_t bytes) {
    // Two to seven bytes cannot hold the header either: they are refused
    // before anything past them would be read.
    if (!data || bytes < AMAT_HEADER_BYTES)
        return u"No or insufficient data";
    const uint8_t* const head = (const uint8_t*)data;
    if (ByteLoadLe32(head) != AMAT_SIGNATURE)
        return u"Incorrect signature";
    if (ByteLoadLe32(head + 4) != AMAT_VERSION)
        return u"Incorrect version";
    return nullptr;
}

const uint8_t* IGrMaterialFindChunk(const uint8_t data[], uint32_t bytes, uint32_t chunkId,
                                    uint32_t* chunkBytes) {
    if (chunkBytes)
        *chunkBytes = 0;
    if (!data || bytes <= 15)
        return nullptr;
    uint64_t offset = AMAT_HEADER_BYTES;
    while (offset + AMAT_CHUNK_HEAD_BYTES <= bytes) {
        const uint8_t* const head = data + offset;
        const uint64_t size = AMAT_CHUNK_HEAD_BYTES + (uint64_t)ByteLoadLe32(head + 4);
        // A chunk cut short by the data's end is no chunk, and nothing
        // follows it.
        if (offset + size > bytes)
            return nullptr;
        if (ByteLoadLe32(head) == chunkId) {
            if (chunkBytes)
                *chunkBytes = (uint32_t)size;
            return head;
        }
        offset += size;
    }
    return nullptr;
}

uint32_t IGrMaterialConvertSortCode(uint32_t code) {
    return code < sizeof(SORT_OF_CODE) / sizeof(SORT_OF_CODE[0]) ? SORT_OF_CODE[code] : SORT_OF_OTHER_CODE;
}

uint32_t IGrMaterialConvertFileFlags(uint32_t fileFlags) {
    uint32_t flags = 0;
    for (const FlagMap& map : FILE_FLAG_MAP) {
        if (fileFlags & map.fileBits)
            flags |= map.shaderFlags;
    }
    return flags;
}

uint32_t IGrMaterialConvertOp(uint32_t code) {
    return code < sizeof(OP_OF_CODE) / sizeof(OP_OF_CODE[0]) ? OP_OF_CODE[code] : GR_TEXOP_LOAD;
}

uint32_t IGrMaterialConvertTexFlags(uint32_t fileFlags) {
    uint32_t flags = (fileFlags & 0x3) | ((fileFlags & SHIFTED_LAYER_FLAGS) << 1);
    if (fileFlags & FILE_TEXTURE_IDENTITY)
        flags |= GR_TEXFLAG_MODULATE_2X_ARG;
    if (HasSeveralBits(flags & GR_TEXFLAG_OP_ARG_MASK))
        flags &= ~GR_TEXFLAG_OP_ARG_MASK;
    constexpr uint32_t COLOR_SOURCES = GR_TEXFLAG_ARG_CONSTANT_COLOR | GR_TEXFLAG_ARG_DIFFUSE_COLOR;
    constexpr uint32_t ALPHA_SOURCES = GR_TEXFLAG_ARG_CONSTANT_ALPHA | GR_TEXFLAG_ARG_DIFFUSE_ALPHA;
    if ((flags & COLOR_SOURCES) == COLOR_SOURCES)
        flags &= ~COLOR_SOURCES;
    if ((flags & ALPHA_SOURCES) == ALPHA_SOURCES)
        flags &= ~ALPHA_SOURCES;
    // An operation argument needs a source and a source an operation.
    if (!(flags & GR_TEXFLAG_OP_ARG_MASK))
        flags &= ~0x7Fu;
    else if (!(flags & 0x78))
        flags &= ~GR_TEXFLAG_OP_ARG_MASK;
    return flags;
}

int32_t IGrMaterialConvertTexArray(int32_t value) {
    if (value >= 0 || value == -1 || value == -3)
        return value;
    return -2;
}

bool IGrMaterialReadHeader(const uint8_t data[], uint32_t bytes, IGrMaterialHeader* header) {
    uint32_t chunkBytes = 0;
    const uint8_t* const chunk = IGrMaterialFindChunk(data, bytes, AMAT_CHUNK_HEADER, &chunkBytes);
    if (!chunk || chunkBytes < AMAT_CHUNK_HEAD_BYTES + AMAT_HEADER_PAYLOAD_BYTES)
        return false;
    CByteReader reader(chunk + AMAT_CHUNK_HEAD_BYTES, AMAT_HEADER_PAYLOAD_BYTES);
    header->texArrayRange = reader.ReadU8();
    header->textureCount = reader.ReadU8();
    header->texTransformRange = reader.ReadU8();
    header->sortOrder = IGrMaterialConvertSortCode(reader.ReadU8());
    header->shaderFlags = IGrMaterialConvertFileFlags(reader.ReadLe16());
    header->textureTypes = reader.ReadLe16();
    for (uint32_t& mask : header->textureMasks)
        mask = reader.ReadLe32();
    ASSERT(!reader.Failed());
    if (header->texArrayRange >= AMAT_MAX_RANGE) {
        LogPrint(0, u"Material texArrayRange %u invalid.", header->texArrayRange);
        return false;
    }
    if (header->texTransformRange >= AMAT_MAX_RANGE) {
        LogPrint(0, u"Material texTransformRange %u invalid.", header->texTransformRange);
        return false;
    }
    return true;
}

bool IGrMaterialReadLayers(const uint8_t data[], uint32_t bytes, IGrMaterialLayers* layers) {
    layers->count = 0;
    uint32_t chunkBytes = 0;
    const uint8_t* const chunk = IGrMaterialFindChunk(data, bytes, AMAT_CHUNK_LAYERS, &chunkBytes);
    if (!chunk || chunkBytes < AMAT_CHUNK_HEAD_BYTES + AMAT_LAYERS_HEAD_BYTES)
        return false;
    const uint8_t* const payload = chunk + AMAT_CHUNK_HEAD_BYTES;
    const uint32_t payloadBytes = chunkBytes - AMAT_CHUNK_HEAD_BYTES;
    const uint32_t count = ByteLoadLe32(payload);
    // Every array lies inside the payload, so the count is bounded by it.
    if (!count || count > payloadBytes / 4)
        return false;
    const uint8_t* arrays[5];
    for (uint32_t i = 0; i < 5; ++i) {
        arrays[i] = FollowArray(payload, payloadBytes, 4 + 4 * i, count);
        if (!arrays[i])
            return false;
    }
    layers->texOp.SetCount(count);
    layers->texArray.SetCount(count);
    layers->texTransform.SetCount(count);
    layers->texFlags.SetCount(count);
    layers->texLayer.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        layers->texOp[i] = IGrMaterialConvertOp(ByteLoadLe32(arrays[0] + 4 * i));
        layers->texArray[i] = IGrMaterialConvertTexArray((int32_t)ByteLoadLe32(arrays[1] + 4 * i));
        layers->texTransform[i] = (int32_t)ByteLoadLe32(arrays[2] + 4 * i);
        layers->texFlags[i] = IGrMaterialConvertTexFlags(ByteLoadLe32(arrays[3] + 4 * i));
        layers->texLayer[i] = (int32_t)ByteLoadLe32(arrays[4] + 4 * i);
    }
    layers->count = count;
    return true;
}

char16_t* GrNameFromFile(const char16_t filename[]) {
    const FileId fileId = ExtractArchiveFileId(filename, nullptr);
    if (!fileId)
        return StrDup(filename);
    char16_t text[16];
    StrPrintf(text, 16, u"%#08x", fileId);
    return StrDup(text);
}

// ---------------------------------------------------------------------------
// Loading

namespace {

CAssetLoader* s_loader;

// Every poll tries every pending file, without a byte budget: material
// files are small.
CAssetLoader* GetLoader() {
    if (!s_loader)
        s_loader = AssetLoaderCreate({1, 0, 0});
    return s_loader;
}

bool CheckAsset(void*, const void* contents, uint32_t bytes, void**, char16_t problem[]) {
    const char16_t* const found = IGrMaterialCheckFile(contents, bytes);
    if (found)
        StrCopy(problem, found, ASSET_PROBLEM_CHARS);
    return !found;
}

void DoneAsset(void* param, const AssetDone& done) {
    CIGrMaterialFile* const file = static_cast<CIGrMaterialFile*>(param);
    switch (done.status) {
    case ASSET_LOADED:
        file->m_data->SetData(done.content, done.bytes);
        FileUnlock(done.file, done.content);
        FileClose(done.file);
        return;
    case ASSET_MISSING:
        // The maker ends a record that proves missing at its first try.
        if (file->m_starting) {
            file->m_missing = true;
            return;
        }
        file->m_data->m_file = nullptr;
        delete file;
        return;
    case ASSET_DAMAGED:
    case ASSET_STOPPED:
        // Logged, or the end of the program: the data stays empty.
        return;
    default:
        ASSERT_SWITCH_DEFAULT(done.status);
    }
}

const AssetKind MATERIAL_FILE_KIND = {
    nullptr,
    CheckAsset,
    DoneAsset,
    nullptr,
    nullptr,
    u"Material '%s' file not found",
    u"Failed to load material from '%s': %s",
    ASSET_KIND_KEEP_FILE,
};

} // namespace

CIGrMaterialFile::CIGrMaterialFile(const char16_t name[], CIGrShaderData* data)
    : m_name(StrDup(name)), m_data(data) {}

CIGrMaterialFile::~CIGrMaterialFile() {
    // The link leaves the name table by itself.
    MemFree(m_name);
    if (m_request)
        AssetRelease(GetLoader(), m_request);
}

bool CIGrMaterialFile::Start() {
    ASSERT(!m_request);
    // An archive file may come later (a download): it stays pending.
    m_starting = true;
    m_request = AssetLoad(GetLoader(), MATERIAL_FILE_KIND, m_name, this, ASSET_PRIORITY_NORMAL);
    m_starting = false;
    return !m_missing;
}

bool CIGrMaterialFile::IsPending() const {
    return m_request && AssetIsPending(s_loader, m_request);
}

bool CIGrMaterialFile::Complete() {
    // The completion may end this record: nothing of it is read after.
    return AssetComplete(GetLoader(), m_request);
}

void IGrMaterialPollFiles() {
    if (s_loader)
        AssetLoaderUpdate(s_loader);
}

uint32_t IGrMaterialGetPendingFileCount() {
    return s_loader ? AssetGetPendingCount(s_loader) : 0;
}
