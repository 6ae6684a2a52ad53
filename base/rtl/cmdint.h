// What the command-line parser shares with its tests and fuzz target: the
// reader of argument files can be replaced, so that the grammar runs over
// text in memory.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/cmd.h"

#include <cstddef>

// Reads the argument file name into text: its units after the byte-order
// mark, terminated. False when the file cannot be opened.
using ICmdArgFileProc = bool (*)(const char16_t name[], TArray<char16_t>* text, void* context);

// Argument files larger than this are refused: none comes near it, and its
// text's sizes stay far inside 32 bits. No parse reads more in all.
constexpr uint32_t CMD_ARG_FILE_MAX_BYTES = CMD_FILES_MAX_BYTES;

// The parser's reader of argument files; the default reads them through the
// file layer (FileOpen, FileLockText).
void ICmdParserSetArgFileProc(HCmdParser parser, ICmdArgFileProc proc, void* context);

// The text of an argument file (UTF-16 starting with the byte-order mark, as
// FileLockText hands it out; bytes without the terminator) into text: the units after the mark up to the
// first NUL or the end, terminated. An odd last byte is not a unit.
void ICmdArgFileCopyText(const void* locked, size_t bytes, TArray<char16_t>* text);
