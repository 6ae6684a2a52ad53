// The program's main function.
//
// The first thread only starts and stops the program: it runs the start
// routine (mainstart.cpp), blocks until the shutdown event is set, then runs
// the stop routine and the executive's teardown. Everything the game does
// happens on the worker threads, inside the handlers of the interactive
// event context (maininit.cpp). The fatal reporter's signal handlers and
// this thread's alternate signal stack are already in place: a start-up
// initialiser of the platform layer installs them before main runs.
//
// The run ends when the interactive context ends: on its quit event (the
// window's close, an interrupt or a terminate request, or the game's own
// quit), the last context stops the scheduler and sets the shutdown event.
//
// The options are the table of game/param/param.h ("--help" prints it,
// "--version" the build); an option the table refuses ends the run with
// status 2 after its report, before anything of the game starts. A
// password is never taken from the command line, which other programs can
// read: "-password" is refused, and its value wiped from the parsed options
// and from the process's argument memory; the login's password comes from
// the environment variable KESTRUNE_PASSWORD (read once, wiped and removed
// from the environment, wiped again once the login has it, never logged).
// Paths that do not fit the system's path length are refused, never cut. A
// refused option is named by its switch alone, never with its value, which
// may be a secret.

#include "game/main/mainint.h"

#include "base/os/errdump/errdump.h"
#include "base/os/exe/exeapi.h"
#include "base/os/osupdate.h"
#include "base/os/process.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// The run's exit code, set by the interactive context's thread.
std::atomic<int> s_exitCode{0};

// Whether name begins with "password", letter case aside.
bool IsPasswordSwitch(const char name[]) {
    static const char SWITCH[] = "password";
    for (unsigned i = 0; SWITCH[i]; ++i) {
        if ((name[i] | 0x20) != SWITCH[i])
            return false;
    }
    return true;
}

// The value of a "-password" argument is wiped from the process's argument
// memory, which other programs of the user can read while the program runs;
// the command line keeps the option with the wiped value, for the refusal's
// report.
void WipePasswordArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* name = argv[i];
        while (*name == '-' || *name == '/')
            ++name;
        if (name == argv[i] || !IsPasswordSwitch(name))
            continue;
        char* value = const_cast<char*>(name) + 8;
        if (*value == '=' || *value == ':')
            ++value;
        else if (!*value && i + 1 < argc)
            value = argv[++i];
        else
            continue;
        memset(value, '*', strlen(value));
    }
}

} // namespace

void IMainSetExitCode(int code) {
    s_exitCode = code;
}

int IMainGetExitCode() {
    return s_exitCode.load();
}

void IMainPrintError(const char16_t text[]) {
    TArray<char> narrow;
    narrow.SetCount(StrUtf8Bytes(text));
    StrToUtf8(narrow.Data(), text, narrow.Count());
    fprintf(stderr, "Kestrune: %s\n", narrow.Data());
}

// Until the shell's error dialog is shown before the window exists, errors
// go to the terminal as well as to the log.
void IMainReportError(const char16_t text[]) {
    LogPrint(2, u"Game: %s", text);
    IMainPrintError(text);
}

int main(int argc, char** argv) {
    // A copy of the program started by a crash report shows the crash
    // dialog and ends there.
    ErrCrashDialogMain(argc, argv);
    // Wiped before the kept line is built from them: neither that line nor
    // the parser's tokens ever hold the password, only that one was given.
    WipePasswordArguments(argc, argv);
    OsSetCommandLine(argc, argv);
    if (!OsDisableCoreDumps())
        LogPrint(2, u"Game: core dumps could not be turned off");
    // A temporary copy made by the self-updater writes itself over the
    // program, starts it and ends here; the program cleans up after it.
    if (!OsPatchRun())
        return 0;
    // Before anything starts: an interrupt during the start is left as a
    // stop request, which the interactive context takes as its quit at its
    // first step, so the run still ends in order.
    ExeStopRequestsEnable(true);
    ExeShutdownOnStopSignals();
    const bool started = IMainStart();
    if (started)
        ExeRun();
    IMainStop();
    ExeTeardown();
    return started || IMainModeRan() ? IMainGetExitCode() : 1;
}
