// The self-updater.

#include "base/os/osupdate.h"

#include "base/os/osseam.h"
#include "base/os/osupdateint.h"

#include "base/os/core/err.h"
#include "base/os/file.h"
#include "base/os/fileint.h"
#include "base/os/core/mem.h"
#include "base/os/namedlock.h"
#include "base/os/path.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Registered by the runtime's ciphers at start.
std::atomic<OsPatchDigestProc> s_digestProc{nullptr};

constexpr char OS_PATCH_LOCK_NAME[] = "QB-Mutex-OsPatch";
constexpr char OS_PATCH_IMAGE_ARG[] = "-image";
// The scratch file of a write: the final name with this and six random
// characters appended.
constexpr char OS_PATCH_SCRATCH_SUFFIX[] = ".part-XXXXXX";
constexpr unsigned OS_PATCH_SCRATCH_RANDOM = 6;
constexpr mode_t OS_PATCH_FILE_MODE = 0755;

// The held update lock; null while this process holds none.
struct OsPatchMutex {
    int fd;
    bool handedOver; // taken over from the program that started this one
};
OsPatchMutex s_mutexRec;
OsPatchMutex* s_mutex;

bool IOsPatchExec(const char path[], const char* const argv[]);
OsPatchLaunchProc s_launchProc = IOsPatchExec;

// ---------------------------------------------------------------------------
// Small helpers

bool IOsPatchIsDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

// Writes all bytes, across interrupted and partial writes.
bool IOsPatchWriteAll(int fd, const uint8_t* data, size_t bytes) {
    while (bytes) {
        const ssize_t written = write(fd, data, bytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (!written)
                errno = EIO;
            return false;
        }
        data += written;
        bytes -= (size_t)written;
    }
    return true;
}

// Syncs the folder of path, so that a rename in it survives a power cut.
void IOsPatchSyncFolder(const char path[]) {
    char folder[OS_SYSTEM_PATH_BYTES];
    StrCopyA(folder, path, sizeof(folder));
    char* const slash = StrRChrA(folder, '/');
    if (!slash)
        StrCopyA(folder, ".", sizeof(folder));
    else if (slash == folder)
        folder[1] = 0;
    else
        *slash = 0;
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

// Reads the whole file behind an open descriptor.
bool IOsPatchReadAll(int fd, TArray<uint8_t>* data) {
    struct stat info;
    if (fstat(fd, &info) || !S_ISREG(info.st_mode) || (uint64_t)info.st_size >= UINT32_MAX)
        return false;
    data->SetCount((uint32_t)info.st_size);
    size_t done = 0;
    while (done < data->Count()) {
        const ssize_t got = read(fd, data->Data() + done, data->Count() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += (size_t)got;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Names

// The program that a temporary copy stands for: path without its ".tmp" or
// ".NNN" suffix. False when path is no temporary copy.
bool IOsPatchProgramOfTemp(const char16_t path[], char16_t program[], unsigned chars) {
    const char16_t* const name = PathFindFileName(path);
    const unsigned length = StrLen(name);
    if (length < 5 || name[length - 4] != u'.')
        return false;
    const char16_t* const suffix = name + length - 3;
    const bool numbered = suffix[0] >= u'0' && suffix[0] <= u'9' && suffix[1] >= u'0' && suffix[1] <= u'9' &&
                          suffix[2] >= u'0' && suffix[2] <= u'9';
    if (!numbered && StrCmp(suffix, u"tmp"))
        return false;
    const unsigned programChars = (unsigned)(name - path) + length - 4;
    if (programChars + 1 > chars)
        return false;
    StrCopy(program, path, programChars + 1);
    return true;
}

// Whether rest (the part of a file name after "<name>.") is the random part
// of a scratch file: "part-XXXXXX".
bool IOsPatchIsScratch(const char rest[]) {
    static const char s_part[] = "part-";
    const unsigned partChars = sizeof(s_part) - 1;
    return !StrCmpA(rest, s_part, partChars) && StrLenA(rest) == partChars + OS_PATCH_SCRATCH_RANDOM;
}

// Whether rest, the part of a file name after "<program>.", names something
// an update leaves: a temporary copy ("tmp", "NNN") or the scratch file of a
// write of the program or of a copy ("part-XXXXXX", "tmp.part-XXXXXX").
bool IOsPatchIsLeftover(const char rest[]) {
    if (IOsPatchIsScratch(rest))
        return true;
    const bool copy = !StrCmpA(rest, "tmp", 3) ||
                      (IOsPatchIsDigit(rest[0]) && IOsPatchIsDigit(rest[1]) && IOsPatchIsDigit(rest[2]));
    if (!copy)
        return false;
    return !rest[3] || (rest[3] == '.' && IOsPatchIsScratch(rest + 4));
}

// ---------------------------------------------------------------------------
// Lock

// A descriptor of the lock file that the program which started this one
// left open for it, or -1. Lock files are opened close-on-exec; only the
// hand-over clears the flag, right before its exec.
int IOsPatchFindInheritedLock(int own) {
    struct stat lockInfo;
    if (fstat(own, &lockInfo))
        return -1;
    DIR* const folder = opendir("/proc/self/fd");
    if (!folder)
        return -1;
    int found = -1;
    while (const dirent* entry = readdir(folder)) {
        if (!IOsPatchIsDigit(entry->d_name[0]))
            continue;
        const int fd = atoi(entry->d_name);
        struct stat info;
        if (fd == own || fd == dirfd(folder) || fstat(fd, &info))
            continue;
        if (info.st_dev == lockInfo.st_dev && info.st_ino == lockInfo.st_ino) {
            found = fd;
            break;
        }
    }
    closedir(folder);
    return found;
}

// ---------------------------------------------------------------------------
// Launch

// Reads this process's arguments as the kernel keeps them: the text and,
// into argv, a pointer to each argument after the program's own name.
void IOsPatchReadArguments(TArray<char>* text, TArray<const char*>* argv) {
    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    TArray<uint8_t> bytes;
    const bool read = fd >= 0 && IOsPatchReadProcFile(fd, &bytes);
    if (fd >= 0)
        close(fd);
    if (!read)
        LogPrintA(2, "OsPatch: cannot read the arguments [%u]", (unsigned)errno);
    text->Assign((const char*)bytes.Data(), bytes.Count());
    text->Add(0); // a last argument without its zero
    bool first = true;
    for (uint32_t start = 0; start + 1 < text->Count(); start += StrLenA(text->Data() + start) + 1) {
        if (!first)
            argv->Add(text->Data() + start);
        first = false;
    }
}

bool IOsPatchExec(const char path[], const char* const argv[]) {
    // Buffered output would be lost with this image.
    fflush(nullptr);
    IOsPatchSetLockInherited(true);
    execv(path, const_cast<char* const*>(argv));
    const int error = errno;
    IOsPatchSetLockInherited(false);
    LogPrintA(2, "execv(%s) failed [%u]", path, (unsigned)error);
    errno = error;
    return false;
}

// ---------------------------------------------------------------------------
// The hand-over of a temporary copy
//
// While the update lock is held, its file carries the SHA-256 of the image
// that the holder wrote as the temporary copy: 32 bytes, or nothing when no
// copy is handed over. A copy believes it is one only with the lock handed
// over by the program that started it, the updater's argument last among its
// arguments, and its own image matching the digest. A file merely named like
// a copy runs as the program would and replaces nothing.

// The digest the holder recorded; false when there is none.
bool IOsPatchReadRecord(uint8_t sha256[OS_PATCH_DIGEST_BYTES]) {
    struct stat info;
    if (fstat(s_mutex->fd, &info) || info.st_size != (off_t)OS_PATCH_DIGEST_BYTES)
        return false;
    ssize_t got;
    do
        got = pread(s_mutex->fd, sha256, OS_PATCH_DIGEST_BYTES, 0);
    while (got < 0 && errno == EINTR);
    return got == (ssize_t)OS_PATCH_DIGEST_BYTES;
}

// Whether this process was started by the updater: the lock handed over,
// the updater's argument last.
bool IOsPatchIsStartedAsCopy() {
    if (!s_mutex->handedOver) {
        LogPrintA(2, "OsPatch: no update was handed to this copy");
        return false;
    }
    TArray<char> text;
    TArray<const char*> argv;
    IOsPatchReadArguments(&text, &argv);
    if (!argv.Count() || StrCmpA(argv[argv.Count() - 1], OS_PATCH_IMAGE_ARG)) {
        LogPrintA(2, "OsPatch: this copy was not started as the update");
        return false;
    }
    return true;
}

// Whether image is the one the updater checked and recorded with the lock.
bool IOsPatchIsRecordedImage(const TArray<uint8_t>& image) {
    uint8_t sha256[OS_PATCH_DIGEST_BYTES];
    if (!IOsPatchReadRecord(sha256)) {
        LogPrintA(2, "OsPatch: the update lock names no image");
        return false;
    }
    return OsPatchCheckImage(image.Data(), image.Count(), sha256);
}

// Writes this copy's own image over the program and starts the program.
// Returns only when that did not happen, or a test's launch procedure
// returned true.
bool IOsPatchHandOver(const char16_t program[]) {
    if (!IOsPatchIsStartedAsCopy())
        return false;
    // The running image, whatever has become of its file since it started.
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    TArray<uint8_t> image;
    const bool read = fd >= 0 && IOsPatchReadAll(fd, &image);
    if (fd >= 0)
        close(fd);
    if (!read) {
        LogPrintA(2, "OsPatch: cannot read the update [%u]", (unsigned)errno);
        return false;
    }
    if (!IOsPatchIsRecordedImage(image))
        return false;
    if (!OsPatch(program, image.Data(), image.Count()))
        return false;
    return OsPatchLaunch(program, false);
}

// The path to replace: target when it names a file, else the program's own.
void IOsPatchGetPath(const char16_t target[], char16_t path[]) {
    if (target && PathIsFile(target) && PathFromString(path, target, OS_MAX_PATH))
        return;
    const bool known = PathGetProgramFile(path, OS_MAX_PATH);
    ASSERT(known);
}

// "<program>.bad": the SHA-256 of the last image that could not be started.
bool IOsPatchGetBadPath(const char16_t program[], char16_t marker[]) {
    if (StrLen(program) + 5 >= OS_MAX_PATH)
        return false;
    StrCopy(marker, program, OS_MAX_PATH);
    StrAppend(marker, u".bad", OS_MAX_PATH);
    return true;
}

// Writes the image as the first temporary copy of path that can be written
// and answers that copy's path; fatal when none can.
void IOsPatchWriteCopy(const char16_t path[], const void* image, size_t bytes, char16_t copy[]) {
    for (unsigned number = OS_PATCH_TMP_NAME;; number = number == OS_PATCH_TMP_NAME ? 0 : number + 1) {
        const bool named = OsPatchGetTempPath(path, number, copy, OS_MAX_PATH);
        if (named && OsPatch(copy, image, bytes))
            return;
        // Another name helps only when this one stands in the way.
        if (!named || OsGetFileAttributes(copy) == OS_FILE_ATTR_INVALID ||
            number + 1 == OS_PATCH_NUMBERED_NAMES)
            break;
    }
    char text[OS_SYSTEM_PATH_BYTES + 64];
    char systemPath[OS_SYSTEM_PATH_BYTES];
    IOsPathToSystem(systemPath, sizeof(systemPath), copy);
    StrPrintfA(text, sizeof(text), "Unable to write patch file '%s'", systemPath);
    FATAL(text);
}

} // namespace

// ---------------------------------------------------------------------------
// Internal

bool IOsPatchReadProcFile(int fd, TArray<uint8_t>* data) {
    // Files under /proc report no size: read until the end.
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (!got)
            return true;
        data->AddRange(buffer, (uint32_t)got);
    }
}

void IOsPatchSetLockInherited(bool inherited) {
    if (!s_mutex)
        return;
    fcntl(s_mutex->fd, F_SETFD, inherited ? 0 : FD_CLOEXEC);
}

bool IOsPatchWriteRecord(const uint8_t sha256[OS_PATCH_DIGEST_BYTES]) {
    ASSERT(s_mutex);
    const int fd = s_mutex->fd;
    if (ftruncate(fd, 0))
        return false;
    if (!sha256)
        return true;
    ssize_t written;
    do
        written = pwrite(fd, sha256, OS_PATCH_DIGEST_BYTES, 0);
    while (written < 0 && errno == EINTR);
    return written == (ssize_t)OS_PATCH_DIGEST_BYTES;
}

void IOsPatchUnlock() {
    if (!s_mutex)
        return;
    // What the lock handed over is done with.
    IOsPatchWriteRecord(nullptr);
    const bool result = !flock(s_mutex->fd, LOCK_UN);
    ASSERT(result);
    OsNamedLockClose(s_mutex->fd);
    s_mutex = nullptr;
}

// ---------------------------------------------------------------------------
// Public

void OsPatchSetDigestProc(OsPatchDigestProc proc) {
    s_digestProc.store(proc);
}

bool OsPatchCheckImage(const void* image, size_t bytes, const uint8_t sha256[OS_PATCH_DIGEST_BYTES]) {
    ASSERT(image || !bytes);
    ASSERT(sha256);
    const OsPatchDigestProc digestProc = s_digestProc.load();
    ASSERT(digestProc);
    uint8_t digest[OS_PATCH_DIGEST_BYTES];
    digestProc(digest, image, bytes);
    if (!memcmp(digest, sha256, sizeof(digest)))
        return true;
    LogPrintA(2, "OsPatch: the image of %u bytes does not match its digest", (unsigned)bytes);
    return false;
}

bool OsPatchGetTempPath(const char16_t program[], unsigned number, char16_t dst[], unsigned dstChars) {
    ASSERT(program);
    ASSERT(number <= OS_PATCH_TMP_NAME);
    // Four characters of suffix and the terminator.
    if (StrLen(program) + 5 > dstChars) {
        if (dstChars)
            dst[0] = 0;
        return false;
    }
    if (number == OS_PATCH_TMP_NAME)
        StrPrintf(dst, dstChars, u"%s.tmp", program);
    else
        StrPrintf(dst, dstChars, u"%s.%03u", program, number);
    return true;
}

bool OsPatch(const char16_t path[], const void* data, size_t bytes) {
    ASSERT(path);
    ASSERT(data || !bytes);
    char target[OS_SYSTEM_PATH_BYTES];
    char scratch[OS_SYSTEM_PATH_BYTES];
    if (!IOsPathToSystem(target, sizeof(target), path) ||
        StrLenA(target) + sizeof(OS_PATCH_SCRATCH_SUFFIX) > sizeof(scratch)) {
        errno = ENAMETOOLONG;
        return false;
    }
    StrPrintfA(scratch, sizeof(scratch), "%s%s", target, OS_PATCH_SCRATCH_SUFFIX);
    const int fd = mkostemp(scratch, O_CLOEXEC);
    if (fd < 0) {
        LogPrintA(2, "OsPatch: cannot create %s [%u]", scratch, (unsigned)errno);
        return false;
    }
    bool written = true;
    const uint8_t* next = static_cast<const uint8_t*>(data);
    for (size_t left = bytes; left && written;) {
        const size_t chunk = left < OS_PATCH_WRITE_CHUNK ? left : OS_PATCH_WRITE_CHUNK;
        written = IOsPatchWriteAll(fd, next, chunk);
        if (!written)
            LogPrintA(2, "OsPatch: write failed [%u]", (unsigned)errno);
        next += chunk;
        left -= chunk;
    }
    // The rename must not publish a file whose bytes are still in flight.
    written = written && !fchmod(fd, OS_PATCH_FILE_MODE) && !fsync(fd);
    int error = errno;
    if (close(fd)) {
        error = errno;
        LogPrintA(2, "OsPatch: close failed [%u]", (unsigned)error);
        written = false;
    }
    if (written && rename(scratch, target)) {
        error = errno;
        LogPrintA(2, "OsPatch: cannot replace %s [%u]", target, (unsigned)error);
        written = false;
    }
    if (!written) {
        unlink(scratch);
        errno = error;
        return false;
    }
    IOsPatchSyncFolder(target);
    return true;
}

bool OsPatchLock() {
    if (s_mutex)
        return true;
    int fd = OsNamedLockOpen(OS_PATCH_LOCK_NAME);
    if (fd < 0) {
        LogPrintA(2, "OsPatch: no update lock [%u]", (unsigned)errno);
        return false;
    }
    const int inherited = IOsPatchFindInheritedLock(fd);
    if (inherited >= 0) {
        // A second description of the same file would wait for the first:
        // take over the one that holds the lock.
        OsNamedLockClose(fd);
        fd = inherited;
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // The kernel frees the lock of a holder that ended, however it ended.
    int result;
    do
        result = flock(fd, LOCK_EX);
    while (result && errno == EINTR);
    if (result) {
        LogPrintA(2, "OsPatch: cannot take the update lock [%u]", (unsigned)errno);
        OsNamedLockClose(fd);
        return false;
    }
    s_mutexRec.fd = fd;
    s_mutexRec.handedOver = inherited >= 0;
    s_mutex = &s_mutexRec;
    return true;
}

bool OsPatchLaunch(const char16_t path[], bool imageFlag) {
    ASSERT(path);
    char program[OS_SYSTEM_PATH_BYTES];
    if (!IOsPathToSystem(program, sizeof(program), path)) {
        LogPrintA(2, "OsPatch: the path to start is too long");
        return false;
    }
    TArray<char> text;
    TArray<const char*> argv;
    argv.Add(program);
    IOsPatchReadArguments(&text, &argv);
    if (imageFlag)
        argv.Add(OS_PATCH_IMAGE_ARG);
    argv.Add(nullptr);
    return s_launchProc(program, argv.Data());
}

bool OsPatchApply(const void* image, size_t bytes, const char16_t target[],
                  const uint8_t sha256[OS_PATCH_DIGEST_BYTES], bool imageFlag) {
    ASSERT(image || !bytes);
    ASSERT(sha256 || !bytes);
    if (!OsPatchLock())
        return false;
    char16_t path[OS_MAX_PATH];
    IOsPatchGetPath(target, path);
    if (bytes && !OsPatchCheckImage(image, bytes, sha256)) {
        // This program runs on: another start must not wait for it.
        IOsPatchUnlock();
        return false;
    }
    char16_t program[OS_MAX_PATH];
    StrCopy(program, path, OS_MAX_PATH);
    if (bytes) {
        char16_t copy[OS_MAX_PATH];
        IOsPatchWriteCopy(path, image, bytes, copy);
        StrCopy(path, copy, OS_MAX_PATH);
    }
    // The started copy proves by this record that it is the checked image.
    if (!IOsPatchWriteRecord(bytes ? sha256 : nullptr)) {
        LogPrintA(2, "OsPatch: the update lock cannot name the image [%u]", (unsigned)errno);
        IOsPatchUnlock();
        return false;
    }
    if (!OsPatchLaunch(path, imageFlag)) {
        char text[OS_SYSTEM_PATH_BYTES + 64];
        char systemPath[OS_SYSTEM_PATH_BYTES];
        IOsPathToSystem(systemPath, sizeof(systemPath), path);
        if (!bytes) {
            StrPrintfA(text, sizeof(text), "Unable to execute patch file '%s'", systemPath);
            FATAL(text);
        }
        // Every later start would be offered the same image and end here
        // again: the image is marked, and this program runs on.
        char16_t marker[OS_MAX_PATH];
        const bool marked =
            IOsPatchGetBadPath(program, marker) && OsPatch(marker, sha256, OS_PATCH_DIGEST_BYTES);
        LogPrintA(2, "OsPatch: the new program '%s' cannot be started; %s, this one runs on", systemPath,
                  marked ? "its image is marked bad" : "its image could not even be marked bad");
        IOsPatchUnlock();
        return false;
    }
    return true;
}

bool OsPatchIsMarkedBad(const char16_t target[], const uint8_t sha256[OS_PATCH_DIGEST_BYTES]) {
    ASSERT(sha256);
    char16_t path[OS_MAX_PATH];
    IOsPatchGetPath(target, path);
    char16_t marker[OS_MAX_PATH];
    if (!IOsPatchGetBadPath(path, marker) || !PathIsFile(marker))
        return false;
    char systemPath[OS_SYSTEM_PATH_BYTES];
    if (!IOsPathToSystem(systemPath, sizeof(systemPath), marker))
        return false;
    const int fd = open(systemPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    TArray<uint8_t> data;
    const bool read = IOsPatchReadAll(fd, &data);
    close(fd);
    return read && data.Count() == OS_PATCH_DIGEST_BYTES &&
           !memcmp(data.Data(), sha256, OS_PATCH_DIGEST_BYTES);
}

int OsPatchRun() {
    // Without the lock no update can be finished or cleaned up safely: the
    // program runs on as it is.
    if (!OsPatchLock())
        return 1;
    char16_t self[OS_MAX_PATH];
    char16_t program[OS_MAX_PATH];
    if (!PathGetProgramFile(self, OS_MAX_PATH)) {
        LogPrintA(2, "OsPatch: the program's own path is unknown");
    } else if (IOsPatchProgramOfTemp(self, program, OS_MAX_PATH)) {
        if (IOsPatchHandOver(program))
            return 0;
        LogPrintA(2, "OsPatch: the update did not take; running on");
    } else {
        OsPatchRemoveLeftovers(self);
    }
    IOsPatchUnlock();
    return 1;
}

void OsPatchRemoveLeftovers(const char16_t program[]) {
    ASSERT(program);
    char path[OS_SYSTEM_PATH_BYTES];
    if (!IOsPathToSystem(path, sizeof(path), program))
        return;
    char* const slash = StrRChrA(path, '/');
    if (!slash || !slash[1])
        return;
    const char* const name = slash + 1;
    const unsigned nameLength = StrLenA(name);
    char folderPath[OS_SYSTEM_PATH_BYTES];
    StrCopyA(folderPath, path, (unsigned)(slash - path) + 2);
    DIR* const folder = opendir(folderPath);
    if (!folder)
        return;
    while (const dirent* entry = readdir(folder)) {
        if (StrCmpA(entry->d_name, name, nameLength) || entry->d_name[nameLength] != '.' ||
            !IOsPatchIsLeftover(entry->d_name + nameLength + 1))
            continue;
        struct stat info;
        if (fstatat(dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) || !S_ISREG(info.st_mode))
            continue;
        if (unlinkat(dirfd(folder), entry->d_name, 0))
            LogPrintA(1, "OsPatch: cannot remove %s [%u]", entry->d_name, (unsigned)errno);
    }
    closedir(folder);
}

bool OsStartMediaCenterShell() {
    LogPrintA(1, "The Media Center shell is not available on this system");
    return false;
}

OsPatchLaunchProc IOsPatchSetLaunchProc(OsPatchLaunchProc proc) {
    ASSERT(proc);
    const OsPatchLaunchProc previous = s_launchProc;
    s_launchProc = proc;
    return previous;
}
