// A cut scene's frames: a script of 100 keys on each camera track (angle,
// field of view, look-at) and 1,000 timed commands over 100 seconds, played
// at 60 frames a second with the camera read every frame. One iteration
// plays it through; the time per frame (the counter) stands against the
// 16.7 ms a frame has.
#include <benchmark/benchmark.h>

#include "game/cinematic/cinescript.h"

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t KEYS = 100;
constexpr uint32_t COMMANDS = 1000;
constexpr uint32_t SCRIPT_MS = 100000;
constexpr uint32_t FRAMES = SCRIPT_MS * 60 / 1000;

class CWriter {
public:
    void U8(uint32_t v) { m_bytes.push_back((uint8_t)v); }
    void U16(uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v);
        U16(v >> 16);
    }
    void Head(uint32_t statement, uint32_t track, uint32_t ms) {
        U8(statement);
        U8(track);
        U32(ms);
    }
    std::vector<uint8_t> m_bytes{0};
};

const std::vector<uint8_t>& IScript() {
    static const std::vector<uint8_t> s_bytes = [] {
        CWriter w;
        w.U8(8);
        w.U8(1);
        w.U32(100);
        w.U32(200);
        w.U32(0);
        for (uint32_t i = 0; i < KEYS; ++i) {
            const uint32_t ms = i * SCRIPT_MS / KEYS;
            w.Head(23, 1, ms);
            w.U16(300 + i);
            w.U16((i * 37) % 360);
            w.U8(0xF0);
            w.U8(0x09); // interpolated, cubic
            w.Head(25, 1, ms);
            w.U8(40 + i % 60);
            w.U8(0x08);
            w.Head(30, 1, ms);
            w.U8(1);
            w.U8(0x10);
        }
        // Commands that reach the layers below: markers, bloom and
        // saturation, and texts to the screen.
        for (uint32_t i = 0; i < COMMANDS; ++i) {
            const uint32_t ms = i * SCRIPT_MS / COMMANDS;
            switch (i % 4) {
            case 0:
                w.Head(1, 2, ms);
                w.U32(i);
                break;
            case 1:
                w.Head(83, 2, ms);
                w.U8(i % 100);
                break;
            case 2:
                w.Head(82, 2, ms);
                w.U16(i);
                break;
            default:
                w.Head(10, 2, ms);
                w.U16(250);
                break;
            }
        }
        return w.m_bytes;
    }();
    return s_bytes;
}

void BM_CineScriptFrames(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = IScript();
    for (auto _ : state) {
        CCineScript* const script = CineScriptCreate((uint32_t)bytes.size(), bytes.data());
        CineScriptStart(script);
        CineScriptPlayTrack(script, 1);
        CineScriptPlayTrack(script, 2);
        if (!CineScriptHasCommands(script)) {
            state.SkipWithError("the script lost its commands");
            break;
        }
        for (uint32_t frame = 0; frame < FRAMES; ++frame) {
            CineScriptAdvance(script, 1.0f / 60.0f);
            Coord3f position;
            Coord3f lookAt;
            float fov;
            uint32_t flags;
            CineScriptGetCamera(script, &position, &lookAt, &fov, &flags);
            benchmark::DoNotOptimize(position);
        }
        CineScriptDestroy(script);
    }
    state.counters["frame"] = benchmark::Counter(
        (double)FRAMES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CineScriptFrames)->Unit(benchmark::kMillisecond);

} // namespace
