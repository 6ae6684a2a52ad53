// The file layer over an archive of 100,000 files on disk, through the I/O
// executive's workers: open time, and files read per second by id (open,
// read, CRC, decoding, lock) beside plain pread calls of the same stored
// bytes.
#include <benchmark/benchmark.h>

#include "base/os/exe/exeapi.h"
#include "base/rtl/exe/exefileint.h"
#include "base/rtl/file.h"
#include "tests/support/testsupport.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FILE_COUNT = 100000;
// Files opened together, so that their reads overlap as a loader's do.
constexpr uint32_t BATCH = 256;

const std::string& ArchivePath () {
    static const std::string s_path = TestMakeTempFile("ks-bench-exefile");
    return s_path;
}

FileId IdOf (uint32_t index) {
    return 1 + index * 7;
}

void WaitClosed () {
    while (IExeFileGetOpenCount())
        ExeYield(0);
}

void Cleanup () {
    ExeTeardown();
    std::error_code error;
    std::filesystem::remove(ArchivePath(), error);
}

// Files of 100 to 600 bytes of text, made once per run.
const std::string& Archive () {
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

HArchive OpenForReading () {
    const HArchive archive = FileOpenArchive(TestWiden(Archive()).c_str(), FILE_OPEN_READ, nullptr, nullptr);
    if (!archive)
        abort();
    return archive;
}

std::vector<FileId> RandomIds () {
    std::mt19937 random(7);
    std::vector<FileId> ids(4096);
    for (FileId& id : ids)
        id = IdOf(random() % FILE_COUNT);
    return ids;
}

void BM_FileArchiveOpen (benchmark::State& state) {
    Archive();
    for (auto _ : state) {
        FileCloseArchive(OpenForReading());
        WaitClosed();
    }
    state.counters["files"] = FILE_COUNT;
}
BENCHMARK(BM_FileArchiveOpen)->Unit(benchmark::kMillisecond);

void BM_FileReadById (benchmark::State& state) {
    const HArchive archive = OpenForReading();
    const std::vector<FileId> ids = RandomIds();
    size_t next = 0;
    uint64_t bytesRead = 0;
    HFile files[BATCH];
    for (auto _ : state) {
        for (HFile& file : files)
            file = FileOpenStream(archive, ids[next++ & 4095], 0, FILE_OPEN_READ, nullptr);
        for (HFile file : files) {
            uint32_t bytes = 0;
            const void* const data = FileLock(file, &bytes);
            benchmark::DoNotOptimize(data);
            bytesRead += bytes;
            FileUnlock(file, data);
            FileClose(file);
        }
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * BATCH));
    state.SetBytesProcessed((int64_t)bytesRead);
    FileCloseArchive(archive);
    WaitClosed();
}
BENCHMARK(BM_FileReadById)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same files' stored bytes with one pread each, nothing checked or
// decoded.
void BM_PreadStoredBytes (benchmark::State& state) {
    struct Extent {
        uint64_t offset;
        uint32_t bytes;
    };
    std::vector<Extent> extents;
    {
        const HArchive archive = OpenForReading();
        CExeArchiveFile* const impl = static_cast<CExeArchiveFile*>(FileGetImpl(archive));
        TArray<FileListRecord> list;
        ExeFileGetFileList(impl, &list);
        std::vector<Extent> byIndex(FILE_COUNT);
        for (const FileListRecord& record : list) {
            uint32_t uniqueId = 0, bytes = 0, extraBytes = 0;
            CCritSectLock lock(IExeFileLock());
            ExeArchiveGetStreamInfo(impl->m_archiveMgr, record.lowest, 0, &uniqueId, &bytes, &extraBytes);
            byIndex[(record.lowest - 1) / 7] = {record.offset, bytes};
        }
        for (FileId id : RandomIds())
            extents.push_back(byIndex[(id - 1) / 7]);
        FileCloseArchive(archive);
        WaitClosed();
    }
    const CTestRawFile file(Archive());
    std::vector<char> buffer(1 << 16);
    size_t next = 0;
    uint64_t bytesRead = 0;
    for (auto _ : state) {
        const Extent& extent = extents[next++ & 4095];
        const int64_t got = file.ReadAt(extent.offset, buffer.data(), extent.bytes);
        benchmark::DoNotOptimize(got);
        bytesRead += extent.bytes;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed((int64_t)bytesRead);
}
BENCHMARK(BM_PreadStoredBytes);

} // namespace
