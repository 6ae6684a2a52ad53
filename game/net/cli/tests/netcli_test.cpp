// The notice procedure over a real interactive context: what the client
// library posts reaches the context's handlers whole, the largest notice
// included.

#include <gtest/gtest.h>

#include "game/net/cli/netcli.h"

#include "engine/event/evtapi.h"
#include "net/gamelib/gcapi.h"

#include "base/os/exe/exeapi.h"
#include "tests/support/testlog.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Steps after which the context quits whatever it saw: a lost notice fails
// the test instead of hanging it.
constexpr uint32_t STEP_LIMIT = 200;

struct Posted {
    uint32_t id;
    uint32_t source;
    std::vector<uint8_t> record;
};

std::vector<Posted> s_posted;
std::vector<uint8_t> s_payload;
uint32_t s_steps;

void IOnPosted(const EventHdr& hdr, const void* data) {
    EventPostedData posted;
    ASSERT_GE(hdr.bytes, sizeof(posted));
    memcpy(&posted, data, sizeof(posted));
    ASSERT_EQ(hdr.bytes, sizeof(posted) + posted.bytes);
    const uint8_t* const record = static_cast<const uint8_t*>(data) + sizeof(posted);
    s_posted.push_back({posted.id, posted.source, {record, record + posted.bytes}});
    EventPostQuit();
}

void IOnStepBegin(const EventHdr&, const void*) {
    if (++s_steps == STEP_LIMIT)
        EventPostQuit();
}

// Posts what the store posts when its catalogue comes, and one byte more.
void IInit(const EventHdr&, const void*) {
    EventRegister(EVENT_POSTED, IOnPosted, 0);
    EventRegister(EVENT_STEP_BEGIN, IOnStepBegin, 0);
    CEventContext* const context = EventContextGetActive();
    NetCliPostNotice(GC_NET_EVENT_STORE_CATALOG, GC_KIND_STORE, 0, s_payload.data(), GC_NOTICE_MAX_BYTES + 1,
                     context);
    NetCliPostNotice(GC_NET_EVENT_STORE_CATALOG, GC_KIND_STORE, 0, s_payload.data(),
                     sizeof(GcStoreCatalogResult), context);
}

} // namespace

TEST(NetCli, ACatalogueSizedNoticeReachesItsHandlerWhole) {
    s_payload.resize(GC_NOTICE_MAX_BYTES + 1);
    for (size_t i = 0; i < s_payload.size(); ++i)
        s_payload[i] = (uint8_t)(i * 7 + 1);
    CTestLogCapture log;
    EventContextCreateInteractive(IInit, 0, nullptr, nullptr);
    ExeRun();
    ExeTeardown();

    ASSERT_EQ(1u, s_posted.size()) << log.Text();
    const Posted& posted = s_posted[0];
    EXPECT_EQ(GC_NET_EVENT_STORE_CATALOG, posted.id);
    EXPECT_EQ(GC_KIND_STORE, posted.source);
    ASSERT_EQ(12 + sizeof(GcStoreCatalogResult), posted.record.size());
    const uint32_t header[3] = {GC_NET_EVENT_STORE_CATALOG, GC_KIND_STORE, 0};
    EXPECT_EQ(0, memcmp(posted.record.data(), header, sizeof(header)));
    EXPECT_EQ(0, memcmp(posted.record.data() + 12, s_payload.data(), sizeof(GcStoreCatalogResult)));
    // Only a notice beyond every record the library makes is dropped.
    const std::string dropped =
        "NetCli: notice 56 of " + std::to_string(GC_NOTICE_MAX_BYTES + 1) + " bytes dropped";
    EXPECT_EQ(1u, log.CountLines(dropped)) << log.Text();
}
