// The tournament block of the mission client's record. Two sets of
// tournaments, indexed by id, take turns: a batch fills the other set while
// readers keep the current one, and its end swaps them. Server contradictions
// (a batch inside a batch, an end without one, a tournament the target set
// does not hold, ids past the limits) are refused with one line.
#include "game/party/tournament.h"

#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionclimsg.h"
#include "game/party/partycli.h"

#include "engine/frame/frtree.h"
#include "engine/text/text.h"
#include "net/msg/msg.h"

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

namespace {

constexpr uint32_t GROWTH = 64;
// A group asked for again this soon is answered from what the client has; one
// this old is asked for as new.
constexpr uint32_t GROUP_REQUEST_MIN_MS = 2000;
constexpr uint32_t GROUP_STALE_MS = 60000;
// Row states that have a next match to announce.
constexpr uint32_t NOTICE_ROW_STATES = 0x1FD2;
// Remembers in noticeFlags that a notice went out, so MissionCliUpdateTournamentNotice can
// withdraw it with a single empty one.
constexpr uint32_t NOTICE_SHOWN = 0x2;
// Start value of the search for the nearest match. IRemaining stops one below it, so even the
// farthest moment still beats "none found yet".
constexpr uint32_t NO_SECONDS = 0xFFFFFFFF;

constexpr uint32_t REGION_TYPE_KIND1 = 4;
constexpr uint32_t REGION_TYPE_KIND0 = 15;

constexpr uint32_t TEXT_NOTICE_REGISTERED = 59884;
constexpr uint32_t TEXT_NOTICE_RUNNING = 59901;
constexpr uint32_t TEXT_NOTICE_FIRST_MATCH = 63053;
constexpr uint32_t TEXT_NOTICE_NEXT_MATCH = 59885;
constexpr uint32_t TEXT_NOTICE_NO_PARTY = 61782;

// One group of a tournament's parties; it owns its entries. groupTime is a TimeGetMs stamp of the
// last reply or repeated request, and groupValue is sent back to the server when the group is
// asked for again.
struct Group {
    uint32_t groupTime = 0;
    uint32_t groupValue = 0;
    TArray<MissionCliTournamentEntry*> entries{GROWTH};
};

// A tournament with its groups, indexed by group index. A slot is null until that group has
// arrived, so readers have to test it.
struct Record {
    MissionCliTournament tournament = {};
    TArray<Group*> groups{GROWTH};
};

// The slot number in byId is the tournament id, with null for ids not held. tournamentCount counts
// the filled slots and is usually smaller than byId.Count(): ids 2 and 7 alone give 2 against 8.
struct Set {
    TArray<Record*> byId{GROWTH};
    uint32_t tournamentCount = 0;
};

} // namespace

// sets are the doubled part; rows and pending exist once and serve both. Outside a batch
// currentSet equals targetSet, and that equality is the sole record of whether a batch runs.
struct MissionCliTournaments {
    Set sets[2];
    uint32_t currentSet = 0;
    uint32_t targetSet = 0;
    uint32_t noticeFlags = 0;
    TArray<MissionCliTournamentRow> rows{GROWTH};
    TArray<MissionCliTournamentEntry*> pending{GROWTH};
};

namespace {

MissionCliTournaments* IBlock() {
    MissionCliTournaments* const block = MissionCliGetTournaments();
    ASSERT(block);
    return block;
}

bool IsBatching(const MissionCliTournaments& block) {
    return block.currentSet != block.targetSet;
}

// Deletes the entries as well as emptying the list, so it fits just a list that still owns them.
// MissionCliOnTournamentGroup hands its pending entries on and therefore uses a plain Clear
// instead.
void IFreeEntries(TArray<MissionCliTournamentEntry*>* entries) {
    for (MissionCliTournamentEntry* const entry : *entries)
        delete entry;
    entries->Clear();
}

void IFreeGroups(Record* record) {
    for (Group* const group : record->groups) {
        // Slots below a higher group index that arrived first are null.
        if (group)
            IFreeEntries(&group->entries);
        delete group;
    }
    record->groups.Clear();
}

void IFreeRecord(Record* record) {
    if (!record)
        return;
    IFreeGroups(record);
    delete record;
}

void IEmptySet(Set* set) {
    for (Record* const record : set->byId)
        IFreeRecord(record);
    set->byId.Clear();
    set->tournamentCount = 0;
}

// Null means either an id past the end of the array or an empty slot; callers needn't tell them
// apart.
Record* IFind(const Set& set, uint32_t tournamentId) {
    return tournamentId < set.byId.Count() ? set.byId[tournamentId] : nullptr;
}

// Where the handlers write. Outside a batch this is the set the readers use, so a change shows at
// once; inside one it stays hidden until the end message.
Set& ITarget(MissionCliTournaments* block) {
    return block->sets[block->targetSet];
}

const Set& ICurrent(const MissionCliTournaments& block) {
    return block.sets[block.currentSet];
}

void IFill(const TournamentMsgRecord& from, MissionCliTournament* to) {
    // Zeroed whole, padding included: the state digest reads its bytes.
    MemZero(to, sizeof(*to));
    to->tournamentId = from.tournamentId;
    to->kind = from.kind;
    to->nameId = from.nameId;
    to->value4 = from.value4;
    to->value6 = from.value6;
    to->value7 = from.value7;
    to->eventOffset = from.eventOffset;
    // Casts like this keep the low bits of a wider message field: 0x1FF would be stored as 0xFF.
    to->value9 = (uint8_t)from.value9;
    to->value10 = (uint8_t)from.value10;
    to->number1 = from.number1;
    to->value12 = (uint8_t)from.value12;
    to->number2 = from.number2;
    for (uint32_t i = 0; i < 5; ++i)
        to->shorts[i] = (uint16_t)from.shorts[i];
    to->value19 = from.value19;
    to->value21 = (uint8_t)from.value21;
    to->value20 = (uint8_t)from.value20;
    to->value22 = from.value22;
    to->tournamentState = from.state;
    // Turns the server's "seconds ago" into a moment on the local clock, so it needs no further
    // updates: at local second 1000 with secondsSince 40 it stores 960.
    to->startedAt = TimeGetSeconds() - from.secondsSince;
}

// Removes the first row of the tournament (of the type unless it is 0) by
// moving the last row into its place; true when one went.
bool IRemoveRow(MissionCliTournaments* block, uint32_t tournamentId, uint32_t type) {
    TArray<MissionCliTournamentRow>& rows = block->rows;
    for (uint32_t i = 0; i < rows.Count(); ++i) {
        if (rows[i].tournamentId != tournamentId || (type && rows[i].rowType != type))
            continue;
        // Row order isn't kept: removing the first of A, B, C leaves C, B. An index or pointer
        // taken from MissionCliGetPartyRow before this may now mean another row. If the match is
        // itself the last row, the copy changes nothing.
        rows[i] = rows.Last();
        rows.Shrink(rows.Count() - 1);
        return true;
    }
    return false;
}

// Rows may share a tournament id, since adding one doesn't look for duplicates; the lowest index
// wins, and the update handler picks the same one.
const MissionCliTournamentRow* IFirstRow(const MissionCliTournaments& block, uint32_t tournamentId) {
    for (const MissionCliTournamentRow& row : block.rows) {
        if (row.tournamentId == tournamentId)
            return &row;
    }
    return nullptr;
}

// During a batch the readers' set hasn't changed, so the broadcast is held back; the batch end
// calls this again after the swap. The notice update makes the same check itself.
void IAnnounce(const MissionCliTournaments& block) {
    if (!IsBatching(block))
        FrameBroadcast(UI_MSG_TOURNAMENTS_CHANGED, nullptr, nullptr);
    MissionCliUpdateTournamentNotice();
}

// Rows aren't doubled, so a change to them is visible at once and is broadcast even while a batch
// runs.
void IRowsChanged() {
    FrameBroadcast(UI_MSG_TOURNAMENT_ROWS_CHANGED, nullptr, nullptr);
    MissionCliUpdateTournamentNotice();
}

uint32_t ICurrentRegionType() {
    const uint32_t mapId = MissionCliGetMapId();
    // The bound keeps an invalid map id out of the mission table. The 0 returned then matches
    // neither region type the notice accepts, so no notice is worked out.
    return mapId < MISSIONS ? ConstMissionGetClientData(mapId)->regionType : 0;
}

// The seconds until the moment, 0 once it has passed: a signed difference,
// never a wrapped one.
uint32_t IRemaining(const MissionCliTournament& tournament) {
    // Both operands are widened to 64 bits first. With startedAt 1000 and eventOffset 300 the
    // moment is 1300: at second 1100 the result is 200, at 1400 it is 0.
    const int64_t moment = (int64_t)tournament.startedAt + tournament.eventOffset;
    const int64_t remaining = moment - (int64_t)TimeGetSeconds();
    return remaining > 0 ? (uint32_t)(remaining < NO_SECONDS ? remaining : NO_SECONDS - 1) : 0;
}

// Picks the text and sets kind on each path that returns. In states 1 and 3 the tournament alone
// decides; in state 2 the row's state and the player's party do.
const char16_t* INoticeText(const MissionCliTournament& tournament, const MissionCliTournamentRow& row,
                            uint32_t* kind) {
    const char16_t* const name = TextEncode(tournament.nameId);
    const char16_t* const status =
        ConstTournamentFormatStatus(tournament.tournamentState, tournament.number1, tournament.number2);
    switch (tournament.tournamentState) {
    case 1:
        *kind = 4;
        return TextEncodeParams(TEXT_NOTICE_REGISTERED, TEXT_PARAM_CODED1, name, 0);
    case 3:
        *kind = 4;
        return TextEncodeParams(TEXT_NOTICE_RUNNING, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED2, status,
                                TEXT_PARAM_NUMBER1, tournament.number1, TEXT_PARAM_NUMBER2,
                                tournament.number2, 0);
    case 2:
        break;
    // The caller lets through states 1 to 3 alone, so a new state has to be added both here and in
    // its stateKnown test.
    default:
        ASSERTMSG(false, "No valid case for switch variable 'tournamentState'");
    }
    if (row.rowState == 1) {
        *kind = 4;
        return TextEncode(TEXT_NOTICE_FIRST_MATCH);
    }
    uint32_t text = TEXT_NOTICE_NO_PARTY;
    *kind = 5;
    // Kind is 5 while the party isn't in a tournament, 6 for the leader of a party with the mode
    // active, and 4 for the rest.
    if (PartyCliIsInTournament()) {
        text = TEXT_NOTICE_NEXT_MATCH;
        *kind = PartyCliIsModeActive() && PartyCliIsLeader() ? 6 : 4;
    }
    return TextEncodeParams(text, TEXT_PARAM_NUMBER1, tournament.number1, TEXT_PARAM_NUMBER2,
                            tournament.number2, TEXT_PARAM_CODED1, name, TEXT_PARAM_LITERAL2, row.partyName,
                            TEXT_PARAM_CODED3, status, 0);
}

} // namespace

MissionCliTournaments* MissionCliTournamentsCreate() {
    return new MissionCliTournaments();
}

void MissionCliTournamentsDestroy(MissionCliTournaments* block) {
    if (!block)
        return;
    // The sets and pending hold raw pointers, so their records and entries must be freed before
    // the block goes.
    MissionCliTournamentsReset(block);
    delete block;
}

// Works on the block it is given rather than through IBlock, and broadcasts nothing, which lets
// Destroy use it. MissionCliClearTournamentData is the variant that tells the screens.
void MissionCliTournamentsReset(MissionCliTournaments* block) {
    ASSERT(block);
    IEmptySet(&block->sets[0]);
    IEmptySet(&block->sets[1]);
    block->rows.Clear();
    IFreeEntries(&block->pending);
    block->currentSet = 0;
    block->targetSet = 0;
}

// Leaves currentSet and targetSet alone, so a running batch goes on filling its emptied target and
// its end message is still accepted.
void MissionCliClearTournamentData() {
    MissionCliTournaments* const block = IBlock();
    // Both flags must be read before the freeing below, which would make them false. The current
    // set alone counts, as the other one was never shown to readers.
    const bool hadTournaments = ICurrent(*block).tournamentCount != 0;
    const bool hadRows = block->rows.Count() != 0;
    IEmptySet(&block->sets[0]);
    IEmptySet(&block->sets[1]);
    block->rows.Clear();
    IFreeEntries(&block->pending);
    // The screens may hold records of the set just freed: they hear of it
    // even while a batch runs.
    if (hadRows)
        FrameBroadcast(UI_MSG_TOURNAMENT_ROWS_CHANGED, nullptr, nullptr);
    if (hadTournaments)
        FrameBroadcast(UI_MSG_TOURNAMENTS_CHANGED, nullptr, nullptr);
}

namespace {

// Mixes in one byte at a time, xor first and then multiply, as FNV-1a does. The result depends on
// byte order, so the callers must feed data in a fixed sequence.
uint64_t IAdd(uint64_t digest, const void* data, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        digest = (digest ^ static_cast<const uint8_t*>(data)[i]) * 0x100000001B3ull;
    return digest;
}

uint64_t IAddEntries(uint64_t digest, const TArray<MissionCliTournamentEntry*>& entries) {
    // The count goes in first to mark where a list ends; otherwise lists of one and two entries
    // could hash like lists of two and one.
    const uint32_t count = entries.Count();
    digest = IAdd(digest, &count, sizeof(count));
    for (const MissionCliTournamentEntry* const entry : entries)
        digest = IAdd(digest, entry, sizeof(*entry));
    return digest;
}

// Empty tournament slots add nothing themselves: the array length is hashed here and each record
// carries its own id.
uint64_t IAddSet(uint64_t digest, const Set& set) {
    const uint32_t words[] = {set.byId.Count(), set.tournamentCount};
    digest = IAdd(digest, words, sizeof(words));
    for (const Record* const record : set.byId) {
        if (!record)
            continue;
        digest = IAdd(digest, &record->tournament, sizeof(record->tournament));
        for (const Group* const group : record->groups) {
            // A missing group adds three zero words, so the groups after it keep their place in
            // the digest and it differs from a group that arrived with no entries, whose first
            // word is 1.
            const uint32_t head[] = {group != nullptr, group ? group->groupTime : 0,
                                     group ? group->groupValue : 0};
            digest = IAdd(digest, head, sizeof(head));
            if (group)
                digest = IAddEntries(digest, group->entries);
        }
    }
    return digest;
}

} // namespace

// Covers both sets and the pending entries, so two states in the middle of a batch are told apart
// as well. The digest passed in is the seed, which lets a caller chain this with other state.
uint64_t MissionCliTournamentsDigest(const MissionCliTournaments* block, uint64_t digest) {
    ASSERT(block);
    const uint32_t words[] = {block->currentSet, block->targetSet, block->noticeFlags, block->rows.Count()};
    digest = IAdd(digest, words, sizeof(words));
    digest = IAddSet(digest, block->sets[0]);
    digest = IAddSet(digest, block->sets[1]);
    for (const MissionCliTournamentRow& row : block->rows)
        digest = IAdd(digest, &row, sizeof(row));
    return IAddEntries(digest, block->pending);
}

// Queries ------------------------------------------------------------------------

const MissionCliTournament* MissionCliGetTournament(uint32_t tournamentId) {
    const Record* const record = IFind(ICurrent(*IBlock()), tournamentId);
    // The pointer leads into the record itself and lives until that tournament is replaced or
    // removed, the data is cleared or a batch ends; don't keep it across messages.
    return record ? &record->tournament : nullptr;
}

// Walks the current set in id order; start with *index at 0 and pass it back unchanged. With ids 1
// and 5 held, the calls return 1 (index 2), 5 (index 6), then null, and go on returning null.
const MissionCliTournament* MissionCliNextTournament(uint32_t* index) {
    ASSERT(index);
    const Set& set = ICurrent(*IBlock());
    for (uint32_t id = *index; id < set.byId.Count(); ++id) {
        if (set.byId[id]) {
            *index = id + 1;
            return &set.byId[id]->tournament;
        }
    }
    *index = set.byId.Count();
    return nullptr;
}

// While a batch runs this is still the count of the old set.
uint32_t MissionCliGetTournamentCount() {
    return ICurrent(*IBlock()).tournamentCount;
}

uint32_t MissionCliGetPartyTournamentType(uint32_t tournamentId) {
    const MissionCliTournamentRow* const row = IFirstRow(*IBlock(), tournamentId);
    return row ? row->rowType : 0;
}

uint32_t MissionCliGetPartyRowCount() {
    return IBlock()->rows.Count();
}

const MissionCliTournamentRow* MissionCliGetPartyRow(uint32_t index) {
    const MissionCliTournaments* const block = IBlock();
    // Points into the rows array, so a row added, removed or cleared can invalidate it.
    return index < block->rows.Count() ? &block->rows[index] : nullptr;
}

namespace {

// Looks in the current set, so groups that arrive during a batch aren't found until it ends. Null
// covers an unknown tournament, an index past the end and an empty slot.
const Group* IFindGroup(uint32_t tournamentId, uint32_t groupIndex) {
    const Record* const record = IFind(ICurrent(*IBlock()), tournamentId);
    if (!record || groupIndex >= record->groups.Count())
        return nullptr;
    return record->groups[groupIndex];
}

} // namespace

const MissionCliTournamentEntry* MissionCliGetTournamentParty(uint32_t tournamentId, uint32_t groupIndex,
                                                              uint32_t entryIndex) {
    // entryIndex counts from 0, whereas the position stored in an entry counts from 1.
    const Group* const group = IFindGroup(tournamentId, groupIndex);
    if (!group || entryIndex >= group->entries.Count())
        return nullptr;
    return group->entries[entryIndex];
}

uint32_t MissionCliGetTournamentPartyCount(uint32_t tournamentId, uint32_t groupIndex) {
    const Group* const group = IFindGroup(tournamentId, groupIndex);
    return group ? group->entries.Count() : 0;
}

// Decides whether to ask and with which value; the overload with three arguments, called at the
// end, takes the request further. A tournament the client doesn't hold is never asked for.
void MissionCliRequestTournamentGroup(uint32_t tournamentId, uint32_t groupIndex) {
    Record* const record = IFind(ICurrent(*IBlock()), tournamentId);
    if (!record)
        return;
    uint32_t value = 0;
    Group* const group = groupIndex < record->groups.Count() ? record->groups[groupIndex] : nullptr;
    // A group not yet received has no stamp, so each call passes on a request for it with value 0.
    if (group && group->groupTime) {
        const uint32_t now = TimeGetMs();
        // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFF00 to
        // 0x100 gives 512.
        const uint32_t age = now - group->groupTime;
        if (age < GROUP_REQUEST_MIN_MS)
            return;
        // An age of 1500 ms has returned above, 30000 sends the stored value, and 60001 sends 0 to
        // have the group treated as new.
        value = age > GROUP_STALE_MS ? 0 : group->groupValue;
        // Stamped before any reply, so repeated calls within the next two seconds send nothing
        // more.
        group->groupTime = now;
    }
    MissionCliRequestTournamentGroup(tournamentId, groupIndex, value);
}

// Announces the one tournament with a party row whose moment is nearest, and withdraws the notice
// when none qualifies. Called after changes to tournaments or rows.
void MissionCliUpdateTournamentNotice() {
    MissionCliTournaments* const block = IBlock();
    const Set& set = ICurrent(*block);
    const uint32_t regionType = ICurrentRegionType();
    // During a batch the rows already belong to the incoming set while the current set is the old
    // one, so matching them would give a false notice.
    if (IsBatching(*block) || !set.tournamentCount ||
        (regionType != REGION_TYPE_KIND1 && regionType != REGION_TYPE_KIND0))
        return;
    uint32_t best = NO_SECONDS;
    TournamentUiNotice notice = {};
    for (const Record* const record : set.byId) {
        if (!record)
            continue;
        const MissionCliTournament& tournament = record->tournament;
        const MissionCliTournamentRow* const row = IFirstRow(*block, tournament.tournamentId);
        // Kind 1 needs the one region type and kind 0 the other; a tournament of a different kind
        // passes in both.
        if (!row || (tournament.kind == 1 && regionType != REGION_TYPE_KIND1) ||
            (tournament.kind == 0 && regionType != REGION_TYPE_KIND0))
            continue;
        const uint32_t remaining = IRemaining(tournament);
        // Reads the bit numbered by the row state: states 1 and 4 are set in the mask, 2 and 5
        // aren't. The bound comes first because shifting a 32-bit value by 32 or more is
        // undefined.
        const bool rowWaits = row->rowState < 32 && (NOTICE_ROW_STATES >> row->rowState & 1);
        const bool stateKnown = tournament.tournamentState >= 1 && tournament.tournamentState <= 3;
        // On a tie the lower id stays: with 90, 30 and 30 seconds the second tournament is
        // announced.
        if (remaining >= best || !rowWaits || !stateKnown)
            continue;
        best = remaining;
        notice.text = INoticeText(tournament, *row, &notice.kind);
        notice.tournamentId = tournament.tournamentId;
        notice.seconds = remaining;
    }
    // The text stays null unless some tournament qualified, so it doubles as the "found" flag.
    if (notice.text) {
        FrameBroadcast(UI_MSG_TOURNAMENT_NOTICE, &notice, nullptr);
        block->noticeFlags |= NOTICE_SHOWN;
    } else if (block->noticeFlags & NOTICE_SHOWN) {
        // An empty notice tells the screens to drop the old one. Clearing the bit keeps it from
        // being sent again on later updates.
        const TournamentUiNotice none = {};
        FrameBroadcast(UI_MSG_TOURNAMENT_NOTICE, &none, nullptr);
        block->noticeFlags &= ~NOTICE_SHOWN;
    }
}

// Handlers -----------------------------------------------------------------------

bool MissionCliOnTournamentBatchBegin(const void* message, void*) {
    MsgRecord<TournamentMsgEmpty>(message, TOURNAMENT_MSG_BATCH_BEGIN);
    MissionCliTournaments* const block = IBlock();
    if (IsBatching(*block))
        MSG_HANDLER_REFUSE(message, "!IsBatching()");
    // Flips between 0 and 1, and thereby starts the batch. It must come before ITarget below,
    // which would otherwise empty the set the readers are using.
    block->targetSet = 1 - block->currentSet;
    IEmptySet(&ITarget(block));
    // Rows have no second copy, so the batch brings them anew and readers see them missing until
    // then.
    block->rows.Clear();
    return true;
}

bool MissionCliOnTournamentBatchEnd(const void* message, void*) {
    MsgRecord<TournamentMsgEmpty>(message, TOURNAMENT_MSG_BATCH_END);
    MissionCliTournaments* const block = IBlock();
    if (!IsBatching(*block))
        MSG_HANDLER_REFUSE(message, "IsBatching()");
    // Has to precede the swap, after which currentSet would name the freshly filled set. Records
    // handed out from the old set are gone from here on; the broadcasts below let the screens
    // fetch new ones.
    IEmptySet(&block->sets[block->currentSet]);
    block->currentSet = block->targetSet;
    FrameBroadcast(UI_MSG_TOURNAMENT_ROWS_CHANGED, nullptr, nullptr);
    // The sets are equal again by now, so this does broadcast.
    IAnnounce(*block);
    return true;
}

namespace {

// Shared by add and replace. Replace demands that the tournament exists, while add also accepts an
// id already held and overwrites it. Either way the old record's groups go with it and the new one
// starts with none.
bool IStore(const void* message, uint32_t id, bool replace) {
    const TournamentMsgRecord& msg = MsgRecord<TournamentMsgRecord>(message, id);
    // Must come before the array grows, since the id from the message sets its size.
    if (msg.tournamentId >= TOURNAMENT_IDS_MAX)
        MSG_HANDLER_REFUSE(message, "a tournament id within its limit");
    MissionCliTournaments* const block = IBlock();
    Set& set = ITarget(block);
    Record* const old = IFind(set, msg.tournamentId);
    if (replace && !old)
        MSG_HANDLER_REFUSE(message, "tourn");
    if (set.byId.Count() <= msg.tournamentId) {
        const uint32_t first = set.byId.Count();
        set.byId.SetCount(msg.tournamentId + 1);
        // New slots are set to null because lookups take null for "not held": with 3 slots, id 7
        // grows the array to 8 and clears slots 3 to 7.
        for (uint32_t i = first; i < set.byId.Count(); ++i)
            set.byId[i] = nullptr;
    }
    // The count rises just when an empty slot gets filled, which keeps it equal to the number of
    // records.
    if (old)
        IFreeRecord(old);
    else
        ++set.tournamentCount;
    Record* const record = new Record();
    IFill(msg, &record->tournament);
    set.byId[msg.tournamentId] = record;
    IAnnounce(*block);
    return true;
}

} // namespace

bool MissionCliOnTournamentAdd(const void* message, void*) {
    return IStore(message, TOURNAMENT_MSG_ADD, false);
}

bool MissionCliOnTournamentReplace(const void* message, void*) {
    return IStore(message, TOURNAMENT_MSG_REPLACE, true);
}

bool MissionCliOnTournamentRemove(const void* message, void*) {
    const TournamentMsgId& msg = MsgRecord<TournamentMsgId>(message, TOURNAMENT_MSG_REMOVE);
    MissionCliTournaments* const block = IBlock();
    Set& set = ITarget(block);
    Record* const record = IFind(set, msg.tournamentId);
    if (!record)
        MSG_HANDLER_REFUSE(message, "tourn");
    // Type 0 matches a row of whatever type; one row at most is removed.
    IRemoveRow(block, msg.tournamentId, 0);
    IFreeRecord(record);
    // The slot is emptied, not cut out, because the index is the id and later tournaments must
    // keep theirs.
    set.byId[msg.tournamentId] = nullptr;
    --set.tournamentCount;
    if (!IsBatching(*block))
        FrameBroadcast(UI_MSG_TOURNAMENTS_CHANGED, nullptr, nullptr);
    return true;
}

// Drops the groups and one row, but keeps the tournament and its count.
bool MissionCliOnTournamentClearGroups(const void* message, void*) {
    const TournamentMsgId& msg = MsgRecord<TournamentMsgId>(message, TOURNAMENT_MSG_CLEAR_GROUPS);
    MissionCliTournaments* const block = IBlock();
    Record* const record = IFind(ITarget(block), msg.tournamentId);
    if (!record)
        MSG_HANDLER_REFUSE(message, "tourn");
    IFreeGroups(record);
    IRemoveRow(block, msg.tournamentId, 0);
    IAnnounce(*block);
    return true;
}

bool MissionCliOnTournamentRowAdd(const void* message, void*) {
    const TournamentMsgRow& msg = MsgRecord<TournamentMsgRow>(message, TOURNAMENT_MSG_ROW_ADD);
    MissionCliTournaments* const block = IBlock();
    if (block->rows.Count() >= TOURNAMENT_PARTY_ROWS_MAX)
        MSG_HANDLER_REFUSE(message, "party rows within their limit");
    // The name starts zeroed, so the bytes behind a short name are defined when the digest reads
    // the row. The tournament id isn't checked against either set.
    MissionCliTournamentRow row = {msg.tournamentId, msg.type, msg.state, {}};
    StrCopy(row.partyName, msg.partyName, TOURNAMENT_PARTY_NAME_CHARS);
    block->rows.Add(row);
    IRowsChanged();
    return true;
}

bool MissionCliOnTournamentRowRemove(const void* message, void*) {
    const TournamentMsgRowRemove& msg = MsgRecord<TournamentMsgRowRemove>(message, TOURNAMENT_MSG_ROW_REMOVE);
    // A row that isn't there is accepted silently, without a broadcast.
    if (IRemoveRow(IBlock(), msg.tournamentId, msg.type))
        IRowsChanged();
    return true;
}

bool MissionCliOnTournamentRowUpdate(const void* message, void*) {
    const TournamentMsgRow& msg = MsgRecord<TournamentMsgRow>(message, TOURNAMENT_MSG_ROW_UPDATE);
    MissionCliTournaments* const block = IBlock();
    // Changes the first matching row and stops; without a match the message has no effect.
    for (MissionCliTournamentRow& row : block->rows) {
        if (row.tournamentId != msg.tournamentId)
            continue;
        row.rowType = msg.type;
        row.rowState = msg.state;
        StrCopy(row.partyName, msg.partyName, TOURNAMENT_PARTY_NAME_CHARS);
        IRowsChanged();
        return true;
    }
    return true;
}

// An entry message doesn't say which group it belongs to. Entries wait in pending until
// MissionCliOnTournamentGroup claims all of them, so they have to arrive before their group
// message.
bool MissionCliOnTournamentGroupEntry(const void* message, void*) {
    const TournamentMsgGroupEntry& msg =
        MsgRecord<TournamentMsgGroupEntry>(message, TOURNAMENT_MSG_GROUP_ENTRY);
    MissionCliTournaments* const block = IBlock();
    if (block->pending.Count() >= TOURNAMENT_PENDING_ENTRIES_MAX)
        MSG_HANDLER_REFUSE(message, "group entries within their limit");
    MissionCliTournamentEntry* const entry = new MissionCliTournamentEntry();
    // The digest reads the entry byte by byte, so padding and unused characters must be zero too.
    MemZero(entry, sizeof(*entry));
    entry->number = msg.number;
    StrCopy(entry->entryName, msg.name, TOURNAMENT_ENTRY_NAME_CHARS);
    StrCopy(entry->entryTag, msg.tag, 5);
    // The 16-bit marker 0xFFFF is widened to the 32-bit one; other values pass unchanged, 1200 as
    // 1200.
    entry->entryValue = msg.value == 0xFFFF ? 0xFFFFFFFF : msg.value;
    for (uint32_t i = 0; i < 4; ++i) {
        entry->b[i] = (uint8_t)msg.b[i];
        entry->c[i] = (uint8_t)msg.c[i];
    }
    entry->h2 = (uint16_t)msg.h2;
    entry->h1 = (uint16_t)msg.h1;
    entry->h4 = (uint16_t)msg.h4;
    entry->h3 = (uint16_t)msg.h3;
    for (uint32_t i = 0; i < 3; ++i)
        entry->w[i] = msg.w[i];
    entry->b5 = (uint8_t)msg.b5;
    block->pending.Add(entry);
    return true;
}

bool MissionCliOnTournamentGroup(const void* message, void*) {
    const TournamentMsgGroup& msg = MsgRecord<TournamentMsgGroup>(message, TOURNAMENT_MSG_GROUP);
    if (msg.groupIndex >= TOURNAMENT_GROUPS_MAX)
        MSG_HANDLER_REFUSE(message, "a group index within its limit");
    MissionCliTournaments* const block = IBlock();
    Record* const record = IFind(ITarget(block), msg.tournamentId);
    if (!record) {
        // The waiting entries belonged to this group; left in place, they would end up in the next
        // one.
        IFreeEntries(&block->pending);
        return true;
    }
    if (record->groups.Count() <= msg.groupIndex) {
        const uint32_t first = record->groups.Count();
        record->groups.SetCount(msg.groupIndex + 1);
        for (uint32_t i = first; i < record->groups.Count(); ++i)
            record->groups[i] = nullptr;
    }
    // A reference to the slot, so the new group is stored straight into the array. It is taken
    // after the growth above, which could move the slots.
    Group*& group = record->groups[msg.groupIndex];
    if (!group)
        group = new Group();
    // Also starts the two-second pause before MissionCliRequestTournamentGroup asks for this group
    // again.
    group->groupTime = TimeGetMs();
    group->groupValue = msg.value;
    IFreeEntries(&group->entries);
    uint32_t position = 0;
    for (MissionCliTournamentEntry* const entry : block->pending) {
        // Positions follow arrival order from 1: three entries get 1, 2 and 3.
        entry->position = ++position;
        group->entries.Add(entry);
    }
    // The group owns the entries now, so the list is emptied without deleting them.
    block->pending.Clear();
    const TournamentUiGroup changed = {msg.tournamentId, msg.groupIndex};
    FrameBroadcast(UI_MSG_TOURNAMENT_GROUP_CHANGED, &changed, nullptr);
    return true;
}
