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

// A posted event is read as a notice only when its sizes add up and its id
// and source repeat the notice's net event and kind; the record of a net
// event is taken only at its exact size.
TEST(NetCli, ANoticeIsReadOnlyWhenItsSizesAndHeaderAgree) {
    struct Case {
        const char* title;
        uint32_t hdrId;
        uint32_t postedId;
        uint32_t postedSource;
        int32_t sizeSlack; // the posted size against the bytes that follow
        uint32_t payloadBytes;
        bool read;
    };
    static const Case kCases[] = {
        {"a notice", EVENT_POSTED, GC_NET_EVENT_GAME_CLOSED, GC_KIND_GAME_CONNECT, 0, 4, true},
        {"without payload", EVENT_POSTED, GC_NET_EVENT_GAME_CLOSED, GC_KIND_GAME_CONNECT, 0, 0, true},
        {"another event", EVENT_CHAR, GC_NET_EVENT_GAME_CLOSED, GC_KIND_GAME_CONNECT, 0, 4, false},
        {"another poster's id", EVENT_POSTED, 99, GC_KIND_GAME_CONNECT, 0, 4, false},
        {"another poster's source", EVENT_POSTED, GC_NET_EVENT_GAME_CLOSED, 0, 0, 4, false},
        {"a posted size too large", EVENT_POSTED, GC_NET_EVENT_GAME_CLOSED, GC_KIND_GAME_CONNECT, 1, 4,
         false},
        {"a posted size too small", EVENT_POSTED, GC_NET_EVENT_GAME_CLOSED, GC_KIND_GAME_CONNECT, -1, 4,
         false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        const uint32_t header[3] = {GC_NET_EVENT_GAME_CLOSED, GC_KIND_GAME_CONNECT, 5};
        const uint32_t follows = sizeof(header) + c.payloadBytes;
        const EventPostedData posted = {c.postedId, c.postedSource,
                                        (uint32_t)((int32_t)follows + c.sizeSlack)};
        std::vector<uint8_t> record(sizeof(posted) + follows);
        memcpy(record.data(), &posted, sizeof(posted));
        memcpy(record.data() + sizeof(posted), header, sizeof(header));
        const GcGameClosed closed = {7};
        memcpy(record.data() + sizeof(posted) + sizeof(header), &closed, c.payloadBytes);
        uint32_t stop = 0;
        const EventHdr hdr = {0, c.hdrId, (uint32_t)record.size(), &stop, nullptr};
        NetCliNotice notice;
        ASSERT_EQ(c.read, NetCliReadNotice(hdr, record.data(), &notice));
        if (!c.read) {
            EXPECT_EQ(0u, notice.netEvent);
            continue;
        }
        EXPECT_EQ(GC_NET_EVENT_GAME_CLOSED, notice.netEvent);
        EXPECT_EQ(GC_KIND_GAME_CONNECT, notice.kind);
        EXPECT_EQ(5u, notice.value);
        EXPECT_EQ(c.payloadBytes, notice.bytes);
        GcGameClosed got = {99};
        EXPECT_EQ(c.payloadBytes == sizeof(got), NetCliGetRecord(notice, &got, sizeof(got)));
        EXPECT_EQ(c.payloadBytes == sizeof(got) ? 7u : 0u, got.reason);
        GcGameConnectResult tooLarge;
        EXPECT_FALSE(NetCliGetRecord(notice, &tooLarge, sizeof(tooLarge)));
    }
}
