// Server bytes through an enciphered connection that expects an opening
// record before the messages (the game server's answer). The input is:
//   1 byte      the client's read size (1 to 64)
//   1 byte      the opening record's size (1 to 64)
//   the rest    the bytes the server sends, enciphered by its stream
// The opening record must reach its procedure whole and once, before any
// message; a record whose first byte is 0xEE is refused and closes the
// connection. After it, a plain decoder fed the remaining bytes is the
// oracle, as in the connection's own target.

#include "net/msg/msgseam.h"
#include "base/os/core/err.h"
#include "net/msg/msgcodec.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgint.h"
#include "net/msg/fuzz/msgfuzzint.h"
#include "tests/support/testmsgserver.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

using IMsgFuzz::IChannel;
using IMsgFuzz::IRecord;
using IMsgFuzz::IRecords;

struct IOpening {
    std::vector<uint8_t> bytes;
    int calls = 0;
    size_t recordsBefore = 0;
    IRecords* seen = nullptr;
};

bool IOnOpening(const uint8_t data[], uint32_t bytes, void* param) {
    IOpening* const opening = static_cast<IOpening*>(param);
    opening->bytes.assign(data, data + bytes);
    ++opening->calls;
    opening->recordsBefore = opening->seen->records.size();
    return data[0] != 0xEE;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every input gets a link of its own, keyed once for the whole run.
    IMsgKeyReuseForFuzzing();
    if (size < 2 || size > 64 * 1024)
        return 0;
    const uint32_t readSize = 1 + data[0] % 64;
    const uint32_t openingSize = 1 + data[1] % 64;
    const uint8_t* const wire = data + 2;
    const uint32_t bytes = (uint32_t)(size - 2);

    const MsgChannel* const channel = IChannel();
    const bool complete = bytes >= openingSize;
    const bool accepted = complete && wire[0] != 0xEE;
    IRecords plainSeen{channel, {}};
    MsgDecodeResult plainResult = MSG_DECODE_OK;
    if (accepted) {
        auto decoder = std::make_unique<MsgDecoder>();
        MsgDecoderInit(decoder.get(), channel, &plainSeen);
        plainResult = MsgDecoderFeed(decoder.get(), wire + openingSize, bytes - openingSize);
    }

    CTestMsgServerRecordScope scope;
    IRecords clientSeen{channel, {}};
    IRecords serverSeen{channel, {}};
    CTestMsgSession session(channel, &clientSeen, &serverSeen);
    IOpening opening;
    opening.seen = &clientSeen;
    MsgConnExpectPreamble(session.client, openingSize, IOnOpening, &opening);
    session.Pump();
    ASSERT(MsgConnGetState(session.client) == MSG_CONN_STATE_OPEN);
    session.pipe.toClient.SetReadSizes({readSize});
    MsgConnSendRaw(session.server, wire, bytes);
    session.Pump();

    ASSERT(opening.calls == (complete ? 1 : 0));
    if (complete) {
        ASSERT(opening.recordsBefore == 0);
        ASSERT(opening.bytes == std::vector<uint8_t>(wire, wire + openingSize));
    }
    ASSERT(clientSeen.records == plainSeen.records);
    const bool open = MsgConnGetState(session.client) == MSG_CONN_STATE_OPEN;
    ASSERT(open == (!complete || (accepted && plainResult == MSG_DECODE_OK)));
    ASSERT(serverSeen.records.empty());
    return 0;
}
