// The system calls under the I/O executive: opening with share modes, whole
// reads and writes, setting lengths and flushing, and the file status of a
// system error.

#include "base/os/exe/exeioint.h"
#include "base/os/core/err.h"
#include "base/os/fileint.h"
#include "base/os/osmsgbox.h"
#include "base/rtl/core/filefatal.h"
#include "base/rtl/core/log.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using PreadProc = ssize_t (*)(int, void*, size_t, off_t);
using PwriteProc = ssize_t (*)(int, const void*, size_t, off_t);

std::atomic<PreadProc> s_pread{pread};
std::atomic<PwriteProc> s_pwrite{pwrite};

// True when the folder that would hold path exists.
bool IParentExists(const char path[]) {
    const char* const slash = strrchr(path, '/');
    if (!slash || slash == path)
        return true; // the current folder, or the root
    char parent[OS_SYSTEM_PATH_BYTES];
    const size_t length = (size_t)(slash - path);
    if (length >= sizeof(parent))
        return false;
    memcpy(parent, path, length);
    parent[length] = 0;
    struct stat info;
    return !stat(parent, &info) && S_ISDIR(info.st_mode);
}

// The status of an error of known meaning; 0 for any other.
uint32_t IStatusOfErrno(int error, const char path[]) {
    switch (error) {
    case ENOENT:
        return path && !IParentExists(path) ? FILE_ERROR_PATH_NOT_FOUND : FILE_ERROR_NOT_FOUND;
    // What is no disk file at all.
    case EISDIR:
    case ENXIO:
    case ENODEV:
        return FILE_ERROR_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EILSEQ:
    case ENETUNREACH:
    case EHOSTUNREACH:
        return FILE_ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
        return FILE_ERROR_ACCESS_DENIED;
    // Another holder's lock, or a program file that is running.
    case EWOULDBLOCK:
    case EBUSY:
    case ETXTBSY:
        return FILE_ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT:
        return FILE_ERROR_DISK_FULL;
    default:
        return 0;
    }
}

const char* IErrnoName(int error) {
    const char* const name = strerrorname_np(error);
    return name ? name : "?";
}

bool IsDiskFull(int error) {
    return error == ENOSPC || error == EDQUOT;
}

std::atomic<bool> s_diskFullLogged{false};

std::atomic<ExeFatalFlushProc> s_fatalFlush{nullptr};

// The status of a failed transfer, flush or length change (what failed: "read
// of 50 bytes at 0"), logged; errno keeps the error for ExeMapLastError. A
// full disk ends the process instead: data the caller counts on being
// written is lost. An optional file only fails: a screenshot that does not
// fit is no reason to end the game, and a disk that stays full would fill
// the log with the same line, so it is logged once.
uint32_t IFailure(int error, const char what[], bool optional) {
    if (IsDiskFull(error) && !optional)
        IExeIoDiskFull();
    errno = error;
    if (IsDiskFull(error)) {
        if (!s_diskFullLogged.exchange(true))
            LogPrintA(2, "ExeIo: %s failed: the disk is full; optional files are not written", what);
        return FILE_ERROR_DISK_FULL;
    }
    LogPrintA(2, "ExeIo: %s failed: %s (%d)", what, IErrnoName(error), error);
    errno = error;
    const uint32_t status = IStatusOfErrno(error, nullptr);
    return status ? status : FILE_ERROR_PATH_NOT_FOUND;
}

uint32_t ITransferFailure(int error, const char kind[], uint64_t offset, uint32_t bytes, bool optional) {
    char what[64];
    snprintf(what, sizeof(what), "%s of %u bytes at %llu", kind, bytes, (unsigned long long)offset);
    return IFailure(error, what, optional);
}

// An offset and an end within the system's signed file offsets.
bool IsRangeValid(uint64_t offset, uint64_t bytes) {
    return offset <= (uint64_t)INT64_MAX - bytes;
}

// Closes a descriptor that failed a check, keeping the check's error.
uint32_t ICloseFailed(int fd, int error, const char path[]) {
    close(fd);
    return IExeIoMapErrno(error, path);
}

} // namespace

uint32_t IExeIoMapErrno(int error, const char path[]) {
    if (!error)
        return FILE_SUCCESS;
    if (const uint32_t status = IStatusOfErrno(error, path))
        return status;
    LogPrintA(1, "Unexpected system error [%s, errno %d]", IErrnoName(error), error);
    return FILE_ERROR_PATH_NOT_FOUND;
}

uint32_t IExeIoSysOpen(const char path[], bool write, uint32_t create, int* fd) {
    // Non-blocking, so that a named pipe does not hold the open until a
    // writer comes; it is refused below as no disk file.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (write ? O_RDWR : O_RDONLY);
    switch (create) {
    case EXE_IO_SYS_OPEN_EXISTING:
        break;
    case EXE_IO_SYS_OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case EXE_IO_SYS_CREATE_NEW:
        flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    default:
        ASSERT_SWITCH_DEFAULT(create);
    }
    int desc;
    do {
        // A file this makes (the archive, which holds the preferences) is
        // the user's alone, whatever the umask lets others read.
        desc = open(path, flags, 0600);
    } while (desc < 0 && errno == EINTR);
    if (desc < 0)
        return IExeIoMapErrno(errno, path);

    struct stat info;
    if (fstat(desc, &info))
        return ICloseFailed(desc, errno, path);
    if (!S_ISREG(info.st_mode)) {
        close(desc);
        return FILE_ERROR_NOT_FOUND;
    }
    const int status = fcntl(desc, F_GETFL);
    if (status < 0 || fcntl(desc, F_SETFL, status & ~O_NONBLOCK) < 0)
        return ICloseFailed(desc, errno, path);

    // The share modes: a writer shares nothing, a reader shares reading. The
    // locks belong to the open, so they hold between two opens of this
    // process as well as against other processes.
    int result;
    do {
        result = flock(desc, (write ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (result && errno == EINTR);
    if (result)
        return ICloseFailed(desc, errno, path);
    *fd = desc;
    return FILE_SUCCESS;
}

uint32_t IExeIoSysGetInfo(int fd, uint64_t* size, uint64_t* lastWriteTime) {
    struct stat info;
    if (fstat(fd, &info))
        return IExeIoMapErrno(errno, nullptr);
    if (size)
        *size = (uint64_t)info.st_size;
    if (lastWriteTime)
        *lastWriteTime = IOsFileTimeFromTimespec(info.st_mtim);
    return FILE_SUCCESS;
}

uint32_t IExeIoSysRead(int fd, void* buffer, uint64_t offset, uint32_t bytes) {
    uint8_t* const dst = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    int error = IsRangeValid(offset, bytes) ? 0 : EINVAL;
    const PreadProc call = s_pread.load();
    while (!error && done < bytes) {
        const ssize_t got = call(fd, dst + done, bytes - done, (off_t)(offset + done));
        if (got > 0)
            done += (uint32_t)got;
        else if (!got)
            break; // the end of the file
        else if (errno != EINTR)
            error = errno;
    }
    memset(dst + done, 0, bytes - done);
    return error ? ITransferFailure(error, "read", offset, bytes, false) : FILE_SUCCESS;
}

uint32_t IExeIoSysWrite(int fd, const void* buffer, uint64_t offset, uint32_t bytes, bool optional) {
    const uint8_t* const src = static_cast<const uint8_t*>(buffer);
    uint32_t done = 0;
    int error = IsRangeValid(offset, bytes) ? 0 : EINVAL;
    const PwriteProc call = s_pwrite.load();
    while (!error && done < bytes) {
        const ssize_t put = call(fd, src + done, bytes - done, (off_t)(offset + done));
        if (put > 0)
            done += (uint32_t)put;
        else if (!put)
            error = EIO; // no progress: never loop on it
        else if (errno != EINTR)
            error = errno;
    }
    return error ? ITransferFailure(error, "write", offset, bytes, optional) : FILE_SUCCESS;
}

uint32_t IExeIoSysSetSize(int fd, uint64_t size, bool optional) {
    if (size == IO_FILE_DONT_TRUNCATE)
        return FILE_SUCCESS;
    int error = IsRangeValid(size, 0) ? 0 : EINVAL;
    while (!error && ftruncate(fd, (off_t)size)) {
        if (errno != EINTR)
            error = errno;
    }
    if (!error)
        return FILE_SUCCESS;
    char what[64];
    snprintf(what, sizeof(what), "setting the length to %llu", (unsigned long long)size);
    return IFailure(error, what, optional);
}

uint32_t IExeIoSysFlush(int fd, uint64_t size, bool optional) {
    if (const uint32_t status = IExeIoSysSetSize(fd, size, optional))
        return status;
    // Data the system took earlier may only now meet a full disk: that ends
    // the process as a full disk on writing does.
    int error = 0;
    while (fdatasync(fd)) {
        if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    return error ? IFailure(error, "flush", optional) : FILE_SUCCESS;
}

[[noreturn]] void IExeIoDiskFull() {
    LogPrintA(2, "Disk full!");
    // The exit below skips the stop that writes the log's last lines.
    if (const ExeFatalFlushProc flush = s_fatalFlush.load())
        flush();
    // Also for a terminal, and for a run without a display, whose box
    // answers at once.
    static const char TEXT[] = "Error: Disk full!\n";
    ssize_t written = write(STDERR_FILENO, TEXT, sizeof(TEXT) - 1);
    (void)written;
    // The user learns why the program ends before it does; the other worker
    // goes on meanwhile.
    OsMessageBox(0, "Disk full!", "Error", OS_MSGBOX_OK | OS_MSGBOX_ERROR);
    // The process ends on a fatal path: no leak report of what it held.
    FileSetFatalExit();
    // Straight out: the teardown at exit would wait for the workers, and this
    // may be one of them.
    _exit(1);
}

void ExeSetFatalFlushProc(ExeFatalFlushProc proc) {
    s_fatalFlush.store(proc);
}

void IExeIoSetSysCalls(const ExeIoSysCalls* calls) {
    s_pread.store(calls && calls->pread ? calls->pread : pread);
    s_pwrite.store(calls && calls->pwrite ? calls->pwrite : pwrite);
}
