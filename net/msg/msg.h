// Field-coded messages: descriptors and channels.
//
// Every message exchanged with a server is described by a descriptor: an
// array of 32-bit words, the message id first, then one field word
// (`MsgField`) per field in wire order. A field word holds the field's type
// in bits 0-3, an element-size shift in bits 4-7 and a count in bits 8 and
// up. Modules register their tables of send and receive entries in the
// channel of a (protocol, key) pair from static initialisers; the message
// connection finds an entry by the message id and codes the fields by its
// descriptor (msgcodec.h), and carries the messages enciphered over a byte
// stream (msgconn.h).
//
// Records. A sender hands over, and a receive handler gets, the message as a
// record in memory laid out as a C structure of its fields would be: the
// 32-bit message id, then each field at the next offset aligned to its own
// alignment, the whole rounded up to 4 bytes. So a packer fills a plain
// structure and passes its size.
//
// Wire. The 16-bit message id, then the fields in descriptor order; every
// number is little-endian. A client message's id carries MSG_ID_FLAG_CLIENT
// unless the sender asks for the plain id; the server's ids are plain.
//
// Field types (the one table of them; the test servers speak it too), as
// type number, name and word fields: wire form / record form.
//
//   0  u32                        4 bytes / 4 bytes
//   1  float                      4 bytes, the float's bits / 4 bytes
//   2  point                      8 bytes, x and y floats / 8 bytes
//   4  int, count 1, 2 or 4       count bytes, unsigned / 4 bytes, zero-extended
//   5  block, count n             n bytes as they are / n bytes, alignment 1
//   6  array, shift s, count n    n elements of 2^s bytes / n elements, aligned to 2^s
//   7  wstr, count n              u16 length L < n, then L UTF-16 units /
//                                 n units, zeros after the text
//   11 count16, count n           u16 count c <= n, then c elements of the array
//                                 word that follows / u32 c, then room for n elements
//   12 repeat, count n <= 255     u8 count r <= n, then r times every field that
//                                 follows / u32 r, then n groups of those fields
//
// The shift and count of a u32, float or point word carry nothing (the
// tables write a float as 0x001 or 0x021 alike). An array word's element
// shift is 0, 1 or 2. A count16 word is always followed by an array word of
// the same count; that pair is one field of the record. A repeat's group is a
// structure of its fields aligned as its widest member; a repeat holds no
// repeat. Types 3, 8, 9, 10, 13, 14 and 15 are not used.
//
// Registration is fatal on a repeated id ("!dst->count"), an empty
// descriptor ("msgs[i].count"), a receive entry without handler
// ("src->dispatch"), a decoded form beyond MSG_MAX_BUFFER_SIZE
// ("bytes <= MSG_MAX_BUFFER_SIZE") and a descriptor that breaks the rules
// above. Entries are registered before any connection runs; lookups take no
// lock. A descriptor stays as it was registered: the channel keeps the
// pointer, and the record size it figured then.
#pragma once

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>

using MsgField = uint32_t;

enum : uint32_t {
    MSG_TYPE_U32 = 0,
    MSG_TYPE_FLOAT = 1,
    MSG_TYPE_POINT = 2,
    MSG_TYPE_INT = 4,
    MSG_TYPE_BLOCK = 5,
    MSG_TYPE_ARRAY = 6,
    MSG_TYPE_WSTR = 7,
    MSG_TYPE_COUNT16 = 11,
    MSG_TYPE_REPEAT = 12,
};

// The largest record (id included) a message may decode into.
constexpr uint32_t MSG_MAX_BUFFER_SIZE = 8192;
// Message ids are 15 bits: the wire's top bit marks a client message.
constexpr uint32_t MSG_IDS = 0x8000;
constexpr uint32_t MSG_ID_FLAG_CLIENT = 0x8000;
// The widest repeat: its count is one byte on the wire.
constexpr uint32_t MSG_REPEAT_MAX = 255;
// The protocols of the servers.
constexpr uint32_t MSG_PROTOCOL_GAME = 0;
constexpr uint32_t MSG_PROTOCOL_AUTH = 3;

constexpr MsgField MsgFieldMake(uint32_t type, uint32_t shift, uint32_t count) {
    return type | shift << 4 | count << 8;
}
constexpr uint32_t MsgFieldGetType(MsgField field) {
    return field & 0xF;
}
constexpr uint32_t MsgFieldGetShift(MsgField field) {
    return field >> 4 & 0xF;
}
constexpr uint32_t MsgFieldGetCount(MsgField field) {
    return field >> 8;
}

// The field words as the module tables write them.
constexpr MsgField MSG_FIELD_U32 = 0x020;
constexpr MsgField MSG_FIELD_FLOAT = 0x021;
constexpr MsgField MSG_FIELD_POINT = 0x012;
constexpr MsgField MSG_FIELD_INT8 = 0x104;
constexpr MsgField MSG_FIELD_INT16 = 0x204;
constexpr MsgField MSG_FIELD_INT32 = 0x404;
constexpr MsgField MsgFieldBlock(uint32_t bytes) {
    return MsgFieldMake(MSG_TYPE_BLOCK, 0, bytes);
}
// Elements of 1 << shift bytes.
constexpr MsgField MsgFieldArray(uint32_t shift, uint32_t count) {
    return MsgFieldMake(MSG_TYPE_ARRAY, shift, count);
}
constexpr MsgField MsgFieldWstr(uint32_t chars) {
    return MsgFieldMake(MSG_TYPE_WSTR, 1, chars);
}
constexpr MsgField MsgFieldCount16(uint32_t maxCount) {
    return MsgFieldMake(MSG_TYPE_COUNT16, 1, maxCount);
}
constexpr MsgField MsgFieldRepeat(uint32_t maxCount) {
    return MsgFieldMake(MSG_TYPE_REPEAT, 0, maxCount);
}

// A handler gets the decoded record and the connection's value; false stops
// the connection's reading. The record lives only for the call.
using MsgHandler = bool (*)(const void* message, void* param);

// A handler's record as its own type, its id checked against the one the
// handler is registered for.
template <class T>
const T& MsgRecord(const void* message, uint32_t id) {
    const T& record = *static_cast<const T*>(message);
    ASSERT(record.id == id);
    return record;
}

// How a handler refuses a server contradiction (a message that cannot be
// true in the state the client is in): one log line "Msg: message <id>
// refused: <reason>; reading stops", then false from the handler. message is
// the handler's record, whose first word is the id; reason is a plain text
// that names no secret.
#define MSG_HANDLER_REFUSE(message, reason)                                                                  \
    do {                                                                                                     \
        MsgHandlerLogRefusal((message), (reason));                                                           \
        return false;                                                                                        \
    } while (0)
// The macro's log line; the decoder then adds no line of its own.
void MsgHandlerLogRefusal(const void* message, const char reason[]);
// A handler's answer from the check that applied its record: reason NULL
// accepts it, else the refusal is logged as the macro does.
bool MsgHandlerResult(const void* message, const char reason[]);

struct MsgSendEntry {
    const MsgField* desc; // the id, then the field words
    uint32_t count;       // words, the id's included
};

struct MsgRecvEntry {
    const MsgField* desc;
    uint32_t count;
    MsgHandler dispatch;
};

// A table row from a field list: the count is the list's own length, so a
// row cannot disagree with its fields.
template <size_t N>
constexpr MsgSendEntry MsgSend(const MsgField (&desc)[N]) {
    return {desc, (uint32_t)N};
}
template <size_t N>
constexpr MsgRecvEntry MsgRecv(const MsgField (&desc)[N], MsgHandler handler) {
    return {desc, (uint32_t)N, handler};
}

struct MsgChannel;

// Finds or creates the channel of (protocol, key) and enters every entry at
// the index of its message id. Only registration initialisers call it.
void MsgChannelRegister(uint32_t protocol, const void* key, const MsgSendEntry sendMsgs[], uint32_t sendCount,
                        const MsgRecvEntry recvMsgs[], uint32_t recvCount);

// The channel of (protocol, key), or null when nothing registered it.
const MsgChannel* MsgChannelFind(uint32_t protocol, const void* key);

// The entries of a message id, or null when the id has none.
const MsgSendEntry* MsgChannelGetSend(const MsgChannel* channel, uint32_t id);
const MsgRecvEntry* MsgChannelGetRecv(const MsgChannel* channel, uint32_t id);

// The record bytes (id included) of an entry's descriptor, as registration
// figured them: what a packer passes and what a handler may read. Fake
// servers size the records of a channel they mirror with it.
uint32_t MsgDescGetRecordBytes(const MsgField desc[], uint32_t count);
