// The program's main function.
//
// The first thread only starts and stops the program: it runs the start
// routine, blocks until the shutdown event is set, then runs the stop
// routine and the executive's teardown. Everything the game does happens on
// the worker threads. The fatal reporter's signal handlers and this thread's
// alternate signal stack are already in place: a start-up initialiser of the
// platform layer installs them before main runs.

#include "base/os/exe/exeapi.h"
#include "base/os/osstr.h"
#include "base/os/path.h"
#include "base/os/process.h"
#include "base/rtl/exe/gamearchive.h"

#include <cstdio>

namespace {

// The game's start routine will create the interactive event context, whose
// scheduler, as the first idle procedure, starts the workers. Until the event
// system exists, starting makes sure the executive runs and opens the game's
// archive, from which every module reads its data by file id.
bool StartGame () {
    ExeInitialize();
    ThreadWatchdogEnable(THREAD_WATCH_KEY_CHORD, 0);
    uint32_t error = 0;
    if (GameArchiveOpen(OsGetCommandLine(), &error))
        return true;
    // The error dialog comes with the application shell.
    char16_t path[OS_MAX_PATH];
    GameArchiveGetPath(OsGetCommandLine(), path, OS_MAX_PATH);
    char narrow[4 * OS_MAX_PATH];
    StrToNarrow(narrow, path, sizeof(narrow));
    fprintf(stderr, "Kestrune: cannot open the archive %s (error %u)\n", narrow, (unsigned)error);
    return false;
}

void StopGame () {
    GameArchiveClose();
}

} // namespace

int main (int argc, char** argv) {
    OsSetCommandLine(argc, argv);
    // Before anything starts: an interrupt during the start still ends the
    // run in order.
    ExeShutdownOnStopSignals();
    const bool started = StartGame();
    if (started)
        ExeRun();
    StopGame();
    ExeTeardown();
    return started ? 0 : 1;
}
