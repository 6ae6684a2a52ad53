// String files: the per-language texts behind the text ids.
//
// Each language's strings are split into files of a fixed number of ids
// (1024 in the game), file k holding ids k * n to k * n + n - 1; the
// archive stores each file under its own file id. The layout, all words
// little-endian:
//
//     offset  bytes  field
//          0      4  magic "KSTF"
//          4      2  version, 1
//          6      2  reserved, 0
//          8      4  first id
//         12      4  string count, at most TEXT_FILE_MAX_STRINGS
//         16      4  text units: the length of the text area in UTF-16 units
//         20  8 x count  one entry per id: {offset u32, units u32} in units
//                    from the start of the text area; units
//                    TEXT_FILE_NO_STRING (offset 0) marks an id without text
//          .  2 x text units  the text area, UTF-16LE, no terminators
//
// The file ends with the text area: a file of any other length is refused,
// as is one whose entry reaches past the text area, a wrong magic or
// version, or ids past 2^31. Entries may share text.
//
// Enciphered strings: the ids marked in the text system's bit array of
// enciphered strings are stored RC4-enciphered, each under its own key: the
// key fold of the string key's UTF-16LE units followed by the id as a
// 32-bit little-endian word. The string key is a setting of the program
// with TEXT_STRING_KEY_DEFAULT built in; it keeps these strings out of
// casual view, it is no secret.
#pragma once

#include "base/rtl/core/array.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t TEXT_FILE_VERSION = 1;
constexpr uint32_t TEXT_FILE_HEADER_BYTES = 20;
constexpr uint32_t TEXT_FILE_ENTRY_BYTES = 8;
constexpr uint32_t TEXT_FILE_MAX_STRINGS = 65536;
constexpr uint32_t TEXT_FILE_NO_STRING = 0xFFFFFFFFu;
// Ids of string files stay below this, so that id arithmetic never wraps.
constexpr uint32_t TEXT_FILE_MAX_ID = 0x80000000u;
constexpr char16_t TEXT_STRING_KEY_DEFAULT[] = u"Kestrune string file key 1";
// Longest string key, in characters.
constexpr unsigned TEXT_STRING_KEY_MAX_CHARS = 256;

// A checked string file: everything in it lies inside the bytes it was read
// from, which the caller keeps alive while it uses the view.
struct TextFileView {
    uint32_t firstId;
    uint32_t count;
    const uint8_t* entries; // count entries, each inside the text area
    const uint8_t* text;
    uint32_t textUnits;
};

// Checks a whole string file. False, and *reason a short English phrase for
// the log, when anything in it is out of place; the view is then empty.
bool TextFileParse(const void* data, size_t bytes, TextFileView* view, const char** reason);

// The stored units of id (still enciphered when the id is enciphered):
// false when the id is outside the file or has no text.
bool TextFileGetString(const TextFileView& view, uint32_t id, const uint8_t** bytes, uint32_t* units);

// Enciphers or deciphers (the same operation) the stored bytes of a string
// in place under the key of the string key and its id.
void TextFileCipherString(const char16_t stringKey[], uint32_t id, uint8_t bytes[], uint32_t count);

// True when bit id of a bit array of bitCount bits (bit i is bit i % 8 of
// byte i / 8) is set; ids past the array are not marked.
bool TextFileIsMarked(const uint8_t bits[], uint32_t bitCount, uint32_t id);

// What a writer gets: the strings of ids firstId to firstId + count - 1,
// texts[i] the text of firstId + i or null when it has none. The strings
// marked in the bit array (null: none) are enciphered under stringKey.
struct TextFileSource {
    uint32_t firstId;
    uint32_t count;
    const char16_t* const* texts;
    const uint8_t* encryptedBits;
    uint32_t encryptedCount;
    const char16_t* stringKey;
};

// Writes a string file; false (nothing written) when the strings do not
// fit the layout's limits.
bool TextFileWrite(const TextFileSource& source, TArray<uint8_t>* out);
