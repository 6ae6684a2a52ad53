// Receiving: wire bytes from the server to records and their handlers.
//
// The bytes are outside data. Every read goes through a bounded reader, and
// every count and string length is held against its field's maximum as soon
// as it is read, before anything is stored: so no message writes past its
// record, whose size registration bounded by MSG_MAX_BUFFER_SIZE.
//
// A read may end anywhere inside a message. Decoding a message starts from
// its first byte each time; when the bytes end inside it, the step tells how
// many bytes it needs at least before it can get further, and the decoder
// keeps the message's start until that many have arrived. Since a message's
// wire form is never longer than its record, the kept start fits one
// buffer of MSG_MAX_BUFFER_SIZE, and it never holds a byte of the next
// message.

#include "net/msg/msgcodec.h"
#include "net/msg/msgint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"

#include <algorithm>
#include <cstring>

namespace {

// Set by a handler that refused through MSG_HANDLER_REFUSE and so logged why.
// Handlers run on the thread that feeds their decoder.
thread_local bool t_refusalLogged;

void IStore32(uint8_t* dst, uint32_t value) {
    memcpy(dst, &value, sizeof(value));
}

void IStore16(uint8_t* dst, uint16_t value) {
    memcpy(dst, &value, sizeof(value));
}

// A reader that remembers how many bytes the message needed when it ran out.
struct ISource {
    CByteReader reader;
    uint64_t need = 0;

    bool Require(uint64_t bytes) {
        if (reader.Remaining() >= bytes)
            return true;
        need = reader.Offset() + bytes;
        return false;
    }
};

// Little-endian elements to the record's host order; the caller checked
// that they are there.
void IReadElements(ISource* source, uint8_t* dst, uint32_t count, uint32_t elemBytes) {
    switch (elemBytes) {
    case 1:
        source->reader.ReadBytes(dst, count);
        break;
    case 2:
        for (uint32_t i = 0; i < count; ++i)
            IStore16(dst + 2 * i, source->reader.ReadLe16());
        break;
    case 4:
        for (uint32_t i = 0; i < count; ++i)
            IStore32(dst + 4 * i, source->reader.ReadLe32());
        break;
    default:
        ASSERT_SWITCH_DEFAULT(elemBytes);
    }
}

uint32_t IReadInt(ISource* source, uint32_t width) {
    switch (width) {
    case 1:
        return source->reader.ReadU8();
    case 2:
        return source->reader.ReadLe16();
    case 4:
        return source->reader.ReadLe32();
    default:
        ASSERT_SWITCH_DEFAULT(width);
    }
}

// Reads a count and holds it against its maximum.
IMsgDecodeStatus IReadCount(ISource* source, uint32_t width, uint32_t max, const MsgField* cmd,
                            IMsgDecodeStep* step, uint32_t* count) {
    if (!source->Require(width))
        return I_MSG_DECODE_MORE;
    *count = IReadInt(source, width);
    if (*count <= max)
        return I_MSG_DECODE_DONE;
    step->field = (uint32_t)(cmd - step->desc);
    step->badCount = *count;
    step->badMax = max;
    return I_MSG_DECODE_BAD_COUNT;
}

// Decodes the fields [first, end) into a record laid out from offset.
IMsgDecodeStatus IDecodeGroup(const MsgField* first, const MsgField* end, uint8_t* record, uint64_t offset,
                              ISource* source, IMsgDecodeStep* step) {
    for (const MsgField* cmd = first; cmd < end;) {
        const IMsgFieldInfo info = IMsgFieldGetInfo(cmd);
        offset = IMsgAlignUp(offset, info.align);
        uint8_t* const dst = record + offset;
        uint32_t count = 0;
        IMsgDecodeStatus status = I_MSG_DECODE_DONE;
        switch (info.type) {
        case MSG_TYPE_U32:
        case MSG_TYPE_FLOAT:
        case MSG_TYPE_POINT:
            if (!source->Require(info.bytes))
                return I_MSG_DECODE_MORE;
            IReadElements(source, dst, (uint32_t)info.bytes / 4, 4);
            break;
        case MSG_TYPE_INT:
            if (!source->Require(info.elemBytes))
                return I_MSG_DECODE_MORE;
            IStore32(dst, IReadInt(source, info.elemBytes));
            break;
        case MSG_TYPE_BLOCK:
        case MSG_TYPE_ARRAY:
            if (!source->Require(info.bytes))
                return I_MSG_DECODE_MORE;
            IReadElements(source, dst, info.count, info.elemBytes);
            break;
        case MSG_TYPE_WSTR:
            // The length must leave room for the terminator, which the
            // zeroed record already holds.
            status = IReadCount(source, 2, info.count - 1, cmd, step, &count);
            if (status != I_MSG_DECODE_DONE)
                return status;
            if (!source->Require((uint64_t)count * 2))
                return I_MSG_DECODE_MORE;
            IReadElements(source, dst, count, 2);
            break;
        case MSG_TYPE_COUNT16:
            status = IReadCount(source, 2, info.count, cmd, step, &count);
            if (status != I_MSG_DECODE_DONE)
                return status;
            if (!source->Require((uint64_t)count * info.elemBytes))
                return I_MSG_DECODE_MORE;
            IStore32(dst, count);
            IReadElements(source, dst + 4, count, info.elemBytes);
            break;
        case MSG_TYPE_REPEAT: {
            status = IReadCount(source, 1, info.count, cmd, step, &count);
            if (status != I_MSG_DECODE_DONE)
                return status;
            IStore32(dst, count);
            const uint64_t stride = IMsgGroupGetStride(IMsgGroupMeasure(cmd + 1, end));
            for (uint32_t i = 0; i < count; ++i) {
                status = IDecodeGroup(cmd + 1, end, record, offset + 4 + i * stride, source, step);
                if (status != I_MSG_DECODE_DONE)
                    return status;
            }
            // The group's fields are the repeat's: nothing follows them.
            return I_MSG_DECODE_DONE;
        }
        default:
            ASSERT_SWITCH_DEFAULT(info.type);
        }
        offset += info.bytes;
        cmd = info.end;
    }
    return I_MSG_DECODE_DONE;
}

void ILogStop(const MsgDecoder* decoder, const IMsgDecodeStep& step, MsgDecodeResult result) {
    const uint32_t protocol = IMsgChannelGetProtocol(decoder->m_channel);
    switch (result) {
    case MSG_DECODE_UNKNOWN_ID:
        LogPrintA(2, "Msg: unknown message %u on protocol %u; reading stops", step.id, protocol);
        break;
    case MSG_DECODE_BAD_COUNT:
        LogPrintA(2, "Msg: message %u field %u holds %u of at most %u; reading stops", step.id, step.field,
                  step.badCount, step.badMax);
        break;
    case MSG_DECODE_TOO_LARGE:
        LogPrintA(2, "Msg: message %u needs %llu bytes, more than %u; reading stops", step.id,
                  (unsigned long long)step.need, MSG_MAX_BUFFER_SIZE);
        break;
    case MSG_DECODE_REFUSED:
        if (!t_refusalLogged)
            LogPrintA(2, "Msg: message %u refused by its handler; reading stops", step.id);
        break;
    default:
        ASSERT_SWITCH_DEFAULT(result);
    }
}

MsgDecodeResult IStop(MsgDecoder* decoder, const IMsgDecodeStep& step, MsgDecodeResult result) {
    ILogStop(decoder, step, result);
    decoder->m_result = result;
    decoder->m_pendingBytes = 0;
    return result;
}

// Decodes and dispatches the message at the start of data. Returns the
// bytes it took: the message's on success, 0 when more are needed (m_need
// says how many) or when reading stopped.
size_t IDecodeNext(MsgDecoder* decoder, const uint8_t data[], size_t bytes) {
    const IMsgDecodeStep step =
        IMsgDecodeOne(decoder->m_channel, data, bytes, decoder->m_record, decoder->m_clientIds);
    switch (step.status) {
    case I_MSG_DECODE_DONE:
        break;
    case I_MSG_DECODE_MORE:
        if (step.need > MSG_MAX_BUFFER_SIZE) {
            IStop(decoder, step, MSG_DECODE_TOO_LARGE);
            return 0;
        }
        decoder->m_need = (uint32_t)step.need;
        return 0;
    case I_MSG_DECODE_UNKNOWN:
        IStop(decoder, step, MSG_DECODE_UNKNOWN_ID);
        return 0;
    case I_MSG_DECODE_BAD_COUNT:
        IStop(decoder, step, MSG_DECODE_BAD_COUNT);
        return 0;
    default:
        ASSERT_SWITCH_DEFAULT(step.status);
    }
    const MsgRecvEntry* const entry = MsgChannelGetRecv(decoder->m_channel, step.id);
    t_refusalLogged = false;
    if (!entry->dispatch(decoder->m_record, decoder->m_param)) {
        IStop(decoder, step, MSG_DECODE_REFUSED);
        return 0;
    }
    return (size_t)step.consumed;
}

// Completes the kept start of a message from data; returns the bytes taken.
size_t IFeedPending(MsgDecoder* decoder, const uint8_t data[], size_t bytes) {
    size_t taken = 0;
    while (decoder->m_pendingBytes && decoder->m_result == MSG_DECODE_OK && taken < bytes) {
        // Never beyond what the message needs: the rest may be the next message's.
        const size_t take = std::min(bytes - taken, (size_t)(decoder->m_need - decoder->m_pendingBytes));
        memcpy(decoder->m_pending + decoder->m_pendingBytes, data + taken, take);
        decoder->m_pendingBytes += (uint32_t)take;
        taken += take;
        if (decoder->m_pendingBytes < decoder->m_need)
            break;
        const size_t used = IDecodeNext(decoder, decoder->m_pending, decoder->m_pendingBytes);
        if (used) {
            ASSERT(used == decoder->m_pendingBytes);
            decoder->m_pendingBytes = 0;
        }
    }
    return taken;
}

} // namespace

IMsgDecodeStep IMsgDecodeOne(const MsgChannel* channel, const uint8_t data[], size_t bytes, uint8_t record[],
                             bool clientIds) {
    IMsgDecodeStep step{};
    ISource source{CByteReader(data, bytes)};
    if (!source.Require(2)) {
        step.status = I_MSG_DECODE_MORE;
        step.need = source.need;
        return step;
    }
    step.id = source.reader.ReadLe16();
    if (clientIds)
        step.id &= ~MSG_ID_FLAG_CLIENT;
    const MsgRecvEntry* const entry = MsgChannelGetRecv(channel, step.id);
    if (!entry) {
        step.status = I_MSG_DECODE_UNKNOWN;
        return step;
    }
    step.desc = entry->desc;
    // A clean record for every message: string tails and unused array
    // storage read as zeros, and nothing of the previous message shows.
    memset(record, 0, IMsgChannelGetRecvBytes(channel, step.id));
    IStore32(record, step.id);
    step.status = IDecodeGroup(entry->desc + 1, entry->desc + entry->count, record, 4, &source, &step);
    step.consumed = source.reader.Offset();
    step.need = source.need;
    ASSERT(!source.reader.Failed());
    return step;
}

void MsgHandlerLogRefusal(const void* message, const char reason[]) {
    ASSERT(message);
    ASSERT(reason);
    uint32_t id = 0;
    memcpy(&id, message, sizeof(id));
    LogPrintA(2, "Msg: message %u refused: %s; reading stops", id, reason);
    t_refusalLogged = true;
}

bool MsgHandlerResult(const void* message, const char reason[]) {
    if (reason)
        MSG_HANDLER_REFUSE(message, reason);
    return true;
}

void MsgDecoderInit(MsgDecoder* decoder, const MsgChannel* channel, void* param) {
    ASSERT(channel);
    decoder->m_channel = channel;
    decoder->m_param = param;
    decoder->m_result = MSG_DECODE_OK;
    decoder->m_pendingBytes = 0;
    decoder->m_need = 0;
    decoder->m_busy = false;
    decoder->m_clientIds = false;
}

void MsgDecoderAcceptClientIds(MsgDecoder* decoder) {
    decoder->m_clientIds = true;
}

MsgDecodeResult MsgDecoderFeed(MsgDecoder* decoder, const void* data, size_t bytes) {
    if (decoder->m_result != MSG_DECODE_OK)
        return decoder->m_result;
    ASSERT(!decoder->m_busy);
    decoder->m_busy = true;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    const size_t taken = IFeedPending(decoder, src, bytes);
    src += taken;
    bytes -= taken;
    while (bytes && decoder->m_result == MSG_DECODE_OK) {
        const size_t used = IDecodeNext(decoder, src, bytes);
        if (!used) {
            if (decoder->m_result == MSG_DECODE_OK) {
                // Fewer bytes than the message needs, so they fit.
                memcpy(decoder->m_pending, src, bytes);
                decoder->m_pendingBytes = (uint32_t)bytes;
            }
            break;
        }
        src += used;
        bytes -= used;
    }
    decoder->m_busy = false;
    return decoder->m_result;
}

uint32_t MsgDecoderGetPendingBytes(const MsgDecoder* decoder) {
    return decoder->m_pendingBytes;
}
