// Server bytes through the message decoder, under descriptors the input
// writes as well. The input is:
//   1 byte      descriptor count (1 to 4; descriptor i has id i + 1)
//   per descriptor: 1 byte field count (0 to 15), then per field a selector
//               byte and a count byte; a selector from 0xF8 up takes the next
//               four bytes as a raw field word instead; a count16 selector
//               takes one more byte, the element shift of its array word
//   1 byte      the read size (1 to 64) of the trickled feed
//   the rest    the wire bytes
// Descriptors that break the rules or exceed the buffer are skipped, as
// registration would refuse them. The bytes go to two decoders, one whole
// and one in reads of the given size: both must hand the same records to
// their handlers and end the same way. Every record is encoded again, and
// its wire form decodes to a record that encodes the same.

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "net/msg/msgcodec.h"
#include "net/msg/msgint.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t MAX_DESCS = 4;
constexpr uint32_t MAX_FIELDS = 15;

struct IFuzzDesc {
    MsgField words[1 + MAX_FIELDS];
    uint32_t count;
};

struct IRecords {
    const MsgChannel* channel;
    std::vector<std::vector<uint8_t>> records;
};

bool IRecord(const void* message, void* param) {
    IRecords* const seen = static_cast<IRecords*>(param);
    uint32_t id;
    memcpy(&id, message, sizeof(id));
    const uint8_t* const bytes = static_cast<const uint8_t*>(message);
    seen->records.emplace_back(bytes, bytes + IMsgChannelGetRecvBytes(seen->channel, id));
    // A record whose first field byte is 0xEE is refused, so refusals are
    // reached too.
    return seen->records.back().size() <= 4 || seen->records.back()[4] != 0xEE;
}

MsgField IFieldWord(CByteReader* input) {
    const uint8_t selector = input->ReadU8();
    if (selector >= 0xF8)
        return input->ReadLe32();
    const uint8_t count = input->ReadU8();
    switch (selector % 9) {
    case 0:
        return MSG_FIELD_U32;
    case 1:
        return MSG_FIELD_FLOAT;
    case 2:
        return MSG_FIELD_POINT;
    case 3:
        return MsgFieldMake(MSG_TYPE_INT, 0, 1u << (count % 3));
    case 4:
        return MsgFieldBlock(1 + count % 32);
    case 5:
        return MsgFieldArray(count % 3, 1 + count / 3 % 16);
    case 6:
        return MsgFieldWstr(1 + count % 16);
    case 7:
        return MsgFieldCount16(1 + count % 16);
    default:
        return MsgFieldRepeat(1 + count % 4);
    }
}

// A count16 selector is followed by its array word, as the rules want.
void IReadDesc(CByteReader* input, uint32_t id, IFuzzDesc* desc) {
    const uint32_t fields = input->ReadU8() % (MAX_FIELDS + 1);
    desc->words[0] = id;
    desc->count = 1;
    while (desc->count < 1 + fields) {
        const MsgField word = IFieldWord(input);
        desc->words[desc->count++] = word;
        if (MsgFieldGetType(word) == MSG_TYPE_COUNT16 && word == MsgFieldCount16(MsgFieldGetCount(word)) &&
            desc->count < 1 + MAX_FIELDS) {
            desc->words[desc->count++] = MsgFieldArray(input->ReadU8() % 3, MsgFieldGetCount(word));
        }
    }
}

bool IIsRegistrable(const IFuzzDesc& desc) {
    return !IMsgDescCheck(desc.words, desc.count) &&
           IMsgDescGetRecordBytes(desc.words, desc.count) <= MSG_MAX_BUFFER_SIZE;
}

MsgDecodeResult IDecode(const MsgChannel* channel, const uint8_t* data, size_t bytes, size_t readSize,
                        IRecords* seen) {
    auto decoder = std::make_unique<MsgDecoder>();
    seen->channel = channel;
    MsgDecoderInit(decoder.get(), channel, seen);
    MsgDecodeResult result = MSG_DECODE_OK;
    for (size_t at = 0; at < bytes; at += readSize)
        result = MsgDecoderFeed(decoder.get(), data + at, std::min(readSize, bytes - at));
    return result;
}

std::vector<uint8_t> IEncode(const MsgChannel* channel, const std::vector<uint8_t>& record) {
    std::vector<uint8_t> wire(MSG_MAX_BUFFER_SIZE);
    wire.resize(MsgEncode(channel, (uint32_t)record.size(), record.data(), MSG_SEND_FLAG_PLAIN_ID,
                          wire.data(), (uint32_t)wire.size()));
    return wire;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CByteReader input(data, size);
    const uint32_t descCount = 1 + input.ReadU8() % MAX_DESCS;
    IFuzzDesc descs[MAX_DESCS];
    MsgSendEntry send[MAX_DESCS];
    MsgRecvEntry recv[MAX_DESCS];
    for (uint32_t i = 0; i < descCount; ++i) {
        IReadDesc(&input, i + 1, &descs[i]);
        if (!IIsRegistrable(descs[i]))
            return 0;
        send[i] = {descs[i].words, descs[i].count};
        recv[i] = {descs[i].words, descs[i].count, IRecord};
    }
    const size_t readSize = 1 + input.ReadU8() % 64;
    if (input.Failed())
        return 0;

    MsgChannel* const channel = IMsgChannelCreate(0, nullptr);
    IMsgChannelAdd(channel, send, descCount, recv, descCount);
    const uint8_t* const wire = data + input.Offset();
    const size_t wireBytes = input.Remaining();

    IRecords whole;
    IRecords trickled;
    const MsgDecodeResult result = IDecode(channel, wire, wireBytes, wireBytes ? wireBytes : 1, &whole);
    ASSERT(result == IDecode(channel, wire, wireBytes, readSize, &trickled));
    ASSERT(whole.records == trickled.records);

    for (const std::vector<uint8_t>& record : whole.records) {
        const std::vector<uint8_t> encoded = IEncode(channel, record);
        ASSERT(encoded.size() <= record.size());
        IRecords again;
        IDecode(channel, encoded.data(), encoded.size(), encoded.size(), &again);
        ASSERT(again.records.size() == 1);
        ASSERT(IEncode(channel, again.records[0]) == encoded);
    }
    IMsgChannelDestroy(channel);
    return 0;
}
