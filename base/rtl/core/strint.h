// Internal to the string module: the UTF-8 steps shared by the converters and
// the format engine.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr char16_t STR_REPLACEMENT_CHAR = 0xFFFD;

// One character decoded from UTF-8. consumed 0 means the text ends here: at
// its terminator, at the read limit, or at a sequence the limit cuts short.
struct IStrUtf8Decoded {
    unsigned consumed; // bytes used
    unsigned units;    // 0 (a skipped byte), 1, or 2 (a surrogate pair)
    char16_t unit[2];
};

// One character encoded as UTF-8. consumed 0 means the text ends here.
struct IStrUtf8Encoded {
    unsigned consumed; // code units used: 2 for a surrogate pair
    unsigned bytes;    // 1 to 4
    char byte[4];
};

// Reads at most avail bytes of src (never past its terminator).
IStrUtf8Decoded IStrUtf8Decode(const char src[], size_t avail);
// Reads at most avail units of src (never past its terminator). A high
// surrogate at the limit is encoded alone, as the limit hides its partner.
IStrUtf8Encoded IStrUtf8Encode(const char16_t src[], size_t avail);
