// The field codec of the message connection.
//
// Sending: a record {u32 message id, fields inline} is encoded by the send
// entry of its id (msg.h gives the record and wire layouts) and appended to a
// send buffer of one TCP segment, which hands its bytes to the connection's
// flush procedure (cipher and socket) whenever it fills and when the
// connection flushes it, once a frame. A record that does not match its
// descriptor is the sender's fault and fatal: "MsgDefErr: <id>" with the
// rule it broke.
//
// Receiving: the connection feeds the decoder whatever bytes a read gave it.
// The decoder decodes every whole message into its record and calls the
// receive entry's handler; a message split across reads waits, in the
// decoder, for its remaining bytes and is decoded once. An unknown id, a
// count or string length beyond its field's maximum, a message larger than
// MSG_MAX_BUFFER_SIZE or a handler's refusal stops the decoder: the result
// says which, a log line says why, and it reads nothing more.
#pragma once

#include "net/msg/msg.h"

#include <cstddef>
#include <cstdint>

// One TCP segment's payload.
constexpr uint32_t MSG_SEND_BUFFER_SIZE = 1460;

enum : uint32_t {
    MSG_SEND_FLAG_PLAIN_ID = 1, // the id goes out without MSG_ID_FLAG_CLIENT
};

// Encodes the record (bytes long, its message id first) by the channel's send
// entry of that id into out, which holds outBytes; returns the wire bytes.
// The wire form is never longer than the record.
uint32_t MsgEncode(const MsgChannel* channel, uint32_t bytes, const void* record, uint32_t flags,
                   uint8_t out[], uint32_t outBytes);

using MsgFlushProc = void (*)(void* param, const uint8_t data[], uint32_t bytes);

struct MsgSendBuffer {
    MsgFlushProc m_flush;
    void* m_param;
    uint32_t m_used;
    uint8_t m_data[MSG_SEND_BUFFER_SIZE];
};

void MsgSendBufferInit(MsgSendBuffer* buffer, MsgFlushProc flush, void* param);
// Appends bytes, handing each filled buffer to the flush procedure.
void MsgSendBufferAppend(MsgSendBuffer* buffer, const void* data, uint32_t bytes);
// Hands over what the buffer holds; nothing when it is empty.
void MsgSendBufferFlush(MsgSendBuffer* buffer);
// Encodes one message (MsgEncode) and appends it.
void MsgSendBufferAddMessage(MsgSendBuffer* buffer, const MsgChannel* channel, uint32_t bytes,
                             const void* record, uint32_t flags);

enum MsgDecodeResult : uint32_t {
    MSG_DECODE_OK,         // reading goes on
    MSG_DECODE_UNKNOWN_ID, // no receive entry for the id
    MSG_DECODE_BAD_COUNT,  // a count or string length beyond its maximum
    MSG_DECODE_TOO_LARGE,  // a message beyond MSG_MAX_BUFFER_SIZE
    MSG_DECODE_REFUSED,    // a handler answered false
};

struct MsgDecoder {
    const MsgChannel* m_channel;
    void* m_param;            // the handlers' value
    MsgDecodeResult m_result; // sticky once not MSG_DECODE_OK
    uint32_t m_pendingBytes;  // the start of a message that awaits more bytes
    uint32_t m_need;          // bytes of it needed before decoding is tried again
    bool m_busy;              // inside a feed (a handler may not feed)
    bool m_clientIds;         // ids lose MSG_ID_FLAG_CLIENT before the lookup
    alignas(8) uint8_t m_record[MSG_MAX_BUFFER_SIZE];
    uint8_t m_pending[MSG_MAX_BUFFER_SIZE];
};

void MsgDecoderInit(MsgDecoder* decoder, const MsgChannel* channel, void* param);
// For a server's decoder (the test servers): a client's ids, flagged with
// MSG_ID_FLAG_CLIENT or plain, name the entry of the plain id.
void MsgDecoderAcceptClientIds(MsgDecoder* decoder);
// Decodes and dispatches every whole message of what came before and data.
// After a stop it reads nothing and answers the stop's result. A handler
// neither feeds nor frees its decoder: it stops the reading by answering
// false.
MsgDecodeResult MsgDecoderFeed(MsgDecoder* decoder, const void* data, size_t bytes);
// Bytes of an unfinished message kept for the next feed.
uint32_t MsgDecoderGetPendingBytes(const MsgDecoder* decoder);
