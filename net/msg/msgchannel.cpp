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

// The entries of a run of ids, with the record bytes of each, figured once
// at registration. Ids are spread over the whole id space (the game's own
// messages sit at its top): a table of every id would be most of a megabyte
// of zeros per channel, written before main by the registering initialisers
// of every program and test. Pages are made for the runs that hold entries.
constexpr uint32_t PAGE_IDS = 256;
constexpr uint32_t PAGES = MSG_IDS / PAGE_IDS;
static_assert(MSG_IDS % PAGE_IDS == 0, "the pages cover the ids");

template <class Entry>
struct TChannelPage {
    Entry entries[PAGE_IDS];
    uint32_t bytes[PAGE_IDS];
};

template <class Entry>
struct TChannelTable {
    ~TChannelTable() {
        for (TChannelPage<Entry>* page : pages)
            delete page;
    }
    // The entry of an id, or null when no page holds it.
    const Entry* Find(uint32_t id) const {
        if (id >= MSG_IDS || !pages[id / PAGE_IDS])
            return nullptr;
        return &pages[id / PAGE_IDS]->entries[id % PAGE_IDS];
    }
    TChannelPage<Entry>* pages[PAGES] = {};
};

struct MsgChannel {
    uint32_t protocol;
    const void* key;
    TChannelTable<MsgSendEntry> send;
    TChannelTable<MsgRecvEntry> recv;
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

// The page of id's slot, made empty when it is the first of its run.
template <class Entry>
TChannelPage<Entry>* IGetPage(TChannelTable<Entry>* table, uint32_t id) {
    ASSERT(id < MSG_IDS);
    TChannelPage<Entry>*& page = table->pages[id / PAGE_IDS];
    if (!page)
        page = new TChannelPage<Entry>();
    return page;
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
        TChannelPage<MsgSendEntry>* const page = IGetPage(&channel->send, id);
        MsgSendEntry* const dst = &page->entries[id % PAGE_IDS];
        ASSERT(!dst->count);
        *dst = *src;
        page->bytes[id % PAGE_IDS] = bytes;
    }
}

void IRegisterRecv(MsgChannel* channel, const MsgRecvEntry msgs[], uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(msgs[i].count);
        const MsgRecvEntry* const src = &msgs[i];
        ASSERT(src->dispatch);
        const uint32_t bytes = ICheckEntry(src->desc, src->count);
        const uint32_t id = src->desc[0];
        TChannelPage<MsgRecvEntry>* const page = IGetPage(&channel->recv, id);
        MsgRecvEntry* const dst = &page->entries[id % PAGE_IDS];
        ASSERT(!dst->count);
        *dst = *src;
        page->bytes[id % PAGE_IDS] = bytes;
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
    const MsgSendEntry* const entry = channel->send.Find(id);
    return entry && entry->count ? entry : nullptr;
}

const MsgRecvEntry* MsgChannelGetRecv(const MsgChannel* channel, uint32_t id) {
    const MsgRecvEntry* const entry = channel->recv.Find(id);
    return entry && entry->count ? entry : nullptr;
}

uint32_t MsgDescGetRecordBytes(const MsgField desc[], uint32_t count) {
    ASSERT(!IMsgDescCheck(desc, count));
    const uint64_t bytes = IMsgDescGetRecordBytes(desc, count);
    ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
    return (uint32_t)bytes;
}

uint32_t IMsgChannelGetRecvBytes(const MsgChannel* channel, uint32_t id) {
    ASSERT(MsgChannelGetRecv(channel, id));
    return channel->recv.pages[id / PAGE_IDS]->bytes[id % PAGE_IDS];
}

uint32_t IMsgChannelGetSendBytes(const MsgChannel* channel, uint32_t id) {
    ASSERT(MsgChannelGetSend(channel, id));
    return channel->send.pages[id / PAGE_IDS]->bytes[id % PAGE_IDS];
}

uint32_t IMsgChannelGetProtocol(const MsgChannel* channel) {
    return channel->protocol;
}
