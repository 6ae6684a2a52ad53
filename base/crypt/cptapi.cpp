/*
 * Computes digests and runs RC4 keys behind handles, picking the implementation by the caller's
 * algorithm number. A single buffer is hashed as a list of one, and the list goes through a
 * template that drives one digest's init, update and final steps. A key handle leads to an object
 * that owns the cipher state, so every call on the handle continues the keystream where the last
 * one stopped. A static object also hands the SHA-256 digest to the platform layer during
 * start-up.
 */
#include "base/crypt/cptapi.h"

#include "base/crypt/cptrc4int.h"
#include "base/crypt/cptshaint.h"
#include "base/os/core/err.h"
#include "base/os/osupdate.h"
#include "base/rtl/core/memprim.h"

namespace {

// A cipher's state behind a key handle.
class CCryptKey : public CRefObject {
public:
    virtual void Process(uint8_t dst[], const uint8_t src[], uint32_t bytes) = 0;
    // The stream's state, for the record work that ciphers and hashes in one pass.
    virtual CryptRc4State* GetRc4State() = 0;
};

class CCryptRc4Key final : public CCryptKey {
public:
    CCryptRc4Key(uint32_t bytes, const uint8_t key[]) { ICryptRc4Init(&m_state, bytes, key); }
    // The permutation would give away the keystream to anyone who reads freed memory.
    ~CCryptRc4Key() override { MemWipe(&m_state, sizeof(m_state)); }
    void Process(uint8_t dst[], const uint8_t src[], uint32_t bytes) override {
        ICryptRc4Process(&m_state, dst, src, bytes);
    }
    // This is the live state, not a copy: the record functions advance the same keystream as
    // Process, so calls of both kinds have to come in stream order.
    CryptRc4State* GetRc4State() override { return &m_state; }

private:
    CryptRc4State m_state;
};

// State type and functions are template arguments and must belong to the same digest. The buffers
// are taken in order as one message; with a count of 0 the result is the digest of the empty
// message.
template <typename State, void (*Init)(State*), void (*Update)(State*, const void*, size_t),
          void (*Final)(State*, uint8_t*)>
void HashBuffers(void* digest, unsigned count, const size_t bytesList[], const void* const dataList[]) {
    State state;
    Init(&state);
    for (unsigned k = 0; k < count; ++k) {
        const void* const buffer = dataList[k];
        const size_t bytes = bytesList[k];
        ASSERT(buffer || !bytes);
        Update(&state, buffer, bytes);
    }
    Final(&state, static_cast<uint8_t*>(digest));
}

// The platform layer's self-updater checks its images by SHA-256, which it
// takes from here.
static_assert(CRYPT_SHA256_DIGEST_BYTES == OS_PATCH_DIGEST_BYTES);

// Adapts the argument order: the platform layer passes data before its size, CryptHash takes the
// size first.
void ICryptPatchDigest(uint8_t digest[OS_PATCH_DIGEST_BYTES], const void* data, size_t bytes) {
    CryptHash(CRYPT_ALGORITHM_SHA256, digest, bytes, data);
}

struct CCryptStartup {
    CCryptStartup() { OsPatchSetDigestProc(ICryptPatchDigest); }
};

// Exists only for its constructor. The order of static initialisation between source files is not
// fixed, so another file's initialiser may run before the digest is registered.
CCryptStartup s_startup;

} // namespace

void CryptHash(unsigned algorithm, void* digest, size_t bytes, const void* data) {
    // The addresses of the two parameters serve as arrays of one element.
    CryptHashBuffers(algorithm, digest, 1, &bytes, &data);
}

void CryptHashBuffers(unsigned algorithm, void* digest, unsigned count, const size_t bytes[],
                      const void* const data[]) {
    ASSERT(digest);
    ASSERT(!count || (bytes && data));
    switch (algorithm) {
    case CRYPT_ALGORITHM_SHA1:
        HashBuffers<CryptSha1State, ICryptSha1Init, ICryptSha1Update, ICryptSha1Final>(digest, count, bytes,
                                                                                       data);
        break;
    case CRYPT_ALGORITHM_SHA256:
        HashBuffers<CryptSha256State, ICryptSha256Init, ICryptSha256Update, ICryptSha256Final>(digest, count,
                                                                                               bytes, data);
        break;
    // CRYPT_ALGORITHM_RC4 also ends here: it is a listed number but not a digest.
    default:
        ASSERT_SWITCH_DEFAULT(algorithm);
    }
}

void CryptKeyFold(unsigned algorithm, unsigned reserved, uint32_t bytes, const void* key,
                  TArray<uint8_t>* output) {
    (void)reserved;
    ASSERT(output);
    switch (algorithm) {
    case CRYPT_ALGORITHM_RC4:
        ASSERT(bytes);
        ASSERT(key);
        // Sized before Data() is taken, since resizing may move the elements. The key pointer is
        // not adjusted, so it must not point into output.
        output->SetCount((uint32_t)CRYPT_FOLD_BYTES);
        ICryptRc4FoldKey(output->Data(), bytes, static_cast<const uint8_t*>(key));
        break;
    default:
        ASSERT_SWITCH_DEFAULT(algorithm);
    }
}

HCryptKey CryptKeyCreate(unsigned algorithm, uint32_t bytes, const void* data) {
    switch (algorithm) {
    case CRYPT_ALGORITHM_RC4: {
        ASSERT(bytes);
        ASSERT(data);
        CCryptKey* const object = new CCryptRc4Key(bytes, static_cast<const uint8_t*>(data));
        // HandleGet in the functions below passes the same CRYPT_KEY_ACCESS value that the handle
        // is created with.
        return (HCryptKey)HandleCreate(object, "HCryptKey", CRYPT_KEY_ACCESS, nullptr, nullptr);
    }
    default:
        ASSERT_SWITCH_DEFAULT(algorithm);
    }
}

void CryptKeyProcess(HCryptKey key, TArray<uint8_t>* output, uint32_t bytes, const void* data) {
    ASSERT(key);
    ASSERT(output);
    ASSERT(data || !bytes);
    CCryptKey* const object = static_cast<CCryptKey*>(HandleGet((HHandle)key, CRYPT_KEY_ACCESS));

    // Input taken from the output array itself is found again after the
    // array is resized.
    const uint8_t* src = static_cast<const uint8_t*>(data);
    // Pointer and count are taken before SetCount, as afterwards the old position could no longer
    // be worked out. Empty input or an empty array leaves nothing to find again.
    const uint8_t* const oldData = output->Data();
    const uint32_t oldCount = output->Count();
    const bool inside = bytes && oldCount && src >= oldData && src < oldData + oldCount;
    const size_t offset = inside ? (size_t)(src - oldData) : 0;
    if (inside)
        ASSERT(offset + bytes <= oldCount);

    output->SetCount(bytes);
    if (inside)
        src = output->Data() + offset;
    object->Process(output->Data(), src, bytes);
}

// Nothing is resized here, so the pointers are used as given; the caller provides room for all the
// bytes at dst.
void CryptKeyProcessBytes(HCryptKey key, uint8_t dst[], const uint8_t src[], uint32_t bytes) {
    ASSERT(key);
    ASSERT((dst && src) || !bytes);
    CCryptKey* const object = static_cast<CCryptKey*>(HandleGet((HHandle)key, CRYPT_KEY_ACCESS));
    object->Process(dst, src, bytes);
}

// The prefix goes into the MAC but uses no keystream: with a 5-byte prefix and 100 bytes of data
// the MAC covers 105 bytes and the keystream moves on by 100. The buffers are asserted in
// ICryptRc4EncipherMac.
void CryptKeyEncipherMac(HCryptKey key, const CryptHmacKey& macKey, size_t prefixBytes, const void* prefix,
                         uint8_t dst[], const uint8_t src[], uint32_t bytes, uint8_t mac[CRYPT_HMAC_BYTES]) {
    ASSERT(key);
    CCryptKey* const object = static_cast<CCryptKey*>(HandleGet((HHandle)key, CRYPT_KEY_ACCESS));
    ICryptRc4EncipherMac(object->GetRc4State(), macKey, prefixBytes, prefix, dst, src, bytes, mac);
}

// Nothing is compared here. The data is deciphered and the keystream moved on whether or not the
// MAC matches, so the caller compares mac with the received one, for which CryptIsEqual is meant.
void CryptKeyMacDecipher(HCryptKey key, const CryptHmacKey& macKey, size_t prefixBytes, const void* prefix,
                         uint8_t data[], uint32_t bytes, uint8_t mac[CRYPT_HMAC_BYTES]) {
    ASSERT(key);
    CCryptKey* const object = static_cast<CCryptKey*>(HandleGet((HHandle)key, CRYPT_KEY_ACCESS));
    ICryptRc4MacDecipher(object->GetRc4State(), macKey, prefixBytes, prefix, data, bytes, mac);
}

// Named by the runtime library's link interface (base/rtl/CMakeLists.txt):
// every program with the library links this file and registers the digest.
extern const bool CryptPatchDigestLinked;
// A const at namespace scope is local to its file by default; the extern declaration before it
// gives the name external linkage, so the linker can find it.
const bool CryptPatchDigestLinked = true;
