// HMAC-SHA-256 (RFC 2104) with the key's two padded blocks compressed once:
// a key made for a link is used for every record it carries, so each MAC
// costs only the message's blocks and two finishing blocks.
#include "base/crypt/cptapi.h"

#include "base/crypt/cptrc4int.h"
#include "base/crypt/cptshaint.h"
#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/memprim.h"

#include <algorithm>
#include <cstring>

static_assert(sizeof(CryptHmacKey::inner) == sizeof(CryptSha256State::h));

namespace {

constexpr uint8_t HMAC_INNER_PAD = 0x36;
constexpr uint8_t HMAC_OUTER_PAD = 0x5C;

void IStartPadded(uint32_t h[8], const uint8_t block[CRYPT_SHA_BLOCK_BYTES], uint8_t pad) {
    uint8_t padded[CRYPT_SHA_BLOCK_BYTES];
    for (size_t i = 0; i < CRYPT_SHA_BLOCK_BYTES; ++i)
        padded[i] = block[i] ^ pad;
    CryptSha256State state;
    ICryptSha256Init(&state);
    ICryptSha256Blocks(state.h, padded, 1);
    memcpy(h, state.h, sizeof(state.h));
    MemWipe(padded, sizeof(padded));
    MemWipe(&state, sizeof(state));
}

// A state that has taken one block, resumed from its chaining words.
void IResume(CryptSha256State* state, const uint32_t h[8]) {
    ICryptSha256Init(state);
    memcpy(state->h, h, sizeof(state->h));
    state->bytes = CRYPT_SHA_BLOCK_BYTES;
}

} // namespace

void CryptHmacKeyInit(CryptHmacKey* key, size_t bytes, const void* data) {
    ASSERT(key);
    ASSERT(data || !bytes);
    // A key longer than a block is its digest, as the standard has it.
    uint8_t block[CRYPT_SHA_BLOCK_BYTES] = {};
    if (bytes > CRYPT_SHA_BLOCK_BYTES)
        CryptHash(CRYPT_ALGORITHM_SHA256, block, bytes, data);
    else if (bytes)
        memcpy(block, data, bytes);
    IStartPadded(key->inner, block, HMAC_INNER_PAD);
    IStartPadded(key->outer, block, HMAC_OUTER_PAD);
    MemWipe(block, sizeof(block));
}

void CryptHmacBuffers(const CryptHmacKey& key, uint8_t mac[CRYPT_HMAC_BYTES], unsigned count,
                      const size_t bytes[], const void* const data[]) {
    ASSERT(mac);
    ASSERT(!count || (bytes && data));
    CryptSha256State state;
    IResume(&state, key.inner);
    for (unsigned k = 0; k < count; ++k) {
        ASSERT(data[k] || !bytes[k]);
        ICryptSha256Update(&state, data[k], bytes[k]);
    }
    uint8_t innerDigest[CRYPT_SHA256_DIGEST_BYTES];
    ICryptSha256Final(&state, innerDigest);
    IResume(&state, key.outer);
    ICryptSha256Update(&state, innerDigest, sizeof(innerDigest));
    ICryptSha256Final(&state, mac);
    MemWipe(&state, sizeof(state));
}

namespace {

// The inner digest finished into the MAC.
void IFinishMac(const CryptHmacKey& key, CryptSha256State* state, uint8_t mac[CRYPT_HMAC_BYTES]) {
    uint8_t innerDigest[CRYPT_SHA256_DIGEST_BYTES];
    ICryptSha256Final(state, innerDigest);
    IResume(state, key.outer);
    ICryptSha256Update(state, innerDigest, sizeof(innerDigest));
    ICryptSha256Final(state, mac);
    MemWipe(state, sizeof(*state));
}

// The inner hash started over the key and the prefix, and brought to a block
// boundary with the record's first bytes (hashed from hashed, at most bytes):
// how many of them it took.
size_t IStartRecord(const CryptHmacKey& key, CryptSha256State* state, size_t prefixBytes, const void* prefix,
                    const uint8_t hashed[], size_t bytes) {
    ASSERT(prefixBytes < CRYPT_SHA_BLOCK_BYTES);
    ASSERT(prefix || !prefixBytes);
    IResume(state, key.inner);
    ICryptSha256Update(state, prefix, prefixBytes);
    const size_t head = std::min(bytes, (CRYPT_SHA_BLOCK_BYTES - prefixBytes) % CRYPT_SHA_BLOCK_BYTES);
    ICryptSha256Update(state, hashed, head);
    return head;
}

} // namespace

// The hash runs behind the cipher: a block is hashed only once all of it is
// enciphered, so the cipher starts a block ahead of the hash's first whole
// block, and the two then move on together a block at a time.
void ICryptRc4EncipherMac(CryptRc4State* rc4, const CryptHmacKey& key, size_t prefixBytes, const void* prefix,
                          uint8_t dst[], const uint8_t src[], size_t bytes, uint8_t mac[CRYPT_HMAC_BYTES]) {
    ASSERT(mac);
    ASSERT((dst && src) || !bytes);
    const size_t head = std::min(bytes, (CRYPT_SHA_BLOCK_BYTES - prefixBytes) % CRYPT_SHA_BLOCK_BYTES);
    size_t enciphered = std::min(bytes, head + CRYPT_SHA_BLOCK_BYTES);
    ICryptRc4Process(rc4, dst, src, enciphered);
    CryptSha256State state;
    size_t hashed = IStartRecord(key, &state, prefixBytes, prefix, dst, bytes);
    const size_t blocks = (bytes - enciphered) / CRYPT_SHA_BLOCK_BYTES;
    if (blocks) {
        ICryptSha256BlocksWithRc4(state.h, dst + hashed, rc4, dst + enciphered, src + enciphered, blocks);
        state.bytes += blocks * CRYPT_SHA_BLOCK_BYTES;
        hashed += blocks * CRYPT_SHA_BLOCK_BYTES;
        enciphered += blocks * CRYPT_SHA_BLOCK_BYTES;
    }
    ICryptRc4Process(rc4, dst + enciphered, src + enciphered, bytes - enciphered);
    ICryptSha256Update(&state, dst + hashed, bytes - hashed);
    IFinishMac(key, &state, mac);
}

// The cipher runs behind the hash: each step reads its whole block before
// it deciphers, in place, the piece that starts up to a block earlier.
void ICryptRc4MacDecipher(CryptRc4State* rc4, const CryptHmacKey& key, size_t prefixBytes, const void* prefix,
                          uint8_t data[], size_t bytes, uint8_t mac[CRYPT_HMAC_BYTES]) {
    ASSERT(mac);
    ASSERT(data || !bytes);
    CryptSha256State state;
    size_t hashed = IStartRecord(key, &state, prefixBytes, prefix, data, bytes);
    size_t deciphered = 0;
    const size_t blocks = (bytes - hashed) / CRYPT_SHA_BLOCK_BYTES;
    if (blocks) {
        ICryptSha256BlocksWithRc4(state.h, data + hashed, rc4, data, data, blocks);
        state.bytes += blocks * CRYPT_SHA_BLOCK_BYTES;
        hashed += blocks * CRYPT_SHA_BLOCK_BYTES;
        deciphered += blocks * CRYPT_SHA_BLOCK_BYTES;
    }
    ICryptSha256Update(&state, data + hashed, bytes - hashed);
    ICryptRc4Process(rc4, data + deciphered, data + deciphered, bytes - deciphered);
    IFinishMac(key, &state, mac);
}

bool CryptIsEqual(const void* a, const void* b, size_t bytes) {
    ASSERT((a && b) || !bytes);
    const volatile uint8_t* const x = static_cast<const volatile uint8_t*>(a);
    const volatile uint8_t* const y = static_cast<const volatile uint8_t*>(b);
    uint8_t differ = 0;
    for (size_t i = 0; i < bytes; ++i)
        differ |= (uint8_t)(x[i] ^ y[i]);
    return !differ;
}
