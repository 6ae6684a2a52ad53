#include "base/rtl/exe/gamearchive.h"

#include "base/os/core/err.h"
#include "base/os/path.h"
#include "base/os/process.h"
#include "base/rtl/exe/repairprogress.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

namespace {

constexpr char16_t ARCHIVE_FILE_NAME[] = u"Kestrune.dat";

HArchive s_archive;

// The archive the program ships with sits beside it: its strings and fonts
// (and whatever else a build puts there) fill the player's archive, which
// starts out empty. Only what the player's archive lacks is copied, so the
// player's own files and what a patch brought stay as they are. false when
// nothing ships beside the program.
bool IGameArchiveGetShippedPath(char16_t dst[], unsigned dstChars) {
    char16_t program[OS_MAX_PATH];
    if (!PathGetProgramFile(program, OS_MAX_PATH))
        return false;
    char16_t* const name = PathFindFileName(program);
    *name = 0;
    if (StrLen(program) + StrLen(ARCHIVE_FILE_NAME) >= dstChars)
        return false;
    StrCopy(dst, program, dstChars);
    StrAppend(dst, ARCHIVE_FILE_NAME, dstChars);
    return PathIsFile(dst);
}

void IGameArchiveFillFromShipped(const char16_t path[]) {
    char16_t shippedPath[OS_MAX_PATH];
    char16_t fullPath[OS_MAX_PATH];
    if (!IGameArchiveGetShippedPath(shippedPath, OS_MAX_PATH) ||
        !PathFromString(fullPath, path, OS_MAX_PATH) || !StrCmpI(shippedPath, fullPath))
        return;
    uint32_t error = 0;
    const HArchive shipped =
        FileOpenArchive(shippedPath, FILE_OPEN_READ | FILE_OPEN_READ_SHARED, &error, nullptr);
    char16_t shown[OS_MAX_PATH];
    PathToSystemForm(shown, shippedPath, OS_MAX_PATH);
    if (!shipped) {
        LogPrint(2, u"The archive %s beside the program cannot be read (error %u): its files are not copied",
                 shown, error);
        return;
    }
    const uint32_t copied = FileCopyMissingStreams(shipped, s_archive, nullptr, nullptr);
    FileCloseArchive(shipped);
    if (copied)
        LogPrint(1, u"The archive took %u streams from %s", copied, shown);
}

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
    if (!datPath || !*datPath)
        IGameArchiveFillFromShipped(path);
    FileSetDefaultArchive(s_archive);
    return s_archive;
}

void GameArchiveClose() {
    if (!s_archive)
        return;
    FileCloseArchive(s_archive);
    s_archive = nullptr;
}

const char16_t* GameArchiveGetErrorText(uint32_t error) {
    switch (error) {
    case FILE_ERROR_NOT_FOUND:
        return u"there is no such file";
    case FILE_ERROR_PATH_NOT_FOUND:
        return u"there is no such folder, or the full path is too long";
    case FILE_ERROR_ACCESS_DENIED:
        return u"this user may not write it, or its disk is read-only: give the user write access or name "
               u"another archive";
    // An archive is held by one writer at a time: the usual holder is
    // another copy of the game, or a tool writing into it.
    case FILE_ERROR_SHARING_VIOLATION:
        return u"it is in use by another program, most likely a copy of Kestrune that is still running: "
               u"close that program and try again";
    case FILE_ERROR_NOT_ARCHIVE:
        return u"the file is not an archive of this game: name another file";
    case FILE_ERROR_DISK_FULL:
        return u"the disk is full: make room and try again";
    default:
        return nullptr;
    }
}
