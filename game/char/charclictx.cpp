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
#include "base/rtl/core/hash.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/core/str.h"

#include <cstddef>
#include <new>

namespace {

// Ties one character record to each property context and boils its state down to a single number
// on request. During static initialization the file hands its create, destroy and reset functions,
// plus the name lookups for chat, to the modules that call them later. Creation and teardown work
// on a record passed by pointer, while the reset and the digest find theirs through the property
// slot, so a context holding a record must be in place before either runs. Between creation and
// teardown the record stays one object: a map change empties fields in it but never replaces it.
void* ISlotCreate() {
    return CharCliContextCreate();
}

void ISlotDestroy(void* value) {
    // The cast back from void* is valid only because ISlotCreate returned a CharCliContext* for
    // this same slot. If one of the two functions changes type, the other must follow.
    CharCliContextDestroy(static_cast<CharCliContext*>(value));
}

// Names the players of chat lines. The ids come inside coded texts, the
// server's among them: one that is no player's stays a number.
const char16_t* INameChatPlayer(PlayerId playerId) {
    // An id with any of the base mask's bits set is turned away before the lookup, so
    // CharCliPlayerGetCharName sees only ids with those bits clear. Null tells the caller there is
    // no name.
    return (playerId & CHAR_CLASS_BASE_MASK) ? nullptr : CharCliPlayerGetCharName(playerId);
}

// The initializer calls the lambda, so the registrations happen as a side effect of setting up the
// constant. Nothing reads the constant, hence maybe_unused. C++ doesn't fix the order of
// initializers across source files, so the register functions can't count on another file's
// run-time initializers having finished.
[[maybe_unused]] const bool s_slotRegistered = [] {
    PropRegisterSlot(PROP_SLOT_CHAR, ISlotCreate);
    PropRegisterSlotDestroy(PROP_SLOT_CHAR, ISlotDestroy);
    // The reset step receives no record; CharCliContextReset fetches the one in the slot at the
    // time it runs.
    MissionCliRegisterResetStep(MISSION_RESET_CHAR, CharCliContextReset);
    CommCliRegisterPlayerNames(INameChatPlayer);
    ChatRegisterPlayerFind(CharCliPlayerFindByAccountName);
    ChatEditRegisterAccountNames(CharCliPlayerGetAccountName);
    return true;
}();

// Takes the address of the owner's pointer so that it can be nulled after the free. A reset
// followed by a teardown then frees controlledName once, the second call passing only null to
// MemFree.
void IFreeText(char16_t** text) {
    MemFree(*text);
    *text = nullptr;
}

// A text's length (none apart from empty) and its characters.
void IDigestText(uint64_t* digest, const char16_t* text) {
    // The length goes in ahead of the characters, so neighbouring texts can't run together: "ab"
    // then "c" gives 2, ab, 1, c, while "a" then "bc" gives 1, a, 2, bc. An empty text gives 0 and
    // a null one 0xFFFFFFFF.
    HashDigestWord(digest, text ? (uint32_t)StrLen(text) : 0xFFFFFFFF);
    if (text)
        HashDigest(digest, text, StrLen(text) * sizeof(char16_t));
}

} // namespace

// The property system gets the new record only when this returns, so ICharCliGetContext can't find
// it yet. That is why each setup function here is given the pointer, and why code added here must
// do the same.
CharCliContext* CharCliContextCreate() {
    CharCliContext* const context = new CharCliContext();
    ICharCliNamesClear(context);
    ICharCliResetControlledPosition(context);
    // The record owns the observer from here on: a map change only resets it, and
    // CharCliContextDestroy hands it back.
    context->observer = ICharCliObserverCreate();
    // The agent context (slot 2) is made before this one.
    AgentRegisterDef(KS_AGENTDEF_CHAR, CharCliCharCreate);
    return context;
}

// Accepts null and does nothing then. Otherwise the record's contents go first and the record
// itself last, since every clearing function still reads it.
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
    // Teardown destroys the stats, whereas a map change calls ICharCliStatsReset and leaves the
    // record usable.
    ICharCliStatsDestroy(context);
    ICharCliListsClear(context);
    ICharCliObserverDestroy(context->observer);
    IFreeText(&context->controlledName);
    // Dropped before the character objects are deleted, so the record never points at a controlled
    // character that is already gone.
    context->playerControlledChar = nullptr;
    // The objects leave the list as they go.
    while (CCharCliChar* const object = context->chars.Head())
        delete object;
    // Must stay after the loop: the list of objects is a member of the record, and each deleted
    // object still unlinks itself from it.
    delete context;
}

// Empties the record in place, so pointers to the record itself stay valid across the map change,
// while pointers into the cleared tables don't. A new field that describes only the current map
// needs its own line here as well as any freeing in CharCliContextDestroy.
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
    // Only the pointer is dropped. The object it named stays in the chars list and is not deleted
    // here.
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
    // The observer was made once with the record, so it is brought back to its start state instead
    // of being destroyed and made again.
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

// Each marker owns its text. The texts are freed first because Clear drops the elements that hold
// the pointers, after which nothing could reach the memory.
void ICharCliMapMarkersClear(CharCliContext* context) {
    for (CharCliMapMarker& marker : context->mapMarkers)
        MemFree(marker.text);
    context->mapMarkers.Clear();
}

void ICharCliResetControlledPosition(CharCliContext* context) {
    // The invalid position in the first field marks that no place is known, which zeros alone
    // would not say. Setting the other two fields as well leaves nothing of the old position for
    // the digest, which hashes the whole struct.
    context->controlledPosition = {AGENT_INVALID_POSITION, 0, 0};
}

// Callers use the result without a null test, so the slot must be filled: the assertion stops a
// call made while no character record exists.
CharCliContext* ICharCliGetContext() {
    CharCliContext* const context = static_cast<CharCliContext*>(PropGet(PROP_SLOT_CHAR));
    ASSERT(context);
    return context;
}

// Folds the fields into one running value in a fixed order, changing nothing in the record. Values
// and texts go in, but addresses must not, since they differ from run to run even when the state
// is equal. Moving, adding or dropping a step can change the result for the same state, so digests
// compare only between builds that share the same steps.
uint64_t ICharCliGetStateDigest() {
    const CharCliContext* const context = ICharCliGetContext();
    uint64_t digest = HASH_DIGEST_START;
    // The count goes in before the elements, a pattern repeated for the arrays below. It marks
    // where one array ends and the next begins, so an element can't pass for part of its
    // neighbour.
    HashDigestWord(&digest, context->agentTeams.Count());
    HashDigest(&digest, context->agentTeams.Data(), context->agentTeams.Bytes());
    HashDigestWord(&digest, context->questDoneBits.WordCount());
    HashDigest(&digest, context->questDoneBits.Words(), context->questDoneBits.Bytes());
    HashDigestWord(&digest, context->activeQuest);
    HashDigestWord(&digest, context->challengeSortArray.Count());
    // Quests go in field by field because the struct holds text pointers; hashing it whole would
    // mix in addresses instead of the characters.
    for (const CharCliQuest& record : context->challengeSortArray) {
        HashDigestWord(&digest, record.quest);
        HashDigestWord(&digest, record.flags);
        IDigestText(&digest, record.name);
        IDigestText(&digest, record.text2);
        IDigestText(&digest, record.text3);
        HashDigestWord(&digest, record.value);
        HashDigest(&digest, &record.marker, sizeof(record.marker));
        HashDigestWord(&digest, record.map);
        IDigestText(&digest, record.description);
        IDigestText(&digest, record.description2);
    }
    HashDigestWord(&digest, context->clientFlags);
    HashDigestWord(&digest, context->heroes.Count());
    HashDigest(&digest, context->heroes.Data(), context->heroes.Bytes());
    HashDigestWord(&digest, context->localPlayerId);
    // Reduced to 1 or 0: whether a character is controlled counts, the address of its object
    // doesn't.
    HashDigestWord(&digest, context->playerControlledChar != nullptr);
    HashDigestWord(&digest, context->reportedValueA);
    HashDigestWord(&digest, context->controlledName != nullptr);
    if (context->controlledName)
        HashDigest(&digest, context->controlledName, StrLen(context->controlledName) * sizeof(char16_t));
    HashDigestWord(&digest, context->reportedValueB);
    HashDigest(&digest, &context->controlledPosition, sizeof(context->controlledPosition));
    HashDigestWord(&digest, context->playerTeamToken);
    HashDigestWord(&digest, context->acctNameData != nullptr);
    // The block is optional, so the flag above tells an absent one from a present one. Once the
    // block exists its name must be a terminated text, because StrLen reads it without a test.
    if (const CharCliAcctNameData* const data = context->acctNameData) {
        HashDigest(&digest, data->name, StrLen(data->name) * sizeof(char16_t));
        HashDigest(&digest, data->values, sizeof(data->values));
        HashDigestWord(&digest, data->value);
    }
    HashDigestWord(&digest, context->textBuffer.Count());
    HashDigest(&digest, context->textBuffer.Data(), context->textBuffer.Bytes());
    HashDigestWord(&digest, context->textBuffer2.Count());
    HashDigest(&digest, context->textBuffer2.Data(), context->textBuffer2.Bytes());
    HashDigest(&digest, &context->mapPosition, sizeof(context->mapPosition));
    HashDigestWord(&digest, context->requestedFiles.Count());
    HashDigest(&digest, context->requestedFiles.Data(), context->requestedFiles.Bytes());
    HashDigestWord(&digest, context->agentList.Count());
    HashDigest(&digest, context->agentList.Data(), context->agentList.Bytes());
    HashDigestWord(&digest, context->formationValue);
    for (const CharCliAgentRec& record : context->agentRecs) {
        // Hashes in one piece everything declared before the name pointer and stops short of the
        // pointer. A plain field added to the struct after name would not be covered by this step.
        HashDigest(&digest, &record, offsetof(CharCliAgentRec, name));
        HashDigestWord(&digest, record.name ? StrLen(record.name) : 0xFFFFFFFF);
        if (record.name)
            HashDigest(&digest, record.name, StrLen(record.name) * sizeof(char16_t));
    }
    for (const CharCliMonsterClass& monster : context->monsterClasses) {
        HashDigest(&digest, &monster.data, sizeof(monster.data));
        HashDigestWord(&digest, monster.name ? StrLen(monster.name) : 0xFFFFFFFF);
        if (monster.name)
            HashDigest(&digest, monster.name, StrLen(monster.name) * sizeof(char16_t));
        HashDigestWord(&digest, monster.compositeCount);
        HashDigest(&digest, monster.composite, sizeof(monster.composite));
    }
    for (const CharCliPlayer& player : context->players) {
        HashDigestWord(&digest, player.agent);
        HashDigest(&digest, &player.data, sizeof(player.data));
        HashDigestWord(&digest, player.name ? StrLen(player.name) : 0xFFFFFFFF);
        if (player.name)
            HashDigest(&digest, player.name, StrLen(player.name) * sizeof(char16_t));
        HashDigestWord(&digest, player.link);
        HashDigestWord(&digest, player.extra);
        HashDigestWord(&digest, player.links != nullptr);
        // The linked block is followed and its contents hashed; without one, only the 0 from the
        // flag goes in.
        if (player.links) {
            HashDigestWord(&digest, player.links->player);
            HashDigestWord(&digest, player.links->value);
            HashDigestWord(&digest, player.links->members.Count());
            HashDigest(&digest, player.links->members.Data(), player.links->members.Bytes());
        }
    }
    HashDigestWord(&digest, context->attribStates.Count());
    // The array holds pointers, so each state is followed and its parts hashed one by one. Hashing
    // the array's own bytes would give addresses.
    for (const CharCliAttribState* const attribState : context->attribStates) {
        HashDigestWord(&digest, attribState->agent);
        HashDigest(&digest, attribState->attrib, sizeof(attribState->attrib));
        HashDigestWord(&digest, attribState->mods.Count());
        HashDigest(&digest, attribState->mods.Data(), attribState->mods.Bytes());
        HashDigestWord(&digest, attribState->freeSequences.Count());
        HashDigest(&digest, attribState->freeSequences.Data(), attribState->freeSequences.Bytes());
        HashDigestWord(&digest, attribState->nextSequence);
        HashDigestWord(&digest, attribState->visible.Count());
        HashDigest(&digest, attribState->visible.Data(), attribState->visible.Bytes());
        HashDigestWord(&digest, (uint32_t)attribState->attribPointsAvail);
        HashDigestWord(&digest, attribState->pointsTotal);
    }
    HashDigestWord(&digest, context->professions.Count());
    HashDigest(&digest, context->professions.Data(), context->professions.Bytes());
    for (const CharCliMorale* node = context->morale.Head(); node; node = context->morale.Next(node)) {
        HashDigestWord(&digest, node->agent);
        // The cast keeps the bits of a value below zero, so -1 would go in as 0xFFFFFFFF.
        HashDigestWord(&digest, (uint32_t)node->value);
    }
    TArray<uint32_t> observerWords(16);
    // The observer writes its state out as plain words, so this function needs no knowledge of its
    // layout.
    ICharCliObserverGetDigestWords(context->observer, &observerWords);
    HashDigest(&digest, observerWords.Data(), observerWords.Bytes());
    HashDigestWord(&digest, context->mapMarkers.Count());
    // Only the fields ahead of the text pointer go in here. The texts follow in a second loop over
    // the same markers at the very end.
    for (const CharCliMapMarker& marker : context->mapMarkers)
        HashDigest(&digest, &marker, offsetof(CharCliMapMarker, text));
    HashDigestWord(&digest, context->statVisibleMask);
    HashDigestWord(&digest, context->scoreValues.Count());
    HashDigest(&digest, context->scoreValues.Data(), context->scoreValues.Bytes());
    HashDigestWord(&digest, context->buffStates.Count());
    for (const CharCliBuffState* const state : context->buffStates) {
        HashDigestWord(&digest, state->agent);
        HashDigestWord(&digest, state->sources.Count());
        HashDigest(&digest, state->sources.Data(), state->sources.Bytes());
        HashDigestWord(&digest, state->targets.Count());
        HashDigest(&digest, state->targets.Data(), state->targets.Bytes());
    }
    HashDigestWord(&digest, context->heroPool.Count());
    HashDigest(&digest, context->heroPool.Data(), context->heroPool.Bytes());
    HashDigestWord(&digest, context->pets.Count());
    for (const CharCliPetRec& pet : context->pets) {
        // A pet goes in as three pieces that step around the name pointer: the bytes before it,
        // the characters it points to, and the bytes from valueA to the end of the struct. If
        // valueA sat at byte 24 of a 40-byte struct, the last piece would be 16 bytes. A pointer
        // field added on either side would bring an address into the digest.
        HashDigest(&digest, &pet, offsetof(CharCliPetRec, name));
        HashDigest(&digest, pet.name, StrLen(pet.name) * sizeof(char16_t));
        HashDigest(&digest, &pet.valueA, sizeof(pet) - offsetof(CharCliPetRec, valueA));
    }
    HashDigestWord(&digest, context->scores.Count());
    for (const CharCliScore* const score : context->scores) {
        HashDigestWord(&digest, score->entries.Count());
        HashDigest(&digest, score->entries.Data(), score->entries.Bytes());
    }
    HashDigestWord(&digest, context->timeSliceCount);
    HashDigestWord(&digest, context->skillAdrenalineUpdateArray.Count());
    HashDigest(&digest, context->skillAdrenalineUpdateArray.Data(),
               context->skillAdrenalineUpdateArray.Bytes());
    HashDigestWord(&digest, context->hotKeyStates.Count());
    for (const CharCliHotKeyState* const state : context->hotKeyStates) {
        HashDigestWord(&digest, state->agent);
        HashDigest(&digest, state->hotKey, sizeof(state->hotKey));
        HashDigestWord(&digest, state->disabledMask);
        HashDigestWord(&digest, state->pending.Count());
        HashDigest(&digest, state->pending.Data(), state->pending.Bytes());
        HashDigestWord(&digest, state->activating);
    }
    HashDigestWord(&digest, context->skillBitsA.WordCount());
    HashDigest(&digest, context->skillBitsA.Words(), context->skillBitsA.Bytes());
    HashDigestWord(&digest, context->ownedSkills.WordCount());
    HashDigest(&digest, context->ownedSkills.Words(), context->ownedSkills.Bytes());
    HashDigestWord(&digest, context->skillCopies.Count());
    HashDigest(&digest, context->skillCopies.Data(), context->skillCopies.Bytes());
    HashDigestWord(&digest, context->agentValues.Count());
    HashDigest(&digest, context->agentValues.Data(), context->agentValues.Bytes());
    HashDigest(&digest, context->actionParams, sizeof(context->actionParams));
    HashDigestWord(&digest, context->reportedValue);
    HashDigestWord(&digest, context->charCreateValue);
    HashDigestWord(&digest, context->accumMapInitData.Count());
    HashDigest(&digest, context->accumMapInitData.Data(), context->accumMapInitData.Bytes());
    HashDigest(&digest, &context->accumMapInitDims, sizeof(context->accumMapInitDims));
    HashDigestWord(&digest, context->accumMapInitOffset);
    HashDigestWord(&digest, context->mapBits.Count());
    HashDigest(&digest, context->mapBits.Data(), context->mapBits.Bytes());
    HashDigest(&digest, &context->mapDims, sizeof(context->mapDims));
    HashDigestWord(&digest, context->mapSounds.Count());
    HashDigest(&digest, context->stat, sizeof(context->stat));
    HashDigestWord(&digest, context->pendingStat);
    HashDigest(&digest, context->factionValue, sizeof(context->factionValue));
    HashDigestWord(&digest, context->titles.Count());
    for (const CharCliTitle& title : context->titles) {
        HashDigest(&digest, title.words, sizeof(title.words));
        IDigestText(&digest, title.name);
        IDigestText(&digest, title.name2);
    }
    HashDigestWord(&digest, context->titleTiers.Count());
    for (const CharCliTitleTier& tier : context->titleTiers) {
        HashDigestWord(&digest, tier.flags);
        HashDigestWord(&digest, tier.rank);
        IDigestText(&digest, tier.name);
    }
    HashDigestWord(&digest, context->mapBitsD.WordCount());
    HashDigest(&digest, context->mapBitsD.Words(), context->mapBitsD.Bytes());
    HashDigestWord(&digest, context->mapEffectValue);
    HashDigestWord(&digest, context->mapEffectState);
    // Each list brings its own count, so the split between lists matters: {1} and {2, 3} give 1,
    // 1, 2, 2, 3, while {1, 2} and {3} give 2, 1, 2, 1, 3.
    for (const TArray<uint32_t>& list : context->accumIntList) {
        HashDigestWord(&digest, list.Count());
        HashDigest(&digest, list.Data(), list.Bytes());
    }
    HashDigestWord(&digest, context->eventList.Count());
    HashDigest(&digest, context->eventList.Data(), context->eventList.Bytes());
    HashDigestWord(&digest, context->textList.Count());
    for (const CharCliTextRec& pair : context->textList) {
        HashDigestWord(&digest, pair.value);
        // The text goes to StrLen with no null test, unlike those passed through IDigestText, so
        // an entry must have its text set before it enters the list. The mission entries below are
        // read the same way.
        HashDigest(&digest, pair.text, StrLen(pair.text) * sizeof(char16_t));
    }
    HashDigestWord(&digest, context->missionEntries.Count());
    for (const CharCliMissionRec& entry : context->missionEntries) {
        HashDigestWord(&digest, entry.id);
        HashDigestWord(&digest, entry.value);
        HashDigest(&digest, entry.text, StrLen(entry.text) * sizeof(char16_t));
    }
    HashDigestWord(&digest, context->valueList.Count());
    HashDigest(&digest, context->valueList.Data(), context->valueList.Bytes());
    // Walks the arrays through pointers, since a braced list of the arrays themselves would copy
    // each one. The order within the braces is part of the digest's order.
    for (const CBitArray* const bits : {&context->mapBitsB1, &context->mapBitsB2, &context->mapBitsA1,
                                        &context->mapBitsA2, &context->mapBitsC}) {
        HashDigestWord(&digest, bits->WordCount());
        HashDigest(&digest, bits->Words(), bits->Bytes());
    }
    // A marker without text adds zero bytes, and the test keeps StrLen from being called on null.
    for (const CharCliMapMarker& marker : context->mapMarkers)
        HashDigest(&digest, marker.text, marker.text ? StrLen(marker.text) * sizeof(char16_t) : 0);
    return digest;
}
