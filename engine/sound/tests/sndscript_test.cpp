// Sound scripts as the layer runs them: every command in one table (the
// stack before and after, the settings, the sounds played and what else the
// command touched), the errors that end a script, the run limit, random
// ranges, the 3D mode of categories, scripts the cache compiles from files
// and schedules through the sound objects.

#include "engine/sound/sndscript.h"

#include "engine/sound/snd.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndseam.h"

#include "base/rtl/core/handle.h"

#include "tests/support/testclock.h"
#include "tests/support/testlog.h"
#include "tests/support/testsound.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using Code = std::vector<uint8_t>;

// Seen prints a radius only when it differs from this one. The "radius" row pushes 20 and expects
// 240, twice this value.
constexpr float OWNER_RADIUS = 120.0f;
// Key that the global-value rows write. EveryCommand sets it back to 0 after each row, and at 0
// Seen leaves it out.
constexpr uint32_t KEY = 77;
// SetUp registers this key with the value 8, which is why the callback row expects "callback 8"
// and not 55. The next key, 56, is used by the tests that stop a script from its callback.
constexpr uint32_t CALLBACK_KEY = 55;
// The row's command is followed by two blocks: "PUSH 1000, WAIT" and
// "PUSH 2000, WAIT", the target of every jump. A run that answers 1000
// went on after the command, 2000 jumped, 0 ended the script.
constexpr uint32_t GO_ON = 1000;
constexpr uint32_t JUMPED = 2000;

// PUSH takes 5 bytes: the command, then the value from its low byte up, so -5 becomes FB FF FF FF.
// The cast to unsigned keeps the sign out of the shift.
void Push(Code* code, int32_t value) {
    code->push_back(SND_CMD_PUSH);
    for (int shift = 0; shift < 32; shift += 8)
        code->push_back((uint8_t)((uint32_t)value >> shift));
}

void Op(Code* code, uint8_t command) {
    code->push_back(command);
}

// The target is a byte offset from the start of the code, low byte first, which makes a jump 3
// bytes long.
void Jump(Code* code, uint8_t command, uint16_t target) {
    code->push_back(command);
    code->push_back((uint8_t)target);
    code->push_back((uint8_t)(target >> 8));
}

// With %#x a value of 0 prints as plain "0", without the prefix.
std::string Hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof(text), "%#x", value);
    return text;
}

std::string Num(float value) {
    char text[32];
    snprintf(text, sizeof(text), "%g", value);
    return text;
}

// A callback is a plain function pointer and cannot carry the fixture, so its values land in a
// global. Seen reads them without clearing; EveryCommand clears them after each row.
std::vector<int32_t> s_callbacks;

void OnCallback(int32_t value) {
    s_callbacks.push_back(value);
}

// Tests build byte code by hand, compile it and call SndScriptRun themselves. Its answer is the
// delay in milliseconds until the script wants to run again, or 0 once it has ended, so most
// checks compare that number and then look at the context's state. Handles made through Compile
// and Context are kept and closed in TearDown.
class SndScript : public testing::Test {
protected:
    // The categories supply the 3D modes that later tests look for: none for default, 1 for amb
    // and 2 for near. The last steps clear what the start left behind, since Seen would report a
    // leftover fade, callback or device call as the work of the command under test.
    void SetUp() override {
        TestClock().Reset(5000, 0);
        TestClock().Install();
        m_kit.m_source.SetFormat(TestSoundFormat(22050, 1), 44100);
        m_kit.Start();
        TestSoundLoadCategories(u"[default]\n[iface]\nSoundType=2\n[amb]\n3DMode=1\n[near]\n3DMode=2\n");
        SndRegisterCallback(&OnCallback, CALLBACK_KEY, 8);
        s_callbacks.clear();
        SettleFades();
        m_kit.m_device.TakeCalls();
    }

    // The types' levels settle, so that a fade a script starts is the
    // only one.
    void SettleFades() {
        // At most 100 frames of 200 ms, 20 seconds of test time, so levels that never settle fail
        // the assertion below instead of hanging the test.
        for (int frame = 0; frame < 100 && FadingTypes(); ++frame) {
            TestClock().AdvanceMs(200);
            SndUpdate();
        }
        ASSERT_EQ(0u, FadingTypes());
    }

    static uint32_t FadingTypes() {
        uint32_t count = 0;
        for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
            count += SndTypeIsFading(type) ? 1 : 0;
        return count;
    }
    // Contexts go first, then the codes they run, and both before the layer is reset under the
    // test clock.
    void TearDown() override {
        for (const HSndScriptContext context : m_contexts)
            HandleClose((HHandle)context);
        for (const HSndScriptCode code : m_codes)
            HandleClose((HHandle)code);
        ISndResetForTest();
        TestClock().Remove();
    }

    // A refused script gives a null handle, which is not kept for TearDown. The default names make
    // index 0 "one" and index 1 "two", so a PLAY of 2 names nothing.
    HSndScriptCode Compile(const Code& code, const std::vector<std::u16string>& names = {u"one", u"two"}) {
        const std::string bytes = TestSoundScript(names, code);
        const HSndScriptCode compiled =
            SndScriptCompile(u"0:\\sounds\\test.snd", bytes.data(), (uint32_t)bytes.size());
        if (compiled)
            m_codes.push_back(compiled);
        return compiled;
    }

    // Position and radius are the same for each context made here, so a radius of 120 in a played
    // sound comes from the owner. The flags are the owner's too; a test passes SND_FLAG_INTERNAL
    // to see it handed on.
    HSndScriptContext Context(const Code& code, uint32_t flags = 0) {
        const HSndScriptCode compiled = Compile(code);
        const HSndScriptContext context = SndScriptCreate(compiled, {1, 2, 3}, OWNER_RADIUS, flags);
        m_contexts.push_back(context);
        return context;
    }

    static SndScriptState State(HSndScriptContext context) {
        SndScriptState state;
        ISndScriptGetState(context, &state);
        return state;
    }

    static std::vector<int32_t> Stack(HSndScriptContext context) {
        const SndScriptState state = State(context);
        return std::vector<int32_t>(state.stack.begin(), state.stack.end());
    }

    // What a command left beside its stack: the settings that differ from
    // the start, registers, the sounds it played, and the layer's state it
    // changed.
    std::string Seen(HSndScriptContext context) {
        const SndScriptState state = State(context);
        const SoundInfo& s = *state.settings;
        std::string seen = "flags=" + Hex(s.flags);
        // Pan, pitch, volume, duration and category are printed only with their flag set. A row's
        // string thus shows both that the command raised the flag and which value came with it.
        if (s.flags & SND_FLAG_PAN)
            seen += " pan=" + Num(s.pan);
        if (s.flags & SND_FLAG_PITCH)
            seen += " pitch=" + Num(s.pitch);
        if (s.flags & SND_FLAG_VOLUME)
            seen += " mB=" + std::to_string(s.envelopeVolume);
        if (s.flags & SND_FLAG_TIMED)
            seen += " ms=" + std::to_string(s.durationMs);
        if (s.flags & SND_FLAG_CATEGORY)
            seen += " category=" + Hex(s.category);
        if (s.radius != OWNER_RADIUS)
            seen += " radius=" + Num(s.radius);
        for (const auto& key : s.volumeEnvelope.m_keys)
            seen += " vkey=" + std::to_string(key.value) + "@" + std::to_string(key.timeMs);
        for (const auto& key : s.panEnvelope.m_keys)
            seen += " pankey=" + Num(key.value) + "@" + std::to_string(key.timeMs);
        for (const auto& key : s.pitchEnvelope.m_keys)
            seen += " pitchkey=" + Num(key.value) + "@" + std::to_string(key.timeMs);
        for (uint32_t i = 0; i < SND_SCRIPT_REGISTERS; ++i) {
            if (state.registers[i])
                seen += " r" + std::to_string(i) + "=" + std::to_string(state.registers[i]);
        }
        for (const CTestSoundSource::Request& request : m_kit.m_source.Requests())
            seen += " play " + request.fileName + " " + Hex(request.info.flags);
        // TakeCalls empties the device's list, so a second Seen would no longer show these calls.
        // That is why a test should call Seen once for each run it looks at.
        for (const std::string& call : m_kit.m_device.TakeCalls())
            seen += " " + call;
        for (const int32_t value : s_callbacks)
            seen += " callback " + std::to_string(value);
        for (uint32_t type = 0; type < SND_NUM_TYPES; ++type) {
            if (SndTypeIsFading(type))
                seen += " fading " + std::to_string(type);
        }
        if (SndScriptTakeEnvironmentRequest(context))
            seen += " environment " + std::to_string(SndScriptGetEnvironment(context));
        if (SndGetMusicMode())
            seen += " music mode " + std::to_string(SndGetMusicMode());
        if (SndGetKeyValue(KEY))
            seen += " key " + std::to_string(SndGetKeyValue(KEY));
        return seen;
    }

    CTestSoundKit m_kit;
    std::vector<HSndScriptCode> m_codes;
    std::vector<HSndScriptContext> m_contexts;
};

// One row a command (the errors that end a script follow the commands):
// setup code, the values pushed, the command with its operand, then the
// two blocks. "After" is the stack when the run returned.
struct Row {
    uint8_t command;
    const char* title;
    // Runs before the pushes, for state the command needs to find, such as a filled register.
    Code setup;
    // Pushed in order, so the last value is the top of the stack: {INT_MIN, 1} for SUB means
    // INT_MIN - 1, which wraps to INT_MAX.
    std::vector<int32_t> before;
    int32_t operand; // register, pushed value; jumps always aim at the second block
    std::vector<int32_t> after;
    // The answer of SndScriptRun: GO_ON, JUMPED, 0 for an ended script, or the command's own wait,
    // as the 250 in the wait row.
    uint32_t delay;
    // Null for the category row, whose string contains SndKey("iface") and is put together in the
    // test.
    const char* seen;
};

// All values are pushed before the first command runs, and commands take them from the top:
// Setup({-4, 12}, {SND_CMD_SET_LOCAL}) stores -4 under key 12.
Code Setup(std::initializer_list<int32_t> pushes, std::initializer_list<uint8_t> ops) {
    Code code;
    for (const int32_t value : pushes)
        Push(&code, value);
    for (const uint8_t op : ops)
        Op(&code, op);
    return code;
}

// STORE leaves its value on the stack, so a POP follows; without it the row would start with a
// value its "after" does not expect.
Code Register(int32_t value, uint8_t reg) {
    Code code;
    Push(&code, value);
    code.push_back(SND_CMD_STORE);
    code.push_back(reg);
    Op(&code, SND_CMD_POP);
    return code;
}

// Operands are in the order of their pushes. "volume" turns 50 per cent into 2000 * log10(0.5) =
// -602 mB, while "volume mB" takes -1234 as it is; a pan of -50 becomes -0.5 and a pitch of 150
// becomes 1.5. Key commands push the time first, then the value, and a first key later than 0 also
// puts its value at 0: 500 and -2000 give keys at 0 and at 500. In the error rows the values the
// command asked for are gone from the stack, while the unknown byte takes none.
const Row kRows[] = {
    {SND_CMD_LOAD, "load", Register(9, 3), {}, 3, {9}, GO_ON, "flags=0x1 r3=9"},
    {SND_CMD_STORE, "store", {}, {7}, 31, {7}, GO_ON, "flags=0x1 r31=7"},
    {SND_CMD_PUSH, "push", {}, {1}, -5, {1, -5}, GO_ON, "flags=0x1"},
    {SND_CMD_POP, "pop", {}, {1, 2}, 0, {1}, GO_ON, "flags=0x1"},
    {SND_CMD_ADD, "add wraps", {}, {INT_MAX, 2}, 0, {INT_MIN + 1}, GO_ON, "flags=0x1"},
    {SND_CMD_SUB, "sub wraps", {}, {INT_MIN, 1}, 0, {INT_MAX}, GO_ON, "flags=0x1"},
    {SND_CMD_LESS, "less", {}, {-3, 2}, 0, {1}, GO_ON, "flags=0x1"},
    {SND_CMD_JUMP_ZERO, "jump zero taken", {}, {0}, 0, {}, JUMPED, "flags=0x1"},
    {SND_CMD_JUMP_NOT_ZERO, "jump not zero taken", {}, {4}, 0, {}, JUMPED, "flags=0x1"},
    {SND_CMD_JUMP, "jump", {}, {4}, 0, {4}, JUMPED, "flags=0x1"},
    {SND_CMD_END, "end", {}, {4}, 0, {4}, 0, "flags=0x1"},
    {SND_CMD_WAIT, "wait", {}, {250}, 0, {}, 250, "flags=0x1"},
    {SND_CMD_RANDOM, "random of one value", {}, {6, 6}, 0, {6}, GO_ON, "flags=0x1"},
    {SND_CMD_PLAY,
     "play",
     {},
     {1},
     0,
     {},
     GO_ON,
     "flags=0x1 play 0:\\sounds\\two 0x1 CreateSound(0x40001, 22050 Hz 1 ch, 44100) v1 "
     "PlaySound(v1, 0x20040001, -193 mB, 1 ch)"},
    {SND_CMD_PAN, "pan", {}, {-50}, 0, {}, GO_ON, "flags=0x101 pan=-0.5"},
    {SND_CMD_VOLUME, "volume", {}, {50}, 0, {}, GO_ON, "flags=0x81 mB=-602"},
    {SND_CMD_PITCH, "pitch", {}, {150}, 0, {}, GO_ON, "flags=0x201 pitch=1.5"},
    {SND_CMD_3D, "3d movable", {}, {2}, 0, {}, GO_ON, "flags=0x1c01"},
    {SND_CMD_DISCARD, "discard", {}, {4}, 0, {}, GO_ON, "flags=0x1"},
    {SND_CMD_DURATION, "duration", {}, {300}, 0, {}, GO_ON, "flags=0x4001 ms=300"},
    {SND_CMD_VOLUME_KEY,
     "volume key",
     {},
     {500, -2000},
     0,
     {},
     GO_ON,
     "flags=0x80081 mB=0 vkey=-2000@0 vkey=-2000@500"},
    {SND_CMD_PAN_KEY, "pan key", {}, {0, 25}, 0, {}, GO_ON, "flags=0x200101 pan=0 pankey=0.25@0"},
    {SND_CMD_PITCH_KEY,
     "pitch key",
     {},
     {40, 80},
     0,
     {},
     GO_ON,
     "flags=0x100201 pitch=0 pitchkey=0.8@0 pitchkey=0.8@40"},
    {SND_CMD_VOLUME_MB, "volume mB", {}, {-1234}, 0, {}, GO_ON, "flags=0x81 mB=-1234"},
    {SND_CMD_CATEGORY, "category", {}, {(int32_t)SndKey("iface")}, 0, {}, GO_ON, nullptr},
    {SND_CMD_PUSH_MUSIC_MODE,
     "music mode",
     Setup({3}, {SND_CMD_SET_MUSIC}),
     {},
     0,
     {3},
     GO_ON,
     "flags=0x1 music mode 3"},
    {SND_CMD_MUSIC, "music", {}, {0, 1, 2, 3}, 0, {}, GO_ON, "flags=0x1"},
    {SND_CMD_WAIT_CHILDREN, "wait without sounds", {}, {}, 0, {}, GO_ON, "flags=0x1"},
    {SND_CMD_EQUAL, "equal", {}, {5, 5}, 0, {1}, GO_ON, "flags=0x1"},
    {SND_CMD_ENVIRONMENT, "environment", {}, {3}, 0, {}, GO_ON, "flags=0x1 environment 3"},
    {SND_CMD_PUSH_MUSIC_PLAYING, "music playing", {}, {}, 0, {0}, GO_ON, "flags=0x1"},
    {SND_CMD_STOP_MUSIC, "stop music", {}, {}, 0, {}, GO_ON, "flags=0x1"},
    {SND_CMD_SET_MUSIC, "set music", {}, {2}, 0, {}, GO_ON, "flags=0x1 music mode 2"},
    {SND_CMD_PUSH_PRIORITY, "priority", {}, {}, 0, {0}, GO_ON, "flags=0x1"},
    {SND_CMD_PUSH_MUSIC_STATE, "music state", {}, {}, 0, {0}, GO_ON, "flags=0x1"},
    {SND_CMD_TEST_MUSIC_STATE, "test music state", {}, {33}, 0, {0}, GO_ON, "flags=0x1"},
    {SND_CMD_FILTER, "filter", {}, {}, 0, {}, GO_ON, "flags=0x10001"},
    {SND_CMD_CALLBACK, "callback", {}, {CALLBACK_KEY}, 0, {}, GO_ON, "flags=0x1 callback 8"},
    {SND_CMD_MUSIC_COMMAND, "music command", {}, {1}, 0, {}, GO_ON, "flags=0x1"},
    {SND_CMD_RANDOM_EXCEPT, "random except of one value", {}, {9, 4, 4}, 0, {4}, GO_ON, "flags=0x1"},
    {SND_CMD_NOT_EQUAL, "not equal", {}, {5, 6}, 0, {1}, GO_ON, "flags=0x1"},
    {SND_CMD_FADE_TYPE, "fade type", {}, {1000, 50, 2}, 0, {}, GO_ON, "flags=0x1 fading 2"},
    {SND_CMD_FADE_ENVIRONMENT, "fade environment", {}, {1000, 50}, 0, {}, GO_ON, "flags=0x1"},
    {SND_CMD_RADIUS, "radius", {}, {20}, 0, {}, GO_ON, "flags=0x1 radius=240"},
    {SND_CMD_SET_LOCAL, "set local", {}, {-4, 12}, 0, {}, GO_ON, "flags=0x1"},
    {SND_CMD_GET_LOCAL, "get local", Setup({-4, 12}, {SND_CMD_SET_LOCAL}), {12}, 0, {-4}, GO_ON, "flags=0x1"},
    {SND_CMD_SET_GLOBAL, "set global", {}, {6, KEY}, 0, {}, GO_ON, "flags=0x1 key 6"},
    {SND_CMD_GET_GLOBAL,
     "get global",
     Setup({6, KEY}, {SND_CMD_SET_GLOBAL}),
     {KEY},
     0,
     {6},
     GO_ON,
     "flags=0x1 key 6"},
    // Errors: the script ends after the command, which has no effect.
    {SND_CMD_LOAD, "load past the registers", {}, {}, 32, {}, 0, "flags=0x1"},
    {SND_CMD_POP, "pop of nothing", {}, {}, 0, {}, 0, "flags=0x1"},
    {SND_CMD_ADD, "add of one value", {}, {1}, 0, {}, 0, "flags=0x1"},
    {SND_CMD_WAIT, "wait 0", {}, {0}, 0, {}, 0, "flags=0x1"},
    {SND_CMD_WAIT, "wait 400000", {}, {400000}, 0, {}, 0, "flags=0x1"},
    {SND_CMD_PLAY, "play of a missing name", {}, {2}, 0, {}, 0, "flags=0x1"},
    {SND_CMD_PAN, "pan past 1", {}, {101}, 0, {}, 0, "flags=0x1"},
    {SND_CMD_PITCH, "pitch below 0.2", {}, {19}, 0, {}, 0, "flags=0x1"},
    {SND_CMD_DISCARD, "discard of 5", {}, {5}, 0, {}, 0, "flags=0x1"},
    {SND_CMD_VOLUME_KEY, "volume key above 0 mB", {}, {0, 1}, 0, {}, 0, "flags=0x1"},
    {SND_CMD_PAN_KEY, "pan key at a negative time", {}, {-1, 0}, 0, {}, 0, "flags=0x1"},
    {SND_CMD_FADE_TYPE, "fade of type 5", {}, {1000, 50, 5}, 0, {}, 0, "flags=0x1"},
    {SND_CMD_FADE_TYPE, "fade type to 1.01", {}, {1000, 101, 2}, 0, {}, 0, "flags=0x1"},
    {SND_CMD_FADE_TYPE, "fade type over a negative time", {}, {-1, 50, 2}, 0, {}, 0, "flags=0x1"},
    {SND_CMD_FADE_ENVIRONMENT, "fade environment below 0", {}, {1000, -1}, 0, {}, 0, "flags=0x1"},
    {SND_CMDS, "byte 48", {}, {1}, 0, {1}, 0, "flags=0x1"},
};

TEST_F(SndScript, EveryCommand) {
    std::set<uint32_t> covered;
    for (const Row& row : kRows) {
        // All rows fail on the same lines, so the title is what tells them apart in a failure's
        // message.
        SCOPED_TRACE(row.title);
        Code code = row.setup;
        for (const int32_t value : row.before)
            Push(&code, value);
        // The last row's byte is SND_CMDS itself, one past the last command, so there is no length
        // to ask for; it counts as one byte without an operand.
        const uint32_t bytes = row.command < SND_CMDS ? SndScriptCommandBytes(row.command) : 1;
        // Jumps aim at the second block, after the first's six bytes.
        const uint16_t target = (uint16_t)(code.size() + bytes + 6);
        code.push_back(row.command);
        // The length decides the operand: 2 bytes take a register, 3 a jump target, 5 a pushed
        // value and 1 none. In the "jump" row the pushed 4 takes 5 bytes and the jump 3, so the
        // target is 5 + 3 + 6 = 14, where PUSH 2000 begins.
        if (bytes == 2) {
            code.push_back((uint8_t)row.operand);
        } else if (bytes == 3) {
            code.push_back((uint8_t)target);
            code.push_back((uint8_t)(target >> 8));
        } else if (bytes == 5) {
            for (int shift = 0; shift < 32; shift += 8)
                code.push_back((uint8_t)((uint32_t)row.operand >> shift));
        }
        // WAIT takes the pushed 1000 or 2000 off the stack again, so what is left is the command's
        // own result and can be compared with "after".
        Push(&code, GO_ON);
        Op(&code, SND_CMD_WAIT);
        Push(&code, JUMPED);
        Op(&code, SND_CMD_WAIT);

        const HSndScriptContext context = Context(code);
        EXPECT_EQ(row.delay, SndScriptRun(context));
        EXPECT_EQ(row.after, Stack(context));
        // The program counter is -1 exactly when the run answered 0, so an ended script and a
        // waiting one cannot be confused.
        EXPECT_EQ(row.delay == 0, State(context).programCounter == -1);
        if (row.seen)
            EXPECT_EQ(row.seen, Seen(context));
        else
            EXPECT_EQ("flags=0x40002 category=" + Hex(SndKey("iface")), Seen(context));
        // Only a row that runs on covers its command; an error row alone does not. END can never
        // run on, so the set stays one short of SND_CMDS. A new command without a row makes the
        // final count fail.
        if (row.delay)
            covered.insert(row.command);

        // Each row starts from a fresh layer state.
        SndScriptStop(context, 0);
        // Music mode, the global key and the level of type 2 belong to the layer, not to the
        // context, so stopping the script does not undo them. A new row that changes other layer
        // state needs its own undo here.
        SndSetMusic(0, 0);
        SndSetKeyValue(KEY, 0);
        SndFadeType(2, 1.0f, 0);
        SettleFades();
        s_callbacks.clear();
        m_kit.m_device.TakeCalls();
        m_kit.m_source.ClearRequests();
    }
    EXPECT_EQ(SND_CMDS, covered.size() + 1) << "every command but END runs on in a row";
}

// With no code of its own the script goes straight to the end command that compiling appends.
TEST_F(SndScript, AnEmptyScriptEndsAtOnce) {
    const HSndScriptContext context = Context({});
    EXPECT_EQ(0u, SndScriptRun(context));
    EXPECT_EQ(-1, State(context).programCounter);
}

TEST_F(SndScript, ALoopWithoutAWaitEndsAfter499Commands) {
    Code code;
    Push(&code, 0);
    const uint16_t loop = (uint16_t)code.size();
    Push(&code, 1);
    Op(&code, SND_CMD_ADD);
    // The jump lands behind the first push, so one running count stays on the stack. A jump to 0
    // would add a value each round.
    Jump(&code, SND_CMD_JUMP, loop);
    const HSndScriptContext context = Context(code);
    // 1 + 3 * 166 = 499 commands. No WAIT gives control back here, so the limit is what ends the
    // run, and it ends the script for good: the program counter is -1, not a place to resume from.
    EXPECT_EQ(0u, SndScriptRun(context));
    EXPECT_EQ(-1, State(context).programCounter);
    // The first push and 166 rounds of three commands.
    EXPECT_EQ(std::vector<int32_t>{166}, Stack(context));
}

TEST_F(SndScript, OperandsPastTheCodeEndTheScript) {
    // A push whose value would lie past the code, at its very end: the
    // appended end command is no operand of it.
    const HSndScriptContext context = Context({SND_CMD_PUSH, 1, 2});
    // PUSH needs four bytes of value and finds two. The script ends with nothing pushed, not with
    // a value made from the bytes that were there.
    EXPECT_EQ(0u, SndScriptRun(context));
    EXPECT_TRUE(Stack(context).empty());
}

TEST_F(SndScript, RandomRangesInEitherOrder) {
    struct Case {
        int32_t first, second;
    };
    // Both bounds can be drawn, and either may come first. From INT_MIN to INT_MAX there are 2^32
    // values, a count that does not fit in 32 bits: a width computed there as high - low + 1 would
    // wrap to 0.
    const Case cases[] = {{5, 2}, {2, 5}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}};
    for (const Case& c : cases) {
        Code code;
        Push(&code, c.first);
        Push(&code, c.second);
        Op(&code, SND_CMD_RANDOM);
        Push(&code, 1);
        Op(&code, SND_CMD_WAIT);
        const HSndScriptCode compiled = Compile(code);
        std::set<int32_t> seen;
        // If the four values from 2 to 5 are drawn evenly, one of them is missed in 400 draws with
        // a chance of 0.75^400, about 1e-50, so the exact set can be expected below.
        for (int i = 0; i < 400; ++i) {
            // Each draw gets a new context on the one compiled code. It is closed inside the loop
            // and so must not go into m_contexts as well.
            const HSndScriptContext context = SndScriptCreate(compiled, {}, 0, 0);
            ASSERT_EQ(1u, SndScriptRun(context));
            const int32_t value = Stack(context).at(0);
            EXPECT_GE(value, std::min(c.first, c.second));
            EXPECT_LE(value, std::max(c.first, c.second));
            seen.insert(value);
            HandleClose((HHandle)context);
        }
        if (std::max(c.first, c.second) == 5)
            EXPECT_EQ((std::set<int32_t>{2, 3, 4, 5}), seen);
        else
            EXPECT_GT(seen.size(), 300u) << "the whole 32-bit range is drawn from";
    }
}

TEST_F(SndScript, RandomExceptNeverGivesTheException) {
    Code code;
    Push(&code, 2); // except
    Push(&code, 3); // hi
    Push(&code, 1); // lo
    // With 2 taken out of 1 to 3 only 1 and 3 remain. The table holds the other edge, an exception
    // of 9 outside the range 4 to 4, which changes nothing.
    Op(&code, SND_CMD_RANDOM_EXCEPT);
    Push(&code, 1);
    Op(&code, SND_CMD_WAIT);
    const HSndScriptCode compiled = Compile(code);
    std::set<int32_t> seen;
    for (int i = 0; i < 300; ++i) {
        const HSndScriptContext context = SndScriptCreate(compiled, {}, 0, 0);
        ASSERT_EQ(1u, SndScriptRun(context));
        seen.insert(Stack(context).at(0));
        HandleClose((HHandle)context);
    }
    EXPECT_EQ((std::set<int32_t>{1, 3}), seen);
}

// Once PAN has placed the sound, the 3D command adds none of its flags. The "3d movable" row
// pushes the same 2 without a pan and gets 0x1c01.
TEST_F(SndScript, A3dModeAfterAPanAddsNothing) {
    Code code;
    Push(&code, 50);
    Op(&code, SND_CMD_PAN);
    Push(&code, 2);
    Op(&code, SND_CMD_3D);
    Push(&code, 0);
    Op(&code, SND_CMD_PLAY);
    const HSndScriptContext context = Context(code);
    // The code ends without a WAIT, yet with a sound started the answer is the poll interval and
    // not 0.
    EXPECT_EQ(SND_SCRIPT_POLL_MS, SndScriptRun(context));
    ASSERT_EQ(1u, m_kit.m_source.Requests().size());
    const SoundInfo& info = m_kit.m_source.Requests()[0].info;
    EXPECT_EQ(SND_FLAG_PAN | SND_TYPE_EFFECTS, info.flags);
    EXPECT_EQ(0.5f, info.pan);
}

TEST_F(SndScript, ADurationOf0LoopsOnlyWithAHandle) {
    Code code;
    Push(&code, 0);
    Op(&code, SND_CMD_DURATION);
    Push(&code, 0);
    Op(&code, SND_CMD_PLAY);
    // The same code runs for both owners, so the flag alone makes the difference: without it a
    // duration of 0 becomes a loop, with SND_FLAG_INTERNAL the loop flag is left out and the
    // internal flag is handed on to the sound.
    for (const uint32_t owner : {0u, SND_FLAG_INTERNAL}) {
        const HSndScriptContext context = Context(code, owner);
        (void)SndScriptRun(context);
        ASSERT_FALSE(m_kit.m_source.Requests().empty());
        // The first round's request stays in the list, so back() picks the one of this round.
        const uint32_t flags = m_kit.m_source.Requests().back().info.flags;
        EXPECT_EQ(owner ? 0u : SND_FLAG_LOOPING, flags & SND_FLAG_LOOPING) << Hex(owner);
        EXPECT_EQ(owner, flags & SND_FLAG_INTERNAL);
        SndScriptStop(context, 0);
    }
}

TEST_F(SndScript, EverySoundPlayedTakesItsCategorys3dMode) {
    Code code;
    // The second "amb" shows that the mode is applied again for a later sound, "default" that the
    // flags do not stick to the next one, and "near" that mode 2 adds MOVABLE to what mode 1
    // gives.
    const char* const categories[] = {"amb", "amb", "default", "near"};
    for (const char* category : categories) {
        Push(&code, (int32_t)SndKey(category));
        Op(&code, SND_CMD_CATEGORY);
        Push(&code, 0);
        Op(&code, SND_CMD_PLAY);
    }
    const HSndScriptContext context = Context(code);
    (void)SndScriptRun(context);
    const auto& requests = m_kit.m_source.Requests();
    ASSERT_EQ(4u, requests.size());
    const uint32_t mask = SND_FLAG_3D | SND_FLAG_RADIUS | SND_FLAG_MOVABLE;
    EXPECT_EQ(SND_FLAG_3D | SND_FLAG_RADIUS, requests[0].info.flags & mask);
    EXPECT_EQ(SND_FLAG_3D | SND_FLAG_RADIUS, requests[1].info.flags & mask) << "not only the first";
    EXPECT_EQ(0u, requests[2].info.flags & mask);
    EXPECT_EQ(mask, requests[3].info.flags & mask);
    // The sound's radius is the owner's 120, as the category sets none.
    EXPECT_EQ(OWNER_RADIUS, requests[3].info.radius);
}

TEST_F(SndScript, WaitForChildrenPollsUntilTheyEnd) {
    Code code;
    Push(&code, 0);
    Op(&code, SND_CMD_PLAY);
    Op(&code, SND_CMD_WAIT_CHILDREN);
    Push(&code, 7);
    Op(&code, SND_CMD_WAIT);
    const HSndScriptContext context = Context(code);
    // The second run gives the same answer, so the script stays at this command as long as its
    // sound plays and does not go on to the WAIT of 7.
    EXPECT_EQ(SND_SCRIPT_CHILDREN_POLL_MS, SndScriptRun(context));
    EXPECT_EQ(SND_SCRIPT_CHILDREN_POLL_MS, SndScriptRun(context));
    // Voice 1 is the first the device made. Its end alone does not free the script: the layer has
    // to see it in an update before the count of children falls to 0.
    m_kit.m_device.EndVoice(1);
    TestClock().AdvanceMs(20);
    SndUpdate();
    EXPECT_EQ(7u, SndScriptRun(context));
    EXPECT_EQ(0u, State(context).children);
}

// A duration of 0 makes the sound a loop that would not end by itself, so its disappearance is the
// work of the stop. Running the stopped script afterwards is allowed and answers 0.
TEST_F(SndScript, StopEndsTheScriptAndItsLoops) {
    Code code;
    Push(&code, 0);
    Op(&code, SND_CMD_DURATION);
    Push(&code, 0);
    Op(&code, SND_CMD_PLAY);
    Push(&code, 1000);
    Op(&code, SND_CMD_WAIT);
    const HSndScriptContext context = Context(code);
    EXPECT_EQ(1000u, SndScriptRun(context));
    EXPECT_EQ(1u, State(context).children);
    SndScriptStop(context, 0);
    EXPECT_EQ(0u, State(context).children);
    EXPECT_EQ(-1, State(context).programCounter);
    EXPECT_EQ(0u, m_kit.m_source.Sounds()) << "the loop went with the script";
    EXPECT_EQ(0u, SndScriptRun(context));
}

TEST_F(SndScript, ResetStartsAgainWithEmptyStackAndRegisters) {
    Code code = Register(5, 2);
    Push(&code, 1);
    Push(&code, 300);
    Op(&code, SND_CMD_WAIT);
    const HSndScriptContext context = Context(code);
    EXPECT_EQ(300u, SndScriptRun(context));
    EXPECT_EQ(std::vector<int32_t>{1}, Stack(context));
    SndScriptReset(context);
    const SndScriptState state = State(context);
    // 0 is the start of the code, while -1 would mark an ended script. The same context can
    // therefore run again below and reach its wait of 300.
    EXPECT_EQ(0, state.programCounter);
    EXPECT_TRUE(Stack(context).empty());
    EXPECT_EQ(0, state.registers[2]);
    EXPECT_EQ(300u, SndScriptRun(context));
}

TEST_F(SndScript, LocalValuesAreBounded) {
    // A loop that sets a new key each round runs out of room and ends.
    Code code;
    Push(&code, 0);
    const uint16_t loop = (uint16_t)code.size();
    Push(&code, 1);
    Op(&code, SND_CMD_ADD);
    // STORE leaves the count on the stack and the two LOADs add two copies. SET_LOCAL takes two of
    // the three as value and key, and the last one stays as the count for the next round.
    code.insert(code.end(), {SND_CMD_STORE, 0, SND_CMD_LOAD, 0, SND_CMD_LOAD, 0, SND_CMD_SET_LOCAL});
    Push(&code, 1);
    Op(&code, SND_CMD_WAIT);
    Jump(&code, SND_CMD_JUMP, loop);
    const HSndScriptContext context = Context(code);
    uint32_t runs = 0;
    // The bound of 1000 runs ends the test itself should the script never run out of room.
    while (SndScriptRun(context) && runs < 1000)
        ++runs;
    EXPECT_EQ(-1, State(context).programCounter);
    // The register is written before SET_LOCAL, so it holds the key that found no room: keys 1 to
    // SND_SCRIPT_LOCALS fit, and the next one ends the script.
    EXPECT_EQ((int32_t)SND_SCRIPT_LOCALS + 1, State(context).registers[0]);
}

TEST_F(SndScript, CompilingTakesNamesAndFolder) {
    // A name left open at the end of its chunk is still a name.
    std::string bytes = TestSoundScript({u"a.wav"}, {SND_CMD_END});
    const HSndScriptCode byPath =
        SndScriptCompile(u"data\\sfx\\bed.snd", bytes.data(), (uint32_t)bytes.size());
    ASSERT_TRUE(byPath);
    m_codes.push_back(byPath);
    Code code;
    Push(&code, 0);
    Op(&code, SND_CMD_PLAY);
    // The second script plays name 0. The name is joined to the folder of the script's own path,
    // without the script's file name, which gives data\sfx\a.wav.
    const std::string play = TestSoundScript({u"a.wav", u"b"}, code);
    const HSndScriptCode compiled =
        SndScriptCompile(u"data\\sfx\\bed.snd", play.data(), (uint32_t)play.size());
    m_codes.push_back(compiled);
    const HSndScriptContext context = SndScriptCreate(compiled, {}, 0, 0);
    m_contexts.push_back(context);
    (void)SndScriptRun(context);
    ASSERT_EQ(1u, m_kit.m_source.Requests().size());
    EXPECT_EQ("data\\sfx\\a.wav", m_kit.m_source.Requests()[0].fileName);
}

// The inputs run from 0 to 12 bytes. Each must come back as a null handle and log one line, which
// makes the 4 counted at the end.
TEST_F(SndScript, WhatIsNoScriptIsRefusedAndLogged) {
    CTestLogCapture log;
    const std::string cases[] = {"", "ffbq", std::string("ffbq\x02", 5), "RIFF....WAVE"};
    for (const std::string& bytes : cases)
        EXPECT_FALSE(SndScriptCompile(u"x.snd", bytes.data(), (uint32_t)bytes.size()));
    EXPECT_EQ(4u, log.CountLines("is no script file"));
}

// The stop functions are plain function pointers and reach the sound only through this global. It
// is set when SndPlay returns; the script that calls back runs in a later update.
HSound s_stopped = nullptr;

// What a callback may do to the sound whose script calls it: stop it, stop
// everything, or shut the layer down. The run ends after the callback's
// command and the sound goes once the run has returned.
struct StopCase {
    const char* title;
    void (*stop)(int32_t value);
    // True where the null device is expected to be in place afterwards.
    bool shutDown;
};

// Lambdas without captures convert to the plain function pointer in StopCase. The third case stops
// the sound twice in one callback, so its second call meets a sound that is already being stopped.
const StopCase kStopCases[] = {
    {"TheOwnSound", [](int32_t) { SndStop(s_stopped, 0); }, false},
    {"AllSounds", [](int32_t) { SndStopAll(0); }, false},
    {"TheOwnSoundThenAll",
     [](int32_t) {
         SndStop(s_stopped, 0);
         SndStopAll(0);
     },
     false},
    {"TheLayer", [](int32_t) { SndShutdown(); }, true},
};

// GoogleTest finds this by the argument's namespace and prints the title; without it a failure
// would show the bytes of the struct.
void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.title;
}

class SndScriptStoppedByCallback : public SndScript, public testing::WithParamInterface<StopCase> {};

TEST_P(SndScriptStoppedByCallback, EndsTheScriptAfterTheCommand) {
    // The script plays a loop, then calls back; the callback stops in the
    // middle of the run.
    Code code;
    Push(&code, 0);
    Op(&code, SND_CMD_DURATION);
    Push(&code, 0);
    Op(&code, SND_CMD_PLAY);
    // One key past the fixture's own, so the case's function is called and OnCallback is not.
    Push(&code, CALLBACK_KEY + 1);
    Op(&code, SND_CMD_CALLBACK);
    // This second PLAY must not be reached. A run that went on after the callback would leave two
    // requests in the source instead of one.
    Push(&code, 0);
    Op(&code, SND_CMD_PLAY);
    Push(&code, 1000);
    Op(&code, SND_CMD_WAIT);
    // The script is written to a real file and played by its path, so it goes through the cache
    // and the sound objects and not through Compile.
    const std::u16string path = TestMakeFile("stops.snd", TestSoundScript({u"loop"}, code));
    m_kit.m_source.SetScriptsToCache(true);
    SndRegisterCallback(GetParam().stop, CALLBACK_KEY + 1, 0);
    s_stopped = SndPlay(path.c_str(), SND_TYPE_EFFECTS);
    // The file's read runs on the file thread: frames until the script has
    // run and gone.
    EXPECT_TRUE(TestWaitUntil([] {
        // Each try steps the clock and updates once, so the layer moves on while the file thread
        // works in real time.
        TestClock().AdvanceMs(20);
        SndUpdate();
        return !SndIsPlaying(s_stopped);
    }));
    EXPECT_EQ(1u, m_kit.m_source.Requests().size()) << "nothing ran after the stop";
    EXPECT_EQ(0u, SndGetStat(SND_STAT_SCRIPTS_WAITING));
    EXPECT_EQ(0u, m_kit.m_source.Sounds()) << "the loop went with its script";
    EXPECT_EQ(GetParam().shutDown, SndIsNullDevice());
    // The layer goes on from where the callback left it.
    TestClock().AdvanceMs(1000);
    SndUpdate();
    EXPECT_FALSE(SndIsPlaying(s_stopped));
    EXPECT_EQ(1u, m_kit.m_source.Requests().size());
    EXPECT_EQ(0u, m_kit.m_device.Errors());
    // The handle outlives the stop and, in the last case, the shutdown as well. SndIsPlaying could
    // still be asked above, and the close remains the test's duty.
    HandleClose((HHandle)s_stopped);
}

// The title becomes part of the test's name, where GoogleTest accepts no spaces; a new case needs
// a title written as one word, and a different one from the others.
INSTANTIATE_TEST_SUITE_P(Stops, SndScriptStoppedByCallback, testing::ValuesIn(kStopCases),
                         [](const testing::TestParamInfo<StopCase>& info) { return info.param.title; });

} // namespace
