// Sending: records to wire bytes, and the send buffer.
//
// The record comes from our own packers, so a record that does not fit its
// descriptor is a fault of the program, caught before a byte goes out: the
// byte count must equal the record size (which also keeps every read of the
// record inside it), strings must end inside their field, and counts must
// stay within their maxima. Each is fatal with "MsgDefErr: <id>".

#include "net/msg/msgcodec.h"
#include "net/msg/msgint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/str.h"

#include <algorithm>
#include <cstring>

namespace {

[[noreturn]] void IDefErr(uint32_t id, const char rule[], int line) {
    char text[160];
    StrPrintfA(text, sizeof(text), "MsgDefErr: %u (%s)", id, rule);
    ErrAssertFailed(text, __FILE__, line);
}
#define DEF_CHECK(expr, id, rule) ((expr) ? (void)0 : IDefErr((id), (rule), __LINE__))

uint32_t ILoad32(const uint8_t* src) {
    uint32_t value;
    memcpy(&value, src, sizeof(value));
    return value;
}

uint16_t ILoad16(const uint8_t* src) {
    uint16_t value;
    memcpy(&value, src, sizeof(value));
    return value;
}

// Elements as the record holds them (host order) to little-endian.
void IWriteElements(CByteWriter* out, const uint8_t* src, uint32_t count, uint32_t elemBytes) {
    switch (elemBytes) {
    case 1:
        out->WriteBytes(src, count);
        break;
    case 2:
        for (uint32_t i = 0; i < count; ++i)
            out->WriteLe16(ILoad16(src + 2 * i));
        break;
    case 4:
        for (uint32_t i = 0; i < count; ++i)
            out->WriteLe32(ILoad32(src + 4 * i));
        break;
    default:
        ASSERT_SWITCH_DEFAULT(elemBytes);
    }
}

void IWriteInt(CByteWriter* out, uint32_t value, uint32_t width) {
    // The record holds every int in a word; the wire keeps its low bytes.
    switch (width) {
    case 1:
        out->WriteU8((uint8_t)value);
        break;
    case 2:
        out->WriteLe16((uint16_t)value);
        break;
    case 4:
        out->WriteLe32(value);
        break;
    default:
        ASSERT_SWITCH_DEFAULT(width);
    }
}

// The characters before the terminator, looking no further than chars.
uint32_t IStrLen(const uint8_t* src, uint32_t chars) {
    uint32_t length = 0;
    while (length < chars && ILoad16(src + 2 * length))
        ++length;
    return length;
}

// Encodes the fields [first, end) of a record laid out from offset.
void IEncodeGroup(const MsgField* first, const MsgField* end, const uint8_t* record, uint64_t offset,
                  uint32_t id, CByteWriter* out) {
    for (const MsgField* cmd = first; cmd < end;) {
        const IMsgFieldInfo info = IMsgFieldGetInfo(cmd);
        offset = IMsgAlignUp(offset, info.align);
        const uint8_t* const src = record + offset;
        switch (info.type) {
        case MSG_TYPE_U32:
        case MSG_TYPE_FLOAT:
            out->WriteLe32(ILoad32(src));
            break;
        case MSG_TYPE_POINT:
            out->WriteLe32(ILoad32(src));
            out->WriteLe32(ILoad32(src + 4));
            break;
        case MSG_TYPE_INT:
            IWriteInt(out, ILoad32(src), info.elemBytes);
            break;
        case MSG_TYPE_BLOCK:
        case MSG_TYPE_ARRAY:
            IWriteElements(out, src, info.count, info.elemBytes);
            break;
        case MSG_TYPE_WSTR: {
            const uint32_t strLen = IStrLen(src, info.count);
            DEF_CHECK(strLen < info.count, id, "strLen < MSG_FIELD_COUNT_GET(*cmd)");
            out->WriteLe16((uint16_t)strLen);
            IWriteElements(out, src, strLen, 2);
            break;
        }
        case MSG_TYPE_COUNT16: {
            const uint32_t count = ILoad32(src);
            DEF_CHECK(count <= info.count, id, "count <= MSG_FIELD_COUNT_GET(*cmd)");
            out->WriteLe16((uint16_t)count);
            IWriteElements(out, src + 4, count, info.elemBytes);
            break;
        }
        case MSG_TYPE_REPEAT: {
            const uint32_t count = ILoad32(src);
            DEF_CHECK(count <= info.count, id, "repeat <= MSG_FIELD_COUNT_GET(*cmd)");
            out->WriteU8((uint8_t)count);
            const uint64_t stride = IMsgGroupGetStride(IMsgGroupMeasure(cmd + 1, end));
            for (uint32_t i = 0; i < count; ++i)
                IEncodeGroup(cmd + 1, end, record, offset + 4 + i * stride, id, out);
            // The group's fields are the repeat's: nothing follows them.
            return;
        }
        default:
            ASSERT_SWITCH_DEFAULT(info.type);
        }
        offset += info.bytes;
        cmd = info.end;
    }
}

} // namespace

uint32_t MsgEncode(const MsgChannel* channel, uint32_t bytes, const void* record, uint32_t flags,
                   uint8_t out[], uint32_t outBytes) {
    ASSERT(channel);
    ASSERTMSG(bytes >= sizeof(uint32_t), "bytes >= sizeof(dword)");
    const uint8_t* const src = static_cast<const uint8_t*>(record);
    const uint32_t id = ILoad32(src);
    const MsgSendEntry* const entry = MsgChannelGetSend(channel, id);
    DEF_CHECK(entry, id, "a send entry for the id");
    DEF_CHECK(bytes == IMsgChannelGetSendBytes(channel, id), id, "bytes == the packed size");

    CByteWriter writer(out, outBytes);
    const uint32_t wireId = (flags & MSG_SEND_FLAG_PLAIN_ID) ? id : id | MSG_ID_FLAG_CLIENT;
    writer.WriteLe16((uint16_t)wireId);
    IEncodeGroup(entry->desc + 1, entry->desc + entry->count, src, 4, id, &writer);
    ASSERT(!writer.Failed());
    return (uint32_t)writer.Offset();
}

void MsgSendBufferInit(MsgSendBuffer* buffer, MsgFlushProc flush, void* param) {
    ASSERT(flush);
    buffer->m_flush = flush;
    buffer->m_param = param;
    buffer->m_used = 0;
}

void MsgSendBufferAppend(MsgSendBuffer* buffer, const void* data, uint32_t bytes) {
    const uint8_t* src = static_cast<const uint8_t*>(data);
    while (bytes) {
        const uint32_t take = std::min(bytes, MSG_SEND_BUFFER_SIZE - buffer->m_used);
        memcpy(buffer->m_data + buffer->m_used, src, take);
        buffer->m_used += take;
        src += take;
        bytes -= take;
        if (buffer->m_used == MSG_SEND_BUFFER_SIZE)
            MsgSendBufferFlush(buffer);
    }
}

void MsgSendBufferFlush(MsgSendBuffer* buffer) {
    if (!buffer->m_used)
        return;
    buffer->m_flush(buffer->m_param, buffer->m_data, buffer->m_used);
    buffer->m_used = 0;
}

void MsgSendBufferAddMessage(MsgSendBuffer* buffer, const MsgChannel* channel, uint32_t bytes,
                             const void* record, uint32_t flags) {
    uint8_t wire[MSG_MAX_BUFFER_SIZE];
    const uint32_t wireBytes = MsgEncode(channel, bytes, record, flags, wire, sizeof(wire));
    MsgSendBufferAppend(buffer, wire, wireBytes);
}
