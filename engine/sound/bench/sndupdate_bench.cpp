// SndUpdate at a busy moment: 256 live sounds and 500 looping 3D sounds in
// 40 categories, on the mute device, with the listener walking so that
// every due evaluation re-sorts the loops. Each category plays its 4
// nearest loops (160 in all); one-shots fill the rest of the 256. Reported as the share of a
// 60 Hz frame (16.7 ms) that one update takes: it must stay well below 1.

#include "engine/sound/snd.h"

#include "engine/sound/sndcategory.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndseam.h"

#include "base/rtl/core/handle.h"
#include "base/services/profile.h"

#include "tests/support/testclock.h"
#include "tests/support/testsound.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr double FRAME_SECONDS = 1.0 / 60.0;
constexpr uint32_t CATEGORIES = 40;
constexpr uint32_t LOOPS = 500;
constexpr uint32_t LIVE = 256;

std::string CategoryName(uint32_t index) {
    return std::string("cat") + (char)('a' + index / 20) + (char)('a' + index % 20);
}

void LoadCategories() {
    std::u16string text = u"\xFEFF[live]\nMinSounds=300\nMaxSounds=300\n";
    for (uint32_t i = 0; i < CATEGORIES; ++i) {
        for (const char c : "[" + CategoryName(i) + "]\nMinSounds=4\nMaxSounds=4\n")
            text += (char16_t)c;
    }
    const HProfile profile = ProfileCreate();
    ProfileLoadText(profile, text.data(), (uint32_t)text.size());
    SndCategoriesLoadProfile(profile);
    HandleClose((HHandle)profile);
}

void SndUpdateBusy(benchmark::State& state) {
    TestClock().Reset(1000, 0);
    TestClock().Install();
    {
        // Long mono data: nothing ends while the benchmark runs.
        CTestSoundSource source(TestSoundFormat(22050, 1), 0x7FFFFFFF);
        source.Install();
        SndSetDeviceType(SND_DEVICE_MUTE);
        SndInitialize(1);
        LoadCategories();
        SndSetQuality(4);
        std::vector<HSound> handles;
        for (uint32_t i = 0; i < LOOPS; ++i) {
            SoundInfo info;
            info.flags = SND_TYPE_EFFECTS | SND_FLAG_LOOPING | SND_FLAG_3D | SND_FLAG_CATEGORY;
            info.category = SndKey(CategoryName(i % CATEGORIES).c_str());
            info.position = {(float)((i * 7919) % 4000), (float)((i * 104729) % 4000), 0.0f};
            handles.push_back(SndCreate(u"loop", info));
        }
        SndSetListener({2000, 2000, 0}, {0, 1, 0});
        SndUpdate();
        SoundInfo live;
        live.flags = SND_TYPE_EFFECTS | SND_FLAG_CATEGORY;
        live.category = SndKey("live");
        // The heap takes a new sound past 255 only in place of a lower
        // class: 255 is as full as it gets.
        for (uint32_t tries = 0; tries < LIVE && SndGetStat(SND_STAT_PLAYING) < LIVE - 1; ++tries)
            handles.push_back(SndCreate(u"live", live));
        float x = 0.0f;
        const auto begin = std::chrono::steady_clock::now();
        for (auto _ : state) {
            x += 40.0f;
            if (x > 4000.0f)
                x = 0.0f;
            SndSetListener({x, 2000, 0}, {0, 1, 0});
            TestClock().AdvanceMs(17);
            SndUpdate();
        }
        state.counters["sounds"] = (double)SndGetStat(SND_STAT_PLAYING);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
        state.counters["frame_share"] = spent.count() / (double)state.iterations() / FRAME_SECONDS;
        for (const HSound handle : handles)
            HandleClose((HHandle)handle);
        ISndResetForTest();
    }
    TestClock().Remove();
}

BENCHMARK(SndUpdateBusy)->Unit(benchmark::kMicrosecond);

} // namespace
