// Terrain tile textures: a low-detail chunk texture (the blend's phases 3
// and 4) at each texture level, over three tile textures of the map writer
// on a chunk of mixed tile types, and the atlas of 63 tile textures.
//
// Beside the chunk texture, the same composited texels (the layers laid
// over each other in floating point) are encoded by stb_dxt and libsquish,
// yardsticks only, linked into this benchmark alone; without them it is
// not built. Columns: Mpix/s is level 0's texels per second (the whole pass
// for ours, the encoding alone for the others); PSNR is over R, G and B in
// dB against the composite, every result decoded by our decoder.
//
// Run (bench preset, with libstb-dev and libsquish-dev installed):
//   cmake --preset bench && cmake --build --preset bench --target ks_map_bench
//   build/bench/engine/map/ks_map_bench --benchmark_filter='TrnTex'

#include "engine/map/terrain/trnobj.h"
#include "engine/map/terrain/trntexfile.h"

#include "base/rtl/core/bytes.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "tests/support/testimage.h"
#include "tests/support/testsupport.h"
#include "tools/mapgen/mapgentile.h"

#include <benchmark/benchmark.h>

#include <squish.h>
#include <stb_dxt.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum Encoder {
    ENCODER_OURS,
    ENCODER_STB,
    ENCODER_SQUISH,
};

// Tile texture files in the bloated form, as ordinary files of the test
// folder, by index.
std::string TileFile(uint32_t index) {
    const std::string path = TestTempPath("trntex_bench_" + std::to_string(index) + ".dds");
    MapGenTile tile;
    tile.kind = index % TEST_IMAGE_KINDS;
    tile.seed = 100 + index;
    const MapGenBytes stored = MapGenTileFile(tile);
    TArray<uint8_t> bloated;
    TrnTexFileBloatBytes(index + 1, (uint32_t)stored.size(), stored.data(), &bloated);
    TestWriteFile(path, std::string(bloated.begin(), bloated.end()));
    return path;
}

std::u16string Names(uint32_t count) {
    std::u16string names;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string path = TileFile(i);
        names += std::u16string(path.begin(), path.end()) + u'\0';
    }
    return names;
}

// A one-chunk terrain with three tile types in bands and blobs, every
// variant left to the generator.
CTerrain* MakeTerrain() {
    CTerrain* const terrain = TrnCreate({0.0f, 0.0f, 3072.0f, 3072.0f}, 0);
    const uint8_t types[3] = {0, 1, 2};
    TrnMapSetTileTypes(&terrain->mapMgr, 3, types);
    for (uint32_t y = 0; y <= 32; ++y) {
        for (uint32_t x = 0; x <= 32; ++x) {
            const float wave = std::sin((float)x * 0.35f) + std::cos((float)y * 0.27f);
            *TrnTileMapCell(terrain->mapMgr.tileIds, x, y) = wave > 0.8f ? 2 : (wave < -0.5f ? 1 : 0);
        }
    }
    const std::u16string names = Names(3);
    TrnSetTileTextures(terrain, 3, names.c_str());
    ChunkMgrGetOrCreate(&terrain->chunkMgr, {0, 0});
    return terrain;
}

// One whole pass; the texture's level 0 as DXT1 blocks.
std::vector<uint8_t> Pass(CTerrain* terrain, int32_t level) {
    ChunkMgrGet(&terrain->chunkMgr, {0, 0})->m_texLevelBuilt = level;
    ITerrain::TextureTask task = {};
    task.phase = 3;
    while (task.phase != 5) {
        int32_t budget = 1000000;
        if (task.phase == 3)
            TrnTexBlendLoStep(terrain, &task, &budget);
        else
            TrnTexBlendLoMips(terrain, &task, &budget);
    }
    const uint32_t side = 1024u >> level;
    const uint8_t* const bits = (const uint8_t*)terrain->texState.m_loResBuffer[0];
    std::vector<uint8_t> out(bits, bits + (size_t)side * side / 2);
    TrnTexAbandon(terrain);
    return out;
}

// The layers of every cell laid over each other in floating point, from
// the same selection as the pass: ARGB texels of level 0.
std::vector<uint32_t> Composite(CTerrain* terrain, int32_t level) {
    const uint32_t side = 8u >> level; // blocks of a cell
    const uint32_t texels = 4 * side * 32;
    std::vector<uint32_t> out((size_t)texels * texels);
    TrnTexState& state = terrain->texState;
    TrnTexCornerCodes(terrain, {0, 0});
    state.random.Seed(0);
    for (uint32_t j = 0; j < 32; ++j) {
        for (uint32_t i = 0; i < 32; ++i) {
            const uint8_t ids[4] = {*TrnTileMapCell(terrain->mapMgr.tileIds, i, j),
                                    *TrnTileMapCell(terrain->mapMgr.tileIds, i + 1, j),
                                    *TrnTileMapCell(terrain->mapMgr.tileIds, i, j + 1),
                                    *TrnTileMapCell(terrain->mapMgr.tileIds, i + 1, j + 1)};
            uint32_t tileVar[3];
            const uint32_t count =
                TrnTexSelectLayers(terrain, ids, state.cornerCodes[j * 32 + i], 0, false, tileVar);
            for (uint32_t b = 0; b < side * side; ++b) {
                double rgb[16][3] = {};
                for (uint32_t l = 0; l < count; ++l) {
                    const CTrnTileTexture* const record = TrnTexGetTileRecord(&state, tileVar[l] & 0xFFFF);
                    const uint8_t* const block =
                        (const uint8_t*)record->lowRes[level] +
                        ((tileVar[l] >> 16) * side * side + b) * TRN_DXT3_BLOCK_BYTES;
                    uint32_t words[4];
                    ImgDxtLoadWords(words, block, 4);
                    // Four colours whatever the order of the words.
                    if ((words[2] & 0xFFFF) <= (words[2] >> 16))
                        words[2] = words[2] >> 16 | words[2] << 16, words[3] ^= 0x55555555;
                    uint32_t pixels[16];
                    ImgDxtDecodeBlock(pixels, words, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_DECODE_PLAIN);
                    for (uint32_t t = 0; t < 16; ++t) {
                        const double a = l ? (double)(pixels[t] >> 24) / 255.0 : 1.0;
                        for (uint32_t c = 0; c < 3; ++c)
                            rgb[t][c] =
                                a * (double)((pixels[t] >> (16 - 8 * c)) & 0xFF) + (1 - a) * rgb[t][c];
                    }
                }
                for (uint32_t t = 0; t < 16; ++t) {
                    const uint32_t x = (i * side + b % side) * 4 + t % 4;
                    const uint32_t y = (j * side + b / side) * 4 + t / 4;
                    uint32_t pixel = 0xFF000000;
                    for (uint32_t c = 0; c < 3; ++c)
                        pixel |= (uint32_t)std::lround(rgb[t][c]) << (16 - 8 * c);
                    out[(size_t)y * texels + x] = pixel;
                }
            }
        }
    }
    return out;
}

std::vector<uint8_t> EncodePeer(Encoder encoder, const std::vector<uint32_t>& image, uint32_t side) {
    std::vector<uint8_t> out((size_t)side * side / 2);
    uint8_t* block = out.data();
    for (uint32_t by = 0; by < side; by += 4) {
        for (uint32_t bx = 0; bx < side; bx += 4, block += 8) {
            uint8_t rgba[64];
            for (uint32_t t = 0; t < 16; ++t) {
                const uint32_t p = image[(size_t)(by + t / 4) * side + bx + t % 4];
                rgba[4 * t + 0] = (uint8_t)(p >> 16);
                rgba[4 * t + 1] = (uint8_t)(p >> 8);
                rgba[4 * t + 2] = (uint8_t)p;
                rgba[4 * t + 3] = 0xFF;
            }
            if (encoder == ENCODER_STB)
                stb_compress_dxt_block(block, rgba, 0, STB_DXT_NORMAL);
            else
                squish::Compress(rgba, block, squish::kDxt1 | squish::kColourClusterFit);
        }
    }
    return out;
}

std::vector<uint32_t> Decode(const std::vector<uint8_t>& blocks, uint32_t side) {
    std::vector<uint32_t> image((size_t)side * side);
    const uint8_t* in = blocks.data();
    for (uint32_t by = 0; by < side; by += 4) {
        for (uint32_t bx = 0; bx < side; bx += 4, in += 8) {
            uint32_t words[2];
            uint32_t pixels[16];
            ImgDxtLoadWords(words, in, 2);
            ImgDxtDecodeBlock(pixels, words, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_DECODE_PLAIN);
            for (uint32_t t = 0; t < 16; ++t)
                image[(size_t)(by + t / 4) * side + bx + t % 4] = pixels[t] | 0xFF000000;
        }
    }
    return image;
}

void BM_TrnTexLowDetail(benchmark::State& state, Encoder encoder) {
    const int32_t level = (int32_t)state.range(0);
    const uint32_t side = 1024u >> level;
    CTerrain* const terrain = MakeTerrain();
    const std::vector<uint32_t> composite = Composite(terrain, level);
    std::vector<uint8_t> blocks;
    for (auto _ : state) {
        blocks = encoder == ENCODER_OURS ? Pass(terrain, level) : EncodePeer(encoder, composite, side);
        benchmark::DoNotOptimize(blocks.data());
    }
    state.counters["Mpix/s"] = benchmark::Counter((double)side * side * (double)state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
    state.counters["PSNR"] = TestPsnr(composite, Decode(blocks, side), 0x00FFFFFF);
    TrnDestroy(terrain);
}

void BM_TrnTexAtlas63(benchmark::State& state) {
    CTerrain* const terrain = TrnCreate({0.0f, 0.0f, 3072.0f, 3072.0f}, 0);
    std::vector<uint8_t> types(63);
    for (uint32_t i = 0; i < 63; ++i)
        types[i] = (uint8_t)i;
    TrnMapSetTileTypes(&terrain->mapMgr, 63, types.data());
    const std::u16string names = Names(63);
    TrnSetTileTextures(terrain, 63, names.c_str());
    for (auto _ : state) {
        TrnTexAtlasSetTiles(terrain);
        benchmark::DoNotOptimize(TrnTexAtlasGetTexture(&terrain->texState.atlas));
    }
    state.counters["cells"] = (double)(terrain->texState.atlas.columns * terrain->texState.atlas.rows);
    TrnDestroy(terrain);
}

BENCHMARK_CAPTURE(BM_TrnTexLowDetail, ours, ENCODER_OURS)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TrnTexLowDetail, stb, ENCODER_STB)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TrnTexLowDetail, squish, ENCODER_SQUISH)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrnTexAtlas63)->Unit(benchmark::kMillisecond);

} // namespace
