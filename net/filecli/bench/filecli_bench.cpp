// Download throughput of the file client into a real archive over loopback
// (the fake file server, the enciphered link, the writer thread and its
// commits), beside a plain copy of the same stored bytes into an archive
// through the stored write with the same commits: what the network path
// costs over the disk path. Small files: 10,000 of about 1 KB (files per
// second); large files: 64 of 1 MiB (bytes per second).
#include <benchmark/benchmark.h>

#include "net/filecli/filecli.h"

#include "base/os/exe/exeapi.h"
#include "net/filecli/fcproto.h"
#include "tests/support/testfileserver.h"
#include "tests/support/testmsgserver.h"
#include "tests/support/testsupport.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t SMALL_FILES = 10000;
constexpr uint32_t SMALL_BYTES = 1024;
constexpr uint32_t LARGE_FILES = 64;
constexpr uint32_t LARGE_BYTES = 1u << 20;
// As the client commits.
constexpr uint32_t COMMIT_FILES = FILE_CLI_COMMIT_FILES;

std::string IContent(uint32_t fileId, uint32_t bytes) {
    std::string content(bytes, '\0');
    uint32_t state = fileId * 2654435761u;
    for (uint32_t i = 0; i < bytes; ++i) {
        state = state * 1103515245u + 12345u;
        // Half of the files compress, as game data do.
        content[i] = fileId % 2 ? (char)(state >> 24) : (char)('a' + (i / 5 + fileId) % 13);
    }
    return content;
}

struct BenchSet {
    std::unique_ptr<CTestMsgServerRecordScope> record;
    std::unique_ptr<CTestFileServer> server;
    uint32_t files = 0;
    uint64_t storedBytes = 0;
};

BenchSet& ISet(uint32_t files, uint32_t bytes) {
    static BenchSet s_small;
    static BenchSet s_large;
    BenchSet& set = files == SMALL_FILES ? s_small : s_large;
    if (set.server)
        return set;
    set.record = std::make_unique<CTestMsgServerRecordScope>();
    set.server = std::make_unique<CTestFileServer>();
    set.files = files;
    for (uint32_t fileId = 1; fileId <= files; ++fileId) {
        set.server->SetFile(fileId, 0, IContent(fileId, bytes));
        FcManifestEntry entry;
        set.server->GetEntry(fileId, 0, &entry);
        set.storedBytes += entry.storedBytes;
    }
    return set;
}

HArchive IFreshArchive(const char name[]) {
    const std::string path = TestTempPath(name);
    TestWriteFile(path, "");
    uint32_t error = 0;
    return FileOpenArchive(TestWiden(path).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
}

void IDownload(benchmark::State& state, uint32_t files, uint32_t bytes) {
    BenchSet& set = ISet(files, bytes);
    const std::u16string host = TestWiden(set.server->HostText());
    for (auto _ : state) {
        state.PauseTiming();
        const HArchive archive = IFreshArchive("bench-download.dat");
        state.ResumeTiming();
        FileCliConfig config;
        config.host = host.c_str();
        config.archive = archive;
        FileCli* const cli = FileCliCreate(config);
        FileCliQueueRequired(cli, 0);
        while (!FileCliIsIdle(cli))
            FileCliUpdate(cli);
        FileCliProgress progress;
        FileCliGetProgress(cli, &progress);
        FileCliDestroy(cli);
        if (progress.filesDone != files)
            state.SkipWithError("not every file came");
        state.PauseTiming();
        FileCloseArchive(archive);
        state.ResumeTiming();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * files);
    state.SetBytesProcessed((int64_t)(state.iterations() * set.storedBytes));
}

// The same stored forms into an archive without the network: stored write,
// a commit every COMMIT_FILES files, as the writer does.
void ICopy(benchmark::State& state, uint32_t files, uint32_t bytes) {
    BenchSet& set = ISet(files, bytes);
    std::vector<std::string> stored(files);
    std::vector<uint32_t> extra(files);
    for (uint32_t fileId = 1; fileId <= files; ++fileId) {
        stored[fileId - 1] = set.server->GetStored(fileId, 0);
        FcManifestEntry entry;
        set.server->GetEntry(fileId, 0, &entry);
        extra[fileId - 1] = entry.extraBytes;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const HArchive archive = IFreshArchive("bench-copy.dat");
        state.ResumeTiming();
        FileSetAutoCommit(archive, false);
        for (uint32_t index = 0; index < files; ++index) {
            FileWriteStored(archive, index + 1, 0, stored[index].data(), (uint32_t)stored[index].size(),
                            extra[index]);
            if ((index + 1) % COMMIT_FILES == 0)
                FileWaitCommitted(archive);
        }
        FileWaitCommitted(archive);
        FileSetAutoCommit(archive, true);
        state.PauseTiming();
        FileCloseArchive(archive);
        state.ResumeTiming();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * files);
    state.SetBytesProcessed((int64_t)(state.iterations() * set.storedBytes));
}

void BM_FileCliDownloadSmallFiles(benchmark::State& state) {
    IDownload(state, SMALL_FILES, SMALL_BYTES);
}
void BM_ArchiveCopySmallFiles(benchmark::State& state) {
    ICopy(state, SMALL_FILES, SMALL_BYTES);
}
void BM_FileCliDownloadLargeFiles(benchmark::State& state) {
    IDownload(state, LARGE_FILES, LARGE_BYTES);
}
void BM_ArchiveCopyLargeFiles(benchmark::State& state) {
    ICopy(state, LARGE_FILES, LARGE_BYTES);
}

BENCHMARK(BM_FileCliDownloadSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveCopySmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileCliDownloadLargeFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveCopyLargeFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
