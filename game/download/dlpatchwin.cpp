// The patch's window. The patch runs on the first thread before the game's
// window exists, for as long as a slow or absent server makes it: without a
// window of its own the user would see nothing at all in that time.
#include "game/download/dlint.h"

#include "net/filecli/filecli.h"

#include "engine/text/text.h"
#include "engine/text/textdecode.h"

#include "base/os/core/err.h"
#include "base/os/osprogress.h"
#include "base/os/ostime.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned SERVER_CHARS = 128;
constexpr unsigned SERVER_BYTES = 128;
constexpr unsigned LINE_BYTES = 256;

// The window's lines, by their ids in the string files; {s1} is the file
// server.
enum : uint32_t {
    TEXT_ID_PATCH_TITLE = 99947,
    TEXT_ID_PATCH_CONNECTING = 99948,
    TEXT_ID_PATCH_MANIFEST = 99949,
    TEXT_ID_PATCH_CHECKING = 99950,
    TEXT_ID_PATCH_DOWNLOADING = 99951,
    TEXT_ID_PATCH_RETRY = 99952, // {n1} the failed tries
    TEXT_ID_PATCH_OFFLINE = 99953,
};
// The window shows within a second of the start: a line waits this long at
// most for its string file.
constexpr uint32_t TEXT_WAIT_MS = 300;

char16_t s_serverText[SERVER_CHARS];
char s_server[SERVER_BYTES];
bool s_stringFiles;
uint32_t s_phase;
uint32_t s_failedTries;
bool s_open;

struct DecodedLine {
    char* line;
    bool done;
};

void OnLineDecoded(void* param, const char16_t text[]) {
    DecodedLine* const decoded = static_cast<DecodedLine*>(param);
    StrToUtf8(decoded->line, text, LINE_BYTES);
    decoded->done = true;
}

// The line in the string files' words. The patch runs on the first thread,
// whose text context nothing else uses meanwhile, so the line is decoded
// here and now. False when the string file cannot be read in time (the
// archive lacks it, or the text system has no tables): the caller then
// says it in the English written here, for the moments no string file can
// be read.
bool IDecodeLine(uint32_t id, uint32_t number, char line[]) {
    if (!s_stringFiles)
        return false;
    DecodedLine decoded = {line, false};
    TextDecode(TextEncodeParams(id, TEXT_PARAM_LITERAL1, s_serverText, TEXT_PARAM_NUMBER1, number, 0),
               OnLineDecoded, &decoded);
    const uint64_t start = OsTimeQueryCounter();
    while (!decoded.done && OsTimeCounterToMs(OsTimeQueryCounter() - start) < TEXT_WAIT_MS) {
        OsTimeSleepUs(1000);
        TextUpdate(0);
    }
    TextReleaseTempBuffers();
    if (!decoded.done) {
        TextDecodeCancel(OnLineDecoded, &decoded);
        return false;
    }
    char placeholder[32];
    StrPrintfA(placeholder, 32, "[#%u]", id);
    return strcmp(line, placeholder) != 0;
}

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
        if (!IDecodeLine(TEXT_ID_PATCH_CONNECTING, 0, line))
            StrPrintfA(line, LINE_BYTES, "Connecting to the file server %s...", s_server);
        break;
    case FILE_CLI_PHASE_MANIFEST:
        if (!IDecodeLine(TEXT_ID_PATCH_MANIFEST, 0, line))
            StrPrintfA(line, LINE_BYTES, "Reading the list of files from %s...", s_server);
        break;
    case FILE_CLI_PHASE_CHECKING:
        if (!IDecodeLine(TEXT_ID_PATCH_CHECKING, 0, line))
            StrPrintfA(line, LINE_BYTES, "Checking the game's files against %s...", s_server);
        break;
    case FILE_CLI_PHASE_DOWNLOADING:
        if (!IDecodeLine(TEXT_ID_PATCH_DOWNLOADING, 0, line))
            StrPrintfA(line, LINE_BYTES, "Updating the game's files from %s...", s_server);
        break;
    case FILE_CLI_PHASE_RETRY_WAIT:
        ++s_failedTries;
        if (!IDecodeLine(TEXT_ID_PATCH_RETRY, s_failedTries, line))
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

void IDownloadPatchWindowOpen(const char16_t fileServer[], bool stringFiles) {
    ASSERT(fileServer);
    StrCopy(s_serverText, fileServer, SERVER_CHARS);
    StrToUtf8(s_server, fileServer, SERVER_BYTES);
    s_stringFiles = stringFiles;
    s_phase = FILE_CLI_PHASE_IDLE;
    s_failedTries = 0;
    char title[LINE_BYTES];
    if (!IDecodeLine(TEXT_ID_PATCH_TITLE, 0, title))
        StrPrintfA(title, LINE_BYTES, "Kestrune: updating from %s", s_server);
    char line[LINE_BYTES];
    if (!IDecodeLine(TEXT_ID_PATCH_CONNECTING, 0, line))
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
        if (!IDecodeLine(TEXT_ID_PATCH_OFFLINE, 0, line))
            StrPrintfA(line, LINE_BYTES,
                       "The file server %s cannot be reached: the game starts with the files it has",
                       s_server);
        ITellFailure(line);
    }
    OsProgressClose();
    s_open = false;
}
