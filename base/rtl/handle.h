// Handles: opaque, typed, reference-counted names of shared objects.
//
// Modules hand their callers handles instead of object pointers. A handle is
// the address of a record in one process-wide table; the record names the
// object, a type name ("HFile") and a four-character access key that every
// lookup compares, so a stale or mistyped handle is caught at its first use.
// Each handle holds one reference on its object; closing the last handle
// destroys the object. Misuse of any kind is a fatal assertion.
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

struct HandleRec;
using HHandle = HandleRec*;

// A handle type of an owner's own, distinct from every other handle type.
#define HANDLE_DECLARE(name)                                                                                 \
    struct name##Rec;                                                                                        \
    using name = name##Rec*

// Called with the record when a handle closes (its object already released),
// and with the old and the new record when one is duplicated.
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

// The handle's object; null for a null handle. A closed handle, or an access
// key that differs from a non-zero key of the handle, is fatal.
CRefObject* HandleGet(HHandle handle, uint32_t accessKey);

// Releases the handle's reference and its record; the object is destroyed
// when this was its last reference.
void HandleClose(HHandle handle);
void HandleCloseSafe(HHandle handle); // null is ignored

// A second handle on the same object with the same type name, key and
// callbacks; the duplicate callback, if any, then sees both records.
HHandle HandleDuplicate(HHandle handle);
