// Uploading 64 textures of 256 x 256 with their mipmaps through the driver:
// made from the layer's callbacks, filled level by level and put in video
// memory at once (high priority), then released; over the real binding off
// screen.
#include <benchmark/benchmark.h>

#include "engine/gr/dx9/tests/dxfake.h"

#include <random>

namespace {

constexpr uint32_t TEXTURES = 64;
constexpr uint32_t EDGE = 256;
// The full chain of a 256 texture: 256 >> 8 = 1, so levels 0 to 8 end at a single texel. Changing
// EDGE means changing this as well.
constexpr uint32_t LEVELS = 9;

class CUploadFixture {
public:
    // Sets up the fake layers, opens the device, then prepares the texture data and the reference
    // command once, so that the timed loop only executes commands. A failure is kept for Ok(),
    // which the caller must check before timing.
    explicit CUploadFixture(uint32_t format) {
        g_layer = &m_layer;
        g_texLayer = &m_texLayer;
        m_calls = FakeCallbacks();
        FakeAddTextureCallbacks(&m_calls);
        m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_WIDTH}] = 64;
        m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_HEIGHT}] = 64;
        // The command carries the address of m_calls, which is therefore a member and lives as
        // long as the device. Settings are not applied when the creation fails.
        m_ok = Exec(Record(DDI_CMD_CREATE_DEVICE, DdiCmdCreateDevice{0, 0, &m_calls})) == DDI_RESULT_OK &&
               Exec(Record(DDI_CMD_APPLY_SETTINGS, DdiCmdApplySettings{GR_SETTINGS_ALL})) == DDI_RESULT_OK;
        const bool dxt = format == GR_FORMAT_DXT1;
        // Seeded with the format, so every run uploads the same bits.
        std::mt19937 random(format);
        for (uint32_t id = 1; id <= TEXTURES; ++id) {
            FakeLayerTexture& t = m_texLayer.textures[id];
            t.width = t.height = EDGE;
            t.levels = LEVELS;
            t.flags = DX_TEXFLAG_PRIORITY;
            t.formats = {{format, dxt ? 4u : 32u}};
            for (uint32_t level = 0; level < LEVELS; ++level) {
                const uint32_t edge = EDGE >> level;
                // DXT1 stores blocks of 4 x 4 texels in 8 bytes, rounded up: edge 256 gives 64 *
                // 64 * 8 = 32,768 bytes, and edges 2 and 1 still take one whole block. The other
                // format takes 4 bytes a texel.
                const size_t bytes =
                    dxt ? (size_t)((edge + 3) / 4) * ((edge + 3) / 4) * 8 : (size_t)edge * edge * 4;
                std::vector<uint8_t> bits(bytes);
                for (uint8_t& byte : bits)
                    byte = (uint8_t)random();
                m_bytes += bytes;
                t.bits.push_back(std::move(bits));
            }
        }
        // Ids 1-64: bits 1-31 of word 0, all of word 1, bit 0 of word 2.
        const uint32_t words[3] = {~1u, ~0u, 1u};
        m_reference = Record(DDI_CMD_REFERENCE_TEXTURES, DdiCmdReferenceTextures{3});
        m_reference.insert(m_reference.end(), (const uint8_t*)words, (const uint8_t*)(words + 3));
        // The head was written for the fixed part alone; it is written again now that the three
        // words have made the record longer.
        DdiWriteHead(m_reference.data(), (uint32_t)m_reference.size(), DDI_CMD_REFERENCE_TEXTURES);
    }
    // The device is destroyed while the fake layers are still set; the globals are cleared last,
    // before the members they point to go away.
    ~CUploadFixture() {
        Exec(HeadOnly(DDI_CMD_DESTROY_DEVICE));
        IDxDdiResetForTest();
        g_layer = nullptr;
        g_texLayer = nullptr;
    }
    bool Ok() const { return m_ok; }
    size_t Bytes() const { return m_bytes; }
    // Replays the prepared record; BM_Upload64 pairs it with ReleaseAll so that each iteration
    // starts with the textures released.
    void UploadAll() const { Exec(m_reference); }
    void ReleaseAll() const {
        for (uint32_t id = 1; id <= TEXTURES; ++id)
            Exec(Record(DDI_CMD_RELEASE, DdiCmdRelease{DDI_ID_TEXTURE, id}));
    }

private:
    FakeLayer m_layer;
    FakeTextureLayer m_texLayer;
    DdiCallbacks m_calls = {};
    std::vector<uint8_t> m_reference;
    // Sum over all levels of all textures; for DXT1 5,463 blocks or 43,704 bytes a texture,
    // 2,797,056 for the 64.
    size_t m_bytes = 0;
    bool m_ok = false;
};

void BM_Upload64(benchmark::State& state, uint32_t format) {
    CUploadFixture fixture(format);
    if (!fixture.Ok()) {
        state.SkipWithError("no GL device");
        return;
    }
    for (auto _ : state) {
        fixture.UploadAll();
        // The release is needed between uploads but is kept out of the measured time.
        state.PauseTiming();
        fixture.ReleaseAll();
        state.ResumeTiming();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)fixture.Bytes());
    state.SetItemsProcessed((int64_t)state.iterations() * TEXTURES);
}

BENCHMARK_CAPTURE(BM_Upload64, Dxt1, GR_FORMAT_DXT1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Upload64, Argb8888, GR_FORMAT_ARGB8888)->Unit(benchmark::kMillisecond);

} // namespace
