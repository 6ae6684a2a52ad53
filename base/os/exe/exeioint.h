// The I/O executive's internals: the file object, the system calls under the
// requests, and the hooks its tests use.
#pragma once

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeseam.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/list.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// A queued request (exeio.cpp).
struct ExeIoEntry;

// An open file. One reference is the opener's, one more is held by every
// queued request; the last release closes the descriptor.
class CExeIoFile : public CRefObject {
public:
    CExeIoFile(int fd, ExeIoNotifyProc notifyProc, uintptr_t param, bool optional);
    // Sets the length asked for at close, then closes the descriptor.
    ~CExeIoFile() override;

    int Fd() const { return m_fd; }
    // Opened EXE_IO_OPEN_OPTIONAL: a full disk fails its requests.
    bool IsOptional() const { return m_optional; }
    // The descriptor for a read on the calling thread: threads read through
    // descriptors of their group's, each a description of the same file of
    // its own. The kernel counts the users of a description on every call,
    // and one that every reader shared would move that count from core to
    // core.
    int ReadFd();
    ExeIoNotifyProc NotifyProc() const { return m_notifyProc; }
    uintptr_t* Param() { return &m_param; }
    void SetCloseSize(uint64_t size) { m_closeSize = size; }

    // Under the request lock. The file's requests that wait for the ones
    // before them, oldest first; the requests let run and not yet done; and
    // whether the one let run is a write, a flush or a barrier, which runs
    // alone. Reads are let run beside reads.
    TList<ExeIoEntry> m_waiting;
    uint32_t m_active = 0;
    bool m_exclusive = false;

private:
    // A group's descriptor: not opened yet, or failed to open (the group
    // reads through m_fd).
    static constexpr int READ_FD_UNOPENED = -1;
    static constexpr int READ_FD_NONE = -2;
    static constexpr uint32_t READ_GROUPS = 4;

    int OpenReadFd(uint32_t group);

    const int m_fd;
    const bool m_optional;
    // Group 0 reads through m_fd.
    std::atomic<int> m_readFds[READ_GROUPS] = {READ_FD_NONE, READ_FD_UNOPENED, READ_FD_UNOPENED,
                                               READ_FD_UNOPENED};
    const ExeIoNotifyProc m_notifyProc;
    uintptr_t m_param;
    uint64_t m_closeSize = IO_FILE_DONT_TRUNCATE;
};

// Drops one reference, destroying the file at the last.
void IExeIoFileRelease(CExeIoFile* file);

// The system calls -------------------------------------------------------------

// The file status of a system error. path, when given, tells a missing file
// (2) from a missing folder (3). An error of no known meaning is logged and
// becomes 3.
uint32_t IExeIoMapErrno(int error, const char path[]);

// How IExeIoSysOpen creates: never, when missing, or only a new file (no
// link at the name followed).
enum : uint32_t {
    EXE_IO_SYS_OPEN_EXISTING,
    EXE_IO_SYS_OPEN_ALWAYS,
    EXE_IO_SYS_CREATE_NEW,
};

// Opens a regular file for reading and writing (write) or reading only, with
// an exclusive or a shared lock, creating it as create says. The file status;
// *fd is the descriptor on success.
uint32_t IExeIoSysOpen(const char path[], bool write, uint32_t create, int* fd);

// The file's size and its last write time (a FILETIME); either may be null.
// The file status.
uint32_t IExeIoSysGetInfo(int fd, uint64_t* size, uint64_t* lastWriteTime);

// Fills the whole buffer: what the file holds from offset, then zeros. The
// file status; a failure is logged, and the buffer beyond what was read before
// it is zeros.
uint32_t IExeIoSysRead(int fd, void* buffer, uint64_t offset, uint32_t bytes);

// Writes the whole buffer at offset. The file status; a failure is logged. A
// full disk ends the process, or fails with FILE_ERROR_DISK_FULL when
// optional.
uint32_t IExeIoSysWrite(int fd, const void* buffer, uint64_t offset, uint32_t bytes, bool optional);

// Sets the length (unless IO_FILE_DONT_TRUNCATE), then flushes the file's
// data to the disk. The file status; a failure is logged. A full disk ends
// the process, or fails with FILE_ERROR_DISK_FULL when optional.
uint32_t IExeIoSysFlush(int fd, uint64_t size, bool optional);

// Sets the length unless IO_FILE_DONT_TRUNCATE. The file status.
uint32_t IExeIoSysSetSize(int fd, uint64_t size, bool optional);

// Reports the full disk and ends the process at once.
[[noreturn]] void IExeIoDiskFull();

// Test hooks -------------------------------------------------------------------

// The calls under reads and writes are replaced through exeseam.h.

// Sets the ticket counter: the next ticket is counter + 1, or 1 after
// 0xFFFFFFFF.
void IExeIoSetTicketCounter(uint32_t counter);

// Threads waiting for the request of ticket.
unsigned IExeIoGetWaiterCount(uint32_t ticket);

// Requests taken by a worker and not yet done.
unsigned IExeIoGetRunningCount();

// Requests that may run and are not yet taken.
unsigned IExeIoGetRunnableCount();
