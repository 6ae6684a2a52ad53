#include "base/rtl/core/list.h"

#include "base/os/core/err.h"

// ---------------------------------------------------------------------------
// TLink

TLink::TLink() {
    // Bit 0 of a node address tags the terminator, so links sit on 4 bytes.
    ASSERT(!((uintptr_t)this & 3));
    InitUnlinked();
}

TLink::TLink(const TLink&) : TLink() {}

TLink::TLink(TLink&& other) noexcept : TLink() {
    TakePlace(&other);
}

TLink& TLink::operator=(TLink&& other) noexcept {
    if (this != &other) {
        Unlink();
        TakePlace(&other);
    }
    return *this;
}

uintptr_t TLink::TermMark(uintptr_t ptr) {
    ASSERT(!TermCheck(ptr));
    return ptr + 1;
}

void TLink::InitUnlinked() {
    m_prevLink = this;
    m_next = TermMark((uintptr_t)this);
}

void TLink::TakePlace(TLink* other) {
    if (!other->IsLinked())
        return;
    const uintptr_t offset = other->CalcLinkOffset();
    TLink* const prev = other->m_prevLink;
    TLink* const next = other->NextLink(offset);
    // A tagged pointer to other means other is a list's terminator.
    const uintptr_t tag = prev->m_next & 1;
    m_prevLink = prev;
    m_next = other->m_next;
    prev->m_next = ((uintptr_t)this - offset) | tag;
    next->m_prevLink = this;
    other->InitUnlinked();
}

void TLink::Unlink() {
    if (!IsLinked())
        return;
    NextLink(CalcLinkOffset())->m_prevLink = m_prevLink;
    m_prevLink->m_next = m_next;
    InitUnlinked();
}

void TLink::LinkNodeAfter(void* node, uintptr_t linkOffset) {
    TLink* const link = (TLink*)((uintptr_t)node + linkOffset);
    link->Unlink();
    // A neighbour that another list's offset put here would corrupt both.
    ASSERT(linkOffset == CalcLinkOffset());
    TLink* const next = NextLink(linkOffset);
    link->m_prevLink = this;
    link->m_next = m_next;
    next->m_prevLink = link;
    m_next = (uintptr_t)node;
}

// ---------------------------------------------------------------------------
// CListBase

CListBase::CListBase() : m_linkOffset(LINK_OFFSET_UNINIT) {
    ResetTerminator();
}

CListBase::CListBase(uintptr_t linkOffset) : m_linkOffset(linkOffset) {
    ResetTerminator();
}

CListBase::CListBase(CListBase&& other) noexcept : m_linkOffset(other.m_linkOffset) {
    ResetTerminator();
    if (other.Head()) {
        m_terminator.TakePlace(&other.m_terminator);
        other.ResetTerminator();
    }
}

CListBase& CListBase::operator=(CListBase&& other) noexcept {
    if (this == &other)
        return *this;
    UnlinkAll();
    m_linkOffset = other.m_linkOffset;
    ResetTerminator();
    if (other.Head()) {
        m_terminator.TakePlace(&other.m_terminator);
        other.ResetTerminator();
    }
    return *this;
}

void CListBase::ResetTerminator() {
    // An empty ring: the terminator's next names the terminator itself.
    const uintptr_t offset = (m_linkOffset == LINK_OFFSET_UNINIT) ? 0 : m_linkOffset;
    m_terminator.m_prevLink = &m_terminator;
    m_terminator.m_next = TLink::TermMark((uintptr_t)&m_terminator - offset);
}

void CListBase::SetLinkOffset(uintptr_t linkOffset) {
    ASSERT(!Head());
    m_linkOffset = linkOffset;
    ResetTerminator();
}

void* CListBase::Tail() const {
    const TLink* const last = m_terminator.m_prevLink;
    return last == &m_terminator ? nullptr : (void*)((uintptr_t)last - m_linkOffset);
}

void* CListBase::Prev(const void* node) const {
    const TLink* const link = LinkOf(node);
    const TLink* const prev = link->m_prevLink;
    if (prev == &m_terminator || prev == link)
        return nullptr;
    return (void*)((uintptr_t)prev - m_linkOffset);
}

void CListBase::Link(void* node, uint32_t linkType, void* existingNode) {
    ASSERT(node);
    ASSERT(node != existingNode);
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    ASSERT((linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE));
    // Unlinked first: the node may be existingNode's neighbour.
    LinkOf(node)->Unlink();
    TLink* const existingLink = existingNode ? LinkOf(existingNode) : &m_terminator;
    TLink* const prevLink = (linkType == LIST_LINK_AFTER) ? existingLink : existingLink->m_prevLink;
    prevLink->LinkNodeAfter(node, m_linkOffset);
}

void CListBase::Splice(CListBase* list, void* afterNode, void* beforeNode, uint32_t linkType,
                       void* existingNode) {
    ASSERT(list);
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    ASSERT(m_linkOffset == list->m_linkOffset);
    TLink* const sourceTerminator = &list->m_terminator;
    ASSERT(sourceTerminator != &m_terminator);
    ASSERT((linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE));
    ASSERT(!afterNode || afterNode != beforeNode);

    TLink* const afterLink = afterNode ? LinkOf(afterNode) : sourceTerminator;
    TLink* const beforeLink = beforeNode ? LinkOf(beforeNode) : sourceTerminator;
    TLink* const firstLink = afterLink->NextLink(m_linkOffset);
    // An empty source, or bounds that are neighbours: nothing to move.
    if (firstLink == beforeLink)
        return;
    // Bounds in the wrong order would carry the source's terminator along:
    // the run must start at a node (afterNode is not the tail) and end at one,
    // as seen from the link before the run's last (beforeNode is not the head).
    void* const firstNode = afterLink->Next();
    ASSERT(firstNode);
    TLink* const lastLink = beforeLink->m_prevLink;
    void* const lastNextNode = lastLink->m_prevLink->Next();
    ASSERT(lastNextNode);

    TLink* const existingLink = existingNode ? LinkOf(existingNode) : &m_terminator;
    TLink* const prevLink = (linkType == LIST_LINK_AFTER) ? existingLink : existingLink->m_prevLink;
    TLink* const nextLink = prevLink->NextLink(m_linkOffset);

    // Close the gap in the source, then open one here.
    afterLink->m_next = lastLink->m_next;
    beforeLink->m_prevLink = afterLink;
    firstLink->m_prevLink = prevLink;
    lastLink->m_next = prevLink->m_next;
    nextLink->m_prevLink = lastLink;
    prevLink->m_next = (uintptr_t)firstNode;
}

void CListBase::Unlink(void* node) {
    ASSERT(node);
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    LinkOf(node)->Unlink();
}

void CListBase::UnlinkAll() {
    while (m_terminator.m_prevLink != &m_terminator)
        m_terminator.m_prevLink->Unlink();
}
