#include "base/rtl/exe/gamearchive.h"

#include "base/os/err.h"
#include "base/os/path.h"
#include "base/os/process.h"
#include "base/rtl/exe/repairprogress.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

constexpr char16_t ARCHIVE_FILE_NAME[] = u"Kestrune.dat";

HArchive s_archive;

} // namespace

bool GameArchiveGetPath(const char16_t datPath[], char16_t dst[], unsigned dstChars) {
    ASSERT(dst && dstChars);
    // A cut path would name, and create, another file.
    if (datPath && *datPath) {
        if (StrLen(datPath) >= dstChars) {
            dst[0] = 0;
            return false;
        }
        StrCopy(dst, datPath, dstChars);
        return true;
    }
    if (!OsGetBaseDir(dstChars, dst))
        return false;
    if (StrLen(dst) + StrLen(ARCHIVE_FILE_NAME) >= dstChars) {
        dst[0] = 0;
        return false;
    }
    StrAppend(dst, ARCHIVE_FILE_NAME, dstChars);
    return true;
}

HArchive GameArchiveOpen(const char16_t datPath[], uint32_t* error) {
    ASSERT(error);
    ASSERT(!s_archive);
    char16_t path[OS_MAX_PATH];
    if (!GameArchiveGetPath(datPath, path, OS_MAX_PATH)) {
        *error = FILE_ERROR_PATH_NOT_FOUND;
        LogPrint(2, u"Cannot open the archive: %s",
                 datPath && *datPath ? u"its path is too long" : u"there is no base folder for it");
        return nullptr;
    }
    s_archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, error, ArchiveRepairProgressProc);
    if (!s_archive) {
        LogPrint(2, u"Cannot open the archive %s (error %u)", path, *error);
        return nullptr;
    }
    FileSetDefaultArchive(s_archive);
    return s_archive;
}

void GameArchiveClose() {
    if (!s_archive)
        return;
    FileCloseArchive(s_archive);
    s_archive = nullptr;
}
