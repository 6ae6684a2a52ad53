// The client's shared driving: the notice queue and the service registry.
#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcserviceint.h"

#include "base/rtl/core/array.h"
#include "base/os/core/err.h"

#include <cstring>

namespace {

// Queues notices from the services and hands them to one notice procedure, and drives the
// registered services. GcUpdate first runs each service's update in registration order and then
// delivers what has been queued, so notices posted by an update go out in the same call.
constexpr uint32_t GC_SERVICES_MAX = 4;

struct GcQueuedNotice {
    uint32_t netEvent;
    uint32_t kind;
    uint32_t value;
    uint32_t bytes;
    uint8_t* data;
};

GcService s_services[GC_SERVICES_MAX];
uint32_t s_serviceCount;
GcNoticeProc s_noticeProc;
void* s_noticeParam;
TArray<GcQueuedNotice> s_notices;
bool s_delivering;

} // namespace

void IGcRegisterService(const GcService& service) {
    ASSERT(s_serviceCount < GC_SERVICES_MAX);
    s_services[s_serviceCount++] = service;
}

void IGcPostNotice(uint32_t netEvent, uint32_t kind, uint32_t value, const void* data, uint32_t bytes) {
    ASSERT(data || !bytes);
    ASSERT(bytes <= GC_NOTICE_MAX_BYTES);
    // The queue owns a copy of the data, so the caller's buffer may be reused at once;
    // IGcDeliverNotices frees it.
    GcQueuedNotice notice{netEvent, kind, value, bytes, nullptr};
    if (bytes) {
        notice.data = new uint8_t[bytes];
        memcpy(notice.data, data, bytes);
    }
    s_notices.Add(notice);
}

void IGcDeliverNotices() {
    // A notice procedure that runs GcUpdate must not deliver out of order.
    if (s_delivering)
        return;
    s_delivering = true;
    // Count is read again each round, so notices posted by the procedure are delivered in this
    // pass too. The entry is copied out because such an Add may move the array.
    for (uint32_t i = 0; i < s_notices.Count(); ++i) {
        const GcQueuedNotice notice = s_notices[i];
        if (s_noticeProc)
            s_noticeProc(notice.netEvent, notice.kind, notice.value, notice.data, notice.bytes,
                         s_noticeParam);
        delete[] notice.data;
    }
    s_notices.SetCount(0);
    s_delivering = false;
}

void GcSetNoticeProc(GcNoticeProc proc, void* param) {
    s_noticeProc = proc;
    s_noticeParam = param;
}

void GcUpdate() {
    for (uint32_t i = 0; i < s_serviceCount; ++i)
        s_services[i].update();
    IGcDeliverNotices();
}

void GcLogout() {
    // Runs in reverse order of registration: with three services, i takes 2, 1, 0.
    for (uint32_t i = s_serviceCount; i-- > 0;)
        if (s_services[i].logout) // a service may keep nothing of a login
            s_services[i].logout();
}

void GcCancelTransactions(uint32_t kind) {
    for (uint32_t i = 0; i < s_serviceCount; ++i)
        s_services[i].cancel(kind);
}
