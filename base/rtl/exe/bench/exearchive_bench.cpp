// The archive engine with 100,000 files in an image in memory: open time,
// lookups per second, and files read per second (CRC, trailer and
// decompression) beside a plain copy of the same stored bytes.
#include <benchmark/benchmark.h>

#include "base/rtl/exe/tests/archivetestutil.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t FILE_COUNT = 100000;

// Files of 100 to 600 bytes of text, ids spread over a wide range.
const ArchiveBytes& Image() {
    static const ArchiveBytes image = [] {
        CArchiveFakeIo io;
        if (!io.Open(true))
            abort();
        ExeArchiveSetAutoCommit(io.m_engine, false);
        std::mt19937 random(42);
        for (uint32_t i = 0; i < FILE_COUNT; ++i) {
            ArchiveWriteContent(&io, 1 + i * 7, 0, ArchivePattern(100 + random() % 500, random(), true));
            // Keep the queue short: the requests hold copies of the data.
            io.CompleteAll();
        }
        ExeArchiveSetAutoCommit(io.m_engine, true);
        io.Close(true);
        return io.m_image;
    }();
    return image;
}

std::vector<uint32_t> RandomIds() {
    std::mt19937 random(7);
    std::vector<uint32_t> ids(4096);
    for (uint32_t& id : ids)
        id = 1 + (random() % FILE_COUNT) * 7;
    return ids;
}

void BM_ArchiveOpen(benchmark::State& state) {
    CArchiveFakeIo io(Image());
    for (auto _ : state) {
        if (!io.Open(false))
            state.SkipWithError("open failed");
        io.Close();
    }
    state.counters["files"] = FILE_COUNT;
    state.counters["bytes"] = (double)Image().size();
}
BENCHMARK(BM_ArchiveOpen)->Unit(benchmark::kMillisecond);

void BM_ArchiveLookup(benchmark::State& state) {
    CArchiveFakeIo io(Image());
    if (!io.Open(false))
        state.SkipWithError("open failed");
    const std::vector<uint32_t> ids = RandomIds();
    size_t next = 0;
    for (auto _ : state) {
        uint32_t uniqueId = 0, bytes = 0, extraBytes = 0;
        const bool found =
            ExeArchiveGetStreamInfo(io.m_engine, ids[next++ & 4095], 0, &uniqueId, &bytes, &extraBytes);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ArchiveLookup);

void BM_ArchiveReadFile(benchmark::State& state) {
    CArchiveFakeIo io(Image());
    if (!io.Open(false))
        state.SkipWithError("open failed");
    const std::vector<uint32_t> ids = RandomIds();
    size_t next = 0;
    ArchiveBytes content;
    for (auto _ : state) {
        if (ArchiveReadStream(&io, ids[next++ & 4095], 0, &content) != ARCHIVE_READ_OK)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(content.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ArchiveReadFile);

// The same stored bytes, copied out of the image at their offsets: what a
// plain positioned read of each file would cost in memory.
void BM_PlainCopy(benchmark::State& state) {
    CArchiveFakeIo io(Image());
    if (!io.Open(false))
        state.SkipWithError("open failed");
    struct Place {
        uint64_t offset;
        uint32_t bytes;
    };
    std::vector<Place> places;
    for (const uint32_t id : RandomIds()) {
        uint32_t uniqueId = 0, bytes = 0, extraBytes = 0;
        ExeArchiveGetStreamInfo(io.m_engine, id, 0, &uniqueId, &bytes, &extraBytes);
        places.push_back({io.m_engine->m_entryArray[uniqueId].offset, bytes});
    }
    ArchiveBytes buffer(1 << 16);
    size_t next = 0;
    for (auto _ : state) {
        const Place& place = places[next++ & 4095];
        memcpy(buffer.data(), io.m_image.data() + place.offset, place.bytes);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainCopy);

} // namespace
