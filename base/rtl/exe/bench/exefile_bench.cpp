// The file layer over an archive of 100,000 files on disk, through the I/O
// executive's workers: open time, and files read per second by id (open,
// read, CRC, decoding, lock) on 1, 2 and 4 reader threads beside a plain
// loop that reads, checks and expands the same stored bytes on as many
// threads, both apart and in turn, and beside plain pread calls alone.
#include <benchmark/benchmark.h>

#include "base/compress/cmpapi.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/exearchiveint.h"
#include "base/rtl/exe/exefileint.h"
#include "base/rtl/file.h"
#include "tests/support/testsupport.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FILE_COUNT = 100000;
// Files opened together, so that their reads overlap as a loader's do.
constexpr uint32_t BATCH = 256;

const std::string& ArchivePath() {
    static const std::string s_path = TestMakeTempFile("ks-bench-exefile");
    return s_path;
}

FileId IdOf(uint32_t index) {
    return 1 + index * 7;
}

void WaitClosed() {
    while (IExeFileGetOpenCount())
        ExeYield(0);
}

void Cleanup() {
    ExeTeardown();
    std::error_code error;
    std::filesystem::remove(ArchivePath(), error);
}

// Files of 100 to 600 bytes of text, made once per run.
const std::string& Archive() {
    static const std::string path = [] {
        const std::string made = ArchivePath();
        std::error_code error;
        std::filesystem::remove(made, error);
        atexit(Cleanup);
        const HArchive archive =
            FileOpenArchive(TestWiden(made).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (!archive)
            abort();
        FileSetAutoCommit(archive, false);
        std::mt19937 random(42);
        static const char kText[] = "models, textures, maps and sounds, every one read whole by its id; ";
        std::string content;
        for (uint32_t index = 0; index < FILE_COUNT; ++index) {
            content.resize(100 + random() % 500);
            const uint32_t start = random();
            for (size_t i = 0; i < content.size(); ++i)
                content[i] = kText[(start + i) % (sizeof(kText) - 1)];
            const HFile file = FileOpenStream(archive, IdOf(index), 0, FILE_OPEN_WRITE, nullptr);
            FileWrite(file, content.data(), (uint32_t)content.size());
            FileClose(file);
        }
        FileSetAutoCommit(archive, true);
        FileCloseArchive(archive);
        WaitClosed();
        return made;
    }();
    return path;
}

HArchive OpenForReading() {
    const HArchive archive = FileOpenArchive(TestWiden(Archive()).c_str(), FILE_OPEN_READ, nullptr, nullptr);
    if (!archive)
        abort();
    return archive;
}

constexpr size_t ID_COUNT = 4096;
// Reader threads at most, each with ids of its own.
constexpr uint32_t READERS_MAX = 4;

// Each reader thread draws its own ids, so that threads read different
// files, as loaders of different things do. Threads that walked one list
// from different places drift until two of them meet, and then stay
// together, one sharing what the other reads.
std::vector<FileId> RandomIdsOf(uint32_t reader) {
    std::mt19937 random(7 + reader);
    std::vector<FileId> ids(ID_COUNT);
    for (FileId& id : ids)
        id = IdOf(random() % FILE_COUNT);
    return ids;
}

uint32_t ReaderOf(const benchmark::State& state) {
    if (state.thread_index() >= (int)READERS_MAX)
        abort();
    return (uint32_t)state.thread_index();
}

// The stored bytes of each reader's ids, in that order, as the archive's
// table gives them.
struct Stored {
    uint64_t offset;
    uint32_t bytes;
    uint32_t extraBytes;
    uint32_t crc;
};

const std::vector<Stored>& StoredOfRandomIds(uint32_t reader) {
    static const std::vector<std::vector<Stored>> s_stored = [] {
        const HArchive archive = OpenForReading();
        CExeArchiveFile* const impl = static_cast<CExeArchiveFile*>(FileGetImpl(archive));
        std::vector<std::vector<Stored>> stored(READERS_MAX);
        {
            CCritSectLock lock(IExeFileLock());
            CExeArchive* const engine = impl->m_archiveMgr;
            for (uint32_t each = 0; each < READERS_MAX; ++each) {
                for (const FileId id : RandomIdsOf(each)) {
                    uint32_t uniqueId = 0, bytes = 0, extraBytes = 0;
                    if (!ExeArchiveGetStreamInfo(engine, id, 0, &uniqueId, &bytes, &extraBytes))
                        abort();
                    const MftEntry& entry = engine->m_entryArray[uniqueId];
                    stored[each].push_back({entry.offset, bytes, extraBytes, entry.crc});
                }
            }
        }
        FileCloseArchive(archive);
        WaitClosed();
        return stored;
    }();
    return s_stored[reader];
}

void BM_FileArchiveOpen(benchmark::State& state) {
    Archive();
    for (auto _ : state) {
        FileCloseArchive(OpenForReading());
        WaitClosed();
    }
    state.counters["files"] = FILE_COUNT;
}
BENCHMARK(BM_FileArchiveOpen)->Unit(benchmark::kMillisecond);

// Opens a batch of files by id, then locks, checks and closes each one; the
// bytes of content read.
uint64_t ReadBatchByFiles(HArchive archive, const std::vector<FileId>& ids, size_t* next) {
    HFile files[BATCH];
    for (HFile& file : files)
        file = FileOpenStream(archive, ids[(*next)++ & (ID_COUNT - 1)], 0, FILE_OPEN_READ, nullptr);
    uint64_t bytesRead = 0;
    for (HFile file : files) {
        uint32_t bytes = 0;
        const void* const data = FileLock(file, &bytes);
        benchmark::DoNotOptimize(data);
        bytesRead += bytes;
        FileUnlock(file, data);
        FileClose(file);
    }
    return bytesRead;
}

// What ReadBatchByFiles does for each file, as a plain loop on the calling
// thread: read the stored bytes, check their CRC, walk the trailer and expand
// the payload. Its files per second are the mark for the reads by id.
class CPlainReader {
public:
    explicit CPlainReader(uint32_t reader)
        : m_stored(StoredOfRandomIds(reader)), m_raw(Archive()), m_buffer(1 << 16), m_content(1 << 16) {}

    uint64_t ReadBatch(size_t* next) {
        uint64_t bytesRead = 0;
        for (uint32_t i = 0; i < BATCH; ++i) {
            const Stored& file = m_stored[(*next)++ & (ID_COUNT - 1)];
            if (m_raw.ReadAt(file.offset, m_buffer.data(), file.bytes) != (int64_t)file.bytes)
                abort();
            if (CrcCompute(0, m_buffer.data(), file.bytes) != file.crc)
                abort();
            uint32_t payloadBytes = 0;
            uint32_t size = 0;
            if (!ExeArchiveDecodeTrailer(m_buffer.data(), file.bytes, file.extraBytes, &payloadBytes, &size))
                abort();
            if (size && !CmpDecompress(m_content.data(), size, m_buffer.data(), payloadBytes, nullptr, 0))
                abort();
            benchmark::DoNotOptimize(m_content.data());
            bytesRead += size ? size : payloadBytes;
        }
        return bytesRead;
    }

private:
    const std::vector<Stored>& m_stored;
    const CTestRawFile m_raw;
    std::vector<uint8_t> m_buffer;
    std::vector<uint8_t> m_content;
};

void BM_FileReadById(benchmark::State& state) {
    const HArchive archive = OpenForReading();
    const std::vector<FileId> ids = RandomIdsOf(ReaderOf(state));
    size_t next = 0;
    uint64_t bytesRead = 0;
    for (auto _ : state)
        bytesRead += ReadBatchByFiles(archive, ids, &next);
    state.SetItemsProcessed((int64_t)(state.iterations() * BATCH));
    state.SetBytesProcessed((int64_t)bytesRead);
    FileCloseArchive(archive);
    WaitClosed();
}
BENCHMARK(BM_FileReadById)->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(1)->Threads(2)->Threads(4);

void BM_PlainReadById(benchmark::State& state) {
    CPlainReader plain(ReaderOf(state));
    size_t next = 0;
    uint64_t bytesRead = 0;
    for (auto _ : state)
        bytesRead += plain.ReadBatch(&next);
    state.SetItemsProcessed((int64_t)(state.iterations() * BATCH));
    state.SetBytesProcessed((int64_t)bytesRead);
}
BENCHMARK(BM_PlainReadById)->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(1)->Threads(2)->Threads(4);

// The two above in turn, batch by batch, each timed on its own: on a shared
// machine whose speed drifts, both see the same conditions, and "ratio" is
// the plain loop's time over the reads by id.
void BM_ReadByIdSideBySide(benchmark::State& state) {
    // The plain reader first: finding its files waits until no archive is
    // open.
    CPlainReader plain(ReaderOf(state));
    const HArchive archive = OpenForReading();
    const std::vector<FileId> ids = RandomIdsOf(ReaderOf(state));
    size_t nextFile = 0;
    // Half the list apart, so that neither reads what the other has just
    // brought into the caches.
    size_t nextPlain = nextFile + ID_COUNT / 2;
    std::chrono::steady_clock::duration fileTime{}, plainTime{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ReadBatchByFiles(archive, ids, &nextFile));
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plain.ReadBatch(&nextPlain));
        const auto end = std::chrono::steady_clock::now();
        fileTime += middle - start;
        plainTime += end - middle;
    }
    const double batches = (double)state.iterations();
    state.counters["file_us"] =
        benchmark::Counter(std::chrono::duration<double, std::micro>(fileTime).count() / batches,
                           benchmark::Counter::kAvgThreads);
    state.counters["plain_us"] =
        benchmark::Counter(std::chrono::duration<double, std::micro>(plainTime).count() / batches,
                           benchmark::Counter::kAvgThreads);
    state.counters["ratio"] = benchmark::Counter(std::chrono::duration<double>(plainTime).count() /
                                                     std::chrono::duration<double>(fileTime).count(),
                                                 benchmark::Counter::kAvgThreads);
    FileCloseArchive(archive);
    WaitClosed();
}
BENCHMARK(BM_ReadByIdSideBySide)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(2)
    ->Threads(4);

// The same files' stored bytes with one pread each, nothing checked or
// decoded.
void BM_PreadStoredBytes(benchmark::State& state) {
    const std::vector<Stored>& stored = StoredOfRandomIds(0);
    const CTestRawFile raw(Archive());
    std::vector<char> buffer(1 << 16);
    size_t next = 0;
    uint64_t bytesRead = 0;
    for (auto _ : state) {
        const Stored& file = stored[next++ & (ID_COUNT - 1)];
        const int64_t got = raw.ReadAt(file.offset, buffer.data(), file.bytes);
        benchmark::DoNotOptimize(got);
        bytesRead += file.bytes;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed((int64_t)bytesRead);
}
BENCHMARK(BM_PreadStoredBytes);

} // namespace
