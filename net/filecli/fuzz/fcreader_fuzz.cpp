// Peer bytes through the file connection's packet reader and record
// decoders. The first byte picks the side whose packets are read and the
// sizes the stream arrives in; the rest is the deciphered stream. Whatever
// comes, the reader must neither read out of bounds nor hold more than one
// packet, and every packet it hands out must lie within its type's limits.

#include "net/filecli/fcproto.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void IDecode(const FcPacket& packet) {
    FcHello hello;
    FcHelloReply reply;
    FcObject object;
    FcBegin begin;
    switch (packet.type) {
    case FC_MSG_HELLO:
        FcHelloDecode(packet, &hello);
        break;
    case FC_MSG_HELLO_REPLY:
        FcHelloReplyDecode(packet, &reply);
        break;
    case FC_MSG_GET:
    case FC_MSG_MISSING:
        if (FcObjectDecode(packet, &object) == FC_ERROR_NONE && !FcObjectIsValid(object))
            abort();
        break;
    case FC_MSG_BEGIN:
        if (FcBeginDecode(packet, &begin) == FC_ERROR_NONE &&
            begin.bytes > FcObjectGetMaxBytes(begin.object.kind))
            abort();
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > (1 << 20))
        return 0;
    const FcSide sender = data[0] & 1 ? FC_SIDE_CLIENT : FC_SIDE_SERVER;
    const uint32_t piece = (data[0] >> 1) ? (data[0] >> 1) * 97u : (uint32_t)size;
    ++data;
    --size;
    FcReader reader;
    FcReaderInit(&reader, sender);
    size_t offset = 0;
    while (offset < size) {
        uint32_t bytes = (uint32_t)(size - offset < piece ? size - offset : piece);
        uint32_t used = 0;
        FcPacket packet;
        const FcReadStatus status = FcReaderFeed(&reader, data + offset, bytes, &used, &packet);
        if (used > bytes || FcReaderGetPending(&reader) > FC_PACKET_HEADER_BYTES + FC_DATA_MAX)
            abort();
        offset += used;
        if (status == FC_READ_ERROR)
            break;
        if (status == FC_READ_PACKET) {
            uint32_t minBytes = 0;
            uint32_t maxBytes = 0;
            if (!FcPacketGetLimits(sender, packet.type, &minBytes, &maxBytes) || packet.bytes < minBytes ||
                packet.bytes > maxBytes)
                abort();
            IDecode(packet);
        }
    }
    return 0;
}
