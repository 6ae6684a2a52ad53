// Sound scripts from outside: any bytes as a script file, and any bytes as
// the byte code of a script with names, compiled and run on the recording
// device with the layer's steps between the runs. A script may do anything
// its commands allow; nothing it does may read or write out of bounds, and
// each run ends (the run limit) with its context in a sound state.

#include "engine/sound/sndscript.h"

#include "engine/sound/snd.h"
#include "engine/sound/sndseam.h"

#include "base/os/core/err.h"
#include "base/rtl/core/handle.h"

#include "tests/support/testsound.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32_t RUNS = 6;

void IRun(HSndScriptCode code, uint32_t flags) {
    const HSndScriptContext context = SndScriptCreate(code, {10, 20, 0}, 120.0f, flags);
    for (uint32_t run = 0; run < RUNS; ++run) {
        const uint32_t delay = SndScriptRun(context);
        SndScriptState state;
        ISndScriptGetState(context, &state);
        ASSERT(state.stack.Count() <= SND_SCRIPT_STACK);
        ASSERT(delay <= (uint32_t)SND_SCRIPT_MAX_WAIT_MS);
        SndUpdate();
        if (!delay)
            break;
        if (run == RUNS / 2)
            SndScriptReset(context);
    }
    SndScriptStop(context, 0);
    HandleClose((HHandle)context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 14))
        return 0;
    CTestSoundKit kit;
    kit.Start();
    if (const HSndScriptCode code = SndScriptCompile(u"fuzz\\file.snd", data, (uint32_t)size)) {
        IRun(code, 0);
        HandleClose((HHandle)code);
    }
    const std::string file =
        TestSoundScript({u"one.wav", u"two.wav", u"#"}, std::vector<uint8_t>(data, data + size));
    if (const HSndScriptCode code = SndScriptCompile(u"fuzz\\code.snd", file.data(), (uint32_t)file.size())) {
        IRun(code, size && (data[0] & 1) ? SND_FLAG_INTERNAL : 0);
        HandleClose((HHandle)code);
    }
    return 0;
}
