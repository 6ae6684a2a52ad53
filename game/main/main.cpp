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
// The game's window is the graphics device's: the init handler creates the
// device (windowed, 1024 x 768 until the preferences choose), starts the
// frame system on it and, on the quit event, stops the frame system and
// releases the device. A run whose device cannot be made ends at once with
// code 1.
//
// Options: "-dat <file>" names the game's archive (else the one in the base
// folder; the program ends with code 1 when it cannot be opened); "-record
// <file>" records the run's events into a record file, written when the run
// ends; "-playback <file>" replays such a file, made by this build, in place
// of the interactive run; "-image" marks the self-updater's temporary copy,
// which finishes an update before anything else starts; "-capture <file>"
// writes the first frame the game presents to a BMP file (capture.h).

#include "game/main/capture.h"

#include "engine/event/evtapi.h"
#include "engine/frame/frapi.h"
#include "engine/gr/grdevice.h"

#include "base/os/errdump/errdump.h"
#include "base/os/exe/exeapi.h"
#include "base/os/osupdate.h"
#include "base/os/path.h"
#include "base/os/process.h"
#include "base/rtl/array.h"
#include "base/rtl/cmd.h"
#include "base/rtl/exe/gamearchive.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <atomic>
#include <cstdio>

namespace {

constexpr uint32_t GAME_FRAMES_PER_SECOND = 60;
constexpr int32_t  GAME_WINDOW_WIDTH      = 1024;
constexpr int32_t  GAME_WINDOW_HEIGHT     = 768;

// The options the program takes so far; the application shell's table
// grows from it.
enum : uint32_t {
    OPTION_IMAGE = 1,
    OPTION_DAT,
    OPTION_RECORD,
    OPTION_PLAYBACK,
    OPTION_CAPTURE,
};

const CmdOptionDef s_optionDefs[] = {
    {CMD_KIND_SWITCH | CMD_TYPE_FLAG, u"image", OPTION_IMAGE},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING, u"dat", OPTION_DAT},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING, u"record", OPTION_RECORD},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING, u"playback", OPTION_PLAYBACK},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING, u"capture", OPTION_CAPTURE},
};

// The parsed command line, kept for the run: options are read from it by id.
HCmdParser s_options;

// The game's graphics device, from the init handler to the quit event.
HGrDevice s_device;
// The run's exit code, set by the interactive context's thread.
std::atomic<int> s_exitCode{0};

void PrintError (const char16_t text[]) {
    TArray<char> narrow;
    narrow.SetCount(StrUtf8Bytes(text));
    StrToUtf8(narrow.Data(), text, narrow.Count());
    fprintf(stderr, "Kestrune: %s\n", narrow.Data());
}

// Bad options are reported and left out; they never keep the game from
// starting. Until the shell's error dialog exists, the report goes to the
// terminal as well as to the log.
void ReportOptionError (const char16_t message[], uint32_t, const char16_t[], const char16_t[], void*) {
    LogPrint(2, u"Command line: %s", message);
    PrintError(message);
}

void ParseCommandLine () {
    s_options = CmdParserCreate(s_optionDefs, sizeof(s_optionDefs) / sizeof(s_optionDefs[0]));
    CmdParse(s_options, nullptr, ReportOptionError, nullptr, nullptr);
}

// The value of a file option; null when it is absent or empty.
const char16_t* GetFileOption (uint32_t id) {
    const char16_t* const file = CmdGetString(s_options, id);
    return file && *file ? file : nullptr;
}

// The device of the game window, windowed at the default size; false when
// no driver can make one.
bool CreateGameDevice () {
    s_device = GrDeviceCreate(0, 0, nullptr);
    if (!s_device)
        return false;
    GrDeviceSetTitle(s_device, u"Kestrune");
    GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, GAME_WINDOW_WIDTH);
    GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, GAME_WINDOW_HEIGHT);
    GrDeviceSetMode(s_device, GR_MODE_WINDOWED);
    return true;
}

// The last event of the interactive context: the frames go before the
// device they were shown on.
void GameQuit (const EventHdr&, const void*) {
    FrameShutdown();
    if (s_device) {
        HandleClose((HHandle)s_device);
        s_device = nullptr;
    }
}

// The game's init handler: the first event of the interactive context.
void GameInit (const EventHdr&, const void*) {
    EventSetFrameRateLimit(GAME_FRAMES_PER_SECOND);
    if (!CreateGameDevice()) {
        // The error dialog comes with the application shell.
        LogPrint(2, u"Game: no graphics device could be created");
        PrintError(u"no graphics device could be created");
        s_exitCode = 1;
        EventPostQuit();
        return;
    }
    EventRegister(EVENT_QUIT, GameQuit, 0);
    // The frame system validates the device, which opens the window.
    FrameInitialize(s_device);
    if (const char16_t* const capture = GetFileOption(OPTION_CAPTURE))
        CaptureFirstFrame(capture);
}

// Opens the game's archive, from which every module reads its data by file
// id; false (and a line on standard error) when it cannot be opened.
bool OpenGameArchive () {
    const char16_t* const datPath = GetFileOption(OPTION_DAT);
    uint32_t error = 0;
    if (GameArchiveOpen(datPath, &error))
        return true;
    // The error dialog comes with the application shell.
    char16_t path[OS_MAX_PATH];
    GameArchiveGetPath(datPath, path, OS_MAX_PATH);
    char16_t message[OS_MAX_PATH + 64];
    StrPrintf(message, OS_MAX_PATH + 64, u"cannot open the archive %s (error %u)", path, error);
    PrintError(message);
    return false;
}

// Opens the archive, then creates the event context of the run, replaying a
// record file when one is named; the scheduler, its first idle procedure,
// starts the workers.
bool StartGame () {
    ParseCommandLine();
    ExeInitialize();
    if (!OpenGameArchive())
        return false;
    if (const char16_t* const playback = GetFileOption(OPTION_PLAYBACK))
        EventContextCreatePlayback(GameInit, playback);
    else
        EventContextCreateInteractive(GameInit, 0, nullptr, GetFileOption(OPTION_RECORD));
    ThreadWatchdogEnable(THREAD_WATCH_KEY_CHORD, 0);
    return true;
}

void StopGame () {
    GameArchiveClose();
    if (s_options) {
        HandleClose((HHandle)s_options);
        s_options = nullptr;
    }
}

} // namespace

int main (int argc, char** argv) {
    // A copy of the program started by a crash report shows the crash
    // dialog and ends there.
    ErrCrashDialogMain(argc, argv);
    OsSetCommandLine(argc, argv);
    // A temporary copy made by the self-updater writes itself over the
    // program, starts it and ends here; the program cleans up after it.
    if (!OsPatchRun())
        return 0;
    // Before anything starts: an interrupt during the start is left as a
    // stop request, which the interactive context takes as its quit at its
    // first step, so the run still ends in order.
    ExeStopRequestsEnable(true);
    ExeShutdownOnStopSignals();
    const bool started = StartGame();
    if (started)
        ExeRun();
    StopGame();
    ExeTeardown();
    return started ? s_exitCode.load() : 1;
}
