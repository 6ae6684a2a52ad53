// The mission client's record: made with each property context, cleared at
// each map change, freed with the context; and the queries that read it.
#include "game/mission/missioncliclockint.h"
#include "game/mission/missionclifeatint.h"
#include "game/mission/missioncliint.h"
#include "game/mission/missionclimanifestint.h"
#include "game/mission/missioncliseam.h"
#include "game/mission/missionteam.h"

#include "game/const/constmission.h"
#include "game/party/tournament.h"
#include "net/gamelib/gcapi.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/core/str.h"

#include <new>

namespace {

// Makes, resets and frees the mission client's context, which lives in a property slot, and
// answers queries from it. Callbacks registered during static initialization tie it to the slot,
// and IMissionCliGetContext is the way in for the queries and setters. Creation fills in what a
// reset leaves alone, builds the sub-records and then runs the same reset that a map change uses,
// so both end in the same no-map state. Chapter masks are worked out from the account on first
// need and kept until they are marked unknown. Map queries look up the constant record of the
// current map id and fall back to 0 or false without one.
void* ISlotCreate() {
    return MissionCliCreateContext();
}

void ISlotDestroy(void* value) {
    MissionCliDestroyContext(static_cast<MissionCliContext*>(value));
}

// The variable exists only so that its initializer runs before main or on load; nothing reads it.
// Both callbacks are registered together so that what the slot creates is freed by the matching
// function.
[[maybe_unused]] const bool s_slotRegistered = [] {
    PropRegisterSlot(PROP_SLOT_MISSION, ISlotCreate);
    PropRegisterSlotDestroy(PROP_SLOT_MISSION, ISlotDestroy);
    return true;
}();

// forNoOutpost is compared with the negated outpost argument. Region type 5 therefore gives 3
// without an outpost and 4 with one.
struct GameTypeRow {
    uint32_t gameType;
    bool forNoOutpost;
    uint32_t regionType;
};

// The first row for the flag and region type wins: region type 13 has two
// rows without the flag and answers 0.
constexpr GameTypeRow s_gameTypeRows[] = {
    {5, true, 1},   {5, true, 0},  {5, true, 6},   {5, true, 7},    {5, true, 15},  {15, true, 19},
    {0, true, 13},  {3, true, 5},  {3, true, 8},   {3, true, 9},    {3, true, 10},  {3, true, 11},
    {3, true, 13},  {2, true, 4},  {7, true, 12},  {16, false, 20}, {6, false, 16}, {6, false, 1},
    {6, false, 0},  {6, false, 6}, {6, false, 7},  {4, false, 5},   {4, false, 8},  {4, false, 9},
    {4, false, 11}, {1, false, 2}, {1, false, 14}, {1, false, 18},  {10, false, 3}, {8, false, 12},
};
// The array takes its size from its rows, so a row added or dropped by accident stops the build
// here.
static_assert(arrsize(s_gameTypeRows) == 30, "the game type rows");

// A chapter's bit is set by any of its feature bits or access bits.
struct ChapterRow {
    // The bit this row adds to its mask. A row with neither features nor access can never match
    // and just fills its place in the table.
    uint32_t bit;
    uint64_t features;
    uint64_t access;
};
// The one is 64 bits wide so that bits above 31, such as 42, can be formed; n must stay below 64.
constexpr uint64_t Bit(uint32_t n) {
    return uint64_t{1} << n;
}
// The first index is the mask's place in the computed array, 0 for chapterMask1 up to 3 for
// chapterMask4. Each row of the second group accepts at least what its counterpart in the first
// does, so a computed chapterMask2 contains every bit of chapterMask1.
constexpr ChapterRow s_chapterRows[4][5] = {
    {{0x2, Bit(0), 0}, {0x4, Bit(1), 0}, {0x8, Bit(2), 0}, {0x10, 0, Bit(17)}, {0x20, 0, Bit(33)}},
    {{0x2, Bit(0) | Bit(3), 0},
     {0x4, Bit(1) | Bit(4), 0},
     {0x8, Bit(2) | Bit(5), 0},
     {0x10, 0, Bit(17) | Bit(32)},
     {0x20, 0, Bit(33)}},
    {{0x2, Bit(20), 0}, {0x4, Bit(21), 0}, {0x8, Bit(22), 0}, {0x10, 0, Bit(18)}, {0x20, 0, 0}},
    {{0x2, Bit(40), 0}, {0x4, Bit(41), 0}, {0x8, Bit(42), 0}, {0x10, 0, Bit(18)}, {0x20, 0, 0}},
};
// Only these bits of the account's masks speak of chapters.
constexpr uint64_t CHAPTER_FEATURE_BITS = 0x70003Full | (uint64_t{0x700} << 32);
// Access bits 17, 18, 32 and 33, just as the feature constant covers bits 0 to 5, 20 to 22 and 40
// to 42. A table row that uses a new bit needs it added here or there, or the filter drops it
// before the row is tested.
constexpr uint64_t CHAPTER_ACCESS_BITS = 0x60000ull | (uint64_t{0x3} << 32);

// One unknown mask is enough to work out all four again, which overwrites the known ones too.
// After that the account is not asked again until the masks are reset.
void IComputeMasksIfUnknown(MissionCliContext* context) {
    if (context->chapterMask1 != MISSION_CHAPTER_MASK_UNKNOWN &&
        context->chapterMask2 != MISSION_CHAPTER_MASK_UNKNOWN &&
        context->chapterMask3 != MISSION_CHAPTER_MASK_UNKNOWN &&
        context->chapterMask4 != MISSION_CHAPTER_MASK_UNKNOWN)
        return;
    uint32_t masks[4];
    IMissionCliComputeChapterMasks(GcGetAccountAccess(1), GcGetAccountFeatures(1), masks);
    context->chapterMask1 = masks[0];
    context->chapterMask2 = masks[1];
    context->chapterMask3 = masks[2];
    context->chapterMask4 = masks[3];
}

// The current map's constant record, or null on no map.
const ConstMissionClientData* ICurrentMapData() {
    // MISSIONS is the id that a reset stores for no map, so the range test covers both that and
    // any larger id.
    const uint32_t mapId = IMissionCliGetContext()->mapId;
    return mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
}

void ICopyName(char16_t dst[], uint32_t chars, const char16_t src[]) {
    StrCopy(dst, src, chars);
}

} // namespace

MissionCliContext* MissionCliCreateContext() {
    MissionCliContext* const context = new MissionCliContext();
    MemZero(context, sizeof(*context));
    // These masks and the last played map are set here because MissionCliContextReset leaves them
    // untouched; the zeroed memory would pass for known, empty masks.
    context->chapterMask1 = MISSION_CHAPTER_MASK_UNKNOWN;
    context->chapterMask2 = MISSION_CHAPTER_MASK_UNKNOWN;
    context->chapterMask3 = MISSION_CHAPTER_MASK_UNKNOWN;
    context->chapterMask4 = MISSION_CHAPTER_MASK_UNKNOWN;
    context->lastPlayedMapId = MISSIONS;
    context->manifest = IMissionCliManifestCreate();
    context->observe = IMissionCliObserveCreate();
    context->tournaments = MissionCliTournamentsCreate();
    context->teams = MissionCliTeamsCreate();
    context->clocks = IMissionCliClocksCreate();
    context->feats = IMissionCliFeatsCreate();
    // Has to come after the sub-records are made, since the reset hands each of them to its own
    // reset function.
    MissionCliContextReset(context);
    return context;
}

// Takes null. The sub-records are owned by the context and go first, while their pointers can
// still be read.
void MissionCliDestroyContext(MissionCliContext* context) {
    if (!context)
        return;
    MissionCliTeamsDestroy(context->teams);
    IMissionCliClocksDestroy(context->clocks);
    IMissionCliFeatsDestroy(context->feats);
    MissionCliTournamentsDestroy(context->tournaments);
    IMissionCliObserveDestroy(context->observe);
    IMissionCliManifestDestroy(context->manifest);
    delete context;
}

void MissionCliContextReset(MissionCliContext* context) {
    ASSERT(context);
    // The travelling character, the account, the chapter masks, the player
    // id, the last played map, the games' records and what the manifests
    // have gathered outlive the map.
    context->characterName[0] = 0;
    IMissionCliManifestReset(context->manifest);
    IMissionCliObserveReset(context->observe);
    MissionCliTournamentsReset(context->tournaments);
    MissionCliTeamsReset(context->teams);
    IMissionCliClocksReset(context->clocks);
    IMissionCliFeatsReset(context->feats);
    context->transferFlags = 0;
    // The no-map values are not all zero: district is -1, and the region and both map fields take
    // their own markers, so zeroing the record would not do in place of this.
    context->district = -1;
    context->region = MISSION_REGION_NONE;
    context->mapId = MISSIONS;
    context->map = MISSION_MAPS;
    // Drops connected, game master, observer and cinematic together, so each of those queries
    // answers false until the flags are set again.
    context->playerFlags = 0;
    context->serverTimeOffset = 0;
    context->gameValue = 0;
}

// The context must exist: callers use the result without a test. Code that may run after the
// property context has ended has to ask PropGet itself, as IMissionCliResetForTest does.
MissionCliContext* IMissionCliGetContext() {
    MissionCliContext* const context = static_cast<MissionCliContext*>(PropGet(PROP_SLOT_MISSION));
    ASSERT(context);
    return context;
}

MissionCliTournaments* MissionCliGetTournaments() {
    return IMissionCliGetContext()->tournaments;
}

void IMissionCliComputeChapterMasks(uint64_t access, uint64_t features, uint32_t masks[4]) {
    const uint64_t a = access & CHAPTER_ACCESS_BITS;
    const uint64_t f = features & CHAPTER_FEATURE_BITS;
    for (uint32_t mask = 0; mask < 4; ++mask) {
        uint32_t bits = 0;
        for (const ChapterRow& row : s_chapterRows[mask]) {
            // A single matching bit is enough. An account with only access bit 18 gets 0x10 in the
            // third and fourth masks, each 0x11 with the base bit, and 0 in the first two.
            if ((f & row.features) || (a & row.access))
                bits |= row.bit;
        }
        // Any chapter also grants the base bit.
        masks[mask] = bits ? bits | 1 : 0;
    }
}

uint32_t MissionCliGetMap() {
    return IMissionCliGetContext()->map;
}

uint32_t MissionCliGetMapId() {
    return IMissionCliGetContext()->mapId;
}

uint32_t MissionCliGetLastPlayedMapId() {
    return IMissionCliGetContext()->lastPlayedMapId;
}

int32_t MissionCliGetDistrict() {
    return IMissionCliGetContext()->district;
}

int32_t MissionCliGetRegion() {
    return IMissionCliGetContext()->region;
}

PlayerId MissionCliGetPlayerId() {
    return IMissionCliGetContext()->playerId;
}

bool MissionCliIsGameMaster() {
    return (IMissionCliGetContext()->playerFlags & PLAYER_FLAG_GAME_MASTER) != 0;
}

bool MissionCliIsObserver() {
    return (IMissionCliGetContext()->playerFlags & PLAYER_FLAG_OBSERVER) != 0;
}

bool MissionCliIsConnected() {
    return (IMissionCliGetContext()->playerFlags & PLAYER_FLAG_CONNECTED) != 0;
}

bool MissionCliGetPlayerFlagCinematic() {
    return (IMissionCliGetContext()->playerFlags & PLAYER_FLAG_CINEMATIC) != 0;
}

bool MissionCliGetContextFlag() {
    return (IMissionCliGetContext()->transferFlags & MISSION_TRANSFER_CONTEXT) != 0;
}

// True from either bit, so a transfer counts as pending while it is being requested and while it
// connects.
bool MissionCliIsTransferPending() {
    return (IMissionCliGetContext()->transferFlags &
            (MISSION_TRANSFER_REQUESTING | MISSION_TRANSFER_CONNECTING)) != 0;
}

uint32_t MissionCliGetGameValue() {
    return IMissionCliGetContext()->gameValue;
}

void MissionCliGetServerAddress(NetAddr* address) {
    ASSERT(address);
    *address = IMissionCliGetContext()->current.serverAddress;
}

// Points into the context, so a later set shows through the same pointer, which ends with the
// context.
const uint8_t* MissionCliGetCharacterGuid() {
    return IMissionCliGetContext()->characterGuid;
}

const char16_t* MissionCliGetCharacterName() {
    return IMissionCliGetContext()->characterName;
}

const char16_t* MissionCliGetAccountName() {
    return IMissionCliGetContext()->accountName;
}

void MissionCliSetCharacterGuid(const uint8_t guid[MISSION_GUID_BYTES]) {
    ASSERT(guid);
    // Copies a fixed number of bytes. The array size in the parameter is not enforced by the
    // language, so the caller must supply all MISSION_GUID_BYTES.
    MemCopy(IMissionCliGetContext()->characterGuid, guid, MISSION_GUID_BYTES);
}

void MissionCliSetCharacterName(const char16_t name[]) {
    ASSERT(name);
    ICopyName(IMissionCliGetContext()->characterName, MISSION_CHARACTER_NAME_CHARS, name);
}

void MissionCliSetAccountName(const char16_t name[]) {
    ASSERT(name);
    ICopyName(IMissionCliGetContext()->accountName, MISSION_ACCOUNT_NAME_CHARS, name);
}

// Joins the first and third masks, while MissionCliGetChapterStorage gives the first alone. For an
// account with only access bit 18 this is 0x11 and the storage answer is 0.
uint32_t MissionCliGetChapterAccess() {
    MissionCliContext* const context = IMissionCliGetContext();
    IComputeMasksIfUnknown(context);
    return context->chapterMask1 | context->chapterMask3;
}

uint32_t MissionCliGetChapterStorage() {
    MissionCliContext* const context = IMissionCliGetContext();
    IComputeMasksIfUnknown(context);
    return context->chapterMask1;
}

uint32_t MissionCliGetChapterPlayable() {
    MissionCliContext* const context = IMissionCliGetContext();
    IComputeMasksIfUnknown(context);
    return context->chapterMask2;
}

// The next chapter query works the masks out afresh from the account, so this is needed for a
// change of the account's bits to show.
void MissionCliResetChapterMasks() {
    MissionCliContext* const context = IMissionCliGetContext();
    context->chapterMask1 = MISSION_CHAPTER_MASK_UNKNOWN;
    context->chapterMask2 = MISSION_CHAPTER_MASK_UNKNOWN;
    context->chapterMask3 = MISSION_CHAPTER_MASK_UNKNOWN;
    context->chapterMask4 = MISSION_CHAPTER_MASK_UNKNOWN;
}

// The map id must have a constant record, because the result is used without a test. A region type
// without a row for the flag answers GAME_TYPES, as type 20 does without an outpost.
uint32_t MissionCliGetGameType(uint32_t mapId, bool outpost) {
    const uint32_t regionType = ConstMissionGetClientData(mapId)->regionType;
    for (const GameTypeRow& row : s_gameTypeRows) {
        if (row.forNoOutpost == !outpost && row.regionType == regionType)
            return row.gameType;
    }
    return GAME_TYPES;
}

bool MissionCliIsMapType5() {
    const ConstMissionClientData* const data = ICurrentMapData();
    return data && data->chapter == CONST_MAP_CHAPTER_SPECIAL;
}

uint32_t MissionCliGetMapWorld() {
    const ConstMissionClientData* const data = ICurrentMapData();
    return data ? data->world : 0;
}

// The 0 given without a map is also a region type that the game type table lists, so it does not
// by itself tell that there is no map.
uint32_t MissionCliGetMapRegionType() {
    const ConstMissionClientData* const data = ICurrentMapData();
    return data ? data->regionType : 0;
}

uint32_t MissionCliGetMapFlagBits() {
    const ConstMissionClientData* const data = ICurrentMapData();
    return data ? data->flags : 0;
}

bool MissionCliIsChatRestricted() {
    const ConstMissionClientData* const data = ICurrentMapData();
    const uint32_t regionType = data ? data->regionType : 0;
    const uint32_t flags = data ? data->flags : 0;
    // These two conditions restrict chat on any kind of map, and the region one even without a
    // map.
    if (regionType == 4 || GcGetRegion() == -2)
        return true;
    // The flag and region type 6 count only while the map is MISSION_MAP_GAME; elsewhere they
    // restrict nothing.
    return MissionCliGetMap() == MISSION_MAP_GAME && ((flags & CONST_MAP_FLAG_RESTRICTED) || regionType == 6);
}

bool MissionCliIsHomeTerritory() {
    const int32_t home = GcGetHomeRegion();
    return home == 5 || home == 6;
}

// Sets only the kind of map; the map id is set apart by IMissionCliSetDistrict.
// MissionCliIsChatRestricted reads both, so they should describe the same map.
void IMissionCliSetMap(uint32_t map) {
    IMissionCliGetContext()->map = map;
}

void IMissionCliSetDistrict(uint32_t mapId, int32_t language, int32_t district) {
    MissionCliContext* const context = IMissionCliGetContext();
    context->mapId = mapId;
    // The language argument is kept as the region, and MissionCliGetRegion returns it.
    context->region = language;
    context->district = district;
}

void IMissionCliSetPlayerId(uint32_t playerId) {
    IMissionCliGetContext()->playerId = playerId;
}

void IMissionCliSetChapterMasks(uint32_t access, uint32_t playable) {
    MissionCliContext* const context = IMissionCliGetContext();
    context->chapterMask1 = access;
    context->chapterMask2 = playable;
    // Zero counts as known, so the given masks are not replaced by computed ones at the next
    // query, and MissionCliGetChapterAccess returns just the access given here.
    context->chapterMask3 = 0;
    context->chapterMask4 = 0;
}

void IMissionCliResetForTest() {
    // Tests may end their property context first: then nothing is left to reset.
    MissionCliContext* const context = static_cast<MissionCliContext*>(PropGet(PROP_SLOT_MISSION));
    if (!context)
        return;
    MissionCliContextReset(context);
    // The ordinary reset keeps the player id, so it is cleared here in addition.
    context->playerId = 0;
}
