// Texture file records: the load steps the 2D and cube texture stores
// share, from asking the asset loader for a file to handing its decoded
// image to the data.

#include "engine/gr/grtexfileint.h"

#include "engine/gr/grimage.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/str.h"

namespace {

// Records match by StrCmpI, so the name hashes whatever its letter case;
// the mip key (1: levels wanted) keeps a file's two records apart.
uint32_t FileHash(const char16_t name[], uint32_t mipKey) {
    return StrHashI(name) ^ mipKey;
}

// The problem of dims no texture of the kind may have, else null.
const char16_t* CheckDimsError(const CIGrTextureFileKind& kind, const Coord2u& dims) {
    switch (IGrTextureCheckDims(dims)) {
    case GR_TEXTURE_DIMS_TOO_SMALL:
        return kind.tooSmall;
    case GR_TEXTURE_DIMS_NOT_POWER_2:
        return kind.notPowerOfTwo;
    default:
        return nullptr;
    }
}

// Decodes on the loader's (the rendering) thread: the frame's byte budget
// counts what is decoded in it.
bool DecodeAsset(void* param, const void* contents, uint32_t bytes, void** value, char16_t problem[]) {
    const CIGrTextureFileKind& kind = static_cast<CIGrTextureFile*>(param)->m_store->m_kind;
    CIGrTextureFileImage image;
    const bool decoded = kind.decode(bytes, contents, &image);
    ASSERT(decoded == (image.bits != nullptr));
    if (!decoded) {
        StrCopy(problem, kind.unrecognized, ASSET_PROBLEM_CHARS);
        return false;
    }
    if (const char16_t* const dimsError = CheckDimsError(kind, image.dims)) {
        GrImageFree((void**)image.bits);
        StrCopy(problem, dimsError, ASSET_PROBLEM_CHARS);
        return false;
    }
    *value = new CIGrTextureFileImage(image);
    return true;
}

void DiscardAsset(void* value) {
    CIGrTextureFileImage* const image = static_cast<CIGrTextureFileImage*>(value);
    GrImageFree((void**)image->bits);
    delete image;
}

// A problem was logged by the loader: the data shows the placeholder.
void DoneAsset(void* param, const AssetDone& done) {
    CIGrTextureFile* const file = static_cast<CIGrTextureFile*>(param);
    const CIGrTextureFileKind& kind = file->m_store->m_kind;
    switch (done.status) {
    case ASSET_LOADED: {
        CIGrTextureFileImage* const image = static_cast<CIGrTextureFileImage*>(done.value);
        kind.setImage(file->m_data, *image);
        delete image;
        return;
    }
    case ASSET_MISSING:
        file->m_missing = true;
        kind.setPlaceholder(file->m_data);
        return;
    case ASSET_DAMAGED:
        kind.setPlaceholder(file->m_data);
        return;
    case ASSET_STOPPED:
        return;
    default:
        ASSERT_SWITCH_DEFAULT(done.status);
    }
}

} // namespace

CIGrTextureFileStore::CIGrTextureFileStore(const CIGrTextureFileKind& kind, uint32_t pollFrames,
                                           uint32_t bytesPerFrame)
    : m_kind(kind), m_pollFrames(pollFrames),
      m_bytesPerFrame(bytesPerFrame), m_assetKind{nullptr, DecodeAsset,   DoneAsset,    DiscardAsset,
                                                  nullptr, kind.notFound, kind.damaged, 0} {}

CAssetLoader* CIGrTextureFileStore::GetLoader() {
    if (!m_loader)
        m_loader = AssetLoaderCreate({m_pollFrames, m_bytesPerFrame, 0});
    return m_loader;
}

CIGrTextureFile::CIGrTextureFile(CIGrTextureFileStore* store, const char16_t name[], uint32_t mipKey,
                                 CIGrTextureData* data)
    : m_store(store), m_name(StrDup(name)), m_mipKey(mipKey), m_data(data) {
    m_store->m_files.Insert(this, FileHash(name, mipKey));
}

CIGrTextureFile::~CIGrTextureFile() {
    // The link leaves the cache by itself.
    MemFree(m_name);
    if (m_request)
        AssetRelease(m_store->GetLoader(), m_request);
}

bool CIGrTextureFile::Start() {
    ASSERT(!m_request);
    // An archive file may come later (a download): the loader waits for it
    // without a word.
    m_request = AssetLoad(m_store->GetLoader(), m_store->m_assetKind, m_name, this, ASSET_PRIORITY_NORMAL);
    return !m_missing;
}

bool CIGrTextureFile::IsPending() const {
    return m_request && AssetIsPending(m_store->m_loader, m_request);
}

bool CIGrTextureFile::IsOpen() const {
    return m_request && AssetIsOpen(m_store->m_loader, m_request);
}

void CIGrTextureFile::Complete() {
    AssetComplete(m_store->GetLoader(), m_request);
}

void CIGrTextureFile::MoveToTail() {
    m_missing = false;
    AssetReload(m_store->GetLoader(), m_request);
}

CIGrTextureFile* IGrTextureFileFind(const CIGrTextureFileStore& store, const char16_t name[],
                                    uint32_t mipKey) {
    return store.m_files.Find(FileHash(name, mipKey), [&](const CIGrTextureFile& file) {
        return file.m_mipKey == mipKey && !StrCmpI(file.m_name, name);
    });
}

bool IGrTextureFileProcessFrame(CIGrTextureFileStore* store) {
    return !AssetLoaderUpdate(store->GetLoader()).missing;
}

uint32_t IGrTextureFileGetPendingCount(const CIGrTextureFileStore& store) {
    return store.m_loader ? AssetGetPendingCount(store.m_loader) : 0;
}
