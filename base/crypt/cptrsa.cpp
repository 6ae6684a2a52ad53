/*
 * Encrypts and decrypts single RSA blocks with OAEP padding, signs and verifies SHA-256 digests
 * with PKCS #1 v1.5 padding, and reads and writes public keys as length-prefixed bytes. Each RSA
 * operation first loads the caller's key into a CRsaNumbers, which refuses unusable keys and fixes
 * the block length that the later buffer sizes follow. Encryption and signing build an encoded
 * block and then pass it through CRsaNumbers::Apply; decryption and verification apply first and
 * examine the block afterwards. No state is kept between calls.
 */
#include <cstring>

#include "base/crypt/cptapi.h"
#include "base/crypt/cptrsaint.h"
#include "base/os/entropy.h"
#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/services/bignum.h"

// Blocks are at most 512 bytes, so every working copy lives on the stack and
// is wiped before the function returns: encoded blocks hold the message in
// the clear and the masks give the seed away.

namespace {

// The seed, the label digest and one step of the mask generator all have this length, so the OAEP
// overhead is 1 + 20 + 20 + 1 = 42 bytes.
constexpr uint32_t HASH_BYTES = (uint32_t)CRYPT_SHA1_DIGEST_BYTES;

// A checked key as numbers. The exponent may be private, so it is wiped.
class CRsaNumbers {
public:
    // Declaring the copy constructor below, even as deleted, suppresses the implicit default
    // constructor, so it is asked for here.
    CRsaNumbers() = default;
    ~CRsaNumbers() {
        m_exponent.Wipe();
        m_modulus.Wipe();
    }
    CRsaNumbers(const CRsaNumbers&) = delete;
    CRsaNumbers& operator=(const CRsaNumbers&) = delete;

    // On false the block length keeps its earlier value, 0 for a fresh object, although the two
    // numbers may already have been set.
    bool Load(const CryptRsaKey& key);
    uint32_t BlockBytes() const { return m_blockBytes; }
    // out = in ^ exponent mod modulus, both blockBytes big-endian bytes;
    // false when in is not below the modulus.
    bool Apply(uint8_t out[], const uint8_t in[]) const;

private:
    CBigNum m_modulus;
    CBigNum m_exponent;
    // Modulus length without leading zeros, and the exact number of bytes Apply reads and writes.
    uint32_t m_blockBytes = 0;
};

// Skips the leading zero bytes of a big-endian integer.
const uint8_t* StripZeros(const void* data, uint32_t* bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The count is tested before the byte, so an empty or all-zero integer ends with length 0 and
    // nothing is read past its end. The bytes 00 00 03 with length 3 become a pointer to 03 with
    // length 1.
    while (*bytes && !*p) {
        ++p;
        --*bytes;
    }
    return p;
}

// Big-endian bytes to the little-endian number.
void SetBigEndian(CBigNum* number, uint32_t bytes, const uint8_t data[]) {
    ASSERT(bytes <= CRYPT_RSA_MAX_MODULUS_BYTES);
    uint8_t le[CRYPT_RSA_MAX_MODULUS_BYTES];
    for (uint32_t i = 0; i < bytes; ++i)
        le[i] = data[bytes - 1 - i];
    number->SetData(bytes, le);
    // The reversed copy may be a private exponent or a block with the message in it; only the
    // bytes written above need wiping.
    MemWipe(le, bytes);
}

bool CRsaNumbers::Load(const CryptRsaKey& key) {
    ASSERT(key.modulus || !key.modulusBytes);
    ASSERT(key.exponent || !key.exponentBytes);
    // Lengths are judged without leading zeros: a modulus stored as 257 bytes with a zero in front
    // makes a 256-byte block.
    uint32_t modulusBytes = key.modulusBytes;
    const uint8_t* const modulus = StripZeros(key.modulus, &modulusBytes);
    uint32_t exponentBytes = key.exponentBytes;
    const uint8_t* const exponent = StripZeros(key.exponent, &exponentBytes);
    // The upper bound is what lets SetBigEndian and the callers' em arrays use fixed buffers of
    // CRYPT_RSA_MAX_MODULUS_BYTES.
    if (modulusBytes < CRYPT_RSA_MIN_MODULUS_BYTES || modulusBytes > CRYPT_RSA_MAX_MODULUS_BYTES)
        return false;
    // An RSA modulus is a product of odd primes, so an even one cannot be right. A zero exponent
    // has length 0 after stripping, and an exponent longer than the modulus is turned away before
    // SetBigEndian copies it.
    if (!(modulus[modulusBytes - 1] & 1) || !exponentBytes || exponentBytes > modulusBytes)
        return false;
    // After stripping, a single byte cannot be 0, so this catches exactly the exponent 1, under
    // which Apply would return its input unchanged.
    if (exponentBytes == 1 && exponent[0] < 2)
        return false;
    SetBigEndian(&m_modulus, modulusBytes, modulus);
    SetBigEndian(&m_exponent, exponentBytes, exponent);
    // Equal lengths pass the check above, so the values themselves still have to be compared.
    if (m_exponent.Compare(m_modulus) >= 0)
        return false;
    m_blockBytes = modulusBytes;
    return true;
}

// The input is copied into a number before out is written, so both may be the same buffer; when
// the result is false, out is untouched.
bool CRsaNumbers::Apply(uint8_t out[], const uint8_t in[]) const {
    CBigNum value;
    SetBigEndian(&value, m_blockBytes, in);
    // A value v and v + modulus would give the same result, so without this check one block would
    // have several accepted encodings.
    if (value.Compare(m_modulus) >= 0) {
        value.Wipe();
        return false;
    }
    CBigNum result;
    result.PowMod(value, m_exponent, m_modulus);
    value.Wipe();
    uint32_t resultBytes = 0;
    const uint8_t* const le = static_cast<const uint8_t*>(result.GetData(&resultBytes));
    // The result is below the modulus, so only zero bytes of its top word
    // can reach past the block.
    memset(out, 0, m_blockBytes);
    // The number comes least significant byte first and may be shorter than the block. In a
    // 256-byte block a two-byte result fills out[255] and out[254], and the memset supplies the
    // 254 leading zeros.
    for (uint32_t i = 0; i < resultBytes; ++i) {
        ASSERT(i < m_blockBytes || !le[i]);
        if (i < m_blockBytes)
            out[m_blockBytes - 1 - i] = le[i];
    }
    result.Wipe();
    return true;
}

// All ones when a equals b, else zero, without a branch.
uint32_t EqualMask(uint32_t a, uint32_t b) {
    // For equal inputs the XOR is 0, and 0 - 1 in 64 bits is all ones, so the upper half is
    // 0xFFFFFFFF. For inputs differing by an XOR of 3 the subtraction gives 2, whose upper half is
    // 0. The widening matters: any nonzero 32-bit XOR minus 1 stays below 2^32.
    return (uint32_t)(((uint64_t)(a ^ b) - 1) >> 32);
}

void XorInto(uint8_t dst[], const uint8_t mask[], size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        dst[i] ^= mask[i];
}

// dst ^= MGF1(seed) over bytes.
void XorMask(uint8_t dst[], size_t bytes, const uint8_t seed[], size_t seedBytes) {
    uint8_t mask[CRYPT_RSA_MAX_MODULUS_BYTES];
    ASSERT(bytes <= sizeof(mask));
    // The mask is complete before dst changes. As XOR undoes itself, the same call puts a mask on
    // in ICryptOaepEncode and takes it off in ICryptOaepDecode.
    ICryptMgf1(mask, bytes, seed, seedBytes);
    XorInto(dst, mask, bytes);
    MemWipe(mask, bytes);
}

// Expects a loaded key and a message length already checked by the caller, which is why its only
// return is true.
bool EncryptBlock(const CRsaNumbers& numbers, const uint8_t seed[HASH_BYTES], uint32_t labelBytes,
                  const void* label, uint32_t bytes, const void* data, TArray<uint8_t>* output) {
    const uint32_t blockBytes = numbers.BlockBytes();
    ASSERT(bytes <= blockBytes - CRYPT_RSA_OAEP_OVERHEAD_BYTES);
    uint8_t labelHash[HASH_BYTES];
    ICryptSha1Standard(labelHash, labelBytes, label);
    uint8_t em[CRYPT_RSA_MAX_MODULUS_BYTES];
    ICryptOaepEncode(em, blockBytes, labelHash, seed, bytes, static_cast<const uint8_t*>(data));
    output->SetCount(blockBytes);
    // The encoded block starts with a zero byte, so it is below the modulus.
    const bool applied = numbers.Apply(output->Data(), em);
    ASSERT(applied);
    // Removing the OAEP masks takes no key, so em is as sensitive as the message itself.
    MemWipe(em, blockBytes);
    return true;
}

} // namespace

// Each digest word is turned round: a word 0x67452301 arrives as the bytes 01 23 45 67 and leaves
// as 67 45 23 01.
void ICryptSha1Standard(uint8_t digest[HASH_BYTES], size_t bytes, const void* data) {
    ASSERT(data || !bytes);
    uint8_t words[HASH_BYTES];
    CryptHash(CRYPT_ALGORITHM_SHA1, words, bytes, data);
    // The digest front end stores each chaining word little-endian.
    for (uint32_t i = 0; i < HASH_BYTES; i += 4)
        ByteStoreBe32(digest + i, ByteLoadLe32(words + i));
    MemWipe(words, sizeof(words));
}

// Each 20-byte piece of the mask is the SHA-1 of the seed followed by a 32-bit big-endian counter
// starting at 0. A mask of 107 bytes takes six digests: five whole ones and 7 bytes of the sixth.
void ICryptMgf1(uint8_t mask[], size_t maskBytes, const uint8_t seed[], size_t seedBytes) {
    uint8_t digest[HASH_BYTES];
    for (uint32_t counter = 0; maskBytes; ++counter) {
        uint8_t counterBytes[4];
        ByteStoreBe32(counterBytes, counter);
        // The two parts are hashed as one message, which spares a joined buffer for seeds as long
        // as a whole masked data block.
        const size_t bytes[] = {seedBytes, sizeof(counterBytes)};
        const void* const parts[] = {seed, counterBytes};
        CryptHashBuffers(CRYPT_ALGORITHM_SHA1, digest, 2, bytes, parts);
        // Swapping in place works because each word is loaded before it is stored.
        for (uint32_t i = 0; i < HASH_BYTES; i += 4)
            ByteStoreBe32(digest + i, ByteLoadLe32(digest + i));
        const size_t take = maskBytes < HASH_BYTES ? maskBytes : HASH_BYTES;
        memcpy(mask, digest, take);
        mask += take;
        maskBytes -= take;
    }
    MemWipe(digest, sizeof(digest));
}

// Block layout: 0, masked seed (20), masked {label digest (20), zero bytes,
// 1, message}.
void ICryptOaepEncode(uint8_t em[], uint32_t emBytes, const uint8_t labelHash[HASH_BYTES],
                      const uint8_t seed[HASH_BYTES], uint32_t bytes, const uint8_t data[]) {
    // The first half of the condition has to hold before the subtraction means anything, as the
    // lengths are unsigned.
    ASSERT(emBytes >= CRYPT_RSA_OAEP_OVERHEAD_BYTES && bytes <= emBytes - CRYPT_RSA_OAEP_OVERHEAD_BYTES);
    ASSERT(data || !bytes);
    uint8_t* const maskedSeed = em + 1;
    uint8_t* const db = em + 1 + HASH_BYTES;
    const uint32_t dbBytes = emBytes - 1 - HASH_BYTES;
    em[0] = 0;
    memcpy(maskedSeed, seed, HASH_BYTES);
    memcpy(db, labelHash, HASH_BYTES);
    // With emBytes 128 and a 16-byte message, db has 107 bytes: the label digest in 0-19, 70 zeros
    // in 20-89, the 1 at 90 and the message in 91-106. The longest message, 86 bytes, leaves a
    // zero run of length 0.
    memset(db + HASH_BYTES, 0, dbBytes - HASH_BYTES - 1 - bytes);
    db[dbBytes - 1 - bytes] = 1;
    // data may be null for an empty message, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (bytes)
        memcpy(db + dbBytes - bytes, data, bytes);
    // The order is fixed: db is masked with the seed while that is still clear, then the seed is
    // masked with the already masked db. The decoder can undo this only in reverse.
    XorMask(db, dbBytes, maskedSeed, HASH_BYTES);
    XorMask(maskedSeed, HASH_BYTES, db, dbBytes);
}

bool ICryptOaepDecode(uint8_t em[], uint32_t emBytes, const uint8_t labelHash[HASH_BYTES], uint32_t* offset,
                      uint32_t* bytes) {
    ASSERT(emBytes >= CRYPT_RSA_OAEP_OVERHEAD_BYTES);
    ASSERT(offset && bytes);
    uint8_t* const seed = em + 1;
    uint8_t* const db = em + 1 + HASH_BYTES;
    const uint32_t dbBytes = emBytes - 1 - HASH_BYTES;
    // The masked db is at hand, so the seed comes back first; only the clear seed can then unmask
    // db.
    XorMask(seed, HASH_BYTES, db, dbBytes);
    XorMask(db, dbBytes, seed, HASH_BYTES);

    // Every byte is looked at whatever went wrong before it: a decoder that
    // stops at the first bad byte tells an attacker which check failed.
    uint32_t bad = em[0];
    for (uint32_t i = 0; i < HASH_BYTES; ++i)
        bad |= db[i] ^ labelHash[i];
    uint32_t found = 0; // all ones once the separator has been seen
    uint32_t separator = 0;
    // Finds the first 1 after the label digest. If db goes on from index 20 with 00 00 01 41,
    // index 22 sets separator and found; from then on ~found is 0, so the 41, or a later 01,
    // changes nothing. The offset becomes 1 + 20 + 22 + 1 = 44, just past the separator.
    for (uint32_t i = HASH_BYTES; i < dbBytes; ++i) {
        const uint32_t isOne = EqualMask(db[i], 1);
        const uint32_t isZero = EqualMask(db[i], 0);
        separator |= i & ~found & isOne;
        // Ahead of the separator only zeros are allowed; message bytes after it may have any
        // value.
        bad |= ~found & ~isOne & ~isZero;
        found |= isOne;
    }
    // A block with no separator is bad too. The outputs are written regardless and mean something
    // only when the result is true. A separator in the last byte gives an offset of emBytes and so
    // an empty message.
    bad |= ~found;
    *offset = 1 + HASH_BYTES + separator + 1;
    *bytes = emBytes - *offset;
    return !bad;
}

// A result of 0 means that Load refused the key, so this also serves as the key check in
// CryptRsaPublicKeyDecode.
uint32_t CryptRsaGetBlockBytes(const CryptRsaKey& key) {
    CRsaNumbers numbers;
    return numbers.Load(key) ? numbers.BlockBytes() : 0;
}

uint32_t CryptRsaOaepGetMaxDataBytes(const CryptRsaKey& key) {
    const uint32_t blockBytes = CryptRsaGetBlockBytes(key);
    return blockBytes ? blockBytes - CRYPT_RSA_OAEP_OVERHEAD_BYTES : 0;
}

bool ICryptRsaOaepEncryptSeeded(const CryptRsaKey& publicKey, const uint8_t seed[HASH_BYTES],
                                uint32_t labelBytes, const void* label, uint32_t bytes, const void* data,
                                TArray<uint8_t>* output) {
    ASSERT(output);
    ASSERT(label || !labelBytes);
    ASSERT(data || !bytes);
    output->Clear();
    CRsaNumbers numbers;
    if (!numbers.Load(publicKey)) {
        LogPrint(2, u"Crypt: the RSA public key is not usable");
        return false;
    }
    // EncryptBlock merely asserts this limit, so it must be enforced here: a 256-byte block takes
    // 214 bytes and refuses 215.
    if (bytes > numbers.BlockBytes() - CRYPT_RSA_OAEP_OVERHEAD_BYTES) {
        LogPrint(2, u"Crypt: %u bytes do not fit one RSA block of %u bytes", bytes, numbers.BlockBytes());
        return false;
    }
    return EncryptBlock(numbers, seed, labelBytes, label, bytes, data, output);
}

bool CryptRsaOaepEncrypt(const CryptRsaKey& publicKey, uint32_t labelBytes, const void* label, uint32_t bytes,
                         const void* data, TArray<uint8_t>* output) {
    ASSERT(output);
    output->Clear();
    uint8_t seed[HASH_BYTES];
    // A fresh seed for each call makes equal messages encrypt to different blocks. Without random
    // bytes the call fails rather than going on with a predictable seed.
    if (!OsGetRandomBytes(seed, sizeof(seed))) {
        LogPrint(2, u"Crypt: no random bytes for the RSA padding");
        return false;
    }
    const bool ok = ICryptRsaOaepEncryptSeeded(publicKey, seed, labelBytes, label, bytes, data, output);
    MemWipe(seed, sizeof(seed));
    return ok;
}

bool CryptRsaOaepDecrypt(const CryptRsaKey& privateKey, uint32_t labelBytes, const void* label,
                         uint32_t bytes, const void* data, TArray<uint8_t>* output) {
    ASSERT(output);
    ASSERT(label || !labelBytes);
    ASSERT(data || !bytes);
    output->Clear();
    CRsaNumbers numbers;
    if (!numbers.Load(privateKey)) {
        LogPrint(2, u"Crypt: the RSA private key is not usable");
        return false;
    }
    const uint32_t blockBytes = numbers.BlockBytes();
    uint8_t em[CRYPT_RSA_MAX_MODULUS_BYTES];
    // Apply reads a full block whatever length the caller gave, so this check must come before it.
    // Leading zero bytes of the ciphertext count towards the length.
    if (bytes != blockBytes) {
        LogPrint(2, u"Crypt: RSA ciphertext of %u bytes is not one block of %u", bytes, blockBytes);
        return false;
    }
    if (!numbers.Apply(em, static_cast<const uint8_t*>(data))) {
        LogPrint(2, u"Crypt: RSA ciphertext is not below the modulus");
        return false;
    }
    uint8_t labelHash[HASH_BYTES];
    ICryptSha1Standard(labelHash, labelBytes, label);
    uint32_t offset = 0;
    uint32_t messageBytes = 0;
    // A wrong label and damaged padding end in the same return value and the same log line.
    const bool ok = ICryptOaepDecode(em, blockBytes, labelHash, &offset, &messageBytes);
    if (ok)
        output->Assign(em + offset, messageBytes);
    else
        LogPrint(2, u"Crypt: RSA decryption error");
    // Runs on failure as well, and only after output has been given the message, which lies inside
    // em.
    MemWipe(em, blockBytes);
    return ok;
}

namespace {

// The DER prefix of a SHA-256 DigestInfo, as every PKCS #1 v1.5 signature
// with SHA-256 carries it before the digest.
const uint8_t SHA256_DIGEST_INFO[] = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                      0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
// The padding takes at least 8 bytes of 0xFF, as the standard asks.
constexpr uint32_t PKCS1_MIN_BLOCK_BYTES = 3 + 8 + sizeof(SHA256_DIGEST_INFO) + CRYPT_SHA256_DIGEST_BYTES;

// EM = 00 01 FF .. FF 00 DigestInfo digest, emBytes long.
void Pkcs1Encode(uint8_t em[], uint32_t emBytes, const uint8_t digest[CRYPT_SHA256_DIGEST_BYTES]) {
    ASSERT(emBytes >= PKCS1_MIN_BLOCK_BYTES);
    // The tail is 19 + 32 = 51 bytes, so the shortest block is 3 + 8 + 51 = 62. In a 256-byte
    // block the 0xFF run is 202 bytes long, the zero sits at 204, DigestInfo starts at 205 and the
    // digest at 224.
    const uint32_t tail = (uint32_t)sizeof(SHA256_DIGEST_INFO) + (uint32_t)CRYPT_SHA256_DIGEST_BYTES;
    em[0] = 0;
    em[1] = 1;
    memset(em + 2, 0xFF, emBytes - 3 - tail);
    em[emBytes - tail - 1] = 0;
    memcpy(em + emBytes - tail, SHA256_DIGEST_INFO, sizeof(SHA256_DIGEST_INFO));
    memcpy(em + emBytes - CRYPT_SHA256_DIGEST_BYTES, digest, CRYPT_SHA256_DIGEST_BYTES);
}

} // namespace

bool CryptRsaSignSha256(const CryptRsaKey& privateKey, const uint8_t digest[CRYPT_SHA256_DIGEST_BYTES],
                        TArray<uint8_t>* output) {
    ASSERT(digest);
    ASSERT(output);
    output->Clear();
    CRsaNumbers numbers;
    // The second test keeps the 0xFF run in Pkcs1Encode at 8 bytes or more; a key that Load
    // accepts need not meet it by that alone.
    if (!numbers.Load(privateKey) || numbers.BlockBytes() < PKCS1_MIN_BLOCK_BYTES) {
        LogPrintA(2, "Crypt: the signing key is not usable");
        return false;
    }
    uint8_t em[CRYPT_RSA_MAX_MODULUS_BYTES];
    Pkcs1Encode(em, numbers.BlockBytes(), digest);
    output->SetCount(numbers.BlockBytes());
    // em starts with a zero byte while the stripped modulus starts with a nonzero one, so em is
    // below the modulus. Nothing here is random: the same key and digest give the same signature.
    const bool done = numbers.Apply(output->Data(), em);
    ASSERT(done);
    return true;
}

bool CryptRsaVerifySha256(const CryptRsaKey& publicKey, const uint8_t digest[CRYPT_SHA256_DIGEST_BYTES],
                          uint32_t bytes, const void* signature) {
    ASSERT(digest);
    ASSERT(signature || !bytes);
    // The public exponent undoes the private one, so a good signature turns back into the very
    // block that CryptRsaSignSha256 encoded.
    CRsaNumbers numbers;
    if (!numbers.Load(publicKey) || numbers.BlockBytes() < PKCS1_MIN_BLOCK_BYTES)
        return false;
    // Exactly one block: a shorter or longer signature is no signature.
    if (bytes != numbers.BlockBytes())
        return false;
    uint8_t em[CRYPT_RSA_MAX_MODULUS_BYTES];
    if (!numbers.Apply(em, static_cast<const uint8_t*>(signature)))
        return false;
    // The whole expected block is compared, never parsed: nothing an
    // attacker puts in the padding can be read as something else.
    uint8_t expected[CRYPT_RSA_MAX_MODULUS_BYTES];
    Pkcs1Encode(expected, numbers.BlockBytes(), digest);
    return CryptIsEqual(em, expected, numbers.BlockBytes());
}

// The layout is a little-endian 16-bit length and the modulus, then the same for the exponent,
// both big-endian, with nothing after them. *key is assigned only when every check has passed.
bool CryptRsaPublicKeyDecode(const uint8_t data[], uint32_t bytes, CryptRsaPublicKeyFile* key) {
    ASSERT(data || !bytes);
    ASSERT(key);
    CByteReader reader(data, bytes);
    CryptRsaPublicKeyFile decoded;
    decoded.modulusBytes = reader.ReadLe16();
    // The length field can say up to 65535, so it is checked before any copy into decoded; once
    // the reader has failed, the copy is asked for zero bytes.
    if (decoded.modulusBytes > CRYPT_RSA_MAX_MODULUS_BYTES)
        reader.Fail();
    reader.ReadBytes(decoded.modulus, reader.Failed() ? 0 : decoded.modulusBytes);
    decoded.exponentBytes = reader.ReadLe16();
    if (decoded.exponentBytes > CRYPT_RSA_MAX_MODULUS_BYTES)
        reader.Fail();
    reader.ReadBytes(decoded.exponent, reader.Failed() ? 0 : decoded.exponentBytes);
    if (reader.Failed() || !reader.AtEnd()) {
        LogPrintA(2, "Crypt: a key file of %u bytes does not decode", bytes);
        return false;
    }
    // Well-formed lengths say nothing about the numbers, so the key goes through the same checks
    // as at its use.
    if (!CryptRsaGetBlockBytes(decoded.GetKey())) {
        LogPrintA(2, "Crypt: the key in the file is not usable");
        return false;
    }
    *key = decoded;
    return true;
}

void CryptRsaPublicKeyEncode(const CryptRsaKey& key, TArray<uint8_t>* out) {
    ASSERT(out);
    ASSERT(key.modulusBytes <= CRYPT_RSA_MAX_MODULUS_BYTES &&
           key.exponentBytes <= CRYPT_RSA_MAX_MODULUS_BYTES);
    // The 4 is the two length fields. A 256-byte modulus with a one-byte exponent takes 261 bytes,
    // starting with 00 01, which is 256 in little-endian order.
    out->SetCount(4 + key.modulusBytes + key.exponentBytes);
    CByteWriter writer(out->Data(), out->Count());
    writer.WriteLe16((uint16_t)key.modulusBytes);
    writer.WriteBytes(key.modulus, key.modulusBytes);
    writer.WriteLe16((uint16_t)key.exponentBytes);
    writer.WriteBytes(key.exponent, key.exponentBytes);
    ASSERT(!writer.Failed() && writer.Offset() == out->Count());
}
