/*
 * Checks the message channel registry from outside: tests register send and receive tables under a
 * protocol and key, then look up ids in the channel found for that pair. Registrations last for
 * the whole process, so each test brings keys or protocols of its own and its ids do not collide
 * with another test's. Rules that end the program are tried in death tests, whose registrations
 * stay in a child process. Field tables outlive the calls because lookups hand back the same
 * descriptor pointers, while the entry arrays around them may be locals.
 */
#include <gtest/gtest.h>

#include "net/msg/msg.h"
#include "net/msg/msgint.h"

#include <iterator>

namespace {

// No message is dispatched here; the function serves as a handler that is not null and whose
// address can be compared after a lookup.
bool IAccept(const void*, void*) {
    return true;
}

const MsgField kFirst[] = {20, MSG_FIELD_U32};
const MsgField kSecond[] = {21, MsgFieldWstr(4)};
// The id word takes 4 bytes, so this block fills a record to exactly MSG_MAX_BUFFER_SIZE.
const MsgField kLargest[] = {22, MsgFieldBlock(MSG_MAX_BUFFER_SIZE - 4)};

} // namespace

TEST(MsgChannel, ChannelsAreFoundByProtocolAndKey) {
    // Protocols of their own: the program's modules register in the servers' channels.
    constexpr uint32_t kProtocolA = 11, kProtocolB = 12;
    // Both hold 0 on purpose: channels are told apart by the key's address, not by the value
    // behind it.
    static const int s_keyA = 0, s_keyB = 0;
    // An entry's count is in words and includes the id, so one id and one field make 2.
    const MsgSendEntry send[] = {{kFirst, 2}};
    const MsgRecvEntry recv[] = {{kSecond, 2, IAccept}, {kLargest, 2, IAccept}};
    // Holds only while nothing in this process has registered protocol 11 with a null key.
    EXPECT_EQ(nullptr, MsgChannelFind(kProtocolA, nullptr));

    MsgChannelRegister(kProtocolA, nullptr, send, 1, nullptr, 0);
    MsgChannelRegister(kProtocolA, nullptr, nullptr, 0, recv, 2);
    // Id 21 goes in a second time without tripping the duplicate rule, because that rule works
    // within one channel. Only the first entry is passed, so this channel has no id 22.
    MsgChannelRegister(kProtocolA, &s_keyA, nullptr, 0, recv, 1);
    MsgChannelRegister(kProtocolB, nullptr, send, 1, nullptr, 0);

    // Registering again under one (protocol, key) adds to its channel.
    const MsgChannel* const game = MsgChannelFind(kProtocolA, nullptr);
    ASSERT_NE(nullptr, game);
    EXPECT_EQ(&kFirst[0], MsgChannelGetSend(game, 20)->desc);
    EXPECT_EQ(IAccept, MsgChannelGetRecv(game, 21)->dispatch);
    EXPECT_EQ(2u, MsgChannelGetRecv(game, 22)->count);
    // Sending and receiving ids are apart, and gaps are empty.
    EXPECT_EQ(nullptr, MsgChannelGetRecv(game, 20));
    EXPECT_EQ(nullptr, MsgChannelGetSend(game, 21));
    // Id 0 lies below the registered ids and 23 just past the highest; MSG_IDS is outside the id
    // space and must also give null.
    EXPECT_EQ(nullptr, MsgChannelGetRecv(game, 0));
    EXPECT_EQ(nullptr, MsgChannelGetRecv(game, 23));
    EXPECT_EQ(nullptr, MsgChannelGetSend(game, MSG_IDS));

    const MsgChannel* const keyed = MsgChannelFind(kProtocolA, &s_keyA);
    ASSERT_NE(nullptr, keyed);
    EXPECT_NE(game, keyed);
    EXPECT_NE(nullptr, MsgChannelGetRecv(keyed, 21));
    // Id 20 was registered for sending under the null key; a keyed channel does not fall back to
    // that one.
    EXPECT_EQ(nullptr, MsgChannelGetSend(keyed, 20));
    EXPECT_EQ(nullptr, MsgChannelFind(kProtocolA, &s_keyB));
    EXPECT_NE(nullptr, MsgChannelFind(kProtocolB, nullptr));
    EXPECT_NE(game, MsgChannelFind(kProtocolB, nullptr));
}

// The agent messages' words as a module writes them: every one is accepted.
TEST(MsgChannel, TheTablesFieldWordsAreAccepted) {
    static const MsgField kCreate[] = {32,    0x404, 0x404, 0x104, 0x104, 0x012, 0x204, 0x002,
                                       0x104, 0x021, 0x001, 0x404, 0x404, 0x404, 0x404, 0x404,
                                       0x404, 0x404, 0x002, 0x012, 0x204, 0x404, 0x012, 0x204};
    static const MsgRecvEntry kRecv[] = {{kCreate, (uint32_t)std::size(kCreate), IAccept}};
    static const int s_key = 0;
    // A word that the registration refuses would end the process here, so getting past this call
    // is the main check.
    MsgChannelRegister(MSG_PROTOCOL_GAME, &s_key, nullptr, 0, kRecv, 1);
    EXPECT_NE(nullptr, MsgChannelGetRecv(MsgChannelFind(MSG_PROTOCOL_GAME, &s_key), 32));
}

TEST(MsgChannelDeathTest, RegistrationRulesAreFatal) {
    static const MsgField kRepeated[] = {40, MSG_FIELD_U32};
    static const MsgField kTooLarge[] = {41, MsgFieldBlock(MSG_MAX_BUFFER_SIZE - 3)};
    // One 17-character string is small at 34 bytes; 255 of them need at least 8670, so the size
    // check has to multiply by the repeat count.
    static const MsgField kTooLargeRepeat[] = {42, MsgFieldRepeat(255), MsgFieldWstr(17)};
    static const MsgField kHighId[] = {MSG_IDS, MSG_FIELD_U32};
    static const MsgField kUnknownType[] = {43, MSG_FIELD_U32, 0x003};
    static const MsgField kLoneCount[] = {44, MsgFieldCount16(4)};
    static const MsgField kCountMismatch[] = {45, MsgFieldCount16(4), MsgFieldArray(2, 3)};
    static const MsgField kWideArray[] = {46, MsgFieldArray(3, 2)};
    // The second repeat counts as inside the first even though a plain field stands between them.
    static const MsgField kNestedRepeat[] = {47, MsgFieldRepeat(2), MSG_FIELD_U32, MsgFieldRepeat(2),
                                             MSG_FIELD_U32};
    // The repeat comes last, so it has no field to repeat; the message is the same one that a bad
    // count gives.
    static const MsgField kEmptyRepeat[] = {48, MSG_FIELD_U32, MsgFieldRepeat(2)};
    static const MsgField kLongRepeat[] = {49, MsgFieldRepeat(256), MSG_FIELD_INT8};
    static const MsgField kIntWidth[] = {50, 0x304};
    static const MsgField kEmptyString[] = {51, MsgFieldWstr(0)};

    struct DeathCase {
        const char* name;
        // Two slots, since the duplicate case needs two entries in one call; the other cases leave
        // the spare ones zeroed and outside the count.
        MsgSendEntry send[2];
        uint32_t sendCount;
        MsgRecvEntry recv[1];
        uint32_t recvCount;
        // A regular expression matched against the dying child's error output, hence the escaped
        // brackets in the cases below.
        const char* pattern;
    };
    const DeathCase kCases[] = {
        {"an id twice", {{kRepeated, 2}, {kRepeated, 2}}, 2, {}, 0, "Assertion: !dst->count"},
        {"an empty send entry", {{kRepeated, 0}}, 1, {}, 0, "Assertion: msgs\\[i\\].count"},
        {"an empty receive entry", {}, 0, {{kRepeated, 0, IAccept}}, 1, "Assertion: msgs\\[i\\].count"},
        {"a receive entry without handler", {}, 0, {{kRepeated, 2, nullptr}}, 1, "Assertion: src->dispatch"},
        {"a record beyond the buffer", {{kTooLarge, 2}}, 1, {}, 0, "Assertion: bytes <= MSG_MAX_BUFFER_SIZE"},
        {"repeats beyond the buffer",
         {},
         0,
         {{kTooLargeRepeat, 3, IAccept}},
         1,
         "Assertion: bytes <= MSG_MAX_BUFFER_SIZE"},
        {"an id beyond 15 bits", {{kHighId, 2}}, 1, {}, 0, "Assertion: desc\\[0\\] < MSG_IDS"},
        {"an unknown type", {{kUnknownType, 3}}, 1, {}, 0, "Message 43: a field type is not known"},
        {"a count without its array", {{kLoneCount, 2}}, 1, {}, 0, "Message 44: a count16 field is followed"},
        {"a count and an array that differ", {{kCountMismatch, 3}}, 1, {}, 0, "Message 45: a count16 field"},
        {"8-byte elements", {{kWideArray, 2}}, 1, {}, 0, "Message 46: an array has a count"},
        {"a repeat in a repeat", {{kNestedRepeat, 5}}, 1, {}, 0, "Message 47: a repeat holds no repeat"},
        {"a repeat of nothing",
         {{kEmptyRepeat, 3}},
         1,
         {},
         0,
         "Message 48: a repeat has a count of 1 to 255"},
        {"a repeat beyond one byte",
         {{kLongRepeat, 3}},
         1,
         {},
         0,
         "Message 49: a repeat has a count of 1 to 255"},
        {"an int of 3 bytes", {{kIntWidth, 2}}, 1, {}, 0, "Message 50: an int field is 1, 2 or 4 bytes wide"},
        {"a string of no characters", {{kEmptyString, 2}}, 1, {}, 0, "Message 51: a block or string field"},
    };
    for (const DeathCase& c : kCases) {
        SCOPED_TRACE(c.name);
        static const int s_key = 0;
        // The statement runs in a child process, so one key can serve all cases: nothing a case
        // registers before it dies is seen by the next.
        EXPECT_DEATH(MsgChannelRegister(MSG_PROTOCOL_GAME, &s_key, c.send, c.sendCount, c.recv, c.recvCount),
                     c.pattern);
    }
}

// The largest record registers; one byte more does not (above).
TEST(MsgChannel, TheLargestRecordRegisters) {
    static const int s_key = 0;
    const MsgRecvEntry recv[] = {{kLargest, 2, IAccept}};
    MsgChannelRegister(MSG_PROTOCOL_GAME, &s_key, nullptr, 0, recv, 1);
    EXPECT_NE(nullptr, MsgChannelGetRecv(MsgChannelFind(MSG_PROTOCOL_GAME, &s_key), 22));
}

// Ids anywhere in the space register and are found with their record bytes,
// beside neighbours that hold nothing: at the ends of the space and on both
// sides of a run boundary, where a table of runs could mix up its pages.
TEST(MsgChannel, EntriesAcrossTheIdSpaceKeepTheirBytes) {
    static const MsgField kLow[] = {0, MSG_FIELD_U32};
    static const MsgField kBeforeRun[] = {255, MsgFieldWstr(4)};
    static const MsgField kAfterRun[] = {256, MSG_FIELD_U32, MSG_FIELD_U32};
    static const MsgField kTop[] = {MSG_IDS - 1, MsgFieldBlock(10)};
    struct Case {
        const MsgField* desc;
        uint32_t count;
        uint32_t bytes;
    };
    // Record bytes are the 4-byte id plus the fields, rounded up to 4: 255 has 4 + 4 * 2 = 12, and
    // the top id has 4 + 10 = 14, which becomes 16.
    const Case kCases[] = {{kLow, 2, 8}, {kBeforeRun, 2, 12}, {kAfterRun, 3, 12}, {kTop, 2, 16}};
    static const int s_key = 0;
    for (const Case& c : kCases) {
        const MsgSendEntry send[] = {{c.desc, c.count}};
        const MsgRecvEntry recv[] = {{c.desc, c.count, IAccept}};
        // Id 256 is registered for receiving only, so the send lookup below can show that the two
        // directions do not share an entry. The entry arrays end with each pass, yet the lookups
        // after the loop still work.
        MsgChannelRegister(MSG_PROTOCOL_GAME, &s_key, send, c.desc == kAfterRun ? 0 : 1, recv, 1);
    }
    const MsgChannel* const channel = MsgChannelFind(MSG_PROTOCOL_GAME, &s_key);
    ASSERT_NE(nullptr, channel);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.desc[0]);
        ASSERT_NE(nullptr, MsgChannelGetRecv(channel, c.desc[0]));
        EXPECT_EQ(c.desc, MsgChannelGetRecv(channel, c.desc[0])->desc);
        // The size stored at registration and the one computed afresh from the descriptor must
        // agree.
        EXPECT_EQ(c.bytes, IMsgChannelGetRecvBytes(channel, c.desc[0]));
        EXPECT_EQ(c.bytes, MsgDescGetRecordBytes(c.desc, c.count));
    }
    EXPECT_EQ(nullptr, MsgChannelGetSend(channel, 256));
    EXPECT_EQ(16u, IMsgChannelGetSendBytes(channel, MSG_IDS - 1));
    // Neighbours of the registered ids, both sides of the next multiple of 256, and values outside
    // the id space, up to the largest 32-bit number.
    for (const uint32_t empty : {1u, 254u, 257u, 511u, 512u, MSG_IDS - 2, MSG_IDS, 0xFFFFFFFFu}) {
        SCOPED_TRACE(empty);
        EXPECT_EQ(nullptr, MsgChannelGetRecv(channel, empty));
        EXPECT_EQ(nullptr, MsgChannelGetSend(channel, empty));
    }
}
