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

void GameArchiveGetPath (const char16_t datPath[], char16_t dst[], unsigned dstChars) {
    ASSERT(dst && dstChars);
    if (datPath && *datPath) {
        StrCopy(dst, datPath, dstChars);
        return;
    }
    OsGetBaseDir(dstChars, dst);
    StrAppend(dst, ARCHIVE_FILE_NAME, dstChars);
}

HArchive GameArchiveOpen (const char16_t datPath[], uint32_t* error) {
    ASSERT(error);
    ASSERT(!s_archive);
    char16_t path[OS_MAX_PATH];
    GameArchiveGetPath(datPath, path, OS_MAX_PATH);
    s_archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, error, ArchiveRepairProgressProc);
    if (!s_archive) {
        LogPrint(2, u"Cannot open the archive %s (error %u)", path, *error);
        return nullptr;
    }
    FileSetDefaultArchive(s_archive);
    return s_archive;
}

void GameArchiveClose () {
    if (!s_archive)
        return;
    FileCloseArchive(s_archive);
    s_archive = nullptr;
}
