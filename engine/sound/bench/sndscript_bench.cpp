// Sound scripts: the interpreter's pace in commands a second (a counting
// loop that the run limit ends), and SndUpdate with 200 scripted sounds
// (ambient beds: a loop each under one-shots at random times) reported as
// the share of a 60 Hz frame (16.7 ms) that one update takes.

#include "engine/sound/sndscript.h"

#include "engine/sound/snd.h"
#include "engine/sound/sndseam.h"

#include "base/rtl/core/handle.h"

#include "tests/support/testclock.h"
#include "tests/support/testsound.h"
#include "tests/support/testsupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr double FRAME_SECONDS = 1.0 / 60.0;
constexpr uint32_t SCRIPTED = 200;

void Push(std::vector<uint8_t>* code, int32_t value) {
    code->push_back(SND_CMD_PUSH);
    for (int shift = 0; shift < 32; shift += 8)
        code->push_back((uint8_t)((uint32_t)value >> shift));
}

void SndScriptCommands(benchmark::State& state) {
    CTestSoundKit kit;
    kit.Start();
    // r0 += 1 for ever: five commands a round, ended by the run limit.
    std::vector<uint8_t> code = {SND_CMD_LOAD, 0};
    Push(&code, 1);
    code.insert(code.end(), {SND_CMD_ADD, SND_CMD_STORE, 0, SND_CMD_POP, SND_CMD_JUMP, 0, 0});
    const std::string file = TestSoundScript({}, code);
    const HSndScriptCode compiled = SndScriptCompile(u"bench.snd", file.data(), (uint32_t)file.size());
    const HSndScriptContext context = SndScriptCreate(compiled, {}, 0, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SndScriptRun(context));
        SndScriptReset(context);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * SND_SCRIPT_RUN_LIMIT);
    HandleClose((HHandle)context);
    HandleClose((HHandle)compiled);
}

// An ambient bed: the loop, then a one-shot at a random pan every 100 to
// 300 ms.
std::string BedScript() {
    std::vector<uint8_t> code;
    Push(&code, 0);
    code.push_back(SND_CMD_DURATION);
    Push(&code, 0);
    code.push_back(SND_CMD_PLAY);
    const uint16_t next = (uint16_t)code.size();
    Push(&code, 100);
    Push(&code, 300);
    code.push_back(SND_CMD_RANDOM);
    code.push_back(SND_CMD_WAIT);
    Push(&code, -80);
    Push(&code, 80);
    code.push_back(SND_CMD_RANDOM);
    code.push_back(SND_CMD_PAN);
    Push(&code, 1);
    code.push_back(SND_CMD_PLAY);
    code.insert(code.end(), {SND_CMD_JUMP, (uint8_t)next, (uint8_t)(next >> 8)});
    return TestSoundScript({u"bed", u"shot"}, code);
}

void SndUpdateScripted(benchmark::State& state) {
    TestClock().Reset(1000, 0);
    TestClock().Install();
    {
        // Short one-shots that the device ends are not needed: mono data
        // of a second, which the frames outlast now and then.
        CTestSoundSource source(TestSoundFormat(22050, 1), 44100);
        source.SetScriptsToCache(true);
        source.Install();
        SndSetDeviceType(SND_DEVICE_MUTE);
        SndInitialize(1);
        const std::u16string path = TestMakeFile("bed.snd", BedScript());
        std::vector<HSound> handles;
        for (uint32_t i = 0; i < SCRIPTED; ++i)
            handles.push_back(SndPlay(path.c_str(), SND_TYPE_EFFECTS));
        for (int frame = 0; frame < 1000 && SndGetStat(SND_STAT_SCRIPTS_WAITING) < SCRIPTED; ++frame) {
            TestClock().AdvanceMs(17);
            SndUpdate();
        }
        const auto begin = std::chrono::steady_clock::now();
        for (auto _ : state) {
            TestClock().AdvanceMs(17);
            SndUpdate();
        }
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
        state.counters["scripts"] = (double)SndGetStat(SND_STAT_SCRIPTS_WAITING);
        state.counters["sounds"] = (double)SndGetStat(SND_STAT_PLAYING);
        state.counters["frame_share"] = spent.count() / (double)state.iterations() / FRAME_SECONDS;
        for (const HSound handle : handles)
            HandleClose((HHandle)handle);
        ISndResetForTest();
    }
    TestClock().Remove();
}

BENCHMARK(SndScriptCommands);
BENCHMARK(SndUpdateScripted)->Unit(benchmark::kMicrosecond);

} // namespace
