// Preferences: the values in memory, their setters and broadcasts, and the
// module's life. The stores are read and written in prefstore.cpp.
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "game/const/constkey.h"
#include "game/pref/prefint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <cstring>

namespace {

// Home regions whose chat is always filtered at the strictest level.
constexpr uint32_t REGION_FILTERED_A = 5;
constexpr uint32_t REGION_FILTERED_B = 6;
// Above CHAT_FILTER_MAX, so this level can come from the home region but can't be asked for
// through PrefSetChatFilter.
constexpr uint32_t CHAT_FILTER_FORCED = 3;
constexpr uint32_t CHAT_FILTER_MAX = 2;

// Bookkeeping beside the values in s_state. PrefInitialize and PrefShutdown reset it whole by
// assigning a fresh Module, so a new member needs an initializer that means "not yet".
struct Module {
    bool defaultsSet = false;
    bool dirty[PREF_LOCATIONS] = {};
    // Kept apart from the handle because a null archive is legal (the default one), so null can't
    // stand for "not loaded".
    bool accountLoaded = false;
    HArchive archive = nullptr;
    uint32_t homeRegion = 0;
    // What the frame system was last given, so that a re-apply lays the
    // interface out again only when something changed.
    bool interfaceApplied = false;
    // Means nothing until interfaceApplied is set: 0 is also a legal scale, and compared alone it
    // would make the first apply skip a scale of 0.
    int32_t appliedScale = 0;
    int32_t appliedFontSet = 0;
};

Module s_module;
PrefState s_state;

// The record lives in this stack frame and is gone once the function returns. Setters call this
// after storing, so a subscriber that reads the preference back gets the new value.
void Broadcast(uint32_t msgId, uint32_t pref, int32_t value) {
    const PrefMsgChanged msg = {pref, value};
    FrameBroadcast(msgId, &msg, nullptr);
}

void BroadcastWindow(uint32_t pref, const PrefWindow& record) {
    const PrefMsgWindowChanged msg = {pref, record};
    FrameBroadcast(UI_MSG_PREF_WINDOW_CHANGED, &msg, nullptr);
}

void BroadcastChatFilter(uint32_t level) {
    const PrefMsgChatFilter msg = {level};
    FrameBroadcast(UI_MSG_CHAT_FILTER_CHANGED, &msg, nullptr);
}

// With 117 keys, entries 0 to 116 pass as key codes; a larger entry passes only inside the command
// range, whose end is exclusive.
bool IsKeyEntryValid(uint32_t entry) {
    // A key code, or a key command of the game's command range.
    return entry < PREF_KEYS || (entry >= CONST_KEY_FIRST && entry < CONST_KEY_TERM);
}

// These checks run before the number indexes the state or a description table. A kind's count
// doubles as "no preference", so passing that marker on by mistake stops here.
void AssertFlag(uint32_t pref) {
    ASSERTMSG(pref < PREF_FLAGS, "pref < PREF_FLAGS");
}
void AssertValue(uint32_t pref) {
    ASSERTMSG(pref < PREF_VALUES, "pref < PREF_VALUES");
}
void AssertEnum(uint32_t pref) {
    ASSERTMSG(pref < PREF_ENUMS, "pref < PREF_ENUMS");
}
void AssertString(uint32_t pref) {
    ASSERTMSG(pref < PREF_STRINGS, "pref < PREF_STRINGS");
}
void AssertWindow(uint32_t pref) {
    ASSERTMSG(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
}

// Fills in the defaults on first use, so a getter called before PrefInitialize or after
// PrefShutdown still finds defined values. Setters touch s_state directly only after a call to
// this.
PrefState& State() {
    if (!s_module.defaultsSet) {
        IPrefSetDefaults(&s_state);
        s_module.defaultsSet = true;
    }
    return s_state;
}

} // namespace

// ---------------------------------------------------------------------------
// Internal

PrefState& IPrefState() {
    // The reference is writable, and a write through it neither marks a location dirty nor
    // broadcasts; the caller has to see to both.
    return State();
}

void IPrefSetDefaults(PrefState* state) {
    for (uint32_t location = 0; location < PREF_LOCATIONS; ++location)
        IPrefSetLocationDefaults(state, (PREF_LOCATION)location);
}

// Resets one location and leaves preferences of the others as they are. It works silently: no
// dirty mark and no broadcast.
void IPrefSetLocationDefaults(PrefState* state, PREF_LOCATION location) {
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        if (g_prefFlagDescs[pref].location == location)
            state->flags[pref] = (uint8_t)g_prefFlagDescs[pref].defaultValue;
    }
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref) {
        if (g_prefValueDescs[pref].location == location)
            state->values[pref] = g_prefValueDescs[pref].defaultValue;
    }
    for (uint32_t pref = 0; pref < PREF_ENUMS; ++pref) {
        if (g_prefEnumDescs[pref].location == location)
            state->enums[pref] = g_prefEnumDescs[pref].defaultValue;
    }
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref) {
        if (g_prefStringDescs[pref].location == location)
            state->strings[pref][0] = 0;
    }
    // Windows and keys have no location per entry; each table belongs as a whole to one location.
    if (location == PREF_WINDOW_LOCATION) {
        for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref)
            state->windows[pref] = IPrefWindowDefault(pref);
    }
    if (location == PREF_KEYS_LOCATION)
        IPrefKeysDefault(state->keys);
}

void IPrefMarkDirty(PREF_LOCATION location) {
    ASSERT(location < PREF_LOCATIONS);
    s_module.dirty[location] = true;
}

bool IPrefIsDirty(PREF_LOCATION location) {
    ASSERT(location < PREF_LOCATIONS);
    return s_module.dirty[location];
}

void IPrefClearDirty(PREF_LOCATION location) {
    ASSERT(location < PREF_LOCATIONS);
    s_module.dirty[location] = false;
}

bool IPrefIsKeyTableValid(const uint32_t keys[PREF_KEYS]) {
    for (uint32_t key = 0; key < PREF_KEYS; ++key) {
        if (!IsKeyEntryValid(keys[key]))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Life

void PrefInitialize() {
    s_module = Module();
    IPrefSetDefaults(&s_state);
    // Set before the load, since otherwise the next State() call would put the defaults over the
    // values just read.
    s_module.defaultsSet = true;
    // A damaged store is written again whole at the next flush, so that the
    // damage is reported once.
    if (!IPrefLocalLoad(&s_state))
        IPrefMarkDirty(PREF_LOCATION_LOCAL);
}

bool PrefLoad(HArchive archive) {
    State();
    s_module.archive = archive;
    // Set even when the load below fails, so that the next flush may write the account store
    // again.
    s_module.accountLoaded = true;
    // Drops marks from changes made before the archive was open; on their own they no longer cause
    // a save.
    IPrefClearDirty(PREF_LOCATION_ACCOUNT);
    if (IPrefAccountLoad(archive, &s_state))
        return true;
    IPrefMarkDirty(PREF_LOCATION_ACCOUNT);
    return false;
}

// The two stores are independent: a failed local save still lets the account save run. A mark is
// cleared only after its own save succeeded, so a later flush tries again. Character preferences
// are not looked at here.
bool PrefFlush() {
    bool saved = true;
    if (IPrefIsDirty(PREF_LOCATION_LOCAL)) {
        if (IPrefLocalSave(State()))
            IPrefClearDirty(PREF_LOCATION_LOCAL);
        else
            saved = false;
    }
    if (IPrefIsDirty(PREF_LOCATION_ACCOUNT)) {
        if (!s_module.accountLoaded) {
            LogPrintA(1, "Prefs: account preferences changed before the archive was open; not saved");
            saved = false;
        } else if (IPrefAccountSave(s_module.archive, State())) {
            IPrefClearDirty(PREF_LOCATION_ACCOUNT);
        } else {
            saved = false;
        }
    }
    return saved;
}

// Saves nothing and drops the dirty marks, so PrefFlush has to come first. The archive handle is
// forgotten, not closed.
void PrefShutdown() {
    s_module = Module();
}

void PrefApplyInterface() {
    const PrefState& state = State();
    const int32_t scale = state.enums[PREF_ENUM_UI_SCALE];
    const int32_t fontSet = state.values[PREF_VALUE_FONT_SET];
    if (!s_module.interfaceApplied || scale != s_module.appliedScale)
        FrameSetUiScale(scale);
    if (!s_module.interfaceApplied || fontSet != s_module.appliedFontSet)
        FrameSetFontSet((uint32_t)fontSet, FRAME_FONT_SET_BROADCAST_FLAG);
    // Handed over on every call, without the comparison that guards scale and font set.
    FrameSetKeyRemapTable(PREF_KEYS, state.keys);
    s_module.interfaceApplied = true;
    s_module.appliedScale = scale;
    s_module.appliedFontSet = fontSet;
}

// ---------------------------------------------------------------------------
// Flags, values, enums, strings

uint32_t PrefGetFlag(uint32_t pref) {
    AssertFlag(pref);
    return State().flags[pref];
}

void PrefSetFlag(uint32_t pref, uint32_t value) {
    AssertFlag(pref);
    // Normalized before the comparison, so setting 5 on a flag that holds 1 is no change.
    const uint8_t stored = value ? 1 : 0;
    if (State().flags[pref] == stored)
        return;
    s_state.flags[pref] = stored;
    IPrefMarkDirty(g_prefFlagDescs[pref].location);
    Broadcast(UI_MSG_PREF_CHANGED, pref, stored);
}

int32_t PrefGetValue(uint32_t pref) {
    AssertValue(pref);
    return State().values[pref];
}

void PrefSetValue(uint32_t pref, int32_t value) {
    AssertValue(pref);
    // Clamped before the comparison: an out-of-range value that clamps to the one already held
    // marks and broadcasts nothing.
    const int32_t stored = IPrefClampValue(g_prefValueDescs[pref], value);
    if (State().values[pref] == stored)
        return;
    s_state.values[pref] = stored;
    IPrefMarkDirty(g_prefValueDescs[pref].location);
    Broadcast(UI_MSG_PREF_VALUE_CHANGED, pref, stored);
}

int32_t PrefGetEnumValue(uint32_t pref) {
    AssertEnum(pref);
    return State().enums[pref];
}

bool PrefSetEnumValue(uint32_t pref, int32_t value) {
    AssertEnum(pref);
    if (!IPrefEnumHasOption(g_prefEnumDescs[pref], value)) {
        LogPrintA(1, "Prefs: %d is no option of enum preference %u; kept", value, pref);
        return false;
    }
    // Success means the option is legal, not that anything changed.
    if (State().enums[pref] == value)
        return true;
    s_state.enums[pref] = value;
    IPrefMarkDirty(g_prefEnumDescs[pref].location);
    Broadcast(UI_MSG_PREF_ENUM_CHANGED, pref, value);
    return true;
}

const char16_t* PrefGetString(uint32_t pref) {
    AssertString(pref);
    return State().strings[pref];
}

void PrefSetString(uint32_t pref, const char16_t text[]) {
    AssertString(pref);
    ASSERT(text);
    // Cut to size first, so the comparison sees what would be stored. A text of 300 characters is
    // otherwise unequal to its own cut copy, and setting it twice would broadcast twice.
    char16_t stored[PREF_STRING_CHARS];
    StrCopy(stored, text, PREF_STRING_CHARS);
    if (!StrCmp(State().strings[pref], stored))
        return;
    StrCopy(s_state.strings[pref], stored, PREF_STRING_CHARS);
    IPrefMarkDirty(g_prefStringDescs[pref].location);
    Broadcast(UI_MSG_PREF_STRING_CHANGED, pref, 0);
}

// ---------------------------------------------------------------------------
// Windows

void PrefGetWindow(uint32_t pref, PrefWindow* record) {
    AssertWindow(pref);
    ASSERT(record);
    *record = State().windows[pref];
}

void PrefSetWindow(uint32_t pref, const PrefWindow& record) {
    AssertWindow(pref);
    // The store refuses such a record when it reads it back, and would lose
    // every other account preference with it.
    if (!IPrefIsWindowValid(record)) {
        LogPrintA(1, "Prefs: window record %u with flags 0x%x or a coordinate that is no number; kept", pref,
                  record.flags);
        return;
    }
    if (PrefWindowEqual(State().windows[pref], record))
        return;
    s_state.windows[pref] = record;
    IPrefMarkDirty(PREF_WINDOW_LOCATION);
    BroadcastWindow(pref, record);
}

void PrefResetWindow(uint32_t pref) {
    PrefSetWindow(pref, IPrefWindowDefault(pref));
}

bool PrefIsWindowVisible(uint32_t pref) {
    AssertWindow(pref);
    return (State().windows[pref].flags & PREF_WINDOW_VISIBLE) != 0;
}

// Changes the one bit in a copy and goes through PrefSetWindow, which checks, stores, marks and
// broadcasts. Placement bits and coordinates stay.
void PrefSetWindowVisible(uint32_t pref, bool visible) {
    AssertWindow(pref);
    PrefWindow record = State().windows[pref];
    record.flags = visible ? record.flags | PREF_WINDOW_VISIBLE : record.flags & ~PREF_WINDOW_VISIBLE;
    PrefSetWindow(pref, record);
}

bool PrefIsWindowDefault(uint32_t pref) {
    AssertWindow(pref);
    return PrefWindowEqual(State().windows[pref], IPrefWindowDefault(pref));
}

// ---------------------------------------------------------------------------
// Keys

const uint32_t* PrefGetKeys() {
    return State().keys;
}

void PrefSetKeys(const uint32_t keys[], uint32_t count) {
    ASSERT(keys);
    // Checked before the entries, because the validity test reads PREF_KEYS of them whatever the
    // caller passed.
    ASSERT(count == PREF_KEYS);
    ASSERT(IPrefIsKeyTableValid(keys));
    if (!memcmp(State().keys, keys, sizeof(s_state.keys)))
        return;
    memcpy(s_state.keys, keys, sizeof(s_state.keys));
    IPrefMarkDirty(PREF_KEYS_LOCATION);
    FrameSetKeyRemapTable(PREF_KEYS, s_state.keys);
}

// ---------------------------------------------------------------------------
// Chat filter

uint32_t PrefGetChatFilter() {
    if (s_module.homeRegion == REGION_FILTERED_A || s_module.homeRegion == REGION_FILTERED_B)
        return CHAT_FILTER_FORCED;
    // The strict flag counts only while this one is set: strict alone gives level 0.
    if (!PrefGetFlag(PREF_FLAG_CHAT_FILTER))
        return 0;
    return PrefGetFlag(PREF_FLAG_CHAT_FILTER_STRICT) ? 2 : 1;
}

void PrefSetChatFilter(uint32_t level) {
    ASSERTMSG(level <= CHAT_FILTER_MAX, "level <= CHAT_FILTER_MAX");
    // The level is compared around both flag writes. Going from 0 to 2 passes through 1, yet
    // subscribers get one level message, with 2; each changed flag still sends its own. In a
    // filtered region both readings are 3, so the flags are stored without a level message.
    const uint32_t before = PrefGetChatFilter();
    PrefSetFlag(PREF_FLAG_CHAT_FILTER, level >= 1);
    PrefSetFlag(PREF_FLAG_CHAT_FILTER_STRICT, level >= 2);
    const uint32_t after = PrefGetChatFilter();
    if (after != before)
        BroadcastChatFilter(after);
}

// Not a stored preference, so nothing is marked dirty. With level 1 set, moving from region 0 to 5
// broadcasts 3; moving on from 5 to 6 broadcasts nothing, as both give 3.
void PrefSetHomeRegion(uint32_t region) {
    const uint32_t before = PrefGetChatFilter();
    s_module.homeRegion = region;
    const uint32_t after = PrefGetChatFilter();
    if (after != before)
        BroadcastChatFilter(after);
}
