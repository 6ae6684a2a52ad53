// The per-character block: the character preferences as the server keeps
// them for the character. It comes from the network, so it is decoded whole
// into a staging list first and applied only when every entry is sound; a
// block that does not decode changes nothing.
#include "game/pref/prefint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"

namespace {

constexpr uint8_t BLOCK_VERSION = 1;

enum : uint8_t {
    BLOCK_KIND_FLAG = 1,
    BLOCK_KIND_VALUE = 2,
};

struct BlockEntry {
    uint8_t kind;
    uint8_t pref;
    int32_t value;
};

// Every entry takes at least three bytes after the version byte.
constexpr uint32_t BLOCK_MAX_ENTRIES = PREF_CHARACTER_BLOCK_MAX_BYTES / 3;

struct BlockEntries {
    BlockEntry entries[BLOCK_MAX_ENTRIES];
    uint32_t count;
};

bool IsCharacterPref(uint8_t kind, uint8_t pref) {
    if (kind == BLOCK_KIND_FLAG)
        return pref < PREF_FLAGS && g_prefFlagDescs[pref].location == PREF_LOCATION_CHARACTER;
    return pref < PREF_VALUES && g_prefValueDescs[pref].location == PREF_LOCATION_CHARACTER;
}

bool IsRepeated(const BlockEntries& list, const BlockEntry& entry) {
    for (uint32_t index = 0; index < list.count; ++index) {
        if (list.entries[index].kind == entry.kind && list.entries[index].pref == entry.pref)
            return true;
    }
    return false;
}

// One entry at the reader's place; the reader fails when it is not sound.
BlockEntry ReadEntry(CByteReader* reader) {
    BlockEntry entry = {};
    entry.kind = reader->ReadU8();
    entry.pref = reader->ReadU8();
    if (entry.kind == BLOCK_KIND_FLAG) {
        const uint8_t flag = reader->ReadU8();
        if (flag > 1)
            reader->Fail();
        entry.value = flag;
    } else if (entry.kind == BLOCK_KIND_VALUE) {
        entry.value = (int32_t)reader->ReadLe32();
    } else {
        reader->Fail();
    }
    if (!reader->Failed() && !IsCharacterPref(entry.kind, entry.pref))
        reader->Fail();
    return entry;
}

bool Decode(const void* data, uint32_t bytes, BlockEntries* list) {
    list->count = 0;
    if (bytes > PREF_CHARACTER_BLOCK_MAX_BYTES)
        return false;
    CByteReader reader(data, bytes);
    if (reader.ReadU8() != BLOCK_VERSION || reader.Failed())
        return false;
    while (!reader.AtEnd()) {
        const BlockEntry entry = ReadEntry(&reader);
        if (reader.Failed() || IsRepeated(*list, entry) || list->count == BLOCK_MAX_ENTRIES)
            return false;
        list->entries[list->count++] = entry;
    }
    return true;
}

} // namespace

bool PrefLoadCharacterBlock(uint32_t bytes, const void* data) {
    ASSERT(data || !bytes);
    BlockEntries list;
    if (!Decode(data, bytes, &list)) {
        LogPrintA(1, "Prefs: the character preference block (%u bytes) does not decode; ignored", bytes);
        return false;
    }
    // A character starts from the defaults: what the block leaves out is
    // the default, not the last character's choice.
    const PrefState& state = IPrefState();
    PrefState defaults = state;
    IPrefSetLocationDefaults(&defaults, PREF_LOCATION_CHARACTER);
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        if (g_prefFlagDescs[pref].location == PREF_LOCATION_CHARACTER)
            PrefSetFlag(pref, defaults.flags[pref]);
    }
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref) {
        if (g_prefValueDescs[pref].location == PREF_LOCATION_CHARACTER)
            PrefSetValue(pref, defaults.values[pref]);
    }
    for (uint32_t index = 0; index < list.count; ++index) {
        const BlockEntry& entry = list.entries[index];
        if (entry.kind == BLOCK_KIND_FLAG)
            PrefSetFlag(entry.pref, (uint32_t)entry.value);
        else
            PrefSetValue(entry.pref, entry.value);
    }
    // What the server sent is what it keeps: nothing to send back.
    IPrefClearDirty(PREF_LOCATION_CHARACTER);
    return true;
}

uint32_t PrefBuildCharacterBlock(void* data, uint32_t capacity) {
    ASSERT(data || !capacity);
    CByteWriter writer(data, capacity);
    writer.WriteU8(BLOCK_VERSION);
    const PrefState& state = IPrefState();
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        if (g_prefFlagDescs[pref].location != PREF_LOCATION_CHARACTER)
            continue;
        writer.WriteU8(BLOCK_KIND_FLAG);
        writer.WriteU8((uint8_t)pref);
        writer.WriteU8(state.flags[pref]);
    }
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref) {
        if (g_prefValueDescs[pref].location != PREF_LOCATION_CHARACTER)
            continue;
        writer.WriteU8(BLOCK_KIND_VALUE);
        writer.WriteU8((uint8_t)pref);
        writer.WriteLe32((uint32_t)state.values[pref]);
    }
    return writer.Failed() ? 0 : (uint32_t)writer.Offset();
}
