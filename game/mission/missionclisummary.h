// The character summary record: the compact form of a character's look and
// place (appearance, map, position, up to five visible equipment pieces)
// that the client and the servers exchange. The client writes version 6 and
// reads versions 3 to 6, converting the older ones.
//
// Version 6, little-endian, no padding, 37 + 5 x n bytes:
//   0   u16  version (6)
//   2   u16  map id
//   4   u32  tag word (four characters)
//   8   u32  appearance word
//   12  4 x u32  the character's position on that map
//   28  u32  bits 0-3 flags, 4-8 a 5-bit value, 9 a 1-bit value,
//            10-13 a 4-bit value, 14 a 1-bit value, 15-31 zero
//   32  u8   n, equipment pieces (0-5)
//   33  u32  reserved (0)
//   37  n x {u16 composite id, u16 colour, u8 extra}
// Versions 4 and 5 carry 4-byte pieces without the extra byte (37 + 4 x n
// bytes); version 5 differs from 4 only in that bit 14 is known. Version 3
// has a dropped word at 12, the position at 16, n at 32 and 4-byte pieces
// from 33 (33 + 4 x n bytes, at least 37), and no word of flags.
//
// Summary records come from the servers: decoding checks every length and
// reads nothing past the bytes it is given.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

constexpr uint32_t MISSION_SUMMARY_VERSION = 6;
constexpr uint32_t MISSION_SUMMARY_PIECES_MAX = 5;
constexpr uint32_t MISSION_SUMMARY_HEADER_BYTES = 37;
// A version-6 record of five pieces.
constexpr uint32_t MISSION_SUMMARY_RECORD_BYTES_MAX =
    MISSION_SUMMARY_HEADER_BYTES + 5 * MISSION_SUMMARY_PIECES_MAX;

// The unpacked form the character screens pass in and get back.
enum : uint32_t {
    MISSION_SUMMARY_APPEARANCE = 0,
    MISSION_SUMMARY_FLAGS = 1,    // bits 0-3
    MISSION_SUMMARY_POSITION = 2, // four words, 2-5
    MISSION_SUMMARY_PIECES = 6,   // n
    MISSION_SUMMARY_PIECE_ID = 7, // five composite ids, 7-11
    MISSION_SUMMARY_COLOR = 12,   // five colours, 12-16
    MISSION_SUMMARY_EXTRA = 17,   // five extras, 17-21
    MISSION_SUMMARY_VALUE5 = 22,  // bits 4-8
    MISSION_SUMMARY_MAP_ID = 23,
    MISSION_SUMMARY_TAG = 24,
    MISSION_SUMMARY_BIT9 = 25,   // bit 9
    MISSION_SUMMARY_VALUE4 = 26, // bits 10-13
    MISSION_SUMMARY_BIT14 = 27,  // bit 14
    MISSION_SUMMARY_VALUES = 28,
};

// Appends the version-6 record of the values; each value is cut to its
// field's width, and the piece count must be at most 5.
void MissionCliEncodeSummary(const uint32_t values[MISSION_SUMMARY_VALUES], TArray<uint8_t>* bytes);

// Fills the values (all zeroed first) from a record of version 3 to 6 and
// tells whether it was converted from version 3. False, with the values and
// the flag untouched, for fewer than 2 bytes, a version below 3 or above 6,
// a record shorter than its version's length, or more than five pieces.
bool MissionCliDecodeSummary(uint32_t bytes, const void* data, uint32_t values[MISSION_SUMMARY_VALUES],
                             bool* upgraded);
