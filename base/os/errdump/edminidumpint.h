// Minidump writer of the fatal reporter (internal).
//
// Writes "Crash.dmp" in the minidump format that standard debuggers read:
// header, stream directory, system information, the exception, the thread
// list with the failing thread's register context, the module list taken
// from /proc/self/maps and a memory list holding the failing thread's stack.
// Its tests and fuzz target also reach two of its steps directly: the reader
// of one /proc/self/maps line and the conversion of the module paths found
// there into the dump's UTF-16 names. Everything here runs inside a signal
// handler, so nothing allocates or keeps state.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <ucontext.h>

// One mapping as /proc/self/maps describes it.
struct ErrMapsLine {
    uint64_t start;
    uint64_t end;    // one past the last byte
    uint64_t offset; // file offset of start
    uint64_t device; // major << 32 | minor
    uint64_t inode;  // 0 for anonymous memory
    bool readable;
    const char* path; // points into the line; not terminated; may be empty
    size_t pathBytes;
};

// Reads "start-end perms offset major:minor inode [path]" (hexadecimal
// addresses, offset and device, decimal inode). The path is the rest of the
// line after the blanks that follow the inode; it may hold blanks itself.
// False for a malformed line or one whose end lies below its start.
bool IErrMapsParseLine(const char line[], size_t bytes, ErrMapsLine* out);

// Converts UTF-8 text to UTF-16. Every malformed, overlong or surrogate
// sequence becomes U+FFFD. Stores at most capacity units and returns the count
// the whole text needs (never more than bytes), so a first call with a null
// buffer sizes the second.
size_t IErrUtf8ToUtf16(const char text[], size_t bytes, char16_t out[], size_t capacity);

// Writes the dump into an open file. Async-signal-safe: no heap, no stdio, no
// locks; memory is read through process_vm_readv so a bad address cannot fault
// again. signal and context may be null (an assertion has no signal; then the
// caller's own context, captured with getcontext, is passed). crashThread names
// the failing thread (0 for the calling thread). Returns false when the file
// could not be written whole, and when another dump is being written.
//
// The dump is written from the start of the file. It holds the system
// information (AMD64, the processor count, the Linux platform id 0x8201 and
// the kernel's version text), the process id, the exception, the failing
// thread with its register context and its stack (from 128 bytes below the
// stack pointer, for a leaf function's red zone, up to the stack's top, at most
// 64 KiB above the stack pointer), one module per mapped file, and windows of up
// to 256 bytes around the addresses that the registers and the stack's words
// point at (at most 64: the indirectly referenced memory).
//
// The exception follows the convention of Linux dumps that debuggers read
// (lldb takes the code for a signal number and hangs on any other value): the
// code is the signal number, the flags are its si_code, and a dump without a
// signal (an assertion) has the code 0xFFFFFFFF, "dump requested". The address
// is the instruction pointer. Three parameters carry what a Windows
// exception record would say: [0] the access kind of an access violation (0
// read, 1 write, 8 execute), [1] its fault address, [2] the Windows code:
// SIGSEGV and SIGBUS 0xC0000005; SIGTRAP 0x80000003; SIGILL 0xC000001D; SIGFPE
// 0xC0000094 for an integer division by zero, else the matching arithmetic
// code; SIGABRT 0x40000015 (an application's fatal exit); other signals
// 0xE0000002; an assertion 0xE0000001.
// Fields that getcontext leaves alone are written as the caller left them:
// clear the context before capturing it.
bool IErrMinidumpWrite(int file, const siginfo_t* signal, const ucontext_t* context, pid_t crashThread);
