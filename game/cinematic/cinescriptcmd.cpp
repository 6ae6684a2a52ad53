// The script's timed commands: the queue in time order, and what each
// statement does when the clock reaches it.
//
// Character statements do nothing for a token no message bound; sound
// statements play nothing for file 0. A repeat (statement 90) queues its
// group again, within a budget per script, so that repeats of repeats cannot
// grow the queue without end.
#include "game/cinematic/cinescript.h"
#include "game/cinematic/cinescriptint.h"

#include "game/agentview/agentviewcine.h"

#include "engine/agent/agent.h"
#include "engine/frame/frtree.h"
#include "engine/map/map.h"
#include "engine/services/postproc.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/file.h"

namespace {

struct IFadeColour {
    uint32_t argb;
    uint32_t mode;
};
// Picked by index: the second value of statement 12 or the third of statement 86. Statement 11
// uses entry 0.
constexpr IFadeColour kFadeColours[] = {
    {0xFF000000, 7}, {0x8C001803, 7}, {0x55000000, 7}, {0x23288CFF, 4}, {0x4600051E, 7},
    {0x14FF5500, 4}, {0x5AF00050, 4}, {0xFF5E2612, 7}, {0xF0FFFFFF, 4}, {0xFFFFFFFF, 4},
};

// The index comes from the script, so one past the table falls back to entry 0 instead of reading
// beyond it.
const IFadeColour& IFadeColourOf(uint32_t index) {
    return index < arrsize(kFadeColours) ? kFadeColours[index] : kFadeColours[0];
}

// Sound categories 0-3 fade these sound types.
constexpr uint32_t kCategoryTypes[CINE_SOUND_CATEGORIES] = {SND_TYPE_BACKGROUND, SND_TYPE_EFFECTS,
                                                            SND_TYPE_MUSIC, SND_TYPE_DIALOG};

// The text of a character's spoken line, and how long it shows.
constexpr uint32_t TEXT_CINE_SPEECH = 754;
constexpr uint32_t SPEECH_MS = 10000;

// The line statement 41 leaves for the sound layer's callback.
TArray<char16_t> s_pendingSpeech;

// Tells which statements IRepeat queues again. Each one listed needs a case in
// ICineScriptRunCommand, since a repeat becomes a command; camera keys and sounds are left out.
// Statement 90 is listed so that a repeat can carry itself on.
bool IRepeats(uint32_t statement) {
    switch (statement) {
    case 1:
    case 10:
    case 11:
    case 12:
    case 34:
    case 40:
    case 41:
    case 50:
    case 51:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 76:
    case 89:
    case 90:
        return true;
    default:
        return false;
    }
}

const CineCharacter* ICharacter(const CCineScript* script, uint32_t token) {
    return ICineScriptFindCharacter(script, token);
}

// The text may be a local buffer, as in ISay, so the pointer holds only for the duration of the
// broadcast.
void IBroadcastText(const char16_t text[], uint32_t ms) {
    const CineTextMsg msg = {text, ms};
    FrameBroadcast(UI_MSG_CINE_TEXT, &msg, nullptr);
}

// Text 754 with the speaker's name and the line; false (and logged) when
// either is no coded string, since the text system takes only those.
bool ISpeech(const CCineScript* script, const CineCharacter& character, uint32_t line,
             TArray<char16_t>* out) {
    const char16_t* const name = ICineScriptString(script, character.nameIndex);
    const char16_t* const text = ICineScriptString(script, line);
    // Checked before the output is touched, so on failure the buffer keeps what it had.
    if (!TextValidateCoded(name) || !TextValidateCoded(text)) {
        LogPrint(2, u"Cinematic speech of character token %d is no coded text", character.token);
        return false;
    }
    TextBufferSetParams(out, TEXT_CINE_SPEECH, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED2, text, 0);
    return true;
}

void ISay(CCineScript* script, const CineCommand& command) {
    const CineCharacter* const character = ICharacter(script, command.value[0].u);
    if (!character)
        return;
    TArray<char16_t> speech;
    if (ISpeech(script, *character, command.value[1].u, &speech))
        IBroadcastText(speech.Data(), SPEECH_MS);
    // Statement 41 also prepares a second line from its third value, even if the first could not
    // be shown. On failure the buffer is cleared, or an earlier statement's line would still be
    // waiting there.
    if (command.statement == 41 && !ISpeech(script, *character, command.value[2].u, &s_pendingSpeech))
        s_pendingSpeech.Clear();
}

// Sounds -------------------------------------------------------------------

struct ISoundStatement {
    uint32_t flags;
    bool hasToken;
    // Whether the token names a character or a stored position; it means nothing without hasToken.
    bool characterToken;
};

// The statement number fixes both the base flags and the layout of the values: 14, 16 and 18 have
// file and volume, while 15, 17 and 19 put a token in front.
ISoundStatement ISoundOf(uint32_t statement) {
    switch (statement) {
    case 14:
        return {1, false, false};
    case 15:
        return {1, true, true};
    case 16:
        return {3, false, false};
    case 17:
        return {1, true, false};
    case 18:
        return {4, false, false};
    case 19:
        return {4, true, true};
    default:
        FATAL("No valid case for switch variable 'statement'");
    }
}

// Where the token stands, when it resolves.
bool ISoundPosition(const CCineScript* script, const ISoundStatement& sound, uint32_t token, Coord3f* out) {
    if (!sound.hasToken)
        return false;
    if (sound.characterToken) {
        const CineCharacter* const character = ICharacter(script, token);
        return character && AgentIsValid(character->agent) && AvGetPosition(out, character->agent);
    }
    const CinePosition* const position = ICineScriptFindPosition(script, token);
    if (!position)
        return false;
    *out = position->point;
    return true;
}

void IPlaySound(CCineScript* script, const CineCommand& command) {
    const ISoundStatement sound = ISoundOf(command.statement);
    const uint32_t token = command.value[0].u;
    // A token shifts the later values by one. Statement 17 with values 5, a file and 80 plays that
    // file at position token 5 with volume 0.8.
    const uint32_t file = command.value[sound.hasToken ? 1 : 0].u;
    const uint32_t volume = command.value[sound.hasToken ? 2 : 1].u;
    if (!file)
        return;
    // No archive file has a path beyond the last id.
    if (file > FILE_ID_PATH_MAX) {
        LogPrint(2, u"Cinematic sound file %u is no archive file", file);
        return;
    }
    uint32_t flags = sound.flags | SND_FLAG_PRIORITY;
    // Of the six sound statements only 19 meets this: 15 also has a character token, but its flag
    // 1 rules it out.
    if (sound.characterToken && !(sound.flags & 3))
        flags |= SND_FLAG_FILTER;
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, file);
    Coord3f position;
    const HSound handle = ISoundPosition(script, sound, token, &position)
                              ? SndPlay3d(path, flags, position, 0.0f)
                              : SndPlay(path, flags);
    if (!handle)
        return;
    // The volume is a percentage; 100 and above leave the sound as it started.
    if (volume < 100)
        SndSetSoundVolume(handle, (float)volume / 100.0f);
    // Kept so that the sounds the script started can be stopped with it.
    script->m_sounds.Add(handle);
    if (command.statement != 19)
        return;
    if (const CineCharacter* const character = ICharacter(script, token)) {
        // Lip-sync is tied to the handle, so the sound has to be playing first. The agent is
        // remembered so that its lip-sync can be ended too.
        AvCharLipSyncStart(character->agent, handle);
        script->m_lipSyncAgents.Add(character->agent);
    }
}

// Characters ---------------------------------------------------------------

void IRunCharacter(CCineScript* script, const CineCommand& command) {
    const CineCharacter* const character = ICharacter(script, command.value[0].u);
    // The character may not be bound yet or at all; the command is then dropped without a log
    // line.
    if (!character)
        return;
    const AgentId agent = character->agent;
    const uint32_t b = command.value[1].u;
    const uint32_t c = command.value[2].u;
    switch (command.statement) {
    case 27:
        if (!AgentIsValid(agent)) {
            LogPrint(2, u"Character token %d invalid agent", character->token);
            return;
        }
        // A model value of 100 gives an offset of 20, which CineScriptGetCamera subtracts from the
        // camera's z; at 80 the camera is not shifted.
        script->m_heightOffset = AvGetModelValue(agent) - 80.0f;
        break;
    case 37:
        // The view takes opacities of 0 to 1.
        AvCharCineFadeOpacity(agent, (float)(b < 100 ? b : 100) / 100.0f, c);
        break;
    case 44:
        AvCharCinePlayAction(agent, b);
        break;
    case 50:
    case 51:
        // The third argument tells 51 from 50, as it does 53 from 52 below; those two pass their
        // third value as the offset, while here it is 0.
        AvCharCinePlaySequence(agent, b, command.statement == 51 ? 1 : 0, 0);
        break;
    case 52:
        if (!c)
            LogPrint(2, u"CharacterAnimateOffset will choose a random animation if offset is 0!");
        AvCharCinePlaySequence(agent, b, 0, c);
        break;
    case 53:
        if (!c)
            LogPrint(2, u"CharacterAnimateLoopBeginOffset will choose a random animation if offset is 0!");
        AvCharCinePlaySequence(agent, b, 1, c);
        break;
    case 54:
        AvCharCinePlayAnimation(agent);
        break;
    case 55:
        AvCharPlayDeformer(agent, b, 0);
        break;
    case 56:
        AvCharStopDeformer(agent, b);
        break;
    case 57:
        // The time comes in hundredths: 50 becomes 0.5.
        AvCharSetDeformerTime(agent, b, (float)c / 100.0f);
        break;
    case 58:
        AvCharPlayDeformer(agent, b, 1);
        break;
    default:
        FATAL("No valid case for switch variable 'command.statement'");
    }
}

// Repeats ------------------------------------------------------------------

CineCommand* INewCommand(float time, const CineEvent& event) {
    CineCommand* const command = new CineCommand{};
    command->time = time;
    command->statement = event.statement;
    command->group = event.group;
    // A command holds the values A to C; an event's fourth value is not carried over.
    for (uint32_t i = 0; i < 3; ++i)
        command->value[i] = event.value[i];
    return command;
}

// Links a command after the last one of the same or an earlier time.
void ILinkCommand(CCineScript* script, CineCommand* command) {
    // Takes ownership like the key lists: a command over the limit is deleted, so nothing may be
    // written to it after this call.
    if (script->m_commandCount >= CINE_QUEUED_MAX) {
        delete command;
        return;
    }
    CineCommand* before = script->m_commands.Tail();
    // Commands of one time keep the order in which they were queued, because the search stops at
    // an equal time.
    while (before && before->time > command->time)
        before = script->m_commands.Prev(before);
    script->m_commands.Link(command, LIST_LINK_AFTER, before);
    ++script->m_commandCount;
}

// Queues the group's repeatable statements again, with this command's time as the new track start.
// If a 90 at track time 4 with count 2 runs at clock 10, a statement at track time 1 comes again
// at 11 and the 90 at 14 with count 1; that one gives 15 and a last 90 at 18 with count 0, which
// does nothing.
void IRepeat(CCineScript* script, const CineCommand& command) {
    const uint32_t count = command.value[0].u;
    if (!count)
        return;
    for (const CineEvent& event : script->m_events) {
        if (event.group != command.group || !IRepeats(event.statement))
            continue;
        // The count going down does not bound the growth by itself: two 90s in one group each
        // queue both again, doubling with every round.
        if (script->m_repeatedCommands >= CINE_REPEATED_COMMANDS_MAX) {
            if (!script->m_repeatsStopped)
                LogPrint(2, u"Cinematic repeats stop after %u commands", CINE_REPEATED_COMMANDS_MAX);
            script->m_repeatsStopped = true;
            return;
        }
        ++script->m_repeatedCommands;
        CineCommand* const repeated = INewCommand(command.time + event.time, event);
        // The event still holds the count from the script, so the copy needs the lowered one or
        // the group would repeat until the budget ran out. It is set before linking, which may
        // delete the command.
        if (event.statement == 90)
            repeated->value[0].u = count - 1;
        ILinkCommand(script, repeated);
    }
}

} // namespace

void ICineScriptQueueCommand(CCineScript* script, float time, const CineEvent& event) {
    ILinkCommand(script, INewCommand(time, event));
}

void ICineScriptDeleteCommands(CCineScript* script) {
    script->m_commands.DeleteAll();
    script->m_commandCount = 0;
}

// Turns the script's integers into the units each receiver takes. The command must stay alive
// throughout, since a repeat reads it while linking others into the queue.
void ICineScriptRunCommand(CCineScript* script, const CineCommand& command) {
    const uint32_t a = command.value[0].u;
    const uint32_t b = command.value[1].u;
    const uint32_t c = command.value[2].u;
    switch (command.statement) {
    // Has no effect of its own when its time comes.
    case 1:
        break;
    case 10: {
        const float seconds = (float)a / 1000.0f;
        FrameBroadcast(UI_MSG_CINE_FADE_IN, &seconds, nullptr);
        break;
    }
    case 11:
    case 12: {
        const IFadeColour& colour = IFadeColourOf(command.statement == 12 ? b : 0);
        const CineFadeOutMsg msg = {(float)a * 0.001f, colour.argb, colour.mode};
        FrameBroadcast(UI_MSG_CINE_FADE_OUT, &msg, nullptr);
        break;
    }
    case 13:
        // The category indexes kCategoryTypes directly, so both values must have been checked
        // before the command was queued.
        ASSERTMSG(a < CINE_SOUND_CATEGORIES, "category < CINE_SOUND_CATEGORIES");
        ASSERTMSG(b <= 100, "volume <= 100");
        SndFadeType(kCategoryTypes[a], (float)b / 100.0f, c);
        // Marks that there are volumes for CineScriptRestoreVolumes to put back.
        script->m_flags |= CINE_SCRIPT_FLAG_VOLUMES_CHANGED;
        break;
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
        IPlaySound(script, command);
        break;
    case 20:
        MapEnvFade(a, b, (float)c / 1000.0f);
        break;
    case 21: {
        // The first value is in hundredths of 32 units, so 50 gives 16; the second is in
        // thousandths.
        const float msg[] = {(float)a * 0.01f * 32.0f, (float)b / 1000.0f};
        FrameBroadcast(UI_MSG_CINE_PAIR, msg, nullptr);
        break;
    }
    case 22: {
        // The layout is the message's contract, {u32, float, float}, so the order and types of the
        // members matter.
        struct {
            uint32_t a;
            float b;
            float c;
        } const msg = {a, (float)b / 100.0f, (float)c / 1000.0f};
        FrameBroadcast(UI_MSG_CINE_TRIPLE, &msg, nullptr);
        break;
    }
    // Undoes statement 27, and needs no character for it.
    case 28:
        script->m_heightOffset = 0.0f;
        break;
    case 27:
    case 37:
    case 44:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
        IRunCharacter(script, command);
        break;
    case 34:
        // This duration comes in whole seconds, 5 becoming 5000 ms, whereas the title of statement
        // 76 gives its own in milliseconds.
        IBroadcastText(ICineScriptString(script, a), b * 1000);
        break;
    case 40:
    case 41:
        ISay(script, command);
        break;
    case 76: {
        const CineTitleMsg msg = {ICineScriptString(script, a), ICineScriptString(script, b), c};
        FrameBroadcast(UI_MSG_CINE_TITLE, &msg, nullptr);
        break;
    }
    case 82:
        // Saturation is in thousandths here and in statement 85, while bloom, colour pass and tint
        // use hundredths.
        PostProcSetSaturation((float)a / 1000.0f);
        break;
    case 83:
        PostProcSetBloomOverride((float)a / 100.0f);
        break;
    case 84:
        PostProcSetColorPass((float)a / 100.0f, (float)b / 100.0f);
        break;
    case 85:
        PostProcSetSaturationNow((float)a / 1000.0f);
        break;
    case 86: {
        // Blue, green, red: the ARGB word as it lies in memory.
        const uint32_t argb = IFadeColourOf(c).argb;
        const uint8_t colour[3] = {(uint8_t)argb, (uint8_t)(argb >> 8), (uint8_t)(argb >> 16)};
        PostProcSetTint((float)a / 100.0f, colour, (float)b / 100.0f);
        break;
    }
    case 89:
        // The terrain belongs to a map; there may be none while the scene
        // is cut short by a map change.
        if (MapIsCreated())
            MapSetTerrainUpdating(a != 0);
        break;
    case 90:
        IRepeat(script, command);
        break;
    // Camera statements 23-26 and 29-33 have no case here and must go through ICineScriptQueueKey
    // instead.
    default:
        FATAL("No valid case for switch variable 'command.statement'");
    }
}

// The pending line is shared by all scripts and outlives each of them, so it has to be cleared
// explicitly or a later sound event would still show it.
void ICineScriptClearSpeech() {
    s_pendingSpeech.Clear();
}

void CineScriptOnSoundEvent(int32_t) {
    // The line is not cleared once shown: it stays until ICineScriptClearSpeech runs or another
    // statement 41 replaces it.
    if (s_pendingSpeech.Count())
        IBroadcastText(s_pendingSpeech.Data(), SPEECH_MS);
}
