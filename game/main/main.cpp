// The program's main function.
//
// The first thread only starts and stops the program: it runs the start
// routine, blocks until the shutdown event is set, then runs the stop
// routine and the executive's teardown. Everything the game does happens on
// the worker threads. The fatal reporter's signal handlers and this thread's
// alternate signal stack are already in place: a start-up initialiser of the
// platform layer installs them before main runs.

#include "base/os/exe/exeapi.h"
#include "base/os/process.h"
#include "base/rtl/array.h"
#include "base/rtl/cmd.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <cstdio>

namespace {

// The options the program takes so far; the application shell's table
// grows from it. The self-updater starts its temporary copy with -image.
enum : uint32_t {
    OPTION_IMAGE = 1,
};

const CmdOptionDef s_optionDefs[] = {
    { CMD_KIND_SWITCH | CMD_TYPE_FLAG, u"image", OPTION_IMAGE },
};

// The parsed command line, kept for the run: options are read from it by id.
HCmdParser s_options;

// Bad options are reported and left out; they never keep the game from
// starting. Until the shell's error dialog exists, the report goes to the
// terminal as well as to the log.
void ReportOptionError (const char16_t message[], uint32_t code, const char16_t text1[], const char16_t text2[],
                        void* userData) {
    (void)code;
    (void)text1;
    (void)text2;
    (void)userData;
    LogPrint(2, u"Command line: %s", message);
    TArray<char> narrow;
    narrow.SetCount(StrUtf8Bytes(message));
    StrToUtf8(narrow.Data(), message, narrow.Count());
    fprintf(stderr, "Kestrune: %s\n", narrow.Data());
}

void ParseCommandLine () {
    s_options = CmdParserCreate(s_optionDefs, sizeof(s_optionDefs) / sizeof(s_optionDefs[0]));
    CmdParse(s_options, nullptr, ReportOptionError, nullptr, nullptr);
}

// The game's start routine will create the interactive event context, whose
// scheduler, as the first idle procedure, starts the workers. Until the event
// system exists, starting makes sure the executive runs.
void StartGame () {
    ParseCommandLine();
    ExeInitialize();
    ThreadWatchdogEnable(THREAD_WATCH_KEY_CHORD, 0);
}

void StopGame () {
    HandleClose((HHandle)s_options);
    s_options = nullptr;
}

} // namespace

int main (int argc, char** argv) {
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
