// Frame ids, class chains, dispatch, notification and broadcast.

#include "engine/frame/frint.h"

#include "base/rtl/idmgr.h"

namespace {

// ---------------------------------------------------------------------------
// The frame table.

TIdMgr<FrameRecord> s_frames;
uint32_t s_liveCount;
// The ids released since the last return to the free list: a stale id that
// still names a frame destroyed in this step, not one that never named any.
TArray<FrameId> s_releasedIds;

// The colour of FrameBaseProc's rectangle in each content layer (ARGB).
const uint32_t s_layerColor[FRAME_CONTENT_LAYERS] = {
    0xFF000000, 0xFF202020, 0xFF808080, 0xFFFFFFFF, 0xFF808080,
    0xFF808080, 0xFFFFFFFF, 0xFFFFFFFF, 0x20000000, 0x20000000,
};

// The procedures that ever joined a chain, sorted by address.
TArray<FrameProc> s_usedProcs;

// How many class procedures are running, one inside another. A record or
// instance destroyed meanwhile waits here until the outermost returns: the
// handlers below it on the stack may still touch them.
uint32_t s_dispatchDepth;
TArray<FrameRecord*> s_retiredRecords;
struct RetiredInstance {
    void* instance;
    void (*free)(void* instance);
};
TArray<RetiredInstance> s_retiredInstances;

// Counts one running procedure; the last to return frees what was retired.
class CDispatchScope {
public:
    CDispatchScope() { ++s_dispatchDepth; }
    ~CDispatchScope() {
        ASSERT(s_dispatchDepth);
        if (!--s_dispatchDepth)
            IFrameFreeRetired();
    }
    CDispatchScope(const CDispatchScope&) = delete;
    CDispatchScope& operator=(const CDispatchScope&) = delete;
};

// ---------------------------------------------------------------------------
// Subscriptions.

struct FrameSubscription {
    FrameMsgPart* m_subscriber;
    uint32_t id;
    TLink m_entryLink;
    TLink m_frameLink;
};

struct SubscriptionEntry {
    SubscriptionEntry() : m_list(offsetof(FrameSubscription, m_entryLink)) {}
    uint32_t GetValue() const { return m_msgId; }
    void Broadcast(const void* msg, void* reply);

    uint32_t m_msgId = 0;
    THashLink m_hashLink;
    TList<FrameSubscription> m_list;
};

// Entries stay until the program ends; by then every subscriber is gone.
struct CSubscriptionTable {
    ~CSubscriptionTable() {
        while (SubscriptionEntry* entry = m_table.Head()) {
            const TList<FrameSubscription>& m_list = entry->m_list;
            ASSERT(!m_list.Head());
            m_table.Remove(entry);
            delete entry;
        }
    }
    SubscriptionEntry* Find(uint32_t msgId) const {
        return m_table.Find(HashDword(msgId),
                            [msgId](const SubscriptionEntry& e) { return e.m_msgId == msgId; });
    }

    THash<SubscriptionEntry> m_table{offsetof(SubscriptionEntry, m_hashLink)};
};

CSubscriptionTable s_subscriptions;

// ---------------------------------------------------------------------------

bool Validate(FrameId id) {
    return s_frames.Find(id) != nullptr;
}

uintptr_t ProcKey(FrameProc proc) {
    return reinterpret_cast<uintptr_t>(proc);
}

// The index at which proc is or would be in the sorted set.
uint32_t UsedProcIndex(FrameProc proc) {
    uint32_t lo = 0;
    uint32_t hi = s_usedProcs.Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (ProcKey(s_usedProcs[mid]) < ProcKey(proc))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// A procedure's first use: it joins the set and hears FRAME_MSG_CLASS_INIT.
void UseProc(FrameProc proc) {
    const uint32_t index = UsedProcIndex(proc);
    if (index < s_usedProcs.Count() && s_usedProcs[index] == proc)
        return;
    s_usedProcs.Insert(proc, index);
    const FrameMsgHdr hdr = {0, FRAME_MSG_CLASS_INIT, 0, 0, 0, 0};
    proc(hdr, nullptr, nullptr);
}

void EndProcs() {
    for (uint32_t index = s_usedProcs.Count(); index--;) {
        const FrameProc proc = s_usedProcs[index];
        ASSERT(proc);
        const FrameMsgHdr hdr = {0, FRAME_MSG_CLASS_EXIT, 0, 0, 0, 0};
        proc(hdr, nullptr, nullptr);
    }
    s_usedProcs.Clear();
}

int Dispatch(FrameRecord* frame, uint32_t index, uint32_t msgId, const void* msg, void* reply) {
    FrameClassEntry* const curr = &frame->msg.m_classes[index];
    ASSERT(curr);
    ASSERT(curr->proc);
    const FrameMsgHdr hdr = {
        frame->msg.m_id, msgId, reinterpret_cast<uintptr_t>(&curr->param), frame->styles, curr->flags, index,
    };
    const CDispatchScope scope;
    return curr->proc(hdr, msg, reply);
}

// The top class that may receive messages, or -1.
int TopDispatchable(const FrameRecord* frame) {
    const CFrameClassChain& classes = frame->msg.m_classes;
    for (uint32_t index = classes.Count(); index--;) {
        const FrameClassEntry& entry = classes[index];
        if (entry.proc && (entry.flags & CLASS_FLAG_DISPATCHABLE))
            return (int)index;
    }
    return -1;
}

// A send that may reach FRAME_MSG_CREATE and FRAME_MSG_DESTROY too: the
// chain operations and broadcasts check those themselves.
int SendToTop(FrameRecord* frame, uint32_t msgId, const void* msg, void* reply) {
    const int index = TopDispatchable(frame);
    if (index < 0)
        return 0;
    return Dispatch(frame, (uint32_t)index, msgId, msg, reply);
}

// Puts a procedure into an existing entry (FrameAddClass, FrameInsertClass).
int PutClass(FrameRecord* frame, uint32_t index, FrameProc proc, uint32_t classData) {
    const CFrameClassChain& m_classes = frame->msg.m_classes;
    ASSERT(index < m_classes.Count());
    ASSERT(!m_classes[index].param);
    const FrameId id = frame->msg.m_id;
    if (m_classes[index].proc)
        Dispatch(frame, index, FRAME_MSG_DESTROY, nullptr, nullptr);
    // The old class's handler may have destroyed the frame.
    frame = IFrameGet(id);
    FrameClassEntry& entry = frame->msg.m_classes[index];
    entry.proc = proc;
    entry.flags = classData | CLASS_FLAG_DISPATCHABLE;
    if (!proc)
        return 0;
    UseProc(proc);
    const FrameMsgCreate create = {0};
    const int result = Dispatch(frame, index, FRAME_MSG_CREATE, &create, nullptr);
    if (FrameRecord* const after = IFrameFind(id); after && index < after->msg.m_classes.Count())
        after->msg.m_classes[index].flags |= CLASS_FLAG_DISPATCHABLE;
    return result;
}

FrameSubscription* FindSubscription(const FrameMsgPart& part, uint32_t msgId) {
    for (void* node = part.m_subscriptions.Head(); node; node = part.m_subscriptions.Next(node)) {
        FrameSubscription* const sub = static_cast<FrameSubscription*>(node);
        if (sub->id == msgId)
            return sub;
    }
    return nullptr;
}

void FreeSubscription(FrameSubscription* sub) {
    sub->m_entryLink.Unlink();
    sub->m_frameLink.Unlink();
    delete sub;
}

} // namespace

// ---------------------------------------------------------------------------
// Records and ids.

FrameRecord* IFrameFind(FrameId id) {
    return s_frames.Find(id);
}

FrameRecord* IFrameGet(FrameId id) {
    ASSERT(Validate(id));
    return s_frames.Find(id);
}

FrameRecord* IFrameResolve(FrameId id) {
    if (FrameRecord* const frame = s_frames.Find(id))
        return frame;
    // Only a handler may still hold the id of a frame destroyed under it;
    // anyone else who names a gone frame holds a stale id.
    bool released = false;
    for (const FrameId gone : s_releasedIds)
        released = released || gone == id;
    ASSERTMSG(released && s_dispatchDepth, "Validate(id)");
    return nullptr;
}

void IFrameRetireRecord(FrameRecord* frame) {
    ASSERT(frame);
    if (!s_dispatchDepth) {
        delete frame;
        return;
    }
    s_retiredRecords.Add(frame);
}

void FrameRetireInstance(void* instance, void (*free)(void* instance)) {
    ASSERT(free);
    if (!instance)
        return;
    if (!s_dispatchDepth) {
        free(instance);
        return;
    }
    s_retiredInstances.Add({instance, free});
}

void IFrameFreeRetired() {
    if (s_dispatchDepth)
        return;
    // Freeing runs no handler, so nothing joins the lists meanwhile.
    for (const RetiredInstance& retired : s_retiredInstances)
        retired.free(retired.instance);
    s_retiredInstances.Clear();
    for (FrameRecord* const frame : s_retiredRecords)
        delete frame;
    s_retiredRecords.Clear();
}

uint32_t IFrameGetDispatchDepth() {
    return s_dispatchDepth;
}

void IFrameCheckId(FrameId frameId) {
    ASSERT(frameId);
}

void IFrameMsgConstruct(FrameRecord* frame, uint32_t childCode) {
    frame->msg.m_childCode = childCode;
    frame->msg.m_id = s_frames.Register(frame);
    frame->msg.m_subscriptions.SetLinkOffset(offsetof(FrameSubscription, m_frameLink));
    ++s_liveCount;
}

void IFrameIdReturn() {
    s_frames.Flush();
    s_releasedIds.Clear();
}

uint32_t IFrameLiveCount() {
    return s_liveCount;
}

void IFrameMsgBuildChain(FrameRecord* frame, FrameId parentId, FrameProc frameProc, uintptr_t createParam,
                         TArray<uintptr_t>* datas) {
    CFrameClassChain& classes = frame->msg.m_classes;
    FrameProc proc = frameProc;
    uintptr_t data = createParam;
    uint32_t flags = 0;
    while (proc) {
        UseProc(proc);
        classes.Add(proc, flags);
        datas->Add(data);

        FrameProc baseProc = nullptr;
        uint32_t baseFlags = 0;
        uintptr_t baseData = data;
        const FrameMsgGetBaseClass block = {parentId, &frame->styles, data, &baseProc, &baseFlags, &baseData};
        const FrameMsgHdr hdr = {0, FRAME_MSG_GET_BASE_CLASS, 0, 0, 0, 0};
        proc(hdr, &block, nullptr);

        ASSERT(!(baseFlags & CLASS_FLAG_DISPATCHABLE));
        ASSERT(baseProc != proc);
        proc = baseProc;
        data = baseData;
        flags = baseFlags;
    }

    // The last base answered goes to index 0, frameProc on top.
    classes.Reverse();
    for (uint32_t lo = 0, hi = datas->Count(); lo + 1 < hi; ++lo, --hi) {
        const uintptr_t value = (*datas)[lo];
        (*datas)[lo] = (*datas)[hi - 1];
        (*datas)[hi - 1] = value;
    }
}

void IFrameMsgCreateClasses(FrameRecord* frame, const TArray<uintptr_t>& datas) {
    // A base class's create handler sees only itself and the classes below
    // as dispatchable: what it sends its own frame reaches it, not a class
    // that is not created yet.
    for (uint32_t index = 0; index < datas.Count(); ++index) {
        frame->msg.m_classes[index].flags |= CLASS_FLAG_DISPATCHABLE;
        const FrameMsgCreate create = {datas[index]};
        Dispatch(frame, index, FRAME_MSG_CREATE, &create, nullptr);
    }
}

void IFrameMsgDestroyClasses(FrameRecord* frame) {
    CFrameClassChain& classes = frame->msg.m_classes;
    for (uint32_t index = classes.Count(); index--;) {
        // A destroy handler may have shortened its own chain.
        if (index >= classes.Count())
            continue;
        if (classes[index].proc)
            Dispatch(frame, index, FRAME_MSG_DESTROY, nullptr, nullptr);
        if (index < classes.Count())
            classes[index].flags &= ~CLASS_FLAG_DISPATCHABLE;
    }
    classes.Retire();
}

void IFrameMsgDestruct(FrameRecord* frame) {
    s_frames.Unregister(frame->msg.m_id);
    s_releasedIds.Add(frame->msg.m_id);
    while (void* node = frame->msg.m_subscriptions.Head())
        FreeSubscription(static_cast<FrameSubscription*>(node));
    ASSERT(s_liveCount);
    if (!--s_liveCount)
        EndProcs();
}

// ---------------------------------------------------------------------------
// Sending.

int IFrameSend(FrameRecord* frame, uint32_t msgId, const void* msg, void* reply) {
    // Only the chain operations send these, each class on its own.
    ASSERT(msgId != FRAME_MSG_CREATE);
    ASSERT(msgId != FRAME_MSG_DESTROY);
    return SendToTop(frame, msgId, msg, reply);
}

int FrameSendMessage(FrameId frameId, uint32_t msgId, const void* msg, void* reply) {
    ASSERT(frameId);
    ASSERT(msgId >= FRAME_MSG_EX);
    FrameRecord* const frame = IFrameResolve(frameId);
    return frame ? IFrameSend(frame, msgId, msg, reply) : 0;
}

int FrameSendTextMessage(FrameId frameId, uint32_t msgId, const char16_t text[], uint32_t maxChars,
                         const FrameRect& rect, uint32_t word0, uint32_t word1, uint32_t word2,
                         uintptr_t data, void* outModels) {
    ASSERT(frameId);
    ASSERT(msgId >= FRAME_MSG_EX);
    ASSERT(text);
    const FrameMsgText block = {text, maxChars, rect, {word0, word1, word2}, data, outModels};
    FrameRecord* const frame = IFrameResolve(frameId);
    return frame ? IFrameSend(frame, msgId, &block, nullptr) : 0;
}

int FrameDefProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    const FrameId id = hdr.frameId;
    if (!id || !IFrameFind(id))
        return 0;
    // Delivered to each class on its own, never passed down.
    if (hdr.msgId == FRAME_MSG_CREATE || hdr.msgId == FRAME_MSG_DESTROY)
        return 0;
    ASSERT(Validate(id));
    FrameRecord* const frame = IFrameFind(id);
    ASSERT(frame);
    ASSERT(hdr.classIndex < frame->msg.m_classes.Count());
    for (uint32_t index = hdr.classIndex; index--;) {
        FrameClassEntry& entry = frame->msg.m_classes[index];
        if (!entry.proc)
            continue;
        const FrameMsgHdr next = {
            hdr.frameId, hdr.msgId, reinterpret_cast<uintptr_t>(&entry.param), hdr.styles, entry.flags, index,
        };
        const CDispatchScope scope;
        return entry.proc(next, msg, reply);
    }
    return 0;
}

int FrameBaseProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId != FRAME_MSG_CONTENT)
        return FrameDefProc(hdr, msg, reply);
    const FrameMsgContent& add = *static_cast<const FrameMsgContent*>(msg);
    ASSERT(add.layer < arrsize(s_layerColor));
    const IFramePartHooks& content = IFramePartGetHooks(FRAME_PART_CONTENT);
    return content.baseContent ? content.baseContent(hdr, add, s_layerColor[add.layer]) : 0;
}

// ---------------------------------------------------------------------------
// Classes.

uint32_t FrameAddClass(FrameId frameId, FrameProc frameProc, uint32_t classData) {
    ASSERT(frameId);
    FrameRecord* const frame = IFrameGet(frameId);
    const uint32_t index = frame->msg.m_classes.Add(nullptr, 0);
    PutClass(frame, index, frameProc, classData);
    return index;
}

int FrameInsertClass(FrameId frameId, uint32_t index, FrameProc frameProc, uint32_t classData) {
    ASSERT(frameId);
    return PutClass(IFrameGet(frameId), index, frameProc, classData);
}

void FramePopClass(FrameId frameId, uint32_t index) {
    ASSERT(frameId);
    CFrameClassChain& m_classes = IFrameGet(frameId)->msg.m_classes;
    ASSERT(index == m_classes.Count() - 1);
    m_classes.Pop();
}

void FrameSetClassFlags(FrameId frameId, FrameProc subclassFrameProc, uint32_t set, uint32_t clear) {
    ASSERT(frameId);
    ASSERT(subclassFrameProc);
    ASSERT(!(set & CLASS_FLAG_DISPATCHABLE));
    ASSERT(!(clear & CLASS_FLAG_DISPATCHABLE));
    const CFrameClassChain& classes = IFrameGet(frameId)->msg.m_classes;
    for (uint32_t index = 0; index < classes.Count(); ++index) {
        if (classes[index].proc == subclassFrameProc)
            classes[index].flags = set | (classes[index].flags & ~clear);
    }
}

bool FrameHasClass(FrameId frameId, FrameProc frameProc) {
    ASSERT(frameId);
    const CFrameClassChain& classes = IFrameGet(frameId)->msg.m_classes;
    for (uint32_t index = 0; index < classes.Count(); ++index) {
        if (classes[index].proc == frameProc)
            return true;
    }
    return false;
}

int FrameRequestContent(FrameId frameId, uint32_t kind, uint32_t value, const FrameRect& rect, uint32_t layer,
                        void** outModel) {
    ASSERT(frameId);
    const FrameMsgContent block = {kind, value, rect, layer, outModel};
    FrameRecord* const frame = IFrameResolve(frameId);
    return frame ? IFrameSend(frame, FRAME_MSG_CONTENT, &block, nullptr) : 0;
}

// ---------------------------------------------------------------------------
// Notification.

int IFrameNotify(FrameRecord* frame, uint32_t notifyId, uintptr_t param, uintptr_t data) {
    FrameRecord* const parent = IFrameGetParent(frame);
    if (!parent)
        return 0;
    const FrameId id = frame->msg.m_id;
    const FrameId parentId = parent->msg.m_id;
    const FrameMsgNotify block = {id, frame->msg.m_childCode, notifyId, param, data};
    uint32_t handled = 0;
    // The frame sees its own notification first: a control may consume or
    // translate it before the parent hears of it.
    IFrameSend(frame, FRAME_MSG_NOTIFY_SELF, &block, &handled);
    if (!IFrameFind(id) || handled)
        return 0;
    // The parent outlives its children: while the child is live, so is it.
    return IFrameSend(IFrameGet(parentId), FRAME_MSG_NOTIFY, &block, nullptr);
}

int FrameNotifyParent(FrameId childId, uint32_t notifyId, uintptr_t param, uintptr_t data) {
    ASSERT(childId);
    ASSERT(notifyId >= FRAME_NOTIFY_EX);
    FrameRecord* const child = IFrameResolve(childId);
    return child ? IFrameNotify(child, notifyId, param, data) : 0;
}

// ---------------------------------------------------------------------------
// Subscription and broadcast.

void FrameSubscribe(FrameId frameId, uint32_t msgId) {
    ASSERT(frameId);
    FrameRecord* const frame = IFrameGet(frameId);
    if (FindSubscription(frame->msg, msgId))
        return;
    SubscriptionEntry* entry = s_subscriptions.Find(msgId);
    if (!entry) {
        entry = new SubscriptionEntry;
        entry->m_msgId = msgId;
        s_subscriptions.m_table.Insert(entry, HashDword(msgId));
    }
    FrameSubscription* const sub = new FrameSubscription{&frame->msg, msgId, {}, {}};
    entry->m_list.Link(sub);
    frame->msg.m_subscriptions.Link(sub);
}

void FrameUnsubscribe(FrameId frameId, uint32_t msgId) {
    ASSERT(frameId);
    if (FrameSubscription* const sub = FindSubscription(IFrameGet(frameId)->msg, msgId))
        FreeSubscription(sub);
}

uint32_t IFrameGetSubscriptions(FrameId frameId, uint32_t msgIds[], uint32_t maxIds) {
    const FrameRecord* const frame = IFrameFind(frameId);
    if (!frame)
        return 0;
    const CListBase& subscriptions = frame->msg.m_subscriptions;
    uint32_t count = 0;
    for (void* node = subscriptions.Head(); node; node = subscriptions.Next(node), ++count) {
        if (count < maxIds)
            msgIds[count] = static_cast<FrameSubscription*>(node)->id;
    }
    return count;
}

void SubscriptionEntry::Broadcast(const void* msg, void* reply) {
    // Every subscriber present now hears the broadcast once, in order. A
    // node freed meanwhile leaves the pending list with it; a node added
    // meanwhile joins m_list, not the pending list, and waits for the next.
    TList<FrameSubscription> pending(offsetof(FrameSubscription, m_entryLink));
    pending.Splice(&m_list);
    while (FrameSubscription* const node = pending.Head()) {
        ASSERT(node->id == GetValue());
        m_list.Link(node);
        ASSERT(m_msgId != FRAME_MSG_CREATE && m_msgId != FRAME_MSG_DESTROY);
        SendToTop(IFrameGet(node->m_subscriber->m_id), m_msgId, msg, reply);
    }
}

void IFrameBroadcast(uint32_t msgId, const void* msg, void* reply) {
    if (SubscriptionEntry* const entry = s_subscriptions.Find(msgId))
        entry->Broadcast(msg, reply);
}

void FrameBroadcast(uint32_t msgId, const void* msg, void* reply) {
    ASSERT(msgId >= FRAME_MSG_EX);
    IFrameBroadcast(msgId, msg, reply);
}
