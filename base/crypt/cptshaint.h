// SHA-1 and SHA-256 compression and streaming state, used by the digest
// front end (cptapi). Padding, length encoding and the compression functions
// are the standard ones (FIPS 180-4).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t CRYPT_SHA_BLOCK_BYTES = 64;

struct CryptSha1State {
    uint64_t bytes;                        // message length so far
    uint32_t h[5];                         // chaining words H0-H4
    uint8_t buffer[CRYPT_SHA_BLOCK_BYTES]; // partial block, bytes % 64 of it used
};

struct CryptSha256State {
    uint64_t bytes;
    uint32_t h[8];
    uint8_t buffer[CRYPT_SHA_BLOCK_BYTES];
};

// Runs the compression function over whole 64-byte blocks.
void ICryptSha1Blocks(uint32_t h[5], const uint8_t data[], size_t blocks);
void ICryptSha256Blocks(uint32_t h[8], const uint8_t data[], size_t blocks);
// SHA-256's two ways through the blocks, for tests that hold them to one
// another: the portable one, and the processor's SHA instructions (x86-64
// SHA extensions), which ICryptSha256Blocks takes where the processor has
// them. The second may be called only when ICryptSha256HasInstructions.
void ICryptSha256BlocksPortable(uint32_t h[8], const uint8_t data[], size_t blocks);
bool ICryptSha256HasInstructions();
// Whole blocks of SHA-256 at hash and as many 64-byte pieces of RC4 from src
// to dst, worked on together: the hash instructions and the cipher's table
// steps use different parts of the processor. Every hashed block is read
// before the piece beside it is written, so hash may lie in dst's piece of
// the same step (a record checked and deciphered in place).
struct CryptRc4State;
void ICryptSha256BlocksWithRc4(uint32_t h[8], const uint8_t hash[], CryptRc4State* rc4, uint8_t dst[],
                               const uint8_t src[], size_t blocks);
void ICryptSha256BlocksInstructions(uint32_t h[8], const uint8_t data[], size_t blocks);

void ICryptSha1Init(CryptSha1State* state);
void ICryptSha1Update(CryptSha1State* state, const void* data, size_t bytes);
// The digest is the five chaining words, each stored little-endian: every
// 4-byte group of the standard big-endian digest comes out byte-reversed.
void ICryptSha1Final(CryptSha1State* state, uint8_t digest[20]);

void ICryptSha256Init(CryptSha256State* state);
void ICryptSha256Update(CryptSha256State* state, const void* data, size_t bytes);
// The standard big-endian 32-byte digest.
void ICryptSha256Final(CryptSha256State* state, uint8_t digest[32]);
