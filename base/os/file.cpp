// File-system calls: UTF-16 paths with either separator in, the system's
// UTF-8 with "/" out.

#include "base/os/file.h"

#include "base/os/entropy.h"
#include "base/os/core/err.h"
#include "base/os/fileint.h"
#include "base/os/core/mem.h"
#include "base/os/path.h"
#include "base/os/pathint.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t OS_FILE_TIME_EPOCH_SECONDS = 11644473600ull;

// A work buffer of UTF-16 units large enough for any system path.
struct OsWidePath {
    // Decoding never yields more units than the bytes it reads (four bytes give two units, a stray
    // byte gives one), so a system path that fits in OS_SYSTEM_PATH_BYTES bytes also fits in as
    // many units.
    char16_t text[OS_SYSTEM_PATH_BYTES];
};

struct OsSystemPath {
    char text[OS_SYSTEM_PATH_BYTES];
};

// Exactly "." and ".."; "..." or ".x" are ordinary names. The callers use it to keep these two
// from being marked hidden for their leading dot.
bool IOsIsDotName(const char16_t name[]) {
    return name[0] == u'.' && (!name[1] || (name[1] == u'.' && !name[2]));
}

// Read-only follows the owner's write bit alone, not what this process may do: mode 0444 gives
// OS_FILE_ATTR_READONLY, 0644 does not. Whatever is neither folder nor regular file, such as a
// device, a pipe or an unresolved link, counts as a system entry.
uint32_t IOsAttributesFromStat(const struct stat& info) {
    uint32_t attributes = 0;
    if (S_ISDIR(info.st_mode))
        attributes |= OS_FILE_ATTR_DIRECTORY;
    else if (!S_ISREG(info.st_mode))
        attributes |= OS_FILE_ATTR_SYSTEM;
    if (!(info.st_mode & S_IWUSR))
        attributes |= OS_FILE_ATTR_READONLY;
    return attributes;
}

// Attributes of the entry name in the folder dirFd (AT_FDCWD for a path);
// a link reports its target, and a link whose target is missing is a system
// entry of its own.
uint32_t IOsAttributesAt(int dirFd, const char name[], uint64_t* size, uint64_t* lastWriteTime) {
    struct stat info;
    // The first look does not follow a link, or the link itself would go unnoticed and a dangling
    // one would seem not to exist.
    if (fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW))
        return OS_FILE_ATTR_INVALID;
    uint32_t attributes = 0;
    if (S_ISLNK(info.st_mode)) {
        attributes |= OS_FILE_ATTR_REPARSE;
        struct stat target;
        // If the target cannot be read, info still describes the link, which IOsAttributesFromStat
        // then classes as a system entry.
        if (!fstatat(dirFd, name, &target, 0))
            info = target;
    }
    attributes |= IOsAttributesFromStat(info);
    if (size)
        *size = S_ISREG(info.st_mode) ? (uint64_t)info.st_size : 0;
    if (lastWriteTime)
        *lastWriteTime = IOsFileTimeFromTimespec(info.st_mtim);
    return attributes;
}

// Matches name against a pattern of "*" and "?" without regard to the case
// of A-Z, backtracking to the last "*" on a mismatch.
bool IOsMatchName(const char16_t pattern[], const char16_t name[]) {
    // Only the last "*" is ever retried, each time taking one more unit of the name. "*ab" against
    // "aab": the first "a" matches, "b" meets "a", so the pattern returns to "ab" and the name to
    // its second unit, where both match.
    const char16_t* starPattern = nullptr;
    const char16_t* starName = nullptr;
    while (*name) {
        // The test for "*" comes before the comparison of units, since a file name here may itself
        // hold a "*" and the pattern's star must not be used up as a plain character.
        if (*pattern == u'*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == u'?' ||
                   (*pattern && StrCharToLowerAscii(*pattern) == StrCharToLowerAscii(*name))) {
            ++pattern;
            ++name;
        } else if (starPattern) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    // With the name used up, only stars may remain, as they match nothing too: "a*" accepts "a",
    // "a?" does not.
    while (*pattern == u'*')
        ++pattern;
    return !*pattern;
}

// The error text of either strerror_r: the GNU one answers a pointer, the
// POSIX one fills the buffer.
const char* IOsErrorText(const char* result, const char[]) {
    return result;
}
// Overload resolution on the return type of strerror_r picks one of the two, so the other has no
// caller on a given system.
[[maybe_unused]] const char* IOsErrorText(int result, const char buffer[]) {
    return result ? "Unknown error" : buffer;
}

// dst + separator + name into a work buffer; false when it does not fit.
bool IOsJoin(OsWidePath* dst, const char16_t folder[], const char16_t name[]) {
    const unsigned folderLength = StrLen(folder);
    const unsigned nameLength = StrLen(name);
    // The 1 is the separator, and ">=" keeps one more unit for the terminator.
    if (folderLength + 1 + nameLength >= OS_SYSTEM_PATH_BYTES)
        return false;
    MemCopy(dst->text, folder, folderLength * sizeof(char16_t));
    // Added even when folder already ends in a separator, as the root does; both callers pass the
    // result to IOsNormalize, which drops the doubled one.
    dst->text[folderLength] = u'\\';
    MemCopy(dst->text + folderLength + 1, name, (nameLength + 1) * sizeof(char16_t));
    return true;
}

// Resolves "." and ".." and doubled separators of an absolute path as text,
// in place. A trailing separator stays when the input had one.
void IOsNormalize(char16_t path[]) {
    // The write position never overtakes the read position, because each part is preceded by at
    // least one separator in the input; that is what allows working in place. The path must begin
    // with a separator, since its first unit is overwritten. "\a\.\b\..\c\" becomes "\a\c\".
    const unsigned length = StrLen(path);
    const bool trailingSlash = length > 1 && IsSlash(path[length - 1]);
    unsigned written = 1; // the root separator
    unsigned pos = 0;
    path[0] = u'\\';
    while (pos < length) {
        while (pos < length && IsSlash(path[pos]))
            ++pos;
        const unsigned start = pos;
        while (pos < length && !IsSlash(path[pos]))
            ++pos;
        const unsigned count = pos - start;
        // An empty part appears only when the path ends in separators, and "." names the folder
        // already written.
        if (!count || (count == 1 && path[start] == u'.'))
            continue;
        if (count == 2 && path[start] == u'.' && path[start + 1] == u'.') {
            // Up one level, never above the root.
            while (written > 1 && path[written - 1] != u'\\')
                --written;
            // Drops the separator in front of the removed part as well, unless it is the root's:
            // "\a\b" goes back to "\a", and "\a" to "\".
            if (written > 1)
                --written;
            continue;
        }
        // The root already supplies the separator for the first part.
        if (written > 1)
            path[written++] = u'\\';
        for (unsigned i = 0; i < count; ++i)
            path[written++] = path[start + i];
    }
    // Without the test a path that shrank to the root, such as "\a\..\", would end as "\\".
    if (trailingSlash && written > 1)
        path[written++] = u'\\';
    path[written] = 0;
}

// Names of the system are bytes, not text: a byte that is no part of a
// UTF-8 character travels as the lone surrogate U+DC00 + byte, which UTF-8
// never holds, so every name the system gives converts to UTF-16 and back
// to the very same bytes.
constexpr char16_t PATH_ESCAPE_BASE = 0xDC00;

bool IsContinuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 character at p (1 to 4), or 0 when
// its bytes are no such character.
unsigned IOsPathCharBytes(const uint8_t* p) {
    // Later bytes are read only after the earlier ones have passed, and the terminator passes none
    // of the range checks, so a character cut off by the end of the string gives 0 without a read
    // beyond it.
    const uint8_t lead = p[0];
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they are left out and fall
    // through to 0, as lone continuation bytes do.
    if (lead >= 0xC2 && lead <= 0xDF)
        return IsContinuation(p[1]) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // No overlong forms and no surrogates.
        const uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
        // ED 9F BF is U+D7FF, the last character before the surrogates.
        const uint8_t high = lead == 0xED ? 0x9F : 0xBF;
        return p[1] >= low && p[1] <= high && IsContinuation(p[2]) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // F0 90 begins at U+10000, the first character that needs four bytes, and F4 8F ends at
        // U+10FFFF, the last one there is.
        const uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
        const uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
        return p[1] >= low && p[1] <= high && IsContinuation(p[2]) && IsContinuation(p[3]) ? 4 : 0;
    }
    return 0;
}

// Decodes a system name into dst; the units written, terminator excluded,
// or dstChars when it does not fit.
unsigned IOsPathDecode(char16_t dst[], unsigned dstChars, const char src[]) {
    unsigned out = 0;
    for (const uint8_t* p = (const uint8_t*)src; *p;) {
        const unsigned bytes = IOsPathCharBytes(p);
        uint32_t code;
        switch (bytes) {
        case 0:
            // Bytes below 0x80 always form a character, so the escapes lie in U+DC80 to U+DCFF: a
            // stray 0xE9 becomes U+DCE9. IOsPathEncode tests for just this range.
            code = PATH_ESCAPE_BASE + *p;
            break;
        case 1:
            code = p[0];
            break;
        case 2:
            code = (uint32_t)(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
            break;
        case 3:
            code = (uint32_t)(p[0] & 0x0F) << 12 | (uint32_t)(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            break;
        case 4:
            code = (uint32_t)(p[0] & 0x07) << 18 | (uint32_t)(p[1] & 0x3F) << 12 |
                   (uint32_t)(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
            break;
        default:
            ASSERT_SWITCH_DEFAULT(bytes);
        }
        // A bad byte is consumed alone, so the bytes after it are examined afresh and may still
        // form a character.
        p += bytes ? bytes : 1;
        const unsigned units = code >= 0x10000 ? 2 : 1;
        // Room for the terminator is kept, and a surrogate pair is stored whole or not at all. On
        // this return dst has no terminator.
        if (out + units >= dstChars)
            return dstChars;
        if (units == 2) {
            // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower
            // ten, 0x200, give 0xDE00.
            dst[out++] = (char16_t)(0xD800 + ((code - 0x10000) >> 10));
            dst[out++] = (char16_t)(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            dst[out++] = (char16_t)code;
        }
    }
    dst[out] = 0;
    return out;
}

// Encodes a name for the system, "\" as "/"; false with errno ENAMETOOLONG
// when it does not fit, EILSEQ for a lone surrogate that stands for no byte.
bool IOsPathEncode(char dst[], unsigned dstBytes, const char16_t src[]) {
    unsigned out = 0;
    for (const char16_t* p = src; *p; ++p) {
        uint32_t code = *p;
        uint8_t bytes[4];
        unsigned count;
        // A proper pair is recognised first and consumed in one step, so that its low half, which
        // may lie in the escape range, is not taken for an escaped byte. p[1] is at worst the
        // terminator.
        if (code >= 0xD800 && code <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (uint32_t)(*++p - 0xDC00);
            bytes[0] = (uint8_t)(0xF0 | code >> 18);
            bytes[1] = (uint8_t)(0x80 | (code >> 12 & 0x3F));
            bytes[2] = (uint8_t)(0x80 | (code >> 6 & 0x3F));
            bytes[3] = (uint8_t)(0x80 | (code & 0x3F));
            count = 4;
        } else if (code >= PATH_ESCAPE_BASE + 0x80 && code <= PATH_ESCAPE_BASE + 0xFF) {
            // The cast keeps the low byte, which undoes the escape: U+DCE9 gives back 0xE9.
            bytes[0] = (uint8_t)code;
            count = 1;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            errno = EILSEQ;
            return false;
        } else if (code < 0x80) {
            bytes[0] = code == u'\\' ? (uint8_t)'/' : (uint8_t)code;
            count = 1;
        } else if (code < 0x800) {
            bytes[0] = (uint8_t)(0xC0 | code >> 6);
            bytes[1] = (uint8_t)(0x80 | (code & 0x3F));
            count = 2;
        } else {
            bytes[0] = (uint8_t)(0xE0 | code >> 12);
            bytes[1] = (uint8_t)(0x80 | (code >> 6 & 0x3F));
            bytes[2] = (uint8_t)(0x80 | (code & 0x3F));
            count = 3;
        }
        if (out + count >= dstBytes) {
            errno = ENAMETOOLONG;
            return false;
        }
        memcpy(dst + out, bytes, count);
        out += count;
    }
    // Reached with no room only for an empty src and a dstBytes of 0, since every character added
    // above has left space for the terminator.
    if (out >= dstBytes) {
        errno = ENAMETOOLONG;
        return false;
    }
    dst[out] = 0;
    return true;
}

} // namespace

// The object behind an HOsFind. It owns the open folder and its own copy of the pattern, so the
// caller's string may go once OsFindFirstFile returns; OsFindClose releases both.
struct OsFindState {
    DIR* dir;
    char16_t namePattern[OS_MAX_PATH];
};

bool IOsPathToSystem(char dst[], unsigned dstBytes, const char16_t path[]) {
    return IOsPathEncode(dst, dstBytes, path);
}

bool IOsPathFromSystem(char16_t dst[], unsigned dstChars, const char path[]) {
    const size_t bytes = strlen(path);
    // The bound on the bytes ensures that the decoded text fits the work buffer below.
    if (bytes >= OS_SYSTEM_PATH_BYTES || !dstChars) {
        errno = ENAMETOOLONG;
        return false;
    }
    // A backslash is an ordinary byte in a system name but a separator in this program's paths.
    // Converted back it would become "/" and name another file, so such a name is refused.
    if (memchr(path, '\\', bytes)) {
        errno = EILSEQ;
        return false;
    }
    // Decoded apart from dst, which therefore stays untouched when the call fails.
    OsWidePath wide;
    const unsigned chars = IOsPathDecode(wide.text, OS_SYSTEM_PATH_BYTES, path);
    if (chars >= dstChars) {
        errno = ENAMETOOLONG;
        return false;
    }
    for (unsigned i = 0; i <= chars; ++i)
        dst[i] = wide.text[i] == u'/' ? u'\\' : wide.text[i];
    return true;
}

// Counts units of 100 ns from 1601; times before that give 0. The start of 1970 gives 11644473600
// * 10000000 = 116444736000000000.
uint64_t IOsFileTimeFromTimespec(const timespec& time) {
    if (time.tv_sec < -(int64_t)OS_FILE_TIME_EPOCH_SECONDS)
        return 0;
    const uint64_t seconds = (uint64_t)(time.tv_sec + (int64_t)OS_FILE_TIME_EPOCH_SECONDS);
    return seconds * 10000000ull + (uint64_t)time.tv_nsec / 100;
}

int OsCreateFile(const char16_t path[], uint32_t access, uint32_t share, OsFileCreation creation) {
    ASSERT(path);
    OsSystemPath system;
    if (!IOsPathToSystem(system.text, sizeof(system.text), path))
        return -1;
    const bool write = (access & OS_FILE_ACCESS_WRITE) != 0;
    int flags = O_CLOEXEC;
    if (write)
        flags |= (access & OS_FILE_ACCESS_READ) ? O_RDWR : O_WRONLY;
    else
        flags |= O_RDONLY;
    // Truncation is only noted here and done by ftruncate later, because O_TRUNC would empty the
    // file during open, before the lock is held.
    bool truncate = false;
    switch (creation) {
    case OS_FILE_CREATE_NEW:
        // A link at the name, even a dangling one, makes the create fail.
        flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    case OS_FILE_CREATE_ALWAYS:
        flags |= O_CREAT;
        truncate = true;
        break;
    case OS_FILE_OPEN_EXISTING:
        break;
    case OS_FILE_OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case OS_FILE_TRUNCATE_EXISTING:
        truncate = true;
        break;
    default:
        ASSERT_SWITCH_DEFAULT(creation);
    }
    // Emptying a file needs write access. Refusing before the open means that
    // OS_FILE_CREATE_ALWAYS without it leaves no new file behind.
    if (truncate && !write) {
        errno = EINVAL;
        return -1;
    }
    // What the program writes (preferences, archives, records, screenshots)
    // is the user's alone, whatever the umask lets others read.
    const int fd = open(system.text, flags, 0600);
    if (fd < 0)
        return -1;
    // Sharing is modelled with flock: no sharing takes an exclusive lock, any other value a shared
    // one. LOCK_NB makes a conflict fail at once, reported as EBUSY. The lock is advisory, so it
    // binds only programs that use flock too, and it lasts as long as the open file.
    struct stat info;
    int error = 0;
    if (fstat(fd, &info))
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    // The lock comes before the truncation: an open that the sharing of
    // another holder forbids must leave the file as it was.
    else if (flock(fd, (share == OS_FILE_SHARE_NONE ? LOCK_EX : LOCK_SH) | LOCK_NB))
        error = errno == EWOULDBLOCK ? EBUSY : errno;
    else if (truncate && ftruncate(fd, 0))
        error = errno;
    // The code was saved as it occurred, since close may change errno, and it is restored only
    // after the close.
    if (error) {
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool IOsCreateDirectoryMode(const char16_t path[], unsigned mode) {
    ASSERT(path);
    OsSystemPath system;
    return IOsPathToSystem(system.text, sizeof(system.text), path) && !mkdir(system.text, (mode_t)mode);
}

// The full mode is cut down by the umask; callers that need a narrower one use
// IOsCreateDirectoryMode.
bool OsCreateDirectory(const char16_t path[]) {
    return IOsCreateDirectoryMode(path, 0777);
}

bool OsRemoveDirectory(const char16_t path[]) {
    ASSERT(path);
    OsSystemPath system;
    return IOsPathToSystem(system.text, sizeof(system.text), path) && !rmdir(system.text);
}

bool OsDeleteFile(const char16_t path[]) {
    ASSERT(path);
    OsSystemPath system;
    return IOsPathToSystem(system.text, sizeof(system.text), path) && !unlink(system.text);
}

// Never overwrites: an existing target makes it fail, unlike OsReplaceFile. Both names must be on
// one file system, as a rename does not copy.
bool OsMoveFile(const char16_t from[], const char16_t to[]) {
    ASSERT(from);
    ASSERT(to);
    OsSystemPath source;
    OsSystemPath target;
    if (!IOsPathToSystem(source.text, sizeof(source.text), from) ||
        !IOsPathToSystem(target.text, sizeof(target.text), to))
        return false;
    // The kernel tests for the target and renames in one step, so no other program can create the
    // target in between.
    if (!renameat2(AT_FDCWD, source.text, AT_FDCWD, target.text, RENAME_NOREPLACE))
        return true;
    // Only these two codes mean that the flag or the call is not supported; any other error is the
    // real answer.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: test, then rename.
    struct stat info;
    // lstat does not follow links, so a dangling link at the target also counts as existing.
    if (!lstat(target.text, &info)) {
        errno = EEXIST;
        return false;
    }
    return !rename(source.text, target.text);
}

bool IOsMakeTempSuffix(char dst[OS_TEMP_SUFFIX_BYTES]) {
    static const char PREFIX[] = ".ks-new-";
    // Eight random bytes give 16 hex digits; with the prefix of 8 characters and the terminator
    // that makes 25, which OS_TEMP_SUFFIX_BYTES must equal. A change to the prefix or the byte
    // count has to change the constant too, or the assertion below fails.
    uint8_t random[8];
    if (!OsGetRandomBytes(random, sizeof(random)))
        return false;
    memcpy(dst, PREFIX, sizeof(PREFIX) - 1);
    char* out = dst + sizeof(PREFIX) - 1;
    for (const uint8_t byte : random) {
        *out++ = StrHexDigitA(byte >> 4);
        *out++ = StrHexDigitA(byte);
    }
    *out = 0;
    ASSERT(out == dst + OS_TEMP_SUFFIX_BYTES - 1);
    return true;
}

bool OsMakeTempPath(char16_t dst[], unsigned dstChars, const char16_t path[]) {
    ASSERT(dst);
    ASSERT(path);
    char suffix[OS_TEMP_SUFFIX_BYTES];
    const unsigned chars = StrLen(path);
    // OS_TEMP_SUFFIX_BYTES includes the terminator, so the sum is the exact space needed. No
    // random bytes are drawn when it does not fit.
    if (chars + OS_TEMP_SUFFIX_BYTES > dstChars || !IOsMakeTempSuffix(suffix))
        return false;
    StrCopy(dst, path, dstChars);
    // The suffix is ASCII, so each byte widens to one unit; the loop also copies the terminator.
    // Being appended to the whole path, it leaves the new name in the same folder, ready for a
    // rename over path.
    for (unsigned i = 0; i < OS_TEMP_SUFFIX_BYTES; ++i)
        dst[chars + i] = (char16_t)suffix[i];
    return true;
}

// The rename swaps the name in one step, so a reader finds either the old file or the new one.
// Only the folder is synced here, so a caller that needs the contents on disk syncs the source
// file before the call.
bool OsReplaceFile(const char16_t from[], const char16_t to[]) {
    ASSERT(from);
    ASSERT(to);
    OsSystemPath source;
    OsSystemPath target;
    if (!IOsPathToSystem(source.text, sizeof(source.text), from) ||
        !IOsPathToSystem(target.text, sizeof(target.text), to))
        return false;
    if (rename(source.text, target.text))
        return false;
    // The new name is durable only once the folder that holds it is: until
    // then a crash may bring back the old file, never a mixture.
    char* const slash = strrchr(target.text, '/');
    // Cuts the target down to its folder: "/a" gives "/", "/d/a" gives "/d", and a bare "a" gives
    // ".".
    if (slash == target.text)
        slash[1] = 0;
    else if (slash)
        *slash = 0;
    else
        strcpy(target.text, ".");
    const int dir = open(target.text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The rename has already happened, so a folder that cannot be opened or synced does not turn
    // the result into a failure.
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

uint32_t OsGetFileAttributes(const char16_t path[]) {
    ASSERT(path);
    OsSystemPath system;
    if (!IOsPathToSystem(system.text, sizeof(system.text), path))
        return OS_FILE_ATTR_INVALID;
    uint32_t attributes = IOsAttributesAt(AT_FDCWD, system.text, nullptr, nullptr);
    const char16_t* const name = PathFindFileName(path);
    // The system keeps no hidden flag, so a leading dot in the name stands for it. The invalid
    // value is tested first, as no attribute bit may be mixed into it.
    if (attributes != OS_FILE_ATTR_INVALID && name[0] == u'.' && !IOsIsDotName(name))
        attributes |= OS_FILE_ATTR_HIDDEN;
    return attributes;
}

bool OsSetFileAttributes(const char16_t path[], uint32_t attributes) {
    ASSERT(path);
    OsSystemPath system;
    if (!IOsPathToSystem(system.text, sizeof(system.text), path))
        return false;
    struct stat info;
    if (stat(system.text, &info))
        return false;
    // Setting read-only removes write permission for everybody, clearing it returns it to the
    // owner alone: 0664 becomes 0444 and then 0644. The other attribute bits have no effect.
    const mode_t mode =
        (attributes & OS_FILE_ATTR_READONLY) ? (info.st_mode & ~(mode_t)0222) : (info.st_mode | S_IWUSR);
    // st_mode also holds the file type; the mask keeps the permission, set-id and sticky bits.
    return !chmod(system.text, mode & 07777);
}

namespace {

// Reads entries until one matches; fills data and answers true.
bool IOsFindNext(OsFindState* find, OsFindData* data) {
    for (;;) {
        // readdir answers null both at the end and on an error, and only errno tells them apart.
        // It is cleared on every round because skipped entries may have set it; a plain end is
        // reported as ENOENT.
        errno = 0;
        const dirent* const entry = readdir(find->dir);
        if (!entry) {
            if (!errno)
                errno = ENOENT;
            return false;
        }
        // A name that is too long for data->name or holds a backslash is passed over, and the
        // search goes on.
        if (!IOsPathFromSystem(data->name, sizeof(data->name) / sizeof(data->name[0]), entry->d_name))
            continue;
        if (!IOsMatchName(find->namePattern, data->name))
            continue;
        // Looked up relative to the open folder, so a later change of the current directory does
        // not disturb the search.
        data->attributes =
            IOsAttributesAt(dirfd(find->dir), entry->d_name, &data->size, &data->lastWriteTime);
        if (data->attributes == OS_FILE_ATTR_INVALID)
            continue; // removed since the folder was read
        if (data->name[0] == u'.' && !IOsIsDotName(data->name))
            data->attributes |= OS_FILE_ATTR_HIDDEN;
        return true;
    }
}

} // namespace

HOsFind OsFindFirstFile(const char16_t pattern[], OsFindData* data) {
    ASSERT(pattern);
    ASSERT(data);
    const char16_t* const name = PathFindFileName(pattern);
    // An empty name, as after a trailing separator, has nothing to search for; one of OS_MAX_PATH
    // units or more would not fit namePattern with its terminator.
    if (!*name || StrLen(name) >= OS_MAX_PATH) {
        errno = *name ? ENAMETOOLONG : ENOENT;
        return nullptr;
    }
    OsWidePath folder;
    // The folder part keeps its trailing separator: "a\*.txt" gives the 2 units "a\". With none,
    // the current directory is searched.
    const unsigned folderChars = (unsigned)(name - pattern);
    if (folderChars >= OS_SYSTEM_PATH_BYTES) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    MemCopy(folder.text, pattern, folderChars * sizeof(char16_t));
    folder.text[folderChars] = 0;
    if (!folderChars)
        StrCopy(folder.text, u".", OS_SYSTEM_PATH_BYTES);
    OsSystemPath system;
    if (!IOsPathToSystem(system.text, sizeof(system.text), folder.text))
        return nullptr;
    DIR* const dir = opendir(system.text);
    if (!dir)
        return nullptr;
    OsFindState* const find = static_cast<OsFindState*>(MEM_ALLOC(sizeof(OsFindState)));
    find->dir = dir;
    // "*.*" is every name, as in the patterns the program's data were made for.
    StrCopy(find->namePattern, StrCmp(name, u"*.*") ? name : u"*", OS_MAX_PATH);
    // The first match is already in data when the handle is returned. Without a match no handle is
    // given out, so the search is closed here, with errno kept across the cleanup.
    if (!IOsFindNext(find, data)) {
        const int error = errno;
        OsFindClose(find);
        errno = error;
        return nullptr;
    }
    return find;
}

// False ends the search, with ENOENT when the entries ran out, but the handle stays open until
// OsFindClose.
bool OsFindNextFile(HOsFind find, OsFindData* data) {
    ASSERT(find);
    ASSERT(data);
    return IOsFindNext(find, data);
}

void OsFindClose(HOsFind find) {
    if (!find)
        return;
    closedir(find->dir);
    MemFree(find);
}

unsigned OsGetCurrentDirectory(unsigned dstChars, char16_t dst[]) {
    ASSERT(dst || !dstChars);
    OsSystemPath system;
    if (!getcwd(system.text, sizeof(system.text)))
        return 0;
    // A dstChars of 0 fails inside the conversion, so a null dst is never written or measured.
    if (!IOsPathFromSystem(dst, dstChars, system.text))
        return 0;
    return StrLen(dst);
}

// The current directory belongs to the whole process, so this changes what relative paths mean on
// every thread.
bool OsSetCurrentDirectory(const char16_t dir[]) {
    ASSERT(dir);
    OsSystemPath system;
    return IOsPathToSystem(system.text, sizeof(system.text), dir) && !chdir(system.text);
}

unsigned OsGetFullPathName(const char16_t path[], unsigned dstChars, char16_t dst[], char16_t** filePart) {
    ASSERT(path);
    ASSERT(dst || !dstChars);
    if (filePart)
        *filePart = nullptr;
    if (!*path) {
        errno = ENOENT;
        return 0;
    }
    // A two-unit drive prefix is refused here, before it could be joined to the current directory
    // as an ordinary name.
    if (IPathDriveLength(path) == 2) {
        errno = EINVAL;
        return 0;
    }
    // Composed in a work buffer: path may be dst.
    OsWidePath full;
    if (IsSlash(path[0])) {
        if (StrLen(path) >= OS_SYSTEM_PATH_BYTES) {
            errno = ENAMETOOLONG;
            return 0;
        }
        StrCopy(full.text, path, OS_SYSTEM_PATH_BYTES);
    } else {
        OsWidePath current;
        if (!OsGetCurrentDirectory(OS_SYSTEM_PATH_BYTES, current.text))
            return 0;
        if (!IOsJoin(&full, current.text, path)) {
            errno = ENAMETOOLONG;
            return 0;
        }
    }
    IOsNormalize(full.text);
    const unsigned length = StrLen(full.text);
    // A buffer that is too small gives 0 and ENAMETOOLONG, not the size that would be needed.
    if (length >= dstChars) {
        errno = ENAMETOOLONG;
        return 0;
    }
    MemCopy(dst, full.text, (length + 1) * sizeof(char16_t));
    if (filePart) {
        // Points into dst, so it is valid only as long as that buffer; a path that ends in a
        // separator has no file part and leaves null.
        char16_t* const name = PathFindFileName(dst);
        *filePart = *name ? name : nullptr;
    }
    return length;
}

unsigned OsGetModuleFileName(const void* module, char16_t dst[], unsigned dstChars) {
    ASSERT(dst || !dstChars);
    OsSystemPath system;
    if (!module) {
        // readlink writes no terminator, so one byte is held back for it.
        const ssize_t bytes = readlink("/proc/self/exe", system.text, sizeof(system.text) - 1);
        if (bytes <= 0)
            return 0;
        system.text[bytes] = 0;
        // A program file replaced while it runs (the self-update) is linked
        // as "<path> (deleted)"; the program's path is still the path.
        static const char s_deleted[] = " (deleted)";
        const size_t suffix = sizeof(s_deleted) - 1;
        struct stat info;
        // The ending is cut only when no file of that full name exists, so a program really named
        // that way keeps its name.
        if ((size_t)bytes > suffix && !strcmp(system.text + bytes - suffix, s_deleted) &&
            stat(system.text, &info))
            system.text[bytes - suffix] = 0;
    } else {
        Dl_info info;
        // module may be any address inside a loaded module; dladdr finds the file it came from.
        if (!dladdr(module, &info) || !info.dli_fname) {
            errno = ENOENT;
            return 0;
        }
        if (!realpath(info.dli_fname, system.text))
            return 0;
    }
    if (!IOsPathFromSystem(dst, dstChars, system.text))
        return 0;
    return StrLen(dst);
}

unsigned OsGetPersonalFolder(char16_t dst[], unsigned dstChars) {
    ASSERT(dst || !dstChars);
    OsWidePath folder;
    const char* documents = getenv("XDG_DOCUMENTS_DIR");
    // A relative value is ignored like a missing one, and the folder is then sought under HOME.
    if (documents && documents[0] == '/') {
        if (!IOsPathFromSystem(folder.text, OS_SYSTEM_PATH_BYTES, documents))
            return 0;
    } else {
        const char* home = getenv("HOME");
        if (!home || home[0] != '/') {
            errno = ENOENT;
            return 0;
        }
        OsWidePath homeText;
        if (!IOsPathFromSystem(homeText.text, OS_SYSTEM_PATH_BYTES, home) ||
            !IOsJoin(&folder, homeText.text, u"Documents"))
            return 0;
    }
    IOsNormalize(folder.text);
    const unsigned length = StrLen(folder.text);
    // The result stays below OS_MAX_PATH even when dst is larger. The test comes before the folder
    // is created, so a failure here creates nothing.
    if (length >= dstChars || length >= OS_MAX_PATH) {
        errno = ENAMETOOLONG;
        return 0;
    }
    // Any non-zero answer counts as failure, and dst is then left unwritten.
    if (PathCreateDirectory(folder.text, PATH_CREATE_PARENTS | PATH_CREATE_SYSTEM_ERROR))
        return 0;
    MemCopy(dst, folder.text, (length + 1) * sizeof(char16_t));
    return length;
}

unsigned OsGetTempPath(unsigned dstChars, char16_t dst[]) {
    ASSERT(dst || !dstChars);
    const char* temp = getenv("TMPDIR");
    if (!temp || temp[0] != '/')
        temp = "/tmp";
    OsWidePath folder;
    // One unit less than the buffer holds, reserved for the separator that may be appended.
    if (!IOsPathFromSystem(folder.text, OS_SYSTEM_PATH_BYTES - 1, temp))
        return 0;
    unsigned length = StrLen(folder.text);
    // temp begins with "/", so length is at least 1 and the index cannot wrap.
    if (!IsSlash(folder.text[length - 1])) {
        folder.text[length++] = u'\\';
        folder.text[length] = 0;
    }
    if (length >= dstChars) {
        errno = ENAMETOOLONG;
        return 0;
    }
    MemCopy(dst, folder.text, (length + 1) * sizeof(char16_t));
    return length;
}

uint64_t OsGetDiskFreeSpace(const char16_t path[]) {
    ASSERT(path);
    OsWidePath folder;
    const unsigned length = StrLen(path);
    // The 2 covers the separator that may be added and the terminator.
    if (length + 2 > OS_SYSTEM_PATH_BYTES)
        return 0;
    MemCopy(folder.text, path, (length + 1) * sizeof(char16_t));
    // An empty path turns into "\" here and so asks about the root.
    if (!length || !IsSlash(folder.text[length - 1])) {
        folder.text[length] = u'\\';
        folder.text[length + 1] = 0;
    }
    OsSystemPath system;
    if (!IOsPathToSystem(system.text, sizeof(system.text), folder.text))
        return 0;
    struct statvfs info;
    if (statvfs(system.text, &info))
        return 0;
    // f_bavail leaves out the blocks reserved for the superuser, f_bfree includes them. The cast
    // comes before the product so that it is computed in 64 bits.
    const uint64_t toCaller = (uint64_t)info.f_bavail * info.f_frsize;
    const uint64_t total = (uint64_t)info.f_bfree * info.f_frsize;
    // The smaller of the two is returned; 0 means either a full disk or a failed query.
    return toCaller < total ? toCaller : total;
}

void OsFormatErrorText(int error, unsigned dstChars, char16_t dst[]) {
    ASSERT(dst || !dstChars);
    if (!dstChars)
        return;
    char buffer[256];
    // The GNU strerror_r may answer a constant string and leave buffer untouched, so only text is
    // read afterwards.
    const char* text = IOsErrorText(strerror_r(error, buffer, sizeof(buffer)), buffer);
    StrFromUtf8(dst, text, dstChars);
    // Line breaks become spaces, so the message stays on one line.
    for (char16_t* p = dst; *p; ++p) {
        if (*p == u'\r' || *p == u'\n')
            *p = u' ';
    }
}
