// Message channels: the send and receive entries of one (protocol, key),
// each table indexed by message id.
//
// Modules register from static initialisers, in an order nobody controls, so
// the channel list is built on first use. The channels live until the
// program ends; entries are never removed, which is what lets connections
// read them without the lock.

#include "net/msg/msgint.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/str.h"

struct MsgChannel {
    uint32_t protocol;
    const void* key;
    TArray<MsgSendEntry> send;
    TArray<MsgRecvEntry> recv;
    // The record bytes of each entry, figured once at registration.
    TArray<uint32_t> sendBytes;
    TArray<uint32_t> recvBytes;
};

namespace {

struct IChannelList {
    ~IChannelList() {
        for (MsgChannel* channel : channels)
            IMsgChannelDestroy(channel);
    }
    CCritSect lock;
    TArray<MsgChannel*> channels;
};

IChannelList& IGetList() {
    static IChannelList s_list;
    return s_list;
}

MsgChannel* IFindChannel(const IChannelList& list, uint32_t protocol, const void* key) {
    for (MsgChannel* channel : list.channels) {
        if (channel->protocol == protocol && channel->key == key)
            return channel;
    }
    return nullptr;
}

// Grows a table, and its byte counts, so that id has a slot; new slots are empty.
template <class Entry>
void IGrowTable(TArray<Entry>* table, TArray<uint32_t>* bytes, uint32_t id) {
    const uint32_t oldCount = table->Count();
    if (id < oldCount)
        return;
    table->SetCount(id + 1);
    table->Zero(oldCount, id + 1 - oldCount);
    bytes->SetCount(id + 1);
    bytes->Zero(oldCount, id + 1 - oldCount);
}

// The rules every entry keeps; the record bytes of a good one.
uint32_t ICheckEntry(const MsgField desc[], uint32_t count) {
    const char* const rule = IMsgDescCheck(desc, count);
    if (rule) {
        char text[160];
        StrPrintfA(text, sizeof(text), "Message %u: %s", desc ? desc[0] : 0, rule);
        FATAL(text);
    }
    ASSERT(desc[0] < MSG_IDS);
    const uint64_t bytes = IMsgDescGetRecordBytes(desc, count);
    ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
    return (uint32_t)bytes;
}

void IRegisterSend(MsgChannel* channel, const MsgSendEntry msgs[], uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(msgs[i].count);
        const MsgSendEntry* const src = &msgs[i];
        const uint32_t bytes = ICheckEntry(src->desc, src->count);
        const uint32_t id = src->desc[0];
        IGrowTable(&channel->send, &channel->sendBytes, id);
        MsgSendEntry* const dst = &channel->send[id];
        ASSERT(!dst->count);
        *dst = *src;
        channel->sendBytes[id] = bytes;
    }
}

void IRegisterRecv(MsgChannel* channel, const MsgRecvEntry msgs[], uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(msgs[i].count);
        const MsgRecvEntry* const src = &msgs[i];
        ASSERT(src->dispatch);
        const uint32_t bytes = ICheckEntry(src->desc, src->count);
        const uint32_t id = src->desc[0];
        IGrowTable(&channel->recv, &channel->recvBytes, id);
        MsgRecvEntry* const dst = &channel->recv[id];
        ASSERT(!dst->count);
        *dst = *src;
        channel->recvBytes[id] = bytes;
    }
}

} // namespace

MsgChannel* IMsgChannelCreate(uint32_t protocol, const void* key) {
    MsgChannel* const channel = new MsgChannel;
    channel->protocol = protocol;
    channel->key = key;
    return channel;
}

void IMsgChannelDestroy(MsgChannel* channel) {
    delete channel;
}

void IMsgChannelAdd(MsgChannel* channel, const MsgSendEntry sendMsgs[], uint32_t sendCount,
                    const MsgRecvEntry recvMsgs[], uint32_t recvCount) {
    IRegisterSend(channel, sendMsgs, sendCount);
    IRegisterRecv(channel, recvMsgs, recvCount);
}

void MsgChannelRegister(uint32_t protocol, const void* key, const MsgSendEntry sendMsgs[], uint32_t sendCount,
                        const MsgRecvEntry recvMsgs[], uint32_t recvCount) {
    IChannelList& list = IGetList();
    CCritSectLock lock(list.lock);
    MsgChannel* channel = IFindChannel(list, protocol, key);
    if (!channel) {
        channel = IMsgChannelCreate(protocol, key);
        list.channels.Add(channel);
    }
    IMsgChannelAdd(channel, sendMsgs, sendCount, recvMsgs, recvCount);
}

const MsgChannel* MsgChannelFind(uint32_t protocol, const void* key) {
    IChannelList& list = IGetList();
    CCritSectLock lock(list.lock);
    return IFindChannel(list, protocol, key);
}

const MsgSendEntry* MsgChannelGetSend(const MsgChannel* channel, uint32_t id) {
    if (id >= channel->send.Count() || !channel->send[id].count)
        return nullptr;
    return &channel->send[id];
}

const MsgRecvEntry* MsgChannelGetRecv(const MsgChannel* channel, uint32_t id) {
    if (id >= channel->recv.Count() || !channel->recv[id].count)
        return nullptr;
    return &channel->recv[id];
}

uint32_t MsgDescGetRecordBytes(const MsgField desc[], uint32_t count) {
    ASSERT(!IMsgDescCheck(desc, count));
    const uint64_t bytes = IMsgDescGetRecordBytes(desc, count);
    ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
    return (uint32_t)bytes;
}

uint32_t IMsgChannelGetRecvBytes(const MsgChannel* channel, uint32_t id) {
    return channel->recvBytes[id];
}

uint32_t IMsgChannelGetSendBytes(const MsgChannel* channel, uint32_t id) {
    return channel->sendBytes[id];
}

uint32_t IMsgChannelGetProtocol(const MsgChannel* channel) {
    return channel->protocol;
}
