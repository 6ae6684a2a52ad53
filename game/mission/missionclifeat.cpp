// Feat lists, named values and the collected text.
//
// A feat list arrives line by line (401) and is closed by 402, which stamps
// it with the time: for a minute after that the feat board's requests are
// answered from what we hold, so that paging through the board does not
// ask the server again and again. A list the server sends again after it was
// closed starts empty, so old lines never mix with new ones.
//
// Named values are keyed by their name in the system code page (UTF-8),
// hashed as narrow text, because the program's readers name them in narrow
// literals.
//
// Everything here is sized by the server: the lists, the lines, the names
// and the collected text have limits, and a message that would pass one is
// refused.
#include "game/mission/missionclifeatint.h"
#include "game/mission/missionclimsgint.h"
#include "game/mission/missionclinotice.h"

#include "engine/frame/frtree.h"
#include "net/msg/msg.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

namespace {

// A list completed this recently is announced again instead of asked for.
constexpr uint32_t FEAT_CACHE_MS = 60000;
// A UTF-16 unit takes at most three bytes of UTF-8 (a pair takes four).
constexpr uint32_t NAMED_NARROW_BYTES = MISSION_NAMED_VALUE_CHARS * 3;

constexpr uint32_t NOTICE_GREEN = 0xFF00FF00;
constexpr uint32_t NOTICE_RED = 0xFFFF0000;

MissionCliFeats* IFeats() {
    return IMissionCliGetContext()->feats;
}

uint32_t IListKey(uint32_t group, uint32_t item) {
    return group << 16 | item;
}

MissionCliFeatList* IFindList(const MissionCliFeats& feats, uint32_t group, uint32_t item) {
    const uint32_t key = IListKey(group, item);
    return feats.lists.Find(HashDword(key), [key](const MissionCliFeatList& list) {
        return IListKey(list.group, list.item) == key;
    });
}

// The line and its texts are one block: the texts follow the line.
MissionCliFeatLine* INewLine(const MissionMsgFeatLine& record) {
    ASSERT(record.paramCount <= MISSION_FEAT_PARAMS); // the decoder holds the count to its maximum
    uint32_t chars = StrLen(record.text) + 1;
    for (uint32_t i = 0; i < record.paramCount; ++i)
        chars += StrLen(record.params[i]) + 1;
    void* const block = MemNew(sizeof(MissionCliFeatLine) + chars * sizeof(char16_t));
    MissionCliFeatLine* const line = static_cast<MissionCliFeatLine*>(block);
    MemZero(line, sizeof(*line));
    char16_t* cursor = reinterpret_cast<char16_t*>(line + 1);
    const auto place = [&cursor](const char16_t text[]) {
        const uint32_t length = StrLen(text);
        MemCopy(cursor, text, (length + 1) * sizeof(char16_t));
        const char16_t* const placed = cursor;
        cursor += length + 1;
        return placed;
    };
    line->group = record.group;
    line->value = record.value;
    line->item = record.item;
    line->lineIndex = record.lineIndex;
    line->value2 = record.value2;
    line->text = place(record.text);
    line->paramCount = record.paramCount;
    for (uint32_t i = 0; i < record.paramCount; ++i)
        line->params[i] = place(record.params[i]);
    return line;
}

uint32_t ILineCount(const MissionCliFeatList& list) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < list.lineSlots; ++i)
        count += list.lines[i] ? 1 : 0;
    return count;
}

void IClearLines(MissionCliFeats* feats, MissionCliFeatList* list) {
    for (uint32_t i = 0; i < list->lineSlots; ++i) {
        if (!list->lines[i])
            continue;
        MemDelete(list->lines[i]);
        list->lines[i] = nullptr;
        ASSERT(feats->lineCount);
        --feats->lineCount;
    }
    list->lineSlots = 0;
}

void IFreeLists(MissionCliFeats* feats) {
    while (MissionCliFeatList* const list = feats->lists.Head()) {
        IClearLines(feats, list);
        feats->lists.Remove(list);
        delete list;
    }
    feats->listCount = 0;
    ASSERT(!feats->lineCount);
}

void IFreeNamed(MissionCliFeats* feats) {
    for (uint32_t table = 0; table < MISSION_NAMED_TABLES; ++table) {
        while (MissionCliNamedValue* const node = feats->named[table].Head()) {
            feats->named[table].Remove(node);
            MemFree(node->name);
            delete node;
        }
        feats->namedCount[table] = 0;
    }
}

MissionCliNamedValue* IFindNamed(const MissionCliFeats& feats, uint32_t table, const char name[]) {
    return feats.named[table].Find(
        StrHashA(name), [name](const MissionCliNamedValue& node) { return StrCmpA(node.name, name) == 0; });
}

// The node of a name, made when new; null when the table is full.
MissionCliNamedValue* IFindOrAddNamed(MissionCliFeats* feats, uint32_t table, const char16_t name[]) {
    char narrow[NAMED_NARROW_BYTES];
    StrToUtf8(narrow, name, sizeof(narrow));
    if (MissionCliNamedValue* const node = IFindNamed(*feats, table, narrow))
        return node;
    if (feats->namedCount[table] >= MISSION_NAMED_VALUES_MAX)
        return nullptr;
    MissionCliNamedValue* const node = new MissionCliNamedValue();
    node->name = StrDupA(narrow);
    node->value = 0;
    node->text[0] = 0;
    feats->named[table].Insert(node, StrHashA(narrow));
    ++feats->namedCount[table];
    return node;
}

// Ends the collected text, shows it through show and lets it go.
template <class Show>
void IShowCollectedText(Show&& show) {
    TArray<char16_t>& text = IFeats()->text;
    text.Add(0);
    show(text.Data());
    text.Clear();
}

struct CDigest {
    uint64_t sum;
    void Add(const void* data, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i)
            sum = (sum ^ static_cast<const uint8_t*>(data)[i]) * 0x100000001B3ull;
    }
    void AddWord(uint32_t word) { Add(&word, sizeof(word)); }
    void AddText(const char16_t text[]) { Add(text, (StrLen(text) + 1) * sizeof(char16_t)); }
};

} // namespace

MissionCliFeats* IMissionCliFeatsCreate() {
    MissionCliFeats* const feats = new MissionCliFeats();
    return feats;
}

void IMissionCliFeatsDestroy(MissionCliFeats* feats) {
    if (!feats)
        return;
    IMissionCliFeatsReset(feats);
    IFreeNamed(feats);
    delete feats;
}

void IMissionCliFeatsReset(MissionCliFeats* feats) {
    ASSERT(feats);
    IFreeLists(feats);
    feats->text.Clear();
}

uint64_t IMissionCliFeatsDigest(const MissionCliFeats* feats, uint64_t digest) {
    ASSERT(feats);
    CDigest d = {digest};
    for (const MissionCliFeatList* list = feats->lists.Head(); list; list = feats->lists.Next(list)) {
        d.AddWord(list->group);
        d.AddWord(list->item);
        d.AddWord(list->received);
        d.AddWord(list->receivedAt);
        d.AddWord(list->lineSlots);
        for (uint32_t i = 0; i < list->lineSlots; ++i) {
            const MissionCliFeatLine* const line = list->lines[i];
            if (!line) {
                d.AddWord(0xFFFFFFFF);
                continue;
            }
            const uint32_t words[] = {line->group,     line->value,  line->item,
                                      line->lineIndex, line->value2, line->paramCount};
            d.Add(words, sizeof(words));
            d.AddText(line->text);
            for (uint32_t i = 0; i < line->paramCount; ++i)
                d.AddText(line->params[i]);
        }
    }
    for (uint32_t table = 0; table < MISSION_NAMED_TABLES; ++table) {
        const auto& named = feats->named[table];
        for (const MissionCliNamedValue* node = named.Head(); node; node = named.Next(node)) {
            d.Add(node->name, StrLenA(node->name) + 1);
            d.AddWord(node->value);
            d.AddText(node->text);
        }
    }
    d.AddWord(feats->text.Count());
    d.Add(feats->text.Data(), feats->text.Count() * sizeof(char16_t));
    return d.sum;
}

// Feat lists ----------------------------------------------------------------------

bool IMissionCliOnFeatLine(const void* message, void*) {
    const MissionMsgFeatLine& record = MsgRecord<MissionMsgFeatLine>(message, MISSION_MSG_FEAT_LINE);
    MissionCliFeats* const feats = IFeats();
    MissionCliFeatList* list = IFindList(*feats, record.group, record.item);
    if (!list && feats->listCount >= MISSION_FEAT_LISTS_MAX)
        MSG_HANDLER_REFUSE(message, "feat lists within their limit");
    // A completed list empties first; a line already at the index goes.
    uint32_t freed = 0;
    if (list && list->received)
        freed = ILineCount(*list);
    else if (list && record.lineIndex < list->lineSlots && list->lines[record.lineIndex])
        freed = 1;
    if (feats->lineCount - freed >= MISSION_FEAT_LINES_MAX)
        MSG_HANDLER_REFUSE(message, "feat lines within their limit");

    if (!list) {
        list = new MissionCliFeatList();
        list->group = record.group;
        list->item = record.item;
        feats->lists.Insert(list, HashDword(IListKey(record.group, record.item)));
        ++feats->listCount;
    }
    if (list->received) {
        IClearLines(feats, list);
        list->received = 0;
    }
    ASSERT(record.lineIndex < MISSION_FEAT_LINE_SLOTS); // a byte on the wire
    if (record.lineIndex >= list->lineSlots)
        list->lineSlots = record.lineIndex + 1;
    MissionCliFeatLine*& slot = list->lines[record.lineIndex];
    if (slot) {
        MemDelete(slot);
        --feats->lineCount;
    }
    slot = INewLine(record);
    ++feats->lineCount;
    return true;
}

bool IMissionCliOnFeatsDone(const void* message, void*) {
    const MissionMsgFeatsDone& record = MsgRecord<MissionMsgFeatsDone>(message, MISSION_MSG_FEATS_DONE);
    MissionCliFeats* const feats = IFeats();
    MissionCliFeatList* const list = IFindList(*feats, record.group, record.item);
    if (!list)
        return true;
    // Completed again without new lines: the list is empty now.
    if (list->received)
        IClearLines(feats, list);
    list->received = 1;
    list->receivedAt = TimeGetMs();
    const uint32_t payload[] = {record.group, record.item};
    FrameBroadcast(UI_MSG_FEATS_RECEIVED, payload, nullptr);
    return true;
}

const MissionCliFeatLine* MissionCliGetFeatList(uint32_t group, uint32_t item, uint32_t lineIndex) {
    const MissionCliFeatList* const list = IFindList(*IFeats(), group, item);
    if (!list || lineIndex >= list->lineSlots)
        return nullptr;
    return list->lines[lineIndex];
}

void MissionCliRequestFeats(uint32_t group, uint32_t item) {
    const MissionCliFeatList* const list = IFindList(*IFeats(), group, item);
    if (list && list->receivedAt && TimeGetMs() - list->receivedAt < FEAT_CACHE_MS) {
        const uint32_t payload[] = {group, item};
        FrameBroadcast(UI_MSG_FEATS_RECEIVED, payload, nullptr);
        return;
    }
    IMissionCliSendRequestFeats(group, item);
}

// Named values --------------------------------------------------------------------

bool IMissionCliOnNamedValue(const void* message, void*) {
    const MissionMsgNamedValue& record = *static_cast<const MissionMsgNamedValue*>(message);
    ASSERT(record.id == MISSION_MSG_NAMED_VALUE || record.id == MISSION_MSG_CONFIG_VALUE);
    const uint32_t table =
        record.id == MISSION_MSG_CONFIG_VALUE ? MISSION_NAMED_CONFIG : MISSION_NAMED_NUMBERS;
    MissionCliNamedValue* const node = IFindOrAddNamed(IFeats(), table, record.name);
    if (!node)
        MSG_HANDLER_REFUSE(message, "named values within their limit");
    node->value = record.value;
    return true;
}

bool IMissionCliOnNamedText(const void* message, void*) {
    const MissionMsgNamedText& record = MsgRecord<MissionMsgNamedText>(message, MISSION_MSG_NAMED_TEXT);
    MissionCliNamedValue* const node = IFindOrAddNamed(IFeats(), MISSION_NAMED_TEXTS, record.name);
    if (!node)
        MSG_HANDLER_REFUSE(message, "named values within their limit");
    StrCopy(node->text, record.text, MISSION_NAMED_TEXT_CHARS);
    return true;
}

uint32_t MissionCliGetConfigValue(const char name[], uint32_t defaultValue) {
    ASSERT(name);
    const MissionCliNamedValue* const node = IFindNamed(*IFeats(), MISSION_NAMED_CONFIG, name);
    return node ? node->value : defaultValue;
}

// The collected text ------------------------------------------------------------

bool IMissionCliOnTextAppend(const void* message, void*) {
    const MissionMsgText& record = MsgRecord<MissionMsgText>(message, MISSION_MSG_TEXT_APPEND);
    TArray<char16_t>& text = IFeats()->text;
    const uint32_t length = StrLen(record.text);
    // Room stays for the terminator the showing message adds.
    if (text.Count() + length >= MISSION_COLLECTED_TEXT_CHARS)
        MSG_HANDLER_REFUSE(message, "the collected text within its limit");
    text.AddRange(record.text, length);
    return true;
}

bool IMissionCliOnTextShow(const void* message, void*) {
    const uint32_t success = MsgRecord<MissionMsgValue>(message, MISSION_MSG_TEXT_SHOW).value;
    IShowCollectedText([success](const char16_t text[]) {
        const MissionUiScreenNotice notice = {text, nullptr, 0, -1.0f, success ? NOTICE_GREEN : NOTICE_RED};
        FrameBroadcast(UI_MSG_SCREEN_NOTICE, &notice, nullptr);
    });
    return true;
}

bool IMissionCliOnTextView(const void* message, void*) {
    MsgRecord<MissionMsgEmpty>(message, MISSION_MSG_TEXT_VIEW);
    IShowCollectedText([](const char16_t text[]) {
        const MissionUiText shown = {text};
        FrameBroadcast(UI_MSG_MISSION_TEXT, &shown, nullptr);
    });
    return true;
}
