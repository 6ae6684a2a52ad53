// The message tables the message layer's tests register: one message of
// each field type, with the record each decodes into written as the C
// structure a module would write.
#pragma once

#include "net/msg/msg.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The test channel's protocol; its key is the address of a test object.
constexpr uint32_t TEST_MSG_PROTOCOL = 7;

struct TestMsgNumbers {
    uint32_t id;
    uint32_t a;
    float f;
    float x, y;
};
struct TestMsgInts {
    uint32_t id;
    uint32_t a, b, c;
};
struct TestMsgBlock {
    uint32_t id;
    uint8_t b[3];
    uint32_t x;
};
struct TestMsgArrays {
    uint32_t id;
    uint16_t h[3];
    uint8_t c[2];
    uint32_t w[2];
};
struct TestMsgString {
    uint32_t id;
    char16_t s[8];
    uint32_t v;
};
struct TestMsgCounted {
    uint32_t id;
    uint32_t n;
    uint32_t e[4];
    uint32_t tail;
};
struct TestMsgCountedBytes {
    uint32_t id;
    uint32_t n;
    uint8_t b[5];
    uint32_t x;
};
struct TestMsgRepeat {
    uint32_t id;
    uint32_t a;
    uint32_t r;
    struct {
        uint32_t h, c, d;
    } g[3];
};
struct TestMsgRepeatMixed {
    uint32_t id;
    uint32_t r;
    struct {
        char16_t s[3];
        uint32_t n;
        uint16_t e[2];
    } g[2];
};
struct TestMsgEmpty {
    uint32_t id;
};

enum : uint32_t {
    TEST_MSG_NUMBERS = 1,
    TEST_MSG_INTS,
    TEST_MSG_BLOCK,
    TEST_MSG_ARRAYS,
    TEST_MSG_STRING,
    TEST_MSG_COUNTED,
    TEST_MSG_COUNTED_BYTES,
    TEST_MSG_REPEAT,
    TEST_MSG_REPEAT_MIXED,
    TEST_MSG_EMPTY,
    TEST_MSG_REFUSED, // {u32}, its handler answers false (MSG_HANDLER_REFUSE for TEST_MSG_REFUSE_WITH_REASON)
    TEST_MSG_LARGE,   // an 8 KB record: {count16<=2046 of u32}
    TEST_MSG_UNSENT,  // received only
};

constexpr uint32_t TEST_MSG_REFUSE_WITH_REASON = 0x77;

struct TestMsgLarge {
    uint32_t id;
    uint32_t n;
    uint32_t e[2046];
};
static_assert(sizeof(TestMsgLarge) == MSG_MAX_BUFFER_SIZE);

// What the handlers saw: each record as bytes, and the refusals.
struct TestMsgRecorder {
    std::vector<std::vector<uint8_t>> records;
    int refused = 0;
};

// Registers the test tables once per process (the decoder's handlers record
// into the TestMsgRecorder given as the decoder's value); the channel.
const MsgChannel* TestMsgGetChannel();

// The record size of a test message id.
size_t TestMsgGetRecordBytes(uint32_t id);

// A record's bytes, padding zeroed, after fill set the fields.
template <class Record, class Fill>
std::vector<uint8_t> TestMsgRecord(Fill fill) {
    Record record;
    memset(&record, 0, sizeof(record));
    fill(record);
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(bytes, bytes + sizeof(record));
}
