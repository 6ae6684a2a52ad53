// Text costs: measuring 10,000 short strings in the built-in font, and
// building (then dropping) 1,000 text models over the recording driver.
// Reports strings and models per second.
#include <benchmark/benchmark.h>

#include "engine/gr/fnt/grfont.h"

#include "tests/support/grtestdriver.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Words of 3 to 16 printable characters, the same ones every run.
std::vector<std::u16string> ShortStrings(uint32_t count) {
    // The generator's output is fixed by the standard and used raw, so a smaller count yields a
    // prefix of a larger one's strings.
    std::mt19937 random(7);
    std::vector<std::u16string> strings(count);
    for (std::u16string& text : strings) {
        const uint32_t length = 3 + random() % 14;
        // Indices 5 and 11 become spaces; the rest fall in 33 to 126, so a string of 16 has two
        // spaces and never ends in one.
        for (uint32_t i = 0; i < length; ++i)
            text += (char16_t)(i % 6 == 5 ? u' ' : 33 + random() % 94);
    }
    return strings;
}

void BM_FontMeasureShortStrings(benchmark::State& state) {
    const HGrFont font = GrFontCreateDefault();
    const std::vector<std::u16string> strings = ShortStrings(10000);
    for (auto _ : state) {
        for (const std::u16string& text : strings) {
            float width = 0;
            GrFontMeasureText(font, text.data(), (uint32_t)text.size(), 1e9f, 14.0f, 0, nullptr, &width);
            // Keeps the measured width observable, so the compiler cannot discard it as unused.
            benchmark::DoNotOptimize(width);
        }
    }
    // One iteration measures the whole set, so the rate counts strings, not passes.
    state.SetItemsProcessed(state.iterations() * (int64_t)strings.size());
    HandleClose((HHandle)font);
}
BENCHMARK(BM_FontMeasureShortStrings)->Unit(benchmark::kMillisecond);

void BM_FontBuildTextModels(benchmark::State& state) {
    const HGrDevice device = grtest::CreateDevice();
    grtest::GetDriver().keepRecords = false;
    const HGrFont font = GrFontCreateDefault();
    const std::vector<std::u16string> strings = ShortStrings(1000);
    const float origin[2] = {10, 10};
    const float clip[4] = {0, 0, 1024, 768};
    const uint32_t color = 0xFFFFFFFFu;
    std::vector<HGrModel> models(strings.size());
    for (auto _ : state) {
        // Indices 0, 3, 6 and so on pass effect bits 0x10, 334 of the 1,000 models; the rest pass
        // 0.
        for (size_t i = 0; i < strings.size(); ++i)
            models[i] = GrFontCreateModel(font, strings[i].data(), (uint32_t)strings[i].size(), 14.0f, origin,
                                          clip, &color, (uint32_t)(i % 3 == 0 ? 0x10 : 0));
        // Only building is timed. The handles must still be closed in every pass, as the next one
        // overwrites the slots.
        state.PauseTiming();
        for (HGrModel model : models)
            HandleClose((HHandle)model);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)strings.size());
    // Every model is already closed here; the font goes next and the device, created first, last.
    HandleClose((HHandle)font);
    HandleClose((HHandle)device);
}
BENCHMARK(BM_FontBuildTextModels)->Unit(benchmark::kMillisecond);

} // namespace
