// Server messages through the party client's handlers: every receive entry
// gets messages built from its descriptor (any values, lengths inside and
// beyond their maxima, stray bytes), decoded by the game channel's decoder,
// in any order. Random ids would rarely meet, so party, player, agent and
// search ids are mostly drawn from a few: parties are built and rebuilt,
// members come and go, invitations find their parties, search entries come,
// change and go with the requests between them. A refused message must leave the
// record as it was, with one log line; after every input the value stack
// must point at players of the own party, the invitation lists must agree
// with their counts, every slot must be found again by its key, and every
// search entry must sit at its id.
#include "game/party/partycli.h"
#include "game/party/partycliint.h"
#include "game/party/partycliseam.h"

#include "engine/text/text.h"
#include "tests/support/testmsgfuzz.h"
#include "tests/support/testprop.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t PARTY_FUZZ_KEYS = 4;

// Three times in four the key comes from the few.
void IShapeWord16(std::vector<uint8_t>* wire, size_t at, CTestFuzzInput& input) {
    const uint8_t selector = input.Byte();
    if (selector % 4 != 0)
        TestMsgFuzzPut(wire, at, selector / 4 % PARTY_FUZZ_KEYS, 2);
}

void IShape(uint32_t id, std::vector<uint8_t>* wire, CTestFuzzInput& input) {
    switch (id) {
    case PARTY_MSG_JOINED:
    case PARTY_MSG_HENCHMEN_CLEAR:
    case PARTY_MSG_INVITE_OUT_ADD:
    case PARTY_MSG_INVITE_IN_ADD:
    case PARTY_MSG_INVITE_OUT_REMOVE:
    case PARTY_MSG_INVITE_IN_REMOVE:
    case PARTY_MSG_INVITE_IN_DROP:
    case PARTY_MSG_INVITE_OUT_DROP:
    case PARTY_MSG_BUILD_BEGIN:
    case PARTY_MSG_BUILD_END:
    case PARTY_MSG_VALUE:
    case PARTY_MSG_SEARCH_ENTRY:
    case PARTY_MSG_SEARCH_OWN_ID:
    case PARTY_MSG_SEARCH_ENTRY_REMOVE:
    case PARTY_MSG_SEARCH_COUNTS:
    case PARTY_MSG_SEARCH_TYPE_FLAGS:
        IShapeWord16(wire, 2, input);
        break;
    case PARTY_MSG_HENCHMAN_ADD:
    case PARTY_MSG_HENCHMAN_REMOVE:
    case PARTY_MSG_PLAYER_ADD:
    case PARTY_MSG_PLAYER_FLAG2_OFF:
    case PARTY_MSG_PLAYER_FLAG2_ON:
    case PARTY_MSG_PLAYER_FLAG0_ON:
    case PARTY_MSG_PLAYER_FLAG0_OFF:
    case PARTY_MSG_PLAYER_REMOVE:
    case PARTY_MSG_PLAYER_FLAG1:
    case PARTY_MSG_SEARCH_REQUEST_ADD:
    case PARTY_MSG_SEARCH_REQUEST_REMOVE:
        IShapeWord16(wire, 2, input);
        IShapeWord16(wire, 4, input);
        break;
    case PARTY_MSG_HERO_ADD:
    case PARTY_MSG_HERO_REMOVE:
        IShapeWord16(wire, 2, input);
        IShapeWord16(wire, 4, input);
        IShapeWord16(wire, 6, input);
        break;
    default:
        break;
    }
}

// The record's bookkeeping against its contents; empty when it agrees.
const char* ICheckState() {
    const PartyClient* const state = IPartyCliGetState();
    const PartyClient::Party* const own = state->m_partyClient;
    for (const uint32_t index : state->m_valueStack) {
        if (!own || index >= own->players.Count() || !own->players[index].value)
            return "the value stack names no holder";
    }
    if (state->m_invitesIn.Count() != state->m_invitesInCount ||
        state->m_invitesOut.Count() != state->m_invitesOutCount)
        return "the invitation counts disagree";
    for (uint32_t partyId = 0; partyId < state->m_parties.Count(); ++partyId) {
        const PartyClient::Party* const party = state->m_parties[partyId];
        if (!party)
            continue;
        if (party->partyId != partyId)
            return "a party out of place";
        for (uint32_t i = 0;; ++i) {
            const PartyCliSlot* const slot = PartyCliGetSlot(partyId, i);
            if (!slot)
                break;
            const PartyCliSlot* const found = slot->kind == PARTY_SLOT_PLAYER
                                                  ? PartyCliFindSlotAgentEx(partyId, slot->id)
                                                  : PartyCliFindSlotAgent(partyId, slot->id);
            if (!found || found->id != slot->id || found->kind != slot->kind)
                return "a slot is not found by its key";
        }
    }
    const TArray<PartyCliSearchEntry*>& entries = IPartyCliGetContext()->m_search.entries;
    for (uint32_t searchId = 0; searchId < entries.Count(); ++searchId) {
        if (entries[searchId] && entries[searchId]->searchId != searchId)
            return "a search entry out of place";
    }
    return "";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const MsgChannel* const s_channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    static const std::vector<uint32_t> s_ids =
        TestMsgFuzzRecvIds(s_channel, PARTY_MSG_JOINED, PARTY_MSG_NOTICE_TEXT);
    {
        // A fresh record for every input, so that one input's state cannot
        // hide another's fault.
        const CTestPropScope scope;
        CTestFuzzInput input(data, size);
        const TestMsgFuzzResult result =
            TestMsgFuzzRun(s_channel, s_ids, IPartyCliGetStateDigest, input, 64, IShape);
        if (!result.failure.empty()) {
            fprintf(stderr, "partycli fuzz: %s\n", result.failure.c_str());
            abort();
        }
        const char* const fault = ICheckState();
        if (fault[0]) {
            fprintf(stderr, "partycli fuzz: %s\n", fault);
            abort();
        }
    }
    TextReleaseTempBuffers();
    return 0;
}
