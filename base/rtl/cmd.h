// The command-line parser: option tables, switches, values and argument files.
//
// The caller describes its options in a table of CmdOptionDef records, creates
// a parser for it, parses the process's command line (or any text) and then
// reads each option's value by id.
//
//     static const CmdOptionDef s_defs[] = {
//         { CMD_KIND_SWITCH | CMD_TYPE_UNSIGNED, u"fps", OPT_FPS },
//         { CMD_KIND_SWITCH | CMD_TYPE_FLAG, u"mute", OPT_MUTE },
//         { CMD_KIND_OPTIONAL | CMD_TYPE_STRING, nullptr, OPT_MAP },
//     };
//     HCmdParser parser = CmdParserCreate(s_defs, arrsize(s_defs));
//     if (!CmdParse(parser, nullptr, ReportError, nullptr, userData)) ...
//     uint32_t fps = CmdGetUnsigned(parser, OPT_FPS);
//     HandleClose((HHandle)parser);
//
// Grammar. Tokens are split at blanks and double quotes (a quoted token keeps
// its blanks). A token starting with '-' or '/' holds switches: -fps=30,
// -fps:30, -fps30 and "-fps 30" set fps to 30; a flag is set by its name
// alone (to the opposite of its default), -mute+ or -mute-. Several flags
// may share a token (-a+b-), and a name may continue the previous one's
// prefix (with xa and xb defined, -xab sets both). Where several names match,
// the longest wins (with file and filename defined, -filename sets filename).
// A token @name reads further tokens from the argument file name (UTF-16 with
// a byte-order mark, or 8-bit text), read through the file layer, which waits
// for the read: a worker may parse one only inside its idle pass. Argument
// files nest at most CMD_FILE_DEPTH_MAX deep, and one parse reads at most
// CMD_FILES_MAX of them, CMD_FILES_MAX_BYTES in all. Any other token sets the next positional argument:
// the required ones first, then the optional ones, in table order; beyond
// them the extra-argument procedure may take it.
//
// Bad input is reported through the error procedure with a code and a
// formatted message, and makes CmdParse answer false; it never stops the
// program. Misuse by the caller (an unknown id, a named positional
// definition, an unknown value type) is fatal.
//
// One thread at a time per parser.
#pragma once

#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HCmdParser);

// CmdOptionDef::flags: the kind in bits 0-7, the value type in bits 8-15.
enum : uint32_t {
    CMD_KIND_SWITCH = 0x0,   // a named switch
    CMD_KIND_OPTIONAL = 0x1, // an optional positional argument
    CMD_KIND_REQUIRED = 0x2, // a required positional argument
    CMD_KIND_MASK = 0xFF,

    CMD_TYPE_FLAG = 0x000, // on/off, read as 0 or 1
    CMD_TYPE_FLOAT = 0x100,
    CMD_TYPE_INT = 0x200, // signed; decimal, 0x hexadecimal, leading 0 octal
    CMD_TYPE_STRING = 0x300,
    CMD_TYPE_UNSIGNED = 0x400, // as CMD_TYPE_INT, unsigned
    CMD_TYPE_MASK = 0xFF00,

    CMD_FLAG_DEFAULT_ON = 1u << 17,     // a flag that is on unless switched off
    CMD_FLAG_CASE_SENSITIVE = 1u << 24, // the name matches only in its own case
};

// Codes of the error procedure, with the texts it receives.
enum : uint32_t {
    CMD_ERROR_INVALID_ARG = 0,   // "Invalid argument: %s": the switch text no name matched
    CMD_ERROR_INVALID_FILE = 1,  // "Invalid file: %s": the argument file's name
    CMD_ERROR_INVALID_VALUE = 2, // "Argument %s invalid value: %s": the option's name, the value
    CMD_ERROR_TOO_FEW_ARGS = 3,  // "Too few arguments"
    CMD_ERROR_TOO_MANY_ARGS = 4, // "Too many arguments: %s": the surplus argument
    CMD_ERROR_FILE_LIMIT = 5,    // "Argument files over their limit of %s at %s": the limit, the file
    CMD_ERROR_MISSING_VALUE = 6, // "Argument %s has no value": the option the text ended before its value
};

// How deep argument files may name further argument files; deeper (a file
// that names itself, say) is reported as an invalid file.
constexpr unsigned CMD_FILE_DEPTH_MAX = 8;
// What one CmdParse reads of argument files in all: files named in a wide
// tree would otherwise be read by the million within the depth. Going past
// either is CMD_ERROR_FILE_LIMIT and ends the parse; a single file larger
// than the byte bound is refused unread where its size is known beforehand
// (an ordinary file), as an invalid file.
constexpr unsigned CMD_FILES_MAX = 64;
constexpr uint32_t CMD_FILES_MAX_BYTES = 1u << 20;

// One option of the caller's table. The name (null for positional arguments)
// is not copied: the table's texts must outlive the parser.
struct CmdOptionDef {
    uint32_t flags;
    const char16_t* name;
    uint32_t id;
};

// The parser's record of one option.
struct CmdOption {
    uint32_t flags;
    const char16_t* name;
    uint32_t id;
    // By type: the flag as 0 or 1, the float's bits, the integer, or the
    // address of the parser's copy of the string (empty until given).
    uintptr_t value;
    char16_t* string; // the parser's copy, or null
    uint32_t nameChars;
    bool given; // set by the command line
};

// The message is formatted for the call only; the texts are those of the
// code's table above (null where the code has none).
using CmdErrorProc = void (*)(const char16_t message[], uint32_t code, const char16_t text1[],
                              const char16_t text2[], void* userData);
// Offered each argument beyond the positional ones; true takes it.
using CmdExtraArgProc = bool (*)(const char16_t text[], void* userData);

HCmdParser CmdParserCreate(const CmdOptionDef defs[], uint32_t count);

// Parses commandLine, or with null the process's command line without the
// program's path. True when every token was accepted and every required
// argument was given. Values set by an earlier call stay unless set again.
// A null error procedure silences the messages, not the result.
bool CmdParse(HCmdParser parser, CmdExtraArgProc extraArgProc, CmdErrorProc errorProc,
              const char16_t commandLine[], void* userData);

// The option's value word, its record; an id not in the table is fatal.
uintptr_t CmdGetValue(HCmdParser parser, uint32_t id);
const CmdOption* CmdFindOption(HCmdParser parser, uint32_t id);

// The value of an option of the matching type (another type is fatal).
bool CmdGetFlag(HCmdParser parser, uint32_t id);
float CmdGetFloat(HCmdParser parser, uint32_t id);
int32_t CmdGetInt(HCmdParser parser, uint32_t id);
uint32_t CmdGetUnsigned(HCmdParser parser, uint32_t id);
const char16_t* CmdGetString(HCmdParser parser, uint32_t id);
