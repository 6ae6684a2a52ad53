/*
 * These tests pin the message codec down from both ends: records built as C structures must encode
 * to wire bytes written out by hand, and the same bytes must decode to equal records. A shared
 * case table feeds the layout test and the split-read test. Most decoding goes through a small
 * wrapper that joins a decoder to a recorder of what its handlers saw. The later tests cover input
 * that stops a decoder, the buffer that cuts sent messages into segments, and misuse that ends the
 * process.
 */
#include <gtest/gtest.h>

#include "net/msg/msgcodec.h"
#include "net/msg/tests/msgtesttables.h"
#include "tests/support/testbytes.h"
#include "tests/support/testlog.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// MsgEncode returns the number of bytes it wrote, so the buffer starts at the maximum size and is
// cut to that. The plain id is the default because the test channel decodes plain ids; with flags
// 0 the result would be refused as an unknown id.
Bytes IEncode(const Bytes& record, uint32_t flags = MSG_SEND_FLAG_PLAIN_ID) {
    Bytes wire(MSG_MAX_BUFFER_SIZE);
    wire.resize(MsgEncode(TestMsgGetChannel(), (uint32_t)record.size(), record.data(), flags, wire.data(),
                          (uint32_t)wire.size()));
    return wire;
}

// A decoder over the test channel whose handlers record into m_recorder.
struct CDecoder {
    CDecoder() : m_decoder(std::make_unique<MsgDecoder>()) {
        // The decoder hands the address of m_recorder to its handlers, so a CDecoder must stay
        // where it was built.
        MsgDecoderInit(m_decoder.get(), TestMsgGetChannel(), &m_recorder);
    }
    // Feeds the half-open range from first to last as one read. Clamping last lets callers step by
    // a fixed size past the end, but first must not exceed the size. When first equals the size
    // the read is empty, which the split test relies on.
    MsgDecodeResult Feed(const Bytes& bytes, size_t first = 0, size_t last = SIZE_MAX) {
        last = std::min(last, bytes.size());
        return MsgDecoderFeed(m_decoder.get(), bytes.data() + first, last - first);
    }
    std::unique_ptr<MsgDecoder> m_decoder;
    TestMsgRecorder m_recorder;
};

Bytes IConcat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Writes no terminator and checks no room. The text ends in the record because the units after it
// are already zero, and one that fills the array has no end at all, which the death test uses.
void ISetString(char16_t* dst, const char16_t* text) {
    for (; *text; ++text)
        *dst++ = *text;
}

// One message of each field type: its record and its wire bytes (plain id).
struct Case {
    const char* name;
    Bytes record;
    Bytes wire;
};

// The order matters: MessagesSplitAcrossReadsDecodeOnce picks cases by index, so add new ones at
// the end.
std::vector<Case> IFieldCases() {
    return {
        {"u32, float and point",
         TestMsgRecord<TestMsgNumbers>([](TestMsgNumbers& r) {
             // Floats travel as their IEEE bits, low byte first: 1.0f is 0x3F800000, so 0, 0,
             // 0x80, 0x3F.
             r = {TEST_MSG_NUMBERS, 0x11223344, 1.0f, -2.0f, 0.5f};
         }),
         {1, 0, 0x44, 0x33, 0x22, 0x11, 0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0, 0x3F}},
        {"ints of 1, 2 and 4 bytes",
         TestMsgRecord<TestMsgInts>([](TestMsgInts& r) {
             r = {TEST_MSG_INTS, 0xAB, 0xBEEF, 0x12345678};
         }),
         {2, 0, 0xAB, 0xEF, 0xBE, 0x78, 0x56, 0x34, 0x12}},
        {"block, then an aligned word",
         TestMsgRecord<TestMsgBlock>([](TestMsgBlock& r) {
             // Field by field: a whole-structure copy may bring its padding.
             r.id = TEST_MSG_BLOCK;
             r.b[0] = 1;
             r.b[1] = 2;
             r.b[2] = 3;
             // In the record x starts at offset 8, after one byte of padding behind b. The wire
             // has no padding, so 12 record bytes become 2 + 3 + 4 = 9.
             r.x = 0xA0B0C0D0;
         }),
         {3, 0, 1, 2, 3, 0xD0, 0xC0, 0xB0, 0xA0}},
        {"fixed arrays of 2, 1 and 4 bytes",
         TestMsgRecord<TestMsgArrays>([](TestMsgArrays& r) {
             r = {TEST_MSG_ARRAYS, {0x0102, 0x0304, 0x0506}, {7, 8}, {0x090A0B0C, 0x0D0E0F10}};
         }),
         {4, 0, 2, 1, 4, 3, 6, 5, 7, 8, 0x0C, 0x0B, 0x0A, 0x09, 0x10, 0x0F, 0x0E, 0x0D}},
        {"string",
         TestMsgRecord<TestMsgString>([](TestMsgString& r) {
             r.id = TEST_MSG_STRING;
             // The wire count is in UTF-16 units without the terminator: three here, with the
             // accented letter as the single unit 0xE9. The unused rest of the array is not sent
             // and must decode as zeros for the records to compare equal.
             ISetString(r.s, u"ab\u00e9");
             r.v = 9;
         }),
         {5, 0, 3, 0, 'a', 0, 'b', 0, 0xE9, 0, 9, 0, 0, 0}},
        {"empty string",
         TestMsgRecord<TestMsgString>([](TestMsgString& r) { r.id = TEST_MSG_STRING; }),
         {5, 0, 0, 0, 0, 0, 0, 0}},
        {"string of its count less one",
         TestMsgRecord<TestMsgString>([](TestMsgString& r) {
             r.id = TEST_MSG_STRING;
             // Seven units are the most that fit, since the eighth place is kept for the
             // terminator.
             ISetString(r.s, u"1234567");
         }),
         {5, 0, 7, 0, '1', 0, '2', 0, '3', 0, '4', 0, '5', 0, '6', 0, '7', 0, 0, 0, 0, 0}},
        {"counted words",
         TestMsgRecord<TestMsgCounted>([](TestMsgCounted& r) {
             // Just the two counted elements are sent, and the 16-bit tail follows them directly
             // although the record has room for four.
             r = {TEST_MSG_COUNTED, 2, {0x01020304, 0x05060708}, 0x1234};
         }),
         {6, 0, 2, 0, 4, 3, 2, 1, 8, 7, 6, 5, 0x34, 0x12}},
        {"counted words, none",
         TestMsgRecord<TestMsgCounted>([](TestMsgCounted& r) {
             r = {TEST_MSG_COUNTED, 0, {}, 1};
         }),
         {6, 0, 0, 0, 1, 0}},
        {"counted words, all",
         TestMsgRecord<TestMsgCounted>([](TestMsgCounted& r) {
             r = {TEST_MSG_COUNTED, 4, {1, 2, 3, 4}, 0};
         }),
         {6, 0, 4, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0, 0}},
        {"counted bytes, then an aligned int",
         TestMsgRecord<TestMsgCountedBytes>([](TestMsgCountedBytes& r) {
             r.id = TEST_MSG_COUNTED_BYTES;
             // The record leaves room for five bytes and then padding before x; the wire puts x
             // right behind the third byte.
             r.n = 3;
             r.b[0] = 0xA;
             r.b[1] = 0xB;
             r.b[2] = 0xC;
             r.x = 0x7F;
         }),
         {7, 0, 3, 0, 0xA, 0xB, 0xC, 0x7F}},
        {"repeat of an int16, an int8 and a u32",
         TestMsgRecord<TestMsgRepeat>([](TestMsgRepeat& r) {
             r.id = TEST_MSG_REPEAT;
             r.a = 5;
             // The repeat count takes one byte on the wire. Each group is then packed to 2 + 1 + 4
             // = 7 bytes, giving 2 + 1 + 1 + 14 = 18 in total.
             r.r = 2;
             r.g[0] = {0x0102, 3, 0x04050607};
             r.g[1] = {0xFFFF, 0xFF, 0xFFFFFFFF};
         }),
         {8, 0, 5, 2, 2, 1, 3, 7, 6, 5, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"repeat of a string and counted halves",
         TestMsgRecord<TestMsgRepeatMixed>([](TestMsgRepeatMixed& r) {
             r.id = TEST_MSG_REPEAT_MIXED;
             r.r = 2;
             // Groups may differ in wire size: this one takes 6 bytes of string and 4 of counted
             // halves, the next 2 and 6. The start of a group therefore depends on the counts in
             // the one before it.
             ISetString(r.g[0].s, u"hi");
             r.g[0].n = 1;
             r.g[0].e[0] = 0x0A0B;
             r.g[1].n = 2;
             r.g[1].e[0] = 1;
             r.g[1].e[1] = 2;
         }),
         {9, 0, 2, 2, 0, 'h', 0, 'i', 0, 1, 0, 0x0B, 0x0A, 0, 0, 2, 0, 1, 0, 2, 0}},
        {"no fields", TestMsgRecord<TestMsgEmpty>([](TestMsgEmpty& r) { r.id = TEST_MSG_EMPTY; }), {10, 0}},
    };
}

} // namespace

// The records are the C structures of their fields: the layout a packer and
// a handler rely on.
static_assert(sizeof(TestMsgBlock) == 12 && offsetof(TestMsgBlock, x) == 8);
// The id takes 4 bytes, three 16-bit values 6 and two single bytes 2, so w falls on offset 12 with
// no padding.
static_assert(sizeof(TestMsgArrays) == 20 && offsetof(TestMsgArrays, w) == 12);
// The id and the count take 8 bytes and the array 5, so 3 bytes of padding come before x at 16.
static_assert(sizeof(TestMsgCountedBytes) == 20 && offsetof(TestMsgCountedBytes, x) == 16);
static_assert(sizeof(TestMsgRepeatMixed) == 40);

TEST(MsgCodec, EveryFieldTypeEncodesAndDecodesByItsLayout) {
    for (const Case& c : IFieldCases()) {
        SCOPED_TRACE(c.name);
        // Both directions are held to the hand-written bytes, not to each other, so a mistake
        // shared by encoder and decoder can't cancel out.
        EXPECT_EQ(c.wire, IEncode(c.record));
        CDecoder decoder;
        EXPECT_EQ(MSG_DECODE_OK, decoder.Feed(c.wire));
        // This has to be an ASSERT, because the next line indexes the first record.
        ASSERT_EQ(1u, decoder.m_recorder.records.size());
        EXPECT_EQ(c.record, decoder.m_recorder.records[0]);
        EXPECT_EQ(0u, MsgDecoderGetPendingBytes(decoder.m_decoder.get()));
    }
}

TEST(MsgCodec, ClientIdsCarryTheClientFlagUnlessAskedForThePlainId) {
    const Bytes record = TestMsgRecord<TestMsgEmpty>([](TestMsgEmpty& r) { r.id = TEST_MSG_EMPTY; });
    // The client flag is the top bit of the 16-bit id: 10 becomes 0x800A, sent as 10, 0x80.
    EXPECT_EQ((Bytes{10, 0x80}), IEncode(record, 0));
    EXPECT_EQ((Bytes{10, 0}), IEncode(record, MSG_SEND_FLAG_PLAIN_ID));
}

TEST(MsgCodec, IntsKeepTheirLowBytesOnTheWire) {
    const Bytes record = TestMsgRecord<TestMsgInts>([](TestMsgInts& r) {
        // High bits that don't fit are dropped without complaint: 0x1FF goes out as 0xFF and
        // 0x12345 as 0x45, 0x23. Such a record can't come back equal, so this test doesn't decode.
        r = {TEST_MSG_INTS, 0x1FF, 0x12345, 0xFFFFFFFF};
    });
    EXPECT_EQ((Bytes{2, 0, 0xFF, 0x45, 0x23, 0xFF, 0xFF, 0xFF, 0xFF}), IEncode(record));
}

TEST(MsgCodec, LargestMessageRoundTrips) {
    const Bytes record = TestMsgRecord<TestMsgLarge>([](TestMsgLarge& r) {
        r.id = TEST_MSG_LARGE;
        r.n = 2046;
        // The multiplier is odd, so even after the product wraps no two elements are equal, and a
        // word lost or moved shows up.
        for (uint32_t i = 0; i < 2046; ++i)
            r.e[i] = i * 0x01010101u;
    });
    const Bytes wire = IEncode(record);
    EXPECT_EQ(2u + 2u + 4u * 2046u, wire.size());
    CDecoder decoder;
    EXPECT_EQ(MSG_DECODE_OK, decoder.Feed(wire));
    ASSERT_EQ(1u, decoder.m_recorder.records.size());
    EXPECT_EQ(record, decoder.m_recorder.records[0]);
}

// A stream of messages cut into three reads at every pair of places decodes
// each message once, whole; a message that follows a longer one of its id
// shows nothing of it.
TEST(MsgCodec, MessagesSplitAcrossReadsDecodeOnce) {
    const std::vector<Case> cases = IFieldCases();
    // The seven-unit string comes before the three-unit one of the same id, so leftovers of the
    // longer text would show in the shorter record.
    const std::vector<Bytes> records = {cases[6].record, cases[12].record, cases[7].record,
                                        cases[4].record, cases[13].record, cases[11].record};
    std::vector<Bytes> wires;
    for (const Bytes& record : records)
        wires.push_back(IEncode(record));
    const Bytes stream = IConcat(wires);

    // Both loops include the ends, so empty reads are covered too. The stream is 91 bytes, which
    // makes 4278 pairs; keep it short, as the work grows with the square of its length.
    for (size_t first = 0; first <= stream.size(); ++first) {
        for (size_t second = first; second <= stream.size(); ++second) {
            CDecoder decoder;
            EXPECT_EQ(MSG_DECODE_OK, decoder.Feed(stream, 0, first));
            EXPECT_EQ(MSG_DECODE_OK, decoder.Feed(stream, first, second));
            // What a read left unfinished waits whole in the decoder.
            size_t done = 0;
            // Adds up the messages that end at or before the second cut. With a cut at 30, the
            // first message of 22 bytes is done and 8 bytes must be pending.
            for (const Bytes& wire : wires) {
                if (done + wire.size() > second)
                    break;
                done += wire.size();
            }
            ASSERT_EQ(second - done, MsgDecoderGetPendingBytes(decoder.m_decoder.get()))
                << first << " " << second;
            EXPECT_EQ(MSG_DECODE_OK, decoder.Feed(stream, second));
            ASSERT_EQ(records, decoder.m_recorder.records) << "cut at " << first << " and " << second;
        }
    }

    // One byte at a time.
    CDecoder decoder;
    // The results are not checked here; a stop or a loss would show in the records compared below.
    for (size_t i = 0; i < stream.size(); ++i)
        decoder.Feed(stream, i, i + 1);
    EXPECT_EQ(records, decoder.m_recorder.records);
}

TEST(MsgCodec, LargestMessageSplitAtSegmentsDecodesOnce) {
    const Bytes record = TestMsgRecord<TestMsgLarge>([](TestMsgLarge& r) {
        r.id = TEST_MSG_LARGE;
        r.n = 1000;
        // Element 999 is the last one counted, so a message cut short at its tail would not
        // compare equal.
        r.e[999] = 7;
    });
    const Bytes stream = IConcat({IEncode(record), IEncode(record)});
    CDecoder decoder;
    for (size_t at = 0; at < stream.size(); at += MSG_SEND_BUFFER_SIZE)
        EXPECT_EQ(MSG_DECODE_OK, decoder.Feed(stream, at, at + MSG_SEND_BUFFER_SIZE));
    EXPECT_EQ((std::vector<Bytes>{record, record}), decoder.m_recorder.records);
}

// What stops reading: each case is a good message, then the fault, then a
// good message that must not be handled.
TEST(MsgCodec, BadMessagesStopReading) {
    struct StopCase {
        const char* name;
        // Faults are given as wire bytes because MsgEncode ends the process on a count beyond its
        // maximum.
        Bytes fault;
        MsgDecodeResult result;
        const char* logged;
    };
    // Fields are numbered through the message, those inside a repeat included: in message 9 the
    // repeat count is field 1, the string 2 and the counted halves 3. The flagged id is 10 + 32768
    // = 32778.
    const StopCase kCases[] = {
        {"unknown id", {99, 0, 1, 2, 3, 4}, MSG_DECODE_UNKNOWN_ID, "unknown message 99 on protocol 7"},
        {"id beyond the table", {TEST_MSG_UNSENT + 1, 0}, MSG_DECODE_UNKNOWN_ID, "unknown message 14"},
        {"client-flagged id", {TEST_MSG_EMPTY, 0x80}, MSG_DECODE_UNKNOWN_ID, "unknown message 32778"},
        {"string without room for its terminator",
         {TEST_MSG_STRING, 0, 8, 0},
         MSG_DECODE_BAD_COUNT,
         "message 5 field 1 holds 8 of at most 7"},
        {"count beyond its maximum, before its elements arrive",
         {TEST_MSG_COUNTED, 0, 5, 0},
         MSG_DECODE_BAD_COUNT,
         "message 6 field 1 holds 5 of at most 4"},
        {"largest count",
         {TEST_MSG_COUNTED_BYTES, 0, 0xFF, 0xFF},
         MSG_DECODE_BAD_COUNT,
         "holds 65535 of at most 5"},
        {"repeat beyond its maximum",
         {TEST_MSG_REPEAT, 0, 1, 4},
         MSG_DECODE_BAD_COUNT,
         "field 2 holds 4 of at most 3"},
        {"count inside a repeat",
         {TEST_MSG_REPEAT_MIXED, 0, 1, 0, 0, 3, 0},
         MSG_DECODE_BAD_COUNT,
         "message 9 field 3 holds 3 of at most 2"},
        {"largest message's count",
         {TEST_MSG_LARGE, 0, 0xFF, 0x07},
         MSG_DECODE_BAD_COUNT,
         "holds 2047 of at most 2046"},
        {"handler's refusal",
         {TEST_MSG_REFUSED, 0, 1, 2, 3, 4},
         MSG_DECODE_REFUSED,
         "message 11 refused by its handler"},
        // A handler that says why: its line alone, with the id and the reason.
        {"handler's refusal with its reason",
         {TEST_MSG_REFUSED, 0, TEST_MSG_REFUSE_WITH_REASON, 0, 0, 0},
         MSG_DECODE_REFUSED,
         "Msg: message 11 refused: the test's reason; reading stops"},
    };
    const Bytes good = IEncode(TestMsgRecord<TestMsgEmpty>([](TestMsgEmpty& r) { r.id = TEST_MSG_EMPTY; }));
    for (const StopCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case keeps the line counts below from including earlier cases.
        CTestLogCapture log;
        CDecoder decoder;
        EXPECT_EQ(c.result, decoder.Feed(IConcat({good, c.fault, good})));
        EXPECT_EQ(1u, decoder.m_recorder.records.size());
        EXPECT_EQ(c.result == MSG_DECODE_REFUSED ? 1 : 0, decoder.m_recorder.refused);
        EXPECT_EQ(1u, log.CountLines(c.logged)) << log.Text();
        // Nothing more is read, and said, once stopped.
        EXPECT_EQ(c.result, decoder.Feed(good));
        EXPECT_EQ(1u, decoder.m_recorder.records.size());
        // The bytes behind the fault are dropped, not kept as pending.
        EXPECT_EQ(0u, MsgDecoderGetPendingBytes(decoder.m_decoder.get()));
        EXPECT_EQ(1u, log.CountLines("reading stops"));

        // The same fault arriving a byte at a time stops at the same place.
        CDecoder trickled;
        const Bytes stream = IConcat({good, c.fault, good});
        MsgDecodeResult result = MSG_DECODE_OK;
        // The loop runs on past the fault. The last result can stand for the stop because a
        // stopped decoder answers later reads with the same result.
        for (size_t i = 0; i < stream.size(); ++i)
            result = trickled.Feed(stream, i, i + 1);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(1u, trickled.m_recorder.records.size());
    }
}

TEST(MsgCodec, SendBufferFlushesEachFullSegmentAndTheRestOnRequest) {
    struct Flushed {
        std::vector<Bytes> segments;
    } flushed;
    MsgSendBuffer buffer;
    MsgSendBufferInit(
        &buffer,
        [](void* param, const uint8_t data[], uint32_t bytes) {
            static_cast<Flushed*>(param)->segments.emplace_back(data, data + bytes);
        },
        &flushed);

    // Flushing an empty buffer must not call the callback, or the sender would write empty
    // segments.
    MsgSendBufferFlush(&buffer);
    EXPECT_TRUE(flushed.segments.empty());

    // Small messages and one larger than a segment.
    const Bytes small = TestMsgRecord<TestMsgCounted>([](TestMsgCounted& r) {
        r = {TEST_MSG_COUNTED, 3, {}, 1};
    });
    const Bytes large = TestMsgRecord<TestMsgLarge>([](TestMsgLarge& r) { r = {TEST_MSG_LARGE, 900, {}}; });
    Bytes expected;
    for (int i = 0; i < 100; ++i) {
        const Bytes& record = i == 50 ? large : small;
        // Flags 0 puts the client flag in the ids, so the expected bytes below are encoded with 0
        // as well.
        MsgSendBufferAddMessage(&buffer, TestMsgGetChannel(), (uint32_t)record.size(), record.data(), 0);
        const Bytes wire = IEncode(record, 0);
        expected.insert(expected.end(), wire.begin(), wire.end());
    }
    // The total is 99 * 18 + 3604 = 5386 bytes. If the messages change, keep it off a multiple of
    // the segment size, or the final flush has nothing to send and the count of one more segment
    // fails.
    const size_t fullSegments = expected.size() / MSG_SEND_BUFFER_SIZE;
    ASSERT_EQ(fullSegments, flushed.segments.size());
    for (const Bytes& segment : flushed.segments)
        EXPECT_EQ(MSG_SEND_BUFFER_SIZE, segment.size());
    MsgSendBufferFlush(&buffer);
    ASSERT_EQ(fullSegments + 1, flushed.segments.size());
    // Joining the segments shows that messages cut at a boundary keep their order and lose
    // nothing.
    EXPECT_EQ(expected, IConcat(flushed.segments));
    MsgSendBufferFlush(&buffer);
    EXPECT_EQ(fullSegments + 1, flushed.segments.size());
}

// The sender's faults: each is fatal with the message id.
TEST(MsgCodecDeathTest, RecordsThatBreakTheirDescriptorAreFatal) {
    struct DeathCase {
        const char* name;
        Bytes record;
        // Added to the record's real size to give the byte count passed to the encoder, so a
        // record can be declared too short or too long.
        int64_t bytesDelta;
        // A regular expression matched against the error output, hence the escaped brackets.
        const char* pattern;
    };
    const Bytes tooLong = TestMsgRecord<TestMsgString>([](TestMsgString& r) {
        r.id = TEST_MSG_STRING;
        // Eight units fill the array and leave no place for a zero.
        ISetString(r.s, u"12345678");
    });
    const DeathCase kCases[] = {
        {"byte count short of the record",
         TestMsgRecord<TestMsgString>([](TestMsgString& r) { r.id = TEST_MSG_STRING; }), -4,
         "MsgDefErr: 5 \\(bytes == the packed size\\)"},
        {"byte count beyond the record",
         TestMsgRecord<TestMsgEmpty>([](TestMsgEmpty& r) { r.id = TEST_MSG_EMPTY; }), 4,
         "MsgDefErr: 10 \\(bytes == the packed size\\)"},
        {"string without its terminator", tooLong, 0,
         "MsgDefErr: 5 \\(strLen < MSG_FIELD_COUNT_GET\\(\\*cmd\\)\\)"},
        {"count beyond its maximum", TestMsgRecord<TestMsgCounted>([](TestMsgCounted& r) {
             r = {TEST_MSG_COUNTED, 5, {}, 0};
         }),
         0, "MsgDefErr: 6 \\(count <= MSG_FIELD_COUNT_GET\\(\\*cmd\\)\\)"},
        {"repeat beyond its maximum", TestMsgRecord<TestMsgRepeat>([](TestMsgRepeat& r) {
             r = {TEST_MSG_REPEAT, 0, 4, {}};
         }),
         0, "MsgDefErr: 8 \\(repeat <= MSG_FIELD_COUNT_GET\\(\\*cmd\\)\\)"},
        {"receive-only id",
         {TEST_MSG_UNSENT, 0, 0, 0, 0, 0, 0, 0},
         0,
         "MsgDefErr: 13 \\(a send entry for the id\\)"},
        {"no id", {TEST_MSG_EMPTY, 0, 0, 0}, -1, "Assertion: bytes >= sizeof\\(dword\\)"},
    };
    for (const DeathCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Bytes record = c.record;
        const uint32_t bytes = (uint32_t)(record.size() + c.bytesDelta);
        // Grows the storage when the declared count is larger, so the encoder is never pointed
        // past the vector. It doesn't shrink for a negative delta: the last case passes 3 bytes of
        // a 4-byte record.
        record.resize(std::max(record.size(), (size_t)bytes));
        Bytes wire(MSG_MAX_BUFFER_SIZE);
        // The call dies in a child process, so the loop goes on to the next case.
        EXPECT_DEATH(
            MsgEncode(TestMsgGetChannel(), bytes, record.data(), 0, wire.data(), (uint32_t)wire.size()),
            c.pattern);
    }
}

TEST(MsgCodecDeathTest, HandlersMayNotFeedTheirOwnDecoder) {
    // Static because the handler is a lambda without captures and has no other way to reach the
    // decoder; it must be set before the first feed.
    static MsgDecoder* s_decoder;
    static const MsgField kDesc[] = {1};
    static const MsgRecvEntry kRecv[] = {{kDesc, 1, [](const void*, void*) {
                                              MsgDecoderFeed(s_decoder, "\1\0", 2);
                                              return true;
                                          }}};
    static const int s_key = 0;
    MsgChannelRegister(TEST_MSG_PROTOCOL, &s_key, nullptr, 0, kRecv, 1);
    auto decoder = std::make_unique<MsgDecoder>();
    s_decoder = decoder.get();
    MsgDecoderInit(decoder.get(), MsgChannelFind(TEST_MSG_PROTOCOL, &s_key), nullptr);
    // The two bytes are id 1, low byte first, and form a whole message. The outer feed runs the
    // handler, whose inner feed then finds the decoder busy.
    EXPECT_DEATH(MsgDecoderFeed(decoder.get(), "\1\0", 2), "Assertion: !decoder->m_busy");
}
