// The byte-mixing step behind HashBytes and the integer key hashes.
//
// One start value and one table of 256 well-mixed values serve every byte
// hash of the program, so a key hashed as an integer and the same key hashed
// as its little-endian bytes land in the same slot. No hash value outlives the
// run, so the table may change between versions.
#pragma once

#include <cstdint>

inline constexpr uint32_t HASH_START = 0x325D1EAE;

inline constexpr uint32_t HASH_TABLE[256] = {
#include "base/os/core/memhashtable.inc"
};

inline uint32_t HashStep(uint32_t hash, uint8_t byte) {
    return hash + (HASH_TABLE[hash >> 24] ^ HASH_TABLE[byte] ^ (hash >> 6));
}
