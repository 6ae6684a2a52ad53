// Filling 1 MB of dynamic vertices per frame through the buffer allocator,
// on a device of the OpenGL binding: 2,048 draws of 16 vertices of 32 bytes,
// each allocated, locked, written and unlocked, then the frame end.
#include <benchmark/benchmark.h>

#include "engine/gr/dx9/dxint.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t VERTEX_BYTES = 32;
constexpr uint32_t VERTICES_PER_DRAW = 16;
// 1,048,576 / (32 * 16) = 2,048 without remainder, so a frame fills exactly 1 MB; other sizes must
// divide it too, or the frame falls short.
constexpr uint32_t DRAWS_PER_FRAME = (1u << 20) / (VERTEX_BYTES * VERTICES_PER_DRAW);

void BM_DynamicVerticesPerFrame(benchmark::State& state) {
    IDxBinding* const binding = IDxBindCreateGl();
    // Stays 0 without a binding, and the test of window below then stops before binding is
    // dereferenced.
    const uint32_t window = binding ? binding->CreateGameWindow("Buffers", DxRect{0, 0, 64, 64}, nullptr) : 0;
    DxPresentParams params = {};
    params.width = params.height = 64;
    params.format = DXFMT_X8R8G8B8;
    params.backBufferCount = 1;
    params.window = window;
    params.windowed = true;
    DxContext context{};
    if (!window ||
        DxFailed(binding->CreateDevice(0, DXCREATE_HARDWARE_VERTEXPROCESSING, params, &context.device))) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    uint8_t vertices[VERTEX_BYTES * VERTICES_PER_DRAW];
    // Filled once outside the timed loop, so that the loop pays for the copy and not for making
    // the data.
    memset(vertices, 0x3C, sizeof(vertices));
    for (auto _ : state) {
        for (uint32_t draw = 0; draw < DRAWS_PER_FRAME; ++draw) {
            // Each draw asks for its own allocation; nothing is carried over from the draw before.
            DxBufferAlloc* const alloc =
                IDxBufferAllocate(&context, true, VERTEX_BYTES, VERTICES_PER_DRAW, true);
            void* const data = alloc ? IDxBufferLock(&context, alloc) : nullptr;
            if (data) {
                memcpy(data, vertices, sizeof(vertices));
                IDxBufferUnlock(alloc);
            }
        }
        // Inside the timed loop on purpose: the allocator's work at the frame end belongs to the
        // cost of a frame.
        IDxBufferEndFrame(&context);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * DRAWS_PER_FRAME * sizeof(vertices));
    // The order matters: the buffers go while the context still has its device, then the device,
    // and last the window it was created on.
    IDxBufferDestroy(&context);
    context.device->Release();
    binding->DestroyGameWindow(window);
}
BENCHMARK(BM_DynamicVerticesPerFrame)->Unit(benchmark::kMillisecond);

} // namespace
