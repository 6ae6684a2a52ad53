// Path operations that ask the system.

#include "base/os/path.h"

#include "base/os/core/err.h"
#include "base/os/file.h"
#include "base/os/fileint.h"
#include "base/os/pathint.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <cerrno>

namespace {

// The name the personal-folder assertion reports its limit by.
constexpr unsigned MAX_PATH = OS_MAX_PATH;

// Removes trailing separators, keeping a lone root.
void IPathTrimSlashes(char16_t path[]) {
    // Only lengths above 1 are cut, so "\" stays while "\a\\" becomes "\a"; an empty text is left
    // alone.
    unsigned length = StrLen(path);
    while (length > 1 && IsSlash(path[length - 1]))
        path[--length] = 0;
}

// Turns the failure of a creation into the caller's kind of answer: the system's code with
// PATH_CREATE_SYSTEM_ERROR, otherwise a PATH_CREATE_* value. error is passed in because the
// attribute query below may change errno.
unsigned IPathCreateResult(const char16_t full[], uint32_t flags, int error) {
    if (flags & PATH_CREATE_SYSTEM_ERROR) {
        if (error == EEXIST && !(flags & PATH_CREATE_EXISTING_FAILS)) {
            const uint32_t attributes = OsGetFileAttributes(full);
            if (attributes != OS_FILE_ATTR_INVALID && (attributes & OS_FILE_ATTR_DIRECTORY))
                return 0;
        }
        return (unsigned)error;
    }
    if (error == EACCES || error == EPERM)
        return PATH_CREATE_ACCESS_DENIED;
    if (error != EEXIST)
        return PATH_CREATE_FAILED;
    // EEXIST does not say what is in the way, so the entry is looked up: a file, a folder, or
    // nothing that can be queried any more.
    const uint32_t attributes = OsGetFileAttributes(full);
    if (attributes == OS_FILE_ATTR_INVALID)
        return PATH_CREATE_FAILED;
    if (!(attributes & OS_FILE_ATTR_DIRECTORY))
        return PATH_CREATE_IS_FILE;
    return (flags & PATH_CREATE_EXISTING_FAILS) ? PATH_CREATE_EXISTS : PATH_CREATE_OK;
}

// folder + name + suffix, where folder ends in a separator or is empty;
// false when it does not fit.
bool IPathConcat(char16_t dst[], const char16_t folder[], const char16_t name[], const char16_t suffix[]) {
    const unsigned folderLength = StrLen(folder);
    const unsigned nameLength = StrLen(name);
    const unsigned suffixLength = StrLen(suffix);
    // Checked before anything is written, so dst is unchanged on failure. 259 characters fit, 260
    // leave no room for the terminator.
    if (folderLength + nameLength + suffixLength >= OS_MAX_PATH)
        return false;
    StrCopy(dst, folder, OS_MAX_PATH);
    StrCopy(dst + folderLength, name, OS_MAX_PATH - folderLength);
    StrCopy(dst + folderLength + nameLength, suffix, OS_MAX_PATH - folderLength - nameLength);
    for (char16_t* p = dst; *p; ++p) {
        if (*p == u'/')
            *p = u'\\';
    }
    return true;
}

// An entry that is both hidden and system needs both flags. PathFindFiles applies the same test to
// folders before it enters them.
bool IPathWanted(uint32_t attributes, uint32_t flags) {
    if ((attributes & OS_FILE_ATTR_HIDDEN) && !(flags & PATH_FIND_HIDDEN))
        return false;
    if ((attributes & OS_FILE_ATTR_SYSTEM) && !(flags & PATH_FIND_SYSTEM))
        return false;
    return true;
}

bool IPathIsDotName(const char16_t name[]) {
    return name[0] == u'.' && (!name[1] || (name[1] == u'.' && !name[2]));
}

void IPathAddFound(TArray<PathFoundFile>* list, const char16_t folder[], const OsFindData& data,
                   uint32_t flags) {
    const bool isFolder = (data.attributes & OS_FILE_ATTR_DIRECTORY) != 0;
    if (isFolder ? (!(flags & PATH_FIND_FOLDERS) || IPathIsDotName(data.name)) : !(flags & PATH_FIND_FILES))
        return;
    if (!IPathWanted(data.attributes, flags))
        return;
    PathFoundFile entry;
    // A path that does not fit would name another file: leave it out.
    if (!IPathConcat(entry.path, folder, data.name, u""))
        return;
    entry.flags = isFolder ? PATH_FOUND_FOLDER : PATH_FOUND_FILE;
    if (data.attributes & OS_FILE_ATTR_HIDDEN)
        entry.flags |= PATH_FOUND_HIDDEN;
    if (data.attributes & OS_FILE_ATTR_SYSTEM)
        entry.flags |= PATH_FOUND_SYSTEM;
    if (data.attributes & OS_FILE_ATTR_REPARSE)
        entry.flags |= PATH_FOUND_LINK;
    entry.size = data.size;
    entry.lastWriteTime = data.lastWriteTime;
    if (list->Count() == list->AllocCount())
        list->Reserve(64);
    list->Add(entry);
}

// Lists the matches of one pattern; false when the folder could not be read
// for a reason other than a missing file or folder.
bool IPathFindIn(TArray<PathFoundFile>* list, const char16_t pattern[], const char16_t folder[],
                 uint32_t flags) {
    OsFindData data;
    const HOsFind find = OsFindFirstFile(pattern, &data);
    if (!find) {
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        // Logging may change errno, so the code is kept and put back for PathFindFiles to read.
        const int error = errno;
        LogPrintA(2, "PathFindFiles(%S) failed %#x", pattern, (unsigned)error);
        errno = error;
        return false;
    }
    do
        IPathAddFound(list, folder, data, flags);
    while (OsFindNextFile(find, &data));
    OsFindClose(find);
    return true;
}

} // namespace

bool PathFromString(char16_t dst[], const char16_t src[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    if (!OsGetFullPathName(src, dstChars, dst, nullptr)) {
        dst[0] = 0;
        return false;
    }
    return true;
}

bool PathFromStringInDir(char16_t dst[], const char16_t path[], unsigned dstChars, const char16_t baseDir[]) {
    ASSERT(dst);
    ASSERT(path);
    ASSERT(dstChars);
    ASSERT(baseDir);
    // Joined as text rather than through the process-wide current folder,
    // which another thread may be using.
    char16_t base[OS_MAX_PATH];
    if (!PathFromString(base, baseDir, OS_MAX_PATH)) {
        dst[0] = 0;
        return false;
    }
    const uint32_t attributes = OsGetFileAttributes(base);
    if (attributes == OS_FILE_ATTR_INVALID || !(attributes & OS_FILE_ATTR_DIRECTORY)) {
        dst[0] = 0;
        return false;
    }
    if (!PathIsRelative(path))
        return PathFromString(dst, path, dstChars);
    // Twice the path capacity, because ".." in path can shorten a joined text that is too long on
    // its own.
    char16_t joined[2 * OS_MAX_PATH];
    StrCopy(joined, base, OS_MAX_PATH);
    const unsigned baseLength = StrLen(joined);
    // Takes the place of the terminator; the copy of path brings a new one. The base "\" gives a
    // doubled separator, which the full-path step makes single.
    joined[baseLength] = u'\\';
    StrCopy(joined + baseLength + 1, path, 2 * OS_MAX_PATH - baseLength - 1);
    // A path cut to the buffer could name another file. A base of 10 characters leaves room for
    // 508 of path: 10 + 1 + 508 is 519, and one more fails.
    if (StrLen(path) + baseLength + 1 >= 2 * OS_MAX_PATH) {
        dst[0] = 0;
        return false;
    }
    return PathFromString(dst, joined, dstChars);
}

bool PathGetModuleFile(const void* module, char16_t dst[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    char16_t file[OS_MAX_PATH];
    if (!OsGetModuleFileName(module, file, OS_MAX_PATH)) {
        LogPrintA(2, "GetModuleName() failed %#x", (unsigned)errno);
        dst[0] = 0;
        return false;
    }
    if (!PathFromString(dst, file, dstChars)) {
        LogPrintA(2, "GetFullPathName() failed %#x", (unsigned)errno);
        return false;
    }
    return true;
}

bool PathGetProgramFile(char16_t dst[], unsigned dstChars) {
    return PathGetModuleFile(nullptr, dst, dstChars);
}

bool GetPersonalDir(char16_t dst[], unsigned chars) {
    ASSERT(dst);
    // The assertion reports this text as written.
    // clang-format off
    ASSERT(chars>=MAX_PATH);
    // clang-format on
    if (!OsGetPersonalFolder(dst, chars)) {
        LogPrintA(2, "GetPersonalDir() failed %#x", (unsigned)errno);
        dst[0] = 0;
        return false;
    }
    return true;
}

void PathGetTempDir(char16_t dst[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    if (!OsGetTempPath(dstChars, dst))
        StrCopy(dst, u"\\tmp\\", dstChars);
}

bool PathSetCurrentToProgramDir() {
    // The program file's drive and folder, as the path editor above this
    // layer puts them together.
    char16_t file[OS_MAX_PATH];
    char16_t drive[PATH_PART_CHARS];
    char16_t dir[PATH_PART_CHARS];
    char16_t folder[OS_MAX_PATH];
    // dir keeps its last separator, so PathMake adds none: "\opt\app\prog" gives the folder
    // "\opt\app\". Name and extension are passed as null and cannot make the split fail.
    if (!PathGetProgramFile(file, OS_MAX_PATH) || !PathSplit(file, drive, dir, nullptr, nullptr) ||
        !PathMake(folder, OS_MAX_PATH, drive, dir, nullptr, nullptr))
        return false;
    // With drive and folder both empty PathMake succeeds and leaves an empty text, which is
    // refused here.
    return folder[0] && OsSetCurrentDirectory(folder);
}

unsigned PathCreateDirectory(const char16_t path[], uint32_t flags) {
    ASSERT(path);
    char16_t full[OS_MAX_PATH];
    if (!PathFromString(full, path, OS_MAX_PATH)) {
        // With PATH_CREATE_SYSTEM_ERROR the answer 0 means success, so a failure that left errno
        // at 0 is given as ENOENT.
        const int error = errno ? errno : ENOENT;
        return (flags & PATH_CREATE_SYSTEM_ERROR) ? (unsigned)error : PATH_CREATE_FAILED;
    }
    if (flags & PATH_CREATE_FILE_PATH)
        *PathFindFileName(full) = 0;
    // Without this, a folder given with a trailing separator would be made
    // by its last prefix and then fail its own creation as existing.
    IPathTrimSlashes(full);
    const unsigned mode = (flags & PATH_CREATE_PRIVATE) ? 0700 : 0777;
    if (flags & PATH_CREATE_PARENTS) {
        // Moves past the leading separators and the first name, so that no empty prefix is tried.
        // For "\a\b\c" the loop creates "\a" and "\a\b", and the call after it "\a\b\c".
        unsigned pos = 0;
        while (IsSlash(full[pos]))
            ++pos;
        while (full[pos] && !IsSlash(full[pos]))
            ++pos;
        for (; full[pos]; ++pos) {
            if (!IsSlash(full[pos]))
                continue;
            const char16_t separator = full[pos];
            full[pos] = 0;
            // The result is ignored because a parent may exist already; a parent that could not be
            // made shows when the last folder is created.
            IOsCreateDirectoryMode(full, mode);
            full[pos] = separator;
        }
    }
    if (IOsCreateDirectoryMode(full, mode))
        return PATH_CREATE_OK;
    return IPathCreateResult(full, flags, errno);
}

bool PathRemoveDirectory(const char16_t path[], uint32_t flags) {
    ASSERT(path);
    char16_t full[OS_MAX_PATH];
    if (!PathFromString(full, path, OS_MAX_PATH))
        return false;
    if (flags & PATH_REMOVE_FILE_PATH)
        *PathFindFileName(full) = 0;
    // The step to the parent relies on this: from "\a\b\" it would lead to "\a\b", the folder just
    // removed.
    IPathTrimSlashes(full);
    bool removedFirst = false;
    for (bool first = true;; first = false) {
        const uint32_t attributes = OsGetFileAttributes(full);
        if (attributes == OS_FILE_ATTR_INVALID || !(attributes & OS_FILE_ATTR_DIRECTORY) ||
            (attributes & OS_FILE_ATTR_REPARSE))
            break;
        if (!OsRemoveDirectory(full))
            break;
        // Later passes add nothing, since first is false then; a parent that is not empty ends the
        // loop without changing the result.
        removedFirst |= first;
        if (!(flags & PATH_REMOVE_PARENTS))
            break;
        const unsigned oldLength = StrLen(full);
        unsigned length = oldLength;
        // Drops the last name, then the separators before it: "\a\b" goes from 4 to 3 to 2, "\a".
        // From "\a" it reaches an empty text, so "\" is not tried as a parent.
        while (length && !IsSlash(full[length - 1]))
            --length;
        while (length && IsSlash(full[length - 1]))
            --length;
        if (length == oldLength)
            break;
        full[length] = 0;
    }
    return removedFirst;
}

bool PathDeleteFile(const char16_t path[]) {
    ASSERT(path);
    return OsDeleteFile(path);
}

bool PathIsFile(const char16_t path[]) {
    ASSERT(path);
    const uint32_t attributes = OsGetFileAttributes(path);
    return attributes != OS_FILE_ATTR_INVALID && !(attributes & OS_FILE_ATTR_DIRECTORY);
}

// Searches the pattern's own folder first, then the subfolders through calls to itself with the
// same name part and flags. list is appended to throughout, so a failure leaves what was found so
// far.
bool PathFindFiles(TArray<PathFoundFile>* list, const char16_t pattern[], uint32_t flags) {
    ASSERT(list);
    ASSERT(pattern);
    const char16_t* const name = PathFindFileName(pattern);
    char16_t folder[OS_MAX_PATH];
    const unsigned folderChars = (unsigned)(name - pattern);
    if (folderChars >= OS_MAX_PATH) {
        LogPrintA(2, "PathFindFiles(%S) failed %#x", pattern, (unsigned)ENAMETOOLONG);
        errno = ENAMETOOLONG;
        return false;
    }
    StrCopy(folder, pattern, folderChars + 1);
    // A bare network root names no files.
    if (folderChars && !IsSlash(folder[folderChars - 1]) && folder[folderChars - 1] != u':') {
        errno = ENOENT;
        return true;
    }

    bool ok = IPathFindIn(list, pattern, folder, flags);
    int error = ok ? 0 : errno;
    // A "**" in the name stays in each subfolder's pattern, so the recursion goes on without the
    // flag.
    if (!(flags & PATH_FIND_RECURSE) && !StrStr(name, u"**")) {
        errno = error ? error : errno;
        return ok;
    }

    char16_t all[OS_MAX_PATH];
    // The search uses "*" and not the pattern: "*.txt" would miss the subfolder "lib", whose files
    // may match.
    if (!IPathConcat(all, folder, u"*", u""))
        return ok;
    OsFindData data;
    const HOsFind find = OsFindFirstFile(all, &data);
    if (!find) {
        if (errno != ENOENT && errno != ENOTDIR) {
            error = errno;
            LogPrintA(2, "PathFindFiles(%S) failed %#x", all, (unsigned)error);
            ok = false;
        }
    } else {
        // continue goes to the loop condition, so a skipped entry still moves the search on.
        // Hidden and system folders are entered only when their flags ask for it.
        do {
            // Links to folders are not descended: a link to an ancestor
            // would never end.
            if (!(data.attributes & OS_FILE_ATTR_DIRECTORY) || (data.attributes & OS_FILE_ATTR_REPARSE) ||
                IPathIsDotName(data.name) || !IPathWanted(data.attributes, flags))
                continue;
            char16_t subPattern[OS_MAX_PATH];
            char16_t subFolder[OS_MAX_PATH];
            // Folder "src\", entry "lib" and name "*.txt" give "src\lib\" and "src\lib\*.txt". A
            // subtree whose pattern does not fit is left out without a failure.
            if (!IPathConcat(subFolder, folder, data.name, u"\\") ||
                !IPathConcat(subPattern, subFolder, name, u""))
                continue;
            // The call stands before the test of ok so that the other subfolders are still
            // searched after a failure; error keeps the earlier code.
            if (!PathFindFiles(list, subPattern, flags) && ok) {
                ok = false;
                error = errno;
            }
        } while (OsFindNextFile(find, &data));
        OsFindClose(find);
    }
    // Closing the search and the calls made after the failure may have changed errno, so the
    // recorded code is put back.
    if (!ok)
        errno = error;
    return ok;
}
