#include "tests/support/testmsgfuzz.h"

#include "net/msg/msgcodec.h"
#include "tests/support/testlog.h"

#include <algorithm>
#include <memory>

namespace {

void IPut16(std::vector<uint8_t>* wire, uint32_t value) {
    wire->push_back((uint8_t)value);
    wire->push_back((uint8_t)(value >> 8));
}

void IPutBytes(std::vector<uint8_t>* wire, CTestFuzzInput& input, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i)
        wire->push_back(input.Byte());
}

// A count for a field whose maximum is max: mostly inside, at times at the
// maximum or just beyond it, rarely anything.
uint32_t ICount(CTestFuzzInput& input, uint32_t max, uint32_t wireMax) {
    const uint8_t selector = input.Byte();
    uint32_t count;
    switch (selector % 8) {
    case 0:
        count = max;
        break;
    case 1:
        count = max + 1 + input.Byte() % 4;
        break;
    case 2:
        count = input.Word();
        break;
    default:
        count = max ? input.Byte() % (max + 1) : 0;
        break;
    }
    return count < wireMax ? count : wireMax;
}

// A float that is often one a handler must refuse.
void IPutFloat(std::vector<uint8_t>* wire, CTestFuzzInput& input) {
    static const uint32_t kSpecial[] = {0x7FC00000, 0x7F800000, 0xFF800000,
                                        0x7F7FFFFF, 0x80000000, 0x00000001};
    const uint8_t selector = input.Byte();
    const uint32_t bits = selector < 64 ? kSpecial[selector % 6] : input.Word();
    for (uint32_t k = 0; k < 4; ++k)
        wire->push_back((uint8_t)(bits >> (8 * k)));
}

void IPutFields(std::vector<uint8_t>* wire, const MsgField* field, const MsgField* end,
                CTestFuzzInput& input);

// One field; the next field to write.
const MsgField* IPutField(std::vector<uint8_t>* wire, const MsgField* field, const MsgField* end,
                          CTestFuzzInput& input) {
    const uint32_t count = MsgFieldGetCount(*field);
    switch (MsgFieldGetType(*field)) {
    case MSG_TYPE_U32:
        IPutBytes(wire, input, 4);
        return field + 1;
    case MSG_TYPE_FLOAT:
        IPutFloat(wire, input);
        return field + 1;
    case MSG_TYPE_POINT:
        IPutFloat(wire, input);
        IPutFloat(wire, input);
        return field + 1;
    case MSG_TYPE_INT:
    case MSG_TYPE_BLOCK:
        IPutBytes(wire, input, count);
        return field + 1;
    case MSG_TYPE_ARRAY: // only behind a count16, which writes it
        IPutBytes(wire, input, (uint64_t)count << MsgFieldGetShift(*field));
        return field + 1;
    case MSG_TYPE_WSTR: {
        // Below count is a text the decoder takes.
        const uint32_t length = ICount(input, count ? count - 1 : 0, 0xFFFF);
        IPut16(wire, length);
        IPutBytes(wire, input, 2ull * (length < 4096 ? length : 4096));
        return field + 1;
    }
    case MSG_TYPE_COUNT16: {
        const uint32_t elements = ICount(input, count, 0xFFFF);
        IPut16(wire, elements);
        const MsgField* const array = field + 1;
        if (array < end) {
            const uint64_t bytes = (uint64_t)(elements < 4096 ? elements : 4096) << MsgFieldGetShift(*array);
            IPutBytes(wire, input, bytes);
        }
        return field + 2;
    }
    case MSG_TYPE_REPEAT: {
        const uint32_t repeats = ICount(input, count, 0xFF);
        wire->push_back((uint8_t)repeats);
        for (uint32_t i = 0; i < repeats && i < MSG_REPEAT_MAX; ++i)
            IPutFields(wire, field + 1, end, input);
        return end;
    }
    default:
        return end;
    }
}

void IPutFields(std::vector<uint8_t>* wire, const MsgField* field, const MsgField* end,
                CTestFuzzInput& input) {
    while (field < end)
        field = IPutField(wire, field, end, input);
}

// Stray bytes long enough to name a message start one of the ids under
// test or an id nobody handles: a handler of another module would run
// without the set-up its own target gives it (its archive, its servers),
// and its log lines would be taken for the refusal's.
void IKeepStrayInside(const MsgChannel* channel, const std::vector<uint32_t>& ids,
                      std::vector<uint8_t>* stray) {
    if (stray->size() < 2)
        return;
    const uint32_t id = (uint32_t)(*stray)[0] | (uint32_t)(*stray)[1] << 8;
    if (!MsgChannelGetRecv(channel, id) || std::find(ids.begin(), ids.end(), id) != ids.end())
        return;
    TestMsgFuzzPut(stray, 0, ids[id % ids.size()], 2);
}

} // namespace

std::vector<uint32_t> TestMsgFuzzRecvIds(const MsgChannel* channel, uint32_t first, uint32_t last) {
    std::vector<uint32_t> ids;
    for (uint32_t id = first; id <= last; ++id)
        if (MsgChannelGetRecv(channel, id))
            ids.push_back(id);
    return ids;
}

void TestMsgFuzzPut(std::vector<uint8_t>* wire, size_t at, uint32_t value, uint32_t bytes) {
    for (uint32_t k = 0; k < bytes && at + k < wire->size(); ++k)
        (*wire)[at + k] = (uint8_t)(value >> (8 * k));
}

std::vector<uint8_t> TestMsgFuzzBuildWire(const MsgRecvEntry& entry, CTestFuzzInput& input,
                                          std::vector<uint8_t>* stray) {
    std::vector<uint8_t> wire;
    IPut16(&wire, entry.desc[0]);
    IPutFields(&wire, entry.desc + 1, entry.desc + entry.count, input);
    // Now and then the message is cut short or has stray bytes behind it.
    const uint8_t tail = input.Byte();
    stray->clear();
    if (tail >= 0xF0 && wire.size() > 2)
        wire.resize(2 + input.Word() % (wire.size() - 2));
    else if (tail >= 0xE0)
        IPutBytes(stray, input, 1 + tail % 3);
    return wire;
}

TestMsgFuzzResult TestMsgFuzzRun(const MsgChannel* channel, const std::vector<uint32_t>& ids,
                                 TestStateDigestFn digest, CTestFuzzInput& input, uint32_t maxMessages,
                                 TestMsgFuzzShapeFn shape) {
    TestMsgFuzzResult result;
    if (ids.empty())
        return result;
    CTestLogCapture log;
    const std::unique_ptr<MsgDecoder> decoder = std::make_unique<MsgDecoder>();
    while (!input.AtEnd() && result.messages < maxMessages) {
        const uint32_t id = ids[input.Byte() % ids.size()];
        const MsgRecvEntry* const entry = MsgChannelGetRecv(channel, id);
        if (!entry) {
            result.failure = "no receive entry for id " + std::to_string(id);
            return result;
        }
        std::vector<uint8_t> stray;
        std::vector<uint8_t> wire = TestMsgFuzzBuildWire(*entry, input, &stray);
        IKeepStrayInside(channel, ids, &stray);
        if (shape)
            shape(id, &wire, input);
        ++result.messages;
        const std::string where = "message " + std::to_string(id) + " #" + std::to_string(result.messages);
        MsgDecoderInit(decoder.get(), channel, nullptr);
        // The message, then whatever stray bytes follow it, each checked.
        const std::vector<uint8_t>* const parts[] = {&wire, &stray};
        for (const std::vector<uint8_t>* bytes : parts) {
            if (bytes->empty())
                continue;
            const uint64_t before = digest();
            log.TakeLines();
            const MsgDecodeResult decoded = MsgDecoderFeed(decoder.get(), bytes->data(), bytes->size());
            const std::vector<std::string> lines = log.TakeTexts();
            if (decoded == MSG_DECODE_OK) {
                result.handled += bytes == &wire;
                continue;
            }
            if (digest() != before) {
                result.failure = where + ": refused after changing the state";
                return result;
            }
            if (decoded == MSG_DECODE_REFUSED) {
                ++result.refused;
                // The decoder logs a bare refusal itself; the handler's own
                // line says why, and is the only one.
                if (lines.size() != 1 || lines[0].find(" refused: ") == std::string::npos) {
                    result.failure = where + ": refused without its one line of reason:";
                    for (const std::string& line : lines)
                        result.failure += "\n  " + line;
                    return result;
                }
            }
            break;
        }
    }
    return result;
}
