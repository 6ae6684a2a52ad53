/*
 * Holds the server record in force and does the arithmetic of a link's key agreement. A side gets
 * a private value, raises the record's generator to it for its public value, then raises the
 * peer's public value to it for a shared secret that both ends reach alike. From that secret come,
 * per direction, a cipher key and a separate MAC key. Numbers cross this code as MSG_KEY_BYTES
 * bytes, lowest byte first. Temporary copies of secrets are wiped here, but the private value and
 * the shared secret handed out are the caller's to wipe.
 */
#include "net/msg/msgconn.h"
#include "net/msg/msgint.h"
#include "net/msg/msgseam.h"

#include "base/crypt/cptapi.h"
#include "base/os/entropy.h"
#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/services/bignum.h"

#include <cstring>

namespace {

// Made for this program by tools/msgprime.py: a safe prime p = 2q + 1 with
// p = 7 mod 8, so the generator 2 spans the subgroup of prime order q. The
// server's private value behind the public one is not kept here.
constexpr MsgServerRecord DEFAULT_RECORD = {
    {
        0xD7, 0x35, 0x11, 0x21, 0x14, 0xB1, 0x75, 0xB3, 0xFD, 0x81, 0x54, 0x7E, 0xDE, 0x2B, 0x0C, 0xED,
        0xD1, 0xCC, 0x0B, 0x18, 0x3D, 0xED, 0x3A, 0xB8, 0xC1, 0xFB, 0x11, 0x6F, 0x62, 0xA6, 0x5D, 0x28,
        0xF6, 0x9C, 0xAE, 0x23, 0x1A, 0x73, 0xBF, 0xEC, 0x89, 0xF4, 0x14, 0x76, 0x98, 0xCD, 0x97, 0x53,
        0x37, 0xF1, 0x46, 0x7D, 0x56, 0x93, 0xB9, 0x7F, 0x2D, 0x49, 0xAD, 0x20, 0xDF, 0x62, 0x1F, 0xD2,
    },
    2,
    {
        0x0E, 0x4A, 0xE9, 0x73, 0x73, 0x21, 0xA9, 0xD3, 0x32, 0x02, 0x72, 0x78, 0x27, 0x2F, 0xA0, 0x3C,
        0xB6, 0xF3, 0x75, 0x36, 0x31, 0x28, 0xB2, 0xBF, 0x5D, 0x4D, 0xCD, 0xDD, 0xDB, 0xAB, 0x9B, 0x30,
        0xD6, 0xA3, 0x99, 0x0A, 0x09, 0xBD, 0x50, 0x5B, 0xEA, 0xF9, 0x48, 0x1C, 0x27, 0x69, 0xE0, 0x1C,
        0x79, 0xDB, 0x9D, 0x99, 0x42, 0xD9, 0xDC, 0xDA, 0xE1, 0xA7, 0x15, 0x25, 0x21, 0x53, 0xF8, 0x23,
    },
};

MsgServerRecord s_record = DEFAULT_RECORD;

// The fuzz targets' reuse (IMsgKeyReuseForFuzzing): the kept private value
// and the results of exponentiations by the digest of their inputs.
struct IKeyMemo {
    uint8_t inputs[CRYPT_SHA256_DIGEST_BYTES];
    uint8_t result[MSG_KEY_BYTES];
};
constexpr uint32_t I_KEY_MEMOS = 8;
struct IKeyReuse {
    bool on;
    bool havePrivate;
    uint8_t privateValue[MSG_KEY_BYTES];
    // The slot to write next; it runs round the ring, so a ninth result replaces the oldest. The
    // count of used slots stops at I_KEY_MEMOS and bounds the search.
    uint32_t next;
    uint32_t used;
    IKeyMemo memos[I_KEY_MEMOS];
};
IKeyReuse s_reuse;

// value as exactly MSG_KEY_BYTES bytes; it is below the prime, so it fits.
void IExport(const CBigNum& value, uint8_t out[]) {
    uint32_t bytes = 0;
    const void* const data = value.GetData(&bytes);
    ASSERT(bytes <= MSG_KEY_BYTES);
    // Clearing first pads the high end: a value of 62 significant bytes leaves out[62] and out[63]
    // zero. Both ends need this fixed width, as the keys are derived from all the bytes.
    memset(out, 0, MSG_KEY_BYTES);
    if (bytes)
        memcpy(out, data, bytes);
}

// value = base ^ exponent mod prime, remembered under reuse.
void IPowMod(CBigNum* value, const CBigNum& base, const CBigNum& exponent, const CBigNum& prime) {
    if (!s_reuse.on) {
        value->PowMod(base, exponent, prime);
        return;
    }
    uint32_t sizes[3] = {};
    const void* parts[3] = {base.GetData(&sizes[0]), exponent.GetData(&sizes[1]), prime.GetData(&sizes[2])};
    // Each number is hashed after its length, so that the same bytes split differently, such as 01
    // | 02 03 and 01 02 | 03, do not share a digest.
    const size_t bytes[] = {4, sizes[0], 4, sizes[1], 4, sizes[2]};
    const void* const data[] = {&sizes[0], parts[0], &sizes[1], parts[1], &sizes[2], parts[2]};
    uint8_t inputs[CRYPT_SHA256_DIGEST_BYTES];
    CryptHashBuffers(CRYPT_ALGORITHM_SHA256, inputs, 6, bytes, data);
    for (uint32_t i = 0; i < s_reuse.used; ++i) {
        if (!memcmp(s_reuse.memos[i].inputs, inputs, sizeof(inputs))) {
            value->SetData(MSG_KEY_BYTES, s_reuse.memos[i].result);
            return;
        }
    }
    value->PowMod(base, exponent, prime);
    IKeyMemo& memo = s_reuse.memos[s_reuse.next];
    s_reuse.next = (s_reuse.next + 1) % I_KEY_MEMOS;
    if (s_reuse.used < I_KEY_MEMOS)
        ++s_reuse.used;
    memcpy(memo.inputs, inputs, sizeof(inputs));
    IExport(*value, memo.result);
}

} // namespace

// Stays on for the rest of the process. The first private value made afterwards is handed out
// again on each later call, so repeated runs meet the same exponentiations and find them in the
// memo.
void IMsgKeyReuseForFuzzing() {
    s_reuse.on = true;
}

const MsgServerRecord* MsgGetDefaultServerRecord() {
    return &DEFAULT_RECORD;
}

// Copies the record, so the caller's need not outlive the call; null brings back the default.
// Nothing is checked here: a link tests the record when it opens.
void MsgSetServerRecord(const MsgServerRecord* record) {
    s_record = record ? *record : DEFAULT_RECORD;
}

const MsgServerRecord* MsgGetServerRecord() {
    return &s_record;
}

const char* IMsgKeyCheckRecord(const MsgServerRecord& record) {
    // The last byte is the highest, so this asks for bit 511 and for an odd number. The
    // exponentiations work modulo this prime, so their results fit in MSG_KEY_BYTES.
    if (!(record.prime[MSG_KEY_BYTES - 1] & 0x80) || !(record.prime[0] & 1))
        return "the prime is not an odd number of 512 bits";
    const CBigNum prime(MSG_KEY_BYTES, record.prime);
    if (!CBigNum(record.generator).IsValidPeerValue(prime))
        return "the generator is out of range";
    if (!CBigNum(MSG_KEY_BYTES, record.publicValue).IsValidPeerValue(prime))
        return "the public value is out of range";
    return nullptr;
}

// On failure privateValue is left as it was. The local bytes are wiped on both outcomes, before
// the log call.
bool IMsgKeyCreatePrivate(CBigNum* privateValue, const char* name) {
    // The system's bytes as they come: a generator seeded from them could
    // only lose some of their unpredictability.
    uint8_t bytes[MSG_KEY_BYTES];
    if (s_reuse.on && s_reuse.havePrivate) {
        privateValue->SetData(sizeof(bytes), s_reuse.privateValue);
        return true;
    }
    const bool ok = OsGetRandomBytes(bytes, sizeof(bytes));
    if (ok && s_reuse.on) {
        memcpy(s_reuse.privateValue, bytes, sizeof(bytes));
        s_reuse.havePrivate = true;
    }
    if (ok)
        privateValue->SetData(sizeof(bytes), bytes);
    MemWipe(bytes, sizeof(bytes));
    if (!ok)
        LogPrintA(2, "%s: no random bytes for the key agreement", name);
    return ok;
}

void IMsgKeyGetPublic(const MsgServerRecord& record, const CBigNum& privateValue, uint8_t out[]) {
    const CBigNum prime(MSG_KEY_BYTES, record.prime);
    const CBigNum generator(record.generator);
    CBigNum value;
    IPowMod(&value, generator, privateValue, prime);
    IExport(value, out);
}

// Works because (g^a)^b equals (g^b)^a, so each side needs only its own private value. On false,
// secret has not been written.
bool IMsgKeyAgree(const MsgServerRecord& record, const CBigNum& privateValue, const uint8_t peerValue[],
                  uint8_t secret[], const char* name) {
    const CBigNum prime(MSG_KEY_BYTES, record.prime);
    const CBigNum peer(MSG_KEY_BYTES, peerValue);
    // Must come before the exponentiation: 0, 1 and p - 1 give results that can be told without
    // the private value, for instance 1 to any power is 1.
    if (!peer.IsValidPeerValue(prime)) {
        LogPrintA(2, "%s: the peer's public value is out of range", name);
        return false;
    }
    CBigNum shared;
    IPowMod(&shared, peer, privateValue, prime);
    // Only a peer value of small order gives this; it would make the key known.
    const bool ok = shared.IsValidPeerValue(prime);
    if (ok)
        IExport(shared, secret);
    else
        LogPrintA(2, "%s: the shared value is out of range", name);
    shared.Wipe();
    return ok;
}

void IMsgKeyDerive(const uint8_t secret[], uint8_t direction, uint8_t key[]) {
    uint8_t material[MSG_KEY_BYTES + 1];
    memcpy(material, secret, MSG_KEY_BYTES);
    // The direction byte after the secret gives the two directions different keys; with one key
    // both would be enciphered by the same RC4 stream.
    material[MSG_KEY_BYTES] = direction;
    TArray<uint8_t> folded;
    CryptKeyFold(CRYPT_ALGORITHM_RC4, 0, sizeof(material), material, &folded);
    ASSERT(folded.Count() == I_MSG_DERIVED_KEY_BYTES);
    memcpy(key, folded.Data(), I_MSG_DERIVED_KEY_BYTES);
    MemWipe(folded.Data(), folded.Count());
    MemWipe(material, sizeof(material));
}

// Two steps: an HMAC keyed by the secret over the label and the direction byte, whose result then
// becomes the MAC key. Both ends must use the same label, without its terminating zero, or their
// records fail each other's check.
void IMsgKeyDeriveMac(const uint8_t secret[], uint8_t direction, CryptHmacKey* key) {
    static const char s_label[] = "Kestrune link MAC";
    CryptHmacKey fromSecret;
    CryptHmacKeyInit(&fromSecret, MSG_KEY_BYTES, secret);
    const size_t bytes[] = {sizeof(s_label) - 1, 1};
    const void* const data[] = {s_label, &direction};
    uint8_t macKey[CRYPT_HMAC_BYTES];
    CryptHmacBuffers(fromSecret, macKey, 2, bytes, data);
    CryptHmacKeyInit(key, sizeof(macKey), macKey);
    MemWipe(macKey, sizeof(macKey));
    MemWipe(&fromSecret, sizeof(fromSecret));
}

// The exact size is tested first, so the reads below cannot run short: 64 bytes of prime, 4 of
// generator, 64 of public value, 132 in all. Decoding goes to a local, so *record changes only on
// success.
bool MsgServerRecordDecode(const uint8_t data[], uint32_t bytes, MsgServerRecord* record) {
    ASSERT(data || !bytes);
    ASSERT(record);
    if (bytes != MSG_SERVER_RECORD_FILE_BYTES) {
        LogPrintA(2, "Msg: a server record of %u bytes refused; it has %u", bytes,
                  MSG_SERVER_RECORD_FILE_BYTES);
        return false;
    }
    MsgServerRecord decoded;
    CByteReader reader(data, bytes);
    reader.ReadBytes(decoded.prime, MSG_KEY_BYTES);
    decoded.generator = reader.ReadLe32();
    reader.ReadBytes(decoded.publicValue, MSG_KEY_BYTES);
    ASSERT(!reader.Failed() && reader.AtEnd());
    if (const char* const why = IMsgKeyCheckRecord(decoded)) {
        LogPrintA(2, "Msg: the server record is not usable: %s", why);
        return false;
    }
    *record = decoded;
    return true;
}

// Writes the fields in the order MsgServerRecordDecode reads them; the two must change together.
// The record is not checked here, so an unusable one is written too and refused on decoding.
void MsgServerRecordEncode(const MsgServerRecord& record, uint8_t out[MSG_SERVER_RECORD_FILE_BYTES]) {
    ASSERT(out);
    CByteWriter writer(out, MSG_SERVER_RECORD_FILE_BYTES);
    writer.WriteBytes(record.prime, MSG_KEY_BYTES);
    writer.WriteLe32(record.generator);
    writer.WriteBytes(record.publicValue, MSG_KEY_BYTES);
    ASSERT(!writer.Failed() && writer.Offset() == MSG_SERVER_RECORD_FILE_BYTES);
}
