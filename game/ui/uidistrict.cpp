// District counts: the query and answer pair of the game connection, and the
// records the district selector reads.

#include "game/ui/uidistrict.h"

#include "game/ui/uimsg.h"
#include "game/ui/controls/uictldistrict.h"
#include "game/ui/uiseam.h"

#include "game/const/constmission.h"

#include "engine/frame/frtree.h"
#include "engine/text/text.h"

#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcgame.h"
#include "net/msg/msg.h"
#include "net/msg/msgconn.h"
#include "net/services/district.h"

#include "base/rtl/core/clock.h"
#include "base/rtl/core/log.h"

#include <cstring>

namespace {

// A record is free, asked or answered: used is set when the pair is asked for, and counts and
// answerMs mean something only once answered is set.
struct CountsRecord {
    bool used;
    bool answered;
    uint32_t mission;
    int32_t territory;
    uint32_t queryMs;
    uint32_t answerMs;
    uint32_t counts[GC_GAME_DISTRICT_LANGUAGES];
};

CountsRecord s_records[DISTRICT_COUNTS_RECORDS];

// Records past their time go before anything reads or adds one. A record
// never answered goes as long after its question.
void DropExpired(uint32_t nowMs) {
    for (CountsRecord& record : s_records) {
        if (!record.used)
            continue;
        const uint32_t since = record.answered ? record.answerMs : record.queryMs;
        // Unsigned subtraction keeps the age right when the millisecond clock wraps: 5 -
        // 0xFFFFFFFB is 10.
        if (nowMs - since >= DISTRICT_COUNTS_DROP_MS)
            record = {};
    }
}

CountsRecord* Find(uint32_t mission, int32_t territory) {
    // Each lookup sweeps first, so a returned record is within its time. A later lookup may clear
    // the slot, so the pointer is not for keeping.
    DropExpired(TimeGetMs());
    for (CountsRecord& record : s_records) {
        if (record.used && record.mission == mission && record.territory == territory)
            return &record;
    }
    return nullptr;
}

// A free record, else the one asked longest ago.
CountsRecord* Make(uint32_t mission, int32_t territory, uint32_t nowMs) {
    CountsRecord* chosen = &s_records[0];
    for (CountsRecord& record : s_records) {
        if (!record.used) {
            chosen = &record;
            break;
        }
        // Ages are compared rather than times, which stays right across a clock wrap: with ages of
        // 500 and 900 ms the second is replaced.
        if (nowMs - record.queryMs > nowMs - chosen->queryMs)
            chosen = &record;
    }
    *chosen = {};
    // queryMs is still 0 here; the caller stamps it before the next lookup, which could otherwise
    // take the record for expired and drop it.
    chosen->used = true;
    chosen->mission = mission;
    chosen->territory = territory;
    return chosen;
}

bool IsTerritory(int32_t territory) {
    return (territory >= 0 && territory < TERRITORIES) || territory == TERRITORY_INTERNATIONAL;
}

bool OnCounts(const void* message, void*) {
    const GcGameDistrictCounts* const answer = static_cast<const GcGameDistrictCounts*>(message);
    // The pair is checked before it serves as a key. A refused answer changes no counts and
    // returns true like an accepted one.
    if (answer->mission >= MISSIONS || !IsTerritory(answer->territory)) {
        LogPrintA(2, "District counts: answer for map %u territory %d refused: no such district",
                  answer->mission, (int)answer->territory);
        return true;
    }
    CountsRecord* const record = Find(answer->mission, answer->territory);
    if (!record) {
        LogPrintA(2, "District counts: answer for map %u territory %d refused: not asked", answer->mission,
                  (int)answer->territory);
        return true;
    }
    // The selector's list carries district numbers in 12 bits.
    for (uint32_t language = 0; language < GC_GAME_DISTRICT_LANGUAGES; ++language)
        record->counts[language] =
            answer->counts[language] > DISTRICT_COUNT_MAX ? DISTRICT_COUNT_MAX : answer->counts[language];
    // Marked and stamped before the broadcast, so that a listener reading the counts at once gets
    // the new ones.
    record->answered = true;
    record->answerMs = TimeGetMs();
    const UiMsgDistrictCounts received = {answer->mission, answer->territory};
    FrameBroadcast(UI_MSG_DISTRICT_COUNTS_RECEIVED, &received, nullptr);
    return true;
}

// The first element is the message id, and the lengths 3 and 4 given below count it. The fields
// follow the order of the message structs' members.
const MsgField QUERY_DESC[] = {GC_GAME_MSG_DISTRICT_COUNTS_QUERY, MSG_FIELD_U32, MSG_FIELD_U32};
const MsgField COUNTS_DESC[] = {GC_GAME_MSG_DISTRICT_COUNTS, MSG_FIELD_U32, MSG_FIELD_U32,
                                MsgFieldArray(2, GC_GAME_DISTRICT_LANGUAGES)};
const MsgSendEntry SEND[] = {{QUERY_DESC, 3}};
const MsgRecvEntry RECV[] = {{COUNTS_DESC, 4, OnCounts}};

// Registers both messages during static initialisation. It stands after SEND and RECV, so they are
// ready by the time it hands them over.
const struct DistrictCountsRegistration {
    DistrictCountsRegistration() { MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, SEND, 1, RECV, 1); }
} s_registration;

} // namespace

uint32_t DistrictCountsGet(uint32_t mission, int32_t territory, uint32_t language) {
    const CountsRecord* const record = Find(mission, territory);
    if (!record || !record->answered || language >= GC_GAME_DISTRICT_LANGUAGES)
        return 0;
    return record->counts[language];
}

uint32_t DistrictCountsGetState(uint32_t mission, int32_t territory) {
    const CountsRecord* const record = Find(mission, territory);
    if (!record || !record->answered)
        return DISTRICT_COUNTS_NONE;
    // The limit itself still counts as answered: at 30999 ms the state is 1, at 31000 it is 2,
    // though the counts stay readable until the record is dropped.
    return TimeGetMs() - record->answerMs > DISTRICT_COUNTS_STALE_MS ? DISTRICT_COUNTS_STALE
                                                                     : DISTRICT_COUNTS_ANSWERED;
}

void DistrictCountsQuery(uint32_t mission, int32_t territory) {
    const uint32_t nowMs = TimeGetMs();
    CountsRecord* record = Find(mission, territory);
    if (record && nowMs - record->queryMs < DISTRICT_COUNTS_QUERY_MS)
        return;
    if (!record)
        record = Make(mission, territory, nowMs);
    // Asking again keeps the old counts and the answered mark, so readers go on getting them until
    // the new answer lands.
    record->queryMs = nowMs;
    const GcGameDistrictCountsQuery query = {GC_GAME_MSG_DISTRICT_COUNTS_QUERY, mission, territory};
    // Without a connection nothing is sent, yet the record and its time stay, so the pair still
    // waits out the interval.
    if (MsgConn* const conn = GcGetGameConn())
        MsgConnSend(conn, sizeof(query), &query);
}

void DistrictCountsReset() {
    memset(s_records, 0, sizeof(s_records));
}

uint64_t IDistrictCountsGetStateDigest() {
    // Field by field: a record's padding holds nothing.
    uint64_t digest = 0xCBF29CE484222325ull;
    const auto add = [&digest](uint32_t word) {
        for (uint32_t shift = 0; shift < 32; shift += 8)
            digest = (digest ^ ((word >> shift) & 0xFF)) * 0x100000001B3ull;
    };
    for (const CountsRecord& record : s_records) {
        add(record.used);
        add(record.answered);
        add(record.mission);
        add((uint32_t)record.territory);
        add(record.queryMs);
        add(record.answerMs);
        for (const uint32_t count : record.counts)
            add(count);
    }
    return digest;
}

void IDistrictCountsAnswer(uint32_t mission, int32_t territory, const uint32_t counts[]) {
    // Asking first makes sure the pair has a record, as OnCounts refuses answers nobody asked for;
    // the answer then takes the same checks, cap and broadcast as one from the server.
    DistrictCountsQuery(mission, territory);
    GcGameDistrictCounts answer = {GC_GAME_MSG_DISTRICT_COUNTS, mission, territory, {}};
    memcpy(answer.counts, counts, sizeof(answer.counts));
    OnCounts(&answer, nullptr);
}

uint32_t UiGetTerritoryTextId(int32_t territory) {
    if (!IsTerritory(territory))
        return TEXTSTRS;
    return UiDistrictRegionTextId(UiDistrictRegionOf(territory));
}
