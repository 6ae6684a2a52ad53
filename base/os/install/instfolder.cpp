// Choosing and checking the install folder: the proposal, the test and the
// check.

#include "base/os/install/instfolder.h"
#include "base/os/install/instfolderint.h"

#include "base/os/core/err.h"
#include "base/os/file.h"
#include "base/os/fileint.h"
#include "base/os/install/instrint.h"
#include "base/os/osmsgbox.h"
#include "base/os/path.h"
#include "base/rtl/core/str.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr uint64_t BYTES_PER_MB = 1000000;
const char16_t s_testFileName[] = u"_temp$.dat";

IInstallFreeSpaceProc s_freeSpace = OsGetDiskFreeSpace;

bool IExists(const char16_t path[]) {
    return OsGetFileAttributes(path) != OS_FILE_ATTR_INVALID;
}

// Cuts the last component off a full path; false at the root.
bool IToParent(char16_t path[]) {
    char16_t* const name = PathFindFileName(path);
    if (name <= path + 1)
        return false;
    name[-1] = 0;
    return true;
}

// The topmost folder of the full path that does not exist yet: what creating
// it with its parents makes. Empty when the path exists.
void IFirstMissing(const char16_t full[], char16_t top[]) {
    top[0] = 0;
    if (IExists(full))
        return;
    char16_t probe[OS_MAX_PATH];
    StrCopy(probe, full, OS_MAX_PATH);
    StrCopy(top, full, OS_MAX_PATH);
    while (IToParent(probe) && !IExists(probe))
        StrCopy(top, probe, OS_MAX_PATH);
}

// The full path without a trailing separator (the root keeps its own).
bool IFullPath(const char16_t path[], char16_t full[]) {
    errno = 0;
    if (!PathFromString(full, path, OS_MAX_PATH))
        return false;
    const unsigned length = StrLen(full);
    if (length > 1 && full[length - 1] == u'\\')
        full[length - 1] = 0;
    return true;
}

bool IJoin(char16_t dst[], unsigned chars, const char16_t folder[], const char16_t name[]) {
    if (StrLen(folder) + 1 + StrLen(name) >= chars)
        return false;
    PathMake(dst, chars, nullptr, folder, name, nullptr);
    return true;
}

// An XDG folder from the environment: the variable when it holds an absolute
// path (XDG ignores relative ones), else the home folder joined with the
// fallback.
bool IXdgFolder(const char variable[], const char16_t homeFallback[], char16_t dst[]) {
    const char* const value = getenv(variable);
    if (value && value[0] == '/')
        return IOsPathFromSystem(dst, OS_MAX_PATH, value);
    const char* const home = getenv("HOME");
    char16_t homeText[OS_MAX_PATH];
    if (!home || home[0] != '/' || !IOsPathFromSystem(homeText, OS_MAX_PATH, home))
        return false;
    return IJoin(dst, OS_MAX_PATH, homeText, homeFallback);
}

// The candidate folders for the install, in the order they are tried. The
// documents folder is read without being created: a trial must leave nothing.
bool ICandidateBase(unsigned candidate, char16_t dst[]) {
    switch (candidate) {
    case 0: {
        char16_t dataHome[OS_MAX_PATH];
        return IXdgFolder("XDG_DATA_HOME", u".local\\share", dataHome) &&
               IJoin(dst, OS_MAX_PATH, dataHome, u"games");
    }
    case 1:
        return IXdgFolder("XDG_DOCUMENTS_DIR", u"Documents", dst);
    case 2:
        return IXdgFolder("XDG_DATA_HOME", u".local\\share", dst);
    default:
        ASSERT_SWITCH_DEFAULT(candidate);
    }
}
constexpr unsigned CANDIDATES = 3;

void IProposeFolderOf(const char16_t file[], unsigned chars, char16_t dst[]) {
    char16_t folder[OS_MAX_PATH];
    if (!IFullPath(file, folder))
        StrCopy(folder, file, OS_MAX_PATH);
    if (!IToParent(folder))
        folder[1] = 0;
    StrCopy(dst, folder, chars);
}

bool IIsSetupProgram(const char16_t programFile[]) {
    const char16_t* const name = PathFindFileName(programFile);
    return !StrCmp(name, u"KsSetup") || !StrCmp(name, u"KsSetupFull");
}

// The message that says why the folder cannot be used; empty when it can.
void ICheckMessage(int error, const char16_t full[], char message[], unsigned bytes) {
    message[0] = 0;
    if (error) {
        char16_t systemText[256];
        OsFormatErrorText(error, 256, systemText);
        const unsigned lead = error == ENOENT ? INSTALL_TEXT_FOLDER_CHECK : INSTALL_TEXT_FOLDER_ERROR;
        StrPrintfA(message, bytes, "%s %S (%u)", InstallGetString(lead), systemText, (unsigned)error);
        return;
    }
    const uint64_t freeMb = s_freeSpace(full) / BYTES_PER_MB;
    if (freeMb < INSTALL_REQUIRED_MB)
        StrPrintfA(message, bytes, InstallGetString(INSTALL_TEXT_LOW_DISK), (unsigned)INSTALL_REQUIRED_MB,
                   (unsigned)freeMb);
}

} // namespace

int InstallTestFolder(unsigned chars, char16_t path[], char16_t created[]) {
    ASSERT(path);
    ASSERT(created);
    ASSERT(chars);
    created[0] = 0;
    if (!path[0])
        return ENOENT;
    char16_t full[OS_MAX_PATH];
    if (!IFullPath(path, full))
        return errno ? errno : EINVAL;
    char16_t file[OS_MAX_PATH];
    if (StrLen(full) >= chars || !IJoin(file, OS_MAX_PATH, full, s_testFileName))
        return ENAMETOOLONG;

    char16_t top[OS_MAX_PATH];
    IFirstMissing(full, top);
    StrCopy(created, top, chars);
    const unsigned error = PathCreateDirectory(full, PATH_CREATE_PARENTS | PATH_CREATE_SYSTEM_ERROR);
    if (error)
        return (int)error;

    // A file of the same name that is not ours is neither truncated nor
    // deleted.
    const int handle = OsCreateFile(file, OS_FILE_ACCESS_WRITE, OS_FILE_SHARE_NONE, OS_FILE_CREATE_NEW);
    if (handle < 0)
        return errno ? errno : EIO;
    close(handle);
    OsDeleteFile(file);
    StrCopy(path, full, chars);
    return 0;
}

void InstallRemoveTestFolder(const char16_t path[], const char16_t created[]) {
    ASSERT(path);
    ASSERT(created);
    char16_t folder[OS_MAX_PATH];
    if (!created[0] || !IFullPath(path, folder))
        return;
    const unsigned topLength = StrLen(created);
    // Upwards from the folder itself; a folder that a failed creation never
    // made is passed over, one that is not empty ends the walk.
    for (;;) {
        if (StrLen(folder) < topLength)
            return;
        if (!OsRemoveDirectory(folder) && errno != ENOENT)
            return;
        if (!StrCmp(folder, created) || !IToParent(folder))
            return;
    }
}

bool InstallCheckFolder(HOsWindow owner, unsigned chars, char16_t path[]) {
    ASSERT(path);
    char16_t created[OS_MAX_PATH];
    const int error = InstallTestFolder(chars < OS_MAX_PATH ? chars : OS_MAX_PATH, path, created);
    char message[1024];
    ICheckMessage(error, path, message, sizeof(message));
    InstallRemoveTestFolder(path, created);
    if (!message[0])
        return true;
    OsMessageBox(owner ? owner : OsWindowGetCurrent(), message, InstallGetString(INSTALL_TEXT_FOLDER_CHECK),
                 OS_MSGBOX_OK);
    return false;
}

void IInstallGetDefaultFolderFor(const char16_t programFile[], unsigned chars, char16_t dst[]) {
    ASSERT(programFile);
    ASSERT(dst);
    ASSERT(chars);
    ASSERT(*IInStrGetLocalizedGameName());
    const char16_t* const name = IInStrGetLocalizedGameName();

    char16_t recorded[OS_MAX_PATH];
    InstallGetPath(OS_MAX_PATH, recorded);
    if (recorded[0]) {
        IProposeFolderOf(recorded, chars, dst);
        return;
    }
    if (programFile[0] && !IIsSetupProgram(programFile)) {
        IProposeFolderOf(programFile, chars, dst);
        return;
    }
    for (unsigned candidate = 0; candidate < CANDIDATES; ++candidate) {
        char16_t base[OS_MAX_PATH];
        char16_t folder[OS_MAX_PATH];
        if (!ICandidateBase(candidate, base) || !IJoin(folder, OS_MAX_PATH, base, name))
            continue;
        char16_t created[OS_MAX_PATH];
        const int error = InstallTestFolder(OS_MAX_PATH, folder, created);
        InstallRemoveTestFolder(folder, created);
        if (!error) {
            StrCopy(dst, folder, chars);
            return;
        }
    }
    char16_t home[OS_MAX_PATH];
    const char* const homeText = getenv("HOME");
    if (!homeText || homeText[0] != '/' || !IOsPathFromSystem(home, OS_MAX_PATH, homeText))
        StrCopy(home, u"\\", OS_MAX_PATH);
    if (!IJoin(dst, chars, home, name))
        IJoin(dst, chars, u"\\", name);
}

void InstallGetDefaultFolder(unsigned chars, char16_t dst[]) {
    char16_t program[OS_MAX_PATH];
    if (!PathGetProgramFile(program, OS_MAX_PATH))
        program[0] = 0;
    IInstallGetDefaultFolderFor(program, chars, dst);
}

void IInstallSetFreeSpaceProc(IInstallFreeSpaceProc proc) {
    s_freeSpace = proc ? proc : OsGetDiskFreeSpace;
}
