// The shadow code beyond single rows: random bitmaps of every density
// through the coder and back, the coder's capacity, and whole chunks coded
// as the map writer codes them; and the texture task's shadow phase.

#include "engine/map/terrain/trnobj.h"

#include "engine/map/terrain/trnbitstore.h"

#include "tests/support/testlog.h"
#include "tools/mapgen/mapgenterrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Runs of random lengths, long ones among them, so that runs of 254, 255
// and several 255 bytes all appear.
std::vector<uint8_t> RandomBitmap(std::mt19937* random, uint32_t meanRun) {
    std::vector<uint8_t> bitmap(TRN_SHADOW_BYTES, 0);
    for (uint32_t y = 0; y < TRN_SHADOW_BITS; ++y) {
        bool value = (*random)() & 1;
        for (uint32_t x = 0; x < TRN_SHADOW_BITS;) {
            const uint32_t run = 1 + (*random)() % (2 * meanRun);
            for (uint32_t end = std::min(x + run, TRN_SHADOW_BITS); x < end; ++x) {
                if (value)
                    bitmap[y * TRN_SHADOW_STRIDE + x / 8] |= (uint8_t)(0x80 >> (x % 8));
            }
            value = !value;
        }
    }
    return bitmap;
}

TEST(TrnShadowCode, RandomBitmapsComeBackAsTheyWere) {
    std::mt19937 random(20261217);
    for (uint32_t meanRun : {1u, 3u, 40u, 254u, 300u}) {
        for (int round = 0; round < 8; ++round) {
            const std::vector<uint8_t> bitmap = RandomBitmap(&random, meanRun);
            std::vector<uint8_t> code(TRN_SHADOW_BITS * (TRN_SHADOW_BITS + 2));
            uint32_t count = 0;
            ASSERT_TRUE(TrnShadowEncode(bitmap.data(), TRN_SHADOW_BITS, TRN_SHADOW_STRIDE, TRN_SHADOW_BITS,
                                        (uint32_t)code.size(), code.data(), &count));
            code.resize(count);
            // The writer's coder agrees byte for byte.
            ASSERT_EQ(MapGenShadowRuns(bitmap, MAPGEN_SHADOW_BITS, MAPGEN_SHADOW_STRIDE, MAPGEN_SHADOW_BITS),
                      code)
                << meanRun;
            std::vector<uint8_t> decoded(TRN_SHADOW_BYTES, 0x5A);
            ASSERT_TRUE(TrnShadowDecode(count, code.data(), decoded.data(), TRN_SHADOW_BITS,
                                        TRN_SHADOW_STRIDE, TRN_SHADOW_BITS));
            ASSERT_EQ(bitmap, decoded) << meanRun;
        }
    }
}

// The writer lays values most significant bit first across bytes, pads
// the last byte with zeros and drops what falls past its range.
TEST(TrnBitWriter, WritesMostSignificantBitFirstWithinItsRange) {
    struct Write {
        uint32_t value;
        uint32_t bits;
    };
    struct Case {
        const char* title;
        std::vector<Write> writes;
        uint32_t range;
        std::vector<uint8_t> bytes; // of a 6-byte buffer that held 0xEE
        uint64_t written;
    };
    const Case kCases[] = {
        {"bits across a byte",
         {{1, 1}, {0, 2}, {0x1F, 5}, {0x5, 3}},
         6,
         {0x9F, 0xA0, 0xEE, 0xEE, 0xEE, 0xEE},
         2},
        {"31 bits at once", {{0x7FFFFFFF, 31}}, 6, {0xFF, 0xFF, 0xFF, 0xFE, 0xEE, 0xEE}, 4},
        {"31 bits after 7", {{0x55, 7}, {0x40000001, 31}}, 6, {0xAB, 0x00, 0x00, 0x00, 0x04, 0xEE}, 5},
        {"bytes past the range dropped",
         {{0x7FFFFFFF, 31}, {0x7FFFFFFF, 31}},
         2,
         {0xFF, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE},
         8},
        {"nothing to flush", {{0xAB, 8}}, 6, {0xAB, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 1},
    };
    for (const Case& c : kCases) {
        std::vector<uint8_t> buffer(6, 0xEE);
        CTrnBitWriter writer(buffer.data(), c.range);
        for (const Write& write : c.writes)
            writer.Write(write.value, write.bits);
        writer.Flush();
        EXPECT_EQ(c.bytes, buffer) << c.title;
        EXPECT_EQ(c.written, writer.BytesWritten()) << c.title;
    }
}

TEST(TrnBitWriterDeathTest, WidthsAndValuesMustFit) {
    uint8_t byte = 0;
    CTrnBitWriter writer(&byte, 1);
    EXPECT_DEATH(writer.Write(0, 32), "bitCount < 8 \\* sizeof\\(dword\\)");
    EXPECT_DEATH(writer.Write(0, 0), "bitCount < 8 \\* sizeof\\(dword\\)");
    EXPECT_DEATH(writer.Write(4, 2), "!\\(value & ~\\(\\(1 << bitCount\\) - 1\\)\\)");
}

// Bytes past the capacity are dropped; the count says what was written.
TEST(TrnShadowCode, TheCoderKeepsToItsCapacity) {
    const std::vector<uint8_t> clear(TRN_SHADOW_BYTES, 0);
    std::vector<uint8_t> code(600, 0xEE);
    for (uint32_t capacity : {0u, 1u, 299u, 544u, 545u}) {
        uint32_t count = 7;
        ASSERT_TRUE(TrnShadowEncode(clear.data(), TRN_SHADOW_BITS, TRN_SHADOW_STRIDE, TRN_SHADOW_BITS,
                                    capacity, code.data(), &count));
        EXPECT_EQ(std::min(capacity, 544u), count);
        EXPECT_EQ(0xEE, code[capacity]) << capacity;
        if (count) {
            EXPECT_EQ((count - 1) % 2 ? 18 : 255, code[count - 1]) << capacity;
        }
        std::fill(code.begin(), code.end(), 0xEE);
    }
}

// A row may not overshoot its bits, and the rows after a failed one are
// still laid out in their places.
TEST(TrnShadowCode, RowsOfOtherWidthsAndStrides) {
    const uint8_t code[] = {3, 2, 0, 5, 4, 1};
    uint8_t bitmap[2 * 4];
    memset(bitmap, 0xFF, sizeof(bitmap));
    ASSERT_TRUE(TrnShadowDecode(sizeof(code), code, bitmap, 5, 4, 2));
    // Row 0: 000 11; row 1: 11111 (opening with an empty run).
    EXPECT_EQ(0x18, bitmap[0]);
    EXPECT_EQ(0xF8, bitmap[4]);
    // The stride's bytes past the row are the caller's.
    EXPECT_EQ(0xFF, bitmap[1]);
    EXPECT_EQ(0xFF, bitmap[5]);
    const uint8_t overshoot[] = {6, 5};
    EXPECT_FALSE(TrnShadowDecode(sizeof(overshoot), overshoot, bitmap, 5, 4, 2));
}

// The shadow phase charges its cost or does nothing; a record that does
// not decode leaves the chunk unshadowed with a log line.
TEST(TrnShadowPhase, ExpandsTheChunksBitmapWithinTheBudget) {
    std::mt19937 random(7);
    const std::vector<uint8_t> bitmap = RandomBitmap(&random, 30);
    const std::vector<uint8_t> code =
        MapGenShadowRuns(bitmap, MAPGEN_SHADOW_BITS, MAPGEN_SHADOW_STRIDE, MAPGEN_SHADOW_BITS);
    struct Case {
        const char* title;
        int32_t budget;
        uint32_t size; // of the record's code
        bool done;
        std::vector<uint8_t> buffer;
        uint32_t logLines;
    };
    const std::vector<uint8_t> stale(TRN_SHADOW_BYTES, 0xAA);
    const Case kCases[] = {
        {"a budget of 299", 299, (uint32_t)code.size(), false, stale, 0},
        {"a budget of 300", 300, (uint32_t)code.size(), true, bitmap, 0},
        {"a record one byte short", 1000, (uint32_t)code.size() - 1, true,
         std::vector<uint8_t>(TRN_SHADOW_BYTES, 0), 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        CTerrain* const terrain = TrnCreate({0.0f, 0.0f, 64 * 96.0f, 32 * 96.0f}, 0);
        TrnShadowRecord& record = terrain->mapMgr.shadows.records[1];
        record.data = code.data();
        record.size = c.size;
        ChunkMgrGetOrCreate(&terrain->chunkMgr, {1, 0});
        terrain->texState.shadowBuffer.Assign(stale.data(), TRN_SHADOW_BYTES);
        ITerrain::TextureTask task = {};
        task.x = 1;
        task.phase = 1;
        task.progress = 5;
        int32_t budget = c.budget;
        CTestLogCapture log;
        EXPECT_EQ(c.done, TrnTexDecompressShadow(terrain, &task, &budget));
        EXPECT_EQ(c.done ? c.budget - 300 : c.budget, budget);
        EXPECT_EQ(c.done ? 2u : 1u, task.phase);
        EXPECT_EQ(c.done ? 0u : 5u, task.progress);
        const TArray<uint8_t>& buffer = terrain->texState.shadowBuffer;
        EXPECT_EQ(c.buffer, std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Count()));
        EXPECT_EQ(c.logLines, log.CountLines("Shadow decompression failure"));
        TrnDestroy(terrain);
    }
}

TEST(TrnShadowPhaseDeathTest, TheTaskAndItsChunkMustExist) {
    CTerrain* const terrain = TrnCreate({0.0f, 0.0f, 32 * 96.0f, 32 * 96.0f}, 0);
    int32_t budget = 1000;
    ITerrain::TextureTask task = {};
    task.phase = 1;
    EXPECT_DEATH(TrnTexDecompressShadow(terrain, nullptr, &budget), "task");
    EXPECT_DEATH(TrnTexDecompressShadow(terrain, &task, &budget), "chunk");
    TrnDestroy(terrain);
}

} // namespace
