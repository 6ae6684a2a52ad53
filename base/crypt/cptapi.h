// Hashes and ciphers.
//
// Message digests (SHA-1, SHA-256), HMAC-SHA-256, the RC4 stream cipher
// behind a key handle, and a key fold that turns key material of any length
// into 20 bytes. Every entry point takes an algorithm number; only the algorithms
// listed here exist, and any other number is a fatal assertion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/rtl/core/array.h"
#include "base/rtl/core/handle.h"

// A cipher key object; released with HandleClose.
HANDLE_DECLARE(HCryptKey);
constexpr uint32_t CRYPT_KEY_ACCESS = HandleMakeKey("cryp");

enum : unsigned {
    CRYPT_ALGORITHM_SHA1 = 0,   // 20-byte digest: the chaining words H0-H4, each little-endian
    CRYPT_ALGORITHM_SHA256 = 1, // 32-byte digest, the standard big-endian byte string
    CRYPT_ALGORITHM_RC4 = 2,    // stream cipher: CryptKeyCreate, CryptKeyFold
    CRYPT_ALGORITHMS
};

constexpr size_t CRYPT_SHA1_DIGEST_BYTES = 20;
constexpr size_t CRYPT_SHA256_DIGEST_BYTES = 32;

// Digest of one buffer: CryptHashBuffers with one buffer.
void CryptHash(unsigned algorithm, void* digest, size_t bytes, const void* data);

// Digest of the concatenation of count buffers, buffer k being bytes[k] bytes
// at data[k]; a buffer may be null only when it is empty. The digest buffer
// holds 20 bytes for SHA-1, 32 for SHA-256.
void CryptHashBuffers(unsigned algorithm, void* digest, unsigned count, const size_t bytes[],
                      const void* const data[]);

// Turns key material of any length (at least one byte) into exactly 20
// bytes of key, written to output. The algorithm must be RC4; reserved is
// ignored. Data enciphered under a folded key is readable only with the
// same fold, which therefore never changes.
void CryptKeyFold(unsigned algorithm, unsigned reserved, uint32_t bytes, const void* key,
                  TArray<uint8_t>* output);

// A cipher key over bytes (at least one) of key material at data, used
// cyclically. The algorithm must be RC4.
HCryptKey CryptKeyCreate(unsigned algorithm, uint32_t bytes, const void* data);

// Sizes output to bytes and writes data XOR the key's next keystream bytes:
// successive calls continue one keystream, and enciphering and deciphering
// are the same call. data may be the output's own elements. A key is used by
// one thread at a time.
void CryptKeyProcess(HCryptKey key, TArray<uint8_t>* output, uint32_t bytes, const void* data);

// The same as CryptKeyProcess, into caller memory: dst = src XOR the next
// bytes bytes of the keystream; dst may be src.
void CryptKeyProcessBytes(HCryptKey key, uint8_t dst[], const uint8_t src[], uint32_t bytes);

// HMAC-SHA-256 (RFC 2104) under a key made once and used for many messages.
// The structure holds key-dependent secrets: wipe it with MemWipe.
constexpr size_t CRYPT_HMAC_BYTES = CRYPT_SHA256_DIGEST_BYTES;
struct CryptHmacKey {
    uint32_t inner[8]; // SHA-256 chaining words after the key XOR the inner pad
    uint32_t outer[8]; // and after the key XOR the outer pad
};
void CryptHmacKeyInit(CryptHmacKey* key, size_t bytes, const void* data);
// The MAC of the concatenation of count buffers (as CryptHashBuffers takes them).
void CryptHmacBuffers(const CryptHmacKey& key, uint8_t mac[CRYPT_HMAC_BYTES], unsigned count,
                      const size_t bytes[], const void* const data[]);

// A record's cipher and MAC in one pass over its bytes, for a link that
// MACs what it enciphers: the processor works on both at once, where one
// after the other costs a pass each. The MAC is HMAC-SHA-256 under macKey
// of the prefix (under 64 bytes: a sequence number, a length) followed by
// the enciphered bytes; the key's keystream goes on as CryptKeyProcessBytes
// would take it.
// Enciphers bytes from src into dst (dst may be src) and sets mac.
void CryptKeyEncipherMac(HCryptKey key, const CryptHmacKey& macKey, size_t prefixBytes, const void* prefix,
                         uint8_t dst[], const uint8_t src[], uint32_t bytes, uint8_t mac[CRYPT_HMAC_BYTES]);
// Sets mac over data as it comes (enciphered) and deciphers it in place:
// the plain bytes are the caller's to use only once mac has checked.
void CryptKeyMacDecipher(HCryptKey key, const CryptHmacKey& macKey, size_t prefixBytes, const void* prefix,
                         uint8_t data[], uint32_t bytes, uint8_t mac[CRYPT_HMAC_BYTES]);

// Whether two byte strings are equal, in a time that does not depend on
// where they differ: for comparing a MAC an attacker may probe.
bool CryptIsEqual(const void* a, const void* b, size_t bytes);

// RSA with OAEP padding (SHA-1 digest, MGF1 over SHA-1), as published in
// RFC 8017: the encryption of credentials to a server's public key. The
// padding uses the standard SHA-1 byte order, not the word order of
// CryptHash above, so any standard implementation reads our ciphertexts.
//
// A key is given as two big-endian byte strings, the way RSA writes its
// integers: the modulus and an exponent (the public exponent to encrypt, the
// private one to decrypt). Leading zero bytes are allowed. A usable key has
// an odd modulus of 512 to 4096 bits and an exponent from 2 to modulus - 1.
struct CryptRsaKey {
    const void* modulus;
    uint32_t modulusBytes;
    const void* exponent;
    uint32_t exponentBytes;
};

constexpr uint32_t CRYPT_RSA_MIN_MODULUS_BYTES = 64;  // 512 bits
constexpr uint32_t CRYPT_RSA_MAX_MODULUS_BYTES = 512; // 4096 bits
// Digest, seed and the separator byte take this many bytes of every block.
constexpr uint32_t CRYPT_RSA_OAEP_OVERHEAD_BYTES = 2 * CRYPT_SHA1_DIGEST_BYTES + 2;

// Bytes of one ciphertext block under key (the modulus length without
// leading zeros), or 0 when the key is unusable.
uint32_t CryptRsaGetBlockBytes(const CryptRsaKey& key);

// The longest message one block carries: block bytes - 42, or 0 when the
// key is unusable.
uint32_t CryptRsaOaepGetMaxDataBytes(const CryptRsaKey& key);

// Sets output to one ciphertext block of data under the public key, with the
// optional label (the same label must be given to decrypt), the padding seed
// drawn from OsGetRandomBytes. False, with output empty and a log line, when
// the key is unusable, the message is too long or the system has no random
// bytes.
bool CryptRsaOaepEncrypt(const CryptRsaKey& publicKey, uint32_t labelBytes, const void* label, uint32_t bytes,
                         const void* data, TArray<uint8_t>* output);

// Sets output to the message in one ciphertext block under the private key.
// False, with output empty, when the key is unusable, the block is not
// exactly one block long, its value is not below the modulus, or the padding
// or label do not check. Every padding failure is the same single result,
// reached after the same work, so the answer tells nothing about which check
// failed.
bool CryptRsaOaepDecrypt(const CryptRsaKey& privateKey, uint32_t labelBytes, const void* label,
                         uint32_t bytes, const void* data, TArray<uint8_t>* output);

// RSA signatures with SHA-256 and PKCS #1 v1.5 padding (RFC 8017, 8.2), as
// any standard tool makes and checks them: the signed release files. The
// signature is one block, big-endian, exactly as long as the modulus.

// Sets output to the signature of the digest under the private key. False
// (logged, output empty) when the key is unusable or too short for the
// padding (below 62 bytes).
bool CryptRsaSignSha256(const CryptRsaKey& privateKey, const uint8_t digest[CRYPT_SHA256_DIGEST_BYTES],
                        TArray<uint8_t>* output);
// Whether signature is the public key's signature of the digest: false for
// an unusable key, a signature of any other length, a value not below the
// modulus, or any other padding.
bool CryptRsaVerifySha256(const CryptRsaKey& publicKey, const uint8_t digest[CRYPT_SHA256_DIGEST_BYTES],
                          uint32_t bytes, const void* signature);

// A public RSA key as a file (for the settings given on the command line):
// u16 modulus bytes, the modulus, u16 exponent bytes, the exponent (the
// numbers big-endian, the lengths little-endian), nothing after them.
struct CryptRsaPublicKeyFile {
    uint8_t modulus[CRYPT_RSA_MAX_MODULUS_BYTES];
    uint32_t modulusBytes;
    uint8_t exponent[CRYPT_RSA_MAX_MODULUS_BYTES];
    uint32_t exponentBytes;

    CryptRsaKey GetKey() const { return {modulus, modulusBytes, exponent, exponentBytes}; }
};
// False (logged) unless the bytes are exactly one such file of a usable
// key; *key is then left as it was.
bool CryptRsaPublicKeyDecode(const uint8_t data[], uint32_t bytes, CryptRsaPublicKeyFile* key);
// Replaces out with the file of a key.
void CryptRsaPublicKeyEncode(const CryptRsaKey& key, TArray<uint8_t>* out);
