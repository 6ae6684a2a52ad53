// Intrusive doubly linked lists: TList and the TLink that nodes embed.
//
// A node carries one TLink per list it can sit in, so linking and unlinking
// never allocate. The list finds a node's link at its link offset, set once
// while the list is empty:
//
//     struct CItem { int value; TLink m_link; };
//     LIST_DECLARE(CItem, m_link) items;          // typed, offset from offsetof
//     TList<CItem> other(offsetof(CItem, m_link)); // the same, spelled out
//
// LIST_DECLARE needs a standard-layout node; for other nodes the owner sets
// the offset in its constructor with SetLinkOffset.
//
// The links form a ring closed by the list's terminator link. A link's next
// word holds the next node's address, or, with bit 0 set, the terminator's
// address minus the link offset: the end of the list needs no separate test
// and an unlinked link still looks like a ring of one.
//
// Moving a linked TLink (a node moved element by element inside a TArray)
// puts the new link in the old one's place; copying one gives an unlinked
// link. Moving a TList moves all its nodes to the new list. Destroying a link
// unlinks it; destroying a list unlinks its nodes, it never frees them.
// Not thread-safe: whoever shares a list between threads locks around it.
#pragma once

#include <cstddef>
#include <cstdint>

// The link offset of a list that has none yet.
constexpr uintptr_t LINK_OFFSET_UNINIT = UINTPTR_MAX / 0xFF * 0xDD;

enum : uint32_t {
    LIST_LINK_AFTER = 1,
    LIST_LINK_BEFORE = 2,
};

class TLink {
public:
    TLink();
    TLink(const TLink& other);
    TLink(TLink&& other) noexcept;
    TLink& operator=(const TLink&) { return *this; } // membership is not a value
    TLink& operator=(TLink&& other) noexcept;
    ~TLink() { Unlink(); }

    bool IsLinked() const { return m_prevLink != this; }
    void Unlink();

    // The next node, null at the end of the list or when unlinked.
    void* Next() const { return TermCheck(m_next) ? nullptr : (void*)m_next; }
    TLink* PrevLink() const { return m_prevLink; }
    TLink* NextLink(uintptr_t linkOffset) const { return (TLink*)((m_next & ~(uintptr_t)1) + linkOffset); }

    // The offset of this link inside its node, read back from the ring.
    uintptr_t CalcLinkOffset() const { return (uintptr_t)this - (m_prevLink->m_next & ~(uintptr_t)1); }

    // Links node (whose link lies at linkOffset) right after this link.
    void LinkNodeAfter(void* node, uintptr_t linkOffset);

    static bool TermCheck(uintptr_t ptr) { return ptr & 1; }
    static uintptr_t TermMark(uintptr_t ptr);

private:
    friend class CListBase;
    void InitUnlinked();
    void TakePlace(TLink* other);

    TLink* m_prevLink;
    uintptr_t m_next;
};

// The list without its node type; TList<T> adds the types. Code that holds
// nodes of several types through one runtime offset uses it directly.
class CListBase {
public:
    CListBase();
    explicit CListBase(uintptr_t linkOffset);
    CListBase(CListBase&& other) noexcept;
    CListBase& operator=(CListBase&& other) noexcept;
    CListBase(const CListBase&) = delete;
    CListBase& operator=(const CListBase&) = delete;
    ~CListBase() { UnlinkAll(); }

    void SetLinkOffset(uintptr_t linkOffset);
    uintptr_t LinkOffset() const { return m_linkOffset; }
    TLink* LinkOf(const void* node) const { return (TLink*)((uintptr_t)node + m_linkOffset); }

    void* Head() const { return m_terminator.Next(); }
    void* Tail() const;
    void* Next(const void* node) const { return LinkOf(node)->Next(); }
    void* Prev(const void* node) const;

    // Unlinks node from wherever it is, then places it after or before
    // existingNode; a null existingNode means the head for LIST_LINK_AFTER and
    // the tail for LIST_LINK_BEFORE.
    void Link(void* node, uint32_t linkType = LIST_LINK_BEFORE, void* existingNode = nullptr);

    // Moves the nodes strictly between afterNode and beforeNode of list (null:
    // from its head, to its tail) here, in order, placed as Link places one.
    void Splice(CListBase* list, void* afterNode = nullptr, void* beforeNode = nullptr,
                uint32_t linkType = LIST_LINK_BEFORE, void* existingNode = nullptr);

    void Unlink(void* node);
    void UnlinkAll();

private:
    void ResetTerminator();

    uintptr_t m_linkOffset;
    TLink m_terminator;
};

template <class T>
class TList : public CListBase {
public:
    TList() = default;
    explicit TList(uintptr_t linkOffset) : CListBase(linkOffset) {}

    T* Head() const { return static_cast<T*>(CListBase::Head()); }
    T* Tail() const { return static_cast<T*>(CListBase::Tail()); }
    T* Next(const T* node) const { return static_cast<T*>(CListBase::Next(node)); }
    T* Prev(const T* node) const { return static_cast<T*>(CListBase::Prev(node)); }

    void Link(T* node, uint32_t linkType = LIST_LINK_BEFORE, T* existingNode = nullptr) {
        CListBase::Link(node, linkType, existingNode);
    }
    void Splice(TList* list, T* afterNode = nullptr, T* beforeNode = nullptr,
                uint32_t linkType = LIST_LINK_BEFORE, T* existingNode = nullptr) {
        CListBase::Splice(list, afterNode, beforeNode, linkType, existingNode);
    }
    void Unlink(T* node) { CListBase::Unlink(node); }

    // Unlinks and deletes every node.
    void DeleteAll() {
        while (T* node = Head()) {
            Unlink(node);
            delete node;
        }
    }
};

// A TList whose offset is fixed by its type.
template <class T, uintptr_t LinkOffset>
class TListDecl : public TList<T> {
public:
    TListDecl() : TList<T>(LinkOffset) {}
};

#define LIST_DECLARE(T, link) TListDecl<T, offsetof(T, link)>
