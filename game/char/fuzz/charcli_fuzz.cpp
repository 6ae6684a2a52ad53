// Server messages through the character client's handlers: every receive
// entry the module registered gets messages built from its descriptor (any
// values, counts and lengths inside and beyond their maxima, stray bytes),
// decoded by the game channel's decoder. A refused message must leave the
// record as it was, with one log line.
#include "game/char/charcliseam.h"

#include "base/os/core/err.h"
#include "base/rtl/core/prop.h"
#include "tests/support/testmsgfuzz.h"
#include "tests/support/testprop.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The character module's receive ids.
constexpr uint32_t CHAR_RECV_FIRST = 48;
constexpr uint32_t CHAR_RECV_LAST = 252;

// Random agents and players rarely meet: the attribute, profession,
// observer and link messages draw theirs from a few, and attribute ids and
// ranks from around their limits, so that the messages build on each other.
// The skill, buff, hero, pet and score messages likewise draw agents, skills,
// copies, hot keys, heroes and slices from a few; the agent events and
// values their types, agents and sources; the quest messages quests (and 79
// its flags, the descriptions' bit half the time). The explored map's
// transfers are small, so that its data messages fill them; statistics,
// titles and tiers are drawn from a few. Players, monster classes, agents
// and files come from a few too, and the coded lines' pieces from the
// coded strings' words.
// Coded-text pieces: words of the coded strings' alphabet (digits, player
// parameters, joins, ends, at times a zero), so that the lines they make
// are at times valid and name the players of the messages around them.
void ICodedPiece(std::vector<uint8_t>* wire, CTestFuzzInput& input) {
    static const uint16_t kWords[] = {0x100, 0x101, 0x103, 0x14F, 0x8101, 0x1,  0x2,   0x3,
                                      0x11,  0x17,  0x1A,  0x1D,  0x1E,   0x1F, 0x141, 0x0};
    constexpr size_t FIRST_UNIT = 4; // behind the id and the text's length
    for (size_t at = FIRST_UNIT; at + 1 < wire->size(); at += 2) {
        const uint16_t word = kWords[input.Byte() % (sizeof(kWords) / sizeof(kWords[0]))];
        (*wire)[at] = (uint8_t)word;
        (*wire)[at + 1] = (uint8_t)(word >> 8);
    }
}

void IShape(uint32_t id, std::vector<uint8_t>* wire, CTestFuzzInput& input) {
    constexpr size_t FIRST_FIELD = 2; // behind the 16-bit id
    const auto put = [wire](size_t at, uint8_t value) {
        if (at < wire->size())
            (*wire)[at] = value;
    };
    // A small number in a field of the width, at the offset behind the id.
    const auto small = [&](size_t at, size_t width, uint32_t range) {
        put(FIRST_FIELD + at, (uint8_t)(input.Byte() % range));
        for (size_t k = 1; k < width; ++k)
            put(FIRST_FIELD + at + k, 0);
    };
    const auto agentSkillCopy = [&](size_t at) {
        small(at, 4, 4);
        small(at + 4, 2, 8);
        small(at + 6, 4, 3);
    };
    switch (id) {
    case 158:
    case 161:
        small(0, 4, 72);
        small(4, 4, 4);
        return;
    case 159:
    case 162:
        small(0, 4, 72);
        small(4, 4, 4);
        small(8, 4, 6);
        return;
    case 156:
    case 239:
    case 240:
    case 163:
    case 169:
        small(0, 4, 4);
        return;
    case 140:
    case 141:
    case 142:
    case 143:
        small(0, 4, 8);
        return;
    case 146:
    case 187:
    case 188:
        small(0, 4, 4);
        return;
    case 186:
        small(0, 4, 4);
        return;
    case 108:
    case 109:
        small(0, 4, 4);
        for (size_t prop = 0; prop < 9; ++prop)
            small(4 + 4 * prop, 4, 3);
        return;
    case 110:
        small(0, 4, 4);
        small(4, 4, 10);
        small(8, 4, 3);
        return;
    case 62:
        small(0, 4, 4);
        small(4, 4, 4);
        small(8, 2, 8);
        small(14, 4, 4);
        return;
    case 64:
        small(0, 4, 4);
        small(4, 4, 4);
        small(8, 2, 8);
        small(14, 4, 4);
        return;
    case 63:
    case 67:
        small(0, 4, 4);
        small(4, 4, 4);
        return;
    case 65:
        small(0, 4, 4);
        small(4, 2, 8);
        small(10, 4, 4);
        return;
    case 66:
        small(0, 4, 4);
        small(8, 4, 4);
        return;
    case 97:
    case 98:
    case 100:
    case 101:
    case 104:
    case 116:
    case 178:
    case 179:
    case 206:
    case 207:
        small(0, 4, 4);
        return;
    case 177:
        small(0, 4, 4);
        small(4, 4, 4);
        return;
    case 99:
        small(0, 4, 4);
        small(4, 1, 9);
        return;
    case 103:
    case 208:
    case 209:
    case 225:
    case 226:
    case 227:
    case 228:
    case 229:
    case 230:
    case 231:
        agentSkillCopy(0);
        return;
    case 113:
        small(0, 2, 6);
        small(2, 4, 4);
        return;
    case 114:
    case 115:
    case 117:
    case 118:
    case 120:
        small(0, 2, 6);
        return;
    case 192:
    case 193:
        small(0, 4, 4);
        small(4, 4, 8);
        return;
    case 213:
        small(0, 2, 8);
        small(2, 2, 8);
        small(4, 4, 3);
        return;
    case 216:
        small(0, 4, 4);
        small(4, 1, 9);
        small(5, 2, 8);
        small(7, 4, 3);
        return;
    case 217:
        small(0, 4, 4);
        return;
    case 219:
    case 220:
        small(0, 2, 8);
        small(2, 4, 4);
        return;
    case 221:
        small(0, 2, 8);
        return;
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
    case 155:
    case 171:
    case 181:
    case 182:
        put(FIRST_FIELD, (uint8_t)(1 + input.Byte() % 3));
        for (size_t k = 1; k < 4; ++k)
            put(FIRST_FIELD + k, 0);
        if (id == 59) {
            put(FIRST_FIELD + 4, (uint8_t)(input.Byte() % 52));
            put(FIRST_FIELD + 5, (uint8_t)(input.Byte() % 14));
        }
        if (id == 182) {
            put(FIRST_FIELD + 4, (uint8_t)(input.Byte() % 12));
            put(FIRST_FIELD + 5, (uint8_t)(input.Byte() % 12));
        }
        break;
    case 72:
    case 73:
    case 75:
    case 76:
    case 80:
    case 81:
    case 82:
    case 83:
        small(0, 4, 4);
        return;
    case 79:
        small(0, 4, 4);
        small(4, 4, 4);
        return;
    case 61: // names, players, agents and coded lines
    case 112:
    case 153:
    case 154:
    case 189:
    case 247:
    case 85:
    case 86:
        small(0, 4, 4);
        return;
    case 173:
        small(0, 4, 4);
        small(4, 4, 4);
        return;
    case 87:
    case 89:
        small(0, 4, 6);
        return;
    case 88:
        small(0, 4, 6);
        small(4, 4, 4);
        return;
    case 93:
    case 96:
    case 243:
        small(0, 2, 6);
        return;
    case 105:
        small(0, 4, 8);
        return;
    case 92:
    case 127:
        ICodedPiece(wire, input);
        return;
    case 172:
        put(FIRST_FIELD, (uint8_t)(input.Byte() % 3));
        for (size_t k = 1; k < 4; ++k)
            put(FIRST_FIELD + k, 0);
        break;
    case 138: // explored fields of a few words, their coded bytes short
        small(0, 4, 4);
        put(FIRST_FIELD, (uint8_t)(32 * (input.Byte() % 4)));
        small(4, 4, 40);
        small(8, 4, 64);
        break;
    case 139:
        small(0, 4, 100);
        small(4, 4, 40);
        break;
    case 237: // statistics and titles: the gains meet the values, the values their titles
        small(0, 4, 16);
        break;
    case 242:
    case 244:
    case 245:
        small(0, 4, 8);
        break;
    case 175:
    case 176:
        for (size_t k = 0; k < 4; k += 2) {
            put(FIRST_FIELD + k, (uint8_t)(input.Byte() % 6));
            put(FIRST_FIELD + k + 1, 0);
        }
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const MsgChannel* const s_channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    static const std::vector<uint32_t> s_ids = TestMsgFuzzRecvIds(s_channel, CHAR_RECV_FIRST, CHAR_RECV_LAST);
    // A fresh record for every input, so that one input's state cannot hide
    // another's fault.
    const CTestPropScope scope;
    CTestFuzzInput input(data, size);
    const TestMsgFuzzResult result =
        TestMsgFuzzRun(s_channel, s_ids, ICharCliGetStateDigest, input, 64, IShape);
    if (!result.failure.empty()) {
        fprintf(stderr, "charcli fuzz: %s\n", result.failure.c_str());
        abort();
    }
    return 0;
}
