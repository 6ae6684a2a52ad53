// The fatal reporter's internal interface.
//
// Everything here may run inside a fatal signal handler: no heap, no stdio,
// no locks. Memory that is not the reporter's own is read through
// IErrMemRead, which answers false instead of faulting.
#pragma once

#include "base/os/errdump/errdump.h"

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <ucontext.h>

// ---------------------------------------------------------------------------
// Safe memory access and text (edformat.cpp)

// Copies bytes from any address; false (dst partly written) when some byte
// is not readable.
bool IErrMemRead(void* dst, uintptr_t src, size_t bytes);

// Length of a zero-terminated text at src, at most limit; the text ends
// early at the first unreadable byte. A null text has length 0.
size_t IErrStrLen(const char src[], size_t limit);

// Runs proc(param) so that a fault on this thread returns here: false when a
// fatal signal interrupted it. Fatal signals are unblocked meanwhile, so it
// works inside their handlers too.
bool IErrGuardRun(void (*proc)(void* param), void* param);

// Called first by the fatal signal handler: when the thread runs under a
// guard, resumes after the guard and does not return.
void IErrGuardCatch();

// A small printf: flags "-+ #0", width and precision (also "*"), the
// lengths hh h l ll z j t, and d i u x X o p s c %. %s reads its text
// through IErrStrLen/IErrMemRead. Always terminates within dstBytes (when
// non-zero) and answers the bytes written.
size_t IErrFormatV(char dst[], size_t dstBytes, const char format[], va_list args);
size_t IErrFormat(char dst[], size_t dstBytes, const char format[], ...)
    __attribute__((format(printf, 3, 4)));

// Writes all bytes, retrying interrupted and short writes.
bool IErrWriteAll(int file, const char text[], size_t bytes);
void IErrWriteStderr(const char text[], size_t bytes);

// Futex wait and wake on a 32-bit word; the wait ends early on a wake, a
// signal or a changed word. timeoutNs 0 waits without limit.
void IErrFutexWait(std::atomic<uint32_t>* word, uint32_t expected, uint64_t timeoutNs);
void IErrFutexWake(std::atomic<uint32_t>* word);
uint64_t IErrClockNs();

pid_t IErrGetTid();

// The signals that end the process through the reporter.
void IErrFatalSignalSet(sigset_t* set);

// ---------------------------------------------------------------------------
// Threads (edthread.cpp)

struct ErrStackBounds {
    uintptr_t low; // lowest usable address
    uintptr_t high;
    size_t guard; // bytes of the guard area below low
};

// The calling thread's stack as recorded by ErrThreadInit; false when the
// thread never called it.
bool IErrThreadStackBounds(ErrStackBounds* bounds);

// Reads the bounds of the calling thread from the system (not signal-safe).
bool IErrThreadStackBoundsQuery(ErrStackBounds* bounds);

struct ErrFrame {
    uintptr_t pc;
    uintptr_t frame; // the frame's canonical frame address
};
constexpr unsigned ERR_TRACE_FRAMES = 100;

// Walks the calling thread's stack. With startPc, frames above the one whose
// program counter equals it (the reporter's own) are dropped; when none
// matches, only startPc itself is answered. Faults end the walk early.
unsigned IErrTraceCapture(ErrFrame frames[], unsigned maxFrames, uintptr_t startPc);

// Another thread held still in its signal handler, with its registers and
// its own stack walk.
struct ErrFrozenThread {
    pid_t tid;
    bool frozen;
    uint32_t slot;
    uint32_t ticket;
    gregset_t regs;
    ErrFrame frames[ERR_TRACE_FRAMES];
    unsigned frameCount;
};

// Stops a thread in the freeze signal's handler and copies its context; it
// stays stopped until IErrThreadThaw. The calling thread is read directly.
// False (frozen clear) when the thread does not answer within 500 ms.
bool IErrThreadFreeze(pid_t tid, ErrFrozenThread* frozen);
void IErrThreadThaw(ErrFrozenThread* frozen);

// Installs the freeze signal's handler (start-up).
void IErrThreadFreezeInstall();
// Blocks the freeze signal for the calling thread while it freezes others.
void IErrThreadFreezeBlock(sigset_t* previous);

// ---------------------------------------------------------------------------
// Process facts captured at start-up (edsystem.cpp)

void IErrSystemCapture();
uintptr_t IErrProgramBase();
// The program file's name without its folder.
const char* IErrProgramFile();
// Local time from the clock and the zone offset of start-up.
void IErrLocalTime(int* month, int* day, int* year, int* hour, int* minute, int* second);
// Civil date of a count of seconds since 1970-01-01 (exposed for tests).
void IErrCivilTime(int64_t seconds, int* month, int* day, int* year, int* hour, int* minute, int* second);

// ---------------------------------------------------------------------------
// Report text (edreport.cpp)

constexpr size_t ERR_REPORT_TEXT_BYTES = 512 * 1024;
constexpr size_t ERR_PATH_BYTES = 1024;

struct ErrReportBuffer {
    uint32_t length;                      // bytes of text so far
    char text[ERR_REPORT_TEXT_BYTES + 1]; // always terminated
};

// A buffer from the page allocator; a fatal report falls back to a reserve
// kept for it, so even an exhausted address space gets its report.
ErrReportBuffer* IErrReportAlloc(bool fatal);
void IErrReportFree(ErrReportBuffer* report);

// Formats into the free space; every line feed that does not follow a
// carriage return becomes a space.
void IErrReportPrintf(ErrReportBuffer* report, const char format[], ...)
    __attribute__((format(printf, 2, 3)));
// Appends bytes with those outside 32 to 126 shown as "."; nothing when the
// text would reach the end of the buffer.
void IErrReportAppendPrintable(ErrReportBuffer* report, const uint8_t bytes[], size_t count);
// Appends raw text, cut to the free space.
void IErrReportAppend(ErrReportBuffer* report, const char text[], size_t bytes);

void IErrReportHeading(ErrReportBuffer* report, const char title[]);
void IErrReportApp(ErrReportBuffer* report);
void IErrReportSystem(ErrReportBuffer* report);
// The thread's heading and registers. The memory around them, like the
// stack's, is left to the dump: it may hold anything the program had in
// hand, and this text is appended to the log, shown and may be mailed.
void IErrReportThread(ErrReportBuffer* report, const char name[], pid_t tid, const greg_t regs[]);
void IErrReportCode(ErrReportBuffer* report, uintptr_t pc);
void IErrReportTrace(ErrReportBuffer* report, const ErrFrame frames[], unsigned count);
void IErrReportStack(ErrReportBuffer* report, uintptr_t sp);
void IErrReportErrorLogs(ErrReportBuffer* report);

// Appends the text to the log file (ErrLogFileAppend); false when it could
// not be written.
bool IErrReportAppendToLog(const ErrReportBuffer* report);

// Writes "Crash.dmp" into the base folder (mode 0600, created anew).
bool IErrReportWriteDump(const siginfo_t* signal, const ucontext_t* context);

// Text of the registered sections (ederror.cpp), read safely.
void IErrReportRegisteredSections(ErrReportBuffer* report);
