// The file server's wire format: packets over an enciphered link, the
// records they carry and the manifest of the archive files a server offers.
//
// Connection. TCP to the file server, then the link of msglink.h (key
// agreement against the server record setting, one RC4 stream per
// direction, the confirmations); after the confirmations each direction
// carries packets, back to back. Every number is little-endian.
//
// Packet: u16 sequence, u16 type, u32 length, then length payload bytes.
// The sequence counts the packets of its direction from 0, +1 each, and
// wraps at 65536; a packet out of sequence means lost or injected bytes.
// Each type has a payload limit (fixed records exactly their size, data at
// most FC_DATA_MAX). An unknown type, a length outside its limit, a wrong
// sequence or a record that does not decode is a protocol error: the reader
// stops, the connection closes (logged) and the client tries again later.
//
// Client -> server:
//   FC_MSG_HELLO        {u32 protocol version, u32 build}       first, once
//   FC_MSG_GET          {u32 kind, u32 file id, u8 stream}      any number
// Server -> client:
//   FC_MSG_HELLO_REPLY  {u32 version, u32 status}               first, once
//   FC_MSG_BEGIN        {u32 kind, u32 file id, u8 stream, u32 bytes}
//   FC_MSG_DATA         the object's next bytes (1 .. FC_DATA_MAX)
//   FC_MSG_END          {} the object is complete
//   FC_MSG_MISSING      {u32 kind, u32 file id, u8 stream}      no such object
// The client may have several GETs outstanding; the server answers each, in
// order, with MISSING or with BEGIN, DATA packets of exactly the announced
// bytes in all, and END. Kinds: FC_KIND_MANIFEST and FC_KIND_PROGRAM name
// their one object with file id 0 and stream 0; FC_KIND_FILE names an
// archive stream (file id not 0). BEGIN's bytes are bounded by the kind:
// FC_MANIFEST_MAX_BYTES, EXE_FILE_MAX_CONTENT, FC_PROGRAM_MAX_BYTES.
//
// Manifest (the FC_KIND_MANIFEST object):
//   header {u32 FC_MANIFEST_MAGIC, u32 FC_MANIFEST_VERSION, u32 entry count,
//           u32 program bytes, u8 program sha256[32]}
//   entries, sorted by (file id, stream), unique:
//          {u32 file id, u8 stream, u8 flags, u8 extra bytes, u8 reserved 0,
//           u32 stored bytes, u32 crc, u8 sha256[32]}
//   and nothing after them.
// An entry describes the stream's stored form, as the archive keeps it:
// stored bytes (at most EXE_FILE_MAX_CONTENT), of which the last extra bytes
// (0, or EXE_ARCHIVE_SIZE_TRAILER_BYTES for a compressed form) are the size
// trailer; crc is the archive's CRC (CrcCompute from 0) of all stored bytes,
// sha256 their SHA-256. At most FC_MANIFEST_MAX_ENTRIES entries. Program
// bytes 0 means no program is offered, else at most FC_PROGRAM_MAX_BYTES
// with the image's SHA-256. Unknown entry flags are kept and ignored; the
// reserved byte is written 0 and not read.
//
// Signed manifest (what the FC_KIND_MANIFEST object carries): the manifest
// above, then the release key's signature of the program image, then the
// release key's signature of everything before it, each signature followed
// by its u16 length; the lengths are read from the end:
//   manifest, program signature (P bytes), u16 P, manifest signature (M bytes), u16 M
// Both are RSA signatures with SHA-256 and PKCS #1 v1.5 (CryptRsaSignSha256).
// P is 0 when no program is offered. A client uses nothing of a manifest
// whose signature does not check, and runs no program whose own signature
// does not: the link keeps strangers from changing what the server sends,
// the signatures keep anyone but the release from choosing it.
//
// Every decoder here reads through the bounded reader (base/rtl/core/bytes.h) and
// answers outside data with an error code, never more.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

constexpr uint32_t FC_PROTOCOL_VERSION = 1;

constexpr uint32_t FC_PACKET_HEADER_BYTES = 8;
constexpr uint32_t FC_DATA_MAX = 65536;

enum : uint16_t {
    FC_MSG_HELLO = 1,
    FC_MSG_HELLO_REPLY = 2,
    FC_MSG_GET = 3,
    FC_MSG_BEGIN = 4,
    FC_MSG_DATA = 5,
    FC_MSG_END = 6,
    FC_MSG_MISSING = 7,
    FC_MSGS
};

enum : uint32_t {
    FC_KIND_MANIFEST = 1,
    FC_KIND_FILE = 2,
    FC_KIND_PROGRAM = 3,
};

// HELLO_REPLY status.
enum : uint32_t {
    FC_STATUS_OK = 0,
    FC_STATUS_VERSION = 1, // the server does not speak the client's version
    FC_STATUS_BUSY = 2,    // try again later
};

// Fixed payload sizes.
constexpr uint32_t FC_HELLO_BYTES = 8;
constexpr uint32_t FC_HELLO_REPLY_BYTES = 8;
constexpr uint32_t FC_OBJECT_BYTES = 9; // GET and MISSING
constexpr uint32_t FC_BEGIN_BYTES = 13;

// Limits of the objects.
constexpr uint32_t FC_MANIFEST_MAX_ENTRIES = 1000000;
constexpr uint32_t FC_MANIFEST_HEADER_BYTES = 48;
constexpr uint32_t FC_MANIFEST_ENTRY_BYTES = 48;
constexpr uint32_t FC_MANIFEST_MAX_BYTES =
    FC_MANIFEST_HEADER_BYTES + FC_MANIFEST_MAX_ENTRIES * FC_MANIFEST_ENTRY_BYTES;
// The longest signature: one block of the largest RSA key.
constexpr uint32_t FC_SIGNATURE_MAX_BYTES = 512;
constexpr uint32_t FC_SIGNED_MANIFEST_MAX_BYTES = FC_MANIFEST_MAX_BYTES + 2 * (FC_SIGNATURE_MAX_BYTES + 2);
constexpr uint32_t FC_PROGRAM_MAX_BYTES = 256u << 20;
constexpr uint32_t FC_MANIFEST_MAGIC = 0x4D46434B; // "KCFM"
constexpr uint32_t FC_MANIFEST_VERSION = 1;
constexpr uint32_t FC_SHA256_BYTES = 32;

// Manifest entry flags.
enum : uint8_t {
    FC_ENTRY_REQUIRED = 1, // the patch at start fetches it
    FC_ENTRY_LOADING = 2,  // part of the loading screen's set
};

// Why a reader or decoder stopped.
enum FcError : uint32_t {
    FC_ERROR_NONE,
    FC_ERROR_TYPE,      // a packet type this direction does not carry
    FC_ERROR_LENGTH,    // a payload length outside its type's limit; a manifest
                        // of another size than its header and entry count give
    FC_ERROR_SEQUENCE,  // a packet out of sequence
    FC_ERROR_RECORD,    // a record's values out of range (a manifest entry of file id 0)
    FC_ERROR_MAGIC,     // manifest: not a manifest, or of another version
    FC_ERROR_COUNT,     // manifest: more than FC_MANIFEST_MAX_ENTRIES entries
    FC_ERROR_ORDER,     // manifest: entries not sorted or not unique
    FC_ERROR_SIZE,      // manifest: stored bytes, extra bytes or program bytes out of range
    FC_ERROR_SIGNATURE, // signed manifest: a signature length out of range
    FC_ERRORS
};
// The error's text for log lines.
const char* FcErrorGetText(FcError error);

// Which side's packets a reader reads.
enum FcSide : uint32_t {
    FC_SIDE_CLIENT, // packets the client sends (the server reads them)
    FC_SIDE_SERVER, // packets the server sends (the client reads them)
};

// The payload limit of a type in a direction: false for a type that side
// never sends.
bool FcPacketGetLimits(FcSide sender, uint16_t type, uint32_t* minBytes, uint32_t* maxBytes);

// One whole packet; payload is valid until the reader's next call.
struct FcPacket {
    uint16_t sequence;
    uint16_t type;
    uint32_t bytes;
    const uint8_t* payload;
};

enum FcReadStatus : uint32_t {
    FC_READ_MORE,   // every byte was taken; no packet is whole yet
    FC_READ_PACKET, // *packet is whole (the bytes after it are not taken yet)
    FC_READ_ERROR,  // the stream broke a rule; the reader stays failed
};

// The incremental packet reader: it holds at most one packet's bytes, so a
// peer can make it hold no more than FC_PACKET_HEADER_BYTES + FC_DATA_MAX.
struct FcReader {
    FcSide m_sender;
    uint16_t m_nextSequence;
    FcError m_error;
    uint32_t m_have; // bytes of the current packet gathered in m_buffer
    uint8_t m_header[FC_PACKET_HEADER_BYTES];
    TArray<uint8_t> m_buffer; // the payload when it arrived in pieces
};

void FcReaderInit(FcReader* reader, FcSide sender);
// Takes bytes from data up to the end of the next packet. *used: the bytes
// taken (all of them unless a packet completed or the reader failed).
FcReadStatus FcReaderFeed(FcReader* reader, const uint8_t data[], uint32_t bytes, uint32_t* used,
                          FcPacket* packet);
FcError FcReaderGetError(const FcReader* reader);
// Bytes of a packet begun and not yet whole.
uint32_t FcReaderGetPending(const FcReader* reader);

// The sending side's packet counter.
struct FcWriter {
    uint16_t m_nextSequence;
};
void FcWriterInit(FcWriter* writer);
// Appends the packet (header and payload) to out and counts it.
void FcWriterAdd(FcWriter* writer, uint16_t type, const void* payload, uint32_t bytes, TArray<uint8_t>* out);
// The header alone, for callers that send the payload from elsewhere.
void FcPacketEncodeHeader(uint8_t out[FC_PACKET_HEADER_BYTES], uint16_t sequence, uint16_t type,
                          uint32_t bytes);

// Records.
struct FcHello {
    uint32_t version;
    uint32_t build;
};
struct FcHelloReply {
    uint32_t version;
    uint32_t status;
};
// GET and MISSING.
struct FcObject {
    uint32_t kind;
    uint32_t fileId;
    uint8_t stream;
};
struct FcBegin {
    FcObject object;
    uint32_t bytes;
};

void FcHelloEncode(const FcHello& hello, uint8_t out[FC_HELLO_BYTES]);
void FcHelloReplyEncode(const FcHelloReply& reply, uint8_t out[FC_HELLO_REPLY_BYTES]);
void FcObjectEncode(const FcObject& object, uint8_t out[FC_OBJECT_BYTES]);
void FcBeginEncode(const FcBegin& begin, uint8_t out[FC_BEGIN_BYTES]);

// Decode a packet's payload; FC_ERROR_NONE or why not (FC_ERROR_TYPE for a
// packet of another type, FC_ERROR_LENGTH, FC_ERROR_RECORD for a kind out of
// range, a file id that does not fit the kind, BEGIN bytes over its kind's
// limit).
FcError FcHelloDecode(const FcPacket& packet, FcHello* hello);
FcError FcHelloReplyDecode(const FcPacket& packet, FcHelloReply* reply);
// packet: a GET or a MISSING.
FcError FcObjectDecode(const FcPacket& packet, FcObject* object);
FcError FcBeginDecode(const FcPacket& packet, FcBegin* begin);
// The largest object of a kind; 0 for an unknown kind.
uint32_t FcObjectGetMaxBytes(uint32_t kind);
// kind known and file id and stream fitting it.
bool FcObjectIsValid(const FcObject& object);

// The manifest.
struct FcManifestEntry {
    uint32_t fileId;
    uint8_t stream;
    uint8_t flags;
    uint8_t extraBytes;
    uint32_t storedBytes;
    uint32_t crc;
    uint8_t sha256[FC_SHA256_BYTES];
};

struct FcManifest {
    uint32_t programBytes = 0;
    uint8_t programSha256[FC_SHA256_BYTES] = {};
    TArray<FcManifestEntry> entries; // sorted by (file id, stream), unique
};

// Fills an entry from a stored form (its CRC and SHA-256).
void FcManifestEntryMake(uint32_t fileId, uint8_t stream, uint8_t flags, const void* stored,
                         uint32_t storedBytes, uint32_t extraBytes, FcManifestEntry* entry);
// Sorts the entries by (file id, stream); a later duplicate is kept, as the
// encoder then refuses it.
void FcManifestSort(FcManifest* manifest);
// Checks every limit of the format; FC_ERROR_NONE when the manifest may be
// encoded.
FcError FcManifestCheck(const FcManifest& manifest);
// Replaces out with the encoded manifest; false (out empty) when the check
// fails.
bool FcManifestEncode(const FcManifest& manifest, TArray<uint8_t>* out);
// Replaces *manifest with the decoded bytes; on an error it is left empty.
FcError FcManifestDecode(const uint8_t data[], uint32_t bytes, FcManifest* manifest);
// The parts of a signed manifest, pointing into its bytes.
struct FcSignedManifest {
    const uint8_t* manifest;
    uint32_t manifestBytes;
    const uint8_t* programSignature;
    uint32_t programSignatureBytes;
    uint32_t signedBytes; // the bytes the manifest signature covers, from the start
    const uint8_t* signature;
    uint32_t signatureBytes;
};
// Splits a signed manifest; FC_ERROR_SIGNATURE when a length does not fit.
// Nothing is checked against a key here.
FcError FcSignedManifestSplit(const uint8_t data[], uint32_t bytes, FcSignedManifest* parts);
// Appends the program signature and its length to an encoded manifest: what
// the manifest signature then covers.
void FcSignedManifestAddProgramSignature(TArray<uint8_t>* out, const uint8_t signature[], uint32_t bytes);
// Appends the manifest signature and its length.
void FcSignedManifestAddSignature(TArray<uint8_t>* out, const uint8_t signature[], uint32_t bytes);

// The entry of (file id, stream) or null.
const FcManifestEntry* FcManifestFind(const FcManifest& manifest, uint32_t fileId, uint8_t stream);

// How a received stored form compares with its entry.
enum FcCheck : uint32_t {
    FC_CHECK_OK,
    FC_CHECK_SIZE,    // not the entry's stored bytes
    FC_CHECK_CRC,     // not the entry's CRC
    FC_CHECK_SHA256,  // not the entry's SHA-256
    FC_CHECK_TRAILER, // the size trailer does not decode
    FC_CHECKS
};
FcCheck FcCheckStored(const FcManifestEntry& entry, const void* stored, uint32_t bytes);
const char* FcCheckGetText(FcCheck check);
// Whether bytes have the given SHA-256 (a program image against the manifest).
bool FcSha256Matches(const void* data, uint32_t bytes, const uint8_t sha256[FC_SHA256_BYTES]);
