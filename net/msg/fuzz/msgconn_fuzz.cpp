// Server bytes through an enciphered connection after a real key agreement.
// The input is:
//   1 byte      the client's read size (1 to 64)
//   the rest    the message bytes the server sends, enciphered by its stream
// The client deciphers them in reads of that size and decodes them by a
// fixed table of every field type. A plain decoder fed the same bytes is
// the oracle: the cipher and the framing around it must be transparent, so
// both hand the same records to their handlers and stop alike; a stop
// closes the connection.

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every input gets a link of its own, keyed once for the whole run.
    IMsgKeyReuseForFuzzing();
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
