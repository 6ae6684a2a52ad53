// The lists the server fills over several messages and delivers in one
// broadcast, the text and value lists, the mission entries, the map state
// bits and markers, the minimap drawings, the NPC dialogs and the notices the
// client only relays.
//
// Every list holds at most its maximum (charcli.h): a piece that would pass
// it is refused, and so is a marker id beyond its limit, a delivery of two
// lists of different counts, a dialog text without its first value and a
// hint id of the client's own range. A lookup the protocol allows to miss
// (a marker not set, an unknown mission entry) changes nothing.
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"

#include "engine/frame/frtree.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <bit>
#include <cstring>

namespace {

// The dialog belongs to the process: one interactive context shows dialogs.
AgentId s_dialogAgent;
// IOnDialogStart sets this to 1 and IHead clears it, so of the dialog broadcasts that follow a
// start, the first carries 1 and the later ones 0.
uint32_t s_newDialog;

// The kind IOnDialogPairs broadcasts; for another kind it just empties list 0.
constexpr uint32_t DIALOG_KIND_PAIRS = 10;
// This kind and the next are the two IOnDialogTriple sends on; they differ in how many of the
// message's values go out.
constexpr uint32_t DIALOG_KIND_TRIPLE = 12;
constexpr uint32_t DIALOG_KIND_PAIR = 13;
constexpr uint32_t TRANSACTION_VALUES_KIND = 15;
constexpr uint32_t NOTICE_ENTRY_KIND = 4;
// A bit of a mission entry's value. It is ORed in, so the bits the server sent with the entry
// stay: a value of 1 becomes 3.
constexpr uint32_t MISSION_ENTRY_DONE = 2;
constexpr uint32_t HERO_OFFER_LEVEL = 20;
constexpr uint32_t HERO_OFFER_FLAG = 2;

// An owned copy of a text the decoder left terminated.
char16_t* ICopyText(const char16_t text[]) {
    // The size is in bytes and takes in the terminator: a text of 3 characters needs (3 + 1) * 2 =
    // 8 bytes. The caller owns the result and gives it back with MemFree.
    const size_t bytes = (StrLen(text) + 1) * sizeof(char16_t);
    return static_cast<char16_t*>(MemDup(text, bytes, 0, __FILE__, __LINE__));
}

// The payload is mostly a temporary that dies at the end of the calling statement, and its
// pointers lead into lists, messages or locals of the handler. Its address therefore holds for the
// duration of the call, and a receiver that needs the data later has to copy it.
template <class T>
void IBroadcast(uint32_t msgId, const T& payload) {
    FrameBroadcast(msgId, &payload, nullptr);
}

// Receivers get a bare pointer to the first word and no count, so the number and order of the
// words belong to the contract of each message id. Changing a list at a call site means changing
// its receivers too.
void IBroadcastWords(uint32_t msgId, std::initializer_list<uint32_t> words) {
    FrameBroadcast(msgId, words.begin(), nullptr);
}

// Collected lists -----------------------------------------------------------------------------------

const char* IAppend(TArray<uint32_t>* list, uint32_t count, const uint32_t values[]) {
    // The sum is taken in 64 bits so that it cannot wrap past the limit. The test covers the whole
    // piece: either all its values go in or none, and a piece that fills the list exactly is still
    // accepted. The result is null on success or the text of the broken condition, which
    // MsgHandlerResult turns into the handler's answer.
    if ((uint64_t)list->Count() + count > CHAR_COLLECTED_VALUES_MAX)
        return "accumIntList.Count() <= CHAR_COLLECTED_VALUES_MAX";
    list->AddRange(values, count);
    return nullptr;
}

// Gives the context's own list, not a copy, so what is appended or shrunk through it is there for
// the next message. The index is 0 or 1.
TArray<uint32_t>& IList(uint32_t index) {
    return ICharCliGetContext()->accumIntList[index];
}

// N selects the record layout and so must equal the count in the field table of the same id: 8 for
// kCollect8, 4 for kCollect4Into1. With another N the record type would not match what the decoder
// wrote.
template <uint32_t N>
bool ICollect(const void* message, uint32_t id, uint32_t list) {
    const CharMsgCounted<N>& r = MsgRecord<CharMsgCounted<N>>(message, id);
    ASSERT(r.count <= N); // the decoder holds the count to its maximum
    return MsgHandlerResult(message, IAppend(&IList(list), r.count, r.values));
}

// 131 and 214 collect into list 0, 215 and 248 into list 1, each pair with
// its own most.
bool IOnCollectList0(const void* message, void*) {
    // The first word of a message is its id. Two messages with records of different size share
    // this handler, so the id has to be read before the record type can be chosen.
    const uint32_t id = *static_cast<const uint32_t*>(message);
    return id == CHAR_MSG_COLLECT_8 ? ICollect<8>(message, id, 0)
                                    : ICollect<16>(message, CHAR_MSG_COLLECT_16, 0);
}

bool IOnCollectList1(const void* message, void*) {
    // As for list 0, the id decides the record size; the list is 1 for both messages.
    const uint32_t id = *static_cast<const uint32_t*>(message);
    return id == CHAR_MSG_COLLECT_1_4 ? ICollect<4>(message, id, 1)
                                      : ICollect<16>(message, CHAR_MSG_COLLECT_1_16, 1);
}

bool IOnCollectInto(const void* message, void*) {
    const CharMsgCollectInto& r = MsgRecord<CharMsgCollectInto>(message, CHAR_MSG_COLLECT_INTO);
    ASSERT(r.count <= arrsize(r.values));
    // The message names its target by number: 2 means list 1, and any other value means list 0.
    return MsgHandlerResult(message, IAppend(&IList(r.list == 2 ? 1 : 0), r.count, r.values));
}

// The lists keep their storage for the next pieces.
void IEmptyLists() {
    IList(0).Shrink(0);
    IList(1).Shrink(0);
}

bool IOnDeliverList(const void* message, void*) {
    const CharMsgValue& r = MsgRecord<CharMsgValue>(message, CHAR_MSG_DELIVER_LIST);
    const TArray<uint32_t>& list = IList(0);
    // The broadcast lends the list's own storage to the receivers, so the list may be emptied only
    // afterwards. Shrinking first would send a count of 0.
    IBroadcast(UI_MSG_COLLECTED_LIST, CharCliListDelivery{r.value, list.Count(), list.Data()});
    IList(0).Shrink(0);
    return true;
}

bool IOnDeliverLists(const void* message, void*) {
    const CharMsgValue& r = MsgRecord<CharMsgValue>(message, CHAR_MSG_DELIVER_LISTS);
    // The receivers get one count for two parallel arrays, so lists of 5 and 4 values would have
    // them read past the end of the shorter one. The check stands before the broadcast and before
    // the emptying.
    if (IList(0).Count() != IList(1).Count())
        MSG_HANDLER_REFUSE(message, "context->accumIntList[0].Count() == context->accumIntList[1].Count()");
    IBroadcast(UI_MSG_COLLECTED_LISTS,
               CharCliListsDelivery{r.value, IList(0).Count(), IList(0).Data(), IList(1).Data()});
    IEmptyLists();
    return true;
}

// Sends list 1 ahead of list 0. Each list travels with its own count, so the two may differ in
// length here.
bool IOnDeliverSwapped(const void* message, void*) {
    MsgRecord<CharMsgEmpty>(message, CHAR_MSG_DELIVER_SWAPPED);
    IBroadcast(UI_MSG_COLLECTED_SWAPPED,
               CharCliListsSwapped{IList(1).Count(), IList(1).Data(), IList(0).Count(), IList(0).Data()});
    IEmptyLists();
    return true;
}

bool IOnDeliverBoth(const void* message, void*) {
    const CharMsgValue& r = MsgRecord<CharMsgValue>(message, CHAR_MSG_DELIVER_BOTH);
    // Unlike IOnDeliverLists this passes two separate counts and therefore does not ask the lists
    // to be equally long.
    IBroadcast(UI_MSG_COLLECTED_BOTH, CharCliListsBoth{r.value, IList(0).Count(), IList(0).Data(),
                                                       IList(1).Count(), IList(1).Data()});
    IEmptyLists();
    return true;
}

bool IOnEventListAdd(const void* message, void*) {
    const CharMsgValues4& r = MsgRecord<CharMsgValues4>(message, CHAR_MSG_EVENT_LIST_ADD);
    TArray<CharCliEventEntry>& list = ICharCliGetContext()->eventList;
    // The limit is tested before the add, so the list can reach CHAR_EVENT_LIST_MAX entries but
    // not pass it. The entries wait here until IOnEventListDeliver sends them all.
    if (list.Count() >= CHAR_EVENT_LIST_MAX)
        MSG_HANDLER_REFUSE(message, "eventList.Count() < CHAR_EVENT_LIST_MAX");
    // The four message values fill the entry in order, and the empty braces zero its last member.
    list.Add(CharCliEventEntry{r.value[0], r.value[1], r.value[2], r.value[3], {}});
    return true;
}

bool IOnEventListDeliver(const void* message, void*) {
    const CharMsgValueText<CHAR_LIST_TEXT_CHARS>& r =
        MsgRecord<CharMsgValueText<CHAR_LIST_TEXT_CHARS>>(message, CHAR_MSG_EVENT_LIST_DELIVER);
    TArray<CharCliEventEntry>& list = ICharCliGetContext()->eventList;
    // The text and the value come with this closing message, the entries from the earlier ones.
    // With no entries collected the broadcast still goes out, with a count of 0.
    IBroadcast(UI_MSG_EVENT_LIST, CharCliEventDelivery{r.text, list.Count(), list.Data(), r.value});
    list.Clear();
    return true;
}

// Text list and mission entries --------------------------------------------------------------------

void ITextListClear(CharCliContext* context) {
    // The texts are separate allocations made by ICopyText, and the records hold the pointers to
    // them. They must be freed before Clear drops the records.
    for (CharCliTextRec& pair : context->textList)
        MemFree(pair.text);
    context->textList.Clear();
}

bool IOnTextListAdd(const void* message, void*) {
    const CharMsgTextValue& r = MsgRecord<CharMsgTextValue>(message, CHAR_MSG_TEXT_LIST_ADD);
    CharCliContext* const context = ICharCliGetContext();
    if (context->textList.Count() >= CHAR_TEXT_LIST_MAX)
        MSG_HANDLER_REFUSE(message, "textList.Count() < CHAR_TEXT_LIST_MAX");
    // The list keeps its own copy because the text in the message belongs to the message. The
    // broadcast below can use the message's text directly, since it is finished before the handler
    // returns.
    context->textList.Add(CharCliTextRec{r.value, ICopyText(r.text)});
    IBroadcast(UI_MSG_TEXT_LIST_ADDED, CharCliTextAdded{r.text, r.value});
    return true;
}

bool IOnTextListClear(const void* message, void*) {
    MsgRecord<CharMsgEmpty>(message, CHAR_MSG_TEXT_LIST_CLEAR);
    // The list is emptied before the broadcast, so a receiver that calls CharCliEnumTextList in
    // answer finds nothing left.
    ITextListClear(ICharCliGetContext());
    FrameBroadcast(UI_MSG_TEXT_LIST_CLEARED, nullptr, nullptr);
    return true;
}

// Relies on missionEntries being sorted by id, which IOnMissionEntryAdd keeps up. The lower bound
// is the first entry not less than the id, so it still has to be compared: with ids 3, 7 and 9, a
// search for 7 stops at index 1 and matches, 8 stops at index 2 where 9 differs, and 10 gives
// index 3, the count. The pointer leads into the array and may go stale when an entry is inserted.
CharCliMissionRec* IMissionEntryFind(CharCliContext* context, uint32_t id) {
    TArray<CharCliMissionRec>& entries = context->missionEntries;
    const uint32_t at = ICharCliLowerBound(entries, &CharCliMissionRec::id, id);
    return at < entries.Count() && entries[at].id == id ? &entries[at] : nullptr;
}

bool IOnMissionEntryAdd(const void* message, void*) {
    const CharMsgMissionEntryAdd& r = MsgRecord<CharMsgMissionEntryAdd>(message, CHAR_MSG_MISSION_ENTRY_ADD);
    CharCliContext* const context = ICharCliGetContext();
    TArray<CharCliMissionRec>& entries = context->missionEntries;
    const uint32_t at = ICharCliLowerBound(entries, &CharCliMissionRec::id, r.entry);
    // An id already present keeps its first text and value, and no broadcast is sent. The test
    // comes before the limit, so a repeated id is accepted even when the list is full.
    if (at < entries.Count() && entries[at].id == r.entry)
        return true;
    if (entries.Count() >= CHAR_MISSION_ENTRIES_MAX)
        MSG_HANDLER_REFUSE(message, "missionEntries.Count() < CHAR_MISSION_ENTRIES_MAX");
    // Inserting at the lower bound keeps the ids ascending, which the search in IMissionEntryFind
    // depends on. With ids 3 and 9, a new 7 goes in at index 1.
    entries.Insert(CharCliMissionRec{r.entry, ICopyText(r.text), r.value}, at);
    IBroadcast(UI_MSG_MISSION_ENTRY_ADDED, CharCliMissionEntryAdded{r.entry, r.text, r.value});
    return true;
}

bool IOnMissionEntryDone(const void* message, void*) {
    const CharMsgValue& r = MsgRecord<CharMsgValue>(message, CHAR_MSG_MISSION_ENTRY_DONE);
    CharCliMissionRec* const entry = IMissionEntryFind(ICharCliGetContext(), r.value);
    if (!entry)
        return true;
    // The entry stays in the list with its text. A second message for the same entry changes
    // nothing more but is broadcast again.
    entry->value |= MISSION_ENTRY_DONE;
    IBroadcastWords(UI_MSG_MISSION_ENTRY_DONE, {r.value});
    return true;
}

bool IOnMissionEntryText(const void* message, void*) {
    const CharMsgValueText<CHAR_LIST_TEXT_CHARS>& r =
        MsgRecord<CharMsgValueText<CHAR_LIST_TEXT_CHARS>>(message, CHAR_MSG_MISSION_ENTRY_TEXT);
    CharCliMissionRec* const entry = IMissionEntryFind(ICharCliGetContext(), r.value);
    if (!entry)
        return true;
    // The entry owns its text, so the old copy is released before the pointer is replaced.
    // Pointers handed out earlier by CharCliMissionEntryGet end here.
    MemFree(entry->text);
    entry->text = ICopyText(r.text);
    // The broadcast carries just the id; a receiver fetches the new text with
    // CharCliMissionEntryGet, which works because the entry is already updated.
    IBroadcastWords(UI_MSG_MISSION_ENTRY_TEXT, {r.value});
    return true;
}

// Drops the text list and the mission entries and resets the controlled position before it tells
// the frames, so that receivers see the state after the reset. The collected lists, the event list
// and the value list are left as they are.
bool IOnPlayerReset(const void* message, void*) {
    MsgRecord<CharMsgEmpty>(message, CHAR_MSG_PLAYER_RESET);
    CharCliContext* const context = ICharCliGetContext();
    ITextListClear(context);
    ICharCliMissionEntriesClear(context);
    ICharCliResetControlledPosition(context);
    FrameBroadcast(UI_MSG_PLAYER_CHAR_RESET, nullptr, nullptr);
    return true;
}

// Value list -----------------------------------------------------------------------------------------

bool IOnValueListSet(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_VALUE_LIST_SET);
    TArray<CharCliValuePair>& list = ICharCliGetContext()->valueList;
    if (list.Count() >= CHAR_VALUE_LIST_MAX)
        MSG_HANDLER_REFUSE(message, "valueList.Count() < CHAR_VALUE_LIST_MAX");
    for (CharCliValuePair& pair : list) {
        if (pair.key == r.agent)
            pair.value = r.value;
    }
    list.Add(CharCliValuePair{r.agent, r.value});
    IBroadcastWords(UI_MSG_VALUE_LIST_SET, {r.agent, r.value});
    return true;
}

bool IOnPromotionWarning(const void* message, void*) {
    MsgRecord<CharMsgEmpty>(message, CHAR_MSG_PROMOTION_WARNING);
    IBroadcastWords(UI_MSG_PROMOTION_WARNING, {0, 0, 1});
    return true;
}

// Map state bits and markers -----------------------------------------------------------------------

bool IOnMapState(const void* message, void*) {
    const CharMsgMapState& r = MsgRecord<CharMsgMapState>(message, CHAR_MSG_MAP_STATE);
    CharCliContext* const context = ICharCliGetContext();
    // The order here is the order of the five arrays in the message: the B pair, the A pair, then
    // C. Changing it would put the bits into the wrong arrays without any error.
    CBitArray* const arrays[CHAR_MAP_STATE_ARRAYS] = {&context->mapBitsB1, &context->mapBitsB2,
                                                      &context->mapBitsA1, &context->mapBitsA2,
                                                      &context->mapBitsC};
    for (uint32_t i = 0; i < CHAR_MAP_STATE_ARRAYS; ++i) {
        ASSERT(r.arrays[i].count <= CHAR_MAP_STATE_WORDS); // the decoder holds the counts
        // SetData takes bytes while the message counts words, so 3 words become 12 bytes.
        arrays[i]->SetData(r.arrays[i].words, r.arrays[i].count * sizeof(uint32_t));
    }
    FrameBroadcast(UI_MSG_MAP_STATE_CHANGED, nullptr, nullptr);
    return true;
}

// Changes the state of a single map, where IOnMapState replaces the arrays as a whole.
bool IOnMapStateOne(const void* message, void*) {
    const CharMsgValues2& r = MsgRecord<CharMsgValues2>(message, CHAR_MSG_MAP_STATE_ONE);
    CharCliContext* const context = ICharCliGetContext();
    const uint32_t map = r.value[0];
    const uint32_t flags = r.value[1];
    // Bit 2 of the flags chooses the A or B pair, bit 0 goes into the first array of the pair and
    // bit 1 into the second. Flags 5 set the map in mapBitsA1 and clear it in mapBitsA2, flags 6
    // do the reverse, and flags 1 set it in mapBitsB1 and clear it in mapBitsB2.
    const bool pairA = flags & 4;
    // One bit of each array: the bit arrays drop the zero words it leaves.
    (pairA ? context->mapBitsA1 : context->mapBitsB1).SetBits(map, 1, flags & 1);
    (pairA ? context->mapBitsA2 : context->mapBitsB2).SetBits(map, 1, (flags >> 1) & 1);
    FrameBroadcast(UI_MSG_MAP_STATE_CHANGED, nullptr, nullptr);
    return true;
}

bool IOnMapStateC(const void* message, void*) {
    const CharMsgValues2& r = MsgRecord<CharMsgValues2>(message, CHAR_MSG_MAP_STATE_C);
    // This message can only set the bit; clearing it takes a new IOnMapState. The second value is
    // not stored, just passed on in the broadcast.
    ICharCliGetContext()->mapBitsC.SetBit(r.value[0]);
    IBroadcastWords(UI_MSG_MAP_STATE_C_SET, {r.value[0], r.value[1]});
    return true;
}

// The marker id travels as the pointer value itself. Receivers have to cast the pointer back to a
// number and must not read through it, unlike the word broadcasts, where the pointer leads to the
// data.
void IMarkerChanged(uint32_t marker) {
    FrameBroadcast(UI_MSG_MAP_MARKER_CHANGED, (const void*)(uintptr_t)marker, nullptr);
}

bool IOnMarkerSet(const void* message, void*) {
    const CharMsgMarkerSet& r = MsgRecord<CharMsgMarkerSet>(message, CHAR_MSG_MARKER_SET);
    // The id is also the index into mapMarkers, so this limit bounds how far one message can make
    // the array grow.
    if (r.marker >= CHAR_MARKER_ID_LIMIT)
        MSG_HANDLER_REFUSE(message, "marker < CHAR_MARKER_ID_LIMIT");
    TArray<CharCliMapMarker>& markers = ICharCliGetContext()->mapMarkers;
    const uint32_t count = markers.Count();
    if (r.marker >= count) {
        // Ids may arrive in any order, so the array can grow over a gap. With 3 slots and marker 7
        // it grows to 8, and slots 3 to 7 are zeroed. The zeros matter: a marker field of 0 is
        // what tells an unset slot from a set one, and the text pointer must not hold garbage when
        // it is freed below.
        markers.SetCount(r.marker + 1);
        markers.Zero(count, r.marker + 1 - count);
    }
    CharCliMapMarker& record = markers[r.marker];
    // Setting a marker again replaces the whole record, so the text it owned is released before
    // the new copy overwrites the pointer.
    MemFree(record.text);
    record = {r.marker, r.x, r.y, r.plane, 0, r.a, r.b, r.c, 0, ICopyText(r.text)};
    IMarkerChanged(r.marker);
    return true;
}

// The marker's record when it is set; slot 0 never is.
CharCliMapMarker* IMarkerFind(uint32_t marker) {
    TArray<CharCliMapMarker>& markers = ICharCliGetContext()->mapMarkers;
    // Id 0 needs its own test, because an unset slot also holds 0 in its marker field and the
    // comparison alone would take slot 0 for a set marker. The bounds test must come before the
    // array is read.
    if (!marker || marker >= markers.Count() || markers[marker].marker != marker)
        return nullptr;
    return &markers[marker];
}

bool IOnMarkerRemove(const void* message, void*) {
    const CharMsgValue& r = MsgRecord<CharMsgValue>(message, CHAR_MSG_MARKER_REMOVE);
    CharCliMapMarker* const record = IMarkerFind(r.value);
    if (!record)
        return true;
    MemFree(record->text);
    // Zeroing marks the slot as unset and drops the pointer just freed, so that a later
    // IOnMarkerSet does not free it again. The array keeps its size, since the other markers are
    // found by their index.
    memset(record, 0, sizeof(*record));
    // Sent after the slot is cleared: a receiver that asks CharCliMarkerGet for this id gets false
    // and so learns that the marker is gone.
    IMarkerChanged(r.value);
    return true;
}

bool IOnMarkerA(const void* message, void*) {
    const CharMsgValues2& r = MsgRecord<CharMsgValues2>(message, CHAR_MSG_MARKER_A);
    // A marker that is not set is left alone and nothing is broadcast; the message still counts as
    // handled.
    if (CharCliMapMarker* const record = IMarkerFind(r.value[0])) {
        record->a = r.value[1];
        IMarkerChanged(r.value[0]);
    }
    return true;
}

bool IOnMarkerC(const void* message, void*) {
    const CharMsgValues2& r = MsgRecord<CharMsgValues2>(message, CHAR_MSG_MARKER_C);
    if (CharCliMapMarker* const record = IMarkerFind(r.value[0])) {
        // Changes this one field and keeps the position, the text and the other values of the
        // marker.
        record->c = r.value[1];
        IMarkerChanged(r.value[0]);
    }
    return true;
}

// A point packed as two signed 16-bit halves, x low.
CharCliKnotPoint IKnot(uint32_t word) {
    // The casts to int16_t restore the sign of each half: 0xFFFE0005 gives x = 5 and y = -2.
    return {(int16_t)(word & 0xFFFF), (int16_t)(word >> 16)};
}

bool IOnMinimapDrawing(const void* message, void*) {
    const CharMsgMinimapDrawing& r = MsgRecord<CharMsgMinimapDrawing>(message, CHAR_MSG_MINIMAP_DRAWING);
    ASSERT(r.count <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT); // the decoder holds the count to its maximum
    // Only the first r.count points are filled, and the broadcast passes that count along. The
    // array lives on the stack, so receivers can use it just while the broadcast runs.
    CharCliKnotPoint knots[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
    for (uint32_t i = 0; i < r.count; ++i)
        knots[i] = IKnot(r.knots[i]);
    IBroadcast(UI_MSG_MINIMAP_DRAWING, CharCliMinimapDrawing{r.a, r.b, r.count, knots});
    return true;
}

bool IOnMinimapPoint(const void* message, void*) {
    const CharMsgValues2& r = MsgRecord<CharMsgValues2>(message, CHAR_MSG_MINIMAP_POINT);
    const CharCliKnotPoint point = IKnot(r.value[0]);
    // The coordinates are widened with their sign before they become words: a y of -2 goes out as
    // 0xFFFFFFFE, and the receiver has to read it as a signed number.
    IBroadcastWords(UI_MSG_MINIMAP_POINT, {(uint32_t)point.x, (uint32_t)point.y, r.value[1]});
    return true;
}

// NPC dialogs ------------------------------------------------------------------------------------------

// The head of the next dialog broadcast; the new-dialog flag goes with it.
CharCliDialogHead IHead(uint32_t kind, uint32_t value = 0) {
    // The flag is copied into the head before it is cleared. As each call uses it up, IHead may be
    // called just once for a broadcast and only when that broadcast is really sent; otherwise the
    // mark of a new dialog is lost.
    const CharCliDialogHead head = {kind, s_dialogAgent, value, s_newDialog};
    s_newDialog = 0;
    return head;
}

// Opens a dialog without broadcasting anything: the agent and the flag are kept for the dialog
// messages that follow. It must come before them, or their heads name the previous agent.
bool IOnDialogStart(const void* message, void*) {
    const CharMsgValue& r = MsgRecord<CharMsgValue>(message, CHAR_MSG_DIALOG_START);
    // Without a controlled character the turn is skipped and the dialog still starts.
    if (CCharCliChar* const controlled = ICharCliGetContext()->playerControlledChar)
        CharCliTurnToFace(controlled, r.value);
    s_dialogAgent = r.value;
    s_newDialog = 1;
    return true;
}

bool IOnDialogValue(const void* message, void*) {
    const CharMsgValues2& r = MsgRecord<CharMsgValues2>(message, CHAR_MSG_DIALOG_VALUE);
    // This kind of dialog message has nothing beyond its head, which takes the second message
    // value.
    IBroadcast(UI_MSG_NPC_DIALOG, CharCliDialogValue{IHead(r.value[0], r.value[1])});
    return true;
}

bool IOnDialogText(const void* message, void*) {
    const CharMsgValueText<CHAR_DIALOG_TEXT_CHARS>& r =
        MsgRecord<CharMsgValueText<CHAR_DIALOG_TEXT_CHARS>>(message, CHAR_MSG_DIALOG_TEXT);
    const TArray<uint32_t>& list = IList(0);
    // Without a first value, list.Count() - 1 would wrap round to 0xFFFFFFFF and list[0] would not
    // exist.
    if (list.Count() < 1)
        MSG_HANDLER_REFUSE(message, "context->accumIntList[0].Count() >= 1");
    // List 0 is split: its first value goes out as a field of its own and the rest as an array.
    // Collected values 7, 20 and 30 give a count of 2 over 20 and 30, with 7 at the end. A single
    // value gives a count of 0, and the array pointer must then not be read.
    IBroadcast(UI_MSG_NPC_DIALOG,
               CharCliDialogText{IHead(r.value), 1.0f, list.Count() - 1, list.Data() + 1, r.text, list[0]});
    IList(0).Shrink(0);
    return true;
}

bool IOnDialogValues(const void* message, void*) {
    const CharMsgDialogValues& r = MsgRecord<CharMsgDialogValues>(message, CHAR_MSG_DIALOG_VALUES);
    ASSERT(r.count <= CHAR_DIALOG_VALUES);
    // The values come in the message itself, so list 0 is neither read nor emptied here.
    IBroadcast(UI_MSG_NPC_DIALOG, CharCliDialogValues{IHead(r.kind, r.a), r.count, r.values});
    return true;
}

bool IOnDialogPair(const void* message, void*) {
    const CharMsgValues3& r = MsgRecord<CharMsgValues3>(message, CHAR_MSG_DIALOG_PAIR);
    IBroadcast(UI_MSG_NPC_DIALOG, CharCliDialogPair{IHead(r.value[0]), r.value[1], r.value[2]});
    return true;
}

bool IOnDialogOne(const void* message, void*) {
    const CharMsgValues2& r = MsgRecord<CharMsgValues2>(message, CHAR_MSG_DIALOG_ONE);
    IBroadcast(UI_MSG_NPC_DIALOG, CharCliDialogOne{IHead(r.value[0]), r.value[1]});
    return true;
}

bool IOnDialogScale(const void* message, void*) {
    const CharMsgValues2& r = MsgRecord<CharMsgValues2>(message, CHAR_MSG_DIALOG_SCALE);
    const TArray<uint32_t>& list = IList(0);
    // The second message value holds the bits of a float, not a number to convert: 0x3F800000
    // becomes 1.0. The list goes out whole and may be empty, unlike in IOnDialogText.
    IBroadcast(UI_MSG_NPC_DIALOG, CharCliDialogScale{IHead(r.value[0]), std::bit_cast<float>(r.value[1]),
                                                     list.Count(), list.Data()});
    IList(0).Shrink(0);
    return true;
}

bool IOnDialogPairs(const void* message, void*) {
    const CharMsgValue& r = MsgRecord<CharMsgValue>(message, CHAR_MSG_DIALOG_PAIRS);
    if (r.value == DIALOG_KIND_PAIRS) {
        const TArray<uint32_t>& list = IList(0);
        // The size asked for is at least 1, even when nothing was collected. The broadcast uses
        // pairs.Count(), so an empty list is still sent as 0 pairs.
        TArray<CharCliDialogFlagPair> pairs(list.Count() ? list.Count() : 1);
        // Each collected word packs a 31-bit value with a flag in its top bit: 0x80000005 becomes
        // the value 5 with flag 1, and 0x00000005 the value 5 with flag 0.
        for (const uint32_t value : list)
            pairs.Add(CharCliDialogFlagPair{value & 0x7FFFFFFF, value >> 31});
        IBroadcast(UI_MSG_NPC_DIALOG, CharCliDialogPairs{IHead(r.value), pairs.Count(), pairs.Data()});
    }
    // Done for every kind, also for one that was not broadcast, so that values collected for this
    // message do not end up in the next delivery.
    IList(0).Shrink(0);
    return true;
}

bool IOnDialogTriple(const void* message, void*) {
    const CharMsgValues4& r = MsgRecord<CharMsgValues4>(message, CHAR_MSG_DIALOG_TRIPLE);
    // Kind 12 sends the three values after it, kind 13 the first two of them. Any other kind is
    // accepted without a broadcast, and as IHead is not called then, the new-dialog flag waits for
    // the next message.
    const uint32_t kind = r.value[0];
    if (kind == DIALOG_KIND_TRIPLE)
        IBroadcast(UI_MSG_NPC_DIALOG, CharCliDialogTriple{IHead(kind), r.value[1], r.value[2], r.value[3]});
    else if (kind == DIALOG_KIND_PAIR)
        IBroadcast(UI_MSG_NPC_DIALOG, CharCliDialogPair{IHead(kind), r.value[1], r.value[2]});
    return true;
}

bool IOnTransactionDone(const void* message, void*) {
    const CharMsgValues2& r = MsgRecord<CharMsgValues2>(message, CHAR_MSG_TRANSACTION_DONE);
    IBroadcastWords(UI_MSG_TRANSACTION_DONE, {r.value[0], r.value[1]});
    return true;
}

bool IOnTransactionFailed(const void* message, void*) {
    const CharMsgValue& r = MsgRecord<CharMsgValue>(message, CHAR_MSG_TRANSACTION_FAILED);
    IBroadcastWords(UI_MSG_TRANSACTION_FAILED, {r.value});
    return true;
}

bool IOnTransactionValues(const void* message, void*) {
    const CharMsgValues2& r = MsgRecord<CharMsgValues2>(message, CHAR_MSG_TRANSACTION_VALUES);
    // The fixed kind goes in front of the two message values, so receivers find those at words 1
    // and 2.
    IBroadcastWords(UI_MSG_TRANSACTION_VALUES, {TRANSACTION_VALUES_KIND, r.value[0], r.value[1]});
    return true;
}

// Relayed notices -------------------------------------------------------------------------------------

bool IOnNoticeScaled(const void* message, void*) {
    const CharMsgValues2& r = MsgRecord<CharMsgValues2>(message, CHAR_MSG_NOTICE_SCALED);
    // The division is done in floating point and keeps the fraction: a value of 7 gives 1.4.
    const float scaled = (float)r.value[0] / 5.0f;
    uint32_t bits;
    // The broadcast carries 32-bit words, so the float's bits are copied unchanged; converting it
    // to an integer would turn 1.4 into 1. The receiver has to read the second word back as a
    // float.
    memcpy(&bits, &scaled, sizeof(bits));
    IBroadcastWords(UI_MSG_NOTICE_SCALED, {r.value[1], bits});
    return true;
}

// An entry of kind 4, or none when all its values are 0.
CharCliNotice INotice(const CharCliNoticeEntry& entry) {
    // The kind is left out of the test, as it is set even for an entry with no values. The result
    // points at the caller's entry, which therefore has to live until the broadcast is over.
    const bool empty = !entry.a && !entry.b && !entry.c;
    return {0, empty ? 0u : 1u, empty ? nullptr : &entry};
}

bool IOnNoticeEntry(const void* message, void*) {
    const CharMsgValues3& r = MsgRecord<CharMsgValues3>(message, CHAR_MSG_NOTICE_ENTRY);
    // The second and third message values change places: 1, 2 and 3 are stored after the kind as
    // 1, 3 and 2.
    const CharCliNoticeEntry entry = {NOTICE_ENTRY_KIND, r.value[0], r.value[2], r.value[1]};
    IBroadcast(UI_MSG_NOTICE_ENTRY, INotice(entry));
    return true;
}

bool IOnNoticeFlags(const void* message, void*) {
    const CharMsgValues5& r = MsgRecord<CharMsgValues5>(message, CHAR_MSG_NOTICE_FLAGS);
    // v, a, w: the entry is empty when v and a are.
    const CharCliNoticeEntry entry = {NOTICE_ENTRY_KIND, r.value[2], r.value[4], r.value[3]};
    // Here c does not count, unlike in INotice: an entry with nothing but c set goes out as none,
    // with a count of 0 and a null pointer.
    const bool empty = !entry.a && !entry.b;
    // Only the low two bits of the first two message values are sent, and the second value goes
    // first: with 6 and 5 the broadcast ends in 1 and 2.
    IBroadcast(UI_MSG_NOTICE_FLAGS, CharCliNoticeFlags{0, empty ? 0u : 1u, empty ? nullptr : &entry,
                                                       r.value[1] & 3, r.value[0] & 3});
    return true;
}

bool IOnHeroOffer(const void* message, void*) {
    const CharMsgHeroOffer& r = MsgRecord<CharMsgHeroOffer>(message, CHAR_MSG_HERO_OFFER);
    ASSERT(r.count <= CHAR_HERO_OFFERS); // the decoder holds the count to its maximum
    CharCliHeroData records[CHAR_HERO_OFFERS];
    // The loop fills only some fields of the records it reaches, so the zeroing gives the
    // remaining fields and the unused records a defined value.
    memset(records, 0, sizeof(records));
    for (uint32_t i = 0; i < r.count; ++i) {
        CharCliHeroData& record = records[i];
        record.hero = r.heroes[i].hero;
        // The message has no level; every offered hero gets the same fixed one.
        record.level = HERO_OFFER_LEVEL;
        // The letters do not line up here: the message's c goes into b, while d and e go into the
        // fields of the same name.
        record.b = r.heroes[i].c;
        record.d = r.heroes[i].d;
        record.e = r.heroes[i].e;
        // Any nonzero f becomes the single flag bit, whatever its value.
        record.flags = r.heroes[i].f ? HERO_OFFER_FLAG : 0;
    }
    IBroadcast(UI_MSG_HERO_OFFER, CharCliHeroOffer{r.a, r.count, records});
    return true;
}

// The server counts in seconds and the broadcast in milliseconds: 3 seconds go out as 3 * 1000 +
// 500 = 3500.
bool IOnHint(const void* message, void*) {
    const CharMsgHint& r = MsgRecord<CharMsgHint>(message, CHAR_MSG_HINT);
    // The bit marks the ids the client keeps for its own hints, so a server hint that carried it
    // could be taken for one of those.
    if (r.hint & CHAR_HINT_ID_BIT_CLIENT)
        MSG_HANDLER_REFUSE(message, "!(hintId & UiMsgHint::HINT_ID_BIT_CLIENT)");
    // Half a second more, so that the hint outlasts the server's count.
    IBroadcast(UI_MSG_SERVER_HINT, CharCliHint{r.hint, r.data, r.value, r.seconds * 1000 + 500, r.value2});
    return true;
}

bool IOnNoticeValue(const void* message, void*) {
    IBroadcastWords(UI_MSG_NOTICE_VALUE, {MsgRecord<CharMsgValue>(message, CHAR_MSG_NOTICE_VALUE).value});
    return true;
}

bool IOnNoticeText(const void* message, void*) {
    const CharMsgNoticeText& r = MsgRecord<CharMsgNoticeText>(message, CHAR_MSG_NOTICE_TEXT);
    // The text pointer leads into the message record, so it is good for as long as the handler
    // runs.
    IBroadcast(UI_MSG_NOTICE_TEXT, CharCliTextNotice{r.a, r.text, r.b, r.c});
    return true;
}

bool IOnNoticeSkill(const void* message, void*) {
    const CharMsgValues2& r = MsgRecord<CharMsgValues2>(message, CHAR_MSG_NOTICE_SKILL);
    const uint32_t skill = r.value[1];
    // The skill comes second in the message but first in the broadcast. The last word is added
    // from the client's own state and tells whether the skill's bit is set in skillBitsA at this
    // moment.
    IBroadcastWords(UI_MSG_NOTICE_SKILL,
                    {skill, r.value[0], ICharCliGetContext()->skillBitsA.BitTest(skill)});
    return true;
}

bool IOnNoticeKind(const void* message, void*) {
    const CharMsgValues3& r = MsgRecord<CharMsgValues3>(message, CHAR_MSG_NOTICE_KIND);
    const uint32_t a = r.value[0];
    const uint32_t c = r.value[2];
    // The middle value chooses the broadcast, and each one takes a different part of the other two
    // values.
    switch (r.value[1]) {
    case 0:
        // The two low bits of c go out as separate words, and the second is not shifted down: c =
        // 3 gives 1 and 2, so receivers should test it for nonzero and not compare it with 1.
        IBroadcastWords(UI_MSG_NOTICE_KIND_0, {a, c & 1, c & 2});
        break;
    case 1:
        IBroadcastWords(UI_MSG_NOTICE_KIND_1, {a});
        break;
    case 2:
        IBroadcastWords(UI_MSG_NOTICE_KIND_2, {a, c});
        break;
    case 3:
    case 4:
    case 5:
        // Kinds 3, 4 and 5 map onto three ids in a row: kind 5 becomes UI_MSG_NOTICE_KIND_3 + 2.
        // The ids must therefore stay consecutive. None of the three carries data.
        FrameBroadcast(UI_MSG_NOTICE_KIND_3 + r.value[1] - 3, nullptr, nullptr);
        break;
    // An unknown kind is ignored and the message still counts as handled.
    default:
        break;
    }
    return true;
}

bool IOnNoticeTwoTexts(const void* message, void*) {
    const CharMsgNoticeTwoTexts& r = MsgRecord<CharMsgNoticeTwoTexts>(message, CHAR_MSG_NOTICE_TWO_TEXTS);
    // The 0 ahead of the last field is fixed and does not come from the message.
    IBroadcast(UI_MSG_NOTICE_TWO_TEXTS, CharCliTwoTexts{r.a, r.text1, r.text2, 0, r.b});
    return true;
}

bool IOnNoticeAgentText(const void* message, void*) {
    const CharMsgValueText<CHAR_DIALOG_TEXT_CHARS>& r =
        MsgRecord<CharMsgValueText<CHAR_DIALOG_TEXT_CHARS>>(message, CHAR_MSG_NOTICE_AGENT_TEXT);
    IBroadcast(UI_MSG_NOTICE_AGENT_TEXT, CharCliAgentText{r.value, r.text, 0, 0});
    return true;
}

bool IOnNoticeTexts(const void* message, void*) {
    const CharMsgNoticeTexts& r = MsgRecord<CharMsgNoticeTexts>(message, CHAR_MSG_NOTICE_TEXTS);
    // The broadcast alternates numbers and texts, while the message has its three numbers first
    // and both texts after them.
    IBroadcast(UI_MSG_NOTICE_TEXTS, CharCliTextsNotice{r.a, r.text1, r.b, r.text2, r.c});
    return true;
}

bool IOnNoticePlain(const void* message, void*) {
    MsgRecord<CharMsgEmpty>(message, CHAR_MSG_NOTICE_PLAIN);
    FrameBroadcast(UI_MSG_NOTICE_PLAIN, nullptr, nullptr);
    return true;
}

bool IOnNoticePair(const void* message, void*) {
    const CharMsgValues2& r = MsgRecord<CharMsgValues2>(message, CHAR_MSG_NOTICE_PAIR);
    IBroadcastWords(UI_MSG_NOTICE_PAIR, {r.value[0], r.value[1]});
    return true;
}

// Short names for the field tables below. Each table opens with its message id and then lists the
// fields in the order they are sent; that order and the widths have to agree with the record type
// the handler reads, so a change to one needs the same change to the other.
constexpr MsgField U32 = MSG_FIELD_U32;
constexpr MsgField I8 = MSG_FIELD_INT8;
constexpr MsgField I16 = MSG_FIELD_INT16;
constexpr MsgField I32 = MSG_FIELD_INT32;
constexpr MsgField POINT = MSG_FIELD_POINT;
// The count must be the same as in the MsgFieldCount16 that stands before it, as that field holds
// how many of the words are used.
constexpr MsgField IWords(uint32_t count) {
    return MsgFieldArray(2, count);
}
const MsgField kCollect16[] = {CHAR_MSG_COLLECT_16, MsgFieldCount16(16), IWords(16)};
const MsgField kCollect8[] = {CHAR_MSG_COLLECT_8, MsgFieldCount16(8), IWords(8)};
const MsgField kCollect4Into1[] = {CHAR_MSG_COLLECT_1_4, MsgFieldCount16(4), IWords(4)};
const MsgField kCollect16Into1[] = {CHAR_MSG_COLLECT_1_16, MsgFieldCount16(16), IWords(16)};
// The byte ahead of the count is the list number IOnCollectInto tests.
const MsgField kCollectInto[] = {CHAR_MSG_COLLECT_INTO, I8, MsgFieldCount16(16), IWords(16)};
const MsgField kDeliverList[] = {CHAR_MSG_DELIVER_LIST, I8};
const MsgField kDeliverLists[] = {CHAR_MSG_DELIVER_LISTS, I8};
const MsgField kDeliverSwapped[] = {CHAR_MSG_DELIVER_SWAPPED};
const MsgField kDeliverBoth[] = {CHAR_MSG_DELIVER_BOTH, I8};
const MsgField kEventListAdd[] = {CHAR_MSG_EVENT_LIST_ADD, I8, I32, I32, I32};
const MsgField kEventListDeliver[] = {CHAR_MSG_EVENT_LIST_DELIVER, I8, MsgFieldWstr(CHAR_LIST_TEXT_CHARS)};
const MsgField kTextListAdd[] = {CHAR_MSG_TEXT_LIST_ADD, MsgFieldWstr(CHAR_LIST_TEXT_CHARS), I32};
const MsgField kTextListClear[] = {CHAR_MSG_TEXT_LIST_CLEAR};
const MsgField kMissionEntryAdd[] = {CHAR_MSG_MISSION_ENTRY_ADD, I32, I32,
                                     MsgFieldWstr(CHAR_LIST_TEXT_CHARS)};
const MsgField kMissionEntryDone[] = {CHAR_MSG_MISSION_ENTRY_DONE, I32};
const MsgField kMissionEntryText[] = {CHAR_MSG_MISSION_ENTRY_TEXT, I32, MsgFieldWstr(CHAR_LIST_TEXT_CHARS)};
const MsgField kPlayerReset[] = {CHAR_MSG_PLAYER_RESET};
const MsgField kValueListSet[] = {CHAR_MSG_VALUE_LIST_SET, U32, I32};
const MsgField kPromotionWarning[] = {CHAR_MSG_PROMOTION_WARNING};
// Five pairs of count and words, one for each array in the order IOnMapState assigns them.
const MsgField kMapState[] = {CHAR_MSG_MAP_STATE,           MsgFieldCount16(CHAR_MAP_STATE_WORDS),
                              IWords(CHAR_MAP_STATE_WORDS), MsgFieldCount16(CHAR_MAP_STATE_WORDS),
                              IWords(CHAR_MAP_STATE_WORDS), MsgFieldCount16(CHAR_MAP_STATE_WORDS),
                              IWords(CHAR_MAP_STATE_WORDS), MsgFieldCount16(CHAR_MAP_STATE_WORDS),
                              IWords(CHAR_MAP_STATE_WORDS), MsgFieldCount16(CHAR_MAP_STATE_WORDS),
                              IWords(CHAR_MAP_STATE_WORDS)};
const MsgField kMapStateOne[] = {CHAR_MSG_MAP_STATE_ONE, I16, I32};
const MsgField kMapStateC[] = {CHAR_MSG_MAP_STATE_C, I16, I8};
const MsgField kMarkerSet[] = {
    CHAR_MSG_MARKER_SET, I32, POINT, I16, I8, I32, I32, MsgFieldWstr(CHAR_MARKER_TEXT_CHARS)};
const MsgField kMarkerRemove[] = {CHAR_MSG_MARKER_REMOVE, I32};
const MsgField kMarkerA[] = {CHAR_MSG_MARKER_A, I32, I8};
const MsgField kMarkerC[] = {CHAR_MSG_MARKER_C, I32, I32};
const MsgField kMinimapDrawing[] = {CHAR_MSG_MINIMAP_DRAWING, I16, I32,
                                    MsgFieldCount16(CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT),
                                    IWords(CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT)};
const MsgField kMinimapPoint[] = {CHAR_MSG_MINIMAP_POINT, I32, I32};
const MsgField kDialogStart[] = {CHAR_MSG_DIALOG_START, U32};
const MsgField kDialogValue[] = {CHAR_MSG_DIALOG_VALUE, I8, I32};
const MsgField kDialogText[] = {CHAR_MSG_DIALOG_TEXT, I8, MsgFieldWstr(CHAR_DIALOG_TEXT_CHARS)};
const MsgField kDialogValues[] = {CHAR_MSG_DIALOG_VALUES, I8, I32, MsgFieldCount16(CHAR_DIALOG_VALUES),
                                  IWords(CHAR_DIALOG_VALUES)};
const MsgField kDialogPair[] = {CHAR_MSG_DIALOG_PAIR, I8, I32, I32};
const MsgField kDialogOne[] = {CHAR_MSG_DIALOG_ONE, I8, I8};
const MsgField kDialogScale[] = {CHAR_MSG_DIALOG_SCALE, I8, I32};
const MsgField kDialogPairs[] = {CHAR_MSG_DIALOG_PAIRS, I8};
const MsgField kDialogTriple[] = {CHAR_MSG_DIALOG_TRIPLE, I8, I32, I8, I8};
const MsgField kTransactionDone[] = {CHAR_MSG_TRANSACTION_DONE, I8, I32};
const MsgField kTransactionFailed[] = {CHAR_MSG_TRANSACTION_FAILED, I8};
const MsgField kTransactionValues[] = {CHAR_MSG_TRANSACTION_VALUES, I32, I32};
const MsgField kNoticeScaled[] = {CHAR_MSG_NOTICE_SCALED, I8, I32};
const MsgField kNoticeEntry[] = {CHAR_MSG_NOTICE_ENTRY, I32, I32, I32};
// The five fields after the repeat make up one hero: hero, c, d, e and f as IOnHeroOffer reads
// them.
const MsgField kHeroOffer[] = {
    CHAR_MSG_HERO_OFFER, I8, MsgFieldRepeat(CHAR_HERO_OFFERS), I16, I8, I32, I32, I8};
const MsgField kHint[] = {CHAR_MSG_HINT, I32, MsgFieldWstr(8), I32, I32, I32};
const MsgField kNoticeValue[] = {CHAR_MSG_NOTICE_VALUE, I32};
const MsgField kNoticeText[] = {CHAR_MSG_NOTICE_TEXT, I8, MsgFieldWstr(CHAR_LIST_TEXT_CHARS), I32, I32};
const MsgField kNoticeSkill[] = {CHAR_MSG_NOTICE_SKILL, U32, I16};
const MsgField kNoticeKind[] = {CHAR_MSG_NOTICE_KIND, U32, I8, I32};
const MsgField kNoticeFlags[] = {CHAR_MSG_NOTICE_FLAGS, I32, I32, I32, I32, I32};
// The byte stands between the two texts here, while the broadcast puts it last.
const MsgField kNoticeTwoTexts[] = {CHAR_MSG_NOTICE_TWO_TEXTS, U32, MsgFieldWstr(32), I8,
                                    MsgFieldWstr(CHAR_DIALOG_TEXT_CHARS)};
const MsgField kNoticeAgentText[] = {CHAR_MSG_NOTICE_AGENT_TEXT, U32, MsgFieldWstr(CHAR_DIALOG_TEXT_CHARS)};
const MsgField kNoticeTexts[] = {CHAR_MSG_NOTICE_TEXTS,
                                 I32,
                                 I32,
                                 I32,
                                 MsgFieldWstr(CHAR_LIST_TEXT_CHARS),
                                 MsgFieldWstr(CHAR_LIST_TEXT_CHARS)};
const MsgField kNoticePlain[] = {CHAR_MSG_NOTICE_PLAIN};
const MsgField kNoticePair[] = {CHAR_MSG_NOTICE_PAIR, I32, I32};

// Joins each field table to its handler. The handlers read their record by a fixed id, so a table
// paired with the wrong handler would be read as another message. The collecting messages share
// two handlers, which is why those tell the ids apart themselves.
const MsgRecvEntry kRecv[] = {
    MsgRecv(kCollect16, IOnCollectList0),
    MsgRecv(kCollect8, IOnCollectList0),
    MsgRecv(kCollect4Into1, IOnCollectList1),
    MsgRecv(kCollect16Into1, IOnCollectList1),
    MsgRecv(kCollectInto, IOnCollectInto),
    MsgRecv(kDeliverList, IOnDeliverList),
    MsgRecv(kDeliverLists, IOnDeliverLists),
    MsgRecv(kDeliverSwapped, IOnDeliverSwapped),
    MsgRecv(kDeliverBoth, IOnDeliverBoth),
    MsgRecv(kEventListAdd, IOnEventListAdd),
    MsgRecv(kEventListDeliver, IOnEventListDeliver),
    MsgRecv(kTextListAdd, IOnTextListAdd),
    MsgRecv(kTextListClear, IOnTextListClear),
    MsgRecv(kMissionEntryAdd, IOnMissionEntryAdd),
    MsgRecv(kMissionEntryDone, IOnMissionEntryDone),
    MsgRecv(kMissionEntryText, IOnMissionEntryText),
    MsgRecv(kPlayerReset, IOnPlayerReset),
    MsgRecv(kValueListSet, IOnValueListSet),
    MsgRecv(kPromotionWarning, IOnPromotionWarning),
    MsgRecv(kMapState, IOnMapState),
    MsgRecv(kMapStateOne, IOnMapStateOne),
    MsgRecv(kMapStateC, IOnMapStateC),
    MsgRecv(kMarkerSet, IOnMarkerSet),
    MsgRecv(kMarkerRemove, IOnMarkerRemove),
    MsgRecv(kMarkerA, IOnMarkerA),
    MsgRecv(kMarkerC, IOnMarkerC),
    MsgRecv(kMinimapDrawing, IOnMinimapDrawing),
    MsgRecv(kMinimapPoint, IOnMinimapPoint),
    MsgRecv(kDialogStart, IOnDialogStart),
    MsgRecv(kDialogValue, IOnDialogValue),
    MsgRecv(kDialogText, IOnDialogText),
    MsgRecv(kDialogValues, IOnDialogValues),
    MsgRecv(kDialogPair, IOnDialogPair),
    MsgRecv(kDialogOne, IOnDialogOne),
    MsgRecv(kDialogScale, IOnDialogScale),
    MsgRecv(kDialogPairs, IOnDialogPairs),
    MsgRecv(kDialogTriple, IOnDialogTriple),
    MsgRecv(kTransactionDone, IOnTransactionDone),
    MsgRecv(kTransactionFailed, IOnTransactionFailed),
    MsgRecv(kTransactionValues, IOnTransactionValues),
    MsgRecv(kNoticeScaled, IOnNoticeScaled),
    MsgRecv(kNoticeEntry, IOnNoticeEntry),
    MsgRecv(kHeroOffer, IOnHeroOffer),
    MsgRecv(kHint, IOnHint),
    MsgRecv(kNoticeValue, IOnNoticeValue),
    MsgRecv(kNoticeText, IOnNoticeText),
    MsgRecv(kNoticeSkill, IOnNoticeSkill),
    MsgRecv(kNoticeKind, IOnNoticeKind),
    MsgRecv(kNoticeFlags, IOnNoticeFlags),
    MsgRecv(kNoticeTwoTexts, IOnNoticeTwoTexts),
    MsgRecv(kNoticeAgentText, IOnNoticeAgentText),
    MsgRecv(kNoticeTexts, IOnNoticeTexts),
    MsgRecv(kNoticePlain, IOnNoticePlain),
    MsgRecv(kNoticePair, IOnNoticePair),
};
// Catches an entry that was added or dropped without its constant, but only by number: it does not
// notice a wrong pairing or an entry listed twice.
static_assert(arrsize(kRecv) == CHAR_RECV_LIST_MSGS, "one handler for every list message");

// Runs the registration while the program's static objects are set up; the bool exists only to
// give the call a place. It must stay below kRecv and the field tables, since objects in one
// source file are initialised from top to bottom.
[[maybe_unused]] const bool s_tablesRegistered = [] {
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, nullptr, 0, kRecv, arrsize(kRecv));
    return true;
}();

// Hands over the record's own text pointer and makes no copy here. IOnMarkerSet and
// IOnMarkerRemove free that text, so a caller should not hold on to the result across messages.
void IMarkerOut(const CharCliMapMarker& record, CharCliMarker* out) {
    *out = {record.marker, record.x, record.y, record.plane, record.word4,
            record.a,      record.b, record.c, record.text};
}

} // namespace

void ICharCliValueListRemoveAgent(AgentId agent) {
    TArray<CharCliValuePair>& list = ICharCliGetContext()->valueList;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (list[i].key == agent) {
            // The last pair fills the hole, which avoids moving the others but does not keep their
            // order: removing A from A, B, C leaves C, B. If the match is itself the last pair, it
            // is assigned to itself and then cut off.
            list[i] = list.Last();
            list.Shrink(list.Count() - 1);
            return;
        }
    }
}

void ICharCliMissionEntriesClear(CharCliContext* context) {
    // Each entry owns its text, so the texts go before the records that point to them.
    for (CharCliMissionRec& entry : context->missionEntries)
        MemFree(entry.text);
    context->missionEntries.Clear();
}

// Empties what the messages collected, freeing the owned texts on the way. The map state bits and
// the markers are not touched here.
void ICharCliListsClear(CharCliContext* context) {
    for (TArray<uint32_t>& list : context->accumIntList)
        list.Clear();
    context->eventList.Clear();
    ITextListClear(context);
    ICharCliMissionEntriesClear(context);
    context->valueList.Clear();
}

// The caller starts with a cursor of 0 and calls until 0xFFFFFFFF comes back: entries 3 and 7 give
// 3, 7, then 0xFFFFFFFF. The ids come in ascending order. The cursor is an index, so an entry
// inserted between two calls can make an id appear twice or be passed over.
uint32_t CharCliMissionEntryEnum(uint32_t* cursor) {
    ASSERT(cursor);
    const TArray<CharCliMissionRec>& entries = ICharCliGetContext()->missionEntries;
    return *cursor < entries.Count() ? entries[(*cursor)++].id : 0xFFFFFFFF;
}

void CharCliMissionEntryGet(uint32_t id, CharCliMissionEntry* out) {
    ASSERT(out);
    const CharCliMissionRec* const ptr = IMissionEntryFind(ICharCliGetContext(), id);
    // The id has to exist, for instance one just returned by CharCliMissionEntryEnum; a missing
    // entry is an error of the caller and not a normal result.
    ASSERT(ptr);
    *out = {ptr->id, ptr->text, ptr->value};
}

bool CharCliEnumTextList(uint32_t* cursor, CharCliTextPair* out) {
    ASSERT(cursor);
    ASSERT(out);
    const TArray<CharCliTextRec>& list = ICharCliGetContext()->textList;
    // At the end the output is cleared and the cursor stays where it is, so further calls keep
    // returning false.
    if (*cursor >= list.Count()) {
        *out = {};
        return false;
    }
    const CharCliTextRec& pair = list[(*cursor)++];
    *out = {pair.text, pair.value};
    return true;
}

uint32_t CharCliEffectFindValue(uint32_t key) {
    for (const CharCliValuePair& pair : ICharCliGetContext()->valueList) {
        if (pair.key == key)
            return pair.value;
    }
    // A key that is not in the list gives 0, which a caller cannot tell from a stored value of 0.
    return 0;
}

bool CharCliMarkerEnum(uint32_t* cursor, CharCliMarker* out) {
    ASSERT(cursor);
    ASSERT(out);
    const TArray<CharCliMapMarker>& markers = ICharCliGetContext()->mapMarkers;
    // The cursor counts slots, not markers, and unset slots are passed over. With markers 2 and 5
    // set in an array of 6, the first call returns marker 2 and leaves the cursor at 3, the second
    // returns 5 and leaves it at 6, and the third returns false.
    while (*cursor < markers.Count()) {
        const CharCliMapMarker& record = markers[(*cursor)++];
        if (record.marker) {
            IMarkerOut(record, out);
            return true;
        }
    }
    *out = {};
    return false;
}

bool CharCliMarkerGet(uint32_t marker, CharCliMarker* out) {
    ASSERT(out);
    const TArray<CharCliMapMarker>& markers = ICharCliGetContext()->mapMarkers;
    // An id beyond the array and a slot that was never set or was removed are the same to the
    // caller: a cleared output and false.
    if (marker >= markers.Count() || !markers[marker].marker) {
        *out = {};
        return false;
    }
    // A set slot holds its own index as its marker id, because IOnMarkerSet uses the id for both.
    ASSERTMSG(markers[marker].marker == marker, "marker.markerId == markerId");
    IMarkerOut(markers[marker], out);
    return true;
}

// The first array gives bit 1 and the second bit 0, the reverse of the flags in IOnMapStateOne:
// flags 5 there lead to state 2 here, flags 6 to state 1 and flags 7 to state 3.
uint32_t CharCliMapGetStateA(uint32_t map) {
    const CharCliContext* const context = ICharCliGetContext();
    return (context->mapBitsA1.BitTest(map) ? 2 : 0) | (context->mapBitsA2.BitTest(map) ? 1 : 0);
}

// The same packing for the B pair: 2 for mapBitsB1 and 1 for mapBitsB2.
uint32_t CharCliMapGetStateB(uint32_t map) {
    const CharCliContext* const context = ICharCliGetContext();
    return (context->mapBitsB1.BitTest(map) ? 2 : 0) | (context->mapBitsB2.BitTest(map) ? 1 : 0);
}

// This and the four getters after it return the context's live array, so its content changes with
// the next map state message.
const CBitArray& CharCliGetMapBitsA1() {
    return ICharCliGetContext()->mapBitsA1;
}

const CBitArray& CharCliGetMapBitsA2() {
    return ICharCliGetContext()->mapBitsA2;
}

const CBitArray& CharCliGetMapBitsB1() {
    return ICharCliGetContext()->mapBitsB1;
}

const CBitArray& CharCliGetMapBitsB2() {
    return ICharCliGetContext()->mapBitsB2;
}

const CBitArray& CharCliGetMapBitsC() {
    return ICharCliGetContext()->mapBitsC;
}

// The agent of the latest IOnDialogStart, or 0 before the first one. The dialog messages do not
// clear it, so a value here does not show that a dialog is still open.
AgentId CharCliDialogGetAgent() {
    return s_dialogAgent;
}

// Both variables belong to the process and not to a context, so a new context alone would still
// see the dialog of the one before.
void ICharCliDialogResetForTest() {
    s_dialogAgent = 0;
    s_newDialog = 0;
}
