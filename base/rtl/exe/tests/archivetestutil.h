// Helpers of the archive engine's tests: image surgery and content models.
#pragma once

#include "base/rtl/exe/tests/archivefakeio.h"
#include "base/rtl/core/log.h"
#include "tests/support/testlog.h"

#include <functional>
#include <random>

// The header of the image; all zero when the image is shorter.
inline ArchiveHeader ArchiveHeaderOf(const ArchiveBytes& image) {
    CByteReader reader(image.data(), image.size());
    ArchiveHeader header{};
    IExeArchiveReadHeader(&reader, &header);
    return reader.Failed() ? ArchiveHeader{} : header;
}

// Bytes that compress well (text) or not at all (noise).
inline ArchiveBytes ArchivePattern(size_t bytes, uint32_t seed, bool compressible) {
    std::mt19937 random(seed);
    ArchiveBytes data(bytes);
    static const char kText[] = "the archive keeps every stream in blocks of its own file; ";
    for (size_t i = 0; i < bytes; ++i)
        data[i] = compressible ? (uint8_t)kText[(i + seed) % (sizeof(kText) - 1)] : (uint8_t)random();
    return data;
}

// The MFT that the image's header names, as entries (the descriptor apart).
struct ArchiveMftImage {
    MftDescriptor descriptor{};
    std::vector<MftEntry> entries;
};

// What lies beyond the image reads as zeros.
inline ArchiveMftImage ArchiveReadMft(const ArchiveBytes& image, uint64_t offset, uint32_t bytes) {
    CByteReader reader(image.data(), image.size());
    reader.Seek(offset);
    ArchiveMftImage mft;
    IExeArchiveReadDescriptor(&reader, &mft.descriptor);
    mft.entries.resize(bytes / ARCHIVE_ENTRY_BYTES);
    for (size_t index = 1; index < mft.entries.size(); ++index)
        IExeArchiveReadEntry(&reader, &mft.entries[index]);
    return mft;
}

// Writes the MFT at offset with its CRC recomputed; entry 3 is left as given.
inline void ArchiveWriteMft(ArchiveBytes* image, uint64_t offset, const ArchiveMftImage& mft) {
    const uint32_t bytes = (uint32_t)mft.entries.size() * ARCHIVE_ENTRY_BYTES;
    ArchiveBytes raw(bytes);
    CByteWriter writer(raw.data(), raw.size());
    IExeArchiveWriteDescriptor(&writer, mft.descriptor);
    for (size_t index = 1; index < mft.entries.size(); ++index)
        IExeArchiveWriteEntry(&writer, mft.entries[index]);
    MftEntry mftEntry = mft.entries[INDEX_MFT];
    mftEntry.crc = IExeArchiveMftCrc(raw.data(), bytes);
    writer.Seek(INDEX_MFT * ARCHIVE_ENTRY_BYTES);
    IExeArchiveWriteEntry(&writer, mftEntry);
    CArchiveFakeIo::Apply(image, offset, raw);
}

// Changes the current MFT in place (its size must stay).
inline void ArchiveEditMft(ArchiveBytes* image, const std::function<void(ArchiveMftImage*)>& edit) {
    const ArchiveHeader header = ArchiveHeaderOf(*image);
    ArchiveMftImage mft = ArchiveReadMft(*image, header.mftOffset, header.mftSize);
    edit(&mft);
    ArchiveWriteMft(image, header.mftOffset, mft);
}

// Rewrites the header's fields 0-31, with its CRC recomputed unless asked.
inline void ArchiveEditHeader(ArchiveBytes* image, const std::function<void(ArchiveHeader*)>& edit,
                              bool fixCrc = true) {
    ArchiveHeader header = ArchiveHeaderOf(*image);
    edit(&header);
    uint8_t bytes[ARCHIVE_HEADER_BYTES];
    CByteWriter writer(bytes, sizeof(bytes));
    IExeArchiveWriteHeader(&writer, header);
    if (fixCrc) {
        header.headerCrc = IExeArchiveHeaderCrc(bytes);
        writer.Seek(0);
        IExeArchiveWriteHeader(&writer, header);
    }
    CArchiveFakeIo::Apply(image, 0, ArchiveBytes(bytes, bytes + sizeof(bytes)));
}

inline std::vector<ArchiveDirRecord> ArchiveReadDirectory(const ArchiveBytes& image) {
    const ArchiveHeader header = ArchiveHeaderOf(image);
    const ArchiveMftImage mft = ArchiveReadMft(image, header.mftOffset, header.mftSize);
    const MftEntry& toc = mft.entries[INDEX_TOC];
    std::vector<ArchiveDirRecord> records(toc.size / ARCHIVE_DIR_RECORD_BYTES);
    CByteReader reader(image.data(), image.size());
    reader.Seek(toc.offset);
    for (ArchiveDirRecord& record : records)
        IExeArchiveReadDirRecord(&reader, &record);
    return records;
}

// Rewrites the directory in place (it must fit in its blocks) and the MFT
// entry that describes it.
inline void ArchiveEditDirectory(ArchiveBytes* image,
                                 const std::function<void(std::vector<ArchiveDirRecord>*)>& edit) {
    std::vector<ArchiveDirRecord> records = ArchiveReadDirectory(*image);
    edit(&records);
    ArchiveBytes raw(records.size() * ARCHIVE_DIR_RECORD_BYTES);
    CByteWriter writer(raw.data(), raw.size());
    for (const ArchiveDirRecord& record : records)
        IExeArchiveWriteDirRecord(&writer, record);
    ArchiveEditMft(image, [&](ArchiveMftImage* mft) {
        MftEntry& toc = mft->entries[INDEX_TOC];
        toc.size = (uint32_t)raw.size();
        toc.crc = CrcCompute(0, raw.data(), raw.size());
        CArchiveFakeIo::Apply(image, toc.offset, raw);
    });
}

// Zeroes every block that the current MFT does not name, so that no older
// MFT copy is left for a repair to find.
inline void ArchiveWipeUnnamed(ArchiveBytes* image) {
    const ArchiveHeader header = ArchiveHeaderOf(*image);
    const ArchiveMftImage mft = ArchiveReadMft(*image, header.mftOffset, header.mftSize);
    std::vector<bool> named(image->size());
    for (const MftEntry& entry : mft.entries) {
        for (uint64_t i = entry.offset; i < entry.offset + entry.size && i < image->size(); ++i)
            named[i] = true;
    }
    for (size_t i = 0; i < image->size(); ++i) {
        if (!named[i])
            (*image)[i] = 0;
    }
}

// An archive made outside the engine: a header of the given block size and
// an empty MFT right after the header's block.
inline ArchiveBytes ArchiveCraftEmpty(uint32_t blockSize, uint32_t counter = 1) {
    const uint64_t mftOffset = (ARCHIVE_HEADER_BYTES + blockSize - 1) / blockSize * blockSize;
    ArchiveBytes image;
    ArchiveMftImage mft;
    mft.descriptor = MftDescriptor{SIGNATURE, counter, 0, ARCHIVE_FIXED_ENTRIES, 0};
    mft.entries.resize(ARCHIVE_FIXED_ENTRIES);
    for (const uint32_t index : {INDEX_HEADER, INDEX_TOC, INDEX_MFT})
        mft.entries[index].flags = FLAG_ENTRY_USED | FLAG_FIRST_STREAM;
    mft.entries[INDEX_HEADER].size = ARCHIVE_HEADER_BYTES;
    mft.entries[INDEX_MFT].offset = mftOffset;
    mft.entries[INDEX_MFT].size = ARCHIVE_FIXED_ENTRIES * ARCHIVE_ENTRY_BYTES;
    ArchiveWriteMft(&image, mftOffset, mft);
    ArchiveEditHeader(&image, [&](ArchiveHeader* header) {
        *header = ArchiveHeader{IExeArchiveMagic(),
                                ARCHIVE_HEADER_BYTES,
                                blockSize,
                                0,
                                mftOffset,
                                ARCHIVE_FIXED_ENTRIES * ARCHIVE_ENTRY_BYTES,
                                0};
    });
    return image;
}

// Records the calls of the progress procedure.
struct ArchiveProgressLog {
    static inline std::vector<std::pair<uint32_t, uint32_t>> sm_calls;
    static void Record(uint32_t done, uint32_t total) { sm_calls.emplace_back(done, total); }
    ArchiveProgressLog() {
        sm_calls.clear();
        CArchiveFakeIo::sm_progress = Record;
    }
    ~ArchiveProgressLog() { CArchiveFakeIo::sm_progress = nullptr; }
};
