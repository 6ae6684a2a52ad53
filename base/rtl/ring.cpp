/*
 * Splices members into and out of a circular doubly linked list; a lone member links to itself, so
 * no step has to handle a null neighbour.
 */
#include "base/rtl/ring.h"

#include "base/os/core/err.h"

void CRing::Join(CRing* member) {
    ASSERT(member);
    if (member == this)
        return;
    Leave();
    m_prev = member;
    m_next = member->m_next;
    m_next->m_prev = this;
    member->m_next = this;
    m_owner = member->m_owner;
}

void CRing::Leave() {
    m_prev->m_next = m_next;
    m_next->m_prev = m_prev;
    m_prev = this;
    m_next = this;
    m_owner = nullptr;
}

void CRing::Dissolve() {
    CRing* member = this;
    do {
        // Read before the member's links are reset, else the walk would stop after its first
        // member.
        CRing* const next = member->m_next;
        member->m_prev = member;
        member->m_next = member;
        member->m_owner = nullptr;
        member = next;
    } while (member != this);
}

void CRing::SetOwner(void* owner) {
    CRing* member = this;
    do {
        member->m_owner = owner;
        member = member->m_next;
    } while (member != this);
}
