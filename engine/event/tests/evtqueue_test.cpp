// The event queue: records in reusable buffers, read in one splice.

#include "engine/event/tests/evttest.h"

#include <atomic>
#include <cstring>
#include <random>
#include <thread>

namespace {

// The data pointers lead into the queue's buffers, which may be reused or freed once the read has
// ended. Callers that need the bytes pass payloads, which is filled while the read is open; of the
// returned records they use just the id and the source.
std::vector<EventRecord> IReadAll(CEventQueue* queue, std::vector<std::vector<uint8_t>>* payloads = nullptr) {
    std::vector<EventRecord> records;
    EventQueueReader reader;
    queue->BeginRead(&reader);
    EventRecord record;
    while (queue->Read(&reader, &record)) {
        // Payloads start on a 4-byte boundary even behind a record of odd length, so handlers can
        // read them as structs.
        EXPECT_EQ(0u, (uintptr_t)record.data % 4);
        records.push_back(record);
        if (payloads) {
            const uint8_t* const data = static_cast<const uint8_t*>(record.data);
            payloads->emplace_back(data, data + record.bytes);
        }
    }
    queue->EndRead(&reader);
    return records;
}

} // namespace

// A record takes 4 bytes of header plus its payload, and a new buffer has 8,192 bytes or, for a
// larger record, its size rounded up to a multiple of 1,024. So 8,188 still fits, while 8,189
// makes 8,193 and takes 9,216.
TEST(EventQueue, BufferSizes) {
    struct Case {
        uint32_t payload;
        uint32_t nodeSize;
    } const cases[] = {{0, 8192},    {8188, 8192},  {8189, 9216},  {8193, 9216},
                       {9212, 9216}, {9213, 10240}, {65535, 66560}};
    std::vector<uint8_t> data(65535, 1);
    for (const Case& test : cases) {
        // A new queue for each case, so that the record has to allocate the buffer that is
        // measured.
        CEventQueue queue;
        ASSERT_TRUE(queue.Append(EVENT_POSTED, test.payload, data.data()));
        EXPECT_EQ(test.nodeSize, queue.IGetLastNodeSize()) << test.payload;
    }
    // A record of 8,188 payload bytes fills a new buffer exactly: the next
    // record takes another.
    CEventQueue queue;
    queue.Append(EVENT_POSTED, 4, data.data());
    queue.Append(EVENT_POSTED, 8188, data.data());
    queue.Append(EVENT_CHAR, 0, nullptr);
    // Headers count as waiting bytes; the room left unused at the end of the first buffer does
    // not.
    EXPECT_EQ(8u + 8192u + 4u, queue.GetWaitingBytes());
}

TEST(EventQueue, RecordsComeBackInOrderWithTheirSources) {
    CEventQueue queue;
    // While the mark is set, Append marks its records as source. AppendSource states the source
    // itself, so the key record stays unmarked.
    queue.SetMark(true);
    // Two records of 5,004 bytes do not fit into one 8,192-byte buffer, so the read has to cross
    // from one buffer to the next.
    const uint8_t big[5000] = {7};
    EXPECT_TRUE(queue.Append(EVENT_CHAR, 3, "xyz"));
    // The two pieces become one payload, "abcde".
    EXPECT_TRUE(queue.AppendSource(EVENT_KEY_DOWN, false, 2, "ab", 3, "cde"));
    EXPECT_TRUE(queue.Append(EVENT_POSTED, sizeof(big), big));
    EXPECT_TRUE(queue.Append(EVENT_POSTED, sizeof(big), big));
    queue.SetMark(false);
    EXPECT_TRUE(queue.Append(EVENT_FOCUS_LOST, 0, nullptr));

    std::vector<std::vector<uint8_t>> payloads;
    const std::vector<EventRecord> records = IReadAll(&queue, &payloads);
    ASSERT_EQ(5u, records.size());
    const uint32_t ids[] = {EVENT_CHAR, EVENT_KEY_DOWN, EVENT_POSTED, EVENT_POSTED, EVENT_FOCUS_LOST};
    const bool sources[] = {true, false, true, true, false};
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(ids[i], records[i].id) << i;
        EXPECT_EQ(sources[i], records[i].source) << i;
    }
    EXPECT_EQ((std::vector<uint8_t>{'x', 'y', 'z'}), payloads[0]);
    EXPECT_EQ((std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e'}), payloads[1]);
    EXPECT_EQ(std::vector<uint8_t>(big, big + sizeof(big)), payloads[3]);
    EXPECT_TRUE(payloads[4].empty());
    EXPECT_EQ(0u, queue.GetWaitingBytes());
    EXPECT_TRUE(IReadAll(&queue).empty());
}

TEST(EventQueue, BuffersAreReusedAndSurplusFreed) {
    CEventQueue queue;
    // At 6,004 bytes with the header, each record needs a buffer of its own.
    std::vector<uint8_t> data(6000, 3);
    for (int i = 0; i < 3; ++i)
        queue.Append(EVENT_POSTED, (uint32_t)data.size(), data.data());
    EXPECT_EQ(3u, IReadAll(&queue).size());
    EXPECT_EQ(3u, queue.IGetFreeNodeCount());
    // The next record reuses a free buffer.
    queue.Append(EVENT_POSTED, (uint32_t)data.size(), data.data());
    EXPECT_EQ(2u, queue.IGetFreeNodeCount());
    // A read that finds records waiting drops the surplus.
    EXPECT_EQ(1u, IReadAll(&queue).size());
    // Of the three buffers, the two that lay free when the read began are gone, and the one just
    // read remains.
    EXPECT_EQ(1u, queue.IGetFreeNodeCount());
}

TEST(EventQueue, RecordsAppendedDuringAReadWaitForTheNext) {
    CEventQueue queue;
    queue.Append(EVENT_CHAR, 0, nullptr);
    EventQueueReader reader;
    queue.BeginRead(&reader);
    EventRecord record;
    ASSERT_TRUE(queue.Read(&reader, &record));
    queue.Append(EVENT_KEY_UP, 0, nullptr);
    // BeginRead took the waiting records in one piece, so the record appended since is out of this
    // reader's reach.
    EXPECT_FALSE(queue.Read(&reader, &record));
    queue.EndRead(&reader);
    const std::vector<EventRecord> next = IReadAll(&queue);
    ASSERT_EQ(1u, next.size());
    EXPECT_EQ(EVENT_KEY_UP, next[0].id);
}

TEST(EventQueue, PutBackAndEndReadKeepTheRest) {
    CEventQueue queue;
    const uint32_t word = 40;
    queue.Append(EVENT_STEP_BEGIN, 4, &word);
    queue.Append(EVENT_SIGNAL, 4, &word);
    queue.Append(EVENT_CHAR, 3, "abc");
    queue.Append(EVENT_STEP_END, 4, &word);

    EventQueueReader reader;
    queue.BeginRead(&reader);
    EventRecord record;
    ASSERT_TRUE(queue.Read(&reader, &record));
    ASSERT_TRUE(queue.Read(&reader, &record));
    EXPECT_EQ(EVENT_SIGNAL, record.id);
    // The record goes back in front of the unread ones, and EndRead returns them all to the queue:
    // of four records just the first is used up.
    queue.PutBack(&reader, record);
    queue.EndRead(&reader);

    const std::vector<EventRecord> rest = IReadAll(&queue);
    ASSERT_EQ(3u, rest.size());
    EXPECT_EQ(EVENT_SIGNAL, rest[0].id);
    EXPECT_EQ(EVENT_CHAR, rest[1].id);
    EXPECT_EQ(EVENT_STEP_END, rest[2].id);
}

TEST(EventQueue, QuitClosesTheQueue) {
    CEventQueue queue;
    EXPECT_FALSE(queue.IsClosed());
    EXPECT_TRUE(queue.Append(EVENT_CHAR, 0, nullptr));
    EXPECT_TRUE(queue.Append(EVENT_QUIT, 0, nullptr));
    EXPECT_TRUE(queue.IsClosed());
    // A closed queue refuses with false instead of asserting, and the refused records leave no
    // trace in the read below.
    EXPECT_FALSE(queue.Append(EVENT_CHAR, 0, nullptr));
    EXPECT_FALSE(queue.Append(EVENT_QUIT, 0, nullptr));
    const std::vector<EventRecord> records = IReadAll(&queue);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(EVENT_QUIT, records[1].id);
}

TEST(EventQueue, MisuseIsFatal) {
    CEventQueue queue;
    // The id shares its field with SOURCE_FLAG, so it has to stay below that bit.
    EXPECT_DEATH(queue.Append(0x8000, 0, nullptr), "Assertion: hdr.id < SOURCE_FLAG");
    EXPECT_DEATH(queue.Append(EVENT_CHAR, 4, nullptr), "Assertion: !bytes \\|\\| data");
    EXPECT_DEATH(queue.Append(EVENT_CHAR, 0, nullptr, 4, nullptr), "Assertion: !bytes2 \\|\\| data2");
    const std::vector<uint8_t> data(0x10000);
    // Each half would fit alone. The limit applies to the sum, 65,536, one more than the largest
    // payload that BufferSizes appends.
    EXPECT_DEATH(queue.Append(EVENT_CHAR, 0x8000, data.data(), 0x8000, data.data()),
                 "Assertion: hdr.bytes <= EVENT_RECORD_MAX_BYTES");
    EXPECT_DEATH(
        {
            EventQueueReader reader;
            EventQueueReader inner;
            queue.BeginRead(&reader);
            queue.BeginRead(&inner);
        },
        "Assertion: !m_readers.Head\\(\\)");
}

// Four threads post 10,000 events each, of 0 to 9,000 bytes, while the
// context steps: every post arrives once, intact, in its thread's order.
namespace {

constexpr uint32_t POSTERS = 4;
constexpr uint32_t POSTS = 10000;
constexpr uint32_t POST_MAX_BYTES = 9000;

// Written by the handler during steps and read by the test between them. The posting threads do
// not touch these three, so unlike the refusal count they need not be atomic.
uint32_t s_nextSeq[POSTERS];
uint32_t s_received;
uint32_t s_failures;

// Depends on poster, sequence and position, so mixed-up or shifted bytes show. Poster 1, post 2,
// index 4 gives 31 + 14 + 52 = 97.
uint8_t IPatternByte(uint32_t poster, uint32_t seq, uint32_t index) {
    return (uint8_t)(poster * 31 + seq * 7 + index * 13);
}

// Sender and receiver both compute the length, from 0 to 9,000: poster 0 sends 0 bytes first and
// then 104,729 % 9,001 = 5,718.
uint32_t IPostBytes(uint32_t poster, uint32_t seq) {
    return (poster * 7919 + seq * 104729) % (POST_MAX_BYTES + 1);
}

void IReceivePost(const EventHdr& hdr, const void* data) {
    const EventPostedData* const posted = static_cast<const EventPostedData*>(data);
    const uint8_t* const bytes = static_cast<const uint8_t*>(data) + sizeof(EventPostedData);
    const uint32_t poster = posted->source;
    uint32_t seq = 0;
    // These bounds come first because poster indexes s_nextSeq below and the sequence number takes
    // the first 4 data bytes. The 12 are the EventPostedData header.
    bool intact = poster < POSTERS && posted->bytes >= 4 && hdr.bytes == 12 + posted->bytes;
    if (intact) {
        memcpy(&seq, bytes, 4);
        intact =
            seq == s_nextSeq[poster] && posted->id == seq && posted->bytes == IPostBytes(poster, seq) + 4;
    }
    for (uint32_t i = 4; intact && i < posted->bytes; ++i)
        intact = bytes[i] == IPatternByte(poster, seq, i);
    // s_nextSeq stays where it is, so after one bad post the later ones of that thread count as
    // failures as well.
    if (!intact) {
        ++s_failures;
        return;
    }
    ++s_nextSeq[poster];
    ++s_received;
}

} // namespace

TEST_F(EventTest, PostsFromManyThreadsArriveOnceIntactAndInOrder) {
    Create([] { EventRegister(EVENT_POSTED, IReceivePost, 0); });
    Schedule();

    std::atomic<uint32_t> refused{0};
    std::vector<std::thread> posters;
    for (uint32_t poster = 0; poster < POSTERS; ++poster) {
        posters.emplace_back([this, poster, &refused] {
            std::vector<uint8_t> data(POST_MAX_BYTES + 4);
            for (uint32_t seq = 0; seq < POSTS; ++seq) {
                const uint32_t bytes = IPostBytes(poster, seq) + 4;
                // The buffer is overwritten as soon as EventPost returns, so a queue that kept the
                // pointer would fail the pattern comparison.
                memcpy(data.data(), &seq, 4);
                for (uint32_t i = 4; i < bytes; ++i)
                    data[i] = IPatternByte(poster, seq, i);
                if (!EventPost(m_context, poster, seq, data.data(), bytes))
                    ++refused;
            }
        });
    }
    // Step while they post, then until everything has arrived.
    uint32_t steps = 0;
    // Failures count towards the total so that a damaged post cannot keep the loop waiting. The
    // step limit ends it if posts are lost.
    while (s_received + s_failures < POSTERS * POSTS && steps < 10000000) {
        StepAfter(1);
        ++steps;
    }
    for (std::thread& poster : posters)
        poster.join();
    // One more step after the join, so that a post delivered twice would still be seen.
    Schedule();

    EXPECT_EQ(0u, refused.load());
    EXPECT_EQ(0u, s_failures);
    EXPECT_EQ(POSTERS * POSTS, s_received);
    for (uint32_t poster = 0; poster < POSTERS; ++poster)
        EXPECT_EQ(POSTS, s_nextSeq[poster]);
    // Shows that the posts were spread over several steps and not all taken by one.
    EXPECT_GT(steps, 1u);
}
