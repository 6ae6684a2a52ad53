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
//
// "-record <file>" records the run's events into a record file, written
// when the run ends; "-playback <file>" replays such a file, made by this
// build, in place of the interactive run ("-name=value" works as well).

#include "engine/event/evtapi.h"

#include "base/os/exe/exeapi.h"
#include "base/os/osstr.h"
#include "base/os/path.h"
#include "base/os/process.h"

#include <cstring>

namespace {

constexpr uint32_t GAME_FRAMES_PER_SECOND = 60;

// The game's init handler: the first event of the interactive context.
void GameInit (const EventHdr&, const void*) {
    EventSetFrameRateLimit(GAME_FRAMES_PER_SECOND);
}

// The file named by "-name file", "-name=file" or "-name:file" (a "/" may
// stand for the "-"); false when the option is absent or has no file.
bool GetFileOption (int argc, char** argv, const char name[], char16_t file[], unsigned fileChars) {
    const size_t length = strlen(name);
    for (int arg = 1; arg < argc; ++arg) {
        const char* const text = argv[arg];
        if ((text[0] != '-' && text[0] != '/') || strncmp(text + 1, name, length) != 0)
            continue;
        const char* value = text + 1 + length;
        if (*value == '=' || *value == ':')
            ++value;
        else if (!*value && arg + 1 < argc)
            value = argv[arg + 1];
        else
            continue;
        if (!*value)
            return false;
        StrToWide(file, value, fileChars);
        return true;
    }
    return false;
}

// Creates the event context of the run, replaying a record file when one is
// named; the scheduler, its first idle procedure, starts the workers.
void StartGame (int argc, char** argv) {
    char16_t file[OS_MAX_PATH];
    if (GetFileOption(argc, argv, "playback", file, OS_MAX_PATH))
        EventContextCreatePlayback(GameInit, file);
    else if (GetFileOption(argc, argv, "record", file, OS_MAX_PATH))
        EventContextCreateInteractive(GameInit, 0, nullptr, file);
    else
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
    StartGame(argc, argv);
    ExeRun();
    StopGame();
    ExeTeardown();
    return 0;
}
