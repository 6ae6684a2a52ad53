// Whole text files beside the program: argument files and profiles are read
// and written here in one piece through the platform's file calls.
//
// A file is read whole and handed out as UTF-16 text that starts with the
// byte-order mark U+FEFF and ends with a terminator, whatever its encoding:
// UTF-16 files (either byte order, told by their mark) as they are, anything
// else converted from UTF-8, the system's code page (its own mark dropped).
// The text may hold a NUL before its terminator where the file did: readers
// stop there. A write replaces the whole content.
//
// Failures are results, logged with the path and the system's reason.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

constexpr char16_t TEXT_FILE_BOM = 0xFEFF;

// Text files larger than this are refused: no argument file or profile comes
// near it, and the conversion's sizes stay far inside 32 bits.
constexpr uint32_t TEXT_FILE_MAX_BYTES = 64u << 20;

// Reads the file at path (relative paths from the current folder) into text,
// replacing its content: the mark, the units, the terminator. False when the
// file cannot be opened or read or is too large; text is then empty.
bool TextFileRead (const char16_t path[], TArray<char16_t>* text);

// Replaces the content of the file at path with bytes of data, creating the
// file when missing, and writes it through to the disk. False when the file
// cannot be opened, written or flushed.
bool TextFileWrite (const char16_t path[], const void* data, uint32_t bytes);

// The text of bytes of file content as TextFileRead hands it out.
void TextFileDecode (const void* content, uint32_t bytes, TArray<char16_t>* text);
