// Minidump writer of the fatal reporter (internal).
//
// Writes "Crash.dmp" in the minidump format that standard debuggers read:
// header, stream directory, system information, the exception, the thread
// list with the failing thread's register context, the module list taken
// from /proc/self/maps and a memory list holding the failing thread's stack.
#pragma once

#include <csignal>
#include <sys/types.h>
#include <ucontext.h>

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
bool IErrMinidumpWrite (int file, const siginfo_t* signal, const ucontext_t* context, pid_t crashThread);
