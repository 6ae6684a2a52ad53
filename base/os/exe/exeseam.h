// The executive's seams: what the tests of every module put under its clocks,
// its workers and its file I/O, so that no test waits for time to pass or
// needs a failing disk. The program never calls these; the shared test kits
// (tests/support) wrap them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// ---------------------------------------------------------------------------
// Clocks (exetime.cpp; the sources under ExeTimeGetMs are the core's,
// base/os/core/exetimeseam.h)

// Replaces the high-resolution counter under the workers' clocks (null: the
// system's own).
void IExeSetCounterSource(uint64_t (*getCounter)());

// ---------------------------------------------------------------------------
// Workers (w9xthread.cpp)

// Replaces what the workers call between idle passes to execute a queued
// request and to learn whether one could be taken now (null: the file I/O's
// own, IExeIoExecuteNext and IExeIoHasRunnable).
void IExeSetRequestExecutor(bool (*executeNext)(), bool (*hasRunnable)() = nullptr);

// ---------------------------------------------------------------------------
// File I/O (exeiosys.cpp)

// The system calls under the requests' reads and writes; a null member
// restores the system's own.
struct ExeIoSysCalls {
    ssize_t (*pread)(int fd, void* buffer, size_t bytes, off_t offset);
    ssize_t (*pwrite)(int fd, const void* buffer, size_t bytes, off_t offset);
};
void IExeIoSetSysCalls(const ExeIoSysCalls* calls);
