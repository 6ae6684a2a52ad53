/*
 * Defines the field tables of the test messages and registers them as one channel, with handlers
 * that store what the decoder hands them. TestMsgGetChannel registers on its first call and
 * returns the same channel afterwards. Decoded messages go to IRecord, which asks
 * TestMsgGetRecordBytes how much to copy into the TestMsgRecorder passed as param, or to IRefuse,
 * which counts and answers false. A table, its record structure and its size entry must therefore
 * change together.
 */
#include "net/msg/tests/msgtesttables.h"

#include <iterator>

namespace {

// The float and point words in both spellings the tables use.
const MsgField kNumbers[] = {TEST_MSG_NUMBERS, MSG_FIELD_U32, 0x001, 0x002};
const MsgField kInts[] = {TEST_MSG_INTS, MSG_FIELD_INT8, MSG_FIELD_INT16, MSG_FIELD_INT32};
const MsgField kBlock[] = {TEST_MSG_BLOCK, MsgFieldBlock(3), MSG_FIELD_U32};
// The first argument is the element size as a power of two: 1 gives the uint16_t h[3], 0 the
// uint8_t c[2] and 2 the uint32_t w[2] of TestMsgArrays.
const MsgField kArrays[] = {TEST_MSG_ARRAYS, MsgFieldArray(1, 3), MsgFieldArray(0, 2), MsgFieldArray(2, 2)};
const MsgField kString[] = {TEST_MSG_STRING, MsgFieldWstr(8), MSG_FIELD_U32};
const MsgField kCounted[] = {TEST_MSG_COUNTED, MsgFieldCount16(4), MsgFieldArray(2, 4), MSG_FIELD_INT16};
const MsgField kCountedBytes[] = {TEST_MSG_COUNTED_BYTES, MsgFieldCount16(5), MsgFieldArray(0, 5),
                                  MSG_FIELD_INT8};
// The fields after MsgFieldRepeat form the repeated group, here the h, c and d of each g[3]
// element.
const MsgField kRepeat[] = {TEST_MSG_REPEAT, MSG_FIELD_INT8, MsgFieldRepeat(3),
                            MSG_FIELD_INT16, MSG_FIELD_INT8, MSG_FIELD_U32};
const MsgField kRepeatMixed[] = {TEST_MSG_REPEAT_MIXED, MsgFieldRepeat(2), MsgFieldWstr(3),
                                 MsgFieldCount16(2), MsgFieldArray(1, 2)};
const MsgField kEmpty[] = {TEST_MSG_EMPTY};
const MsgField kRefused[] = {TEST_MSG_REFUSED, MSG_FIELD_U32};
// Id and count take 8 bytes and 2,046 elements of 4 take 8,184, which together fill the 8,192
// bytes of the largest record.
const MsgField kLarge[] = {TEST_MSG_LARGE, MsgFieldCount16(2046), MsgFieldArray(2, 2046)};
const MsgField kUnsent[] = {TEST_MSG_UNSENT, MSG_FIELD_U32};

bool IRecord(const void* message, void* param) {
    uint32_t id;
    memcpy(&id, message, sizeof(id));
    const uint8_t* const bytes = static_cast<const uint8_t*>(message);
    // Copies the whole record, padding and unused array elements included, so tests can compare it
    // byte for byte.
    static_cast<TestMsgRecorder*>(param)->records.emplace_back(bytes, bytes + TestMsgGetRecordBytes(id));
    return true;
}

// Refuses with its reason when the field says so, plainly otherwise.
bool IRefuse(const void* message, void* param) {
    ++static_cast<TestMsgRecorder*>(param)->refused;
    uint32_t value;
    memcpy(&value, static_cast<const uint8_t*>(message) + 4, sizeof(value));
    if (value == TEST_MSG_REFUSE_WITH_REASON)
        MSG_HANDLER_REFUSE(message, "the test's reason");
    return false;
}

#define ENTRY(desc)                                                                                          \
    { desc, (uint32_t)std::size(desc) }
#define RECV(desc, handler)                                                                                  \
    { desc, (uint32_t)std::size(desc), handler }

const MsgSendEntry kSend[] = {
    ENTRY(kNumbers),     ENTRY(kInts),    ENTRY(kBlock),        ENTRY(kArrays),
    ENTRY(kString),      ENTRY(kCounted), ENTRY(kCountedBytes), ENTRY(kRepeat),
    ENTRY(kRepeatMixed), ENTRY(kEmpty),   ENTRY(kRefused),      ENTRY(kLarge),
};
const MsgRecvEntry kRecv[] = {
    RECV(kNumbers, IRecord),      RECV(kInts, IRecord),    RECV(kBlock, IRecord),
    RECV(kArrays, IRecord),       RECV(kString, IRecord),  RECV(kCounted, IRecord),
    RECV(kCountedBytes, IRecord), RECV(kRepeat, IRecord),  RECV(kRepeatMixed, IRecord),
    RECV(kEmpty, IRecord),        RECV(kRefused, IRefuse), RECV(kLarge, IRecord),
    RECV(kUnsent, IRecord),
};

// Only its address matters, as the key that goes with the protocol number.
const int s_key = 0;

} // namespace

const MsgChannel* TestMsgGetChannel() {
    // A function-local static is initialised once, even with several threads calling, so the
    // tables are not registered twice.
    static const MsgChannel* const s_channel = [] {
        MsgChannelRegister(TEST_MSG_PROTOCOL, &s_key, kSend, (uint32_t)std::size(kSend), kRecv,
                           (uint32_t)std::size(kRecv));
        return MsgChannelFind(TEST_MSG_PROTOCOL, &s_key);
    }();
    return s_channel;
}

size_t TestMsgGetRecordBytes(uint32_t id) {
    // Indexed by message id, so the order must follow the TEST_MSG_ values, with 0 for the unused
    // id 0. The two plain 8s are records of an id and one u32 that have no structure of their own.
    static const size_t kBytes[] = {
        0,
        sizeof(TestMsgNumbers),
        sizeof(TestMsgInts),
        sizeof(TestMsgBlock),
        sizeof(TestMsgArrays),
        sizeof(TestMsgString),
        sizeof(TestMsgCounted),
        sizeof(TestMsgCountedBytes),
        sizeof(TestMsgRepeat),
        sizeof(TestMsgRepeatMixed),
        sizeof(TestMsgEmpty),
        8,
        sizeof(TestMsgLarge),
        8,
    };
    return id < std::size(kBytes) ? kBytes[id] : 0;
}
