// The archive container's byte layout: header, MFT entries, stored streams.

#include "base/compress/cmpapi.h"
#include "base/os/err.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/exearchiveint.h"
#include "base/rtl/memprim.h"
#include "base/rtl/product.h"

uint32_t IExeArchiveMagic () {
    return ARCHIVE_MAGIC_BASE + ProductGetProgramId();
}

void IExeArchiveEncodeHeader (const ArchiveHeader& header, uint8_t bytes[ARCHIVE_HEADER_BYTES]) {
    IExePutU32(bytes + 0, header.magic);
    IExePutU32(bytes + 4, header.headerSize);
    IExePutU32(bytes + 8, header.blockSize);
    IExePutU32(bytes + 12, header.headerCrc);
    IExeArchiveEncodeHeaderTail(header, bytes + ARCHIVE_HEADER_TAIL_OFFSET);
}

void IExeArchiveDecodeHeader (const uint8_t bytes[ARCHIVE_HEADER_BYTES], ArchiveHeader* header) {
    header->magic      = IExeGetU32(bytes + 0);
    header->headerSize = IExeGetU32(bytes + 4);
    header->blockSize  = IExeGetU32(bytes + 8);
    header->headerCrc  = IExeGetU32(bytes + 12);
    header->mftOffset  = IExeGetU64(bytes + 16);
    header->mftSize    = IExeGetU32(bytes + 24);
    header->flags      = IExeGetU32(bytes + 28);
}

void IExeArchiveEncodeHeaderTail (const ArchiveHeader& header, uint8_t bytes[ARCHIVE_HEADER_TAIL_BYTES]) {
    IExePutU64(bytes + 0, header.mftOffset);
    IExePutU32(bytes + 8, header.mftSize);
    IExePutU32(bytes + 12, header.flags);
}

void IExeArchiveEncodeEntry (const MftEntry& entry, uint8_t bytes[ARCHIVE_ENTRY_BYTES]) {
    IExePutU64(bytes + 0, entry.offset);
    IExePutU32(bytes + 8, entry.size);
    IExePutU16(bytes + 12, entry.extraBytes);
    bytes[14] = entry.flags;
    bytes[15] = entry.stream;
    IExePutU32(bytes + 16, entry.nextStream);
    IExePutU32(bytes + 20, entry.crc);
}

void IExeArchiveDecodeEntry (const uint8_t bytes[ARCHIVE_ENTRY_BYTES], MftEntry* entry) {
    entry->offset     = IExeGetU64(bytes + 0);
    entry->size       = IExeGetU32(bytes + 8);
    entry->extraBytes = IExeGetU16(bytes + 12);
    entry->flags      = bytes[14];
    entry->stream     = bytes[15];
    entry->nextStream = IExeGetU32(bytes + 16);
    entry->crc        = IExeGetU32(bytes + 20);
}

void IExeArchiveEncodeDescriptor (const MftDescriptor& descriptor, uint8_t bytes[ARCHIVE_ENTRY_BYTES]) {
    IExePutU32(bytes + 0, descriptor.signature);
    IExePutU32(bytes + 4, descriptor.counter);
    IExePutU32(bytes + 8, descriptor.reserved);
    IExePutU32(bytes + 12, descriptor.entryCount);
    IExePutU64(bytes + 16, descriptor.reserved2);
}

void IExeArchiveDecodeDescriptor (const uint8_t bytes[ARCHIVE_ENTRY_BYTES], MftDescriptor* descriptor) {
    descriptor->signature  = IExeGetU32(bytes + 0);
    descriptor->counter    = IExeGetU32(bytes + 4);
    descriptor->reserved   = IExeGetU32(bytes + 8);
    descriptor->entryCount = IExeGetU32(bytes + 12);
    descriptor->reserved2  = IExeGetU64(bytes + 16);
}

uint32_t IExeArchiveHeaderCrc (const uint8_t bytes[ARCHIVE_HEADER_BYTES]) {
    return CrcCompute(0, bytes, ARCHIVE_HEADER_CRC_BYTES);
}

uint32_t IExeArchiveMftCrc (const uint8_t* mft, uint32_t bytes) {
    constexpr uint32_t mftEntryStart = INDEX_MFT * ARCHIVE_ENTRY_BYTES;
    constexpr uint32_t mftEntryEnd   = mftEntryStart + ARCHIVE_ENTRY_BYTES;
    ASSERT(bytes >= ARCHIVE_FIXED_ENTRIES * ARCHIVE_ENTRY_BYTES);
    const uint32_t crc = CrcCompute(0, mft, mftEntryStart);
    return CrcCompute(crc, mft + mftEntryEnd, bytes - mftEntryEnd);
}

uint32_t ExeArchiveStoreContent (void* stored, const void* content, uint32_t bytes, uint32_t* extraBytes) {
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
        if (compressedBytes != bytes)
            MemCopy(stored, content, bytes);
        return bytes;
    }
    uint8_t* const trailer = static_cast<uint8_t*>(stored) + compressedBytes;
    IExePutU16(trailer + 0, (uint16_t)EXE_ARCHIVE_SIZE_TRAILER_BYTES);
    IExePutU16(trailer + 2, TRAILER_DECOMPRESSED_SIZE);
    IExePutU32(trailer + 4, bytes);
    *extraBytes = EXE_ARCHIVE_SIZE_TRAILER_BYTES;
    return compressedBytes + EXE_ARCHIVE_SIZE_TRAILER_BYTES;
}

bool ExeArchiveDecodeTrailer (const void* stored, uint32_t bytes, uint32_t extraBytes, uint32_t* payloadBytes,
                              uint32_t* decompressedSize) {
    ASSERT(payloadBytes && decompressedSize);
    ASSERT(stored || !bytes);
    *payloadBytes     = 0;
    *decompressedSize = 0;
    if (extraBytes > bytes)
        return false;
    const uint8_t* record    = static_cast<const uint8_t*>(stored) + (bytes - extraBytes);
    uint32_t       remaining = extraBytes;
    uint32_t       size      = 0;
    while (remaining >= TRAILER_HEAD_BYTES) {
        const uint32_t recordBytes = IExeGetU16(record);
        const uint16_t type        = IExeGetU16(record + 2);
        // A record shorter than its own head would never move the walk on.
        if (recordBytes < TRAILER_HEAD_BYTES || recordBytes > remaining)
            return false;
        if (type == TRAILER_DECOMPRESSED_SIZE) {
            if (recordBytes != EXE_ARCHIVE_SIZE_TRAILER_BYTES)
                return false;
            size = IExeGetU32(record + TRAILER_HEAD_BYTES);
        } else if (type & TRAILER_TYPE_REQUIRED) {
            return false;
        }
        record += recordBytes;
        remaining -= recordBytes;
    }
    if (remaining)
        return false;
    *payloadBytes     = bytes - extraBytes;
    *decompressedSize = size;
    return true;
}
