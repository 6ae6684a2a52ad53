// The sound script compiler and interpreter.
//
// A script is outside data: the compiler only copies it, and the
// interpreter checks every operand before it reads it, every stack access
// against the depth and every register index against the bank. A command
// that fails any check ends the script without its effect. Values that
// reach the layer's calls are ranged first, so that a script can never
// pass an asserted argument out of its range.

#include "engine/sound/sndscript.h"

#include "engine/sound/sndcategory.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndseam.h"
#include "engine/sound/sndsound.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/file.h"
#include "base/rtl/core/log.h"
#include "base/rtl/pathedit.h"
#include "base/rtl/random.h"
#include "base/rtl/core/str.h"
#include "base/services/riff.h"

#include <cstring>

namespace {

// The same key goes to HandleCreate and to HandleGet, so the static_cast in ICodeOf meets the
// class the handle was made for.
constexpr uint32_t CODE_KEY = HandleMakeKey("scod");
constexpr uint32_t CONTEXT_KEY = HandleMakeKey("sctx");
// Counts the closing zero, so the longest path that fits has 259 characters.
constexpr unsigned NAME_CHARS = 260;
// The owner's bits that the sounds a script plays inherit; they are
// effects unless the script says otherwise.
constexpr uint32_t INHERITED_FLAGS = SND_FLAG_INTERNAL | SND_FLAG_FILTER | SND_FLAG_KEEP | SND_FLAG_PRIORITY;
constexpr float FEET_TO_UNITS = 12.0f;
// Not yet looked up.
constexpr int32_t NO_3D_MODE = -1;
constexpr int32_t MAX_TIME_MS = 0x7FFFFFFF;

// Whole length of each command, its own byte included, indexed by the command. A 2 leaves one
// operand byte for a register index, a 3 leaves a 16-bit jump target and a 5 leaves a 32-bit
// constant. These lengths must agree with what IExecute reads, as IRun uses them both to check the
// operands and to find the next command.
constexpr uint8_t COMMAND_BYTES[SND_CMDS] = {
    2, 2, 5, 1, 1, 1, 1, 3, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
};

// A compiled script. Nothing here changes after SndScriptCompile, so several contexts can run the
// same object, each with a program counter and stack of its own.
class CSndScriptCode : public CRefObject {
public:
    TArray<uint8_t> m_code;
    TArray<char16_t> m_text;
    TArray<uint32_t> m_names; // offsets into m_text
    // Empty when names are to be used as they stand, without a folder before them.
    char16_t m_folder[NAME_CHARS] = {};
};

// One named value of a script. Keys are unique within a context, as ISetLocal overwrites an entry
// it finds.
struct LocalValue {
    uint32_t key;
    int32_t value;
};

// One running instance of a script: its machine state, the settings gathered for the next sound,
// and the handles of what it has started. It persists between calls of SndScriptRun, so a script
// that waits picks up where it left off.
class CSndScriptContext : public CRefObject {
public:
    ~CSndScriptContext() override;

    HSndScriptCode m_codeHandle = nullptr;
    // A plain pointer into the object of m_codeHandle; it is good only as long as that handle is
    // open.
    CSndScriptCode* m_code = nullptr;
    // Built up by the commands before a play and put back by IResetSettings after it.
    SoundInfo m_settings;
    TArray<HSound> m_children;
    HMusic m_music = nullptr;
    // Set by the environment command and cleared by whoever takes the request; m_environment keeps
    // the preset beyond that.
    bool m_environmentRequest = false;
    int32_t m_environment = 0;
    uint32_t m_baseFlags = 0;
    uint32_t m_3dModeCategory = 0;
    int32_t m_3dMode = NO_3D_MODE;
    // Offset of the next command in the code. A value of -1 means the script has ended, and
    // SndScriptEnd or SndScriptStop may write it even while a command is running.
    int32_t m_pc = 0;
    // Number of live entries in m_stack, from 0 to SND_SCRIPT_STACK; the top is at m_depth - 1.
    uint32_t m_depth = 0;
    int32_t m_stack[SND_SCRIPT_STACK] = {};
    int32_t m_registers[SND_SCRIPT_REGISTERS] = {};
    TArray<LocalValue> m_locals;
};

CSndScriptCode* ICodeOf(HSndScriptCode code) {
    CRefObject* const object = HandleGet((HHandle)code, CODE_KEY);
    ASSERTMSG(object, "code");
    return static_cast<CSndScriptCode*>(object);
}

CSndScriptContext* IContextOf(HSndScriptContext context) {
    CRefObject* const object = HandleGet((HHandle)context, CONTEXT_KEY);
    ASSERTMSG(object, "context");
    return static_cast<CSndScriptContext*>(object);
}

// Gives up the handles only. A caller that wants the sounds faded out calls SndStop on them first,
// as SndScriptStop does.
void ICloseChildren(CSndScriptContext* context) {
    for (const HSound child : context->m_children)
        HandleClose((HHandle)child);
    context->m_children.Clear();
}

void ICloseMusic(CSndScriptContext* context) {
    HandleCloseSafe((HHandle)context->m_music);
    // Cleared because IHasChildren takes a non-null handle for music that still plays, which would
    // keep the script polling.
    context->m_music = nullptr;
}

CSndScriptContext::~CSndScriptContext() {
    // The code handle goes last, after everything the script started has been let go.
    ICloseChildren(this);
    ICloseMusic(this);
    HandleCloseSafe((HHandle)m_codeHandle);
}

// Brings the flags back to the inherited ones and empties the envelopes, so that one sound's
// volume, pan or loop does not pass to the next. Position and radius are left alone: a radius the
// script sets holds for its later sounds too.
void IResetSettings(CSndScriptContext* context) {
    SoundInfo& settings = context->m_settings;
    settings.flags = context->m_baseFlags;
    settings.volumeEnvelope.m_keys.Clear();
    settings.volumeEnvelope.m_index = 0;
    settings.volumeEnvelope.m_timeMs = 0;
    settings.pitchEnvelope.m_keys.Clear();
    settings.pitchEnvelope.m_index = 0;
    settings.pitchEnvelope.m_timeMs = 0;
    settings.panEnvelope.m_keys.Clear();
    settings.panEnvelope.m_index = 0;
    settings.panEnvelope.m_timeMs = 0;
}

// One command's execution: its pops, pushes and the error that ends the
// script. Errors stick, so a command tests once, before its effect.
class CExec {
public:
    // IRun makes a new one for each command, so a failure never carries over from an earlier
    // command; the stack and registers live in the context and do.
    explicit CExec(CSndScriptContext* context) : m_context(context) {}

    bool Failed() const { return m_failed; }

    int32_t Pop() {
        // An empty stack yields 0 and marks the failure. The 0 is only a filler, so callers test
        // Failed() before they use a popped value for an effect.
        if (!m_context->m_depth) {
            m_failed = true;
            return 0;
        }
        return m_context->m_stack[--m_context->m_depth];
    }

    // A value in lo..hi; the lower bound on an error.
    int32_t PopRanged(int32_t lo, int32_t hi) {
        // On an empty stack the 0 from Pop may well lie within the range; the failure is already
        // marked then, and returning the value does not clear it.
        const int32_t value = Pop();
        if (value < lo || value > hi) {
            m_failed = true;
            return lo;
        }
        return value;
    }

    void Push(int32_t value) {
        // Does nothing after a failed pop, which lets a command pop, compute and push without a
        // test between.
        if (m_failed)
            return;
        if (m_context->m_depth >= SND_SCRIPT_STACK) {
            m_failed = true;
            return;
        }
        m_context->m_stack[m_context->m_depth++] = value;
    }

    // The top entry in place, for commands that read or replace it without changing the depth;
    // null on an empty stack.
    int32_t* Top() {
        if (!m_context->m_depth) {
            m_failed = true;
            return nullptr;
        }
        return &m_context->m_stack[m_context->m_depth - 1];
    }

    // The index comes straight from the script's operand byte, which can hold up to 255, so it is
    // checked here before it becomes a pointer.
    int32_t* Register(uint8_t index) {
        if (index >= SND_SCRIPT_REGISTERS) {
            m_failed = true;
            return nullptr;
        }
        return &m_context->m_registers[index];
    }

    void Fail() { m_failed = true; }

private:
    CSndScriptContext* m_context;
    bool m_failed = false;
};

// A random value of lo..hi, both included, in 64 bits: the span of two
// 32-bit values does not fit 32.
int64_t IRandom(int64_t lo, int64_t hi) {
    if (hi < lo) {
        const int64_t swap = lo;
        lo = hi;
        hi = swap;
    }
    // For the widest range, -2147483648 to 2147483647, the difference is 4294967295: too large for
    // a signed 32-bit value, but just within the uint32_t that Range takes.
    const uint64_t span = (uint64_t)(hi - lo);
    return lo + (int64_t)SndGetScriptRandom().Range(0, (uint32_t)span);
}

// Draws from lo to hi, given in either order, and moves off the excepted value when it is hit.
// With 5, 5 and except 5 there is nowhere to go: 5 + 1 = 6 wraps back to 5, so the excepted value
// itself comes back.
int32_t IRandomExcept(int32_t lo32, int32_t hi32, int32_t except) {
    int64_t lo = lo32;
    int64_t hi = hi32;
    if (hi < lo) {
        const int64_t swap = lo;
        lo = hi;
        hi = swap;
    }
    int64_t r = IRandom(lo, hi);
    if (r == except) {
        // The step is at least 1, or the result could stay on the excepted value. For 1 to 2 the
        // span less one is 0, and the step is raised to 1.
        r += IRandom(1, hi - lo - 1 > 1 ? hi - lo - 1 : 1);
        // Wraps past the upper end to the lower one. In 1 to 6 with 6 drawn and excepted, a step
        // of 1 gives 7, and 7 + 1 - 6 - 1 = 1.
        if (r > hi)
            r += lo - hi - 1;
    }
    return (int32_t)r;
}

// The flags of a 3D mode: 1 a place in space within a radius, 2 also
// moving with the owner.
uint32_t IFlagsOf3dMode(int32_t mode) {
    // The mode may come from a script unchecked; any value other than 1 and 2 adds no flags and is
    // no error.
    switch (mode) {
    case 1:
        return SND_FLAG_3D | SND_FLAG_RADIUS;
    case 2:
        return SND_FLAG_3D | SND_FLAG_RADIUS | SND_FLAG_MOVABLE;
    default:
        return 0;
    }
}

// The name at index, joined to the script's folder; false when the table
// has no such name or the path does not fit.
bool IResolveName(const CSndScriptCode* code, int32_t index, char16_t path[NAME_CHARS]) {
    // The index is a number the script computed. The sign is tested first, since the cast would
    // turn a negative one into a large unsigned value.
    if (index < 0 || (uint32_t)index >= code->m_names.Count())
        return false;
    const char16_t* const name = code->m_text.Data() + code->m_names[(uint32_t)index];
    if (!code->m_folder[0]) {
        // A name too long for a path would name another file cut short.
        if (StrLen(name) >= NAME_CHARS)
            return false;
        StrCopy(path, name, NAME_CHARS);
        return true;
    }
    return PathJoin(path, code->m_folder, name, NAME_CHARS);
}

// The music takes the settings as music; the settings themselves stay, so
// that a sound played after it is not taken for music too.
bool IPlayMusic(CSndScriptContext* context, int32_t index, int32_t a, int32_t b, int32_t c) {
    char16_t path[NAME_CHARS];
    // The name is resolved before anything else is touched, so a bad index leaves the current
    // music playing and the script values unset.
    if (!IResolveName(context->m_code, index, path))
        return false;
    SoundInfo settings = context->m_settings;
    settings.flags = (settings.flags & ~SND_FLAG_TYPE_MASK) | SND_TYPE_MUSIC;
    SndMusicSetScriptValues(a, b, c);
    // A context holds one piece of music at a time; the old handle must go before the new one
    // overwrites it.
    ICloseMusic(context);
    context->m_music = SndMusicCreate(path, settings);
    return true;
}

// Plays a name with the gathered settings, as music or as a sound according to the type in the
// flags. It adds flags to the context's settings directly, and relies on the play command to reset
// them afterwards. False means the name could not be resolved, which ends the script.
bool IPlay(CSndScriptContext* context, int32_t index) {
    SoundInfo& settings = context->m_settings;
    // The category command is what puts the music type here, so a plain play of a music category
    // takes this way, with all three script values 0.
    if ((settings.flags & SND_FLAG_TYPE_MASK) == SND_TYPE_MUSIC) {
        settings.flags |= SND_FLAG_AS_MUSIC;
        return IPlayMusic(context, index, 0, 0, 0);
    }
    // Each sound takes the 3D mode of its own category; the last one
    // looked up is remembered, as a script mostly plays one category.
    const uint32_t category =
        (settings.flags & SND_FLAG_CATEGORY) ? settings.category : SND_KEY_DEFAULT_CATEGORY;
    if (context->m_3dMode == NO_3D_MODE || context->m_3dModeCategory != category) {
        context->m_3dMode = SndCategoryGet(category)->Get3dMode();
        context->m_3dModeCategory = category;
    }
    settings.flags |= IFlagsOf3dMode(context->m_3dMode);
    char16_t path[NAME_CHARS];
    if (!IResolveName(context->m_code, index, path))
        return false;
    // A sound without a handle still counts as played.
    const HSound child = SndCreate(path, settings);
    if (child)
        context->m_children.Add(child);
    return true;
}

// True while a handle is held, which is not quite the same as still sounding: finished sounds are
// dropped by IPruneChildren at the start of a run.
bool IHasChildren(const CSndScriptContext* context) {
    return context->m_children.Count() || context->m_music;
}

void IPruneChildren(CSndScriptContext* context) {
    // Runs from the end to the start, so that removing an entry cannot move one not yet visited
    // past the index.
    for (uint32_t i = context->m_children.Count(); i--;) {
        if (!SndIsPlaying(context->m_children[i])) {
            HandleClose((HHandle)context->m_children[i]);
            context->m_children.RemoveAt(i);
        }
    }
    if (context->m_music && !SndMusicIsAlive(context->m_music))
        ICloseMusic(context);
}

// A linear search, kept short by the limit of SND_SCRIPT_LOCALS entries; null when the key was
// never set. The pointer is into the array and should not be held across an ISetLocal that adds a
// key.
LocalValue* IFindLocal(CSndScriptContext* context, uint32_t key) {
    for (LocalValue& local : context->m_locals) {
        if (local.key == key)
            return &local;
    }
    return nullptr;
}

// Replacing a known key works even when the table is full; only a new key is refused then, and the
// caller decides whether that is an error.
bool ISetLocal(CSndScriptContext* context, uint32_t key, int32_t value) {
    if (LocalValue* const local = IFindLocal(context, key)) {
        local->value = value;
        return true;
    }
    if (context->m_locals.Count() >= SND_SCRIPT_LOCALS)
        return false;
    context->m_locals.Add({key, value});
    return true;
}

// What IRun does after a command: go on to the next, go to a target, return to the caller for a
// time, stay on the command until the children are done, or end the script.
enum class Step { NEXT, JUMP, YIELD, WAIT_CHILDREN, END };

struct StepResult {
    Step step;
    uint32_t value; // jump target or delay
};

// Adds as unsigned, because signed overflow is undefined in C++. The sum wraps: 2147483647 + 1
// becomes -2147483648 once cast back.
uint32_t IAdd(int32_t a, int32_t b) {
    return (uint32_t)a + (uint32_t)b;
}

// Envelope keys: the value as the command's range gives it, the time
// never negative.
template <class T>
void IAddKey(CExec& exec, SoundInfo& settings, uint32_t flags, TSndEnvelope<T>* envelope, int32_t lo,
             int32_t hi, float scale) {
    // The value lies on top of the stack with the time below it, so a script pushes the time
    // first. Both are popped before the test, and a bad key sets no flag.
    const int32_t value = exec.PopRanged(lo, hi);
    const int32_t time = exec.PopRanged(0, MAX_TIME_MS);
    if (exec.Failed())
        return;
    settings.flags |= flags;
    // A key before the last is refused by the envelope, and the script
    // goes on without it.
    (void)SndEnvelopeAddKey(envelope, (T)((float)value * scale), (uint32_t)time);
}

void IAddVolumeKey(CExec& exec, SoundInfo& settings) {
    // Volume keys are whole numbers in the units of SND_MB_SILENT to SND_MB_FULL, so they skip the
    // float scaling that IAddKey does.
    const int32_t value = exec.PopRanged(SND_MB_SILENT, SND_MB_FULL);
    const int32_t time = exec.PopRanged(0, MAX_TIME_MS);
    if (exec.Failed())
        return;
    settings.flags |= SND_FLAG_VOLUME | SND_FLAG_VOLUME_ENVELOPE;
    (void)SndEnvelopeAddKey(&settings.volumeEnvelope, value, (uint32_t)time);
}

// Carries out one command and tells IRun how to go on; it does not move the program counter
// itself. IRun has already checked that the command is known and that its operands lie within the
// code. A failure is left in exec, and the step returned then does not matter.
StepResult IExecute(CSndScriptContext* context, CExec& exec, const uint8_t* operands, uint8_t command) {
    SoundInfo& settings = context->m_settings;
    CByteReader reader(operands, COMMAND_BYTES[command] - 1u);
    switch (command) {
    case SND_CMD_LOAD: {
        const int32_t* const reg = exec.Register(reader.ReadU8());
        if (reg)
            exec.Push(*reg);
        break;
    }
    case SND_CMD_STORE: {
        int32_t* const reg = exec.Register(reader.ReadU8());
        // The value stays on the stack after a store; a script that is done with it needs a pop
        // command as well.
        const int32_t* const top = exec.Top();
        if (reg && top)
            *reg = *top;
        break;
    }
    case SND_CMD_PUSH:
        exec.Push((int32_t)reader.ReadLe32());
        break;
    case SND_CMD_POP:
        (void)exec.Pop();
        break;
    case SND_CMD_ADD:
    case SND_CMD_SUB:
    case SND_CMD_LESS:
    case SND_CMD_EQUAL:
    case SND_CMD_NOT_EQUAL: {
        // The right operand is popped and the left one is replaced in place by the result. Pushing
        // 7 and then 2 gives 5 for a subtraction and 0 for less, as 7 < 2 is false.
        const int32_t b = exec.Pop();
        int32_t* const top = exec.Top();
        if (!top || exec.Failed())
            break;
        switch (command) {
        case SND_CMD_ADD:
            *top = (int32_t)IAdd(*top, b);
            break;
        case SND_CMD_SUB:
            *top = (int32_t)((uint32_t)*top - (uint32_t)b);
            break;
        case SND_CMD_LESS:
            *top = *top < b;
            break;
        case SND_CMD_EQUAL:
            *top = *top == b;
            break;
        default:
            *top = *top != b;
            break;
        }
        break;
    }
    case SND_CMD_JUMP_ZERO:
    case SND_CMD_JUMP_NOT_ZERO: {
        const uint16_t target = reader.ReadLe16();
        const int32_t value = exec.Pop();
        // One test serves both commands. A 0 gives true == true for the zero jump; a 5 gives false
        // == false for the other. The remaining pairs differ and fall through to the next command.
        if (!exec.Failed() && (value == 0) == (command == SND_CMD_JUMP_ZERO))
            return {Step::JUMP, target};
        break;
    }
    case SND_CMD_JUMP:
        return {Step::JUMP, reader.ReadLe16()};
    case SND_CMD_END:
        return {Step::END, 0};
    case SND_CMD_WAIT: {
        // The least wait is 1 because IRun returns 0 to say that nothing is left to run or wait
        // for.
        const int32_t ms = exec.PopRanged(1, SND_SCRIPT_MAX_WAIT_MS);
        if (!exec.Failed())
            return {Step::YIELD, (uint32_t)ms};
        break;
    }
    case SND_CMD_RANDOM: {
        // The two bounds can be pushed in either order, since IRandom swaps them when needed.
        const int32_t a = exec.Pop();
        const int32_t b = exec.Pop();
        if (!exec.Failed())
            exec.Push((int32_t)IRandom(a, b));
        break;
    }
    case SND_CMD_PLAY: {
        const int32_t index = exec.Pop();
        if (exec.Failed())
            break;
        if (!IPlay(context, index))
            exec.Fail();
        // Settings count for one play only. The reset also drops the flags IPlay added, so the
        // next sound starts from the owner's flags and gets the 3D mode of its own category.
        IResetSettings(context);
        break;
    }
    case SND_CMD_PAN: {
        const int32_t pan = exec.PopRanged(-100, 100);
        if (exec.Failed())
            break;
        // Percent to a fraction: -100 to 100 becomes -1.0 to 1.0.
        settings.pan = (float)pan / 100.0f;
        settings.flags |= SND_FLAG_PAN;
        break;
    }
    case SND_CMD_VOLUME: {
        const int32_t volume = exec.PopRanged(0, 100);
        if (exec.Failed())
            break;
        settings.envelopeVolume = SndVolumeToMb((float)volume / 100.0f);
        settings.flags |= SND_FLAG_VOLUME;
        break;
    }
    case SND_CMD_PITCH: {
        const int32_t pitch = exec.PopRanged(20, 200);
        if (exec.Failed())
            break;
        // Percent of the normal pitch: 20 becomes 0.2 and 200 becomes 2.0.
        settings.pitch = (float)pitch / 100.0f;
        settings.flags |= SND_FLAG_PITCH;
        break;
    }
    case SND_CMD_3D: {
        const int32_t mode = exec.Pop();
        // A panned sound is never 3D.
        if (!exec.Failed() && !(settings.flags & SND_FLAG_PAN))
            settings.flags |= IFlagsOf3dMode(mode);
        break;
    }
    case SND_CMD_DISCARD:
        (void)exec.PopRanged(0, 4);
        break;
    case SND_CMD_DURATION: {
        const int32_t duration = exec.Pop();
        if (exec.Failed())
            break;
        // Zero stands for no time limit and asks for a loop; under an owner with SND_FLAG_INTERNAL
        // it changes nothing.
        if (duration) {
            settings.durationMs = (uint32_t)duration;
            settings.flags |= SND_FLAG_TIMED;
        } else if (!(context->m_baseFlags & SND_FLAG_INTERNAL)) {
            // A loop needs a handle that can end it: the sound of a
            // request without one would loop for ever.
            settings.flags |= SND_FLAG_LOOPING;
        }
        break;
    }
    case SND_CMD_VOLUME_KEY:
        IAddVolumeKey(exec, settings);
        break;
    case SND_CMD_PAN_KEY:
        IAddKey(exec, settings, SND_FLAG_PAN | SND_FLAG_PAN_ENVELOPE, &settings.panEnvelope, -100, 100,
                0.01f);
        break;
    case SND_CMD_PITCH_KEY:
        IAddKey(exec, settings, SND_FLAG_PITCH | SND_FLAG_PITCH_ENVELOPE, &settings.pitchEnvelope, 20, 200,
                0.01f);
        break;
    case SND_CMD_VOLUME_MB: {
        const int32_t volume = exec.PopRanged(SND_MB_SILENT, SND_MB_FULL);
        if (exec.Failed())
            break;
        settings.envelopeVolume = volume;
        settings.flags |= SND_FLAG_VOLUME;
        break;
    }
    case SND_CMD_CATEGORY: {
        const uint32_t key = (uint32_t)exec.Pop();
        if (exec.Failed())
            break;
        // The old type must be cleared before the category's is added: the type is a number within
        // the mask, and two of them combined would name a third.
        settings.flags = (settings.flags & ~SND_FLAG_TYPE_MASK) | SND_FLAG_CATEGORY;
        settings.category = key;
        settings.flags |= SndCategoryGet(key)->GetSoundType() & SND_FLAG_TYPE_MASK;
        // A category of an out-of-range type falls back to effects: every
        // sound's type must name one of the five.
        if ((settings.flags & SND_FLAG_TYPE_MASK) >= SND_NUM_TYPES)
            settings.flags = (settings.flags & ~SND_FLAG_TYPE_MASK) | SND_TYPE_EFFECTS;
        break;
    }
    case SND_CMD_PUSH_MUSIC_MODE:
        exec.Push(SndGetMusicMode());
        break;
    case SND_CMD_MUSIC: {
        // Popped from the top down, so a script pushes the name's index first, then c, b and a.
        const int32_t a = exec.Pop();
        const int32_t b = exec.Pop();
        const int32_t c = exec.Pop();
        const int32_t index = exec.Pop();
        if (!exec.Failed() && !IPlayMusic(context, index, a, b, c))
            exec.Fail();
        break;
    }
    case SND_CMD_WAIT_CHILDREN:
        return {Step::WAIT_CHILDREN, 0};
    case SND_CMD_ENVIRONMENT: {
        const int32_t preset = exec.Pop();
        if (exec.Failed())
            break;
        // Only noted here. The owner collects it with SndScriptTakeEnvironmentRequest and
        // SndScriptGetEnvironment; a second command before that replaces the first preset.
        context->m_environment = preset;
        context->m_environmentRequest = true;
        break;
    }
    case SND_CMD_PUSH_MUSIC_PLAYING:
        // Asks about this script's own music alone, while the stop command below acts on all
        // music.
        exec.Push(context->m_music && SndMusicIsAlive(context->m_music) ? 1 : 0);
        break;
    case SND_CMD_STOP_MUSIC:
        SndMusicStopAll();
        break;
    case SND_CMD_SET_MUSIC: {
        const int32_t mode = exec.Pop();
        if (!exec.Failed())
            SndSetMusic(mode, 0);
        break;
    }
    case SND_CMD_PUSH_PRIORITY:
        // Pushes the flag's bit as it is, not 1, so a script should compare the result with zero.
        exec.Push((int32_t)(settings.flags & SND_FLAG_PRIORITY));
        break;
    case SND_CMD_PUSH_MUSIC_STATE:
        exec.Push((int32_t)SndMusicGetStateBits());
        break;
    case SND_CMD_TEST_MUSIC_STATE: {
        const int32_t bit = exec.Pop();
        // The mask keeps the shift below 32, beyond which it would be undefined: a bit of 35
        // counts as 3 and tests the value 8. The result is that mask or 0. With an empty stack the
        // push does nothing, so no test is needed before it.
        exec.Push((int32_t)((1u << ((uint32_t)bit & 31)) & SndMusicGetStateBits()));
        break;
    }
    case SND_CMD_FILTER:
        settings.flags |= SND_FLAG_FILTER;
        break;
    case SND_CMD_CALLBACK: {
        const int32_t key = exec.Pop();
        if (!exec.Failed())
            SndInvokeCallback((uint32_t)key);
        break;
    }
    case SND_CMD_MUSIC_COMMAND: {
        const int32_t value = exec.Pop();
        if (!exec.Failed())
            SndMusicCommand(value);
        break;
    }
    case SND_CMD_RANDOM_EXCEPT: {
        // The lower bound is on top, then the upper one, then the excepted value, so a script
        // pushes them in the reverse order.
        const int32_t lo = exec.Pop();
        const int32_t hi = exec.Pop();
        const int32_t except = exec.Pop();
        if (!exec.Failed())
            exec.Push(IRandomExcept(lo, hi, except));
        break;
    }
    case SND_CMD_FADE_TYPE: {
        // The type is held to the known ones and the scale to 0 to 100 percent before SndFadeType
        // sees them. The time is any number of milliseconds that is not negative.
        const int32_t type = exec.PopRanged(0, SND_NUM_TYPES - 1);
        const int32_t scale = exec.PopRanged(0, 100);
        const int32_t time = exec.PopRanged(0, MAX_TIME_MS);
        if (!exec.Failed())
            SndFadeType((uint32_t)type, (float)scale / 100.0f, (uint32_t)time);
        break;
    }
    case SND_CMD_FADE_ENVIRONMENT: {
        const int32_t level = exec.PopRanged(0, 100);
        const int32_t time = exec.PopRanged(0, MAX_TIME_MS);
        if (!exec.Failed())
            SndEnvSetLevel((float)level / 100.0f, (uint32_t)time);
        break;
    }
    case SND_CMD_RADIUS: {
        const int32_t feet = exec.Pop();
        // Ten feet give a radius of 120 units. The flag that goes with a radius comes from the 3D
        // mode, not from here.
        if (!exec.Failed())
            settings.radius = (float)feet * FEET_TO_UNITS;
        break;
    }
    case SND_CMD_SET_LOCAL:
    case SND_CMD_SET_GLOBAL: {
        // The key is on top and the value below it. Both commands share the pops; a local stays in
        // this context, while a global goes to the layer's own key values.
        const uint32_t key = (uint32_t)exec.Pop();
        const int32_t value = exec.Pop();
        if (exec.Failed())
            break;
        if (command == SND_CMD_SET_GLOBAL)
            SndSetKeyValue(key, value);
        else if (!ISetLocal(context, key, value))
            exec.Fail();
        break;
    }
    case SND_CMD_GET_LOCAL: {
        const uint32_t key = (uint32_t)exec.Pop();
        // A key that was never set reads as 0 and is not added to the table. After a failed pop
        // the key is a filler 0, and the push drops whatever was found.
        const LocalValue* const local = IFindLocal(context, key);
        exec.Push(local ? local->value : 0);
        break;
    }
    case SND_CMD_GET_GLOBAL: {
        const uint32_t key = (uint32_t)exec.Pop();
        if (!exec.Failed())
            exec.Push(SndGetKeyValue(key));
        break;
    }
    default:
        ASSERT_SWITCH_DEFAULT(command);
    }
    return {Step::NEXT, 0};
}

// Runs commands until the script waits, ends or reaches the run limit, and returns the
// milliseconds until it wants to be run again. It returns 0 when the script has ended and none of
// its sounds or music is left.
uint32_t IRun(CSndScriptContext* context) {
    IPruneChildren(context);
    const TArray<uint8_t>& code = context->m_code->m_code;
    // A jump target is not checked where it is read: one past the end of the code simply fails
    // this condition, and the script stops there.
    for (uint32_t run = 0; context->m_pc >= 0 && (uint32_t)context->m_pc < code.Count(); ++run) {
        // A loop without a wait would never return to the caller, so a run of too many commands
        // ends the script for good.
        if (run >= SND_SCRIPT_RUN_LIMIT) {
            context->m_pc = -1;
            break;
        }
        const uint32_t pc = (uint32_t)context->m_pc;
        const uint8_t command = code[pc];
        // The command is tested first, as it indexes the table. The count less pc is at least 1
        // here and cannot wrap. A 5-byte command at offset 10 of 13 bytes finds only 3 and ends
        // the script before an operand is read.
        if (command >= SND_CMDS || COMMAND_BYTES[command] > code.Count() - pc) {
            context->m_pc = -1;
            break;
        }
        CExec exec(context);
        const StepResult result = IExecute(context, exec, code.Data() + pc + 1, command);
        // A callback may have ended the script under the command.
        if (exec.Failed() || result.step == Step::END || context->m_pc < 0) {
            context->m_pc = -1;
            break;
        }
        switch (result.step) {
        case Step::JUMP:
            context->m_pc = (int32_t)result.value;
            break;
        case Step::YIELD:
            // Stored past the wait, so the next run starts with the command after it.
            context->m_pc = (int32_t)(pc + COMMAND_BYTES[command]);
            return result.value;
        case Step::WAIT_CHILDREN:
            // While children remain, the program counter stays on this command. The next run
            // prunes the finished ones and then executes it again, going on once none is left.
            if (IHasChildren(context))
                return SND_SCRIPT_CHILDREN_POLL_MS;
            context->m_pc = (int32_t)(pc + COMMAND_BYTES[command]);
            break;
        default:
            context->m_pc = (int32_t)(pc + COMMAND_BYTES[command]);
            break;
        }
    }
    // An ended script still asks to be polled while its sounds play, so that a later run can prune
    // them and report 0 at last.
    return IHasChildren(context) ? SND_SCRIPT_POLL_MS : 0;
}

} // namespace

uint32_t SndScriptCommandBytes(uint8_t command) {
    ASSERT(command < SND_CMDS);
    return COMMAND_BYTES[command];
}

// ---------------------------------------------------------------------------
// Compiling

HSndScriptCode SndScriptCompile(const char16_t name[], const void* data, uint32_t bytes) {
    ASSERT(name);
    // The container type is checked before the data is opened. Either failure is logged and gives
    // a null handle.
    if (RiffGetType(bytes, data) != SND_SCRIPT_CONTAINER_TYPE) {
        LogPrint(2, u"Sound script '%s' is no script file", name);
        return nullptr;
    }
    const HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
    if (!riff) {
        LogPrint(2, u"Sound script '%s' cannot be read", name);
        return nullptr;
    }
    CSndScriptCode* const code = new CSndScriptCode;
    // The folder of a path; a file of the archive named by its id has none.
    if (!ExtractArchiveFileId(name, nullptr) && !PathGetDirectory(code->m_folder, name, NAME_CHARS))
        code->m_folder[0] = 0;

    uint32_t textBytes = 0;
    const void* const text = RiffLockChunk(riff, SND_SCRIPT_CHUNK_NAMES, &textBytes);
    CByteReader reader(text, textBytes);
    // An odd last byte is dropped: 7 bytes give 3 units. Without a names chunk there are 0 units,
    // and the text is just the closing zero with no names.
    const uint32_t units = textBytes / 2;
    code->m_text.SetCount(units + 1);
    reader.ReadUtf16(code->m_text.Data(), units);
    code->m_text[units] = 0;
    if (text)
        RiffUnlockChunk(riff, SND_SCRIPT_CHUNK_NAMES);
    // Every name starts after a zero; the closing zero added above ends the
    // last one even when the file left it open.
    for (uint32_t i = 0; i < units; ++i) {
        if (!i || !code->m_text[i - 1])
            code->m_names.Add(i);
    }

    uint32_t codeBytes = 0;
    const void* const byteCode = RiffLockChunk(riff, SND_SCRIPT_CHUNK_CODE, &codeBytes);
    // A file without a code chunk still compiles; its script holds the end command alone and ends
    // on its first run.
    if (byteCode) {
        code->m_code.Assign(static_cast<const uint8_t*>(byteCode), codeBytes);
        RiffUnlockChunk(riff, SND_SCRIPT_CHUNK_CODE);
    }
    // Running off the end runs an end command.
    code->m_code.Add(SND_CMD_END);
    // Both chunks have been copied into the object by now, so nothing in it points into the file's
    // data.
    RiffClose(riff);
    return (HSndScriptCode)HandleCreate(code, "HSndScriptCode", CODE_KEY, nullptr, nullptr);
}

uint32_t SndScriptGetBytes(HSndScriptCode code) {
    // Counts the added end command and closing zero too, but not the object itself. Eleven code
    // bytes, 7 units of text and 2 names come to 11 + 14 + 8 = 33.
    const CSndScriptCode* const imp = ICodeOf(code);
    return imp->m_code.Count() + imp->m_text.Count() * 2 + imp->m_names.Count() * 4;
}

// ---------------------------------------------------------------------------
// Contexts

HSndScriptContext SndScriptCreate(HSndScriptCode code, const Coord3f& position, float radius,
                                  uint32_t flags) {
    CSndScriptContext* const context = new CSndScriptContext;
    context->m_code = ICodeOf(code);
    // The context's own handle keeps the code alive even after the caller closes the one passed
    // in; the destructor closes it.
    context->m_codeHandle = (HSndScriptCode)HandleDuplicate((HHandle)code);
    // Only the inherited bits are taken from the owner; the rest of its flags do not reach the
    // script's sounds. No command runs until SndScriptRun is called.
    context->m_baseFlags = (flags & INHERITED_FLAGS) | SND_TYPE_EFFECTS;
    context->m_settings.flags = context->m_baseFlags;
    context->m_settings.position = position;
    context->m_settings.radius = radius;
    return (HSndScriptContext)HandleCreate(context, "HSndScriptContext", CONTEXT_KEY, nullptr, nullptr);
}

uint32_t SndScriptRun(HSndScriptContext handle) {
    ASSERTMSG(handle, "context");
    CSndScriptContext* const context = IContextOf(handle);
    // A command may reach code that lets the context go (a callback that
    // stops the owning sound, or the whole layer): the run keeps it alive
    // until its last command has returned.
    const HHandle hold = HandleDuplicate((HHandle)handle);
    // The delay is kept in a local because the context may be gone once the hold is closed.
    const uint32_t delay = IRun(context);
    HandleClose(hold);
    return delay;
}

void SndScriptEnd(HSndScriptContext handle) {
    // Ends the commands only. Sounds already started play on, and SndScriptRun keeps asking to be
    // polled until they are done.
    IContextOf(handle)->m_pc = -1;
}

void SndScriptStop(HSndScriptContext handle, uint32_t fadeMs) {
    CSndScriptContext* const context = IContextOf(handle);
    // Also ends a run in progress when a callback gets here: IRun sees the -1 as soon as its
    // command returns, and with the children gone it reports 0.
    context->m_pc = -1;
    for (const HSound child : context->m_children)
        SndStop(child, fadeMs);
    ICloseChildren(context);
    ICloseMusic(context);
}

void SndScriptSetPosition(HSndScriptContext handle, const Coord3f& position) {
    CSndScriptContext* const context = IContextOf(handle);
    // Kept in the settings for sounds still to come; the loop then moves those already playing.
    context->m_settings.position = position;
    for (const HSound child : context->m_children)
        (void)SndSetPosition(child, position);
}

void SndScriptSetVolume(HSndScriptContext handle, float volume) {
    CSndScriptContext* const context = IContextOf(handle);
    // Reaches what is playing now, music included. The settings are not changed, so sounds started
    // later do not take this volume from here.
    for (const HSound child : context->m_children)
        SndSetSoundVolume(child, volume);
    if (context->m_music)
        SndMusicSetVolume(context->m_music, volume);
}

// The first child that is not silent answers for the whole script, in the order they were started;
// it is neither a sum nor a maximum, and music is not asked.
float SndScriptGetAmplitude(HSndScriptContext handle) {
    CSndScriptContext* const context = IContextOf(handle);
    for (const HSound child : context->m_children) {
        const float amplitude = SndGetAmplitude(child);
        if (amplitude != 0.0f)
            return amplitude;
    }
    return 0.0f;
}

// Reads and clears the request in one call, so each one is reported once. The preset itself stays
// for SndScriptGetEnvironment.
bool SndScriptTakeEnvironmentRequest(HSndScriptContext handle) {
    CSndScriptContext* const context = IContextOf(handle);
    const bool request = context->m_environmentRequest;
    context->m_environmentRequest = false;
    return request;
}

int32_t SndScriptGetEnvironment(HSndScriptContext handle) {
    return IContextOf(handle)->m_environment;
}

void SndScriptReset(HSndScriptContext handle) {
    CSndScriptContext* const context = IContextOf(handle);
    // Lets go of the sounds and music, then starts over from the first command with an empty stack
    // and zeroed registers. Locals and the gathered settings are kept.
    ICloseChildren(context);
    ICloseMusic(context);
    context->m_pc = 0;
    context->m_depth = 0;
    memset(context->m_stack, 0, sizeof(context->m_stack));
    memset(context->m_registers, 0, sizeof(context->m_registers));
}

void SndScriptSetLocal(HSndScriptContext handle, uint32_t key, int32_t value) {
    // A full table keeps its values: the caller's new key is dropped, as a
    // script's own would end it.
    (void)ISetLocal(IContextOf(handle), key, value);
}

// A snapshot of the machine. The stack holds just its live entries and is copied like the
// registers, but settings points into the context and is good only while that lives.
void ISndScriptGetState(HSndScriptContext handle, SndScriptState* state) {
    const CSndScriptContext* const context = IContextOf(handle);
    state->programCounter = context->m_pc;
    state->stack.Assign(context->m_stack, context->m_depth);
    memcpy(state->registers, context->m_registers, sizeof(state->registers));
    state->settings = &context->m_settings;
    state->children = context->m_children.Count();
    state->hasMusic = context->m_music != nullptr;
}
