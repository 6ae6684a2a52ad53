// Hashes and ciphers.
//
// Message digests (SHA-1, SHA-256), the RC4 stream cipher behind a key
// handle, and a key fold that turns key material of any length into 20
// bytes. Every entry point takes an algorithm number; only the algorithms
// listed here exist, and any other number is a fatal assertion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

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
