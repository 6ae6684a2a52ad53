// Texture file records: the load steps the 2D and cube texture stores
// share, from opening a file to handing its decoded image to the data.

#include "engine/gr/grtexfileint.h"

#include "engine/gr/grimage.h"

#include "base/os/mem.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

// Records match by StrCmpI, so the name hashes whatever its letter case;
// the mip key (1: levels wanted) keeps a file's two records apart.
uint32_t FileHash(const char16_t name[], uint32_t mipKey) {
    return StrHashI(name) ^ mipKey;
}

// Logs at severity 2; an archive file-id path shows as its file id.
void LogFileProblem(const char16_t message[], const char16_t name[]) {
    const FileId fileId = ExtractArchiveFileId(name, nullptr);
    if (fileId) {
        char16_t idText[16];
        StrPrintf(idText, 16, u"%#08x", fileId);
        LogPrint(2, message, idText);
    } else {
        LogPrint(2, message, name);
    }
}

// The message for dims no texture of the kind may have, else null.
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

} // namespace

CIGrTextureFile::CIGrTextureFile(CIGrTextureFileStore* store, const char16_t name[], uint32_t mipKey,
                                 CIGrTextureData* data)
    : m_store(store), m_name(StrDup(name)), m_mipKey(mipKey), m_lastAttempt(store->m_frame), m_data(data) {
    m_store->m_files.Insert(this, FileHash(name, mipKey));
    m_store->m_pending.Link(this);
}

CIGrTextureFile::~CIGrTextureFile() {
    // The links leave the cache and the pending list by themselves.
    MemFree(m_name);
    if (m_file)
        FileClose(m_file);
}

void CIGrTextureFile::MoveToTail() {
    m_store->m_pending.Link(this);
}

void CIGrTextureFile::Report(const char16_t message[]) {
    LogFileProblem(message, m_name);
    m_store->m_kind.setPlaceholder(m_data);
}

bool CIGrTextureFile::Load(bool force, uint32_t* bytesDecoded) {
    if (!IsPending())
        return true;
    const CIGrTextureFileKind& kind = m_store->m_kind;
    if (!m_file) {
        uint32_t error = 0;
        m_file = FileOpen(m_name, FILE_OPEN_READ, &error);
        if (!m_file) {
            // An archive may receive the file later: the loader tries again.
            if (ExtractArchiveFileId(m_name, nullptr))
                return true;
            m_store->m_pending.Unlink(this);
            Report(kind.notFound);
            return false;
        }
        MoveToTail();
    }
    if (!force && !FileIsReady(m_file))
        return true;
    uint32_t bytes = 0;
    const void* const contents = FileLock(m_file, &bytes);
    if (bytesDecoded)
        *bytesDecoded += bytes;
    CIGrTextureFileImage image;
    const bool decoded = kind.decode(bytes, contents, &image);
    ASSERT(decoded == (image.bits != nullptr));
    FileUnlock(m_file, contents);
    FileClose(m_file);
    m_file = nullptr;
    m_store->m_pending.Unlink(this);
    if (!image.bits) {
        Report(kind.unrecognized);
        return true;
    }
    const char16_t* const dimsError = CheckDimsError(kind, image.dims);
    if (dimsError) {
        GrImageFree((void**)image.bits);
        Report(dimsError);
        return true;
    }
    kind.setImage(m_data, image);
    return true;
}

CIGrTextureFile* IGrTextureFileFind(const CIGrTextureFileStore& store, const char16_t name[],
                                    uint32_t mipKey) {
    return store.m_files.Find(FileHash(name, mipKey), [&](const CIGrTextureFile& file) {
        return file.m_mipKey == mipKey && !StrCmpI(file.m_name, name);
    });
}

bool IGrTextureFileProcessFrame(CIGrTextureFileStore* store) {
    ++store->m_frame;
    bool allFound = true;
    uint32_t bytes = 0;
    while (CIGrTextureFile* const file = store->m_pending.Head()) {
        if (store->m_frame - file->m_lastAttempt < store->m_pollFrames)
            break;
        file->m_lastAttempt = store->m_frame;
        file->MoveToTail();
        if (!file->Load(false, &bytes))
            allFound = false;
        if (bytes >= store->m_bytesPerFrame)
            break;
    }
    return allFound;
}

uint32_t IGrTextureFileGetPendingCount(const CIGrTextureFileStore& store) {
    uint32_t count = 0;
    for (const CIGrTextureFile* file = store.m_pending.Head(); file; file = store.m_pending.Next(file))
        ++count;
    return count;
}
