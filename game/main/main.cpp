// The program's main function.
//
// The first thread only starts and stops the program: it runs the start
// routine, blocks until the shutdown event is set, then runs the stop
// routine and the executive's teardown. Everything the game does happens on
// the worker threads, inside the handlers of the interactive event context.
// The fatal reporter's signal handlers and this thread's alternate signal
// stack are already in place: a start-up initialiser of the platform layer
// installs them before main runs.
//
// The run ends when the interactive context ends: on its quit event (the
// window's close, an interrupt or a terminate request, or the game's own
// quit), the last context stops the scheduler and sets the shutdown event.

#include "engine/event/evtapi.h"

#include "base/os/exe/exeapi.h"
#include "base/os/process.h"

namespace {

constexpr uint32_t GAME_FRAMES_PER_SECOND = 60;

// The game's init handler: the first event of the interactive context.
void GameInit (const EventHdr&, const void*) {
    EventSetFrameRateLimit(GAME_FRAMES_PER_SECOND);
}

// Creates the interactive event context; the scheduler, its first idle
// procedure, starts the workers.
void StartGame () {
    EventContextCreateInteractive(GameInit, 0, nullptr, nullptr);
    ThreadWatchdogEnable(THREAD_WATCH_KEY_CHORD, 0);
}

void StopGame () {
}

} // namespace

int main (int argc, char** argv) {
    OsSetCommandLine(argc, argv);
    // Before anything starts: an interrupt during the start is left as a
    // stop request, which the interactive context takes as its quit at its
    // first step, so the run still ends in order.
    ExeStopRequestsEnable(true);
    ExeShutdownOnStopSignals();
    StartGame();
    ExeRun();
    StopGame();
    ExeTeardown();
    return 0;
}
