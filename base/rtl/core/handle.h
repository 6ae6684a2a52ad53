// Handles: opaque, typed, reference-counted names of shared objects.
//
// Modules hand their callers handles instead of object pointers. A handle is
// a value, never an address: the number of a record in one process-wide table
// and the generation the record had when the handle was made. The record
// names the object, a type name ("HFile") and a four-character access key
// that every lookup compares. A record's generation moves on when its handle
// closes, so a stale copy of a handle never reaches the object that took the
// record over: it resolves to nothing (and the first such lookup is logged).
// Each handle holds one reference on its object; closing the last handle
// destroys the object. Other misuse (a wrong key, closing a handle twice) is
// a fatal assertion.
//
// Borrowing. HandleGet lends the object without a reference of its own: the
// pointer stays valid only while the handle it came from stays open. A thread
// that uses a borrowed object must itself hold the handle (or a duplicate of
// it) for that time, so that no other thread can close it underneath; a
// handle shared between threads is shared by duplicating it. A thread that
// cannot promise this (it resolves a handle that another thread may close at
// any moment) takes a reference instead, with HandleAcquire, and drops it with
// HandleRelease. Debug builds assert the rule where a lookup sees it broken:
// a handle that closes while HandleGet resolves it.
//
// Owners wrap these calls in typed creators and lookups with their own key:
//
//     HANDLE_DECLARE(HProfile);
//     HProfile ProfileCreate () {
//         return (HProfile)HandleCreate(new CProfile, "HProfile", PROFILE_KEY, nullptr, nullptr);
//     }
//     CProfile* IProfileGet (HProfile profile) {
//         return static_cast<CProfile*>(HandleGet((HHandle)profile, PROFILE_KEY));
//     }
//
// Any thread may create, look up, duplicate and close handles.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The base of every object a handle holds. Deleted through its virtual
// destructor when the last reference goes.
class CRefObject {
public:
    CRefObject() = default;
    // An object made with references its maker holds already: nobody else
    // sees it yet, so they need no atomic step.
    explicit CRefObject(uint32_t refCount) : m_refCount(refCount) {}
    CRefObject(const CRefObject&) = delete;
    CRefObject& operator=(const CRefObject&) = delete;
    virtual ~CRefObject();

    uint32_t RefCount() const { return m_refCount.load(std::memory_order_relaxed); }
    void IncRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // Returns the count before the decrement and never deletes: the caller
    // that takes the count from 1 to 0 deletes the object.
    uint32_t DecRef() { return m_refCount.fetch_sub(1, std::memory_order_acq_rel); }
    // Drops one reference unless it is the last; false, with nothing
    // changed, when it is, so that the caller can drop it under its lock.
    bool DecRefIfShared() {
        uint32_t count = m_refCount.load(std::memory_order_relaxed);
        while (count > 1) {
            if (m_refCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel))
                return true;
        }
        return false;
    }

private:
    std::atomic<uint32_t> m_refCount{0};
};

// Opaque: a handle's bits are its value (see HandleCreate), never an address
// to follow.
struct HandleRec;
using HHandle = HandleRec*;

// A handle type of an owner's own, distinct from every other handle type.
#define HANDLE_DECLARE(name)                                                                                 \
    struct name##Rec;                                                                                        \
    using name = name##Rec*

// Called with the handle when it closes (its object already released), and
// with the old and the new handle when one is duplicated.
using HandleCloseProc = void (*)(HHandle handle);
using HandleDuplicateProc = void (*)(HHandle oldHandle, HHandle newHandle);

// An access key from its four-character code, the first character in the
// highest byte: "file" is 0x66696C65, "cmd" is 0x00636D64. Key 0 disables the
// lookup's check.
template <size_t N>
consteval uint32_t HandleMakeKey(const char (&code)[N]) {
    static_assert(N >= 2 && N <= 5, "an access key has one to four characters");
    uint32_t key = 0;
    for (size_t i = 0; i + 1 < N; ++i)
        key = (key << 8) | (uint8_t)code[i];
    return key;
}

// A new handle on object (non-null), adding one reference to it. typeName
// must outlive the handle.
HHandle HandleCreate(CRefObject* object, const char typeName[], uint32_t accessKey,
                     HandleCloseProc closeCallback, HandleDuplicateProc duplicateCallback);

// The handle's object, borrowed (see above); null for a null or a stale
// handle. An access key that differs from a non-zero key of the handle is
// fatal.
CRefObject* HandleGet(HHandle handle, uint32_t accessKey);

// The handle's object with one more reference, which the caller drops with
// HandleRelease; null for a null or a stale handle. Safe against a close of
// the handle on another thread at the same moment: the object then either
// comes with its reference or not at all.
CRefObject* HandleAcquire(HHandle handle, uint32_t accessKey);
// Drops a reference HandleAcquire took; the last one destroys the object.
void HandleRelease(CRefObject* object);

// Releases the handle's reference and its record; the object is destroyed
// when this was its last reference. A stale handle is fatal.
void HandleClose(HHandle handle);
void HandleCloseSafe(HHandle handle); // null is ignored

// A second handle on the same object with the same type name, key and
// callbacks; the duplicate callback, if any, then sees both handles. A stale
// handle is fatal.
HHandle HandleDuplicate(HHandle handle);
