// What the event system's tests share: a platform over the shared test
// clock (TestClock), which moves only when the test or a wait of the
// scheduler moves it, an input source fed from scripts, and a trace of
// delivered events.
#pragma once

#include <gtest/gtest.h>

#include "engine/event/evtapi.h"

#include "engine/event/evtint.h"

#include "tests/support/testclock.h"
#include "tests/support/testsupport.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// The platform's waits and idle procedures. Its clocks are TestClock's,
// which each test starts just below a wrap of the signed millisecond range,
// with every read of the counter taking a microsecond; time moves only
// through the clock and the sleeps (which move it as long as they were asked
// to, and the system's lateness more).
struct FakePlatform {
    uint64_t lateNs = 60000;        // how much later than asked a sleep ends
    std::vector<uint32_t> sleepsUs; // every sleep asked for
    std::vector<ExeIdleProc> idleProcs;
    int shutdowns = 0;
    bool stopRequestsOn = false;
    bool stopRequest = false;
};

constexpr uint32_t EVENT_TEST_START_MS = 0x7FFF0000;
constexpr uint64_t EVENT_TEST_START_NS = 1000000000;
constexpr uint64_t EVENT_TEST_READ_NS = 1000;
constexpr uint64_t EVENT_TEST_START_FILETIME = 0x01D9000000000000ull;

FakePlatform& Fake();

// Input records handed to the next pumps; a quit request ends the pump.
struct FakeInput {
    std::deque<OsInputMsg> records;
    bool quit = false;
    bool lockResult = true;
    int locks = 0;
    int unlocks = 0;
};

FakeInput& Input();

// One delivered event as a handler saw it.
struct TracedEvent {
    uint32_t id;
    uint32_t flags;
    std::vector<uint8_t> data;
};

// The 32-bit word (or float) at index of a traced payload.
uint32_t TracedWord(const TracedEvent& event, size_t index);
float TracedFloat(const TracedEvent& event, size_t index);

// Installs the fakes for the test and removes them afterwards.
class EventTest : public testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Creates the interactive context; onStart runs inside its create
    // handler (on the context's thread, where handlers are registered).
    void Create(std::function<void()> onStart, uint32_t createBytes = 0, const void* createParam = nullptr);

    // Creates a playback context replaying path; onStart as for Create.
    void CreatePlayback(std::function<void()> onStart, const char16_t path[]);

    // One call of the scheduler from worker slot 1 at the fake clock.
    uint32_t Schedule(unsigned workerSlot = 1);
    // Moves the clock by ms and calls the scheduler.
    uint32_t StepAfter(uint32_t ms);

    // Makes the context's property context current on the test's thread, so
    // that the test body acts as one of the context's handlers, and back.
    void Enter();
    void Leave();

    // Registers the tracing handler for id.
    static void Trace(uint32_t id, int32_t priority = 0);
    static void TraceHandler(const EventHdr& hdr, const void* data);

    static std::vector<TracedEvent>& Traced();
    static std::vector<uint32_t> TracedIds();

    CEventContext* m_context = nullptr;
};
