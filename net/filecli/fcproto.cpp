// The file server's wire format. Everything from the peer is bounded before
// it is used: a packet's header by its type's limits before any payload byte
// is gathered (so a peer can make the reader hold one data packet at most),
// the manifest's size by its entry count before any entry is read, and every
// value of a record by its range.
#include "net/filecli/fcproto.h"

#include "base/crypt/cptapi.h"
#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/exearchive.h"
#include "base/rtl/exe/exefile.h"

#include <algorithm>
#include <cstring>

namespace {

// One row of the table that decides which packet types a side may send and how many payload bytes
// each may carry. FcPacketGetLimits matches type and sender together, so a type known to the
// protocol still fails when the wrong side sends it.
struct ILimit {
    uint16_t type;
    FcSide sender;
    uint32_t minBytes;
    uint32_t maxBytes;
};

// Each type has one row and so one lawful sender. Records of fixed size have equal limits, which
// makes ICheckHeader refuse any other length. A new type needs a row here, or every reader answers
// it with FC_ERROR_TYPE.
constexpr ILimit LIMITS[] = {
    {FC_MSG_HELLO, FC_SIDE_CLIENT, FC_HELLO_BYTES, FC_HELLO_BYTES},
    {FC_MSG_GET, FC_SIDE_CLIENT, FC_OBJECT_BYTES, FC_OBJECT_BYTES},
    {FC_MSG_HELLO_REPLY, FC_SIDE_SERVER, FC_HELLO_REPLY_BYTES, FC_HELLO_REPLY_BYTES},
    {FC_MSG_BEGIN, FC_SIDE_SERVER, FC_BEGIN_BYTES, FC_BEGIN_BYTES},
    // An empty data packet would only let a peer keep the reader busy.
    {FC_MSG_DATA, FC_SIDE_SERVER, 1, FC_DATA_MAX},
    {FC_MSG_END, FC_SIDE_SERVER, 0, 0},
    {FC_MSG_MISSING, FC_SIDE_SERVER, FC_OBJECT_BYTES, FC_OBJECT_BYTES},
};

// Latches the error in the reader. FcReaderFeed tests it first on every later call, so a refused
// stream stays refused until FcReaderInit.
FcReadStatus IFail(FcReader* reader, FcError error) {
    reader->m_error = error;
    return FC_READ_ERROR;
}

// The header is whole: its type, length and sequence.
FcError ICheckHeader(const FcReader* reader) {
    // The header is sequence at offset 0, type at 2 and payload length at 4, all little-endian.
    // IEndPacket and FcPacketEncodeHeader use the same offsets and must change together with
    // these.
    const uint16_t sequence = ByteLoadLe16(reader->m_header);
    const uint16_t type = ByteLoadLe16(reader->m_header + 2);
    const uint32_t bytes = ByteLoadLe32(reader->m_header + 4);
    uint32_t minBytes = 0;
    uint32_t maxBytes = 0;
    if (!FcPacketGetLimits(reader->m_sender, type, &minBytes, &maxBytes))
        return FC_ERROR_TYPE;
    // This bound is what lets FcReaderFeed size its buffer from the length field without a further
    // test.
    if (bytes < minBytes || bytes > maxBytes)
        return FC_ERROR_LENGTH;
    // Reader and writer both count from 0 after their init, so a lost, repeated or reordered
    // packet shows up here. Both ends must therefore be initialised afresh for every new
    // connection.
    if (sequence != reader->m_nextSequence)
        return FC_ERROR_SEQUENCE;
    return FC_ERROR_NONE;
}

// Describes the finished packet and makes the reader ready for the next header. Only m_have is
// reset: the buffer keeps its bytes, because payload may point into it.
void IEndPacket(FcReader* reader, const uint8_t* payload, FcPacket* packet) {
    packet->sequence = ByteLoadLe16(reader->m_header);
    packet->type = ByteLoadLe16(reader->m_header + 2);
    packet->bytes = ByteLoadLe32(reader->m_header + 4);
    packet->payload = payload;
    reader->m_have = 0;
    ++reader->m_nextSequence; // wraps at 65536 as the wire's does
}

// A fixed-size record's reader: FC_ERROR_TYPE for another type, FC_ERROR_LENGTH
// for another size.
FcError IOpenRecord(const FcPacket& packet, uint16_t type, uint32_t bytes, CByteReader* reader) {
    // The type is tested before the size, so a wrong packet that happens to have the right length
    // is still reported as FC_ERROR_TYPE. On an error the caller's reader is left as it was.
    if (packet.type != type)
        return FC_ERROR_TYPE;
    if (packet.bytes != bytes)
        return FC_ERROR_LENGTH;
    *reader = CByteReader(packet.payload, packet.bytes);
    return FC_ERROR_NONE;
}

// Takes nine bytes: kind, file id and a one-byte stream. It checks nothing itself; callers test
// Failed() and then FcObjectIsValid.
FcObject IReadObject(CByteReader* reader) {
    FcObject object;
    object.kind = reader->ReadLe32();
    object.fileId = reader->ReadLe32();
    object.stream = reader->ReadU8();
    return object;
}

void IWriteObject(CByteWriter* writer, const FcObject& object) {
    writer->WriteLe32(object.kind);
    writer->WriteLe32(object.fileId);
    writer->WriteU8(object.stream);
}

// Orders by file id, then by stream: (5,1) comes before (6,0), and (5,0) before (5,1). Sorting,
// checking and searching share this function; if one of them used another order, the binary search
// in FcManifestFind would miss entries.
bool IEntryLess(const FcManifestEntry& a, const FcManifestEntry& b) {
    return a.fileId != b.fileId ? a.fileId < b.fileId : a.stream < b.stream;
}

FcError ICheckEntry(const FcManifestEntry& entry) {
    if (!entry.fileId)
        return FC_ERROR_RECORD;
    // An entry has either no size trailer or one of exactly the archive's trailer size; nothing in
    // between is accepted.
    if (entry.extraBytes != 0 && entry.extraBytes != EXE_ARCHIVE_SIZE_TRAILER_BYTES)
        return FC_ERROR_SIZE;
    // The trailer is counted within storedBytes, so the stored size can never be smaller than
    // extraBytes.
    if (entry.storedBytes > EXE_FILE_MAX_CONTENT || entry.storedBytes < entry.extraBytes)
        return FC_ERROR_SIZE;
    return FC_ERROR_NONE;
}

// The field order and widths must mirror IWriteEntry and add up to FC_MANIFEST_ENTRY_BYTES, since
// FcManifestDecode derives the expected input size from that constant. The values are checked
// later, by FcManifestCheck.
FcManifestEntry IReadEntry(CByteReader* reader) {
    FcManifestEntry entry;
    entry.fileId = reader->ReadLe32();
    entry.stream = reader->ReadU8();
    entry.flags = reader->ReadU8();
    entry.extraBytes = reader->ReadU8();
    reader->Skip(1); // reserved
    entry.storedBytes = reader->ReadLe32();
    entry.crc = reader->ReadLe32();
    reader->ReadBytes(entry.sha256, FC_SHA256_BYTES);
    return entry;
}

void IWriteEntry(CByteWriter* writer, const FcManifestEntry& entry) {
    writer->WriteLe32(entry.fileId);
    writer->WriteU8(entry.stream);
    writer->WriteU8(entry.flags);
    writer->WriteU8(entry.extraBytes);
    // The reserved byte goes out as zero, and IReadEntry skips it whatever it holds.
    writer->WriteU8(0);
    writer->WriteLe32(entry.storedBytes);
    writer->WriteLe32(entry.crc);
    writer->WriteBytes(entry.sha256, FC_SHA256_BYTES);
}

} // namespace

const char* FcErrorGetText(FcError error) {
    switch (error) {
    case FC_ERROR_NONE:
        return "no error";
    case FC_ERROR_TYPE:
        return "a packet of an unexpected type";
    case FC_ERROR_LENGTH:
        return "a length out of range";
    case FC_ERROR_SEQUENCE:
        return "a packet out of sequence";
    case FC_ERROR_RECORD:
        return "a record value out of range";
    case FC_ERROR_MAGIC:
        return "not a manifest of this version";
    case FC_ERROR_COUNT:
        return "too many manifest entries";
    case FC_ERROR_ORDER:
        return "manifest entries out of order or repeated";
    case FC_ERROR_SIZE:
        return "a size out of range";
    case FC_ERROR_SIGNATURE:
        return "a signature length out of range";
    default:
        ASSERT_SWITCH_DEFAULT(error);
    }
}

// Both limits are set to zero when the type is unknown or belongs to the other side, so the
// outputs are defined even if the result is false.
bool FcPacketGetLimits(FcSide sender, uint16_t type, uint32_t* minBytes, uint32_t* maxBytes) {
    ASSERT(minBytes && maxBytes);
    for (const ILimit& limit : LIMITS) {
        if (limit.type == type && limit.sender == sender) {
            *minBytes = limit.minBytes;
            *maxBytes = limit.maxBytes;
            return true;
        }
    }
    *minBytes = 0;
    *maxBytes = 0;
    return false;
}

// Sender is the side whose packets will be read, not the caller's own: the client passes
// FC_SIDE_SERVER. This also clears a latched error and forgets a half-read packet.
void FcReaderInit(FcReader* reader, FcSide sender) {
    ASSERT(reader);
    ASSERT(sender == FC_SIDE_CLIENT || sender == FC_SIDE_SERVER);
    reader->m_sender = sender;
    reader->m_nextSequence = 0;
    reader->m_error = FC_ERROR_NONE;
    reader->m_have = 0;
    memset(reader->m_header, 0, sizeof(reader->m_header));
    reader->m_buffer.Clear();
}

// Takes in at most one packet per call and reports in used how much of data it consumed, so the
// caller loops with the rest. The packet is filled only for FC_READ_PACKET. Its payload points
// into data or into the reader's buffer, so it must be used or copied before data goes away or the
// reader is fed again.
FcReadStatus FcReaderFeed(FcReader* reader, const uint8_t data[], uint32_t bytes, uint32_t* used,
                          FcPacket* packet) {
    ASSERT(reader && used && packet);
    ASSERT(data || !bytes);
    *used = 0;
    if (reader->m_error != FC_ERROR_NONE)
        return FC_READ_ERROR;

    uint32_t taken = 0;
    // m_have counts header and payload bytes together. Below the header size the header is still
    // being gathered, perhaps over several calls; at or above it, the header has already passed
    // ICheckHeader and is not checked again.
    if (reader->m_have < FC_PACKET_HEADER_BYTES) {
        taken = std::min(bytes, FC_PACKET_HEADER_BYTES - reader->m_have);
        memcpy(reader->m_header + reader->m_have, data, taken);
        reader->m_have += taken;
        *used = taken;
        if (reader->m_have < FC_PACKET_HEADER_BYTES)
            return FC_READ_MORE;
        if (const FcError error = ICheckHeader(reader))
            return IFail(reader, error);
    }

    // Read again from the kept header, because a call may resume in the middle of a payload. A
    // packet without payload has length 0 and so completes just below, with no further input
    // needed.
    const uint32_t length = ByteLoadLe32(reader->m_header + 4);
    const uint32_t have = reader->m_have - FC_PACKET_HEADER_BYTES;
    const uint32_t left = bytes - taken;
    // A payload that arrived in one piece is handed out where it lies.
    if (!have && left >= length) {
        *used = taken + length;
        IEndPacket(reader, data + taken, packet);
        return FC_READ_PACKET;
    }
    // The buffer is sized once, before the first payload byte is stored. If the input ended right
    // after the header, the next call comes here again with have still 0, which loses nothing.
    if (!have)
        reader->m_buffer.SetCount(length);
    // Stops at the end of this packet. With a length of 100 and 40 bytes already held, an input of
    // 75 gives take = 60; the other 15 stay unconsumed and begin the next packet.
    const uint32_t take = std::min(left, length - have);
    memcpy(reader->m_buffer.Data() + have, data + taken, take);
    reader->m_have += take;
    *used = taken + take;
    if (have + take < length)
        return FC_READ_MORE;
    IEndPacket(reader, reader->m_buffer.Data(), packet);
    return FC_READ_PACKET;
}

FcError FcReaderGetError(const FcReader* reader) {
    ASSERT(reader);
    return reader->m_error;
}

// Zero means the stream stands between two packets. Otherwise it is the number of bytes held of an
// unfinished one, header included, which tells whether a stream ended in the middle of a packet.
uint32_t FcReaderGetPending(const FcReader* reader) {
    ASSERT(reader);
    return reader->m_have;
}

// The length written is that of the payload alone, without the header.
void FcPacketEncodeHeader(uint8_t out[FC_PACKET_HEADER_BYTES], uint16_t sequence, uint16_t type,
                          uint32_t bytes) {
    ASSERT(out);
    ByteStoreLe16(out, sequence);
    ByteStoreLe16(out + 2, type);
    ByteStoreLe32(out + 4, bytes);
}

// Restarts the numbering at 0, to match a peer whose reader has just been initialised.
void FcWriterInit(FcWriter* writer) {
    ASSERT(writer);
    writer->m_nextSequence = 0;
}

// Appends a packet behind whatever out already holds, so several can be gathered and written in
// one piece. Each call uses up a sequence number, so the peer accepts the bytes only in the order
// they were added. The type's limits are not checked here: the caller must split data into packets
// of at most FC_DATA_MAX.
void FcWriterAdd(FcWriter* writer, uint16_t type, const void* payload, uint32_t bytes, TArray<uint8_t>* out) {
    ASSERT(writer && out);
    ASSERT(payload || !bytes);
    // An offset rather than a pointer, as it has to hold good after SetCount has grown the array.
    const uint32_t start = out->Count();
    ASSERT((uint64_t)start + FC_PACKET_HEADER_BYTES + bytes <= UINT32_MAX);
    out->SetCount(start + FC_PACKET_HEADER_BYTES + bytes);
    FcPacketEncodeHeader(out->Data() + start, writer->m_nextSequence++, type, bytes);
    if (bytes)
        memcpy(out->Data() + start + FC_PACKET_HEADER_BYTES, payload, bytes);
}

void FcHelloEncode(const FcHello& hello, uint8_t out[FC_HELLO_BYTES]) {
    CByteWriter writer(out, FC_HELLO_BYTES);
    writer.WriteLe32(hello.version);
    writer.WriteLe32(hello.build);
    ASSERT(!writer.Failed());
}

void FcHelloReplyEncode(const FcHelloReply& reply, uint8_t out[FC_HELLO_REPLY_BYTES]) {
    CByteWriter writer(out, FC_HELLO_REPLY_BYTES);
    writer.WriteLe32(reply.version);
    writer.WriteLe32(reply.status);
    ASSERT(!writer.Failed());
}

void FcObjectEncode(const FcObject& object, uint8_t out[FC_OBJECT_BYTES]) {
    CByteWriter writer(out, FC_OBJECT_BYTES);
    IWriteObject(&writer, object);
    ASSERT(!writer.Failed());
}

void FcBeginEncode(const FcBegin& begin, uint8_t out[FC_BEGIN_BYTES]) {
    CByteWriter writer(out, FC_BEGIN_BYTES);
    IWriteObject(&writer, begin.object);
    writer.WriteLe32(begin.bytes);
    ASSERT(!writer.Failed());
}

// Any version and build decode without error; judging them is left to the caller.
FcError FcHelloDecode(const FcPacket& packet, FcHello* hello) {
    ASSERT(hello);
    CByteReader reader;
    if (const FcError error = IOpenRecord(packet, FC_MSG_HELLO, FC_HELLO_BYTES, &reader))
        return error;
    hello->version = reader.ReadLe32();
    hello->build = reader.ReadLe32();
    return reader.Failed() ? FC_ERROR_LENGTH : FC_ERROR_NONE;
}

// A refusing status is still a well-formed reply and gives FC_ERROR_NONE. The caller must look at
// status and version itself, as the client's greeting handler does.
FcError FcHelloReplyDecode(const FcPacket& packet, FcHelloReply* reply) {
    ASSERT(reply);
    CByteReader reader;
    if (const FcError error = IOpenRecord(packet, FC_MSG_HELLO_REPLY, FC_HELLO_REPLY_BYTES, &reader))
        return error;
    reply->version = reader.ReadLe32();
    reply->status = reader.ReadLe32();
    return reader.Failed() ? FC_ERROR_LENGTH : FC_ERROR_NONE;
}

FcError FcObjectDecode(const FcPacket& packet, FcObject* object) {
    ASSERT(object);
    // GET and MISSING carry the same record, so one decoder serves both. Any other type is
    // compared with GET and so fails in IOpenRecord with FC_ERROR_TYPE.
    const uint16_t type = packet.type == FC_MSG_MISSING ? FC_MSG_MISSING : FC_MSG_GET;
    CByteReader reader;
    if (const FcError error = IOpenRecord(packet, type, FC_OBJECT_BYTES, &reader))
        return error;
    *object = IReadObject(&reader);
    if (reader.Failed())
        return FC_ERROR_LENGTH;
    // The object has been filled in by now even if it is invalid, so callers must go by the
    // result.
    return FcObjectIsValid(*object) ? FC_ERROR_NONE : FC_ERROR_RECORD;
}

FcError FcBeginDecode(const FcPacket& packet, FcBegin* begin) {
    ASSERT(begin);
    CByteReader reader;
    if (const FcError error = IOpenRecord(packet, FC_MSG_BEGIN, FC_BEGIN_BYTES, &reader))
        return error;
    begin->object = IReadObject(&reader);
    begin->bytes = reader.ReadLe32();
    if (reader.Failed())
        return FC_ERROR_LENGTH;
    // The announced size is held only to the limit of its kind here. Whether it equals the size
    // the manifest gives is for the receiver to compare, since this layer keeps no manifest.
    if (!FcObjectIsValid(begin->object) || begin->bytes > FcObjectGetMaxBytes(begin->object.kind))
        return FC_ERROR_RECORD;
    return FC_ERROR_NONE;
}

// An unknown kind gets 0, so no object of it with any content fits the limit.
uint32_t FcObjectGetMaxBytes(uint32_t kind) {
    switch (kind) {
    case FC_KIND_MANIFEST:
        return FC_SIGNED_MANIFEST_MAX_BYTES;
    case FC_KIND_FILE:
        return EXE_FILE_MAX_CONTENT;
    case FC_KIND_PROGRAM:
        return FC_PROGRAM_MAX_BYTES;
    default:
        return 0;
    }
}

// There is just one manifest and one program, so their file id and stream must be zero, which
// leaves each a single spelling on the wire. A file needs a nonzero id, and its stream may have
// any value.
bool FcObjectIsValid(const FcObject& object) {
    switch (object.kind) {
    case FC_KIND_MANIFEST:
    case FC_KIND_PROGRAM:
        return !object.fileId && !object.stream;
    case FC_KIND_FILE:
        return object.fileId != 0;
    default:
        return false;
    }
}

// CRC and SHA-256 cover all the stored bytes, size trailer included, just as FcCheckStored
// computes them. The values are not range-checked here; FcManifestEncode refuses the manifest
// later if they are wrong.
void FcManifestEntryMake(uint32_t fileId, uint8_t stream, uint8_t flags, const void* stored,
                         uint32_t storedBytes, uint32_t extraBytes, FcManifestEntry* entry) {
    ASSERT(entry);
    ASSERT(stored || !storedBytes);
    ASSERT(extraBytes <= UINT8_MAX);
    entry->fileId = fileId;
    entry->stream = stream;
    entry->flags = flags;
    entry->extraBytes = (uint8_t)extraBytes;
    entry->storedBytes = storedBytes;
    entry->crc = CrcCompute(0, stored, storedBytes);
    CryptHash(CRYPT_ALGORITHM_SHA256, entry->sha256, storedBytes, stored);
}

// Must run before FcManifestEncode or FcManifestFind if the entries were gathered in another
// order. Duplicates survive the sort and are then refused by FcManifestCheck.
void FcManifestSort(FcManifest* manifest) {
    ASSERT(manifest);
    FcManifestEntry* const first = manifest->entries.Data();
    std::stable_sort(first, first + manifest->entries.Count(), IEntryLess);
}

FcError FcManifestCheck(const FcManifest& manifest) {
    if (manifest.entries.Count() > FC_MANIFEST_MAX_ENTRIES)
        return FC_ERROR_COUNT;
    if (manifest.programBytes > FC_PROGRAM_MAX_BYTES)
        return FC_ERROR_SIZE;
    for (uint32_t i = 0; i < manifest.entries.Count(); ++i) {
        const FcManifestEntry& entry = manifest.entries[i];
        if (const FcError error = ICheckEntry(entry))
            return error;
        // The order must be strictly rising, which catches repeats too: (5,0), (5,1), (6,0)
        // passes, while a second (5,1) is not less than the first and gives FC_ERROR_ORDER.
        if (i && !IEntryLess(manifest.entries[i - 1], entry))
            return FC_ERROR_ORDER;
    }
    return FC_ERROR_NONE;
}

// Replaces the content of out, so signatures are added only afterwards. If the manifest fails its
// check, out is left empty.
bool FcManifestEncode(const FcManifest& manifest, TArray<uint8_t>* out) {
    ASSERT(out);
    out->Clear();
    if (FcManifestCheck(manifest) != FC_ERROR_NONE)
        return false;
    // The check above has capped the count before it enters the size calculation.
    const uint32_t count = manifest.entries.Count();
    out->SetCount(FC_MANIFEST_HEADER_BYTES + count * FC_MANIFEST_ENTRY_BYTES);
    CByteWriter writer(out->Data(), out->Count());
    writer.WriteLe32(FC_MANIFEST_MAGIC);
    writer.WriteLe32(FC_MANIFEST_VERSION);
    writer.WriteLe32(count);
    writer.WriteLe32(manifest.programBytes);
    writer.WriteBytes(manifest.programSha256, FC_SHA256_BYTES);
    for (uint32_t i = 0; i < count; ++i)
        IWriteEntry(&writer, manifest.entries[i]);
    // The header and entry constants must match what was written to the byte; this catches a field
    // added without changing them.
    ASSERT(!writer.Failed() && writer.Offset() == writer.Size());
    return true;
}

// Takes the bare manifest, without the signatures behind it: any extra byte is an error, so pass
// the part FcSignedManifestSplit marks out. On every error the caller's manifest is left empty, as
// the result is built in a local and moved over only after all checks.
FcError FcManifestDecode(const uint8_t data[], uint32_t bytes, FcManifest* manifest) {
    ASSERT(manifest);
    ASSERT(data || !bytes);
    manifest->entries.Clear();
    manifest->programBytes = 0;
    memset(manifest->programSha256, 0, sizeof(manifest->programSha256));

    CByteReader reader(data, bytes);
    const uint32_t magic = reader.ReadLe32();
    const uint32_t version = reader.ReadLe32();
    const uint32_t count = reader.ReadLe32();
    const uint32_t programBytes = reader.ReadLe32();
    uint8_t programSha256[FC_SHA256_BYTES];
    reader.ReadBytes(programSha256, sizeof(programSha256));
    // One test covers all the header reads above; none of the values is used before it.
    if (reader.Failed())
        return FC_ERROR_LENGTH;
    if (magic != FC_MANIFEST_MAGIC || version != FC_MANIFEST_VERSION)
        return FC_ERROR_MAGIC;
    // Limits the count itself, as the size test below only shows that it agrees with the input.
    if (count > FC_MANIFEST_MAX_ENTRIES)
        return FC_ERROR_COUNT;
    // The size is known before anything is allocated for the entries.
    if (reader.Remaining() != (uint64_t)count * FC_MANIFEST_ENTRY_BYTES)
        return FC_ERROR_LENGTH;

    FcManifest decoded;
    decoded.programBytes = programBytes;
    memcpy(decoded.programSha256, programSha256, sizeof(programSha256));
    decoded.entries.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        decoded.entries[i] = IReadEntry(&reader);
    ASSERT(!reader.Failed() && reader.AtEnd());
    if (const FcError error = FcManifestCheck(decoded))
        return error;
    *manifest = std::move(decoded);
    return FC_ERROR_NONE;
}

// Splits manifest, program signature, its length, signature, its length. With parts of 100, 4 and
// 6 bytes the input has 114: the last two bytes say 6, so signedBytes is 106; the two before that
// say 4, so the manifest is the first 100. The parts point into data, which must outlive them.
// Only lengths are judged here, and a length of zero passes.
FcError FcSignedManifestSplit(const uint8_t data[], uint32_t bytes, FcSignedManifest* parts) {
    ASSERT(data || !bytes);
    ASSERT(parts);
    memset(parts, 0, sizeof(*parts));
    // Read from the end: each length sits after what it measures.
    uint64_t end = bytes;
    if (end < 2)
        return FC_ERROR_SIGNATURE;
    const uint32_t signatureBytes = ByteLoadLe16(data + end - 2);
    end -= 2;
    // The extra 2 keeps room for the program signature's length, which is read next from just
    // before the signature.
    if (signatureBytes > FC_SIGNATURE_MAX_BYTES || signatureBytes + 2ull > end)
        return FC_ERROR_SIGNATURE;
    end -= signatureBytes;
    // The outer signature covers everything in front of it: the manifest, the program signature
    // and that signature's length.
    const uint64_t signedBytes = end;
    const uint32_t programBytes = ByteLoadLe16(data + end - 2);
    end -= 2;
    if (programBytes > FC_SIGNATURE_MAX_BYTES || programBytes > end)
        return FC_ERROR_SIGNATURE;
    end -= programBytes;
    parts->manifest = data;
    parts->manifestBytes = (uint32_t)end;
    parts->programSignature = data + end;
    parts->programSignatureBytes = programBytes;
    parts->signedBytes = (uint32_t)signedBytes;
    parts->signature = data + signedBytes;
    parts->signatureBytes = signatureBytes;
    return FC_ERROR_NONE;
}

namespace {

// The length goes behind the bytes because FcSignedManifestSplit reads from the end. It is written
// even for an empty signature, which thus becomes two zero bytes and keeps the layout whole.
void IAddSigned(TArray<uint8_t>* out, const uint8_t signature[], uint32_t bytes) {
    ASSERT(out);
    ASSERT(signature || !bytes);
    ASSERT(bytes <= FC_SIGNATURE_MAX_BYTES);
    if (bytes)
        out->AddRange(signature, bytes);
    uint8_t length[2];
    ByteStoreLe16(length, (uint16_t)bytes);
    out->AddRange(length, 2);
}

} // namespace

// Must come after FcManifestEncode and before FcSignedManifestAddSignature; the split relies on
// that order.
void FcSignedManifestAddProgramSignature(TArray<uint8_t>* out, const uint8_t signature[], uint32_t bytes) {
    IAddSigned(out, signature, bytes);
}

// Comes last. The signature has to be made over out as it stands before this call, which is the
// range the split returns as signedBytes.
void FcSignedManifestAddSignature(TArray<uint8_t>* out, const uint8_t signature[], uint32_t bytes) {
    IAddSigned(out, signature, bytes);
}

// A binary search, so the entries must be in IEntryLess order, as in any manifest that passed
// FcManifestCheck. The result points into the manifest and holds only while its entries are
// unchanged.
const FcManifestEntry* FcManifestFind(const FcManifest& manifest, uint32_t fileId, uint8_t stream) {
    FcManifestEntry key = {};
    key.fileId = fileId;
    key.stream = stream;
    const FcManifestEntry* const first = manifest.entries.Data();
    const FcManifestEntry* const last = first + manifest.entries.Count();
    const FcManifestEntry* const found = std::lower_bound(first, last, key, IEntryLess);
    // lower_bound gives the first entry not less than the key, which may be a different one:
    // looking for file 5 among 3 and 7 lands on 7.
    if (found == last || found->fileId != fileId || found->stream != stream)
        return nullptr;
    return found;
}

// Goes from the cheapest test to the dearest, and the first mismatch is the one reported. A wrong
// size is found without reading the content at all.
FcCheck FcCheckStored(const FcManifestEntry& entry, const void* stored, uint32_t bytes) {
    ASSERT(stored || !bytes);
    if (bytes != entry.storedBytes || entry.extraBytes > bytes)
        return FC_CHECK_SIZE;
    if (CrcCompute(0, stored, bytes) != entry.crc)
        return FC_CHECK_CRC;
    if (!FcSha256Matches(stored, bytes, entry.sha256))
        return FC_CHECK_SHA256;
    uint32_t payloadBytes = 0;
    uint32_t decompressedSize = 0;
    // The content already matches the manifest's digest here, so a failure means the trailer was
    // bad when the entry was made, not that the transfer damaged it.
    if (!ExeArchiveDecodeTrailer(stored, bytes, entry.extraBytes, &payloadBytes, &decompressedSize))
        return FC_CHECK_TRAILER;
    // The file layer refuses to expand a stream past this; so does the check.
    if (decompressedSize > EXE_FILE_MAX_CONTENT)
        return FC_CHECK_TRAILER;
    return FC_CHECK_OK;
}

const char* FcCheckGetText(FcCheck check) {
    switch (check) {
    case FC_CHECK_OK:
        return "it matches";
    case FC_CHECK_SIZE:
        return "its size does not match";
    case FC_CHECK_CRC:
        return "its CRC does not match";
    case FC_CHECK_SHA256:
        return "its SHA-256 does not match";
    case FC_CHECK_TRAILER:
        return "its size trailer is corrupt";
    default:
        ASSERT_SWITCH_DEFAULT(check);
    }
}

// Hashes the whole input on each call. Null data is allowed when bytes is 0, and is then compared
// as the digest of empty input.
bool FcSha256Matches(const void* data, uint32_t bytes, const uint8_t sha256[FC_SHA256_BYTES]) {
    ASSERT(data || !bytes);
    ASSERT(sha256);
    uint8_t digest[FC_SHA256_BYTES];
    CryptHash(CRYPT_ALGORITHM_SHA256, digest, bytes, data);
    return memcmp(digest, sha256, sizeof(digest)) == 0;
}
