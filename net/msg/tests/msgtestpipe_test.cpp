// The fake server kit's pipe: the faults it scripts are the ones the
// connection's tests rely on, so they are checked here first.
#include <gtest/gtest.h>

#include "tests/support/testmsgserver.h"

#include <numeric>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Empties the stream through a 64-byte buffer and notes the size of each read, so a test can check
// how the bytes were split as well as what they were.
Bytes IDrain(CTestByteStream* stream, std::vector<uint32_t>* reads) {
    Bytes all;
    uint8_t buffer[64];
    while (const uint32_t bytes = stream->Pop(buffer, sizeof(buffer))) {
        reads->push_back(bytes);
        all.insert(all.end(), buffer, buffer + bytes);
    }
    return all;
}

} // namespace

TEST(MsgTestPipe, ScriptedDeliveries) {
    Bytes sent(100);
    std::iota(sent.begin(), sent.end(), 0);
    struct Case {
        const char* name;
        void (*script)(CTestByteStream*);
        Bytes expect;
        std::vector<uint32_t> reads;
    };
    Bytes dropped(sent);
    // Removes offsets 10 to 12. The 97 bytes left arrive as 64 and 33.
    dropped.erase(dropped.begin() + 10, dropped.begin() + 13);
    Bytes corrupted(sent);
    corrupted[99] ^= 0x81;
    const Case kCases[] = {
        {"whole, in reads of the buffer", [](CTestByteStream*) {}, sent, {64, 36}},
        {"split, sizes cycling",
         [](CTestByteStream* s) {
             // The sizes start over when used up: 30 + 7 + 30 + 7 makes 74, and the last read gets
             // the remaining 26.
             s->SetReadSizes({30, 7});
         },
         sent,
         {30, 7, 30, 7, 26}},
        {"dropped range", [](CTestByteStream* s) { s->Drop(10, 3); }, dropped, {64, 33}},
        {"damaged last byte", [](CTestByteStream* s) { s->Corrupt(99, 0x81); }, corrupted, {64, 36}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestByteStream stream;
        c.script(&stream);
        // Pushed in two parts to show that reads ignore push boundaries: the first read of 64
        // takes 60 bytes of one and 4 of the other.
        stream.Push(sent.data(), 60);
        stream.Push(sent.data() + 60, 40);
        std::vector<uint32_t> reads;
        EXPECT_EQ(c.expect, IDrain(&stream, &reads));
        EXPECT_EQ(c.reads, reads);
        // The history keeps what was pushed, without the scripted drop or damage.
        EXPECT_EQ(sent, stream.GetHistory());
    }
}

TEST(MsgTestPipe, HeldBytesAndClosing) {
    CTestMsgPipe pipe;
    const uint8_t data[] = {1, 2, 3};
    pipe.toClient.Hold(true);
    ASSERT_TRUE(pipe.serverEnd.Write(data, 3));
    pipe.toClient.Close();
    uint8_t buffer[8];
    EXPECT_EQ(0u, pipe.clientEnd.Read(buffer, 8));
    EXPECT_FALSE(pipe.clientEnd.IsClosed()); // bytes still wait
    pipe.toClient.Hold(false);
    EXPECT_EQ(3u, pipe.clientEnd.Read(buffer, 8));
    EXPECT_TRUE(pipe.clientEnd.IsClosed());
    EXPECT_FALSE(pipe.serverEnd.Write(data, 3)); // the stream is closed
    // The client's own direction was never closed, so the failure below comes from FailWrites
    // alone.
    pipe.clientEnd.FailWrites();
    EXPECT_FALSE(pipe.clientEnd.Write(data, 3));
}
