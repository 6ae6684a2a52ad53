// The hero table (the account's hero pool and the heroes in play) and the
// pet table. The server fills both; the commander windows read them.
#include "game/char/charcliint.h"

#include "game/const/constappear.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"

#include "engine/frame/frtree.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <cmath>
#include <cstring>

namespace {

// The equipment slots whose items give a hero the player's look, in the
// order of its five appearance words; then the costume's.
constexpr uint32_t kLookSlots[CHAR_HERO_LOOK_WORDS] = {2, 3, 4, 5, 6};
// Slot numbers for ItemCliGetEquipped, in the same numbering as kLookSlots.
constexpr uint32_t ITEM_SLOT_COSTUME_BODY = 7;
constexpr uint32_t ITEM_SLOT_COSTUME_HAT = 8;
// Bits of the mask that CharCliStatGetVisibleMask returns. Each costume part is shown or hidden by
// its own bit.
constexpr uint32_t CHAR_STAT_VISIBLE_COSTUME_BODY = 0x10;
constexpr uint32_t CHAR_STAT_VISIBLE_COSTUME_HAT = 0x40;
// Appearance words 0, 1, 3, 4 take the costume body's slots 3, 1, 0, 2;
// word 2 is the hat's.
constexpr uint32_t kCostumeWords[4] = {0, 1, 3, 4};
// Read in step with kCostumeWords: index 2 puts piece 0 into appearance word 3. The two arrays
// must keep the same length and order.
constexpr uint32_t kCostumePieces[4] = {3, 1, 0, 2};
constexpr uint32_t CHAR_HERO_WORD_HAT = 2;

// The hero pool is kept sorted by hero number. This index is both where a search looks and where a
// new record must go in; inserting anywhere else would break later searches.
uint32_t IPoolLowerBound(const CharCliContext* context, uint32_t hero) {
    return ICharCliLowerBound(context->heroPool, &CharCliHeroData::hero, hero);
}

CharCliHeroData* IPoolFind(CharCliContext* context, uint32_t hero) {
    const uint32_t index = IPoolLowerBound(context, hero);
    // The lower bound is merely the first record not below the number sought, so equality must be
    // tested. In a pool of heroes 3 and 7, looking for 5 gives index 1, which is hero 7.
    if (index < context->heroPool.Count() && context->heroPool[index].hero == hero)
        return &context->heroPool[index];
    return nullptr;
}

// Heroes in play are sorted by agent, unlike the pool, since the server's commands name the agent.
uint32_t IActiveLowerBound(const CharCliContext* context, AgentId agent) {
    return ICharCliLowerBound(context->heroes, &CharCliHero::agent, agent);
}

CharCliHero* IActiveFind(CharCliContext* context, AgentId agent) {
    const uint32_t index = IActiveLowerBound(context, agent);
    if (index < context->heroes.Count() && context->heroes[index].agent == agent)
        return &context->heroes[index];
    return nullptr;
}

// Pets are sorted by their own agent id, not by their owner's.
uint32_t IPetLowerBound(const CharCliContext* context, AgentId pet) {
    return ICharCliLowerBound(context->pets, &CharCliPetRec::pet, pet);
}

CharCliPetRec* IPetFind(CharCliContext* context, AgentId pet) {
    const uint32_t index = IPetLowerBound(context, pet);
    if (index < context->pets.Count() && context->pets[index].pet == pet)
        return &context->pets[index];
    return nullptr;
}

// HEROES itself is the last number accepted, while HERO_UNUSED is refused. Returns the failed
// condition as text, or null when the number will do.
const char* IRefuseHero(uint32_t hero) {
    return hero != HERO_UNUSED && hero <= HEROES ? nullptr : "hero <= HEROES";
}

const char* IRefuseAgent(AgentId agent) {
    return agent < CHAR_AGENT_ID_LIMIT ? nullptr : "agent < CHAR_AGENT_ID_LIMIT";
}

// Pet notices carry the id and one value in a stack array, so receivers may use the pointer just
// while the broadcast runs.
void IBroadcastPet(uint32_t msg, AgentId pet, uint32_t value) {
    const uint32_t payload[] = {pet, value};
    FrameBroadcast(msg, payload, nullptr);
}

// Makes a copy the pet record owns and must release with MemFree. The size counts the terminator:
// a name of 4 characters takes (4 + 1) * 2 = 10 bytes.
char16_t* INameDup(const char16_t name[]) {
    const size_t bytes = (StrLen(name) + 1) * sizeof(char16_t);
    return static_cast<char16_t*>(MemDup(name, bytes, 0, __FILE__, __LINE__));
}

// The order matters: the id and the name pointer are read while the record is still there, as
// removal shifts the later ones down over it. The notice goes out last, when the pet can no longer
// be found, and carries the id itself in the pointer argument.
void IPetRemoveAt(CharCliContext* context, uint32_t index) {
    const AgentId pet = context->pets[index].pet;
    MemFree(context->pets[index].name);
    context->pets.RemoveAt(index);
    FrameBroadcast(UI_MSG_PET_REMOVED, (const void*)(uintptr_t)pet, nullptr);
}

// The costume pieces over the equipment, as the player chose to show them.
void ICostumeLook(CharCliHeroData* data, uint32_t inventory, uint32_t profession) {
    // Overwrites words that the equipment pass has already filled, so it must run second. The
    // profession must be at least 1, because the piece tables are indexed from 0 by profession -
    // 1.
    const uint32_t mask = CharCliStatGetVisibleMask();
    uint32_t active = 0;
    if (mask & CHAR_STAT_VISIBLE_COSTUME_BODY) {
        // An empty slot, an item without data or an item that is no known costume all end with set
        // at 0. The loop then does not run and the equipment's look stays.
        const ItemId item = ItemCliGetEquipped(inventory, ITEM_SLOT_COSTUME_BODY, &active);
        const ItemData* const itemData = item ? ItemCliGetData(item) : nullptr;
        const uint32_t set = itemData ? ConstCostumeFindBody(itemData->fileId, 0) : 0;
        for (uint32_t i = 0; set && i < 4; ++i) {
            // The material goes into the upper 16 bits above the piece: material 3 and piece
            // 0x1234 make 0x00031234.
            data->appearance[kCostumeWords[i]] =
                ConstCostumeGetBodyPiece(set, kCostumePieces[i], profession - 1) |
                (uint32_t)itemData->material << 16;
            data->colors[kCostumeWords[i]] = itemData->dye;
        }
    }
    if (mask & CHAR_STAT_VISIBLE_COSTUME_HAT) {
        const ItemId item = ItemCliGetEquipped(inventory, ITEM_SLOT_COSTUME_HAT, &active);
        const ItemData* const itemData = item ? ItemCliGetData(item) : nullptr;
        const uint32_t set = itemData ? ConstCostumeFindHat(itemData->fileId, 0) : 0;
        // As with the body, an unknown hat leaves the equipment's word in place.
        if (set) {
            data->appearance[CHAR_HERO_WORD_HAT] =
                ConstCostumeGetHatPiece(set, profession - 1) | (uint32_t)itemData->material << 16;
            data->colors[CHAR_HERO_WORD_HAT] = itemData->dye;
        }
    }
}

} // namespace

// The hero pool ----------------------------------------------------------------------------------

const char* ICharCliHeroApplyAdd(const CharCliHeroReport& report) {
    if (const char* const refusal = IRefuseHero(report.hero))
        return refusal;
    CharCliContext* const context = ICharCliGetContext();
    // A repeated add is logged and dropped, and the first record stays as it is. It returns null,
    // so the message is not refused.
    if (IPoolFind(context, report.hero)) {
        LogPrintA(2, "HeroDataAdd (hero %d, level %d): Hero already added", (int)report.hero,
                  (int)report.level);
        return nullptr;
    }
    // Zeroing matters for what the report does not set: agent 0 marks a hero that is not in play,
    // and the name stays empty unless copied below.
    CharCliHeroData data = {};
    data.hero = report.hero;
    data.level = report.level;
    data.b = report.b;
    data.c = report.c;
    data.d = report.d;
    data.e = report.e;
    data.f = report.f;
    data.flags = report.disabled ? CHAR_HERO_FLAG_DISABLED : 0;
    data.lookFlag = report.lookFlag;
    memcpy(data.appearance, report.appearance, sizeof(data.appearance));
    memcpy(data.colors, report.colors, sizeof(data.colors));
    if (report.lookFlag && report.name)
        StrCopy(data.name, report.name, CHAR_HERO_NAME_CHARS);
    // Inserting at the lower bound keeps the pool sorted. The search above has shown that the
    // number is not there yet, so numbers stay unique.
    const uint32_t index = IPoolLowerBound(context, report.hero);
    context->heroPool.Insert(data, index);
    // Sends the stored record, not the local one. The pointer leads into the array and should not
    // be kept, as a later insertion can move the records.
    FrameBroadcast(UI_MSG_HERO_ADDED, &context->heroPool[index], nullptr);
    return nullptr;
}

const char* ICharCliHeroApplyEnable(uint32_t hero, bool enable) {
    CharCliHeroData* const data = IPoolFind(ICharCliGetContext(), hero);
    if (!data) {
        LogPrintA(2,
                  enable ? "HeroEnable (hero %d): Hero not in hero pool"
                         : "HeroDisable (hero %d): Hero not in hero pool",
                  (int)hero);
        return nullptr;
    }
    // Touches this one bit and leaves the other flags alone. The notice follows even if the hero
    // was already in the state asked for.
    if (enable)
        data->flags &= ~CHAR_HERO_FLAG_DISABLED;
    else
        data->flags |= CHAR_HERO_FLAG_DISABLED;
    FrameBroadcast(enable ? UI_MSG_HERO_ENABLED : UI_MSG_HERO_DISABLED, data, nullptr);
    return nullptr;
}

const char* ICharCliHeroApplyValue(uint32_t hero, uint32_t value) {
    CharCliHeroData* const data = IPoolFind(ICharCliGetContext(), hero);
    if (!data) {
        LogPrintA(2, "HeroEnable (hero %d): Hero not in hero pool", (int)hero);
        return nullptr;
    }
    data->e = value;
    FrameBroadcast(UI_MSG_HERO_VALUE_CHANGED, data, nullptr);
    return nullptr;
}

void ICharCliHeroDisableLocal(uint32_t hero) {
    // Takes the same path as the server's message, so the windows get the usual notice and an
    // unknown hero is just logged.
    ICharCliHeroApplyEnable(hero, false);
}

// Gives a pool hero the player's own look, or removes it when lookFlag is 0. The look is built in
// two layers, equipment first and costume over it. No notice is broadcast from here.
void ICharCliHeroSetLocalState(uint32_t hero, uint32_t lookFlag) {
    CharCliContext* const context = ICharCliGetContext();
    CharCliHeroData* const data = IPoolFind(context, hero);
    if (!data) {
        LogPrintA(2, "HeroEnable (hero %d): Hero not in hero pool", (int)hero);
        return;
    }
    data->lookFlag = lookFlag;
    // Clearing empties the appearance and dye words; the stored name is left as it was.
    if (!lookFlag) {
        memset(data->appearance, 0, sizeof(data->appearance));
        memset(data->colors, 0, sizeof(data->colors));
        return;
    }
    // Without an inventory there is nothing to copy, so the flag is set but the words and the name
    // keep their earlier contents.
    if (!ItemCliHasPlayerInventory())
        return;
    const uint32_t inventory = ItemCliGetPlayerInventory();
    for (uint32_t k = 0; k < CHAR_HERO_LOOK_WORDS; ++k) {
        uint32_t active = 0;
        const ItemId item = ItemCliGetEquipped(inventory, kLookSlots[k], &active);
        const ItemData* const itemData = item ? ItemCliGetData(item) : nullptr;
        // An empty slot writes 0, so nothing of an earlier look survives in that word. Otherwise
        // the file id is combined with the material, shifted up by 16 bits.
        data->appearance[k] = itemData ? itemData->fileId | (uint32_t)itemData->material << 16 : 0;
        data->colors[k] = itemData ? itemData->dye : 0;
    }
    // The costume's pieces are the profession's: without one there are none.
    const uint32_t profession = CharCliAgentGetProfessionPrimary(CharCliAgentGetControlled());
    // A profession of 0 would wrap round to 0xFFFFFFFF when ICostumeLook subtracts 1, and
    // CHAR_PROFESSIONS itself lies outside the range.
    if (profession >= 1 && profession < CHAR_PROFESSIONS)
        ICostumeLook(data, inventory, profession);
    const char16_t* const name = CharCliPlayerGetAccountName(MissionCliGetPlayerId());
    // A missing account name is stored as an empty string, which also wipes any name from before.
    StrCopy(data->name, name ? name : u"", CHAR_HERO_NAME_CHARS);
}

// Heroes in play ---------------------------------------------------------------------------------

const char* ICharCliHeroApplyActivate(uint32_t hero, AgentId agent, uint32_t inventory, uint32_t aiMode) {
    // Just the agent id is range-checked here. A wrong hero number is caught further down, when
    // the pool has no record for it.
    if (const char* const refusal = IRefuseAgent(agent))
        return refusal;
    CharCliContext* const context = ICharCliGetContext();
    if (IActiveFind(context, agent)) {
        LogPrintA(2, "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero already activated",
                  (int)hero, (int)agent, (int)inventory, (int)aiMode);
        return nullptr;
    }
    CharCliHeroData* const data = IPoolFind(context, hero);
    // A hero can come into play only from the pool, so a missing record refuses the message. This
    // is what lets an active hero be traced back to its pool record later.
    if (!data)
        return "charHeroData";
    // Links the pool record to the agent. IHeroSetLevel finds heroes by this field, and
    // IDeactivate sets it back to 0.
    data->agent = agent;
    const uint32_t index = IActiveLowerBound(context, agent);
    // The values follow the order of the members in CharCliHero, so a member added there must be
    // added here as well. The infinite coordinates stand until a move point is given.
    context->heroes.Insert({hero, agent, inventory, aiMode, INFINITY, INFINITY, 0, 0, 0}, index);
    FrameBroadcast(UI_MSG_HERO_ACTIVATED, &context->heroes[index], nullptr);
    return nullptr;
}

namespace {

void IDeactivate(CharCliContext* context, const CharCliHero* active) {
    // A copy is needed because active points into the array: after RemoveAt that place holds the
    // next hero or nothing. Callers must have made sure the pool record exists, since the lookup
    // below is used unchecked.
    const CharCliHero removed = *active;
    IPoolFind(context, removed.hero)->agent = 0;
    // Turns the pointer back into an index by its distance from the start, so the third record
    // gives 2.
    context->heroes.RemoveAt((uint32_t)(active - context->heroes.Data()));
    FrameBroadcast(UI_MSG_HERO_DEACTIVATED, &removed, nullptr);
}

} // namespace

const char* ICharCliHeroApplyDeactivate(AgentId agent) {
    CharCliContext* const context = ICharCliGetContext();
    const CharCliHero* const active = IActiveFind(context, agent);
    if (!active) {
        LogPrintA(2, "HeroDeactivate (agent %d): Hero not activated", (int)agent);
        return nullptr;
    }
    // Checked before anything is changed, so a refusal leaves the hero in play.
    if (!IPoolFind(context, active->hero))
        return "charHeroData";
    IDeactivate(context, active);
    return nullptr;
}

// The message does not say whether the agent is a hero or a pet, so both tables are tried. An
// agent in neither is ignored without a log line.
const char* ICharCliHeroApplyAiMode(AgentId agent, uint32_t mode) {
    CharCliContext* const context = ICharCliGetContext();
    if (CharCliHero* const active = IActiveFind(context, agent)) {
        active->aiMode = mode;
        FrameBroadcast(UI_MSG_HERO_AI_MODE_CHANGED, active, nullptr);
    }
    if (CharCliPetRec* const pet = IPetFind(context, agent)) {
        pet->aiMode = mode;
        IBroadcastPet(UI_MSG_PET_AI_MODE_CHANGED, agent, mode);
    }
    return nullptr;
}

const char* ICharCliHeroApplyTarget(AgentId agent, AgentId target) {
    CharCliContext* const context = ICharCliGetContext();
    // Works like the AI mode above. Windows get the whole record for a hero, but the id and the
    // new value for a pet.
    if (CharCliHero* const active = IActiveFind(context, agent)) {
        active->target = target;
        FrameBroadcast(UI_MSG_HERO_TARGET_CHANGED, active, nullptr);
    }
    if (CharCliPetRec* const pet = IPetFind(context, agent)) {
        pet->target = target;
        IBroadcastPet(UI_MSG_PET_TARGET_CHANGED, agent, target);
    }
    return nullptr;
}

const char* ICharCliHeroApplyMovePoint(AgentId agent, float x, float y, uint32_t plane) {
    CharCliHero* const active = IActiveFind(ICharCliGetContext(), agent);
    if (!active) {
        LogPrintA(2, "CommandMoveToPoint (agent %d, point %f, %f): Hero not activated", (int)agent, (double)x,
                  (double)y);
        return nullptr;
    }
    active->moveX = x;
    active->moveY = y;
    active->movePlane = plane;
    active->moveWord = 0;
    // The coordinates are copied in as raw float bits, since the payload is an array of 32-bit
    // words. Assigning them would convert, turning 1.5 into 1.
    uint32_t payload[5] = {agent, 0, 0, plane, 0};
    memcpy(&payload[1], &x, sizeof(x));
    memcpy(&payload[2], &y, sizeof(y));
    FrameBroadcast(UI_MSG_HERO_MOVE_POINT, payload, nullptr);
    return nullptr;
}

// Unlike ICharCliHeroApplyDeactivate this says nothing when the agent is no hero, as it may be
// called for one that never was.
void ICharCliHeroRemoveAgent(AgentId agent) {
    CharCliContext* const context = ICharCliGetContext();
    const CharCliHero* const active = IActiveFind(context, agent);
    // An activated hero's pool record was there when it came in play.
    if (active && IPoolFind(context, active->hero))
        IDeactivate(context, active);
}

const CharCliHero* CharCliHeroEnumActive(uint32_t* cursor) {
    ASSERT(cursor);
    const CharCliContext* const context = ICharCliGetContext();
    // Start the cursor at 0 and call until null comes back. The cursor is a plain index, so
    // removing a record already passed shifts the rest down and the walk skips one.
    return *cursor < context->heroes.Count() ? &context->heroes[(*cursor)++] : nullptr;
}

const CharCliHeroData* CharCliHeroEnumPool(uint32_t* cursor) {
    ASSERT(cursor);
    const CharCliContext* const context = ICharCliGetContext();
    return *cursor < context->heroPool.Count() ? &context->heroPool[(*cursor)++] : nullptr;
}

const CharCliHeroData* CharCliHeroPoolFind(uint32_t hero) {
    return IPoolFind(ICharCliGetContext(), hero);
}

bool CharCliHeroIsDisabled(uint32_t hero) {
    const CharCliHeroData* const data = IPoolFind(ICharCliGetContext(), hero);
    // A hero that is not in the pool counts as not disabled, so false does not prove that the
    // account has it.
    return data && (data->flags & CHAR_HERO_FLAG_DISABLED);
}

uint32_t CharCliStatGetVisibleMask() {
    return ICharCliGetContext()->statVisibleMask;
}

// Pets -------------------------------------------------------------------------------------------

const char* ICharCliPetApplyAdd(AgentId pet, AgentId owner, const char16_t name[], uint32_t valueA,
                                uint32_t valueB, uint32_t aiMode) {
    if (const char* const refusal = IRefuseAgent(pet))
        return refusal;
    CharCliContext* const context = ICharCliGetContext();
    // Duplicates are tested before the limit, so a repeated add to a full table is logged instead
    // of refused.
    if (IPetFind(context, pet)) {
        LogPrintA(2, "PetAdd (agent %d, aiMode %d): Pet already added", (int)pet, (int)aiMode);
        return nullptr;
    }
    if (context->pets.Count() >= CHAR_PETS_MAX)
        return "pets < CHAR_PETS_MAX";
    // The name is duplicated only once all checks have passed, so no refusal has to free it. From
    // here on the record owns the copy.
    context->pets.Insert({pet, owner, INameDup(name), valueA, valueB, aiMode, 0},
                         IPetLowerBound(context, pet));
    IBroadcastPet(UI_MSG_PET_ADDED, pet, aiMode);
    return nullptr;
}

const char* ICharCliPetApplyRemove(AgentId pet) {
    CharCliContext* const context = ICharCliGetContext();
    const uint32_t index = IPetLowerBound(context, pet);
    if (index >= context->pets.Count() || context->pets[index].pet != pet) {
        LogPrintA(2, "PetRemove (agent %d): Pet not added", (int)pet);
        return nullptr;
    }
    IPetRemoveAt(context, index);
    return nullptr;
}

const char* ICharCliPetApplyRename(AgentId pet, const char16_t name[]) {
    CharCliPetRec* const record = IPetFind(ICharCliGetContext(), pet);
    if (!record) {
        LogPrintA(2, "PetRename (agent %d): Pet data not reported", (int)pet);
        return nullptr;
    }
    // The old name is freed before the new one is copied, so the name passed in must not be the
    // record's own string.
    MemFree(record->name);
    record->name = INameDup(name);
    FrameBroadcast(UI_MSG_PET_RENAMED, (const void*)(uintptr_t)pet, nullptr);
    return nullptr;
}

void ICharCliPetRemoveAgent(AgentId agent) {
    CharCliContext* const context = ICharCliGetContext();
    const uint32_t index = IPetLowerBound(context, agent);
    // An agent that is no pet is passed over without a log line. For a pet, the name is freed and
    // the removal announced as in ICharCliPetApplyRemove.
    if (index < context->pets.Count() && context->pets[index].pet == agent)
        IPetRemoveAt(context, index);
}

void ICharCliPetClear(CharCliContext* context) {
    // Clearing the array does not free the names, so they go first. No removal notices are sent.
    for (CharCliPetRec& pet : context->pets)
        MemFree(pet.name);
    context->pets.Clear();
}

AgentId CharCliPetEnum(uint32_t* cursor) {
    ASSERT(cursor);
    const CharCliContext* const context = ICharCliGetContext();
    // The end is reported as 0, and the cursor then stays where it is.
    return *cursor < context->pets.Count() ? context->pets[(*cursor)++].pet : 0;
}

bool CharCliPetFind(AgentId pet, CharCliPet* out) {
    ASSERT(out);
    const CharCliPetRec* const record = IPetFind(ICharCliGetContext(), pet);
    // On failure the caller's structure is left untouched, so the result must be tested before it
    // is read.
    if (!record)
        return false;
    *out = {record->pet,    record->owner,  record->name,  record->valueA,
            record->valueB, record->aiMode, record->target};
    return true;
}
