// TIdMgr: a registry that names objects by small integer ids.
//
// Id 0 is never handed out. An unregistered id stays reserved until the next
// Flush, so a stale id cannot reach a newer object registered in between;
// until then Get answers null for it, as it does for id 0. The registry holds
// pointers only: it never owns, creates or destroys its objects.
// Not thread-safe: whoever shares a registry between threads locks around it.
#pragma once

#include "base/rtl/core/array.h"

template <class T>
class TIdMgr {
public:
    TIdMgr() { m_refArray.Add(nullptr); }

    uint32_t Register(T* object);
    // The object is being destroyed: its id is released at the next Flush.
    void Unregister(uint32_t index);
    T* Get(uint32_t index) const;
    // The same question without assertions: null for an id out of range,
    // free, or released and not yet flushed.
    T* Find(uint32_t index) const;
    // Makes the ids released since the last flush free for reuse.
    void Flush();

    // The number of slots, id 0 included: every id lies below it.
    uint32_t SlotCount() const { return m_refArray.Count(); }

private:
    // The mark of a slot whose object is being destroyed.
    static T* Released() { return reinterpret_cast<T*>(~(uintptr_t)0); }

    TArray<T*> m_refArray;
    TArray<uint32_t> m_freeIds;
    TArray<uint32_t> m_releasedIds;
};

template <class T>
uint32_t TIdMgr<T>::Register(T* object) {
    ASSERT(object);
    if (!m_freeIds.Count())
        return m_refArray.Add(object);
    const uint32_t index = m_freeIds.Pop();
    m_refArray[index] = object;
    return index;
}

template <class T>
void TIdMgr<T>::Unregister(uint32_t index) {
    ASSERT(index < m_refArray.Count());
    // A second release of one id would later hand it to two objects.
    ASSERT(index && m_refArray[index] && m_refArray[index] != Released());
    m_refArray[index] = Released();
    m_releasedIds.Add(index);
}

template <class T>
T* TIdMgr<T>::Get(uint32_t index) const {
    ASSERT(index < m_refArray.Count());
    ASSERT(!index || m_refArray[index]);
    T* const object = m_refArray[index];
    // An object being destroyed is no longer handed out.
    return object == Released() ? nullptr : object;
}

template <class T>
T* TIdMgr<T>::Find(uint32_t index) const {
    if (index >= m_refArray.Count())
        return nullptr;
    T* const object = m_refArray[index];
    return object == Released() ? nullptr : object;
}

template <class T>
void TIdMgr<T>::Flush() {
    for (const uint32_t index : m_releasedIds) {
        ASSERT(index < m_refArray.Count());
        ASSERT(m_refArray[index]);
        m_refArray[index] = nullptr;
        m_freeIds.Add(index);
    }
    m_releasedIds.Clear();
}
