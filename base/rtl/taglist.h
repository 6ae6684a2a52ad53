// TTagList: a doubly linked list of values whose entries are recycled.
//
// Entries come from blocks of TAGLIST_BLOCK_ENTRIES and go back to a free
// list when erased, so adding and erasing rarely allocate. Erase returns the
// entry after the erased one, which lets a loop erase while it iterates:
//
//     for (auto it = list.begin(); it != list.end();)
//         it = Done(*it) ? list.Erase(it) : ++it;
//
// The blocks are freed when the list is destroyed, which requires it empty.
// Not thread-safe: whoever shares a list between threads locks around it.
#pragma once

#include "base/os/core/err.h"
#include "base/os/core/mem.h"

#include <cstddef>
#include <new>
#include <utility>

constexpr unsigned TAGLIST_BLOCK_ENTRIES = 16;

template <class T>
class TTagList {
    // The links come first and the value lives in raw storage, so a spare
    // entry is plain memory and only a live one holds a T.
    struct Entry {
        Entry* next;
        Entry* prev;
        alignas(T) unsigned char storage[sizeof(T)];
        T* Value() { return std::launder(reinterpret_cast<T*>(storage)); }
    };
    struct Block {
        Block* next;
        alignas(Entry) unsigned char entries[TAGLIST_BLOCK_ENTRIES * sizeof(Entry)];
    };

public:
    class Iterator {
    public:
        T& operator*() const { return *m_ptr->Value(); }
        T* operator->() const { return m_ptr->Value(); }
        Iterator& operator++() {
            m_ptr = m_ptr->next;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_ptr == other.m_ptr; }

    private:
        friend class TTagList;
        explicit Iterator(Entry* ptr) : m_ptr(ptr) {}
        Entry* m_ptr;
    };

    TTagList() = default;
    TTagList(const TTagList&) = delete;
    TTagList& operator=(const TTagList&) = delete;
    ~TTagList();

    // Adds at the tail.
    Iterator Add(const T& value) { return AddValue(value); }
    Iterator Add(T&& value) { return AddValue(std::move(value)); }
    Iterator Erase(Iterator iterator);
    void Clear();

    bool IsEmpty() const { return !m_head; }
    Iterator begin() const { return Iterator(m_head); }
    Iterator end() const { return Iterator(nullptr); }

private:
    template <class U>
    Iterator AddValue(U&& value);

    Entry* m_head = nullptr;
    Entry* m_tail = nullptr;
    Entry* m_free = nullptr;
    Block* m_blocks = nullptr;
};

template <class T>
TTagList<T>::~TTagList() {
    ASSERT(!m_head);
    while (Block* const block = m_blocks) {
        m_blocks = block->next;
        MemFree(block);
    }
}

template <class T>
template <class U>
typename TTagList<T>::Iterator TTagList<T>::AddValue(U&& value) {
    if (!m_free) {
        Block* const block = static_cast<Block*>(MEM_ALLOC(sizeof(Block)));
        block->next = m_blocks;
        m_blocks = block;
        Entry* const entries = reinterpret_cast<Entry*>(block->entries);
        for (unsigned i = TAGLIST_BLOCK_ENTRIES; i--;) {
            entries[i].next = m_free;
            m_free = &entries[i];
        }
    }
    Entry* const entry = m_free;
    m_free = entry->next;
    new (entry->storage) T(std::forward<U>(value));
    entry->next = nullptr;
    entry->prev = m_tail;
    if (m_tail)
        m_tail->next = entry;
    else
        m_head = entry;
    m_tail = entry;
    return Iterator(entry);
}

template <class T>
typename TTagList<T>::Iterator TTagList<T>::Erase(Iterator iterator) {
    ASSERT(iterator.m_ptr);
    Entry* const entry = iterator.m_ptr;
    Entry* const next = entry->next;
    if (entry->prev)
        entry->prev->next = next;
    else
        m_head = next;
    if (next)
        next->prev = entry->prev;
    else
        m_tail = entry->prev;
    entry->Value()->~T();
    entry->next = m_free;
    m_free = entry;
    return Iterator(next);
}

template <class T>
void TTagList<T>::Clear() {
    while (m_head)
        Erase(begin());
}
