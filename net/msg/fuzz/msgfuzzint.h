// The channel both connection fuzz targets speak: one message of each field
// kind, and a receive procedure that keeps every decoded record so a plain
// decoder can check it. Message 3 with a first byte of 0xEE is refused, so
// refusals are reached too.
#pragma once

#include "net/msg/msgcodec.h"
#include "net/msg/msgint.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace IMsgFuzz {

struct IRecords {
    const MsgChannel* channel;
    std::vector<std::vector<uint8_t>> records;
};

inline bool IRecord(const void* message, void* param) {
    IRecords* const seen = static_cast<IRecords*>(param);
    uint32_t id;
    memcpy(&id, message, sizeof(id));
    const uint8_t* const bytes = static_cast<const uint8_t*>(message);
    seen->records.emplace_back(bytes, bytes + IMsgChannelGetRecvBytes(seen->channel, id));
    // Message 3 with a first byte of 0xEE is refused, so refusals are reached too.
    return id != 3 || seen->records.back()[4] != 0xEE;
}

inline const MsgField kWords[] = {1, MSG_FIELD_U32, MSG_FIELD_FLOAT, MSG_FIELD_POINT};
inline const MsgField kInts[] = {2, MSG_FIELD_INT8, MSG_FIELD_INT16, MSG_FIELD_INT32, MsgFieldBlock(3)};
inline const MsgField kText[] = {3, MsgFieldWstr(16), MsgFieldArray(1, 3)};
inline const MsgField kCounted[] = {4, MsgFieldCount16(40), MsgFieldArray(2, 40)};
inline const MsgField kRepeat[] = {5, MsgFieldRepeat(6), MSG_FIELD_INT16, MsgFieldWstr(4)};
inline const MsgField kEmpty[] = {6};

#define ENTRY(desc)                                                                                          \
    { desc, (uint32_t)std::size(desc) }
#define RECV(desc)                                                                                           \
    { desc, (uint32_t)std::size(desc), IRecord }

inline const MsgChannel* IChannel() {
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

#undef ENTRY
#undef RECV

} // namespace IMsgFuzz
