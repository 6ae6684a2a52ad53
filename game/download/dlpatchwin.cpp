// The patch's window. The patch runs on the first thread before the game's
// window exists, for as long as a slow or absent server makes it: without a
// window of its own the user would see nothing at all in that time.
#include "game/download/dlint.h"

#include "net/filecli/filecli.h"

#include "base/os/err.h"
#include "base/os/osprogress.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <cstdio>

namespace {

constexpr unsigned SERVER_BYTES = 128;
constexpr unsigned LINE_BYTES = 256;

char s_server[SERVER_BYTES];
uint32_t s_phase;
uint32_t s_failedTries;
bool s_open;

// A failure is said where the user looks: the window, and the terminal the
// program was started from (all there is without a display).
void ITellFailure(const char line[]) {
    OsProgressSetText(line);
    LogPrintA(2, "Patch: %s", line);
    fprintf(stderr, "Kestrune: %s\n", line);
    fflush(stderr);
}

void IShowPhase(uint32_t phase) {
    char line[LINE_BYTES];
    switch (phase) {
    case FILE_CLI_PHASE_CONNECTING:
        StrPrintfA(line, LINE_BYTES, "Connecting to the file server %s...", s_server);
        break;
    case FILE_CLI_PHASE_MANIFEST:
        StrPrintfA(line, LINE_BYTES, "Reading the list of files from %s...", s_server);
        break;
    case FILE_CLI_PHASE_CHECKING:
        StrPrintfA(line, LINE_BYTES, "Checking the game's files against %s...", s_server);
        break;
    case FILE_CLI_PHASE_DOWNLOADING:
        StrPrintfA(line, LINE_BYTES, "Updating the game's files from %s...", s_server);
        break;
    case FILE_CLI_PHASE_RETRY_WAIT:
        ++s_failedTries;
        StrPrintfA(line, LINE_BYTES, "The file server %s cannot be reached (try %u): trying again...",
                   s_server, s_failedTries);
        ITellFailure(line);
        return;
    default:
        return;
    }
    OsProgressSetText(line);
}

} // namespace

void IDownloadPatchWindowOpen(const char16_t fileServer[]) {
    ASSERT(fileServer);
    StrToUtf8(s_server, fileServer, SERVER_BYTES);
    s_phase = FILE_CLI_PHASE_IDLE;
    s_failedTries = 0;
    char title[LINE_BYTES];
    StrPrintfA(title, LINE_BYTES, "Kestrune: updating from %s", s_server);
    char line[LINE_BYTES];
    StrPrintfA(line, LINE_BYTES, "Connecting to the file server %s...", s_server);
    s_open = OsProgressOpen(title, line, false);
    LogPrintA(1, "Patch: %s", s_open ? "the progress window is open" : "no display for the progress window");
}

void IDownloadPatchWindowUpdate(const FileCliProgress& progress) {
    if (progress.phase != s_phase) {
        s_phase = progress.phase;
        IShowPhase(progress.phase);
    }
    if (progress.phase == FILE_CLI_PHASE_DOWNLOADING)
        OsProgressSet(progress.bytesDone, progress.bytesTotal);
    else if (s_open)
        // The window's messages run with every update.
        OsProgressSet(0, 1);
}

void IDownloadPatchWindowClose(bool reached) {
    if (!reached) {
        char line[LINE_BYTES];
        StrPrintfA(line, LINE_BYTES,
                   "The file server %s cannot be reached: the game starts with the files it has", s_server);
        ITellFailure(line);
    }
    OsProgressClose();
    s_open = false;
}
