// Server bytes through an enciphered connection after a real key agreement.
// The input is:
//   1 byte      the client's read size (1 to 64)
//   the rest    the message bytes the server sends, enciphered by its stream
// The client deciphers them in reads of that size and decodes them by a
// fixed table of every field type. A plain decoder fed the same bytes is
// the oracle: the cipher and the framing around it must be transparent, so
// both hand the same records to their handlers and stop alike; a stop
// closes the connection.

#include "base/os/err.h"
#include "net/msg/msgcodec.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgint.h"
#include "tests/support/testmsgserver.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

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
    // Message 3 with a first byte of 0xEE is refused, so refusals are reached too.
    return id != 3 || seen->records.back()[4] != 0xEE;
}

const MsgField kWords[] = {1, MSG_FIELD_U32, MSG_FIELD_FLOAT, MSG_FIELD_POINT};
const MsgField kInts[] = {2, MSG_FIELD_INT8, MSG_FIELD_INT16, MSG_FIELD_INT32, MsgFieldBlock(3)};
const MsgField kText[] = {3, MsgFieldWstr(16), MsgFieldArray(1, 3)};
const MsgField kCounted[] = {4, MsgFieldCount16(40), MsgFieldArray(2, 40)};
const MsgField kRepeat[] = {5, MsgFieldRepeat(6), MSG_FIELD_INT16, MsgFieldWstr(4)};
const MsgField kEmpty[] = {6};

#define ENTRY(desc)                                                                                          \
    { desc, (uint32_t)std::size(desc) }
#define RECV(desc)                                                                                           \
    { desc, (uint32_t)std::size(desc), IRecord }

const MsgChannel* IChannel() {
    static const MsgChannel* const s_channel = [] {
        static const MsgSendEntry send[] = {ENTRY(kWords),   ENTRY(kInts),   ENTRY(kText),
                                            ENTRY(kCounted), ENTRY(kRepeat), ENTRY(kEmpty)};
        static const MsgRecvEntry recv[] = {RECV(kWords),   RECV(kInts),   RECV(kText),
                                            RECV(kCounted), RECV(kRepeat), RECV(kEmpty)};
        MsgChannel* const channel = IMsgChannelCreate(9, nullptr);
        IMsgChannelAdd(channel, send, (uint32_t)std::size(send), recv, (uint32_t)std::size(recv));
        return channel;
    }();
    return s_channel;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 64 * 1024)
        return 0;
    const uint32_t readSize = 1 + data[0] % 64;
    const uint8_t* const wire = data + 1;
    const uint32_t bytes = (uint32_t)(size - 1);

    const MsgChannel* const channel = IChannel();
    IRecords plainSeen{channel, {}};
    auto decoder = std::make_unique<MsgDecoder>();
    MsgDecoderInit(decoder.get(), channel, &plainSeen);
    const MsgDecodeResult plainResult = MsgDecoderFeed(decoder.get(), wire, bytes);

    CTestMsgServerRecordScope scope;
    IRecords clientSeen{channel, {}};
    IRecords serverSeen{channel, {}};
    CTestMsgSession session(channel, &clientSeen, &serverSeen);
    session.Pump();
    ASSERT(MsgConnGetState(session.client) == MSG_CONN_STATE_OPEN);
    session.pipe.toClient.SetReadSizes({readSize});
    MsgConnSendRaw(session.server, wire, bytes);
    session.Pump();

    ASSERT(clientSeen.records == plainSeen.records);
    const bool open = MsgConnGetState(session.client) == MSG_CONN_STATE_OPEN;
    ASSERT(open == (plainResult == MSG_DECODE_OK));
    ASSERT(serverSeen.records.empty());
    return 0;
}
