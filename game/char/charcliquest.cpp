// The quest log: the quests the server gives the player on this map, their
// descriptions and markers, the quest shown as current, and the done bits of
// the account's quests. The server fills it; the quest log window, the
// compass and the world map read it.
//
// The log is per map: the reset empties it and the active quest, while the
// done bits stay with the account. A quest lives from message 72 or 79 until
// 81 or 73 removes it; bit 0 of its flags, once its descriptions came, stays
// with it, so that the flag keeps saying what the record holds.
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"

#include "engine/frame/frtree.h"
#include "net/msg/msg.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <cmath>

namespace {

constexpr CharCliQuestMarker kNoMarker = {INFINITY, INFINITY, 0, 0};

uint32_t ILowerBound(const CharCliContext* context, uint32_t quest) {
    return ICharCliLowerBound(context->challengeSortArray, &CharCliQuest::quest, quest);
}

// An empty text is kept as none; a reader takes both as "".
char16_t* ITextDup(const char16_t text[]) {
    if (!text[0])
        return nullptr;
    const size_t bytes = (StrLen(text) + 1) * sizeof(char16_t);
    return static_cast<char16_t*>(MemDup(text, bytes, 0, __FILE__, __LINE__));
}

void ITextSet(char16_t** slot, const char16_t text[]) {
    MemFree(*slot);
    *slot = ITextDup(text);
}

const char16_t* ITextRead(const char16_t* text) {
    return text && text[0] ? text : u"";
}

void IFreeTexts(CharCliQuest* record) {
    MemFree(record->name);
    MemFree(record->text2);
    MemFree(record->text3);
    MemFree(record->description);
    MemFree(record->description2);
}

// A new quest comes without flags, texts or marker.
CharCliQuest* IFindOrInsert(CharCliContext* context, uint32_t quest, bool* inserted) {
    const uint32_t index = ILowerBound(context, quest);
    *inserted =
        index == context->challengeSortArray.Count() || context->challengeSortArray[index].quest != quest;
    if (*inserted) {
        const CharCliQuest record = {
            quest, 0, nullptr, nullptr, nullptr, 0, kNoMarker, CHAR_QUEST_MAP_NONE, nullptr, nullptr};
        context->challengeSortArray.Insert(record, index);
    }
    return &context->challengeSortArray[index];
}

void ISetTexts(CharCliQuest* record, const char16_t name[], const char16_t text2[], const char16_t text3[],
               uint32_t value) {
    ITextSet(&record->name, name);
    ITextSet(&record->text2, text2);
    ITextSet(&record->text3, text3);
    record->value = value;
}

void IBroadcast(uint32_t msgId, const CharCliQuest& record, uint32_t flags) {
    const CharCliQuestNotice notice = {record.quest, record.marker, record.map, flags};
    FrameBroadcast(msgId, &notice, nullptr);
}

// Frames that show the log drop the quest whether or not the client held it.
void IRemove(CharCliContext* context, uint32_t quest) {
    const uint32_t index = ILowerBound(context, quest);
    if (index < context->challengeSortArray.Count() && context->challengeSortArray[index].quest == quest) {
        IFreeTexts(&context->challengeSortArray[index]);
        context->challengeSortArray.RemoveAt(index);
        if (context->activeQuest == quest)
            context->activeQuest = 0;
    }
    const uint32_t payload[] = {quest};
    FrameBroadcast(UI_MSG_QUEST_REMOVED, payload, nullptr);
}

// The records that create a quest, or set a done bit, name one below the
// limit: the log and the bits grow with the ids.
bool IOnQuestAdd(const void* message, void*) {
    const CharMsgQuestAdd& r = MsgRecord<CharMsgQuestAdd>(message, CHAR_MSG_QUEST_ADD);
    if (r.quest >= CHAR_QUEST_ID_LIMIT)
        MSG_HANDLER_REFUSE(message, "quest < CHAR_QUEST_ID_LIMIT");
    CharCliContext* const context = ICharCliGetContext();
    bool inserted = false;
    CharCliQuest* const record = IFindOrInsert(context, r.quest, &inserted);
    // A quest the log holds keeps its flags: the server's go to the frames.
    if (inserted)
        record->flags = r.flags;
    ISetTexts(record, r.name, r.text2, r.text3, r.value);
    record->marker = {r.x, r.y, r.plane, 0};
    record->map = r.map;
    context->activeQuest = r.quest;
    IBroadcast(UI_MSG_QUEST_ADDED, *record, r.flags);
    return true;
}

bool IOnQuestUpdate(const void* message, void*) {
    const CharMsgQuestUpdate& r = MsgRecord<CharMsgQuestUpdate>(message, CHAR_MSG_QUEST_UPDATE);
    if (r.flags & CHAR_CHALLENGE_FLAG_DESC_FILLED)
        MSG_HANDLER_REFUSE(message, "!(flags & CHAR_CHALLENGE_FLAG_DESC_FILLED)");
    if (r.quest >= CHAR_QUEST_ID_LIMIT)
        MSG_HANDLER_REFUSE(message, "quest < CHAR_QUEST_ID_LIMIT");
    bool inserted = false;
    CharCliQuest* const record = IFindOrInsert(ICharCliGetContext(), r.quest, &inserted);
    record->flags = r.flags | (record->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED);
    ISetTexts(record, r.name, r.text2, r.text3, r.value);
    record->marker = kNoMarker;
    record->map = CHAR_QUEST_MAP_NONE;
    IBroadcast(UI_MSG_QUEST_ADDED, *record, record->flags);
    return true;
}

bool IOnQuestDesc(const void* message, void*) {
    const CharMsgQuestDesc& r = MsgRecord<CharMsgQuestDesc>(message, CHAR_MSG_QUEST_DESC);
    CharCliQuest* const ptr = ICharCliQuestFind(ICharCliGetContext(), r.quest);
    if (!ptr)
        MSG_HANDLER_REFUSE(message, "ptr");
    ptr->flags |= CHAR_CHALLENGE_FLAG_DESC_FILLED;
    ITextSet(&ptr->description, r.description);
    ITextSet(&ptr->description2, r.description2);
    ICharCliQuestBroadcast(UI_MSG_QUEST_DESC_FILLED, *ptr);
    return true;
}

// The second description alone, for a quest whose descriptions came.
bool IOnQuestDesc2(const void* message, void*) {
    const CharMsgQuestDesc2& r = MsgRecord<CharMsgQuestDesc2>(message, CHAR_MSG_QUEST_DESC_2);
    CharCliQuest* const ptr = ICharCliQuestFind(ICharCliGetContext(), r.quest);
    if (!ptr)
        MSG_HANDLER_REFUSE(message, "ptr");
    if (!(ptr->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return true;
    ITextSet(&ptr->description2, r.description2);
    ICharCliQuestBroadcast(UI_MSG_QUEST_DESC_FILLED, *ptr);
    return true;
}

// The quest of a marker message, its marker moved; null when unknown.
CharCliQuest* IMoveMarker(const CharMsgQuestMarker& r) {
    CharCliQuest* const ptr = ICharCliQuestFind(ICharCliGetContext(), r.quest);
    if (ptr) {
        ptr->marker = {r.x, r.y, r.plane, 0};
        ptr->map = r.map;
    }
    return ptr;
}

bool IOnQuestMarkerSet(const void* message, void*) {
    const CharMsgQuestMarker& r = MsgRecord<CharMsgQuestMarker>(message, CHAR_MSG_QUEST_MARKER_SET);
    CharCliQuest* const ptr = IMoveMarker(r);
    if (!ptr)
        MSG_HANDLER_REFUSE(message, "ptr");
    ptr->flags |= CHAR_CHALLENGE_FLAG_MARKER;
    ICharCliQuestBroadcast(UI_MSG_QUEST_MARKER_SET, *ptr);
    return true;
}

// Any quest's marker follows the server; the frames hear of the active
// quest's only, the one the compass shows.
bool IOnQuestMarkerMove(const void* message, void*) {
    const CharMsgQuestMarker& r = MsgRecord<CharMsgQuestMarker>(message, CHAR_MSG_QUEST_MARKER_MOVE);
    const CharCliQuest* const ptr = IMoveMarker(r);
    if (!ptr)
        MSG_HANDLER_REFUSE(message, "ptr");
    if (ICharCliGetContext()->activeQuest == r.quest)
        ICharCliQuestBroadcast(UI_MSG_QUEST_MARKER_MOVED, *ptr);
    return true;
}

bool IOnQuestMarkerChange(const void* message, void*) {
    const CharMsgQuestMarker& r = MsgRecord<CharMsgQuestMarker>(message, CHAR_MSG_QUEST_MARKER_CHANGE);
    const CharCliQuest* const ptr = IMoveMarker(r);
    if (!ptr)
        MSG_HANDLER_REFUSE(message, "ptr");
    ICharCliGetContext()->activeQuest = r.quest;
    ICharCliQuestBroadcast(UI_MSG_QUEST_MARKER_CHANGED, *ptr);
    return true;
}

bool IOnQuestRemove(const void* message, void*) {
    IRemove(ICharCliGetContext(), MsgRecord<CharMsgValue>(message, CHAR_MSG_QUEST_REMOVE).value);
    return true;
}

bool IOnQuestDone(const void* message, void*) {
    const CharMsgValue& record = MsgRecord<CharMsgValue>(message, CHAR_MSG_QUEST_DONE);
    if (record.value >= CHAR_QUEST_ID_LIMIT)
        MSG_HANDLER_REFUSE(message, "quest < CHAR_QUEST_ID_LIMIT");
    CharCliContext* const context = ICharCliGetContext();
    context->questDoneBits.SetBit(record.value);
    IRemove(context, record.value);
    return true;
}

bool IOnQuestDoneBits(const void* message, void*) {
    const CharMsgQuestDoneBits& record = MsgRecord<CharMsgQuestDoneBits>(message, CHAR_MSG_QUEST_DONE_BITS);
    ASSERT(record.count <= CHAR_QUEST_DONE_WORDS_MAX); // the decoder holds the count to its maximum
    // The bit array trims the trailing zero words.
    ICharCliGetContext()->questDoneBits.SetData(record.words, record.count * sizeof(uint32_t));
    return true;
}

// Nothing of it is kept: the frames get it as one entry, or none for three
// zeros.
bool IOnQuestRelay(const void* message, void*) {
    const CharMsgQuestRelay& r = MsgRecord<CharMsgQuestRelay>(message, CHAR_MSG_QUEST_RELAY);
    const CharCliQuestEntry entry = {CHAR_QUEST_ENTRY_KIND, r.a, r.c, r.b};
    const bool none = !r.a && !r.b && !r.c;
    const CharCliQuestEntries entries = {0, none ? 0u : 1u, none ? nullptr : &entry};
    FrameBroadcast(UI_MSG_QUEST_ENTRIES, &entries, nullptr);
    return true;
}

constexpr MsgField I16 = MSG_FIELD_INT16;
constexpr MsgField I32 = MSG_FIELD_INT32;
constexpr MsgField TEXT = MsgFieldWstr(CHAR_QUEST_TEXT_CHARS);
constexpr MsgField DESC = MsgFieldWstr(CHAR_QUEST_DESC_CHARS);
const MsgField kQuestAdd[] = {CHAR_MSG_QUEST_ADD, I32, MSG_FIELD_POINT, I16, I16, I32, TEXT, TEXT, TEXT, I16};
const MsgField kQuestDone[] = {CHAR_MSG_QUEST_DONE, I32};
const MsgField kQuestDoneBits[] = {CHAR_MSG_QUEST_DONE_BITS, MsgFieldCount16(CHAR_QUEST_DONE_WORDS_MAX),
                                   MsgFieldArray(2, CHAR_QUEST_DONE_WORDS_MAX)};
const MsgField kQuestDesc[] = {CHAR_MSG_QUEST_DESC, I32, DESC, DESC};
const MsgField kQuestMarkerSet[] = {CHAR_MSG_QUEST_MARKER_SET, I32, MSG_FIELD_POINT, I16, I16};
const MsgField kQuestRelay[] = {CHAR_MSG_QUEST_RELAY, I32, I32, I32};
const MsgField kQuestUpdate[] = {CHAR_MSG_QUEST_UPDATE, I32, I32, TEXT, TEXT, TEXT, I16};
const MsgField kQuestMarkerMove[] = {CHAR_MSG_QUEST_MARKER_MOVE, I32, MSG_FIELD_POINT, I16, I16};
const MsgField kQuestRemove[] = {CHAR_MSG_QUEST_REMOVE, I32};
const MsgField kQuestMarkerChange[] = {CHAR_MSG_QUEST_MARKER_CHANGE, I32, MSG_FIELD_POINT, I16, I16};
const MsgField kQuestDesc2[] = {CHAR_MSG_QUEST_DESC_2, I32, DESC};

const MsgRecvEntry kRecv[] = {
    MsgRecv(kQuestAdd, IOnQuestAdd),
    MsgRecv(kQuestDone, IOnQuestDone),
    MsgRecv(kQuestDoneBits, IOnQuestDoneBits),
    MsgRecv(kQuestDesc, IOnQuestDesc),
    MsgRecv(kQuestMarkerSet, IOnQuestMarkerSet),
    MsgRecv(kQuestRelay, IOnQuestRelay),
    MsgRecv(kQuestUpdate, IOnQuestUpdate),
    MsgRecv(kQuestMarkerMove, IOnQuestMarkerMove),
    MsgRecv(kQuestRemove, IOnQuestRemove),
    MsgRecv(kQuestMarkerChange, IOnQuestMarkerChange),
    MsgRecv(kQuestDesc2, IOnQuestDesc2),
};
static_assert(arrsize(kRecv) == CHAR_RECV_QUEST_MSGS, "one handler for every quest message");

// The module's send table goes with its main receive table.
[[maybe_unused]] const bool s_questsRegistered = [] {
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, nullptr, 0, kRecv, arrsize(kRecv));
    return true;
}();

} // namespace

CharCliQuest* ICharCliQuestFind(CharCliContext* context, uint32_t quest) {
    const uint32_t index = ILowerBound(context, quest);
    if (index < context->challengeSortArray.Count() && context->challengeSortArray[index].quest == quest)
        return &context->challengeSortArray[index];
    return nullptr;
}

void ICharCliQuestBroadcast(uint32_t msgId, const CharCliQuest& record) {
    IBroadcast(msgId, record, record.flags);
}

void ICharCliQuestsClear(CharCliContext* context) {
    for (CharCliQuest& record : context->challengeSortArray)
        IFreeTexts(&record);
    context->challengeSortArray.Clear();
}

bool CharCliIsQuestDone(uint32_t quest) {
    return ICharCliGetContext()->questDoneBits.BitTest(quest);
}

uint32_t CharCliGetQuestDoneWordCount() {
    return ICharCliGetContext()->questDoneBits.WordCount();
}

const CBitArray& CharCliGetQuestDoneBits() {
    return ICharCliGetContext()->questDoneBits;
}

uint32_t CharCliQuestEnum(uint32_t* cursor) {
    ASSERT(cursor);
    const CharCliContext* const context = ICharCliGetContext();
    return *cursor < context->challengeSortArray.Count() ? context->challengeSortArray[(*cursor)++].quest
                                                         : CHAR_QUEST_NONE;
}

void CharCliQuestGetText(uint32_t quest, CharCliQuestText* out) {
    ASSERT(out);
    const CharCliQuest* const ptr = ICharCliQuestFind(ICharCliGetContext(), quest);
    ASSERT(ptr);
    *out = {ITextRead(ptr->name), ITextRead(ptr->text2), ptr->flags};
}

bool CharCliQuestGetMissionInfo(uint32_t quest, CharCliQuestMissionInfo* out) {
    ASSERT(out);
    const CharCliQuest* const ptr = ICharCliQuestFind(ICharCliGetContext(), quest);
    ASSERT(ptr);
    if (!(ptr->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return false;
    *out = {ITextRead(ptr->description), ITextRead(ptr->description2), ITextRead(ptr->text3), ptr->value};
    return true;
}

bool CharCliQuestGetActive(uint32_t* quest, CharCliQuestMarker* marker, uint32_t* map) {
    CharCliContext* const context = ICharCliGetContext();
    const CharCliQuest* const record = ICharCliQuestFind(context, context->activeQuest);
    if (quest)
        *quest = record ? record->quest : 0;
    if (marker)
        *marker = record ? record->marker : kNoMarker;
    if (map)
        *map = record ? record->map : CHAR_QUEST_MAP_NONE;
    return record != nullptr;
}
