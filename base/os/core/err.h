// Assertions.
//
// Every failed assertion of the program ends here, and from here in the
// platform layer's crash reporter (errdump.h): it builds one plain-text
// report, appends it to "Quillbex.log" in the base folder, writes the
// minidump "Crash.dmp" and ends the process with exit code 1. The reporter
// sits above the libraries that assert, so it registers itself here before
// any other initialiser runs.
//
// Assertions stay in every build: preconditions and invariants are part of the
// contract, and their texts are part of the behaviour.
#pragma once

#include <cstdint>

// Reports a failed condition (its text, the source file and the line) and
// ends the process. A null source file names the reporter's own source.
[[noreturn]] void ErrAssertFailed(const char condition[], const char sourceFile[], int line);

// The crash reporter's entry for a failed assertion: the arguments of
// ErrAssertFailed, with the frame and the return address of its call, where
// the report's trace starts. It never returns.
using ErrAssertReportProc = void (*)(const char condition[], const char sourceFile[], int line,
                                     void* callerFrame, uintptr_t returnPc);
void ErrSetAssertReport(ErrAssertReportProc proc);

// The condition's own text is the report's text; variadic so that template
// arguments with commas need no extra parentheses.
#define ASSERT(...) ((__VA_ARGS__) ? (void)0 : ErrAssertFailed(#__VA_ARGS__, __FILE__, __LINE__))

// A condition reported with a text of the caller's choice.
#define ASSERTMSG(expr, text) ((expr) ? (void)0 : ErrAssertFailed((text), __FILE__, __LINE__))

// An unconditional fatal report.
#define FATAL(text) ErrAssertFailed((text), __FILE__, __LINE__)

// The default of a switch that must have matched one of its cases.
#define ASSERT_SWITCH_DEFAULT(var)                                                                           \
    ErrAssertFailed("No valid case for switch variable '" #var "'", __FILE__, __LINE__)
