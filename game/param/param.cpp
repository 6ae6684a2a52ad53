/*
 * Turns the process's command line into options that other code reads by id. One static table
 * drives both the parse and the help text, so a row added there is parsed and listed together.
 * ParamInitialize builds the parser's definitions from the table and keeps the parser in a static
 * handle; the getters read through that handle and assert that it exists, so they work only
 * between ParamInitialize and ParamShutdown. Parse errors pass through two callbacks into one
 * report function, which marks the run as refused. The help and version printers need no parser.
 */
#include "game/param/param.h"

#include "base/crypt/cptapi.h"
#include "base/rtl/core/array.h"
#include "base/rtl/cmd.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/product.h"
#include "base/rtl/core/str.h"

#include <cstdio>

namespace {

// "/?" and "-h" ask for help too; the parser needs an id of its own for
// each alias. "-h" is matched only whole: "-height" is still the height.
constexpr uint32_t PARAM_HELP_ALIAS = PARAMS;
// The alias ids follow the last id of the enum: PARAM_VALUE_LANGUAGE is 51, so PARAMS is 52 and
// the aliases are 52 and 53. An option added before PARAMS moves them along without a clash.
constexpr uint32_t PARAM_HELP_SHORT = PARAMS + 1;

struct ParamDef {
    uint32_t flags;
    const char16_t* name;
    uint32_t id;
    const char16_t* value; // the value's placeholder in the help, or null for a flag
    const char16_t* help;
};

// A row's kind must match the getter its id is read with: FLAG with ParamGetFlag, TEXT with
// ParamGetString, NUMBER with ParamGetValue. A mismatch is fatal.
constexpr uint32_t FLAG = CMD_KIND_SWITCH | CMD_TYPE_FLAG;
constexpr uint32_t TEXT = CMD_KIND_SWITCH | CMD_TYPE_STRING;
constexpr uint32_t NUMBER = CMD_KIND_SWITCH | CMD_TYPE_UNSIGNED;

// Row order is the order of the help. The defaults named in the texts are words only: no default
// reaches the parser, so the code that reads an option applies it.
const ParamDef s_params[] = {
    {TEXT, u"dat", PARAM_STRING_DAT, u"<file>", u"the game's archive (else the one in the base folder)"},
    {TEXT, u"authserver", PARAM_STRING_AUTH_SERVER, u"<host[:port]>", u"the authentication server"},
    {TEXT, u"fileserver", PARAM_STRING_FILE_SERVER, u"<host[:port]>",
     u"the file server that patches the archive and serves downloads"},
    {TEXT, u"email", PARAM_STRING_EMAIL, u"<name>",
     u"logs in at the start, with the password of the environment variable KESTRUNE_PASSWORD"},
    {TEXT, u"character", PARAM_STRING_CHARACTER, u"<name>", u"the character to play"},
    {TEXT, u"password", PARAM_STRING_PASSWORD, u"<text>",
     u"refused: other programs can read the command line; set KESTRUNE_PASSWORD"},
    {NUMBER, u"fps", PARAM_VALUE_FPS, u"<n>", u"caps the frame rate at n frames a second (default 60)"},
    {NUMBER, u"width", PARAM_VALUE_WIDTH, u"<n>", u"the window's width in pixels (default 1024)"},
    {NUMBER, u"height", PARAM_VALUE_HEIGHT, u"<n>", u"the window's height in pixels (default 768)"},
    {NUMBER, u"language", PARAM_VALUE_LANGUAGE, u"<n>", u"the text language's number (default 0)"},
    {TEXT, u"textkey", PARAM_STRING_TEXT_KEY, u"<key>", u"the key of the enciphered strings"},
    {TEXT, u"serverrecord", PARAM_STRING_SERVER_RECORD, u"<file>",
     u"the servers' key-agreement record (132 bytes) in place of the built-in one"},
    {TEXT, u"releasekey", PARAM_STRING_RELEASE_KEY, u"<file>",
     u"the public key that signs the file server's manifest and programs, in place of the built-in one"},
    {TEXT, u"authkey", PARAM_STRING_AUTH_KEY, u"<file>",
     u"the authentication server's public key, in place of the built-in one"},
    {FLAG, u"nosound", PARAM_FLAG_NO_SOUND, nullptr, u"no sound device"},
    {FLAG, u"mute", PARAM_FLAG_SOUND_MUTE, nullptr, u"sounds run their course without output"},
    {FLAG, u"dsound", PARAM_FLAG_SOUND_DSOUND, nullptr, u"the DirectSound sound device"},
    {FLAG, u"sndasio", PARAM_FLAG_SOUND_ASIO, nullptr, u"the low-latency sound output"},
    {FLAG, u"sndwinmm", PARAM_FLAG_SOUND_WINMM, nullptr, u"the compatible sound output"},
    {FLAG, u"sndfastbuf", PARAM_FLAG_SOUND_FAST_BUF, nullptr, u"short sound buffers"},
    {FLAG, u"perf", PARAM_FLAG_PERF, nullptr, u"shows the performance display"},
    {TEXT, u"record", PARAM_STRING_RECORD, u"<file>", u"records the run's events into a file"},
    {TEXT, u"playback", PARAM_STRING_PLAYBACK, u"<file>", u"replays a record file in place of the run"},
    {TEXT, u"capture", PARAM_STRING_CAPTURE, u"<file>",
     u"writes the first presented frame (a replay's last) to an image file"},
    {TEXT, u"install", PARAM_STRING_INSTALL, u"<folder>", u"installs the program into the folder and ends"},
    {FLAG, u"uninstall", PARAM_FLAG_UNINSTALL, nullptr, u"removes the recorded install and ends"},
    {FLAG, u"networkdiag", PARAM_FLAG_NETWORK_DIAG, nullptr,
     u"checks the servers and writes NetworkDiag.log in place of the game"},
    {FLAG, u"image", PARAM_FLAG_IMAGE, nullptr, u"(the self-updater's own use)"},
    {FLAG, u"help", PARAM_FLAG_HELP, nullptr, u"prints this table and ends (also --help, -h and /?)"},
    {FLAG, u"version", PARAM_FLAG_VERSION, nullptr,
     u"prints the program's version and ends (also --version)"},
};
constexpr uint32_t PARAM_DEFS = sizeof(s_params) / sizeof(s_params[0]);

// Holds the parsed values, the texts of ParamGetString among them.
HCmdParser s_parser;
// Set only while CmdParse runs, for the callbacks; null leaves just the log line.
ParamReportProc s_report;
// IParamOnExtraArg returns true for a stray word, so this flag is what carries that refusal to
// ParamInitialize's result.
bool s_refused;

// The text may sit in the caller's stack buffer, so a report procedure has to copy what it keeps.
void IParamReport(const char16_t text[]) {
    s_refused = true;
    LogPrint(2, u"Command line: %s", text);
    if (s_report)
        s_report(text);
}

// The switch a command-line token names: its leading '-' or '/' and the
// name up to the first character that ends one, so that no value follows.
void IParamGetSwitchName(const char16_t token[], char16_t dst[], unsigned dstChars) {
    // The count starts at the prefix: for "-fps=30" it ends at 4, and StrCopy gets 5 to write
    // "-fps" and its terminator.
    unsigned length = 0;
    while (token[length] == u'-' || token[length] == u'/')
        ++length;
    // A later '-' or '/' ends the name too, so "-pass-word" gives "-pass": showing too little is
    // preferred to showing part of a value.
    while (token[length] && !StrChr(u"-/=:+ \t\r\n\"\x1A", token[length]))
        ++length;
    StrCopy(dst, token, length + 1 < dstChars ? length + 1 : dstChars);
}

// The parser's message may quote a value, and values may be secrets
// ("-password=..."): the report names the switch or the file only.
void IParamOnError(const char16_t message[], uint32_t code, const char16_t text1[], const char16_t[], void*) {
    constexpr unsigned SHOWN_CHARS = 320;
    char16_t shown[SHOWN_CHARS];
    switch (code) {
    // Here text1 may have a value joined to the switch, so the name is cut out first.
    case CMD_ERROR_INVALID_ARG: {
        char16_t name[64];
        IParamGetSwitchName(text1, name, 64);
        StrPrintf(shown, SHOWN_CHARS, u"Invalid argument: %s (see --help)", name);
        break;
    }
    case CMD_ERROR_INVALID_VALUE:
        StrPrintf(shown, SHOWN_CHARS, u"Argument %.*s invalid value", 63, text1);
        break;
    case CMD_ERROR_MISSING_VALUE:
        StrPrintf(shown, SHOWN_CHARS, u"Argument %.*s has no value (see --help)", 63, text1);
        break;
    default:
        // File names and counts: no option value is in these.
        StrCopy(shown, message, SHOWN_CHARS);
        break;
    }
    IParamReport(shown);
}

// Takes what no option took, so that the parse goes on after it: a switch
// no name matched was reported already; a stray word is reported without
// its text, which may be a mistyped secret.
bool IParamOnExtraArg(const char16_t text[], void*) {
    if (text[0] != u'-' && text[0] != u'/')
        IParamReport(u"An argument that is no option is refused (see --help)");
    return true;
}

// For callers that need the option's record rather than its value. They use the result without a
// null check, so the id must be in the table.
const CmdOption* IParamFind(uint32_t id) {
    ASSERT(s_parser);
    return CmdFindOption(s_parser, id);
}

} // namespace

// A false result still leaves a parser holding the accepted options, so ParamShutdown is needed
// either way before another call.
bool ParamInitialize(const char16_t commandLine[], ParamReportProc report) {
    ASSERT(!s_parser);
    // The two extra places take the help aliases, which stay out of s_params so that the help does
    // not list them as rows.
    CmdOptionDef defs[PARAM_DEFS + 2];
    for (uint32_t index = 0; index < PARAM_DEFS; ++index)
        defs[index] = {s_params[index].flags, s_params[index].name, s_params[index].id};
    defs[PARAM_DEFS] = {FLAG, u"?", PARAM_HELP_ALIAS};
    defs[PARAM_DEFS + 1] = {FLAG, u"h", PARAM_HELP_SHORT};
    s_parser = CmdParserCreate(defs, PARAM_DEFS + 2);
    s_report = report;
    s_refused = false;
    const bool accepted = CmdParse(s_parser, IParamOnExtraArg, IParamOnError, commandLine, nullptr);
    s_report = nullptr;
    return accepted && !s_refused;
}

void ParamShutdown() {
    if (!s_parser)
        return;
    // Must run before the handle is closed, because it writes into the parser's own string. Other
    // texts are wiped only when a caller asks.
    ParamWipeString(PARAM_STRING_PASSWORD);
    HandleClose((HHandle)s_parser);
    s_parser = nullptr;
}

// The help aliases are folded in here alone: ParamIsGiven(PARAM_FLAG_HELP) looks only at the
// "help" switch.
bool ParamGetFlag(uint32_t id) {
    ASSERT(s_parser);
    if (id == PARAM_FLAG_HELP &&
        (CmdGetFlag(s_parser, PARAM_HELP_ALIAS) || CmdGetFlag(s_parser, PARAM_HELP_SHORT)))
        return true;
    return CmdGetFlag(s_parser, id);
}

uint32_t ParamGetValue(uint32_t id) {
    ASSERT(s_parser);
    return CmdGetUnsigned(s_parser, id);
}

const char16_t* ParamGetString(uint32_t id) {
    ASSERT(s_parser);
    // A text option that was not given has a null string; callers get an empty one and need no
    // check.
    const char16_t* const text = CmdGetString(s_parser, id);
    return text ? text : u"";
}

bool ParamIsGiven(uint32_t id) {
    return IParamFind(id)->given;
}

// Only characters change: the text then reads as empty, while ParamIsGiven still answers true.
void ParamWipeString(uint32_t id) {
    const CmdOption* const option = IParamFind(id);
    ASSERT((option->flags & CMD_TYPE_MASK) == CMD_TYPE_STRING);
    if (option->string)
        MemWipe(option->string, StrLen(option->string) * sizeof(char16_t));
}

// Formats everything before copying, so the result is the full size for any chars. Call with null
// and 0 to measure, then again with a buffer.
unsigned ParamFormatHelp(char16_t dst[], unsigned chars) {
    ASSERT(dst || !chars);
    TArray<char16_t> text;
    constexpr unsigned LINE_CHARS = 256;
    char16_t line[LINE_CHARS];
    StrCopy(line, u"Usage: kestrune [options] [@argument-file]\nOptions:\n", LINE_CHARS);
    text.AddRange(line, StrLen(line));
    for (const ParamDef& def : s_params) {
        char16_t switchText[48];
        // The longest switch now, "-authserver <host[:port]>", has 25 characters; beyond 28 it
        // would push its help text out of the column.
        StrPrintf(switchText, 48, u"-%s%s%s", def.name, def.value ? u" " : u"", def.value ? def.value : u"");
        // Two spaces, the 28-character column, a space, the newline and the terminator leave room
        // for 223 characters of help.
        StrPrintf(line, LINE_CHARS, u"  %-28s %s\n", switchText, def.help);
        text.AddRange(line, StrLen(line));
    }
    // Added once after the last line, so that Count() includes the terminator.
    text.Add(0);
    if (chars)
        StrCopy(dst, text.Data(), chars);
    return text.Count();
}

void ParamPrintVersion() {
    printf("Kestrune build %u\n", ProductGetBuild());
    fflush(stdout);
}

void ParamPrintHelp() {
    const unsigned chars = ParamFormatHelp(nullptr, 0);
    TArray<char16_t> text;
    text.SetCount(chars);
    ParamFormatHelp(text.Data(), chars);
    TArray<char> narrow;
    narrow.SetCount(StrUtf8Bytes(text.Data()));
    StrToUtf8(narrow.Data(), text.Data(), narrow.Count());
    fputs(narrow.Data(), stdout);
    fflush(stdout);
}
