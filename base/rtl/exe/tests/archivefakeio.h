// A fake file for the archive engine: an image in memory behind the engine's
// procedures. Asynchronous requests wait in a queue until the test completes
// them, in order; every write and flush that is carried out is recorded, so
// a test can rebuild the file as a crash after any of them would leave it.
//
// Shared by the engine's tests, its fuzz target and its benchmark.
#pragma once

#include "base/compress/cmpapi.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/exearchive.h"
#include "base/rtl/exe/exearchiveint.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

using ArchiveBytes = std::vector<uint8_t>;

class CArchiveFakeIo {
public:
    enum RequestKind { REQUEST_READ, REQUEST_WRITE, REQUEST_FLUSH, REQUEST_BARRIER };
    struct Request {
        RequestKind kind;
        uint64_t offset;
        ArchiveBytes data; // a write's bytes
        void* buffer;      // a read's destination
        uint32_t bytes;
    };
    // A write or flush as carried out. Writes of the synchronous procedure
    // are carried out when made.
    struct Event {
        bool flush;
        uint64_t offset;
        ArchiveBytes data;
    };

    explicit CArchiveFakeIo(ArchiveBytes image = {}) : m_image(std::move(image)) {}
    ~CArchiveFakeIo() { Close(); }
    CArchiveFakeIo(const CArchiveFakeIo&) = delete;
    CArchiveFakeIo& operator=(const CArchiveFakeIo&) = delete;

    ExeArchiveProcs Procs(bool writable) const {
        ExeArchiveProcs procs{};
        procs.readAsyncProc = ReadAsync;
        procs.readSyncProc = ReadSync;
        procs.progress = sm_progress;
        if (writable) {
            procs.flushProc = Flush;
            procs.barrierProc = Barrier;
            procs.writeAsyncProc = WriteAsync;
            procs.writeSyncProc = WriteSync;
        }
        return procs;
    }

    // The file is m_length bytes long when that is set, its bytes beyond the
    // image all zero: a long file costs no memory.
    bool Open(bool writable) {
        Close();
        const uint64_t length = m_length ? m_length : m_image.size();
        return ExeArchiveOpen(length, writable, Procs(writable), this, &m_engine);
    }

    // Closes after completing every request; cuts the image when asked, as
    // the file manager does for a changed archive.
    uint64_t Close(bool cut = false) {
        if (!m_engine)
            return 0;
        CompleteAll();
        uint64_t end = 0;
        ExeArchiveClose(m_engine, &end);
        m_engine = nullptr;
        if (cut && end < m_image.size())
            m_image.resize(end);
        return end;
    }

    // Carries out the oldest request; false when none waits.
    bool CompleteOne() {
        if (m_queue.empty())
            return false;
        Request request = std::move(m_queue.front());
        m_queue.pop_front();
        switch (request.kind) {
        case REQUEST_READ:
            CopyOut(request.offset, request.buffer, request.bytes);
            break;
        case REQUEST_WRITE:
            Apply(&m_image, request.offset, request.data);
            m_events.push_back(Event{false, request.offset, std::move(request.data)});
            break;
        case REQUEST_FLUSH:
            m_events.push_back(Event{true, 0, {}});
            ExeArchiveOnNotify(m_engine, EXE_ARCHIVE_NOTIFY_FLUSHED);
            break;
        case REQUEST_BARRIER:
            ExeArchiveOnNotify(m_engine, EXE_ARCHIVE_NOTIFY_BARRIER);
            break;
        }
        return true;
    }
    void CompleteAll() {
        while (CompleteOne()) {
        }
    }

    static void Apply(ArchiveBytes* image, uint64_t offset, const ArchiveBytes& data) {
        if (image->size() < offset + data.size())
            image->resize(offset + data.size());
        std::copy(data.begin(), data.end(), image->begin() + (ptrdiff_t)offset);
    }

    void CopyOut(uint64_t offset, void* buffer, uint32_t bytes) const {
        uint8_t* const out = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < bytes; ++i)
            out[i] = offset + i < m_image.size() ? m_image[offset + i] : 0;
    }

    static void ReadAsync(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
        CArchiveFakeIo* const io = static_cast<CArchiveFakeIo*>(user);
        io->m_queue.push_back(Request{REQUEST_READ, offset, {}, buffer, bytes});
    }
    static bool ReadSync(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
        CArchiveFakeIo* const io = static_cast<CArchiveFakeIo*>(user);
        if (io->m_failReads)
            return false;
        ++io->m_syncReads;
        io->m_syncReadBytes += bytes;
        io->CopyOut(offset, buffer, bytes);
        return true;
    }
    static void Flush(void* user) {
        static_cast<CArchiveFakeIo*>(user)->m_queue.push_back(Request{REQUEST_FLUSH, 0, {}, nullptr, 0});
    }
    static void Barrier(void* user) {
        static_cast<CArchiveFakeIo*>(user)->m_queue.push_back(Request{REQUEST_BARRIER, 0, {}, nullptr, 0});
    }
    static void WriteAsync(void* user, uint64_t offset, const void* data, uint32_t bytes) {
        const uint8_t* const begin = static_cast<const uint8_t*>(data);
        static_cast<CArchiveFakeIo*>(user)->m_queue.push_back(
            Request{REQUEST_WRITE, offset, ArchiveBytes(begin, begin + bytes), nullptr, bytes});
    }
    static bool WriteSync(void* user, uint64_t offset, const void* data, uint32_t bytes) {
        CArchiveFakeIo* const io = static_cast<CArchiveFakeIo*>(user);
        const uint8_t* const begin = static_cast<const uint8_t*>(data);
        ArchiveBytes copy(begin, begin + bytes);
        Apply(&io->m_image, offset, copy);
        io->m_events.push_back(Event{false, offset, std::move(copy)});
        return true;
    }

    // The progress procedure has no user value: one recorder for the process.
    static inline void (*sm_progress)(uint32_t done, uint32_t total) = nullptr;

    ArchiveBytes m_image;
    std::deque<Request> m_queue;
    std::vector<Event> m_events;
    CExeArchive* m_engine = nullptr;
    bool m_failReads = false;
    uint32_t m_syncReads = 0;
    uint64_t m_syncReadBytes = 0;
    uint64_t m_length = 0;
};

// Contents of a file: stream number to bytes.
using ArchiveStreams = std::map<uint8_t, ArchiveBytes>;
using ArchiveContents = std::map<uint32_t, ArchiveStreams>;

enum ArchiveReadResult { ARCHIVE_READ_ABSENT, ARCHIVE_READ_OK, ARCHIVE_READ_CORRUPT };

// Reads one stream as the file manager does: the stored bytes, their CRC,
// the trailer and the decompression. Completes every queued request.
inline ArchiveReadResult ArchiveReadStream(CArchiveFakeIo* io, uint32_t fileId, uint8_t stream,
                                           ArchiveBytes* content, uint32_t maxContentBytes = UINT32_MAX) {
    content->clear();
    uint32_t uniqueId = 0, storedBytes = 0, extraBytes = 0;
    if (!ExeArchiveGetStreamInfo(io->m_engine, fileId, stream, &uniqueId, &storedBytes, &extraBytes))
        return ARCHIVE_READ_ABSENT;
    ArchiveBytes stored(storedBytes);
    uint32_t crc = 0;
    ExeArchiveReadStream(io->m_engine, uniqueId, stored.data(), &crc);
    io->CompleteAll();
    if (CrcCompute(0, stored.data(), stored.size()) != crc)
        return ARCHIVE_READ_CORRUPT;
    uint32_t payloadBytes = 0, decompressedSize = 0;
    if (!ExeArchiveDecodeTrailer(stored.data(), storedBytes, extraBytes, &payloadBytes, &decompressedSize))
        return ARCHIVE_READ_CORRUPT;
    if (!decompressedSize) {
        content->assign(stored.begin(), stored.begin() + payloadBytes);
        return ARCHIVE_READ_OK;
    }
    if (decompressedSize > maxContentBytes)
        return ARCHIVE_READ_CORRUPT;
    content->resize(decompressedSize);
    if (!CmpDecompress(content->data(), decompressedSize, stored.data(), payloadBytes, nullptr, 0))
        return ARCHIVE_READ_CORRUPT;
    return ARCHIVE_READ_OK;
}

// Stores content by the storing rule.
inline void ArchiveWriteContent(CArchiveFakeIo* io, uint32_t fileId, uint8_t stream,
                                const ArchiveBytes& content) {
    ArchiveBytes stored(content.size());
    uint32_t extraBytes = 0;
    const uint32_t bytes = (uint32_t)content.size();
    const uint32_t storedBytes = ExeArchiveStoreContent(stored.data(), content.data(), bytes, &extraBytes);
    uint32_t uniqueId = 0;
    ExeArchiveWriteStream(io->m_engine, fileId, stream, &uniqueId, stored.data(), storedBytes, extraBytes);
}

// Every file id the engine's directory knows, in record order.
inline std::vector<uint32_t> ArchiveListIds(const CExeArchive* engine) {
    std::vector<uint32_t> ids;
    for (uint32_t slot = 0; slot < engine->m_recordArray.Count(); ++slot) {
        const uint32_t fileId = engine->m_recordArray[slot].fileId;
        const uint32_t node = fileId ? engine->DirFind(fileId) : 0;
        if (node && engine->m_nodeArray[node].slot == slot)
            ids.push_back(fileId);
    }
    return ids;
}

// Every stream of every file; false when a stream does not read back.
inline bool ArchiveReadAll(CArchiveFakeIo* io, ArchiveContents* contents,
                           uint32_t maxContentBytes = UINT32_MAX) {
    contents->clear();
    bool allRead = true;
    for (const uint32_t fileId : ArchiveListIds(io->m_engine)) {
        const CExeArchive* const engine = io->m_engine;
        ArchiveStreams& file = (*contents)[fileId];
        const uint32_t first = engine->m_nodeArray[engine->DirFind(fileId)].mftIndex;
        std::vector<uint8_t> streams;
        for (uint32_t index = first; index; index = engine->m_entryArray[index].nextStream)
            streams.push_back(engine->m_entryArray[index].stream);
        for (const uint8_t stream : streams) {
            ArchiveBytes content;
            if (ArchiveReadStream(io, fileId, stream, &content, maxContentBytes) != ARCHIVE_READ_OK)
                allRead = false;
            file[stream] = std::move(content);
        }
    }
    return allRead;
}
