// The install record and the folders of the install's entries.

#include "base/os/install/install.h"
#include "base/os/install/instactionint.h"
#include "base/os/install/instrecordint.h"
#include "base/os/install/instrint.h"

#include "base/os/core/err.h"
#include "base/os/fileint.h"
#include "base/os/osmsgbox.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// The roots of the record in reading order, each with the variant it holds.
const struct {
    uint32_t root;
    // Handed back by IInstallReadRecordString, where 0 means not found, so a variant must never be
    // 0.
    uint32_t variant;
} s_recordRoots[] = {
    {OS_REG_ROOT_CURRENT_USER, INSTALL_ACTION_USER},
    {OS_REG_ROOT_LOCAL_MACHINE, INSTALL_ACTION_MACHINE},
};

// An absolute folder from the environment, else one below the home folder.
// XDG ignores relative folders in its variables.
bool IEnvironmentFolder(const char variable[], const char belowHome[], char dst[], unsigned bytes) {
    const char* const value = getenv(variable);
    // An unset, empty or relative variable falls through to the home folder.
    if (value && value[0] == '/')
        return StrPrintfA(dst, bytes, "%s", value) + 1 < (int)bytes;
    const char* const home = getenv("HOME");
    if (!home || home[0] != '/')
        return false;
    // The strict comparison refuses a text that fills the buffer and so may have been cut: a
    // result of bytes - 1 gives bytes < bytes, which is false.
    return StrPrintfA(dst, bytes, "%s/%s", home, belowHome) + 1 < (int)bytes;
}

// The first folder of $XDG_DATA_DIRS that is absolute, else the system's
// place for what is installed locally.
bool IMachineDataFolder(char dst[], unsigned bytes) {
    // With "relative:/usr/share/" the first entry has length 8 but no leading slash, so the loop
    // moves past the colon and copies the 11 characters of "/usr/share/".
    const char* dirs = getenv("XDG_DATA_DIRS");
    while (dirs && *dirs) {
        const char* const end = strchr(dirs, ':');
        const size_t length = end ? (size_t)(end - dirs) : strlen(dirs);
        // An entry that is too long is passed over, not cut, and the next one gets its turn. An
        // empty entry fails the test for the slash.
        if (dirs[0] == '/' && length + 1 < bytes) {
            memcpy(dst, dirs, length);
            dst[length] = 0;
            return true;
        }
        dirs = end ? end + 1 : nullptr;
    }
    // Reached when the variable is unset, empty or without a usable entry.
    return StrPrintfA(dst, bytes, "/usr/local/share") > 0;
}

} // namespace

uint32_t IInstallReadRecordString(const char16_t value[], unsigned chars, char16_t dst[]) {
    ASSERT(dst);
    ASSERT(chars);
    // Asserts when InstallSetRegistryFolder has not run yet.
    const char16_t* const folder = IInstallGetRegistryFolder();
    for (const auto& root : s_recordRoots) {
        const HOsRegKey key = OsRegOpenKey(root.root, folder, OS_REG_ACCESS_READ);
        const bool found = OsRegQueryString(key, value, chars, dst);
        OsRegCloseKey(key);
        if (found)
            return root.variant;
    }
    dst[0] = 0;
    return 0;
}

bool IInstallCanWriteFolder(const char16_t folder[]) {
    char system[OS_SYSTEM_PATH_BYTES];
    // The access call needs the path in the system's form. It also fails for a folder that does
    // not exist, so a missing folder gets the same message as one without write rights.
    if (IOsPathToSystem(system, sizeof(system), folder) && !access(system, W_OK))
        return true;
    // Never more rights than the user has: the user picks a folder of their own.
    LogPrint(2, u"Install: the folder %s cannot be written", folder);
    IInstallShowMessage(INSTALL_TEXT_FOLDER_ERROR);
    return false;
}

void IInstallShowMessage(unsigned textIndex) {
    const char* const text = InstallGetString(textIndex);
    const char* const caption = InstallGetString(INSTALL_TEXT_PRODUCT);
    LogPrintA(1, "%s: %s", caption, text);
    OsMessageBox(OsWindowGetCurrent(), text, caption, OS_MSGBOX_OK);
}

void InstallGetCdPath(char16_t dst[], unsigned chars) {
    IInstallReadRecordString(u"CD", chars, dst);
}

// Gives -1 when neither root has the record's key, 0 when a key exists but no "Territory" is
// found, and otherwise the stored value. A stored 0 therefore reads like a missing value.
int32_t InstallGetTerritory() {
    const char16_t* const folder = IInstallGetRegistryFolder();
    int32_t territory = -1;
    for (const auto& root : s_recordRoots) {
        const HOsRegKey key = OsRegOpenKey(root.root, folder, OS_REG_ACCESS_READ);
        if (!key)
            continue;
        uint32_t value;
        const bool found = OsRegQueryDword(key, u"Territory", &value);
        OsRegCloseKey(key);
        if (found)
            return (int32_t)value;
        // Notes that a key exists but keeps looking: if the user's key lacks the value and the
        // machine's holds 5, the answer is 5.
        territory = 0;
    }
    return territory;
}

namespace {

// Calls store with each variant of the record that holds "Path".
template <class TStore>
void IForEachRecordedRoot(TStore store) {
    const char16_t* const folder = IInstallGetRegistryFolder();
    for (const auto& root : s_recordRoots) {
        // Opened and not created, so a root without a record does not gain one here. Full access
        // is asked for because store writes through the key.
        const HOsRegKey key = OsRegOpenKey(root.root, folder, OS_REG_ACCESS_ALL);
        char16_t path[OS_MAX_PATH];
        // The path itself is not used. Reading it only tells whether this root records an install.
        if (OsRegQueryString(key, u"Path", OS_MAX_PATH, path))
            store(key);
        OsRegCloseKey(key);
    }
}

} // namespace

void InstallSetTerritory(uint32_t territory) {
    // Both variants are written if both are recorded. With the machine's alone changed, an older
    // value under the current user would go on hiding it in InstallGetTerritory.
    IForEachRecordedRoot([territory](HOsRegKey key) { OsRegSetDword(key, u"Territory", territory); });
}

void InstallSetChapter(unsigned campaign) {
    char16_t name[32];
    // Campaign 3 sets the value "Chapter 3" to "1". The other chapters' values stay as they are.
    StrPrintf(name, 32, u"%s %d", u"Chapter", (int)campaign);
    IForEachRecordedRoot([&name](HOsRegKey key) { OsRegSetString(key, name, u"1"); });
}

void InstallGetUserDataPath(char16_t dst[], unsigned chars) {
    ASSERT(dst);
    ASSERT(chars);
    char16_t documents[OS_MAX_PATH];
    if (!GetPersonalDir(documents, OS_MAX_PATH)) {
        dst[0] = 0;
        return;
    }
    // The folder's name is install text 0 as widened at start-up, so it follows the translation.
    // The folder is not created here.
    PathMake(dst, chars, nullptr, documents, IInStrGetLocalizedGameName(), nullptr);
}

bool InstallCanWriteProgramFolder() {
    char16_t folder[OS_MAX_PATH];
    if (!PathGetProgramFile(folder, OS_MAX_PATH))
        return true; // nothing to judge by; the file layer reports what fails
    *PathFindFileName(folder) = 0;
    // A refusal also opens the message box, so calling this is more than a silent query.
    return IInstallCanWriteFolder(folder);
}

bool InstallGetSpecialFolder(unsigned folder, bool create, unsigned chars, char16_t dst[]) {
    ASSERT(dst);
    ASSERT(chars);
    // Cleared first, so that every return of false leaves an empty path.
    dst[0] = 0;
    char system[OS_SYSTEM_PATH_BYTES];
    char base[OS_SYSTEM_PATH_BYTES];
    bool known;
    switch (folder) {
    case INSTALL_FOLDER_MACHINE_APPLICATIONS:
        known = IMachineDataFolder(base, sizeof(base)) &&
                StrPrintfA(system, sizeof(system), "%s/applications", base) + 1 < (int)sizeof(system);
        break;
    case INSTALL_FOLDER_USER_APPLICATIONS:
        known = IEnvironmentFolder("XDG_DATA_HOME", ".local/share", base, sizeof(base)) &&
                StrPrintfA(system, sizeof(system), "%s/applications", base) + 1 < (int)sizeof(system);
        break;
    case INSTALL_FOLDER_USER_DESKTOP:
        known = IEnvironmentFolder("XDG_DESKTOP_DIR", "Desktop", system, sizeof(system));
        break;
    default:
        ASSERT_SWITCH_DEFAULT(folder);
    }
    char16_t path[OS_MAX_PATH];
    // The order matters: system is only filled when known is true. PathFromString then tidies the
    // path in place, and a path of 20 characters needs chars to be at least 21, or it is refused
    // uncut.
    if (!known || !IOsPathFromSystem(path, OS_MAX_PATH, system) || !PathFromString(path, path, OS_MAX_PATH) ||
        StrLen(path) + 1 > chars)
        return false;
    // Comes after the length check, so no folder is made whose path the caller could not receive.
    if (create && PathCreateDirectory(path, PATH_CREATE_PARENTS) != PATH_CREATE_OK)
        return false;
    StrCopy(dst, path, chars);
    return true;
}
