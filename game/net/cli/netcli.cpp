// Connections driven from the interactive context's steps.
#include "game/net/cli/netcli.h"

#include "engine/event/evtapi.h"
#include "net/gamelib/gcapi.h"

#include "base/crypt/cptapi.h"
#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <cstring>

namespace {

constexpr uint32_t NETCLI_NOTICE_HEADER_BYTES = 3 * sizeof(uint32_t);
// The largest notice record: three header words and the largest payload.
constexpr uint32_t NETCLI_NOTICE_MAX_BYTES = NETCLI_NOTICE_HEADER_BYTES + GC_NOTICE_MAX_BYTES;
static_assert(NETCLI_NOTICE_MAX_BYTES <= EVENT_POST_MAX_BYTES, "every notice fits one posted event");

void OnStepBegin(const EventHdr&, const void*) {
    GcUpdate();
}

} // namespace

void NetCliPostNotice(uint32_t netEvent, uint32_t kind, uint32_t value, const void* data, uint32_t bytes,
                      void* context) {
    // Only a notice the client library never makes can be this large.
    if (bytes > GC_NOTICE_MAX_BYTES) {
        LogPrintA(1, "NetCli: notice %u of %u bytes dropped", netEvent, bytes);
        return;
    }
    uint8_t record[NETCLI_NOTICE_MAX_BYTES];
    const uint32_t header[3] = {netEvent, kind, value};
    static_assert(sizeof(header) == NETCLI_NOTICE_HEADER_BYTES);
    memcpy(record, header, sizeof(header));
    if (bytes)
        memcpy(record + sizeof(header), data, bytes);
    if (!EventPost(static_cast<CEventContext*>(context), kind, netEvent, record,
                   (uint32_t)sizeof(header) + bytes))
        LogPrintA(1, "NetCli: notice %u could not be posted", netEvent);
}

bool NetCliReadNotice(const EventHdr& hdr, const void* payload, NetCliNotice* notice) {
    ASSERT(notice);
    MemZero(notice, sizeof(*notice));
    if (hdr.id != EVENT_POSTED || hdr.bytes < sizeof(EventPostedData))
        return false;
    EventPostedData posted;
    memcpy(&posted, payload, sizeof(posted));
    if (posted.bytes != hdr.bytes - sizeof(posted) || posted.bytes < NETCLI_NOTICE_HEADER_BYTES)
        return false;
    const uint8_t* const record = static_cast<const uint8_t*>(payload) + sizeof(posted);
    uint32_t header[3];
    memcpy(header, record, sizeof(header));
    // The poster's id and source repeat the net event and the kind: a post
    // of anyone else is not taken for a notice.
    if (header[0] != posted.id || header[1] != posted.source)
        return false;
    notice->netEvent = header[0];
    notice->kind = header[1];
    notice->value = header[2];
    notice->bytes = posted.bytes - NETCLI_NOTICE_HEADER_BYTES;
    notice->data = notice->bytes ? record + NETCLI_NOTICE_HEADER_BYTES : nullptr;
    return true;
}

bool NetCliGetRecord(const NetCliNotice& notice, void* record, uint32_t recordBytes) {
    ASSERT(record);
    if (notice.bytes != recordBytes) {
        MemZero(record, recordBytes);
        return false;
    }
    memcpy(record, notice.data, recordBytes);
    return true;
}

void NetCliInitialize(const NetCliStart& start) {
    CEventContext* const context = EventContextGetActive();
    ASSERT(context);
    GcSetNoticeProc(NetCliPostNotice, context);
    // Before the frames' own step work, so that results reach them in the same step.
    EventRegister(EVENT_STEP_BEGIN, OnStepBegin, 2);
    if (start.authServer && *start.authServer) {
        if (GcSetAuthServerHost(start.authServer))
            LogPrint(1, u"NetCli: the authentication server is %s", start.authServer);
        else
            LogPrintA(2, "NetCli: the authentication server's name is too long: the default is used");
    }
    if (start.accountName && *start.accountName && start.password && *start.password)
        GcPortalLogin(start.accountName, start.password, nullptr);
    // The login encrypted its own copy; this one is not kept either.
    if (start.password)
        MemWipe(start.password, StrLen(start.password) * sizeof(char16_t));
}

void NetCliShutdown() {
    // What the logout ends is no one's business any more.
    GcSetNoticeProc(nullptr, nullptr);
    GcLogout();
    GcUpdate(); // drops the notices the logout queued
}
