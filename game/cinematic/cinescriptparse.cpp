// Parsing a script: statements into events and position tokens, events into
// tracks.
//
// The bytes come from the game server. Every field is read through a bounded
// reader; a statement that does not fit, that has no definition, or whose
// values break what the commands rely on (a sound category, a volume, a
// string that is no coded string) ends parsing with one log line, and what
// was parsed before it stays. The events of one track must be contiguous: a
// track met again after another gets the later run only.
#include "game/cinematic/cinescript.h"
#include "game/cinematic/cinescriptint.h"

#include "engine/map/map.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"

#include <cmath>
#include <numbers>

namespace {

constexpr uint8_t U8 = CINE_FIELD_U8;
constexpr uint8_t U16 = CINE_FIELD_U16;
constexpr uint8_t U32 = CINE_FIELD_U32;
constexpr uint8_t STR = CINE_FIELD_STRING;
constexpr uint8_t S8A = CINE_FIELD_S8_ANGLE;
constexpr uint8_t S16A = CINE_FIELD_S16_ANGLE;
constexpr uint8_t U8A = CINE_FIELD_U8_ANGLE;
constexpr uint8_t U16F = CINE_FIELD_U16_FLOAT;
constexpr uint8_t S32F = CINE_FIELD_S32_FLOAT;
constexpr uint8_t A = 0;
constexpr uint8_t B = 1;
constexpr uint8_t C = 2;
constexpr uint8_t D = 3;

struct IStatementEntry {
    uint8_t statement;
    CineStatementDef def;
};

// Statements 8 and 9 put the token in A and the point in B, C, D.
constexpr IStatementEntry kStatements[] = {
    {1, {true, 1, {{U32, A}}}},
    {8, {false, 4, {{U8, A}, {S32F, B}, {S32F, C}, {S32F, D}}}},
    {9, {false, 3, {{U8, A}, {S32F, B}, {S32F, C}}}},
    {10, {true, 1, {{U16, A}}}},
    {11, {true, 1, {{U16, A}}}},
    {12, {true, 2, {{U16, A}, {U8, B}}}},
    {13, {true, 3, {{U8, A}, {U8, B}, {U16, C}}}},
    {14, {true, 2, {{U32, A}, {U8, B}}}},
    {15, {true, 3, {{U32, A}, {U32, B}, {U8, C}}}},
    {16, {true, 2, {{U32, A}, {U8, B}}}},
    {17, {true, 3, {{U32, A}, {U32, B}, {U8, C}}}},
    {18, {true, 2, {{U32, A}, {U8, B}}}},
    {19, {true, 3, {{U32, A}, {U32, B}, {U8, C}}}},
    {20, {true, 3, {{U16, A}, {U16, B}, {U16, C}}}},
    {21, {true, 2, {{U8, A}, {U32, B}}}},
    {22, {true, 3, {{U8, A}, {U8, B}, {U32, C}}}},
    {23, {true, 4, {{U16F, A}, {S16A, B}, {S8A, C}, {U8, D}}}},
    {24, {true, 1, {{U8, D}}}},
    {25, {true, 2, {{U8A, A}, {U8, B}}}},
    {26, {true, 1, {{U8, B}}}},
    {27, {true, 1, {{U32, A}}}},
    {28, {true, 0, {}}},
    {29, {true, 2, {{U8, A}, {U8, B}}}},
    {30, {true, 2, {{U8, A}, {U8, B}}}},
    {31, {true, 3, {{U8, A}, {U8, B}, {U8, C}}}},
    {32, {true, 1, {{U8, B}}}},
    {33, {true, 1, {{U8, A}}}},
    {34, {true, 2, {{STR, A}, {U8, B}}}},
    {37, {true, 3, {{U32, A}, {U8, B}, {U16, C}}}},
    {40, {true, 2, {{U32, A}, {STR, B}}}},
    {41, {true, 3, {{U32, A}, {STR, B}, {STR, C}}}},
    {44, {true, 2, {{U32, A}, {U8, B}}}},
    {50, {true, 2, {{U32, A}, {U32, B}}}},
    {51, {true, 2, {{U32, A}, {U32, B}}}},
    {52, {true, 3, {{U32, A}, {U32, B}, {U32, C}}}},
    {53, {true, 3, {{U32, A}, {U32, B}, {U32, C}}}},
    {54, {true, 1, {{U32, A}}}},
    {55, {true, 2, {{U32, A}, {U32, B}}}},
    {56, {true, 2, {{U32, A}, {U32, B}}}},
    {57, {true, 3, {{U32, A}, {U32, B}, {U8, C}}}},
    {58, {true, 2, {{U32, A}, {U32, B}}}},
    {76, {true, 3, {{STR, A}, {STR, B}, {U16, C}}}},
    {82, {true, 1, {{U16, A}}}},
    {83, {true, 1, {{U8, A}}}},
    {84, {true, 2, {{U8, A}, {U8, B}}}},
    {85, {true, 1, {{U16, A}}}},
    {86, {true, 3, {{U8, A}, {U8, B}, {U8, C}}}},
    {89, {true, 1, {{U8, A}}}},
    {90, {true, 1, {{U8, A}}}},
};

struct IStatementTable {
    const CineStatementDef* def[CINE_STATEMENTS] = {};
    constexpr IStatementTable() {
        for (const IStatementEntry& entry : kStatements)
            def[entry.statement] = &entry.def;
    }
};
constexpr IStatementTable kTable;

// The longest string a field may hold, in characters without its end.
constexpr uint32_t STRING_CHARS_MAX = 4096;

void ILogInvalid() {
    LogPrint(2, u"Invalid cinematic script received");
}

// A string field: the UTF-16 words up to a zero word, appended to the
// script's strings with that zero. False when no zero comes before the end
// of the data, or the string is too long or no coded string.
bool IReadString(CCineScript* script, CByteReader* reader, uint32_t* index) {
    TArray<char16_t>& strings = script->m_strings;
    const uint32_t start = strings.Count();
    for (;;) {
        const char16_t word = (char16_t)reader->ReadLe16();
        if (reader->Failed() || strings.Count() - start > STRING_CHARS_MAX ||
            strings.Count() >= CINE_STRING_CHARS_MAX) {
            strings.Shrink(start);
            return false;
        }
        strings.Add(word);
        if (!word)
            break;
    }
    if (!TextValidateCoded(&strings[start])) {
        strings.Shrink(start);
        return false;
    }
    *index = start;
    return true;
}

bool IReadField(CCineScript* script, CByteReader* reader, uint8_t type, CineValue* value) {
    switch (type) {
    case CINE_FIELD_U8:
        value->u = reader->ReadU8();
        break;
    case CINE_FIELD_U16:
        value->u = reader->ReadLe16();
        break;
    case CINE_FIELD_U32:
        value->u = reader->ReadLe32();
        break;
    case CINE_FIELD_STRING:
        return IReadString(script, reader, &value->u);
    case CINE_FIELD_S8_ANGLE:
        value->f = CineDegreesToRadians((int8_t)reader->ReadU8());
        break;
    case CINE_FIELD_S16_ANGLE:
        value->f = CineDegreesToRadians((int16_t)reader->ReadLe16());
        break;
    case CINE_FIELD_U8_ANGLE:
        value->f = CineDegreesToRadians(reader->ReadU8());
        break;
    case CINE_FIELD_U16_FLOAT:
        value->f = (float)reader->ReadLe16();
        break;
    case CINE_FIELD_S32_FLOAT:
        value->f = (float)(int32_t)reader->ReadLe32();
        break;
    default:
        FATAL("No valid case for switch variable 'type'");
    }
    return !reader->Failed();
}

// Values the commands take as given.
bool IValuesValid(const CineEvent& event) {
    if (event.statement == 13)
        return event.value[0].u < CINE_SOUND_CATEGORIES && event.value[1].u <= 100;
    return true;
}

void IDefinePosition(CCineScript* script, const CineEvent& event) {
    const uint32_t token = event.value[0].u;
    Coord3f point = {event.value[1].f, event.value[2].f, event.value[3].f};
    // Without a map there is no terrain to stand on.
    if (event.statement == 9)
        point.z = MapIsCreated() ? MapGetTerrainAltitude({point.x, point.y}, 0.0f) : 0.0f;
    CinePosition* position = const_cast<CinePosition*>(ICineScriptFindPosition(script, token));
    if (!position) {
        position = new CinePosition{{}, token, {}};
        script->m_positions.Insert(position, HashDword(token));
    }
    position->point = point;
}

// One statement; false (nothing kept of it) when it is damaged.
bool IParseStatement(CCineScript* script, CByteReader* reader, bool grouped) {
    CineEvent event = {};
    event.statement = reader->ReadU8();
    if (event.statement >= CINE_STATEMENTS)
        return false;
    const CineStatementDef* const def = CineGetStatementDef(event.statement);
    if (!def)
        return false;
    if (def->header) {
        event.group = grouped ? reader->ReadU8() : 0;
        event.track = reader->ReadU8();
        event.time = (float)reader->ReadLe32() / 1000.0f;
    }
    for (uint32_t i = 0; i < def->count; ++i) {
        const CineField& field = def->field[i];
        if (!IReadField(script, reader, field.type, &event.value[field.value]))
            return false;
    }
    if (reader->Failed() || !IValuesValid(event))
        return false;
    if (!def->header) {
        IDefinePosition(script, event);
        return true;
    }
    if (script->m_events.Count() >= CINE_EVENTS_MAX)
        return false;
    script->m_events.Add(event);
    if (event.track >= script->m_tracks.Count()) {
        const uint32_t old = script->m_tracks.Count();
        script->m_tracks.SetCount(event.track + 1);
        for (uint32_t i = old; i < script->m_tracks.Count(); ++i)
            script->m_tracks[i] = {0, 0};
    }
    return true;
}

// Each track's run of consecutive events.
void IBuildTracks(CCineScript* script) {
    const TArray<CineEvent>& events = script->m_events;
    uint32_t first = 0;
    for (uint32_t i = 1; i <= events.Count(); ++i) {
        if (i < events.Count() && events[i].track == events[first].track)
            continue;
        script->m_tracks[events[first].track] = {first, i - first};
        first = i;
    }
}

} // namespace

const CineStatementDef* CineGetStatementDef(uint32_t statement) {
    ASSERTMSG(statement < CINE_STATEMENTS, "statement < CINE_STATEMENTS");
    return kTable.def[statement];
}

float CineDegreesToRadians(int32_t degrees) {
    return ICineWrapAngle((float)degrees * (std::numbers::pi_v<float> / 180.0f));
}

uint32_t CineKeyEaseFlags(uint32_t style) {
    if (!style)
        return 0;
    switch (style & 0x18) {
    case 0x00:
        return CINE_KEY_INTERPOLATE;
    case 0x08:
        return CINE_KEY_INTERPOLATE | CINE_KEY_EASE_CUBIC;
    default:
        return CINE_KEY_INTERPOLATE | CINE_KEY_EASE_ROOT;
    }
}

void ICineScriptParse(CCineScript* script, uint32_t byteCount, const uint8_t bytes[]) {
    if (byteCount < 1) {
        ILogInvalid();
        return;
    }
    CByteReader reader(bytes, byteCount);
    const bool grouped = reader.ReadU8() != 0;
    while (!reader.AtEnd()) {
        if (!IParseStatement(script, &reader, grouped)) {
            ILogInvalid();
            break;
        }
    }
    if (script->m_events.Count())
        IBuildTracks(script);
}
