// The archive container's byte layout: header, MFT entries, stored streams.

#include "base/compress/cmpapi.h"
#include "base/os/core/err.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/exearchiveint.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/product.h"

// Turns the archive's structs into bytes and back, one little-endian field at a time, so struct
// padding and host byte order stay out of the format. Each Read function mirrors a Write function,
// and the order of the calls is the layout: a field moved in one must move in the other. The
// readers return no status, so a caller learns of short input from its CByteReader. The CRC
// functions work on bytes already laid out. ExeArchiveStoreContent packs a stream's content and
// may append a trailer, which ExeArchiveDecodeTrailer later takes apart to find the payload and
// its expanded size.
uint32_t IExeArchiveMagic() {
    return ARCHIVE_MAGIC_BASE + ProductGetProgramId();
}

void IExeArchiveReadHeader(CByteReader* reader, ArchiveHeader* header) {
    header->magic = reader->ReadLe32();
    header->headerSize = reader->ReadLe32();
    header->blockSize = reader->ReadLe32();
    header->headerCrc = reader->ReadLe32();
    header->mftOffset = reader->ReadLe64();
    header->mftSize = reader->ReadLe32();
    header->flags = reader->ReadLe32();
}

void IExeArchiveWriteHeader(CByteWriter* writer, const ArchiveHeader& header) {
    writer->WriteLe32(header.magic);
    writer->WriteLe32(header.headerSize);
    writer->WriteLe32(header.blockSize);
    writer->WriteLe32(header.headerCrc);
    IExeArchiveWriteHeaderTail(writer, header);
}

// Writes the header's last 16 bytes, from byte 16 on: offset 8, size 4, flags 4.
// IExeArchiveWriteHeader ends with it, so the two share one layout.
void IExeArchiveWriteHeaderTail(CByteWriter* writer, const ArchiveHeader& header) {
    writer->WriteLe64(header.mftOffset);
    writer->WriteLe32(header.mftSize);
    writer->WriteLe32(header.flags);
}

void IExeArchiveReadEntry(CByteReader* reader, MftEntry* entry) {
    entry->offset = reader->ReadLe64();
    entry->size = reader->ReadLe32();
    entry->extraBytes = reader->ReadLe16();
    entry->flags = reader->ReadU8();
    entry->stream = reader->ReadU8();
    entry->nextStream = reader->ReadLe32();
    entry->crc = reader->ReadLe32();
}

void IExeArchiveWriteEntry(CByteWriter* writer, const MftEntry& entry) {
    writer->WriteLe64(entry.offset);
    writer->WriteLe32(entry.size);
    writer->WriteLe16(entry.extraBytes);
    writer->WriteU8(entry.flags);
    writer->WriteU8(entry.stream);
    writer->WriteLe32(entry.nextStream);
    writer->WriteLe32(entry.crc);
}

// A descriptor takes 4 * 4 + 8 = 24 bytes, as many as an entry (8 + 4 + 2 + 1 + 1 + 4 + 4).
void IExeArchiveReadDescriptor(CByteReader* reader, MftDescriptor* descriptor) {
    descriptor->signature = reader->ReadLe32();
    descriptor->counter = reader->ReadLe32();
    descriptor->reserved = reader->ReadLe32();
    descriptor->entryCount = reader->ReadLe32();
    descriptor->reserved2 = reader->ReadLe64();
}

void IExeArchiveWriteDescriptor(CByteWriter* writer, const MftDescriptor& descriptor) {
    writer->WriteLe32(descriptor.signature);
    writer->WriteLe32(descriptor.counter);
    writer->WriteLe32(descriptor.reserved);
    writer->WriteLe32(descriptor.entryCount);
    writer->WriteLe64(descriptor.reserved2);
}

void IExeArchiveReadDirRecord(CByteReader* reader, ArchiveDirRecord* record) {
    record->fileId = reader->ReadLe32();
    record->mftIndex = reader->ReadLe32();
}

void IExeArchiveWriteDirRecord(CByteWriter* writer, const ArchiveDirRecord& record) {
    writer->WriteLe32(record.fileId);
    writer->WriteLe32(record.mftIndex);
}

// Bytes past ARCHIVE_HEADER_CRC_BYTES do not affect the result, so a change to them alone needs no
// new CRC.
uint32_t IExeArchiveHeaderCrc(const uint8_t bytes[ARCHIVE_HEADER_BYTES]) {
    return CrcCompute(0, bytes, ARCHIVE_HEADER_CRC_BYTES);
}

// Chains one CRC over the bytes before and after the entry at INDEX_MFT. That entry can change,
// its crc field included, without changing the result.
uint32_t IExeArchiveMftCrc(const uint8_t* mft, uint32_t bytes) {
    constexpr uint32_t mftEntryStart = INDEX_MFT * ARCHIVE_ENTRY_BYTES;
    constexpr uint32_t mftEntryEnd = mftEntryStart + ARCHIVE_ENTRY_BYTES;
    ASSERT(bytes >= ARCHIVE_FIXED_ENTRIES * ARCHIVE_ENTRY_BYTES);
    const uint32_t crc = CrcCompute(0, mft, mftEntryStart);
    return CrcCompute(crc, mft + mftEntryEnd, bytes - mftEntryEnd);
}

// Returns the bytes to store, never more than the content's. stored needs room for all of bytes
// and must not overlap content, which may be copied again after compression. For example, 900
// bytes that compress to 400 are stored as 408 with *extraBytes 8; at 893 the gain is only 7, so
// the 900 go in raw with *extraBytes 0.
uint32_t ExeArchiveStoreContent(void* stored, const void* content, uint32_t bytes, uint32_t* extraBytes) {
    ASSERT(extraBytes);
    ASSERT(stored || !bytes);
    ASSERT(content || !bytes);
    *extraBytes = 0;
    if (!bytes)
        return 0;
    unsigned compressedBytes = 0;
    CmpCompress(stored, &compressedBytes, content, bytes, nullptr, 0, 0);
    ASSERT(compressedBytes <= bytes);
    // The trailer costs 8 bytes: a smaller gain keeps the content as it is.
    if (bytes - compressedBytes < EXE_ARCHIVE_SIZE_TRAILER_BYTES) {
        // At equal size the code relies on CmpCompress having left the plain content in stored.
        if (compressedBytes != bytes)
            MemCopy(stored, content, bytes);
        return bytes;
    }
    CByteWriter trailer(static_cast<uint8_t*>(stored) + compressedBytes, EXE_ARCHIVE_SIZE_TRAILER_BYTES);
    // The record's length counts its own head: 2 + 2 + 4 = 8.
    trailer.WriteLe16((uint16_t)EXE_ARCHIVE_SIZE_TRAILER_BYTES);
    trailer.WriteLe16(TRAILER_DECOMPRESSED_SIZE);
    trailer.WriteLe32(bytes);
    ASSERT(!trailer.Failed());
    *extraBytes = EXE_ARCHIVE_SIZE_TRAILER_BYTES;
    return compressedBytes + EXE_ARCHIVE_SIZE_TRAILER_BYTES;
}

// With extraBytes 0 the whole stream is payload. A *decompressedSize of 0 means the payload is the
// content itself. On false both outputs are 0.
bool ExeArchiveDecodeTrailer(const void* stored, uint32_t bytes, uint32_t extraBytes, uint32_t* payloadBytes,
                             uint32_t* decompressedSize) {
    ASSERT(payloadBytes && decompressedSize);
    ASSERT(stored || !bytes);
    *payloadBytes = 0;
    *decompressedSize = 0;
    // Checked first, since bytes - extraBytes would wrap below.
    if (extraBytes > bytes)
        return false;
    CByteReader trailer(static_cast<const uint8_t*>(stored) + (bytes - extraBytes), extraBytes);
    uint32_t size = 0;
    while (trailer.Remaining() >= TRAILER_HEAD_BYTES) {
        const uint16_t recordBytes = trailer.ReadLe16();
        const uint16_t type = trailer.ReadLe16();
        // A record shorter than its own head would never move the walk on.
        if (recordBytes < TRAILER_HEAD_BYTES)
            return false;
        // Takes the whole payload out of the trailer, so a record of an unknown type is stepped
        // over; a length past the end makes the trailer fail.
        CByteReader payload = trailer.ReadSub(recordBytes - TRAILER_HEAD_BYTES);
        if (trailer.Failed())
            return false;
        if (type == TRAILER_DECOMPRESSED_SIZE) {
            if (recordBytes != EXE_ARCHIVE_SIZE_TRAILER_BYTES)
                return false;
            size = payload.ReadLe32();
        } else if (type & TRAILER_TYPE_REQUIRED) {
            // An unknown type is refused only when it carries the required bit.
            return false;
        }
    }
    // The records must fill the trailer exactly.
    if (!trailer.AtEnd())
        return false;
    *payloadBytes = bytes - extraBytes;
    *decompressedSize = size;
    return true;
}
