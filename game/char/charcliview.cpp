// What the server shows of agents beyond their events: visible equipment
// with the auras of costumes, name plates and states, book actions, sounds
// at points of the map, the preview models of the character screens, and
// the agent team list.
//
// Equipment needs the agent's character object: for another agent the
// message is logged and ignored. An item the item client does not know, a
// prop beyond the ninth, an agent beyond the limit, a file id no archive
// file has and a state for an agent the agent system does not know are
// refused. The map's sounds are kept
// until the map changes; finished ones make room for new ones, and beyond
// CHAR_MAP_SOUNDS_MAX playing at once a sound is refused.
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"

#include "game/agentview/agentview.h"
#include "game/agentview/agentviewchar.h"
#include "game/const/constappear.h"
#include "game/const/consteffect.h"
#include "game/item/itemcli.h"

#include "engine/agent/agent.h"
#include "engine/frame/frtree.h"
#include "engine/map/map.h"
#include "engine/sound/snd.h"

#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/file.h"

#include <bit>
#include <cstring>

namespace {

// The kind AgentGetInfo reports for agents whose states go to the AvGadget calls instead of the
// AvChar ones.
constexpr uint32_t AGENTDEF_GADGET = 2;
// The view's slot of each prop.
constexpr uint32_t kPropSlot[CHAR_PROPS] = {0, 1, 2, 5, 3, 6, 4, 7, 8};
// Slots of the view, not prop numbers. They equal props 7 and 8 only because kPropSlot maps those
// two to themselves; props 3 to 6 are reordered, so prop 4 is slot 3.
constexpr uint32_t SLOT_COSTUME_BODY = 7;
constexpr uint32_t SLOT_COSTUME_HAT = 8;
// The costume sets are searched by the key of profession index 0.
constexpr uint32_t COSTUME_SEARCH_PROFESSION = 0;
constexpr float MAP_SOUND_ALTITUDE_RADIUS = 1.0f;
constexpr uint32_t MAP_SOUND_FADE_MS = 500;

// Whether a server's file id names an archive file: the paths cannot name
// another.
bool IIsFileId(uint32_t fileId) {
    return fileId && fileId <= FILE_ID_PATH_MAX;
}

// Null covers two cases, an agent the agent system does not know and one that is no character.
// agentDef, when given, is written for any known agent, so it can tell the two apart; for an
// unknown one it stays untouched.
CCharCliChar* IFindChar(AgentId agent, uint32_t* agentDef = nullptr) {
    uint32_t def = 0;
    void* object = nullptr;
    if (!AgentGetInfo(agent, &def, &object))
        return nullptr;
    if (agentDef)
        *agentDef = def;
    return def == KS_AGENTDEF_CHAR ? static_cast<CCharCliChar*>(object) : nullptr;
}

// The type of an item still known; a removed one has none.
bool IIsBundle(uint32_t item) {
    // The order matters: ItemCliGetData is reached only once the item is non-zero and validated.
    // ISetProp also asks about the old item, which may be gone by now and then counts as no
    // bundle.
    return item && ItemCliValidate(item) && ItemCliGetData(item)->type == CHAR_ITEM_TYPE_BUNDLE;
}

// The aura a costume item puts on in its slot, or COSTUME_AURA_NONE.
uint32_t ICostumeAura(uint32_t item, uint32_t slot) {
    // Goes from the item's file id to a costume set and from the set to its aura. An item of 0,
    // one no longer known and one in no set end alike in COSTUME_AURA_NONE.
    if (!item || !ItemCliValidate(item))
        return COSTUME_AURA_NONE;
    const uint32_t key = ItemCliGetData(item)->fileId;
    if (slot == SLOT_COSTUME_BODY) {
        const uint32_t set = ConstCostumeFindBody(key, COSTUME_SEARCH_PROFESSION);
        return set ? ConstCostumeGetBody(set) : COSTUME_AURA_NONE;
    }
    const uint32_t set = ConstCostumeFindHat(key, COSTUME_SEARCH_PROFESSION);
    return set ? ConstCostumeGetHat(set) : COSTUME_AURA_NONE;
}

// Records the item on the character object, then brings the view into line: bundle messages,
// costume aura and finally the slot itself. Item 0 empties the prop. A non-zero item must be
// validated already; IApplyEquipment does that.
void ISetProp(CCharCliChar* object, uint32_t prop, uint32_t item) {
    const AgentId agent = object->m_agent;
    // Read before SetEquipment overwrites it: the old item decides below which bundle message is
    // due and which aura comes off.
    const uint32_t old = object->m_equipment[prop];
    object->SetEquipment(prop, item);
    // Only prop 0 announces bundles, and only on a change. Exchanging one bundle for another sends
    // the added message alone; exchanging a bundle for another kind of item or for 0 sends the
    // removed one.
    if (prop == 0 && item != old) {
        if (IIsBundle(item)) {
            const uint32_t payload[] = {agent, item};
            FrameBroadcast(UI_MSG_VISIBLE_ITEM_ADDED, payload, nullptr);
        } else if (IIsBundle(old)) {
            const uint32_t payload[] = {agent};
            FrameBroadcast(UI_MSG_VISIBLE_ITEM_REMOVED, payload, nullptr);
        }
    }
    const uint32_t slot = kPropSlot[prop];
    if (slot == SLOT_COSTUME_BODY || slot == SLOT_COSTUME_HAT) {
        // The old aura comes off before the new one goes on, so a change of costume does not leave
        // both on the agent. The same item again switches its aura off and on.
        const uint32_t oldAura = ICostumeAura(old, slot);
        if (oldAura != COSTUME_AURA_NONE)
            AvCharEffect00(agent, oldAura, 0);
        const uint32_t aura = ICostumeAura(item, slot);
        if (aura != COSTUME_AURA_NONE) {
            ICharCliPreloadModel(ConstAuraGet(aura)->fileId);
            AvCharEffect00(agent, aura, 1);
        }
    }
    if (item)
        AvCharAction09(agent, slot, item);
    else
        AvCharAction27(agent, slot);
}

// Props first..first + count - 1 take the items.
const char* IApplyEquipment(AgentId agent, uint32_t first, uint32_t count, const uint32_t items[]) {
    // Returns the text of the condition that failed, or null when nothing is to be refused; the
    // handlers pass it on to MsgHandlerResult.
    if (first + count > CHAR_PROPS)
        return "prop < CHAR_PROPS";
    // All items are checked before the first is set, so a refused message leaves the equipment as
    // it was instead of half changed. Item 0 skips the check, as it empties the prop.
    for (uint32_t i = 0; i < count; ++i) {
        if (items[i] && !ItemCliValidate(items[i]))
            return "ItemCliValidate(item)";
    }
    CCharCliChar* const object = IFindChar(agent);
    if (!object) {
        LogPrintA(2, "Equipment for agent %u without a character object ignored", agent);
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i)
        ISetProp(object, first + i, items[i]);
    return nullptr;
}

bool IOnEquip2(const void* message, void*) {
    const CharMsgEquip2& r = MsgRecord<CharMsgEquip2>(message, CHAR_MSG_EQUIP_2);
    return MsgHandlerResult(message, IApplyEquipment(r.agent, 0, arrsize(r.items), r.items));
}

bool IOnEquip9(const void* message, void*) {
    const CharMsgEquip9& r = MsgRecord<CharMsgEquip9>(message, CHAR_MSG_EQUIP_9);
    return MsgHandlerResult(message, IApplyEquipment(r.agent, 0, arrsize(r.items), r.items));
}

bool IOnEquipOne(const void* message, void*) {
    const CharMsgAgentPair& r = MsgRecord<CharMsgAgentPair>(message, CHAR_MSG_EQUIP_ONE);
    // Needed although IApplyEquipment tests the range too: with r.first at 0xFFFFFFFF, first +
    // count would wrap to 0 there and pass.
    if (r.first >= CHAR_PROPS)
        MSG_HANDLER_REFUSE(message, "prop < CHAR_PROPS");
    return MsgHandlerResult(message, IApplyEquipment(r.agent, r.first, 1, &r.second));
}

bool IOnMannequinCreate(const void* message, void*) {
    const CharMsgMannequinCreate& r = MsgRecord<CharMsgMannequinCreate>(message, CHAR_MSG_MANNEQUIN_CREATE);
    uint32_t halves[CHAR_MANNEQUIN_PARTS];
    uint32_t bytes[CHAR_MANNEQUIN_PARTS];
    for (uint32_t i = 0; i < CHAR_MANNEQUIN_PARTS; ++i) {
        halves[i] = r.halves[i];
        bytes[i] = r.bytes[i];
    }
    AvMannequinCreate(r.slot, r.a, r.b, r.models, halves, bytes);
    return true;
}

bool IOnMannequinDestroy(const void* message, void*) {
    AvMannequinDestroy(MsgRecord<CharMsgValue>(message, CHAR_MSG_MANNEQUIN_DESTROY).value);
    return true;
}

bool IOnMannequinUpdate(const void* message, void*) {
    const CharMsgMannequinUpdate& r = MsgRecord<CharMsgMannequinUpdate>(message, CHAR_MSG_MANNEQUIN_UPDATE);
    const float direction[] = {r.directionX, r.directionY};
    AvMannequinUpdate(r.slot, r.position, direction);
    return true;
}

bool IOnNameplate(const void* message, void*) {
    const CharMsgNameplate& r = MsgRecord<CharMsgNameplate>(message, CHAR_MSG_AGENT_NAMEPLATE);
    AvCharSetNameplate({r.x, r.y, r.plane}, r.agent, r.a, r.b, r.c);
    return true;
}

bool IOnAgentState(const void* message, void*) {
    const CharMsgAgentState& r = MsgRecord<CharMsgAgentState>(message, CHAR_MSG_AGENT_STATE);
    uint32_t agentDef = 0;
    void* object = nullptr;
    // An unknown agent refuses the message here, whereas IOnAgentStateEx accepts and drops it.
    if (!AgentGetInfo(r.agent, &agentDef, &object))
        MSG_HANDLER_REFUSE(message, "result");
    const AvPoint point = {r.x, r.y, r.plane};
    // bit_cast keeps the 32 bits and reads them as a float: 0x3F800000 becomes 1.0, where a
    // numeric conversion would give 1065353216. An agent that is neither character nor gadget
    // passes without effect.
    if (agentDef == KS_AGENTDEF_CHAR)
        AvCharAction11(r.agent, point, std::bit_cast<float>(r.f), r.a, r.b);
    else if (agentDef == AGENTDEF_GADGET)
        AvGadgetSetState(r.agent, point, std::bit_cast<float>(r.f), r.a, r.b);
    return true;
}

bool IOnProfessionsView(const void* message, void*) {
    const CharMsgAgentProfessionsView& r =
        MsgRecord<CharMsgAgentProfessionsView>(message, CHAR_MSG_AGENT_PROFESSIONS_VIEW);
    AvCharSetProfessions(r.agent, r.primary, r.secondary);
    return true;
}

bool IOnAgentStateEx(const void* message, void*) {
    const CharMsgAgentPair& r = MsgRecord<CharMsgAgentPair>(message, CHAR_MSG_AGENT_STATE_EX);
    uint32_t agentDef = 0;
    void* object = nullptr;
    if (!AgentGetInfo(r.agent, &agentDef, &object))
        return true;
    if (agentDef == KS_AGENTDEF_CHAR)
        AvCharAction12(r.agent, r.first, r.second);
    else if (agentDef == AGENTDEF_GADGET)
        AvGadgetSetStateEx(r.agent, r.first, r.second);
    return true;
}

// Closes the sounds that finished, oldest first, keeping the order of the rest.
void IMapSoundsCompact(CharCliContext* context) {
    // kept never runs ahead of i, so the list is packed in place without overwriting an unread
    // handle. With A playing, B finished and C playing, A stays at 0, B is closed, C moves to 1
    // and the count becomes 2.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < context->mapSounds.Count(); ++i) {
        const HSound sound = context->mapSounds[i];
        if (SndIsPlaying(sound))
            context->mapSounds[kept++] = sound;
        else
            HandleClose((HHandle)sound);
    }
    context->mapSounds.SetCount(kept);
}

bool IOnMapSound(const void* message, void*) {
    const CharMsgMapSound& r = MsgRecord<CharMsgMapSound>(message, CHAR_MSG_MAP_SOUND);
    if (!IIsFileId(r.fileId))
        MSG_HANDLER_REFUSE(message, "fileId && fileId <= FILE_ID_PATH_MAX");
    CharCliContext* const context = ICharCliGetContext();
    // Finished sounds are looked for only when the list is full, so until then it may hold handles
    // of sounds long ended. The count is tested again afterwards, because the pass frees nothing
    // while all are playing.
    if (context->mapSounds.Count() >= CHAR_MAP_SOUNDS_MAX)
        IMapSoundsCompact(context);
    if (context->mapSounds.Count() >= CHAR_MAP_SOUNDS_MAX)
        MSG_HANDLER_REFUSE(message, "mapSounds.Count() < CHAR_MAP_SOUNDS_MAX");
    // A sound may come before the map is made: it plays at height 0 then.
    float altitude = 0.0f;
    if (MapIsCreated())
        MapQueryAltitude({r.x, r.y, r.plane, 0}, MAP_SOUND_ALTITUDE_RADIUS, &altitude, nullptr);
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, r.fileId);
    // A sound that does not start gives no handle and is not listed, yet the message counts as
    // handled. A listed handle belongs to the list, and IMapSoundsCompact or
    // ICharCliMapSoundsClear closes it.
    const HSound sound = SndPlay3d(path, SND_TYPE_EFFECTS, {r.x, r.y, altitude}, 0.0f);
    if (sound)
        context->mapSounds.Add(sound);
    return true;
}

bool IOnAgentBook(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_AGENT_BOOK);
    if (!IIsFileId(r.value))
        MSG_HANDLER_REFUSE(message, "fileId && fileId <= FILE_ID_PATH_MAX");
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, r.value);
    AvCharBookAction(r.agent, path, 4);
    return true;
}

bool IOnAgentTeam(const void* message, void*) {
    const CharMsgAgentPair& r = MsgRecord<CharMsgAgentPair>(message, CHAR_MSG_AGENT_TEAM);
    if (r.agent >= CHAR_AGENT_ID_LIMIT)
        MSG_HANDLER_REFUSE(message, "agent < CHAR_AGENT_ID_LIMIT");
    TArray<CharCliAgentTeam>& teams = ICharCliGetContext()->agentTeams;
    // The list is kept sorted by agent, which the search relies on. With agents 3 and 7 listed,
    // agent 5 gets at = 1 and is inserted between them; agent 9 gets at = 2, the count, so the
    // bound is tested before the element is read.
    const uint32_t at = ICharCliLowerBound(teams, &CharCliAgentTeam::agent, r.agent);
    // An agent already listed keeps its first entry, even when the new values differ, and the
    // parties are not told a second time.
    if (at < teams.Count() && teams[at].agent == r.agent)
        return true;
    teams.Insert(CharCliAgentTeam{r.agent, r.first, r.second}, at);
    ICharCliTellTeamParties(r.agent, r.first, true);
    return true;
}

bool IOnAgentAttributeView(const void* message, void*) {
    const CharMsgAgentPair& r = MsgRecord<CharMsgAgentPair>(message, CHAR_MSG_AGENT_ATTRIBUTE_VIEW);
    AvCharSetAttribute(r.agent, std::bit_cast<float>(r.first), std::bit_cast<float>(r.second));
    return true;
}

bool IOnAgentEffectsRefresh(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_AGENT_EFFECTS_REFRESH);
    AvCharRefreshEffects(r.agent, r.value);
    return true;
}

// Each table below starts with its message id, followed by the message's fields in order. The
// handlers read the record through the CharMsg struct of that message, so a changed field has to
// change in both.
constexpr MsgField U32 = MSG_FIELD_U32;
constexpr MsgField I8 = MSG_FIELD_INT8;
constexpr MsgField I16 = MSG_FIELD_INT16;
constexpr MsgField I32 = MSG_FIELD_INT32;
constexpr MsgField POINT = MSG_FIELD_POINT;
const MsgField kEquip2[] = {CHAR_MSG_EQUIP_2, U32, MsgFieldArray(2, 2)};
const MsgField kEquip9[] = {CHAR_MSG_EQUIP_9, U32, MsgFieldArray(2, CHAR_EQUIP_ALL)};
const MsgField kEquipOne[] = {CHAR_MSG_EQUIP_ONE, U32, U32, I32};
const MsgField kMannequinCreate[] = {CHAR_MSG_MANNEQUIN_CREATE,
                                     I8,
                                     I32,
                                     I32,
                                     MsgFieldArray(2, CHAR_MANNEQUIN_PARTS),
                                     MsgFieldArray(1, CHAR_MANNEQUIN_PARTS),
                                     MsgFieldArray(0, CHAR_MANNEQUIN_PARTS)};
const MsgField kMannequinDestroy[] = {CHAR_MSG_MANNEQUIN_DESTROY, I8};
const MsgField kMannequinUpdate[] = {CHAR_MSG_MANNEQUIN_UPDATE, I8, MsgFieldArray(2, 3), POINT};
const MsgField kNameplate[] = {CHAR_MSG_AGENT_NAMEPLATE, POINT, I16, U32, I16, I8, I8};
const MsgField kAgentState[] = {CHAR_MSG_AGENT_STATE, U32, POINT, I16, I32, I32, I32, I8};
const MsgField kProfessionsView[] = {CHAR_MSG_AGENT_PROFESSIONS_VIEW, U32, I8, I8};
const MsgField kAgentStateEx[] = {CHAR_MSG_AGENT_STATE_EX, U32, I32, I32};
const MsgField kMapSound[] = {CHAR_MSG_MAP_SOUND, POINT, I16, I32};
const MsgField kAgentBook[] = {CHAR_MSG_AGENT_BOOK, U32, I32};
const MsgField kAgentTeam[] = {CHAR_MSG_AGENT_TEAM, U32, I32, I32};
const MsgField kAgentAttributeView[] = {CHAR_MSG_AGENT_ATTRIBUTE_VIEW, U32, I32, I32};
const MsgField kAgentEffectsRefresh[] = {CHAR_MSG_AGENT_EFFECTS_REFRESH, U32, I8};

// A new view message needs its field table, its handler, an entry here and a higher
// CHAR_RECV_VIEW_MSGS.
const MsgRecvEntry kRecv[] = {
    MsgRecv(kEquip2, IOnEquip2),
    MsgRecv(kEquip9, IOnEquip9),
    MsgRecv(kEquipOne, IOnEquipOne),
    MsgRecv(kMannequinCreate, IOnMannequinCreate),
    MsgRecv(kMannequinDestroy, IOnMannequinDestroy),
    MsgRecv(kMannequinUpdate, IOnMannequinUpdate),
    MsgRecv(kNameplate, IOnNameplate),
    MsgRecv(kAgentState, IOnAgentState),
    MsgRecv(kProfessionsView, IOnProfessionsView),
    MsgRecv(kAgentStateEx, IOnAgentStateEx),
    MsgRecv(kMapSound, IOnMapSound),
    MsgRecv(kAgentBook, IOnAgentBook),
    MsgRecv(kAgentTeam, IOnAgentTeam),
    MsgRecv(kAgentAttributeView, IOnAgentAttributeView),
    MsgRecv(kAgentEffectsRefresh, IOnAgentEffectsRefresh),
};
static_assert(arrsize(kRecv) == CHAR_RECV_VIEW_MSGS, "one handler for every view message");

// Exists for its initializer, which registers the handlers during static initialization; nothing
// reads the value. Variables of one source file are initialized in the order they are defined, so
// the tables must stay above it.
[[maybe_unused]] const bool s_tablesRegistered = [] {
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, nullptr, 0, kRecv, arrsize(kRecv));
    return true;
}();

} // namespace

// Returns whether the agent had an entry. Only the list changes; the parties are told nothing
// here, unlike on adding. Once removed, the agent is accepted anew by IOnAgentTeam.
bool ICharCliAgentTeamRemove(CharCliContext* context, AgentId agent) {
    TArray<CharCliAgentTeam>& teams = context->agentTeams;
    const uint32_t at = ICharCliLowerBound(teams, &CharCliAgentTeam::agent, agent);
    if (at >= teams.Count() || teams[at].agent != agent)
        return false;
    teams.RemoveAt(at);
    return true;
}

// Stops and closes each listed sound, including finished ones, since they stay listed until a
// compaction. The list is emptied last so that no closed handle is left for the next
// IMapSoundsCompact to query.
void ICharCliMapSoundsClear(CharCliContext* context) {
    for (const HSound sound : context->mapSounds) {
        SndStop(sound, MAP_SOUND_FADE_MS);
        HandleClose((HHandle)sound);
    }
    context->mapSounds.Clear();
}
