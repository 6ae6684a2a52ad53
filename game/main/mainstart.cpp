// The start routine and the stop routine, on the first thread.
//
// The start, in order, each step with its log line: the crash dialog's and
// the install texts; the log (its reader opened first of all, so every
// message of the run stays queued for a crash report) and the base folder;
// the command line; the modes that run in place of the game (help,
// uninstall, install, network diagnostic); the install location; the
// archive, then the text system's tables (the patch's window shows texts
// of its string files), through the patcher; the preferences; the start record; the
// interactive event context with the game's init handler.
//
// The stop, after the run: a running download stops, the preferences close,
// the archive closes, a relaunch with more rights that the start asked for
// is refused (this system has no such step: the user is told why), and the
// log, written to "Quillbex.log" in the base folder as the run goes, has its
// last lines written and is closed.

#include "game/main/mainint.h"

#include "game/alert/alert.h"
#include "game/download/dlpatch.h"
#include "game/param/param.h"
#include "game/pref/pref.h"

#include "net/diaglib/diag.h"
#include "net/filecli/filecli.h"
#include "net/gamelib/gcapi.h"
#include "net/msg/msglink.h"

#include "base/crypt/cptapi.h"
#include "base/os/core/err.h"
#include "base/os/exe/exeaddr.h"
#include "base/os/exe/exeapi.h"
#include "base/os/file.h"
#include "base/os/install/install.h"
#include "base/os/install/instfolder.h"
#include "base/os/path.h"
#include "base/os/process.h"
#include "base/rtl/exe/gamearchive.h"
#include "base/rtl/file.h"
#include "base/rtl/core/log.h"
#include "base/rtl/logfile.h"
#include "base/rtl/core/product.h"
#include "base/rtl/core/str.h"

namespace {

// The run's log reader, from the start to the end of the run.
LogQueueReader* s_log;

// A mode that runs in place of the game ran.
bool s_modeRan;
// The install location asked for more rights than the user has.
bool s_elevationAsked;
// The record file the interactive context was given, while the options
// last.
const char16_t* s_recordFile;
// The preferences were started and must be closed.
bool s_prefsStarted;

// The value of a file option; null when it is absent or empty.
const char16_t* GetFileOption(uint32_t id) {
    const char16_t* const file = ParamGetString(id);
    return *file ? file : nullptr;
}

void ReportOptionError(const char16_t text[]) {
    IMainPrintError(text);
}

// The server record of the key agreement, for every connection of the run;
// the built-in one stays when the file's is not usable.
MsgServerRecord s_serverRecord;

void LoadServerRecord() {
    const char16_t* const path = GetFileOption(PARAM_STRING_SERVER_RECORD);
    if (!path)
        return;
    uint32_t error = 0;
    const HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    if (!file) {
        IMainReportError(
            u"the server record file (-serverrecord) cannot be read: the built-in record is used");
        return;
    }
    uint32_t bytes = 0;
    const void* const data = FileLock(file, &bytes);
    const bool decoded = MsgServerRecordDecode(static_cast<const uint8_t*>(data), bytes, &s_serverRecord);
    FileUnlock(file, data);
    FileClose(file);
    if (!decoded) {
        IMainReportError(
            u"the server record file (-serverrecord) holds no usable record: the built-in record is used");
        return;
    }
    MsgSetServerRecord(&s_serverRecord);
    LogPrint(1, u"Game: the server record is read from %s", path);
}

// The public keys the options may name in place of the built-in ones, for
// every connection of the run.
CryptRsaPublicKeyFile s_releaseKey;
CryptRsaPublicKeyFile s_authKey;

// Reads the key file an option names; false (reported) when there is none
// to use.
bool ReadKeyOption(uint32_t id, const char16_t option[], CryptRsaPublicKeyFile* key) {
    const char16_t* const path = GetFileOption(id);
    if (!path)
        return false;
    char16_t text[128];
    uint32_t error = 0;
    const HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    if (!file) {
        StrPrintf(text, 128, u"the key file (-%s) cannot be read: the built-in key is used", option);
        IMainReportError(text);
        return false;
    }
    uint32_t bytes = 0;
    const void* const data = FileLock(file, &bytes);
    const bool decoded = CryptRsaPublicKeyDecode(static_cast<const uint8_t*>(data), bytes, key);
    FileUnlock(file, data);
    FileClose(file);
    if (!decoded) {
        StrPrintf(text, 128, u"the key file (-%s) holds no usable key: the built-in key is used", option);
        IMainReportError(text);
        return false;
    }
    LogPrint(1, u"Game: the -%s key is read from %s", option, path);
    return true;
}

void LoadKeys() {
    if (ReadKeyOption(PARAM_STRING_RELEASE_KEY, u"releasekey", &s_releaseKey)) {
        const CryptRsaKey key = s_releaseKey.GetKey();
        FileCliSetReleaseKey(&key);
    }
    if (ReadKeyOption(PARAM_STRING_AUTH_KEY, u"authkey", &s_authKey))
        GcSetAuthServerKey(s_authKey.modulus, s_authKey.modulusBytes, s_authKey.exponent,
                           s_authKey.exponentBytes);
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
    const char16_t* const auth = ParamGetString(PARAM_STRING_AUTH_SERVER);
    const bool authGiven = *auth && StrCmp(auth, defaultAuth);
    const uint16_t authPort = NetToHostShortField(&defaultAddr);
    const DiagHost hosts[] = {
        {u"Authentication server", authGiven ? auth : defaultAuth, authPort},
        {u"Authentication server (default)", authGiven ? defaultAuth : nullptr, authPort},
        {u"File server", GetFileOption(PARAM_STRING_FILE_SERVER), FILE_CLI_DEFAULT_PORT},
    };
    DiagSetHosts(hosts, sizeof(hosts) / sizeof(hosts[0]));

    char16_t path[OS_MAX_PATH];
    if (!OsGetBaseDir(OS_MAX_PATH, path) || StrLen(path) + StrLen(DiagGetLogName()) >= OS_MAX_PATH) {
        IMainReportError(u"the network diagnostic's report would be a path too long: nothing was checked");
        IMainSetExitCode(1);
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
        IMainSetExitCode(1);
    }
    const bool allReached = result.reached == result.hosts;
    // Without a display the box is only logged: the terminal gets the text.
    if (!AlertRun(message, result.written && allReached ? ALERT_INFO : ALERT_ERROR))
        IMainPrintError(message);
}

// The running program's file, in the path layer's form.
bool GetProgramPath(char16_t path[]) {
    return PathGetModuleFile(nullptr, path, OS_MAX_PATH);
}

// The program's file name joined to the folder: the installed program.
bool GetInstallTarget(const char16_t folder[], const char16_t program[], char16_t target[]) {
    const char16_t* const name = PathFindFileName(program);
    char16_t joined[OS_MAX_PATH];
    if (StrLen(folder) + 1 + StrLen(name) >= OS_MAX_PATH)
        return false;
    StrPrintf(joined, OS_MAX_PATH, u"%s/%s", folder, name);
    return PathFromString(target, joined, OS_MAX_PATH);
}

// Installs this program into the folder the option names (else the
// proposed one), after the folder check; the installed program then starts
// in place of this one. The installed program, started with the same
// options, finds itself at the target and runs as the game: true.
bool RunInstall(bool* ran) {
    char16_t folder[OS_MAX_PATH];
    const char16_t* const given = ParamGetString(PARAM_STRING_INSTALL);
    if (*given && StrLen(given) < OS_MAX_PATH)
        StrCopy(folder, given, OS_MAX_PATH);
    else if (*given)
        folder[0] = 0; // too long: the check refuses it as a missing path
    else
        InstallGetDefaultFolder(OS_MAX_PATH, folder);
    char16_t program[OS_MAX_PATH];
    char16_t target[OS_MAX_PATH];
    if (!GetProgramPath(program)) {
        IMainReportError(u"the program's own file cannot be named: nothing is installed");
        return false;
    }
    // The check names the folder in its message box (the log, without a
    // display) and removes what it made.
    if (!InstallCheckFolder(0, OS_MAX_PATH, folder)) {
        IMainReportError(u"the install folder cannot be used: nothing is installed");
        return false;
    }
    if (!GetInstallTarget(folder, program, target)) {
        IMainReportError(u"the installed program's path would be too long: nothing is installed");
        return false;
    }
    PathToSystemForm(folder, folder, OS_MAX_PATH);
    if (!StrCmp(target, program)) {
        LogPrint(1, u"Start: the installed program starts in %s", folder);
        return true;
    }
    *ran = true;
    uint32_t error = 0;
    const HFile file = FileOpen(program, FILE_OPEN_READ, &error);
    if (!file) {
        IMainReportError(u"the program's own file cannot be read: nothing is installed");
        return false;
    }
    uint32_t bytes = 0;
    const void* const image = FileLock(file, &bytes);
    uint8_t digest[CRYPT_SHA256_DIGEST_BYTES];
    CryptHash(CRYPT_ALGORITHM_SHA256, digest, bytes, image);
    LogPrint(1, u"Start: installing into %s", folder);
    // The installed program replaces this process: what this one logged
    // goes to the file first.
    LogFileFlush();
    // The copy that the install starts writes itself over the installed
    // program ("-image"), which then starts with this program's options.
    const bool installed = InstallRun(image, bytes, target, digest, true);
    FileUnlock(file, image);
    FileClose(file);
    if (!installed)
        IMainReportError(u"the install failed and was undone (see the log)");
    return installed;
}

// The modes that run in place of the game; true when one ran (or failed)
// and the program ends.
bool RunModes() {
    if (ParamGetFlag(PARAM_FLAG_VERSION)) {
        LogPrint(1, u"Start: mode version");
        ParamPrintVersion();
        return true;
    }
    if (ParamGetFlag(PARAM_FLAG_HELP)) {
        LogPrint(1, u"Start: mode help");
        ParamPrintHelp();
        return true;
    }
    if (ParamGetFlag(PARAM_FLAG_UNINSTALL)) {
        LogPrint(1, u"Start: mode uninstall");
        InstallUninstall();
        return true;
    }
    if (ParamIsGiven(PARAM_STRING_INSTALL)) {
        LogPrint(1, u"Start: mode install");
        bool ran = false;
        if (!RunInstall(&ran)) {
            IMainSetExitCode(1);
            return true;
        }
        if (ran)
            return true;
        // The installed program goes on as the game.
    }
    if (ParamGetFlag(PARAM_FLAG_NETWORK_DIAG)) {
        LogPrint(1, u"Start: mode network diagnostic");
        RunNetworkDiag();
        return true;
    }
    LogPrint(1, u"Start: no mode in place of the game");
    return false;
}

// The program may go on from its folder only when the user can write it:
// its updates replace the program there. Another folder of the user's would
// need an install; more rights are never asked for.
bool CheckInstallLocation() {
    char16_t program[OS_MAX_PATH];
    if (!GetProgramPath(program)) {
        IMainReportError(u"the program's own file cannot be named");
        return false;
    }
    if (!InstallCanWriteProgramFolder()) {
        s_elevationAsked = true;
        IMainReportError(u"the program's folder cannot be written by this user: install the program into a "
                         u"folder of your own (-install <folder>)");
        return false;
    }
    PathToSystemForm(program, program, OS_MAX_PATH);
    LogPrint(1, u"Start: install location checked: %s", program);
    return true;
}

// Brings the archive up to date from the file server, when one is named.
// Whatever the patch's end, the game goes on with what the archive holds.
// False when a stop was asked for during the patch: the program ends.
bool PatchGameArchive(HArchive archive) {
    DownloadPatchConfig config;
    config.fileServer = ParamGetString(PARAM_STRING_FILE_SERVER);
    config.archive = archive;
    config.stringFiles = true;
    switch (DownloadPatchArchive(config)) {
    case DOWNLOAD_PATCH_STOPPED:
        LogPrint(1, u"Start: a stop was asked for during the patch: the program ends");
        return false;
    case DOWNLOAD_PATCH_INCOMPLETE:
        LogPrint(2, u"Game: some files of the archive could not be brought up to date");
        break;
    case DOWNLOAD_PATCH_OFFLINE:
        LogPrint(2, u"Game: the file server cannot be reached: the archive is not brought up to date");
        break;
    default:
        break;
    }
    return true;
}

// Opens the game's archive, from which every module reads its data by file
// id; false (and a line on standard error) when it cannot be opened.
bool OpenGameArchive() {
    const char16_t* const datPath = GetFileOption(PARAM_STRING_DAT);
    char16_t path[OS_MAX_PATH];
    if (!GameArchiveGetPath(datPath, path, OS_MAX_PATH)) {
        IMainReportError(u"the archive's path is too long");
        return false;
    }
    uint32_t error = 0;
    if (const HArchive archive = GameArchiveOpen(datPath, &error)) {
        IMainSetTextTables();
        if (!PatchGameArchive(archive)) {
            // An end the user asked for, not a failed start.
            s_modeRan = true;
            return false;
        }
        LogPrint(1, u"Start: archive opened: %s", path);
        return true;
    }
    constexpr unsigned MESSAGE_CHARS = OS_MAX_PATH + 256;
    char16_t message[MESSAGE_CHARS];
    if (const char16_t* const why = GameArchiveGetErrorText(error))
        StrPrintf(message, MESSAGE_CHARS, u"cannot open the archive %s: %s (error %u)", path, why, error);
    else
        StrPrintf(message, MESSAGE_CHARS, u"cannot open the archive %s (error %u)", path, error);
    IMainReportError(message);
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
        IMainReportError(u"no folder for the program's files: neither HOME nor XDG_DATA_HOME names one");
        break;
    case OS_BASE_DIR_TOO_LONG:
        StrPrintf(message, MESSAGE_CHARS,
                  u"the folder for the program's files would be a path longer than %u characters: set "
                  u"XDG_DATA_HOME to a shorter one",
                  OS_BASE_DIR_CHARS - 2);
        IMainReportError(message);
        break;
    case OS_BASE_DIR_NOT_OWNED:
        StrPrintf(message, MESSAGE_CHARS, u"the folder %s belongs to another user: it is not used",
                  report.folder);
        IMainReportError(message);
        break;
    case OS_BASE_DIR_NOT_CREATED:
    case OS_BASE_DIR_NOT_PRIVATE:
        StrPrintf(message, MESSAGE_CHARS, u"cannot make the private folder %s (%s)", report.folder, reason);
        IMainReportError(message);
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
        IMainReportError(message);
        return false;
    }
    const bool existed = OsGetFileAttributes(fullPath) != OS_FILE_ATTR_INVALID;
    uint32_t error = FILE_SUCCESS;
    const HFile file = FileOpen(fullPath, FILE_OPEN_WRITE, &error);
    if (!file) {
        StrPrintf(message, MESSAGE_CHARS,
                  u"cannot write the record file %s (error %u): the game does not start", path, error);
        IMainReportError(message);
        return false;
    }
    FileClose(file);
    if (!existed)
        PathDeleteFile(fullPath);
    return true;
}

// The account's preferences live in the archive: they load once it is open.
void LoadPreferences() {
    PrefInitialize();
    s_prefsStarted = true;
    // A damaged or missing store was logged; its defaults stand.
    const bool loaded = PrefLoad(nullptr);
    LogPrint(1, u"Start: preferences loaded%s", loaded ? u"" : u" (the account's are the defaults)");
}

// Creates the event context of the run, replaying a record file when one is
// named; the scheduler, its first idle procedure, starts the workers.
bool CreateEventContext() {
    if (const char16_t* const playback = GetFileOption(PARAM_STRING_PLAYBACK)) {
        EventContextCreatePlayback(IMainInitGame, playback);
        LogPrint(1, u"Start: interactive context created, replaying %s", playback);
        return true;
    }
    const char16_t* const record = GetFileOption(PARAM_STRING_RECORD);
    if (record && !CheckRecordFile(record))
        return false;
    s_recordFile = record;
    EventContextCreateInteractive(IMainInitGame, 0, nullptr, record);
    LogPrint(1, u"Start: interactive context created");
    return true;
}

} // namespace

bool IMainStart() {
    // Before anything can log: every message of the run is kept, for the
    // crash report and for the log file.
    s_log = LogQueueOpen(0);
    LogFileOpen();
    IMainSetTexts();
    LogPrint(1, u"Start: crash dialog texts set");
    if (!FixBaseFolder())
        return false;
    // The file lies in the base folder: written from now on, every second.
    LogFileStartWriting();
    LogPrint(1, u"Start: log opened");
    const bool accepted = ParamInitialize(nullptr, ReportOptionError);
    const bool password = IMainTakePassword();
    // A mistyped option would start a game the user did not ask for: the
    // reports above say what was wrong, and the run ends as a usage error.
    if (!accepted) {
        LogPrint(1, u"Start: command line refused: the program ends");
        IMainSetExitCode(2);
        s_modeRan = true;
        return false;
    }
    LogPrint(1, u"Start: command line read");
    ExeInitialize();
    LoadServerRecord();
    LoadKeys();
    if (RunModes()) {
        s_modeRan = true;
        return false;
    }
    if (!CheckInstallLocation() || !OpenGameArchive())
        return false;
    LoadPreferences();
    // The start record: the login the init handler starts. Names and the
    // password are never logged.
    LogPrint(1, u"Start: start record built (%s%s)",
             *ParamGetString(PARAM_STRING_EMAIL) && password ? u"login at start" : u"no login at start",
             *ParamGetString(PARAM_STRING_CHARACTER) ? u", a character named" : u"");
    if (!CreateEventContext())
        return false;
    ThreadWatchdogEnable(THREAD_WATCH_KEY_CHORD, 0);
    return true;
}

bool IMainModeRan() {
    return s_modeRan;
}

void IMainStop() {
    // The record is written as the interactive context ends.
    if (s_recordFile && EventRecordLost()) {
        char16_t message[OS_MAX_PATH + 64];
        StrPrintf(message, OS_MAX_PATH + 64, u"the record file %s was not written (see the log)",
                  s_recordFile);
        IMainReportError(message);
        IMainSetExitCode(1);
    }
    s_recordFile = nullptr;
    DownloadStop();
    LogPrint(1, u"Stop: download stopped");
    if (s_prefsStarted) {
        PrefShutdown();
        s_prefsStarted = false;
        LogPrint(1, u"Stop: preferences closed");
    }
    GameArchiveClose();
    LogPrint(1, u"Stop: archive closed");
    if (s_elevationAsked)
        LogPrint(2, u"Stop: the program is not started again with more rights: this system gives a program "
                    u"only its user's");
    ParamShutdown();
    LogPrint(1, u"Stop: closing the log");
    // The last of the run: what the log has not written yet goes to its file.
    if (!s_log)
        return;
    if (!LogFileClose())
        IMainPrintError(u"the log file Quillbex.log could not be written");
    LogQueueClose(s_log);
    s_log = nullptr;
}
