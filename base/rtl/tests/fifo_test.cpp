#include <gtest/gtest.h>

#include "base/rtl/fifo.h"

#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

template <class T>
std::vector<T> Contents(TFifo<T>& fifo) {
    std::vector<T> values;
    for (uint32_t i = 0; i < fifo.Count(); ++i)
        values.push_back(fifo[i]);
    return values;
}

} // namespace

TEST(Fifo, CapacityPolicy) {
    struct Case {
        uint32_t alloc, chunk, request, result, chunkAfter;
    };
    static const Case kCases[] = {
        {0, 0, 5, 5, 0},                                  // the first storage is exact
        {10, 0, 3, 10, 0},                                // never shrinks
        {4, 0, 5, 8, 0},                                  // small queues double
        {4, 0, 9, 9, 0},                                  // past twice the capacity: exact
        {40, 0, 64, 104, 64},                             // 64 or more: a chunk of 64
        {100, 0, 150, 164, 64},  {100, 16, 110, 116, 16}, // one chunk suffices
        {100, 16, 150, 160, 16},                          // else rounded to chunks
        {100, 16, 201, 201, 16},                          // past twice the capacity and the chunk: exact
        {4, 100, 50, 104, 100},                           // below the chunk: one chunk more
    };
    for (const Case& c : kCases) {
        TFifo<int> fifo(c.chunk);
        fifo.Resize(c.alloc, 0);
        fifo.Resize(c.request, 0);
        EXPECT_EQ(c.result, fifo.AllocCount()) << c.alloc << " " << c.request;
        EXPECT_EQ(c.chunkAfter, fifo.Chunk()) << c.alloc << " " << c.request;
    }
}

// Growth while the ring wraps keeps the queue order, whether the block grows
// in place (small blocks of ints often can) or moves.
template <class T, class Make>
void IRunWrappedGrowth(Make make) {
    for (uint32_t start = 1; start <= 70; ++start) {
        TFifo<T> fifo;
        fifo.Resize(start, 0);
        std::deque<T> model;
        int next = 0;
        // Fill, take half from the head, and refill so that the tail wraps.
        for (uint32_t i = 0; i < start; ++i, ++next) {
            fifo.Push(make(next));
            model.push_back(make(next));
        }
        for (uint32_t i = 0; i < start / 2 + 1; ++i) {
            fifo.Pop();
            model.pop_front();
        }
        for (uint32_t i = 0; i < start * 2; ++i, ++next) {
            fifo.Push(make(next));
            model.push_back(make(next));
        }
        ASSERT_EQ(std::vector<T>(model.begin(), model.end()), Contents(fifo)) << start;
    }
}

TEST(Fifo, WrappedGrowthKeepsOrder) {
    IRunWrappedGrowth<int>([](int v) { return v; });
    IRunWrappedGrowth<std::string>([](int v) { return std::to_string(v) + std::string(v % 25, 'q'); });
}

TEST(Fifo, ResizeDropsFromTheHead) {
    TFifo<int> fifo;
    for (int i = 1; i <= 5; ++i)
        fifo.Push(i);
    fifo.Resize(0, 3);
    EXPECT_EQ((std::vector<int>{3, 4, 5}), Contents(fifo));
    fifo.Push(fifo[0]); // a value of the queue itself, while the block moves
    EXPECT_EQ((std::vector<int>{3, 4, 5, 3}), Contents(fifo));
    EXPECT_EQ(3, fifo.Peek());
    fifo.Clear();
    EXPECT_EQ(0u, fifo.Count());
    fifo.Push(9);
    EXPECT_EQ(9, fifo.Pop());
}

TEST(Fifo, RandomPushPopMatchesDeque) {
    std::mt19937 random(99);
    TFifo<std::string> fifo;
    TFifo<int> ints;
    std::deque<std::string> model;
    for (int step = 0; step < 30000; ++step) {
        const uint32_t op = random() % 16;
        if (op < 9) {
            const int value = (int)(random() % 100000);
            fifo.Push(std::to_string(value) + std::string(value % 30, 's'));
            ints.Push(value);
            model.push_back(std::to_string(value) + std::string(value % 30, 's'));
        } else if (op < 15 && !model.empty()) {
            ASSERT_EQ(model.front(), fifo.Pop());
            ASSERT_EQ(atoi(model.front().c_str()), ints.Pop());
            model.pop_front();
        } else if (op == 15 && model.size() > 10) {
            const uint32_t keep = (uint32_t)(random() % model.size());
            fifo.Resize(fifo.AllocCount() + (uint32_t)(random() % 200), keep);
            ints.Resize(0, keep);
            model.erase(model.begin(), model.end() - keep);
        }
        ASSERT_EQ(model.size(), fifo.Count());
    }
    EXPECT_EQ(std::vector<std::string>(model.begin(), model.end()), Contents(fifo));
}

TEST(FifoDeath, AssertionTexts) {
    TFifo<int> fifo;
    EXPECT_DEATH(fifo.Pop(), "Assertion: m_count");
    fifo.Push(1);
    EXPECT_DEATH((void)fifo[1], "Assertion: index < m_count");
    EXPECT_DEATH(fifo.Resize(0, 2), "Assertion: count <= m_alloc");
}
