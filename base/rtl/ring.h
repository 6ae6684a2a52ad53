// CRing: objects that keep each other company in a ring with one owner.
//
// Each member links to its neighbours and carries the ring's owner; a group
// of resources that must live and die together (the graphics driver's) is a
// ring. A new member is a ring of its own; a destroyed member leaves its ring.
// Not thread-safe: whoever shares a ring between threads locks around it.
#pragma once

class CRing {
public:
    CRing() = default;
    CRing(const CRing&) = delete;
    CRing& operator=(const CRing&) = delete;
    ~CRing() { Leave(); }

    // Leaves the current ring and joins member's, right after member, taking
    // that ring's owner.
    void Join(CRing* member);
    // Leaves the ring: a ring of one without owner. The rest stays a ring.
    void Leave();
    // Makes every member of this ring a ring of its own without owner.
    void Dissolve();
    // Stores owner in every member.
    void SetOwner(void* owner);

    CRing* Next() const { return m_next; }
    CRing* Prev() const { return m_prev; }
    void* Owner() const { return m_owner; }

private:
    CRing* m_prev = this;
    CRing* m_next = this;
    void* m_owner = nullptr;
};
