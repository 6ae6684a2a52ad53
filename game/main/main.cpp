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
// code 1. Until the application shell's screens exist, the root shows a
// build tag (rootview.h). With a "Capture" folder in the working folder the
// frame system writes every drawn frame into it (frapi.h).
//
// The log: the start routine opens a reader of the log queue before anything
// else and keeps it unread, so every message of the run stays queued for a
// crash report; the stop routine appends them to "Quillbex.log" in the base
// folder and closes it. The base folder is fixed first thing: without one
// (neither HOME nor XDG_DATA_HOME set, a path too long, a folder of another
// user) the program says why and ends with code 1, rather than leave its
// archive and log in whatever the current folder is.
//
// Options: "-dat <file>" names the game's archive (else the one in the base
// folder; the program ends with code 1 when it cannot be opened); "-record
// <file>" records the run's events into a record file, written when the run
// ends: a file that cannot be written ends the program at once with code 1,
// and a record lost at the end (a failed write, a recording past its limit)
// is reported and makes the exit code 1; "-playback <file>" replays such a
// file, made by this build, in place of the interactive run; "-image" marks
// the self-updater's temporary copy, which finishes an update before
// anything else starts; "-capture <file>" writes the first frame the game
// presents to an image file (capture.h); "-authserver <host[:port]>" names
// the authentication server (a dotted address or a host name, looked up at
// the connect), and "-email <name>" logs in at the start with the password
// of the environment variable KESTRUNE_PASSWORD (read once, wiped and
// removed from the environment, wiped again once the login has it, never
// logged). A password is never taken from the command line, which other
// programs can read: "-password" is refused, and its value wiped from the
// parsed options and from the process's argument memory; "-fileserver <host[:port]>" names the file server
// that patches the archive at the start and serves the game's downloads (a dotted address or a host name;
// without it nothing is downloaded), and
// "-serverrecord <file>" replaces the built-in server record of the servers'
// key agreement with the one in the file (132 bytes: the prime, the
// generator and the public value; public data, not a secret): a file that
// cannot be read or holds no usable record is reported and the built-in
// record stays; "-networkdiag" runs the network diagnostic in place of the
// game (RunNetworkDiag). Paths that do not fit the system's path
// length are refused, never cut. A refused option is named by its switch
// alone, never with its value, which may be a secret.
//
// The patch: with a file server, the start routine brings the archive up to
// date as soon as it is open (dlpatch.h): a newer program the server offers
// replaces this one through the self-updater, the required files the archive
// lacks are fetched with their progress in the log, and a server that cannot
// be reached within the patch's limits leaves the archive as it is. The init
// handler starts the download service on the patch's connection; the stop
// routine stops a running download before the archive closes.
//
// Text: the init handler hands the text system the loader of string files
// (read from the archive by file id), the files of every language and the
// enciphered strings; "-textkey <key>" replaces the built-in string key
// under which the enciphered strings are stored (a data setting, not a
// secret). Every step starts with the text system's upkeep and ends by
// giving back the step's temporary coded strings. At start the one string
// stored enciphered in every language is decoded as a check of the key: a
// key that does not read it is logged.

#include "game/alert/alert.h"
#include "game/main/capture.h"
#include "game/main/fonts.h"
#include "game/main/rootview.h"

#include "game/const/consttext.h"
#include "game/download/dlpatch.h"
#include "game/net/cli/netcli.h"

#include "net/diaglib/diag.h"
#include "net/filecli/filecli.h"
#include "net/gamelib/gcapi.h"
#include "net/msg/msglink.h"

#include "engine/event/evtapi.h"
#include "engine/frame/frapi.h"
#include "engine/gr/grdevice.h"
#include "engine/text/text.h"
#include "engine/text/textdecode.h"

#include "base/crypt/cptapi.h"
#include "base/os/err.h"
#include "base/os/errdump/errdump.h"
#include "base/os/exe/exeaddr.h"
#include "base/os/exe/exeapi.h"
#include "base/os/file.h"
#include "base/os/osupdate.h"
#include "base/os/path.h"
#include "base/os/process.h"
#include "base/rtl/array.h"
#include "base/rtl/cmd.h"
#include "base/rtl/exe/gamearchive.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/product.h"
#include "base/rtl/str.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t GAME_FRAMES_PER_SECOND = 60;
constexpr int32_t GAME_WINDOW_WIDTH = 1024;
constexpr int32_t GAME_WINDOW_HEIGHT = 768;

// The options the program takes so far; the application shell's table
// grows from it.
enum : uint32_t {
    OPTION_IMAGE = 1,
    OPTION_DAT,
    OPTION_RECORD,
    OPTION_PLAYBACK,
    OPTION_CAPTURE,
    OPTION_TEXT_KEY,
    OPTION_AUTH_SERVER,
    OPTION_EMAIL,
    OPTION_PASSWORD,
    OPTION_FILE_SERVER,
    OPTION_SERVER_RECORD,
    OPTION_NETWORK_DIAG,
};

const CmdOptionDef s_optionDefs[] = {
    {CMD_KIND_SWITCH | CMD_TYPE_FLAG, u"image", OPTION_IMAGE},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING, u"dat", OPTION_DAT},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING, u"record", OPTION_RECORD},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING, u"playback", OPTION_PLAYBACK},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING, u"capture", OPTION_CAPTURE},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING, u"textkey", OPTION_TEXT_KEY},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING, u"authserver", OPTION_AUTH_SERVER},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING, u"email", OPTION_EMAIL},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING, u"password", OPTION_PASSWORD},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING, u"fileserver", OPTION_FILE_SERVER},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING, u"serverrecord", OPTION_SERVER_RECORD},
    {CMD_KIND_SWITCH | CMD_TYPE_FLAG, u"networkdiag", OPTION_NETWORK_DIAG},
};

// The language slots whose string files the text system is given, in the
// order it is given them.
const uint32_t s_textLanguages[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};

// The parsed command line, kept for the run: options are read from it by id.
HCmdParser s_options;

// The run's log reader, from the start to the end of the run.
LogQueueReader* s_log;

// The game's graphics device, from the init handler to the quit event.
HGrDevice s_device;
// The run's exit code, set by the interactive context's thread.
std::atomic<int> s_exitCode{0};

void PrintError(const char16_t text[]) {
    TArray<char> narrow;
    narrow.SetCount(StrUtf8Bytes(text));
    StrToUtf8(narrow.Data(), text, narrow.Count());
    fprintf(stderr, "Kestrune: %s\n", narrow.Data());
}

// Until the shell's error dialog exists, errors go to the terminal as well
// as to the log.
void ReportError(const char16_t text[]) {
    LogPrint(2, u"Game: %s", text);
    PrintError(text);
}

// The switch a command-line token names: its leading '-' or '/' and the
// name up to the first character that ends one, so that no value follows.
void GetSwitchName(const char16_t token[], char16_t dst[], unsigned dstChars) {
    unsigned length = 0;
    while (token[length] == u'-' || token[length] == u'/')
        ++length;
    while (token[length] && !StrChr(u"-/=:+ \t\r\n\"\x1A", token[length]))
        ++length;
    StrCopy(dst, token, length + 1 < dstChars ? length + 1 : dstChars);
}

// Bad options are reported and left out; they never keep the game from
// starting. The parser's message may quote a value, and values may be
// secrets ("-password=..."): the report names the switch or the file only.
void ReportOptionError(const char16_t message[], uint32_t code, const char16_t text1[], const char16_t[],
                       void*) {
    constexpr unsigned SHOWN_CHARS = 320;
    char16_t shown[SHOWN_CHARS];
    char16_t name[64];
    switch (code) {
    case CMD_ERROR_INVALID_ARG:
        StrPrintf(shown, SHOWN_CHARS, u"Invalid argument: %.*s", 63, text1);
        break;
    case CMD_ERROR_INVALID_VALUE:
        StrPrintf(shown, SHOWN_CHARS, u"Argument %.*s invalid value", 63, text1);
        break;
    case CMD_ERROR_TOO_MANY_ARGS:
        if (text1[0] == u'-' || text1[0] == u'/') {
            GetSwitchName(text1, name, 64);
            StrPrintf(shown, SHOWN_CHARS, u"Too many arguments: %s", name);
        } else {
            StrCopy(shown, u"Too many arguments", SHOWN_CHARS);
        }
        break;
    default:
        // File names and counts: no option value is in these.
        StrCopy(shown, message, SHOWN_CHARS);
        break;
    }
    LogPrint(2, u"Command line: %s", shown);
    PrintError(shown);
}

void ParseCommandLine() {
    s_options = CmdParserCreate(s_optionDefs, sizeof(s_optionDefs) / sizeof(s_optionDefs[0]));
    CmdParse(s_options, nullptr, ReportOptionError, nullptr, nullptr);
}

// The value of a file option; null when it is absent or empty.
const char16_t* GetFileOption(uint32_t id) {
    const char16_t* const file = CmdGetString(s_options, id);
    return file && *file ? file : nullptr;
}

// The device of the game window, windowed at the default size; false when
// no driver can make one.
bool CreateGameDevice() {
    s_device = GrDeviceCreate(0, 0, nullptr);
    if (!s_device)
        return false;
    GrDeviceSetTitle(s_device, u"Kestrune");
    GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, GAME_WINDOW_WIDTH);
    GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, GAME_WINDOW_HEIGHT);
    GrDeviceSetMode(s_device, GR_MODE_WINDOWED);
    return true;
}

HFile FetchStringFile(const char16_t path[], uint32_t* error) {
    return FileOpen(path, FILE_OPEN_READ, error);
}

// A missing string file was logged already; a text that is neither the
// check's nor the missing one's placeholder was read under another key.
void OnTextKeyChecked(void*, const char16_t text[]) {
    const uint32_t language = TextGetLanguage();
    if (!StrCmp(text, CONST_TEXT_KEY_CHECK_TEXT)) {
        LogPrint(1, u"Text: the enciphered strings of language %u read under the string key", language);
        return;
    }
    char16_t placeholder[32];
    StrPrintf(placeholder, 32, u"[#%u]", CONST_TEXT_KEY_CHECK_ID);
    if (StrCmp(text, placeholder))
        LogPrint(2,
                 u"Text: the enciphered strings of language %u do not read under the string key (-textkey)",
                 language);
}

void GameStepBegin(const EventHdr& hdr, const void* payload) {
    const EventStepData* const data = static_cast<const EventStepData*>(payload);
    ASSERT(hdr.bytes == sizeof(*data));
    TextUpdate(data->elapsedMs);
    RootViewUpdate();
}

void GameStepEnd(const EventHdr&, const void*) {
    TextReleaseTempBuffers();
}

// The text system's tables and its part of every step: its upkeep runs
// before the frames see the step, so decodes completed by it reach them in
// the same step; the temporary coded strings go back after the frames drew.
void InitText() {
    TextSetFileLoader(FetchStringFile, CONST_TEXT_STRINGS_PER_FILE);
    for (const uint32_t language : s_textLanguages)
        TextSetLanguageFiles(language, CONST_TEXT_FILES_PER_LANGUAGE, ConstTextGetFileIds(language));
    TextSetEncryptedStrings(CONST_TEXT_STRING_COUNT, ConstTextGetStringData());
    const char16_t* const key = CmdGetString(s_options, OPTION_TEXT_KEY);
    if (key && *key && !TextSetStringKey(key))
        ReportError(u"the string key (-textkey) is longer than 256 characters: the built-in key is used");
    EventRegister(EVENT_STEP_BEGIN, GameStepBegin, 1);
    EventRegister(EVENT_STEP_END, GameStepEnd, -1);
    TextDecode(TextEncode(CONST_TEXT_KEY_CHECK_ID), OnTextKeyChecked, nullptr);
}

// The password of the start record, from the environment until the login
// has it; the login wipes it.
constexpr unsigned PASSWORD_CHARS = 256;
constexpr char PASSWORD_VARIABLE[] = "KESTRUNE_PASSWORD";
char16_t s_password[PASSWORD_CHARS];

// Takes the password from the environment and leaves none there. A password
// on the command line is refused and wiped from the parsed options.
void TakePassword() {
    char16_t* const given = const_cast<char16_t*>(CmdGetString(s_options, OPTION_PASSWORD));
    if (given && *given) {
        CryptWipe(given, StrLen(given) * sizeof(char16_t));
        ReportError(u"a password on the command line is refused, as other programs can read it: set "
                    u"KESTRUNE_PASSWORD instead");
    }
    char* const value = getenv(PASSWORD_VARIABLE);
    if (!value)
        return;
    if (strlen(value) < PASSWORD_CHARS)
        StrFromUtf8(s_password, value, PASSWORD_CHARS);
    else
        ReportError(u"the password in KESTRUNE_PASSWORD is too long: it is not used");
    CryptWipe(value, strlen(value));
    unsetenv(PASSWORD_VARIABLE);
}

// The servers of the start record. The login wipes the password once it
// has it: nothing keeps it for the rest of the run.
void StartNet() {
    NetCliStart start = {};
    start.authServer = CmdGetString(s_options, OPTION_AUTH_SERVER);
    start.accountName = CmdGetString(s_options, OPTION_EMAIL);
    start.password = s_password[0] ? s_password : nullptr;
    NetCliInitialize(start);
}

// The last event of the interactive context: the frames go before the
// device they were shown on.
void GameQuit(const EventHdr&, const void*) {
    NetCliShutdown();
    FrameShutdown();
    if (s_device) {
        HandleClose((HHandle)s_device);
        s_device = nullptr;
    }
}

// The game's init handler: the first event of the interactive context.
void GameInit(const EventHdr&, const void*) {
    EventSetFrameRateLimit(GAME_FRAMES_PER_SECOND);
    InitText();
    if (!CreateGameDevice()) {
        // The error dialog comes with the application shell.
        LogPrint(2, u"Game: no graphics device could be created");
        PrintError(u"no graphics device could be created");
        s_exitCode = 1;
        EventPostQuit();
        return;
    }
    EventRegister(EVENT_QUIT, GameQuit, 0);
    GameRegisterFonts();
    // The frame system validates the device, which opens the window.
    FrameInitialize(s_device);
    RootViewCreate();
    DownloadStart();
    StartNet();
    if (const char16_t* const capture = GetFileOption(OPTION_CAPTURE))
        CaptureFirstFrame(capture);
}

// The server record of the key agreement, for every connection of the run;
// the built-in one stays when the file's is not usable.
MsgServerRecord s_serverRecord;

void LoadServerRecord() {
    const char16_t* const path = GetFileOption(OPTION_SERVER_RECORD);
    if (!path)
        return;
    uint32_t error = 0;
    const HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    if (!file) {
        ReportError(u"the server record file (-serverrecord) cannot be read: the built-in record is used");
        return;
    }
    uint32_t bytes = 0;
    const void* const data = FileLock(file, &bytes);
    const bool decoded = MsgServerRecordDecode(static_cast<const uint8_t*>(data), bytes, &s_serverRecord);
    FileUnlock(file, data);
    FileClose(file);
    if (!decoded) {
        ReportError(
            u"the server record file (-serverrecord) holds no usable record: the built-in record is used");
        return;
    }
    MsgSetServerRecord(&s_serverRecord);
    LogPrint(1, u"Game: the server record is read from %s", path);
}

// Brings the archive up to date from the file server, when one is named.
// Whatever the patch's end, the game goes on with what the archive holds.
void PatchGameArchive(HArchive archive) {
    DownloadPatchConfig config;
    config.fileServer = CmdGetString(s_options, OPTION_FILE_SERVER);
    config.archive = archive;
    switch (DownloadPatchArchive(config)) {
    case DOWNLOAD_PATCH_INCOMPLETE:
        LogPrint(2, u"Game: some files of the archive could not be brought up to date");
        break;
    case DOWNLOAD_PATCH_OFFLINE:
        LogPrint(2, u"Game: the file server cannot be reached: the archive is not brought up to date");
        break;
    default:
        break;
    }
}

// The network diagnostic a support desk asks a player for, in place of the
// game: it runs before the archive is opened (a missing or damaged archive
// may be why it is asked for), checks the authentication server the options
// name and its default, writes "NetworkDiag.log" into the base folder and
// shows where it is. Unreachable servers are what the report is for: the
// run still ends with code 0. A report that could not be written ends it
// with code 1.
void RunNetworkDiag() {
    // No option has set the server yet: this is the default.
    NetAddr defaultAddr;
    GcGetAuthServerAddr(&defaultAddr);
    char16_t defaultAuth[32];
    AddrToString(&defaultAddr, defaultAuth, 32, ADDR_FORMAT_ADDRESS_PORT);
    const char16_t* auth = CmdGetString(s_options, OPTION_AUTH_SERVER);
    const bool authGiven = auth && *auth && StrCmp(auth, defaultAuth);
    const uint16_t authPort = NetToHostShortField(&defaultAddr);
    const DiagHost hosts[] = {
        {u"Authentication server", authGiven ? auth : defaultAuth, authPort},
        {u"Authentication server (default)", authGiven ? defaultAuth : nullptr, authPort},
        {u"File server", CmdGetString(s_options, OPTION_FILE_SERVER), FILE_CLI_DEFAULT_PORT},
    };
    DiagSetHosts(hosts, sizeof(hosts) / sizeof(hosts[0]));

    char16_t path[OS_MAX_PATH];
    if (!OsGetBaseDir(OS_MAX_PATH, path) || StrLen(path) + StrLen(DiagGetLogName()) >= OS_MAX_PATH) {
        ReportError(u"the network diagnostic's report would be a path too long: nothing was checked");
        s_exitCode = 1;
        return;
    }
    StrAppend(path, DiagGetLogName(), OS_MAX_PATH);
    DiagResult result;
    DiagRun(path, &result);
    constexpr unsigned MESSAGE_CHARS = DIAG_SUMMARY_CHARS + OS_MAX_PATH + 96;
    char16_t message[MESSAGE_CHARS];
    if (result.written) {
        StrPrintf(message, MESSAGE_CHARS, u"Network diagnostic: %s.\n\nThe report is in %s", result.summary,
                  path);
    } else {
        StrPrintf(message, MESSAGE_CHARS, u"Network diagnostic: %s.\n\nThe report could not be written to %s",
                  result.summary, path);
        s_exitCode = 1;
    }
    const bool allReached = result.reached == result.hosts;
    // Without a display the box is only logged: the terminal gets the text.
    if (!AlertRun(message, result.written && allReached ? ALERT_INFO : ALERT_ERROR))
        PrintError(message);
}

// Opens the game's archive, from which every module reads its data by file
// id; false (and a line on standard error) when it cannot be opened.
bool OpenGameArchive() {
    const char16_t* const datPath = GetFileOption(OPTION_DAT);
    char16_t path[OS_MAX_PATH];
    if (!GameArchiveGetPath(datPath, path, OS_MAX_PATH)) {
        ReportError(u"the archive's path is too long");
        return false;
    }
    uint32_t error = 0;
    if (const HArchive archive = GameArchiveOpen(datPath, &error)) {
        PatchGameArchive(archive);
        return true;
    }
    // The error dialog comes with the application shell.
    char16_t message[OS_MAX_PATH + 96];
    StrPrintf(message, OS_MAX_PATH + 96, u"cannot open the archive %s (error %u%s)", path, error,
              error == FILE_ERROR_PATH_NOT_FOUND ? u": no such folder, or the full path is too long" : u"");
    ReportError(message);
    return false;
}

// The base folder holds the log, the crash report and the default archive:
// it is fixed before anything else, and without one the program does not
// start. What was unusual about it is said.
bool FixBaseFolder() {
    char16_t folder[OS_BASE_DIR_CHARS];
    const bool fixed = OsGetBaseDir(OS_BASE_DIR_CHARS, folder);
    OsBaseDirReport report;
    OsGetBaseDirReport(&report);
    constexpr unsigned MESSAGE_CHARS = OS_BASE_DIR_CHARS + 192;
    char16_t message[MESSAGE_CHARS];
    char16_t reason[128];
    OsFormatErrorText(report.error, 128, reason);
    switch (report.status) {
    case OS_BASE_DIR_NO_HOME:
        ReportError(u"no folder for the program's files: neither HOME nor XDG_DATA_HOME names one");
        break;
    case OS_BASE_DIR_TOO_LONG:
        StrPrintf(message, MESSAGE_CHARS,
                  u"the folder for the program's files would be a path longer than %u characters: set "
                  u"XDG_DATA_HOME to a shorter one",
                  OS_BASE_DIR_CHARS - 2);
        ReportError(message);
        break;
    case OS_BASE_DIR_NOT_OWNED:
        StrPrintf(message, MESSAGE_CHARS, u"the folder %s belongs to another user: it is not used",
                  report.folder);
        ReportError(message);
        break;
    case OS_BASE_DIR_NOT_CREATED:
    case OS_BASE_DIR_NOT_PRIVATE:
        StrPrintf(message, MESSAGE_CHARS, u"cannot make the private folder %s (%s)", report.folder, reason);
        ReportError(message);
        break;
    default:
        break;
    }
    if (fixed && report.oldMode)
        LogPrint(1, u"Game: the folder %s was open to other users (mode %03o): it is now private", folder,
                 report.oldMode);
    if (fixed)
        LogPrint(1, u"Game: Kestrune build %u starts; its files are in %s", ProductGetBuild(), folder);
    return fixed;
}

// The record file must be writable before the run starts, or a whole
// session would be recorded for nothing. A file the check made is removed
// again; one that existed is left as it was.
bool CheckRecordFile(const char16_t path[]) {
    constexpr unsigned MESSAGE_CHARS = OS_MAX_PATH + 96;
    char16_t message[MESSAGE_CHARS];
    char16_t fullPath[OS_MAX_PATH];
    if (StrLen(path) >= OS_MAX_PATH || !PathFromString(fullPath, path, OS_MAX_PATH)) {
        StrPrintf(message, MESSAGE_CHARS,
                  u"the record file's path is longer than %u characters: nothing is recorded, and the game "
                  u"does not start",
                  OS_MAX_PATH - 1);
        ReportError(message);
        return false;
    }
    const bool existed = OsGetFileAttributes(fullPath) != OS_FILE_ATTR_INVALID;
    uint32_t error = FILE_SUCCESS;
    const HFile file = FileOpen(fullPath, FILE_OPEN_WRITE, &error);
    if (!file) {
        StrPrintf(message, MESSAGE_CHARS,
                  u"cannot write the record file %s (error %u): the game does not start", path, error);
        ReportError(message);
        return false;
    }
    FileClose(file);
    if (!existed)
        PathDeleteFile(fullPath);
    return true;
}

// The record file the interactive context was given, while the options
// last.
const char16_t* s_recordFile;

// A mode that runs in place of the game ran: the run's exit code is its own.
bool s_modeRan;

// Opens the archive, then creates the event context of the run, replaying a
// record file when one is named; the scheduler, its first idle procedure,
// starts the workers.
bool StartGame() {
    // Before anything can log: every message of the run is kept.
    s_log = LogQueueOpen(0);
    if (!FixBaseFolder())
        return false;
    ParseCommandLine();
    TakePassword();
    ExeInitialize();
    LoadServerRecord();
    if (CmdGetFlag(s_options, OPTION_NETWORK_DIAG)) {
        s_modeRan = true;
        RunNetworkDiag();
        return false;
    }
    if (!OpenGameArchive())
        return false;
    if (const char16_t* const playback = GetFileOption(OPTION_PLAYBACK)) {
        EventContextCreatePlayback(GameInit, playback);
    } else {
        const char16_t* const record = GetFileOption(OPTION_RECORD);
        if (record && !CheckRecordFile(record))
            return false;
        s_recordFile = record;
        EventContextCreateInteractive(GameInit, 0, nullptr, record);
    }
    ThreadWatchdogEnable(THREAD_WATCH_KEY_CHORD, 0);
    return true;
}

void StopGame() {
    // The record is written as the interactive context ends.
    if (s_recordFile && EventRecordLost()) {
        char16_t message[OS_MAX_PATH + 64];
        StrPrintf(message, OS_MAX_PATH + 64, u"the record file %s was not written (see the log)",
                  s_recordFile);
        ReportError(message);
        s_exitCode = 1;
    }
    s_recordFile = nullptr;
    DownloadStop();
    GameArchiveClose();
    if (s_options) {
        HandleClose((HHandle)s_options);
        s_options = nullptr;
    }
}

// The last of the run: what the log kept goes to its file.
void CloseLog() {
    if (!s_log)
        return;
    if (!LogQueueAppendToFile(s_log))
        PrintError(u"the log file Quillbex.log could not be written");
    LogQueueClose(s_log);
    s_log = nullptr;
}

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
// the command line's copy keeps it for the refusal's report.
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

int main(int argc, char** argv) {
    // A copy of the program started by a crash report shows the crash
    // dialog and ends there.
    ErrCrashDialogMain(argc, argv);
    OsSetCommandLine(argc, argv);
    WipePasswordArguments(argc, argv);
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
    CloseLog();
    return started || s_modeRan ? s_exitCode.load() : 1;
}
