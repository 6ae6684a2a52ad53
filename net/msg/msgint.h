// The message layer's own interface: descriptor rules and layout, and the
// codec's single-message steps.
#pragma once

#include "net/msg/msg.h"

#include <cstddef>
#include <cstdint>

// Null when the descriptor (the id word first) keeps the field rules of
// msg.h, else the rule it breaks. Sizes are not judged here.
const char* IMsgDescCheck(const MsgField desc[], uint32_t count);

// The record's bytes, id included, of a descriptor IMsgDescCheck accepts;
// sizes beyond 2^40 answer 2^40.
uint64_t IMsgDescGetRecordBytes(const MsgField desc[], uint32_t count);

// One field of a checked descriptor as the record holds it.
struct IMsgFieldInfo {
    uint32_t type;
    uint32_t count;     // width, bytes, characters, elements or the maximum
    uint32_t elemBytes; // int width; array (and count16) element bytes
    uint32_t align;
    uint64_t bytes;      // record bytes; a repeat's count word only
    const MsgField* end; // past the field's words (a count16 takes its array word too)
};
IMsgFieldInfo IMsgFieldGetInfo(const MsgField* cmd);

// The structure of fields [first, end): unrounded bytes and alignment.
struct IMsgGroupLayout {
    uint64_t bytes;
    uint32_t align;
};
IMsgGroupLayout IMsgGroupMeasure(const MsgField* first, const MsgField* end);
// The distance between two groups of a repeat.
uint64_t IMsgGroupGetStride(const IMsgGroupLayout& layout);

constexpr uint64_t IMsgAlignUp(uint64_t offset, uint32_t align) {
    return (offset + align - 1) & ~(uint64_t)(align - 1);
}

// A channel of no list, for callers that register descriptors of their own
// making (the fuzz target): the rules and fatal texts of MsgChannelRegister.
MsgChannel* IMsgChannelCreate(uint32_t protocol, const void* key);
void IMsgChannelAdd(MsgChannel* channel, const MsgSendEntry sendMsgs[], uint32_t sendCount,
                    const MsgRecvEntry recvMsgs[], uint32_t recvCount);
void IMsgChannelDestroy(MsgChannel* channel);

// The record bytes of a registered receive entry.
uint32_t IMsgChannelGetRecvBytes(const MsgChannel* channel, uint32_t id);
uint32_t IMsgChannelGetSendBytes(const MsgChannel* channel, uint32_t id);
uint32_t IMsgChannelGetProtocol(const MsgChannel* channel);

enum IMsgDecodeStatus : uint32_t {
    I_MSG_DECODE_DONE,      // record complete
    I_MSG_DECODE_MORE,      // the bytes end inside the message
    I_MSG_DECODE_UNKNOWN,   // no receive entry
    I_MSG_DECODE_BAD_COUNT, // a count beyond its maximum
};

struct IMsgDecodeStep {
    IMsgDecodeStatus status;
    uint32_t id;
    const MsgField* desc; // the receive entry's
    uint64_t consumed;    // DONE: the message's wire bytes
    uint64_t need;        // MORE: the bytes to have before trying again
    uint32_t field;       // BAD_COUNT: the field word's index, its count and maximum
    uint32_t badCount;
    uint32_t badMax;
};

// Decodes the message at the start of data into record (MSG_MAX_BUFFER_SIZE
// bytes) by the channel's receive entry; calls no handler.
// With clientIds, the id read loses MSG_ID_FLAG_CLIENT first (a server reads a client).
IMsgDecodeStep IMsgDecodeOne(const MsgChannel* channel, const uint8_t data[], size_t bytes, uint8_t record[],
                             bool clientIds = false);

// The key agreement's steps (msglink.h gives the scheme). Every failure is
// logged, starting with the link's name, and nothing secret is.
class CBigNum;
struct CryptHmacKey;
struct MsgServerRecord;

// Null when the record is usable (the prime's top bit set and odd, the
// generator and public value within 2 .. p - 2), else why not.
const char* IMsgKeyCheckRecord(const MsgServerRecord& record);
// A private value of MSG_KEY_BYTES bytes from the system's random source.
bool IMsgKeyCreatePrivate(CBigNum* privateValue, const char* name = "MsgConn");
// g ^ privateValue mod p, as MSG_KEY_BYTES bytes.
void IMsgKeyGetPublic(const MsgServerRecord& record, const CBigNum& privateValue, uint8_t out[]);
// peerValue ^ privateValue mod p into secret (MSG_KEY_BYTES bytes); false
// when the peer's value or the result is out of range.
bool IMsgKeyAgree(const MsgServerRecord& record, const CBigNum& privateValue, const uint8_t peerValue[],
                  uint8_t secret[], const char* name = "MsgConn");
// The 20 bytes that key the RC4 stream of a direction.
void IMsgKeyDerive(const uint8_t secret[], uint8_t direction, uint8_t key[]);
constexpr uint32_t I_MSG_DERIVED_KEY_BYTES = 20;
// The MAC key of a direction.
void IMsgKeyDeriveMac(const uint8_t secret[], uint8_t direction, CryptHmacKey* key);

// The size of a connection object, for tests that look through its memory.
size_t IMsgConnGetBytes();
