// Server messages through the guild client's handlers: every receive entry
// gets messages built from its descriptor (any values, lengths inside and
// beyond their maxima, stray bytes), decoded by the game channel's decoder,
// in any order. Random keys would rarely meet, so guild ids, GUIDs and member
// names are mostly drawn from a few: records change GUIDs and take another
// record's, alliance entries and invitations find their guilds, members are
// replaced and updated. A refused message must leave the record as it was,
// with one log line; after every input the tables must agree with each
// other.
#include "game/guild/guildcli.h"
#include "game/guild/guildcliint.h"
#include "game/guild/guildcliseam.h"

#include "engine/text/text.h"
#include "tests/support/testmsgfuzz.h"
#include "tests/support/testprop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t GUILD_FUZZ_KEYS = 4;

// Three times in four the key comes from the few.
bool IDrawKey(CTestFuzzInput& input, uint32_t* key) {
    const uint8_t selector = input.Byte();
    *key = selector / 4 % GUILD_FUZZ_KEYS;
    return selector % 4 != 0;
}

void IShapeGuildId(std::vector<uint8_t>* wire, CTestFuzzInput& input) {
    uint32_t key = 0;
    if (wire->size() >= 4 && IDrawKey(input, &key)) {
        (*wire)[2] = (uint8_t)key;
        (*wire)[3] = 0;
    }
}

void IShapeGuid(std::vector<uint8_t>* wire, size_t offset, CTestFuzzInput& input) {
    uint32_t key = 0;
    if (wire->size() >= offset + GUILD_GUID_BYTES && IDrawKey(input, &key)) {
        memset(wire->data() + offset, 0, GUILD_GUID_BYTES);
        (*wire)[offset] = (uint8_t)(key + 1);
    }
}

// The name that leads the message, replaced whole.
void IShapeName(std::vector<uint8_t>* wire, CTestFuzzInput& input) {
    static const char16_t* const kNames[GUILD_FUZZ_KEYS] = {u"Ayla", u"Bram", u"Cora", u""};
    uint32_t key = 0;
    if (wire->size() < 4 || !IDrawKey(input, &key))
        return;
    const size_t length = (*wire)[2] | (*wire)[3] << 8;
    const size_t end = 4 + 2 * length;
    if (end > wire->size())
        return;
    std::vector<uint8_t> shaped(wire->begin(), wire->begin() + 2);
    const char16_t* const name = kNames[key];
    const size_t chars = std::char_traits<char16_t>::length(name);
    shaped.push_back((uint8_t)chars);
    shaped.push_back(0);
    for (size_t i = 0; i < chars; ++i) {
        shaped.push_back((uint8_t)name[i]);
        shaped.push_back((uint8_t)(name[i] >> 8));
    }
    shaped.insert(shaped.end(), wire->begin() + end, wire->end());
    *wire = std::move(shaped);
}

void IShape(uint32_t id, std::vector<uint8_t>* wire, CTestFuzzInput& input) {
    switch (id) {
    case GUILD_MSG_ALLIANCE_ADD:
    case GUILD_MSG_INFO:
    case GUILD_MSG_RECORD:
    case GUILD_MSG_RECORD_FULL:
        IShapeGuildId(wire, input);
        IShapeGuid(wire, 4, input);
        break;
    case GUILD_MSG_STATUS3:
    case GUILD_MSG_FACTION:
    case GUILD_MSG_STATUS1:
    case GUILD_MSG_LEVEL:
    case GUILD_MSG_STATUS2:
        IShapeGuildId(wire, input);
        break;
    case GUILD_MSG_ALLIANCE_REMOVE:
    case GUILD_MSG_INVITE_ADD:
    case GUILD_MSG_INVITE_REMOVE:
        IShapeGuid(wire, 2, input);
        break;
    case GUILD_MSG_MEMBER_ADD:
    case GUILD_MSG_MEMBER_REMOVE:
    case GUILD_MSG_UPDATE_APPLY:
        IShapeName(wire, input);
        break;
    default:
        break;
    }
}

// The tables' bookkeeping against their contents; empty when it agrees.
const char* ICheckTables() {
    const GuildCliContext* const context = IGuildCliGetContext();
    const GuildCliGuildTable& table = context->m_guilds;
    for (const GuildClient::Guild* guild = table.guidIndex.Head(); guild;
         guild = table.guidIndex.Next(guild)) {
        if (IGuildCliFindGuildByGuid(guild->guid) != guild)
            return "one GUID names two records";
        if (guild->guildId >= table.guilds.Count() || table.guilds[guild->guildId] != guild)
            return "an indexed record is not at its id";
    }
    const GuildCliRoster& roster = context->m_members;
    uint32_t members = 0;
    uint32_t ranks[GUILD_RANKS] = {};
    if (roster.members[0])
        return "a member in slot 0";
    for (uint32_t slot = 1; slot < roster.members.Count(); ++slot) {
        const GuildCliMember* const member = roster.members[slot];
        if (!member)
            continue;
        if (member->slot != slot || member->rank >= GUILD_RANKS)
            return "a member out of place";
        ++members;
        ++ranks[member->rank];
    }
    if (members != roster.memberCount || memcmp(ranks, roster.rankCounts, sizeof(ranks)))
        return "the member counts disagree";
    const GuildCliInvites& invites = context->m_invites;
    uint32_t kinds[GUILD_INVITE_KINDS] = {};
    if (invites.invites[0])
        return "an invitation in slot 0";
    for (const GuildCliInvitation* invite : invites.invites) {
        if (invite)
            ++kinds[invite->kind];
    }
    if (memcmp(kinds, invites.kindCounts, sizeof(kinds)))
        return "the invitation counts disagree";
    return "";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const MsgChannel* const s_channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    static const std::vector<uint32_t> s_ids =
        TestMsgFuzzRecvIds(s_channel, GUILD_MSG_RECV_FIRST, GUILD_MSG_RECV_FIRST + GUILD_MSG_RECV_IDS - 1);
    {
        // A fresh record for every input, so that one input's state cannot
        // hide another's fault.
        const CTestPropScope scope;
        CTestFuzzInput input(data, size);
        const TestMsgFuzzResult result =
            TestMsgFuzzRun(s_channel, s_ids, IGuildCliGetStateDigest, input, 64, IShape);
        if (!result.failure.empty()) {
            fprintf(stderr, "guildcli fuzz: %s\n", result.failure.c_str());
            abort();
        }
        const char* const fault = ICheckTables();
        if (fault[0]) {
            fprintf(stderr, "guildcli fuzz: %s\n", fault);
            abort();
        }
    }
    TextReleaseTempBuffers();
    return 0;
}
