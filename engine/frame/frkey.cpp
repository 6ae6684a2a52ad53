// Keyboard focus, modal frames and key dispatch: which frame receives each
// key, character and input-method event.
//
// A key goes to the focus frame unless a registration for it wins by the
// priority rule (Prefer). The frames that got a press are remembered with
// the pressed key, so that its release reaches exactly them. Modal frames
// stack: while one is up, only it and its descendants take registered keys,
// and its end gives the focus back to the frame that had it before.

#include "engine/frame/frint.h"

#include "base/os/osinput.h"
#include "base/rtl/core/log.h"

#include <algorithm>
#include <cstring>

namespace {

// The nodes of one key: its registrations, or the frames that got its press.
struct FrameKeyEntry {
    uint32_t key = 0;
    TList<FrameKeyNode> nodes{offsetof(FrameKeyNode, m_entryLink)};
    THashLink m_hashLink;
};

class CKeyTable {
public:
    ~CKeyTable() {
        while (FrameKeyEntry* const entry = m_table.Head())
            Remove(entry);
    }

    FrameKeyEntry* Find(uint32_t key) const {
        return m_table.Find(HashDword(key), [key](const FrameKeyEntry& entry) { return entry.key == key; });
    }
    FrameKeyEntry* Add(uint32_t key) {
        FrameKeyEntry* const entry = new FrameKeyEntry;
        entry->key = key;
        m_table.Insert(entry, HashDword(key));
        return entry;
    }
    FrameKeyEntry* FindOrAdd(uint32_t key) {
        FrameKeyEntry* const entry = Find(key);
        return entry ? entry : Add(key);
    }
    // The entry's nodes stay where they are linked.
    void Remove(FrameKeyEntry* entry) {
        m_table.Remove(entry);
        delete entry;
    }

private:
    THash<FrameKeyEntry> m_table{offsetof(FrameKeyEntry, m_hashLink)};
};

constexpr uint32_t KEY_ALT = 0;
constexpr uint32_t KEY_CTRL = 1;
constexpr uint32_t KEY_SHIFT = 2;
constexpr uint32_t KEY_F1 = 32;
constexpr uint32_t KEY_F12 = 43;

FrameRecord* s_focus;
TArray<FrameRecord*> s_modalStack;
TArray<FrameRecord*> s_modalFocusStack; // the focus saved when each modal frame came
CKeyTable s_keyRegTable;
CKeyTable s_keyDownTable;
TList<FrameKeyNode> s_anyKeyList(offsetof(FrameKeyNode, m_entryLink));
uint32_t s_remapTable[KEYS];
uint32_t s_imeLanguage;

// An event's fixed payload; a short one reads as zeros beyond its end.
template <class T>
T Payload(const EventHdr& hdr, const void* data) {
    T value;
    memset(&value, 0, sizeof(value));
    if (data)
        memcpy(&value, data, hdr.bytes < sizeof(value) ? hdr.bytes : sizeof(value));
    return value;
}

bool IsHidden(uint32_t state) {
    return (state & FRAME_STATE_INVISIBLE_MASK) != 0;
}

bool IsLive(const FrameRecord* frame) {
    return frame && IFrameFind(frame->msg.m_id) == frame && !frame->m_tearingDown;
}

bool IsEligible(const FrameRecord* frame) {
    if (!IsLive(frame) || !IFrameIsVisible(frame) || !IFrameIsEnabledInTree(frame))
        return false;
    if (frame == s_focus || !s_modalStack.Count())
        return true;
    return IFrameIsInside(s_modalStack.Last(), frame);
}

// Whether the candidate replaces the target chosen so far; key is the key
// as pressed, before any remapping.
bool Prefer(FrameRecord* cur, uint32_t curFlags, FrameRecord* cand, uint32_t candFlags, uint32_t key) {
    if (!IsEligible(cand))
        return false;
    if (!cur || !IsEligible(cur))
        return true;
    const uint32_t differ = curFlags ^ candFlags;
    // A registered function key beats the focus frame and the character
    // registrations.
    if (key >= KEY_F1 && key <= KEY_F12 && (differ & FRAME_KEY_REGISTERED))
        return (candFlags & FRAME_KEY_REGISTERED) != 0;
    if (differ & FRAME_KEY_PRIORITY)
        return (candFlags & FRAME_KEY_PRIORITY) != 0;
    if (cur == s_focus)
        return false;
    if (cand == s_focus)
        return true;
    // An exact modifier match beats one that takes any modifiers.
    if (differ & FRAME_KEY_ANY_MODIFIERS)
        return (curFlags & FRAME_KEY_ANY_MODIFIERS) != 0;
    // The frame drawn later, on top, wins.
    return IFrameCacheGetDepth(cur) < IFrameCacheGetDepth(cand);
}

// The modifiers a registration asks for. Pressing a modifier key sets its own
// bit, so a registration of the key itself implies it.
uint32_t DemandedModifiers(const FrameKeyNode* node, uint32_t key) {
    uint32_t mask = 0;
    if ((node->flags & FRAME_KEY_ALT) || key == KEY_ALT)
        mask |= EVENT_MODIFIER_ALT;
    if ((node->flags & FRAME_KEY_CTRL) || key == KEY_CTRL)
        mask |= EVENT_MODIFIER_CONTROL;
    if ((node->flags & FRAME_KEY_SHIFT) || key == KEY_SHIFT)
        mask |= EVENT_MODIFIER_SHIFT;
    return mask;
}

// The best registration of key for the modifiers held, ranked as pressedKey;
// the first of equals wins. Nothing here sends a message.
FrameKeyNode* FindRegistration(uint32_t key, uint32_t modifiers, uint32_t pressedKey) {
    const FrameKeyEntry* const entry = s_keyRegTable.Find(key);
    if (!entry)
        return nullptr;
    FrameKeyNode* best = nullptr;
    for (FrameKeyNode* regNode = entry->nodes.Head(); regNode; regNode = entry->nodes.Next(regNode)) {
        ASSERT(regNode->key == key);
        if (!(regNode->flags & FRAME_KEY_ANY_MODIFIERS) && DemandedModifiers(regNode, key) != modifiers)
            continue;
        if (Prefer(best ? best->frame : nullptr, best ? best->flags : 0, regNode->frame, regNode->flags,
                   pressedKey))
            best = regNode;
    }
    return best;
}

FrameKeyNode* NewNode(uint32_t key, uint32_t flags, FrameRecord* frame) {
    FrameKeyNode* const node = new FrameKeyNode;
    node->key = key;
    node->flags = flags;
    node->frame = frame;
    return node;
}

void SendFocus(FrameRecord* frame, uint32_t value) {
    IFrameSend(frame, FRAME_MSG_FOCUS, FrameMsgValue(value), nullptr);
}

// The focus frame loses the focus and no frame gets it.
void DropFocus() {
    FrameRecord* const old = s_focus;
    if (!old)
        return;
    const FrameId id = old->msg.m_id;
    s_focus = nullptr;
    IFrameSetState(old, 0, FRAME_STATE_FOCUS, 0);
    if (FrameRecord* const live = IFrameFind(id))
        SendFocus(live, 0);
}

// Sends a key-up for every press the frame got; the keys stay pressed until
// their real release, so that auto-repeat does not press them again.
void ReleaseAll(FrameRecord* frame) {
    const FrameId id = frame->msg.m_id;
    while (FrameKeyNode* const node = frame->key.m_dispatchList.Head()) {
        ASSERT(node->frame == frame);
        const FrameMsgKey block = {node->key, 0, 0};
        delete node;
        IFrameSend(frame, FRAME_MSG_KEY_UP, &block, nullptr);
        if (!IFrameFind(id))
            return;
    }
}

void SendToFocus(uint32_t msgId, const void* block) {
    if (IsEligible(s_focus))
        IFrameSend(s_focus, msgId, block, nullptr);
}

void KeyDown(uint32_t key, uint32_t repeat, uint32_t modifiers) {
    if (FrameMouseEscape(key))
        return;
    FrameKeyEntry* entry = nullptr;
    if (!repeat) {
        // A second press without a release.
        if (s_keyDownTable.Find(key))
            return;
        entry = s_keyDownTable.Add(key);
    }

    // The focus frame is taken even when it cannot take keys now; only a
    // registration that the rule prefers replaces it.
    FrameRecord* target = s_focus;
    uint32_t flags = 0;
    uint32_t delivered = key;
    if (const FrameKeyNode* const reg = FindRegistration(key, modifiers, key);
        reg && Prefer(target, flags, reg->frame, reg->flags, key)) {
        target = reg->frame;
        flags = reg->flags;
    }
    const uint32_t mapped = key < KEYS ? s_remapTable[key] : key;
    if (mapped != key) {
        if (const FrameKeyNode* const reg = FindRegistration(mapped, modifiers, key);
            reg && Prefer(target, flags, reg->frame, reg->flags, key)) {
            target = reg->frame;
            flags = reg->flags;
            delivered = mapped;
        }
    }
    if (!target)
        return;
    if (repeat && target != s_focus && !(flags & FRAME_KEY_REPEAT))
        return;
    if (entry) {
        FrameKeyNode* const node = NewNode(delivered, flags, target);
        entry->nodes.Link(node);
        target->key.m_dispatchList.Link(node);
    }
    const FrameMsgKey block = {delivered, repeat, modifiers};
    IFrameSend(target, FRAME_MSG_KEY_DOWN, &block, nullptr);
}

// Each frame that got the press gets the release, whether or not it could
// take keys now.
void KeyUp(uint32_t key, uint32_t repeat, uint32_t modifiers) {
    FrameKeyEntry* const entry = s_keyDownTable.Find(key);
    if (!entry)
        return;
    // Out of the table first: a press of the same key from a handler starts afresh.
    TList<FrameKeyNode> nodes(offsetof(FrameKeyNode, m_entryLink));
    nodes.Splice(&entry->nodes);
    s_keyDownTable.Remove(entry);
    while (FrameKeyNode* const node = nodes.Head()) {
        FrameRecord* const frame = node->frame;
        const FrameMsgKey block = {node->key, repeat, modifiers};
        delete node;
        IFrameSend(frame, FRAME_MSG_KEY_UP, &block, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Input-method blocks: a fixed head of words, then data whose size the head
// states; a block whose sizes do not fit is dropped.

bool BlockFits(const EventHdr& hdr, const void* data, uint64_t bytes) {
    if (data && bytes <= hdr.bytes)
        return true;
    LogPrintA(2, "Frame: input method event %u dropped: its sizes do not fit", hdr.id);
    return false;
}

const uint32_t* Words(const void* data) {
    return static_cast<const uint32_t*>(data);
}

void SendCandidates(uint32_t msgId, const EventHdr& hdr, const void* data) {
    constexpr uint32_t HEAD = 8 * sizeof(uint32_t);
    if (!BlockFits(hdr, data, HEAD) || !BlockFits(hdr, data, (uint64_t)HEAD + Words(data)[7]))
        return;
    const uint32_t* const w = Words(data);
    const FrameMsgImeCandidates block = {
        w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], static_cast<const uint8_t*>(data) + HEAD,
    };
    SendToFocus(msgId, &block);
}

// ---------------------------------------------------------------------------
// The key part.

void Construct(FrameRecord* frame) {
    frame->key.m_frame = frame;
}

// A modal frame holds the keys from the end of its creation on; the focus
// it found is saved for its end.
void FrameKeyPartOnCreated(FrameRecord* frame) {
    if (!(frame->styles & FRAME_STYLE_MODAL))
        return;
    s_modalStack.Add(frame);
    s_modalFocusStack.Add(s_focus);
    DropFocus();
}

void FrameKeyPartOnStateChange(FrameRecord* frame, uint32_t state, uint32_t changed) {
    const FrameId id = frame->msg.m_id;
    if (IsHidden(state ^ changed) != IsHidden(state) && s_focus && !IFrameIsVisible(s_focus))
        DropFocus();
    if ((changed & state & FRAME_STATE_DISABLED) && (frame = IFrameFind(id)) != nullptr)
        ReleaseAll(frame);
}

void FrameKeyPartOnDestroy(FrameRecord* frame) {
    if (frame->styles & FRAME_STYLE_MODAL) {
        ASSERT(s_modalStack.Count());
        unsigned index = (unsigned)-1;
        for (unsigned at = s_modalStack.Count(); at--;) {
            if (s_modalStack[at] == frame) {
                index = at;
                break;
            }
        }
        ASSERT(index != (unsigned)-1);
        FrameRecord* const saved = s_modalFocusStack[index];
        // Off the stacks before any message: a handler may push or pop others.
        s_modalStack.RemoveAt(index);
        s_modalFocusStack.RemoveAt(index);
        FrameKeySetFocus(saved);
    }
    // The saved focus may refuse (it is hidden): the going frame keeps none.
    if (s_focus == frame)
        DropFocus();
    for (FrameRecord*& saved : s_modalFocusStack) {
        if (saved == frame)
            saved = nullptr;
    }
    FrameKeyFreeRegistrations(frame);
    ReleaseAll(frame);
}

void Destruct(FrameRecord* frame) {
    frame->key.Destroy();
}

const IFramePartHooks s_hooks = [] {
    IFramePartHooks hooks = {};
    hooks.construct = Construct;
    hooks.attach = FrameKeyPartOnCreated;
    hooks.stateChanged = FrameKeyPartOnStateChange;
    hooks.teardown = FrameKeyPartOnDestroy;
    hooks.destruct = Destruct;
    return hooks;
}();

struct CRegistration {
    CRegistration() {
        for (uint32_t key = 0; key < KEYS; ++key)
            s_remapTable[key] = key;
        IFramePartSetHooks(FRAME_PART_KEY, &s_hooks);
    }
} s_registration;

namespace Frame {

FrameRecord* FromKey(const FrameKeyPart* part) {
    return part->m_frame;
}

} // namespace Frame

} // namespace

void FrameKeyPart::Destroy() {
    // clang-format off
    ASSERT(Frame::FromKey(this)!= s_focus);
    // clang-format on
    ASSERT(!m_dispatchList.Head());
    ASSERT(!m_registerList.Head());
}

// ---------------------------------------------------------------------------
// Focus and registrations.

void FrameKeySetFocus(FrameRecord* frame) {
    if (frame == s_focus)
        return;
    if (frame && (frame->m_tearingDown || !IFrameIsVisible(frame)))
        return;
    const FrameId nextId = frame ? frame->msg.m_id : 0;
    FrameRecord* const old = s_focus;
    DropFocus();
    // The lost-focus message may have placed the focus or destroyed the frame.
    if (old && frame && (s_focus || IFrameFind(nextId) != frame))
        return;
    s_focus = frame;
    if (!frame)
        return;
    IFrameSetState(frame, FRAME_STATE_FOCUS, 0, 0);
    if (FrameRecord* const live = IFrameFind(nextId))
        SendFocus(live, 1);
}

FrameRecord* FrameKeyGetFocusRecord() {
    return s_focus;
}

void FrameKeyRegister(FrameRecord* frame, uint32_t key, uint32_t flags) {
    // Entries stay for the whole run: keys are few.
    FrameKeyEntry* const entry = s_keyRegTable.FindOrAdd(key);
    for (FrameKeyNode *node = entry->nodes.Head(), *next; node; node = next) {
        next = entry->nodes.Next(node);
        if (node->frame != frame)
            continue;
        if (node->flags == (flags | FRAME_KEY_REGISTERED) || (node->flags & FRAME_KEY_ANY_MODIFIERS))
            return;
        // One registration with any modifiers replaces the frame's exact ones.
        if (flags & FRAME_KEY_ANY_MODIFIERS)
            delete node;
    }
    FrameKeyNode* const node = NewNode(key, flags | FRAME_KEY_REGISTERED, frame);
    frame->key.m_registerList.Link(node);
    entry->nodes.Link(node);
}

void FrameKeyRegisterAny(FrameRecord* frame, uint32_t flags) {
    IFrameKeyUnregisterAny(frame);
    FrameKeyNode* const node = NewNode(FRAME_KEY_ANY_CHAR, flags & ~FRAME_KEY_REGISTERED, frame);
    frame->key.m_registerList.Link(node);
    s_anyKeyList.Link(node);
}

void FrameKeyUnregister(FrameRecord* frame, uint32_t key, uint32_t flags) {
    const FrameKeyEntry* const entry = s_keyRegTable.Find(key);
    if (!entry)
        return;
    flags &= ~FRAME_KEY_REGISTERED;
    for (FrameKeyNode *node = entry->nodes.Head(), *next; node; node = next) {
        next = entry->nodes.Next(node);
        if (node->frame == frame && (node->flags & ~FRAME_KEY_REGISTERED) == flags)
            delete node;
    }
}

void IFrameKeyUnregisterAny(FrameRecord* frame) {
    for (FrameKeyNode* regNode = s_anyKeyList.Head(); regNode; regNode = s_anyKeyList.Next(regNode)) {
        ASSERT(regNode->key == (unsigned)-1);
        if (regNode->frame == frame) {
            delete regNode;
            return;
        }
    }
}

void FrameKeyFreeRegistrations(FrameRecord* frame) {
    while (FrameKeyNode* const node = frame->key.m_registerList.Head())
        delete node;
}

void FrameKeySetRemapTable(uint32_t count, const uint32_t table[]) {
    ASSERT(count == arrsize(s_remapTable));
    memcpy(s_remapTable, table, sizeof(s_remapTable));
}

bool FrameKeyEnumRemap(uint32_t key, uint32_t* enumIndex, uint32_t* osKey) {
    for (uint32_t index = *enumIndex; index < KEYS; ++index) {
        if (s_remapTable[index] == key) {
            *osKey = index;
            *enumIndex = index + 1;
            return true;
        }
    }
    *enumIndex = KEYS;
    return false;
}

uint32_t FrameKeyGetImeLanguage() {
    return s_imeLanguage;
}

void FrameKeyOnImeState(const EventImeState& state) {
    s_imeLanguage = state.language;
    const FrameMsgImeState block = {state.conversion, state.language};
    SendToFocus(FRAME_MSG_IME_STATE, &block);
}

// ---------------------------------------------------------------------------
// Event handlers.

void FrameOnEventKeyDown(const EventHdr& hdr, const void* data) {
    const EventKeyData evt = Payload<EventKeyData>(hdr, data);
    KeyDown(evt.key, evt.repeat, evt.modifiers);
}

void FrameOnEventKeyUp(const EventHdr& hdr, const void* data) {
    const EventKeyData evt = Payload<EventKeyData>(hdr, data);
    KeyUp(evt.key, evt.repeat, evt.modifiers);
}

void FrameOnEventChar(const EventHdr& hdr, const void* data) {
    const EventCharData evt = Payload<EventCharData>(hdr, data);
    const FrameMsgChar block = {(char16_t)evt.ch, evt.repeat, evt.modifiers};

    // A character registration takes the character, also when it lets a
    // repeat pass.
    FrameKeyNode* best = nullptr;
    for (FrameKeyNode* regNode = s_anyKeyList.Head(); regNode; regNode = s_anyKeyList.Next(regNode)) {
        ASSERT(regNode->key == (unsigned)-1);
        if (Prefer(best ? best->frame : nullptr, best ? best->flags : 0, regNode->frame, regNode->flags,
                   FRAME_KEY_ANY_CHAR))
            best = regNode;
    }
    if (best) {
        if (!evt.repeat || (best->flags & FRAME_KEY_REPEAT))
            IFrameSend(best->frame, FRAME_MSG_CHAR, &block, nullptr);
        return;
    }
    // Typed into the focus frame only when it got a key that is still down: a
    // character whose key went to a registration is not typed.
    if (IsEligible(s_focus) && s_focus->key.m_dispatchList.Head())
        IFrameSend(s_focus, FRAME_MSG_CHAR, &block, nullptr);
}

void FrameOnEventImeChar(const EventHdr& hdr, const void* data) {
    const EventCharData evt = Payload<EventCharData>(hdr, data);
    const FrameMsgChar block = {(char16_t)evt.ch, evt.repeat, evt.modifiers};
    SendToFocus(FRAME_MSG_CHAR, &block);
}

void FrameOnEventImeCandidateUpdate(const EventHdr& hdr, const void* data) {
    SendCandidates(FRAME_MSG_IME_CANDIDATE_UPDATE, hdr, data);
}

void FrameOnEventImeCandidateOpen(const EventHdr& hdr, const void* data) {
    SendCandidates(FRAME_MSG_IME_CANDIDATE_OPEN, hdr, data);
}

void FrameOnEventImeCandidateClose(const EventHdr&, const void*) {
    SendToFocus(FRAME_MSG_IME_CANDIDATE_CLOSE, nullptr);
}

void FrameOnEventImeReading(const EventHdr& hdr, const void* data) {
    constexpr uint32_t HEAD = 4 * sizeof(uint32_t);
    if (!BlockFits(hdr, data, HEAD) || !BlockFits(hdr, data, (uint64_t)HEAD + Words(data)[3]))
        return;
    const uint32_t* const w = Words(data);
    if (!w[1]) {
        SendToFocus(FRAME_MSG_IME_READING_CLOSE, nullptr);
        return;
    }
    const FrameMsgImeReading block = {w[0], w[1], w[2], w[3], static_cast<const uint8_t*>(data) + HEAD};
    SendToFocus(FRAME_MSG_IME_READING, &block);
}

void FrameOnEventImeReadingClose(const EventHdr&, const void*) {
    SendToFocus(FRAME_MSG_IME_READING_CLOSE, nullptr);
}

void FrameOnEventImeSelection(const EventHdr& hdr, const void* data) {
    const FrameMsgImeSelection block = Payload<FrameMsgImeSelection>(hdr, data);
    SendToFocus(FRAME_MSG_IME_SELECTION, &block);
}

// The event: start, end, caret, composing, block caret, clause count, text
// bytes, clause bytes, their sum; then the text and the clauses.
void FrameOnEventImeComposition(const EventHdr& hdr, const void* data) {
    constexpr uint32_t HEAD = 9 * sizeof(uint32_t);
    constexpr uint32_t CLAUSE_BYTES = 3 * sizeof(uint32_t);
    if (!BlockFits(hdr, data, HEAD))
        return;
    const uint32_t* const w = Words(data);
    const uint32_t textBytes = w[6];
    const uint32_t clauseBytes = w[7];
    if (!BlockFits(hdr, data, (uint64_t)HEAD + textBytes + clauseBytes))
        return;
    // The receiver reads whole clauses: only those the block holds.
    const uint32_t clauseCount = std::min(w[5], clauseBytes / CLAUSE_BYTES);
    const uint8_t* const text = static_cast<const uint8_t*>(data) + HEAD;
    const FrameMsgImeComposition block = {
        w[0],
        w[1],
        w[2],
        w[3],
        w[4],
        reinterpret_cast<const char16_t*>(text),
        textBytes / (uint32_t)sizeof(char16_t),
        clauseCount ? text + textBytes : nullptr,
        clauseCount,
    };
    SendToFocus(FRAME_MSG_IME_COMPOSITION, &block);
}

// ---------------------------------------------------------------------------
// Public operations.

void FrameSetFocus(FrameId frameId) {
    FrameKeySetFocus(frameId ? IFrameGet(frameId) : nullptr);
}

FrameId FrameGetFocus() {
    const FrameRecord* const focus = FrameKeyGetFocusRecord();
    return focus ? focus->msg.m_id : 0;
}

void FrameRegisterKey(FrameId frameId, uint32_t key, uint32_t flags) {
    ASSERT(frameId);
    FrameKeyRegister(IFrameGet(frameId), key, flags);
}

void FrameUnregisterKey(FrameId frameId, uint32_t key, uint32_t flags) {
    ASSERT(frameId);
    FrameKeyUnregister(IFrameGet(frameId), key, flags);
}

void FrameRegisterAnyKey(FrameId frameId, uint32_t flags) {
    ASSERT(frameId);
    FrameKeyRegisterAny(IFrameGet(frameId), flags);
}

void FrameUnregisterAnyKey(FrameId frameId) {
    ASSERT(frameId);
    IFrameKeyUnregisterAny(IFrameGet(frameId));
}

void FrameUnregisterAllKeys(FrameId frameId) {
    ASSERT(frameId);
    FrameKeyFreeRegistrations(IFrameGet(frameId));
}

void FrameSetKeyRemapTable(uint32_t count, const uint32_t table[]) {
    FrameKeySetRemapTable(count, table);
    IFrameBroadcast(FRAME_MSG_KEY_MAP_CHANGED, nullptr, nullptr);
}

void FrameGetKeyRemapTable(uint32_t count, uint32_t table[]) {
    ASSERT(count == arrsize(s_remapTable));
    memcpy(table, s_remapTable, sizeof(s_remapTable));
}

bool FrameEnumKeyRemap(uint32_t key, uint32_t* enumIndex, uint32_t* osKey) {
    ASSERT(enumIndex);
    ASSERT(osKey);
    return FrameKeyEnumRemap(key, enumIndex, osKey);
}

bool FrameIsKeyDown(uint32_t key) {
    return EventIsKeyDown(key);
}

bool FrameIsKeyToggled(uint32_t key) {
    return EventIsKeyToggled(key);
}
