// The character client's record: made with each property context, cleared
// at each map change, freed with the context.
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/charcliseam.h"

#include "game/chat/chat.h"
#include "game/chat/chatedit.h"
#include "game/comm/commcli.h"
#include "game/mission/missioncli.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/core/str.h"

#include <cstddef>
#include <new>

namespace {

void* ISlotCreate() {
    return CharCliContextCreate();
}

void ISlotDestroy(void* value) {
    CharCliContextDestroy(static_cast<CharCliContext*>(value));
}

// Names the players of chat lines. The ids come inside coded texts, the
// server's among them: one that is no player's stays a number.
const char16_t* INameChatPlayer(PlayerId playerId) {
    return (playerId & CHAR_CLASS_BASE_MASK) ? nullptr : CharCliPlayerGetCharName(playerId);
}

[[maybe_unused]] const bool s_slotRegistered = [] {
    PropRegisterSlot(PROP_SLOT_CHAR, ISlotCreate);
    PropRegisterSlotDestroy(PROP_SLOT_CHAR, ISlotDestroy);
    MissionCliRegisterResetStep(MISSION_RESET_CHAR, CharCliContextReset);
    CommCliRegisterPlayerNames(INameChatPlayer);
    ChatRegisterPlayerFind(CharCliPlayerFindByAccountName);
    ChatEditRegisterAccountNames(CharCliPlayerGetAccountName);
    return true;
}();

void IFreeText(char16_t** text) {
    MemFree(*text);
    *text = nullptr;
}

// FNV-1a, 64 bits: a digest for tests, not a checksum anything relies on.
void IDigest(uint64_t* digest, const void* data, size_t bytes) {
    const uint8_t* const first = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i)
        *digest = (*digest ^ first[i]) * 0x100000001B3ull;
}

void IDigestWord(uint64_t* digest, uint32_t value) {
    IDigest(digest, &value, sizeof(value));
}

// A text's length (none apart from empty) and its characters.
void IDigestText(uint64_t* digest, const char16_t* text) {
    IDigestWord(digest, text ? (uint32_t)StrLen(text) : 0xFFFFFFFF);
    if (text)
        IDigest(digest, text, StrLen(text) * sizeof(char16_t));
}

} // namespace

CharCliContext* CharCliContextCreate() {
    CharCliContext* const context = new CharCliContext();
    ICharCliNamesClear(context);
    ICharCliResetControlledPosition(context);
    context->observer = ICharCliObserverCreate();
    // The agent context (slot 2) is made before this one.
    AgentRegisterDef(KS_AGENTDEF_CHAR, CharCliCharCreate);
    return context;
}

void CharCliContextDestroy(CharCliContext* context) {
    if (!context)
        return;
    ICharCliNamesClear(context);
    ICharCliQuestsClear(context);
    ICharCliPlayersClear(context);
    ICharCliMonsterClassesClear(context);
    ICharCliAgentRecsClear(context);
    ICharCliAttribStatesClear(context);
    ICharCliMoraleClear(context);
    ICharCliMapMarkersClear(context);
    ICharCliBuffClear(context);
    ICharCliPetClear(context);
    ICharCliScoresClear(context);
    ICharCliSkillClear(context);
    ICharCliAgentValuesClear(context);
    ICharCliMapSoundsClear(context);
    ICharCliStatsDestroy(context);
    ICharCliListsClear(context);
    ICharCliObserverDestroy(context->observer);
    IFreeText(&context->controlledName);
    context->playerControlledChar = nullptr;
    // The objects leave the list as they go.
    while (CCharCliChar* const object = context->chars.Head())
        delete object;
    delete context;
}

void CharCliContextReset() {
    CharCliContext* const context = ICharCliGetContext();
    // The character objects and the quest done bits survive the map: the
    // objects go with their agents, the bits belong to the account.
    ICharCliNamesClear(context);
    context->agentTeams.Clear();
    context->activeQuest = 0;
    ICharCliQuestsClear(context);
    context->clientFlags = 0;
    context->heroes.Clear();
    context->localPlayerId = 0;
    context->playerControlledChar = nullptr;
    context->reportedValueA = 0;
    IFreeText(&context->controlledName);
    context->reportedValueB = 0;
    ICharCliResetControlledPosition(context);
    context->playerTeamToken = 0;
    ICharCliAgentRecsClear(context);
    ICharCliMonsterClassesClear(context);
    ICharCliPlayersClear(context);
    ICharCliAttribStatesClear(context);
    context->professions.Clear();
    // The morale table keeps its slots for the next map.
    ICharCliMoraleClear(context);
    ICharCliObserverReset(context->observer);
    ICharCliMapMarkersClear(context);
    // The score history outlives the map; the heroes, pets, buffs and skill
    // bars are reported again on the next.
    context->scoreValues.Clear();
    ICharCliBuffClear(context);
    context->heroPool.Clear();
    ICharCliPetClear(context);
    ICharCliSkillClear(context);
    ICharCliAgentValuesClear(context);
    // The explored field stays until the next map's is complete.
    ICharCliExploredResetTransfer(context);
    ICharCliMapSoundsClear(context);
    ICharCliStatsReset(context);
    ICharCliListsClear(context);
}

void ICharCliMapMarkersClear(CharCliContext* context) {
    for (CharCliMapMarker& marker : context->mapMarkers)
        MemFree(marker.text);
    context->mapMarkers.Clear();
}

void ICharCliResetControlledPosition(CharCliContext* context) {
    context->controlledPosition = {AGENT_INVALID_POSITION, 0, 0};
}

CharCliContext* ICharCliGetContext() {
    CharCliContext* const context = static_cast<CharCliContext*>(PropGet(PROP_SLOT_CHAR));
    ASSERT(context);
    return context;
}

uint64_t ICharCliGetStateDigest() {
    const CharCliContext* const context = ICharCliGetContext();
    uint64_t digest = 0xCBF29CE484222325ull;
    IDigestWord(&digest, context->agentTeams.Count());
    IDigest(&digest, context->agentTeams.Data(), context->agentTeams.Bytes());
    IDigestWord(&digest, context->questDoneBits.WordCount());
    IDigest(&digest, context->questDoneBits.Words(), context->questDoneBits.Bytes());
    IDigestWord(&digest, context->activeQuest);
    IDigestWord(&digest, context->challengeSortArray.Count());
    for (const CharCliQuest& record : context->challengeSortArray) {
        IDigestWord(&digest, record.quest);
        IDigestWord(&digest, record.flags);
        IDigestText(&digest, record.name);
        IDigestText(&digest, record.text2);
        IDigestText(&digest, record.text3);
        IDigestWord(&digest, record.value);
        IDigest(&digest, &record.marker, sizeof(record.marker));
        IDigestWord(&digest, record.map);
        IDigestText(&digest, record.description);
        IDigestText(&digest, record.description2);
    }
    IDigestWord(&digest, context->clientFlags);
    IDigestWord(&digest, context->heroes.Count());
    IDigest(&digest, context->heroes.Data(), context->heroes.Bytes());
    IDigestWord(&digest, context->localPlayerId);
    IDigestWord(&digest, context->playerControlledChar != nullptr);
    IDigestWord(&digest, context->reportedValueA);
    IDigestWord(&digest, context->controlledName != nullptr);
    if (context->controlledName)
        IDigest(&digest, context->controlledName, StrLen(context->controlledName) * sizeof(char16_t));
    IDigestWord(&digest, context->reportedValueB);
    IDigest(&digest, &context->controlledPosition, sizeof(context->controlledPosition));
    IDigestWord(&digest, context->playerTeamToken);
    IDigestWord(&digest, context->acctNameData != nullptr);
    if (const CharCliAcctNameData* const data = context->acctNameData) {
        IDigest(&digest, data->name, StrLen(data->name) * sizeof(char16_t));
        IDigest(&digest, data->values, sizeof(data->values));
        IDigestWord(&digest, data->value);
    }
    IDigestWord(&digest, context->textBuffer.Count());
    IDigest(&digest, context->textBuffer.Data(), context->textBuffer.Bytes());
    IDigestWord(&digest, context->textBuffer2.Count());
    IDigest(&digest, context->textBuffer2.Data(), context->textBuffer2.Bytes());
    IDigest(&digest, &context->mapPosition, sizeof(context->mapPosition));
    IDigestWord(&digest, context->requestedFiles.Count());
    IDigest(&digest, context->requestedFiles.Data(), context->requestedFiles.Bytes());
    IDigestWord(&digest, context->agentList.Count());
    IDigest(&digest, context->agentList.Data(), context->agentList.Bytes());
    IDigestWord(&digest, context->formationValue);
    for (const CharCliAgentRec& record : context->agentRecs) {
        IDigest(&digest, &record, offsetof(CharCliAgentRec, name));
        IDigestWord(&digest, record.name ? StrLen(record.name) : 0xFFFFFFFF);
        if (record.name)
            IDigest(&digest, record.name, StrLen(record.name) * sizeof(char16_t));
    }
    for (const CharCliMonsterClass& monster : context->monsterClasses) {
        IDigest(&digest, &monster.data, sizeof(monster.data));
        IDigestWord(&digest, monster.name ? StrLen(monster.name) : 0xFFFFFFFF);
        if (monster.name)
            IDigest(&digest, monster.name, StrLen(monster.name) * sizeof(char16_t));
        IDigestWord(&digest, monster.compositeCount);
        IDigest(&digest, monster.composite, sizeof(monster.composite));
    }
    for (const CharCliPlayer& player : context->players) {
        IDigestWord(&digest, player.agent);
        IDigest(&digest, &player.data, sizeof(player.data));
        IDigestWord(&digest, player.name ? StrLen(player.name) : 0xFFFFFFFF);
        if (player.name)
            IDigest(&digest, player.name, StrLen(player.name) * sizeof(char16_t));
        IDigestWord(&digest, player.link);
        IDigestWord(&digest, player.extra);
        IDigestWord(&digest, player.links != nullptr);
        if (player.links) {
            IDigestWord(&digest, player.links->player);
            IDigestWord(&digest, player.links->value);
            IDigestWord(&digest, player.links->members.Count());
            IDigest(&digest, player.links->members.Data(), player.links->members.Bytes());
        }
    }
    IDigestWord(&digest, context->attribStates.Count());
    for (const CharCliAttribState* const attribState : context->attribStates) {
        IDigestWord(&digest, attribState->agent);
        IDigest(&digest, attribState->attrib, sizeof(attribState->attrib));
        IDigestWord(&digest, attribState->mods.Count());
        IDigest(&digest, attribState->mods.Data(), attribState->mods.Bytes());
        IDigestWord(&digest, attribState->freeSequences.Count());
        IDigest(&digest, attribState->freeSequences.Data(), attribState->freeSequences.Bytes());
        IDigestWord(&digest, attribState->nextSequence);
        IDigestWord(&digest, attribState->visible.Count());
        IDigest(&digest, attribState->visible.Data(), attribState->visible.Bytes());
        IDigestWord(&digest, (uint32_t)attribState->attribPointsAvail);
        IDigestWord(&digest, attribState->pointsTotal);
    }
    IDigestWord(&digest, context->professions.Count());
    IDigest(&digest, context->professions.Data(), context->professions.Bytes());
    for (const CharCliMorale* node = context->morale.Head(); node; node = context->morale.Next(node)) {
        IDigestWord(&digest, node->agent);
        IDigestWord(&digest, (uint32_t)node->value);
    }
    TArray<uint32_t> observerWords(16);
    ICharCliObserverGetDigestWords(context->observer, &observerWords);
    IDigest(&digest, observerWords.Data(), observerWords.Bytes());
    IDigestWord(&digest, context->mapMarkers.Count());
    for (const CharCliMapMarker& marker : context->mapMarkers)
        IDigest(&digest, &marker, offsetof(CharCliMapMarker, text));
    IDigestWord(&digest, context->statVisibleMask);
    IDigestWord(&digest, context->scoreValues.Count());
    IDigest(&digest, context->scoreValues.Data(), context->scoreValues.Bytes());
    IDigestWord(&digest, context->buffStates.Count());
    for (const CharCliBuffState* const state : context->buffStates) {
        IDigestWord(&digest, state->agent);
        IDigestWord(&digest, state->sources.Count());
        IDigest(&digest, state->sources.Data(), state->sources.Bytes());
        IDigestWord(&digest, state->targets.Count());
        IDigest(&digest, state->targets.Data(), state->targets.Bytes());
    }
    IDigestWord(&digest, context->heroPool.Count());
    IDigest(&digest, context->heroPool.Data(), context->heroPool.Bytes());
    IDigestWord(&digest, context->pets.Count());
    for (const CharCliPetRec& pet : context->pets) {
        IDigest(&digest, &pet, offsetof(CharCliPetRec, name));
        IDigest(&digest, pet.name, StrLen(pet.name) * sizeof(char16_t));
        IDigest(&digest, &pet.valueA, sizeof(pet) - offsetof(CharCliPetRec, valueA));
    }
    IDigestWord(&digest, context->scores.Count());
    for (const CharCliScore* const score : context->scores) {
        IDigestWord(&digest, score->entries.Count());
        IDigest(&digest, score->entries.Data(), score->entries.Bytes());
    }
    IDigestWord(&digest, context->timeSliceCount);
    IDigestWord(&digest, context->skillAdrenalineUpdateArray.Count());
    IDigest(&digest, context->skillAdrenalineUpdateArray.Data(), context->skillAdrenalineUpdateArray.Bytes());
    IDigestWord(&digest, context->hotKeyStates.Count());
    for (const CharCliHotKeyState* const state : context->hotKeyStates) {
        IDigestWord(&digest, state->agent);
        IDigest(&digest, state->hotKey, sizeof(state->hotKey));
        IDigestWord(&digest, state->disabledMask);
        IDigestWord(&digest, state->pending.Count());
        IDigest(&digest, state->pending.Data(), state->pending.Bytes());
        IDigestWord(&digest, state->activating);
    }
    IDigestWord(&digest, context->skillBitsA.WordCount());
    IDigest(&digest, context->skillBitsA.Words(), context->skillBitsA.Bytes());
    IDigestWord(&digest, context->ownedSkills.WordCount());
    IDigest(&digest, context->ownedSkills.Words(), context->ownedSkills.Bytes());
    IDigestWord(&digest, context->skillCopies.Count());
    IDigest(&digest, context->skillCopies.Data(), context->skillCopies.Bytes());
    IDigestWord(&digest, context->agentValues.Count());
    IDigest(&digest, context->agentValues.Data(), context->agentValues.Bytes());
    IDigest(&digest, context->actionParams, sizeof(context->actionParams));
    IDigestWord(&digest, context->reportedValue);
    IDigestWord(&digest, context->charCreateValue);
    IDigestWord(&digest, context->accumMapInitData.Count());
    IDigest(&digest, context->accumMapInitData.Data(), context->accumMapInitData.Bytes());
    IDigest(&digest, &context->accumMapInitDims, sizeof(context->accumMapInitDims));
    IDigestWord(&digest, context->accumMapInitOffset);
    IDigestWord(&digest, context->mapBits.Count());
    IDigest(&digest, context->mapBits.Data(), context->mapBits.Bytes());
    IDigest(&digest, &context->mapDims, sizeof(context->mapDims));
    IDigestWord(&digest, context->mapSounds.Count());
    IDigest(&digest, context->stat, sizeof(context->stat));
    IDigestWord(&digest, context->pendingStat);
    IDigest(&digest, context->factionValue, sizeof(context->factionValue));
    IDigestWord(&digest, context->titles.Count());
    for (const CharCliTitle& title : context->titles) {
        IDigest(&digest, title.words, sizeof(title.words));
        IDigestText(&digest, title.name);
        IDigestText(&digest, title.name2);
    }
    IDigestWord(&digest, context->titleTiers.Count());
    for (const CharCliTitleTier& tier : context->titleTiers) {
        IDigestWord(&digest, tier.flags);
        IDigestWord(&digest, tier.rank);
        IDigestText(&digest, tier.name);
    }
    IDigestWord(&digest, context->mapBitsD.WordCount());
    IDigest(&digest, context->mapBitsD.Words(), context->mapBitsD.Bytes());
    IDigestWord(&digest, context->mapEffectValue);
    IDigestWord(&digest, context->mapEffectState);
    for (const TArray<uint32_t>& list : context->accumIntList) {
        IDigestWord(&digest, list.Count());
        IDigest(&digest, list.Data(), list.Bytes());
    }
    IDigestWord(&digest, context->eventList.Count());
    IDigest(&digest, context->eventList.Data(), context->eventList.Bytes());
    IDigestWord(&digest, context->textList.Count());
    for (const CharCliTextRec& pair : context->textList) {
        IDigestWord(&digest, pair.value);
        IDigest(&digest, pair.text, StrLen(pair.text) * sizeof(char16_t));
    }
    IDigestWord(&digest, context->missionEntries.Count());
    for (const CharCliMissionRec& entry : context->missionEntries) {
        IDigestWord(&digest, entry.id);
        IDigestWord(&digest, entry.value);
        IDigest(&digest, entry.text, StrLen(entry.text) * sizeof(char16_t));
    }
    IDigestWord(&digest, context->valueList.Count());
    IDigest(&digest, context->valueList.Data(), context->valueList.Bytes());
    for (const CBitArray* const bits : {&context->mapBitsB1, &context->mapBitsB2, &context->mapBitsA1,
                                        &context->mapBitsA2, &context->mapBitsC}) {
        IDigestWord(&digest, bits->WordCount());
        IDigest(&digest, bits->Words(), bits->Bytes());
    }
    for (const CharCliMapMarker& marker : context->mapMarkers)
        IDigest(&digest, marker.text, marker.text ? StrLen(marker.text) * sizeof(char16_t) : 0);
    return digest;
}
