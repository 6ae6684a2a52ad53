// The program's main function.
//
// The first thread only starts and stops the program: it runs the start
// routine, blocks until the shutdown event is set, then runs the stop
// routine and the executive's teardown. Everything the game does happens on
// the worker threads. The fatal reporter's signal handlers and this thread's
// alternate signal stack are already in place: a start-up initialiser of the
// platform layer installs them before main runs.

#include "base/os/errdump/errdump.h"
#include "base/os/exe/exeapi.h"
#include "base/os/process.h"

namespace {

// The game's start routine will create the interactive event context, whose
// scheduler, as the first idle procedure, starts the workers. Until the event
// system exists, starting makes sure the executive runs.
void StartGame () {
    ExeInitialize();
    ThreadWatchdogEnable(THREAD_WATCH_KEY_CHORD, 0);
}

void StopGame () {
}

} // namespace

int main (int argc, char** argv) {
    // A copy of the program started by a crash report shows the crash
    // dialog and ends there.
    ErrCrashDialogMain(argc, argv);
    OsSetCommandLine(argc, argv);
    // Before anything starts: an interrupt during the start still ends the
    // run in order.
    ExeShutdownOnStopSignals();
    StartGame();
    ExeRun();
    StopGame();
    ExeTeardown();
    return 0;
}
