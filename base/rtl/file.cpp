// The file layer: handle objects over the file manager's archives, streams
// and ordinary files, the default archive, file-id paths and the checks of
// every argument.

#include "base/rtl/file.h"
#include "base/rtl/fileint.h"

#include "base/os/core/err.h"
#include "base/os/file.h"
#include "base/os/core/mem.h"
#include "base/os/core/osstr.h"
#include "base/os/path.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/prop.h"

#include <atomic>
#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t FILE_KEY = HandleMakeKey("file");
// File-id paths: each character carries 65,280 values from 256 on.
constexpr uint32_t ID_PATH_BASE = 256;
constexpr uint32_t ID_PATH_RADIX = 65280;

// A thread without a property context: where the default archive may change.
bool PropIsDefault() {
    return !PropContextGet();
}

// The object behind an HFile or an HArchive: an archive stream, an archive,
// or an ordinary file.
class CFile final : public CRefObject {
public:
    CFile(CExeArchiveFile* archive, CExeStandaloneFile* standalone, FileId fileId, uint8_t stream,
          uint32_t flags);
    ~CFile() override;

    const void* Lock(uint32_t* bytes);
    void Unlock(const void* data);
    bool IsReady();
    void Write(const void* data, uint32_t bytes);
    CExeFile* Impl() const;

    // Streams are opened and closed by the hundred on a loader's thread.
    static void* operator new(size_t bytes) { return MemAllocCached(bytes, __FILE__, __LINE__); }
    static void operator delete(void* block, size_t bytes) { MemFreeCached(block, bytes); }

    CExeArchiveFile* m_archive;
    CExeStandaloneFile* m_standalone;
    FileId m_fileId;
    uint8_t m_stream;
    uint32_t m_flags;
    uintptr_t m_opened = 0;
    // An archive, an ordinary file, and a stream opened without a token hold
    // their object; an open stream's token holds its archive itself.
    bool m_holdsArchive = true;
    std::atomic<uint32_t> m_lockCount{0};
};

std::atomic<CFile*> s_defaultArchive{nullptr};

CFile::CFile(CExeArchiveFile* archive, CExeStandaloneFile* standalone, FileId fileId, uint8_t stream,
             uint32_t flags)
    : m_archive(archive), m_standalone(standalone), m_fileId(fileId), m_stream(stream), m_flags(flags) {
    ASSERT((m_archive != NULL) != (m_standalone != NULL));
}

CFile::~CFile() {
    ASSERT(!m_lockCount);
    if (s_defaultArchive.load() == this) {
        ASSERT(PropIsDefault());
        s_defaultArchive.store(nullptr);
    }
    if (m_standalone) {
        ExeFileReleaseStandalone(m_standalone);
        return;
    }
    // Without a reference of its own, the archive may be gone once the
    // stream is closed.
    if (m_fileId)
        ExeFileClose(m_archive, m_fileId, m_stream, &m_opened);
    if (m_holdsArchive)
        ExeFileReleaseArchive(m_archive);
}

const void* CFile::Lock(uint32_t* bytes) {
    ASSERT(m_flags & FILE_OPEN_READ);
    ASSERT(bytes);
    ++m_lockCount;
    if (m_standalone)
        return ExeFileStandaloneLock(m_standalone, bytes);
    return ExeFileLockData(m_archive, m_fileId, m_stream, m_opened, bytes);
}

void CFile::Unlock(const void* data) {
    ASSERT(data);
    ASSERT(m_lockCount);
    --m_lockCount;
    ExeFileReleaseData(data);
}

bool CFile::IsReady() {
    ASSERT(m_flags & FILE_OPEN_READ);
    if (m_standalone)
        return ExeFileStandaloneIsReady(m_standalone);
    return ExeFileIsReady(m_archive, m_fileId, m_stream, m_opened);
}

void CFile::Write(const void* data, uint32_t bytes) {
    ASSERT(m_flags & FILE_OPEN_WRITE);
    ASSERT(data);
    if (m_standalone) {
        ExeFileStandaloneWrite(m_standalone, data, bytes, (m_flags & FILE_OPEN_SAFE_WRITE) != 0);
        return;
    }
    ExeFileWrite(m_archive, m_fileId, m_stream, data, bytes, 0, &m_opened);
}

CExeFile* CFile::Impl() const {
    if (m_archive)
        return ExeFileFromArchive(m_archive);
    return ExeFileFromStandalone(m_standalone);
}

CFile* IFileGet(HFile file) {
    return static_cast<CFile*>(HandleGet((HHandle)file, FILE_KEY));
}

CFile* IFileGet(HArchive archive) {
    return static_cast<CFile*>(HandleGet((HHandle)archive, FILE_KEY));
}

// The archive argument, or the default archive.
CFile* IArchiveGet(HArchive archive) {
    CFile* const archivePtr = archive ? IFileGet(archive) : s_defaultArchive.load();
    ASSERT(archivePtr);
    ASSERT(archivePtr->m_archive);
    return archivePtr;
}

void ISetError(uint32_t* error, uint32_t value) {
    if (error)
        *error = value;
}

HFile IMakeFile(CFile* file) {
    return (HFile)HandleCreate(file, "HFile", FILE_KEY, nullptr, nullptr);
}

} // namespace

// ---------------------------------------------------------------------------
// Opening

HFile FileOpenStream(HArchive archive, FileId fileId, uint8_t stream, uint32_t flags, uint32_t* error) {
    const CFile* const archivePtr = IArchiveGet(archive);
    ASSERT(fileId);
    const CFile& source = *archivePtr;
    ASSERT(!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source.m_flags));
    // The lookup's first cache miss is on its way while the file object and
    // its handle are made; nobody knows the handle before it is returned.
    ExeFilePrefetch(source.m_archive, fileId, stream);
    CFile* const file = new CFile(source.m_archive, nullptr, fileId, stream, flags);
    file->m_holdsArchive = false;
    const HFile handle = IMakeFile(file);
    if (!ExeFileOpen(source.m_archive, fileId, stream, flags, &file->m_opened)) {
        file->m_fileId = 0;
        FileClose(handle);
        ISetError(error, FILE_ERROR_NOT_FOUND);
        return nullptr;
    }
    // The handle keeps the archive alive whether or not the stream's data
    // are held yet: a write open holds nothing until its first write.
    file->m_holdsArchive = !file->m_opened;
    if (file->m_holdsArchive)
        ExeFileRetainArchive(source.m_archive);
    ISetError(error, FILE_SUCCESS);
    return handle;
}

HFile FileOpenId(FileId fileId, uint32_t flags, uint32_t* error) {
    return FileOpenStream(nullptr, fileId, 0, flags, error);
}

HFile FileOpen(const char16_t path[], uint32_t flags, uint32_t* error) {
    ASSERT(path);
    uint8_t stream = 0;
    if (const FileId fileId = ExtractArchiveFileId(path, &stream))
        return FileOpenStream(nullptr, fileId, stream, flags, error);
    char16_t fullPath[OS_MAX_PATH];
    if (!PathFromString(fullPath, path, OS_MAX_PATH)) {
        ISetError(error, FILE_ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    uint32_t status = FILE_SUCCESS;
    CExeStandaloneFile* const standalone = ExeFileOpenStandalone(fullPath, flags, &status);
    ISetError(error, status);
    if (!standalone)
        return nullptr;
    return IMakeFile(new CFile(nullptr, standalone, 0, 0, flags));
}

HArchive FileOpenArchive(const char16_t path[], uint32_t flags, uint32_t* error, FileProgressProc progress) {
    ASSERT(path);
    ASSERT(!ExtractArchiveFileId(path, 0));
    char16_t fullPath[OS_MAX_PATH];
    if (!PathFromString(fullPath, path, OS_MAX_PATH)) {
        ISetError(error, FILE_ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    uint32_t status = FILE_SUCCESS;
    CExeArchiveFile* const archive = ExeFileOpenArchive(fullPath, flags, &status, progress);
    ISetError(error, status);
    if (!archive)
        return nullptr;
    CFile* const file = new CFile(archive, nullptr, 0, 0, flags);
    return (HArchive)HandleCreate(file, "HArchive", FILE_KEY, nullptr, nullptr);
}

void FileSetDefaultArchive(HArchive archive) {
    ASSERT(PropIsDefault());
    CFile* const archivePtr = IFileGet(archive);
    ASSERT(archivePtr);
    ASSERT(archivePtr->m_archive && !archivePtr->m_fileId);
    s_defaultArchive.store(archivePtr);
}

bool FileHasDefaultArchive() {
    return s_defaultArchive.load() != nullptr;
}

bool FileIsDefaultArchiveWritable() {
    const CFile* const archive = s_defaultArchive.load();
    return archive && (archive->m_flags & FILE_OPEN_WRITE);
}

void FileClose(HFile file) {
    // What the stream's close changes is on its way while the handle goes.
    if (const CFile* const filePtr = IFileGet(file); filePtr && filePtr->m_archive && filePtr->m_fileId)
        ExeFilePrefetchClose(filePtr->m_opened);
    HandleClose((HHandle)file);
}

void FileCloseArchive(HArchive archive) {
    HandleClose((HHandle)archive);
}

namespace {

bool IFileCopyGoesOn(void*, uint64_t, uint64_t) {
    return true;
}

} // namespace

uint32_t FileCopyMissingStreams(HArchive source, HArchive destination, FileCopyProgressProc progress,
                                void* userValue) {
    CFile* const from = IFileGet(source);
    CFile* const to = IFileGet(destination);
    ASSERT(from && from->m_archive && !from->m_fileId);
    ASSERT(to && to->m_archive && !to->m_fileId);
    ASSERT(to->m_flags & FILE_OPEN_WRITE);
    if (from->m_archive == to->m_archive)
        return 0;
    TArray<FileListRecord> list(10);
    ExeFileGetFileList(from->m_archive, &list);
    if (!list.Count())
        return 0;
    bool canceled = false;
    ExeFileCopyFiles(from->m_archive, to->m_archive, &list, progress ? progress : IFileCopyGoesOn, userValue,
                     &canceled);
    uint32_t missing = 0;
    for (const FileListRecord& record : list)
        missing += record.copyFlags & 1;
    return missing;
}

// ---------------------------------------------------------------------------
// Content

const void* FileLock(HFile file, uint32_t* bytes) {
    CFile* const filePtr = IFileGet(file);
    ASSERT(filePtr);
    return filePtr->Lock(bytes);
}

char16_t* IFileConvertText(const void* content, uint32_t length, uint32_t* bytes) {
    ASSERT(content);
    ASSERT(bytes);
    const uint8_t* const data = static_cast<const uint8_t*>(content);

    // UTF-16 in the machine's order: the content itself, which the zero
    // bytes after it terminate at any length.
    if (length >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        *bytes = length;
        return nullptr;
    }

    if (length >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        // Big-endian UTF-16; an odd last byte stays as it is.
        uint8_t* const swapped = static_cast<uint8_t*>(ExeFileAllocData(length));
        for (uint32_t at = 0; at + 1 < length; at += 2)
            ByteStoreLe16(swapped + at, ByteLoadBe16(data + at));
        if (length & 1)
            swapped[length - 1] = data[length - 1];
        *bytes = length;
        return reinterpret_cast<char16_t*>(swapped);
    }

    // Text of the system code page: never more units than bytes, plus the
    // mark and the terminator. Its own mark would read as a character of the
    // text after ours. Text too long for one buffer comes back empty.
    uint32_t skip = 0;
    if (length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        skip = 3;
    const uint32_t narrow = length - skip;
    const uint64_t textBytes = ((uint64_t)narrow + 2) * sizeof(char16_t);
    const bool fits = textBytes <= EXE_FILE_MAX_CONTENT;
    if (!fits)
        LogPrintA(2, "Text of %u bytes is too long to convert", length);
    char16_t* const text =
        static_cast<char16_t*>(ExeFileAllocData(fits ? (uint32_t)textBytes : 2 * sizeof(char16_t)));
    text[0] = 0xFEFF;
    text[1] = 0;
    const unsigned converted =
        narrow && fits ? StrToWide(text + 1, reinterpret_cast<const char*>(data + skip), narrow + 1) : 0;
    *bytes = (uint32_t)(sizeof(char16_t) * (1 + converted));
    return text;
}

void FileDecodeText(const void* content, uint32_t length, TArray<char16_t>* text) {
    ASSERT(content || !length);
    ASSERT(text);
    // A copy followed by zero bytes, as locked content is.
    void* const copy = ExeFileAllocData(length);
    if (length)
        memcpy(copy, content, length);
    uint32_t bytes = 0;
    char16_t* const converted = IFileConvertText(copy, length, &bytes);
    const char16_t* const units = converted ? converted : static_cast<const char16_t*>(copy);
    text->Assign(units, bytes / sizeof(char16_t));
    text->Add(0);
    if (converted)
        ExeFileReleaseData(converted);
    ExeFileReleaseData(copy);
}

const char16_t* FileLockText(HFile file, uint32_t* bytes) {
    CFile* const filePtr = IFileGet(file);
    ASSERT(filePtr);
    ASSERT(bytes);
    uint32_t length = 0;
    const void* const locked = filePtr->Lock(&length);
    char16_t* const text = IFileConvertText(locked, length, bytes);
    if (!text)
        return static_cast<const char16_t*>(locked);
    // The converted text takes the place of the content in the lock.
    ExeFileReleaseData(locked);
    return text;
}

void FileUnlock(HFile file, const void* data) {
    CFile* const filePtr = IFileGet(file);
    ASSERT(filePtr);
    filePtr->Unlock(data);
}

bool FileIsReady(HFile file) {
    CFile* const filePtr = IFileGet(file);
    ASSERT(filePtr);
    return filePtr->IsReady();
}

void FileWrite(HFile file, const void* data, uint32_t bytes) {
    CFile* const filePtr = IFileGet(file);
    ASSERT(filePtr);
    filePtr->Write(data, bytes);
}

bool FileWaitWritten(HFile file) {
    const CFile* const filePtr = IFileGet(file);
    ASSERT(filePtr);
    ASSERT(filePtr->m_flags & FILE_OPEN_WRITE);
    ASSERT(filePtr->m_standalone);
    return ExeFileStandaloneWaitWritten(filePtr->m_standalone);
}

bool FileWriteWhole(const char16_t path[], const void* data, uint32_t bytes, uint32_t* error) {
    ASSERT(error);
    *error = FILE_SUCCESS;
    const bool existed = OsGetFileAttributes(path) != OS_FILE_ATTR_INVALID;
    const HFile file = FileOpen(path, FILE_OPEN_WRITE | FILE_OPEN_SAFE_WRITE, error);
    if (!file)
        return false;
    FileWrite(file, data, bytes);
    const bool written = FileWaitWritten(file);
    FileClose(file);
    // The open made the file to hold its place; a write that failed (a full
    // disk) must not leave an empty screenshot or capture behind.
    if (!written && !existed)
        OsDeleteFile(path);
    return written;
}

uint64_t FileGetTime(HFile file) {
    const CFile* const filePtr = IFileGet(file);
    ASSERT(filePtr);
    return ExeFileGetTime(filePtr->Impl());
}

CExeFile* FileGetImpl(HFile file) {
    const CFile* const filePtr = IFileGet(file);
    ASSERT(filePtr);
    return filePtr->Impl();
}

CExeFile* FileGetImpl(HArchive archive) {
    const CFile* const archivePtr = IFileGet(archive);
    ASSERT(archivePtr);
    return archivePtr->Impl();
}

// ---------------------------------------------------------------------------
// Archive files

bool FileDelete(const char16_t path[], uint32_t* error) {
    ASSERT(path);
    if (const FileId fileId = ExtractArchiveFileId(path, nullptr)) {
        const bool deleted = FileDeleteId(nullptr, fileId);
        ISetError(error, deleted ? FILE_SUCCESS : FILE_ERROR_NOT_FOUND);
        return deleted;
    }
    char16_t fullPath[OS_MAX_PATH];
    if (!PathFromString(fullPath, path, OS_MAX_PATH)) {
        ISetError(error, FILE_ERROR_PATH_NOT_FOUND);
        return false;
    }
    uint32_t status = FILE_SUCCESS;
    const bool deleted = ExeFileDeletePath(fullPath, &status);
    ISetError(error, status);
    return deleted;
}

bool FileDeleteId(HArchive archive, FileId fileId) {
    const CFile* const archivePtr = IArchiveGet(archive);
    ASSERT(fileId);
    return ExeFileDeleteId(archivePtr->m_archive, fileId);
}

bool FileExistsId(HArchive archive, FileId fileId, uint8_t stream) {
    const CFile* const archivePtr = IArchiveGet(archive);
    ASSERT(fileId);
    return ExeFileExists(archivePtr->m_archive, fileId, stream);
}

bool FileExistsIdPath(HArchive archive, const char16_t path[]) {
    ASSERT(path);
    uint8_t stream = 0;
    const FileId fileId = ExtractArchiveFileId(path, &stream);
    return fileId && FileExistsId(archive, fileId, stream);
}

bool FileGetLinkedIdRange(HArchive archive, FileId fileId, FileId* lowest, FileId* highest) {
    ASSERT(lowest && highest);
    *lowest = 0;
    *highest = 0;
    const CFile* const archivePtr = IArchiveGet(archive);
    ASSERT(fileId);
    return ExeFileGetLinkRange(archivePtr->m_archive, fileId, lowest, highest);
}

void FileSetAutoCommit(HArchive archive, bool on) {
    ExeFileSetAutoCommit(IArchiveGet(archive)->m_archive, on);
}

bool FileGetStoredInfo(HArchive archive, FileId fileId, uint8_t stream, FileStoredInfo* info) {
    ASSERT(info);
    const CFile* const archivePtr = IArchiveGet(archive);
    ASSERT(fileId);
    return ExeFileGetStoredInfo(archivePtr->m_archive, fileId, stream, info);
}

bool FileWriteStored(HArchive archive, FileId fileId, uint8_t stream, const void* stored, uint32_t bytes,
                     uint32_t extraBytes) {
    const CFile* const archivePtr = IArchiveGet(archive);
    ASSERT(archivePtr->m_flags & FILE_OPEN_WRITE);
    ASSERT(fileId);
    ASSERT(stored || !bytes);
    return ExeFileWriteStored(archivePtr->m_archive, fileId, stream, stored, bytes, extraBytes);
}

bool FileWaitCommitted(HArchive archive) {
    return ExeFileWaitCommitted(IArchiveGet(archive)->m_archive);
}

// ---------------------------------------------------------------------------
// File-id paths

void FileMakeIdPath(char16_t dst[], unsigned dstChars, FileId fileId) {
    ASSERT(dst);
    ASSERT(dstChars >= 3);
    ASSERT(fileId);
    ASSERT(fileId <= FILE_ID_PATH_MAX);
    dst[0] = (char16_t)((fileId - 1) % ID_PATH_RADIX + ID_PATH_BASE);
    dst[1] = (char16_t)((fileId - 1) / ID_PATH_RADIX + ID_PATH_BASE);
    dst[2] = 0;
}

void FileMakeIdStreamPath(char16_t dst[], unsigned dstChars, FileId fileId, uint8_t stream) {
    ASSERT(dstChars >= FILE_ID_PATH_CHARS);
    FileMakeIdPath(dst, dstChars, fileId);
    if (!stream)
        return;
    dst[2] = (char16_t)(ID_PATH_BASE + stream);
    dst[3] = 0;
}

FileId ExtractArchiveFileId(const char16_t path[], uint8_t* stream) {
    ASSERT(path);
    // Each test reads a character only after the one before it proved not
    // to be the terminator.
    if (path[0] < ID_PATH_BASE || path[1] < ID_PATH_BASE)
        return 0;
    uint8_t found = 0;
    if (path[2]) {
        if (path[2] < ID_PATH_BASE || path[3])
            return 0;
        found = (uint8_t)path[2];
    }
    if (stream)
        *stream = found;
    return (FileId)(path[0] - ID_PATH_BASE) + (FileId)(path[1] - ID_PATH_BASE) * ID_PATH_RADIX + 1;
}
