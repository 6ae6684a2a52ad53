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
// the failing thread. Returns false when the file could not be written whole.
bool IErrMinidumpWrite (int file, const siginfo_t* signal, const ucontext_t* context, pid_t crashThread);
