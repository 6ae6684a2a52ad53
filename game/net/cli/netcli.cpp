// Connections driven from the interactive context's steps.
#include "game/net/cli/netcli.h"

#include "engine/event/evtapi.h"
#include "net/gamelib/gcapi.h"

#include "base/os/err.h"
#include "base/rtl/log.h"

#include <cstring>

namespace {

// The largest notice record: three header words and the largest payload.
constexpr uint32_t NETCLI_NOTICE_MAX_BYTES = 12 + 4096;

void OnStepBegin(const EventHdr&, const void*) {
    GcUpdate();
}

} // namespace

void NetCliPostNotice(uint32_t netEvent, uint32_t kind, uint32_t value, const void* data, uint32_t bytes,
                      void* context) {
    if (bytes > NETCLI_NOTICE_MAX_BYTES - 12) {
        LogPrintA(1, "NetCli: notice %u of %u bytes dropped", netEvent, bytes);
        return;
    }
    uint8_t record[NETCLI_NOTICE_MAX_BYTES];
    const uint32_t header[3] = {netEvent, kind, value};
    memcpy(record, header, sizeof(header));
    if (bytes)
        memcpy(record + sizeof(header), data, bytes);
    if (!EventPost(static_cast<CEventContext*>(context), kind, netEvent, record,
                   (uint32_t)sizeof(header) + bytes))
        LogPrintA(1, "NetCli: notice %u could not be posted", netEvent);
}

void NetCliInitialize() {
    CEventContext* const context = EventContextGetActive();
    ASSERT(context);
    GcSetNoticeProc(NetCliPostNotice, context);
    // Before the frames' own step work, so that results reach them in the same step.
    EventRegister(EVENT_STEP_BEGIN, OnStepBegin, 2);
}

void NetCliShutdown() {
    GcSetNoticeProc(nullptr, nullptr);
    GcLogout();
    GcUpdate(); // the logout's last bytes go out
}
