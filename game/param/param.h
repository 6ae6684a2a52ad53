// The program's command-line options.
//
// One table names every option the program takes, with its id, its kind and
// a line of help; the command-line parser (base/rtl/cmd.h) reads the
// process's command line, and argument files given as "@file", against it
// once at start. Every module then reads the options by id: a flag, a
// number (0 when not given) or a text (empty when not given).
//
// Bad options are reported (the switch alone, never its value, which may be
// a secret); the program then ends with status 2, as a mistyped option
// would otherwise start a game the user did not ask for. "--help", "-help",
// "-h" and "/?" ask for the table, which ParamPrintHelp prints; "--version"
// asks for the version, which ParamPrintVersion prints.
//
// The help, the version line and the reports of refused options are English
// written into the program, not texts of the string files: they are printed
// on the terminal before the game's archive, which holds the string files,
// is opened, and before the text system has its tables. They must answer
// when the archive is missing or damaged, and opening it to read them would
// make or repair the player's archive for a run that only asked for help.
#pragma once

#include <cstdint>

// The options' ids. Flags, texts and numbers share one id space.
enum : uint32_t {
    // Flags.
    PARAM_FLAG_IMAGE = 0,          // "image": the self-updater's temporary copy
    PARAM_FLAG_UNINSTALL = 1,      // "uninstall": removes the recorded install
    PARAM_FLAG_NETWORK_DIAG = 2,   // "networkdiag": the network diagnostic in place of the game
    PARAM_FLAG_HELP = 3,           // "help", also "--help", "-h" and "/?"
    PARAM_FLAG_SOUND_ASIO = 4,     // "sndasio": the low-latency sound output
    PARAM_FLAG_SOUND_WINMM = 5,    // "sndwinmm": the compatible sound output
    PARAM_FLAG_SOUND_FAST_BUF = 6, // "sndfastbuf": short sound buffers
    PARAM_FLAG_NO_SOUND = 7,       // "nosound": no sound device
    PARAM_FLAG_VERSION = 8,        // "version", also "--version": prints the version and ends
    PARAM_FLAG_SOUND_MUTE = 9,     // "mute": the mute sound device
    PARAM_FLAG_SOUND_DSOUND = 10,  // "dsound": the DirectSound device
    PARAM_FLAG_PERF = 21,          // "perf": the performance display
    // Texts.
    PARAM_STRING_DAT = 30,           // "dat": the game's archive
    PARAM_STRING_RECORD = 31,        // "record": records the run's events into a file
    PARAM_STRING_PLAYBACK = 32,      // "playback": replays a record file
    PARAM_STRING_CAPTURE = 33,       // "capture": the first (a replay's last) frame to a file
    PARAM_STRING_TEXT_KEY = 34,      // "textkey": the key of the enciphered strings
    PARAM_STRING_AUTH_SERVER = 35,   // "authserver": host[:port]
    PARAM_STRING_FILE_SERVER = 36,   // "fileserver": host[:port]
    PARAM_STRING_SERVER_RECORD = 37, // "serverrecord": the key agreement's server record
    PARAM_STRING_CHARACTER = 38,     // "character": the character to play
    PARAM_STRING_EMAIL = 39,         // "email": the account to log in
    PARAM_STRING_PASSWORD = 40,      // "password": always refused and wiped
    PARAM_STRING_INSTALL = 41,       // "install": installs the program into a folder
    PARAM_STRING_RELEASE_KEY = 42,   // "releasekey": the key that signs manifests and programs
    PARAM_STRING_AUTH_KEY = 43,      // "authkey": the authentication server's key
    // Numbers.
    PARAM_VALUE_WIDTH = 48,    // "width": the window's width
    PARAM_VALUE_HEIGHT = 49,   // "height": the window's height
    PARAM_VALUE_FPS = 50,      // "fps": the frame-rate cap
    PARAM_VALUE_LANGUAGE = 51, // "language": the text language
    PARAMS
};

// Receives each report of a refused option, ready to show.
using ParamReportProc = void (*)(const char16_t text[]);

// Parses commandLine (null: the process's command line) against the table;
// each refused option is logged and handed to report (may be null). True
// when every option was accepted. Once, before any other call.
bool ParamInitialize(const char16_t commandLine[], ParamReportProc report);
// Releases the parsed options; the texts read from them end with it.
void ParamShutdown();

// The option's value by id; an id of another kind, or none of the table's,
// is fatal.
bool ParamGetFlag(uint32_t id);
uint32_t ParamGetValue(uint32_t id);
const char16_t* ParamGetString(uint32_t id);
// Whether the command line gave the option.
bool ParamIsGiven(uint32_t id);
// Overwrites a text option's value where the parser keeps it, so that a
// secret given there does not stay in memory.
void ParamWipeString(uint32_t id);

// The table as help text, one option a line; the characters the whole text
// needs (with its terminator), which may be more than chars.
unsigned ParamFormatHelp(char16_t dst[], unsigned chars);
// Writes the help text to standard output.
void ParamPrintHelp();
// Writes "Kestrune build <n>" to standard output.
void ParamPrintVersion();
