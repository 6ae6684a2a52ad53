/*
 * Computes SHA-1 and SHA-256 over streams or whole blocks, and runs SHA-256 and RC4 together in
 * one pass. Both streaming digests share ShaUpdate and ShaPad, which gather partial blocks in the
 * state's buffer and hand whole blocks to a block function. For SHA-256 that function picks the
 * processor's SHA instructions when they are present and portable code otherwise. A digest needs
 * Init, then any number of Updates, then Final; Final pads inside the state and changes its
 * chaining words, so another digest must start with Init again.
 */
#include "base/crypt/cptshaint.h"

#include "base/crypt/cptrc4int.h"

#include "base/rtl/core/bytes.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

//============================================================================
// SHA-1
//============================================================================

constexpr uint32_t SHA1_K0 = 0x5A827999;
// Each constant serves twenty rounds: K0 rounds 0-19, K1 20-39, K2 40-59 and K3 60-79.
constexpr uint32_t SHA1_K1 = 0x6ED9EBA1;
constexpr uint32_t SHA1_K2 = 0x8F1BBCDC;
constexpr uint32_t SHA1_K3 = 0xCA62C1D6;

// Where a bit of x is 1 the result is z ^ (y ^ z) = y, and where it is 0 the result is z. The
// SHA-256 rounds use it as well.
inline uint32_t Sha1Choose(uint32_t x, uint32_t y, uint32_t z) {
    return z ^ (x & (y ^ z));
}
inline uint32_t Sha1Parity(uint32_t x, uint32_t y, uint32_t z) {
    return x ^ y ^ z;
}
// A bit is set when at least two of the three are: for 1, 0, 1 the first term is 0 and the second
// is 1 & (1 | 0) = 1. It is shared with SHA-256.
inline uint32_t Sha1Majority(uint32_t x, uint32_t y, uint32_t z) {
    return (x & y) | (z & (x | y));
}

// The next schedule word, kept in a 16-word ring.
inline uint32_t Sha1Expand(uint32_t w[16], unsigned i) {
    // Modulo 16, the offsets 13, 8, 2 and 0 reach the words 3, 8, 14 and 16 places back. For i =
    // 16 these are slots 13, 8, 2 and 0, and the result replaces slot 0, which no later word
    // needs. So i must rise by one from call to call, with no repeats.
    const uint32_t value = std::rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
    w[i & 15] = value;
    return value;
}

// One round with the variables' roles rotated by the caller instead of moved.
template <uint32_t (*F)(uint32_t, uint32_t, uint32_t), uint32_t K>
inline void Sha1Round(uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e, uint32_t w) {
    // Only e and b change. e now holds what the next round calls a, which is why the callers shift
    // the argument list by one place each time.
    e += std::rotl(a, 5) + F(b, c, d) + K + w;
    b = std::rotl(b, 30);
}

// After five rounds each variable is back in its starting role, so the loops can step by five with
// an unchanged argument list. The separate statements also keep the Sha1Expand calls in order.
template <uint32_t (*F)(uint32_t, uint32_t, uint32_t), uint32_t K>
inline void Sha1FiveRounds(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e, uint32_t w[16],
                           unsigned i) {
    Sha1Round<F, K>(a, b, c, d, e, Sha1Expand(w, i));
    Sha1Round<F, K>(e, a, b, c, d, Sha1Expand(w, i + 1));
    Sha1Round<F, K>(d, e, a, b, c, Sha1Expand(w, i + 2));
    Sha1Round<F, K>(c, d, e, a, b, Sha1Expand(w, i + 3));
    Sha1Round<F, K>(b, c, d, e, a, Sha1Expand(w, i + 4));
}

void Sha1Block(uint32_t h[5], const uint8_t block[]) {
    uint32_t w[16];
    for (unsigned i = 0; i < 16; ++i)
        w[i] = ByteLoadBe32(block + 4 * i);

    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];

    // Rounds 0-15 read the block's own words.
#pragma GCC unroll 8
    for (unsigned i = 0; i < 15; i += 5) {
        // The loop stops at 15, the last multiple of five that fits the sixteen block words; round
        // 15 then starts again with the variables in their original roles.
        Sha1Round<Sha1Choose, SHA1_K0>(a, b, c, d, e, w[i]);
        Sha1Round<Sha1Choose, SHA1_K0>(e, a, b, c, d, w[i + 1]);
        Sha1Round<Sha1Choose, SHA1_K0>(d, e, a, b, c, w[i + 2]);
        Sha1Round<Sha1Choose, SHA1_K0>(c, d, e, a, b, w[i + 3]);
        Sha1Round<Sha1Choose, SHA1_K0>(b, c, d, e, a, w[i + 4]);
    }
    Sha1Round<Sha1Choose, SHA1_K0>(a, b, c, d, e, w[15]);
    // Rounds 16-19 still use the first function and constant but already need expanded words, so
    // they fit neither the loop above nor those below.
    Sha1Round<Sha1Choose, SHA1_K0>(e, a, b, c, d, Sha1Expand(w, 16));
    Sha1Round<Sha1Choose, SHA1_K0>(d, e, a, b, c, Sha1Expand(w, 17));
    Sha1Round<Sha1Choose, SHA1_K0>(c, d, e, a, b, Sha1Expand(w, 18));
    Sha1Round<Sha1Choose, SHA1_K0>(b, c, d, e, a, Sha1Expand(w, 19));

#pragma GCC unroll 8
    for (unsigned i = 20; i < 40; i += 5)
        Sha1FiveRounds<Sha1Parity, SHA1_K1>(a, b, c, d, e, w, i);
#pragma GCC unroll 8
    for (unsigned i = 40; i < 60; i += 5)
        Sha1FiveRounds<Sha1Majority, SHA1_K2>(a, b, c, d, e, w, i);
#pragma GCC unroll 8
    for (unsigned i = 60; i < 80; i += 5)
        Sha1FiveRounds<Sha1Parity, SHA1_K3>(a, b, c, d, e, w, i);

    // Adding the input chaining words back in keeps the block step from being run backwards, and
    // carries the state on to the next block.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

//============================================================================
// SHA-256
//============================================================================

constexpr uint32_t SHA256_K[64] = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2,
};

// The two Sigma functions mix working variables, a here and e below; the Gamma functions mix
// schedule words.
inline uint32_t Sha256Sigma0(uint32_t x) {
    return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22);
}
inline uint32_t Sha256Sigma1(uint32_t x) {
    return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25);
}
// The last term is a shift and not a rotation, so the low three bits drop out of it.
inline uint32_t Sha256Gamma0(uint32_t x) {
    return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3);
}
inline uint32_t Sha256Gamma1(uint32_t x) {
    return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10);
}

inline uint32_t Sha256Expand(uint32_t w[16], unsigned i) {
    // The offsets 0, 14, 9 and 1 are the words 16, 2, 7 and 15 places back. For i = 16 they are
    // slots 0, 14, 9 and 1, and slot 0 is overwritten, so the calls must follow the round order.
    const uint32_t value =
        w[i & 15] + Sha256Gamma1(w[(i + 14) & 15]) + w[(i + 9) & 15] + Sha256Gamma0(w[(i + 1) & 15]);
    w[i & 15] = value;
    return value;
}

// One round; the caller rotates the variables' roles, so only d and h change.
inline void Sha256Round(uint32_t a, uint32_t b, uint32_t c, uint32_t& d, uint32_t e, uint32_t f, uint32_t g,
                        uint32_t& h, uint32_t kw) {
    // t1 takes in the old h before h is overwritten. In the next round the new d plays the part of
    // e and the new h that of a.
    const uint32_t t1 = h + Sha256Sigma1(e) + Sha1Choose(e, f, g) + kw;
    d += t1;
    h = t1 + Sha256Sigma0(a) + Sha1Majority(a, b, c);
}

// Eight rounds bring the variables back to their starting roles.
template <bool EXPAND>
inline void Sha256EightRounds(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e, uint32_t& f,
                              uint32_t& g, uint32_t& h, uint32_t w[16], unsigned i) {
    // With EXPAND each call overwrites a ring slot, so it must run once per round and in rising
    // order, which the separate statements below ensure. Without EXPAND, i + k indexes w directly
    // and must stay below 16.
    const auto kw = [w, i](unsigned k) {
        return SHA256_K[i + k] + (EXPAND ? Sha256Expand(w, i + k) : w[i + k]);
    };
    Sha256Round(a, b, c, d, e, f, g, h, kw(0));
    Sha256Round(h, a, b, c, d, e, f, g, kw(1));
    Sha256Round(g, h, a, b, c, d, e, f, kw(2));
    Sha256Round(f, g, h, a, b, c, d, e, kw(3));
    Sha256Round(e, f, g, h, a, b, c, d, kw(4));
    Sha256Round(d, e, f, g, h, a, b, c, kw(5));
    Sha256Round(c, d, e, f, g, h, a, b, kw(6));
    Sha256Round(b, c, d, e, f, g, h, a, kw(7));
}

void Sha256Block(uint32_t state[8], const uint8_t block[]) {
    uint32_t w[16];
    for (unsigned i = 0; i < 16; ++i)
        w[i] = ByteLoadBe32(block + 4 * i);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    // The first sixteen rounds take the block's own words; the loop then does the other 48, eight
    // at a time, with expanded ones.
    Sha256EightRounds<false>(a, b, c, d, e, f, g, h, w, 0);
    Sha256EightRounds<false>(a, b, c, d, e, f, g, h, w, 8);
#pragma GCC unroll 8
    for (unsigned i = 16; i < 64; i += 8)
        Sha256EightRounds<true>(a, b, c, d, e, f, g, h, w, i);

    // As in SHA-1, the chaining words from before the block are added to the result.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

//============================================================================
// Streaming, shared by both digests
//============================================================================

template <typename State, void (*Blocks)(uint32_t*, const uint8_t*, size_t)>
void ShaUpdate(State* state, const void* data, size_t bytes) {
    // Leaving early means that data may be null when bytes is 0.
    if (!bytes)
        return;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    // The buffer's fill level is not stored but follows from the total, so it has to be read
    // before the total grows.
    size_t fill = (size_t)(state->bytes % CRYPT_SHA_BLOCK_BYTES);
    state->bytes += bytes;

    // With 10 bytes buffered and 100 arriving, 54 complete the buffer, which is hashed, and the
    // other 46 are too few for a block and end up in the buffer again.
    if (fill) {
        const size_t take = bytes < CRYPT_SHA_BLOCK_BYTES - fill ? bytes : CRYPT_SHA_BLOCK_BYTES - fill;
        memcpy(state->buffer + fill, src, take);
        fill += take;
        src += take;
        bytes -= take;
        // The buffer is still short of a block, so all input has been taken and nothing can be
        // hashed yet.
        if (fill < CRYPT_SHA_BLOCK_BYTES)
            return;
        Blocks(state->h, state->buffer, 1);
    }

    // Whole blocks straight from the caller's memory.
    const size_t blocks = bytes / CRYPT_SHA_BLOCK_BYTES;
    if (blocks)
        Blocks(state->h, src, blocks);
    src += blocks * CRYPT_SHA_BLOCK_BYTES;
    bytes -= blocks * CRYPT_SHA_BLOCK_BYTES;

    // At most 63 bytes are left, and they go to the front of the buffer, which was either empty or
    // has just been hashed. A full buffer is thus never left waiting, and ShaPad counts on that.
    if (bytes)
        memcpy(state->buffer, src, bytes);
}

// Appends 0x80, zeros and the 64-bit big-endian bit length.
template <typename State, void (*Blocks)(uint32_t*, const uint8_t*, size_t)>
void ShaPad(State* state) {
    const uint64_t bitCount = state->bytes * 8;
    size_t fill = (size_t)(state->bytes % CRYPT_SHA_BLOCK_BYTES);
    // At most 63 bytes are buffered here, so the marker byte has room.
    state->buffer[fill++] = 0x80;
    // The length needs the last 8 bytes. After 55 buffered bytes the marker brings fill to 56 and
    // one block is enough; after 56 it is 57, so this block is filled with zeros and hashed, and
    // the length goes into a second one.
    if (fill > CRYPT_SHA_BLOCK_BYTES - 8) {
        memset(state->buffer + fill, 0, CRYPT_SHA_BLOCK_BYTES - fill);
        Blocks(state->h, state->buffer, 1);
        fill = 0;
    }
    memset(state->buffer + fill, 0, CRYPT_SHA_BLOCK_BYTES - 8 - fill);
    ByteStoreBe64(state->buffer + CRYPT_SHA_BLOCK_BYTES - 8, bitCount);
    Blocks(state->h, state->buffer, 1);
}

} // namespace

void ICryptSha1Blocks(uint32_t h[5], const uint8_t data[], size_t blocks) {
    for (; blocks; --blocks, data += CRYPT_SHA_BLOCK_BYTES)
        Sha1Block(h, data);
}

// Has to give the same words as ICryptSha256BlocksInstructions, since ICryptSha256Blocks takes
// either one depending on the processor.
void ICryptSha256BlocksPortable(uint32_t h[8], const uint8_t data[], size_t blocks) {
    for (; blocks; --blocks, data += CRYPT_SHA_BLOCK_BYTES)
        Sha256Block(h, data);
}

#if defined(__x86_64__)

// The processor is asked once, on the first call; the language makes threads that arrive meanwhile
// wait for that one initialization.
bool ICryptSha256HasInstructions() {
    // SHA extensions (leaf 7, EBX bit 29), with the SSSE3 byte shuffle and
    // the SSE4.1 blend the word order needs (leaf 1, ECX bits 9 and 19).
    static const bool s_has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        // The query itself returns 0 when the processor does not offer the leaf, and that counts
        // as not having the instructions.
        if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 9)) || !(c & (1u << 19)))
            return false;
        return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 29));
    }();
    return s_has;
}

// The instructions keep the working variables as ABEF and CDGH and run two
// rounds per instruction; each group of four rounds takes four schedule
// words, the later groups' words made from the four groups before.
__attribute__((target("sha,sse4.1,ssse3"))) void
ICryptSha256BlocksInstructions(uint32_t h[8], const uint8_t data[], size_t blocks) {
    // Reverses the bytes within each 32-bit word, because the block's words are big-endian: the
    // lowest index, 3, brings the fourth byte to the front.
    const __m128i byteSwap = _mm_set_epi64x(0x0C0D0E0F08090A0BLL, 0x0405060700010203LL);
    // The shuffles and the two joins below turn a..h from memory order into the instructions'
    // layout. This one swaps neighbours and the next reverses all four words; then the alignr
    // joins a, b with e, f and the blend joins c, d with g, h.
    const __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)h), 0xB1);
    const __m128i hgfe = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)(h + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);
    for (; blocks; --blocks, data += CRYPT_SHA_BLOCK_BYTES) {
        const __m128i abefStart = abef;
        const __m128i cdghStart = cdgh;
        __m128i w[4];
#pragma GCC unroll 16
        for (unsigned group = 0; group < 16; ++group) {
            // A reference into a ring of four vectors: from group 4 on it holds the words of four
            // groups back, which the new ones replace.
            __m128i& words = w[group & 3];
            if (group < 4) {
                words = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(data + 16 * group)), byteSwap);
            } else {
                // For the schedule words from t on, msg1 adds Gamma0 of the words 15 back to the
                // words 16 back.
                const __m128i prior = _mm_sha256msg1_epu32(words, w[(group + 1) & 3]);
                // Taking the last three words of one group and the first of the next gives the
                // words 7 back.
                const __m128i middle = _mm_alignr_epi8(w[(group + 3) & 3], w[(group + 2) & 3], 4);
                // msg2 adds Gamma1 of the words 2 back. The upper two results depend on the lower
                // two, which the instruction works out itself.
                words = _mm_sha256msg2_epu32(_mm_add_epi32(prior, middle), w[(group + 3) & 3]);
            }
            __m128i kw = _mm_add_epi32(words, _mm_loadu_si128((const __m128i*)(SHA256_K + 4 * group)));
            // Runs two rounds on the lower two words of kw and returns the new ABEF; the old ABEF
            // is at the same time the new CDGH. Until the second call the two variables therefore
            // hold each other's part.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, kw);
            // Brings the upper two words of kw down for the second pair of rounds, after which
            // both names fit their contents again.
            kw = _mm_shuffle_epi32(kw, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, kw);
        }
        abef = _mm_add_epi32(abef, abefStart);
        cdgh = _mm_add_epi32(cdgh, cdghStart);
    }
    // Undoes the layout: the blend gives a, b, c, d in memory order and the alignr e, f, g, h.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128((__m128i*)h, _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128((__m128i*)(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

namespace {

// Does the same hashing as ICryptSha256BlocksInstructions with RC4 woven in: sixteen groups of
// four keystream bytes make up the 64 bytes of a block. The setup, rounds and final reordering
// must stay in step with that function.
__attribute__((target("sha,sse4.1,ssse3"))) void IShaRc4Instructions(uint32_t h[8], const uint8_t hash[],
                                                                     CryptRc4State* rc4, uint8_t dst[],
                                                                     const uint8_t src[], size_t blocks) {
    const __m128i byteSwap = _mm_set_epi64x(0x0C0D0E0F08090A0BLL, 0x0405060700010203LL);
    const __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)h), 0xB1);
    const __m128i hgfe = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)(h + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);
    uint32_t* const s = rc4->s;
    // The indexes are kept in locals because stores through the byte pointer dst might alias the
    // state, which would force them to be reloaded each time.
    uint32_t i = rc4->i;
    uint32_t j = rc4->j;
    for (; blocks; --blocks, hash += CRYPT_SHA_BLOCK_BYTES, dst += 64, src += 64) {
        const __m128i abefStart = abef;
        const __m128i cdghStart = cdgh;
        // The whole block is read before this step writes anything.
        __m128i w[4];
        for (unsigned q = 0; q < 4; ++q)
            w[q] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(hash + 16 * q)), byteSwap);
            // Four rounds, then four bytes of the cipher: close enough in the
            // instruction stream for the processor to run them side by side.
#pragma GCC unroll 16
        for (unsigned group = 0; group < 16; ++group) {
            __m128i& words = w[group & 3];
            if (group >= 4) {
                const __m128i prior = _mm_sha256msg1_epu32(words, w[(group + 1) & 3]);
                const __m128i middle = _mm_alignr_epi8(w[(group + 3) & 3], w[(group + 2) & 3], 4);
                words = _mm_sha256msg2_epu32(_mm_add_epi32(prior, middle), w[(group + 3) & 3]);
            }
            __m128i kw = _mm_add_epi32(words, _mm_loadu_si128((const __m128i*)(SHA256_K + 4 * group)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, kw);
            kw = _mm_shuffle_epi32(kw, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, kw);
            const uint32_t keystream = ICryptRc4Next4(s, i, j);
            // The first keystream byte is the low one and meets the byte at the lowest address, so
            // the output equals that of ICryptRc4Process.
            ByteStoreLe32(dst + 4 * group, ByteLoadLe32(src + 4 * group) ^ keystream);
        }
        abef = _mm_add_epi32(abef, abefStart);
        cdgh = _mm_add_epi32(cdgh, cdghStart);
    }
    // Without this the next call on the same cipher state would go on with stale indexes over an
    // already changed table.
    rc4->i = i;
    rc4->j = j;
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128((__m128i*)h, _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128((__m128i*)(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

} // namespace

#else

bool ICryptSha256HasInstructions() {
    return false;
}

// Keeps the name available on other processors; the result is the same.
void ICryptSha256BlocksInstructions(uint32_t h[8], const uint8_t data[], size_t blocks) {
    ICryptSha256BlocksPortable(h, data, blocks);
}

#endif

void ICryptSha256BlocksWithRc4(uint32_t h[8], const uint8_t hash[], CryptRc4State* rc4, uint8_t dst[],
                               const uint8_t src[], size_t blocks) {
#if defined(__x86_64__)
    if (ICryptSha256HasInstructions()) {
        IShaRc4Instructions(h, hash, rc4, dst, src, blocks);
        return;
    }
#endif
    // Hashing comes before the cipher, as in the instruction path. When hash, src and dst are the
    // same block, the digest thus covers the bytes as they were before the XOR; output that is to
    // be hashed must come from an earlier step.
    for (; blocks; --blocks, hash += CRYPT_SHA_BLOCK_BYTES, dst += 64, src += 64) {
        Sha256Block(h, hash);
        ICryptRc4Process(rc4, dst, src, 64);
    }
}

void ICryptSha256Blocks(uint32_t h[8], const uint8_t data[], size_t blocks) {
    if (ICryptSha256HasInstructions())
        ICryptSha256BlocksInstructions(h, data, blocks);
    else
        ICryptSha256BlocksPortable(h, data, blocks);
}

void ICryptSha1Init(CryptSha1State* state) {
    static const uint32_t kInit[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    // The buffer needs no clearing, because a count of 0 marks it as empty and bytes beyond the
    // fill level are written before they are hashed.
    state->bytes = 0;
    memcpy(state->h, kInit, sizeof(kInit));
}

void ICryptSha1Update(CryptSha1State* state, const void* data, size_t bytes) {
    ShaUpdate<CryptSha1State, ICryptSha1Blocks>(state, data, bytes);
}

void ICryptSha1Final(CryptSha1State* state, uint8_t digest[20]) {
    ShaPad<CryptSha1State, ICryptSha1Blocks>(state);
    // The words go out little-endian, unlike those of ICryptSha256Final: h[0] = 0x67452301 gives
    // 01 23 45 67. Callers that need the standard order must swap each word, as ICryptSha1Standard
    // does.
    for (unsigned i = 0; i < 5; ++i)
        ByteStoreLe32(digest + 4 * i, state->h[i]);
}

void ICryptSha256Init(CryptSha256State* state) {
    static const uint32_t kInit[8] = {
        0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19,
    };
    state->bytes = 0;
    memcpy(state->h, kInit, sizeof(kInit));
}

void ICryptSha256Update(CryptSha256State* state, const void* data, size_t bytes) {
    ShaUpdate<CryptSha256State, ICryptSha256Blocks>(state, data, bytes);
}

void ICryptSha256Final(CryptSha256State* state, uint8_t digest[32]) {
    // Padding hashes one or two more blocks, so the chaining words are the digest only after this
    // call.
    ShaPad<CryptSha256State, ICryptSha256Blocks>(state);
    for (unsigned i = 0; i < 8; ++i)
        ByteStoreBe32(digest + 4 * i, state->h[i]);
}
