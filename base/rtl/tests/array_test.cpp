/*
 * Checks the arrays' growth policy, edits, element lifetimes and assertions against literal
 * vectors, a std::vector model or a count of live objects. Small helpers copy an array or a list
 * into a vector, so one comparison covers contents and order together. The element types differ in
 * what a move of the block demands: ints, strings, objects that count themselves, and elements
 * whose list links hold addresses that must be repaired. Death tests run the failing call in a
 * child process, so the arrays of the parent keep their state from one expectation to the next.
 */
#include <gtest/gtest.h>

#include "base/rtl/core/array.h"
#include "base/rtl/core/list.h"

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A TArray binds here too: T is deduced through its TFixedArray base.
template <class T>
std::vector<T> ToVector(const TFixedArray<T>& array) {
    return std::vector<T>(array.begin(), array.end());
}

// Counts live objects, so a lost or doubled destruction shows.
struct Counted {
    static int sm_live;
    int value;
    Counted() : value(-1) { ++sm_live; }
    explicit Counted(int v) : value(v) { ++sm_live; }
    Counted(const Counted& other) : value(other.value) { ++sm_live; }
    // The source still counts as live, since a moved-from object needs its own destruction. The
    // value -2 tells it from a default-constructed element, which holds -1.
    Counted(Counted&& other) noexcept : value(other.value) {
        other.value = -2;
        ++sm_live;
    }
    // Assignment leaves the count alone because both objects already exist.
    Counted& operator=(const Counted&) = default;
    Counted& operator=(Counted&&) = default;
    ~Counted() { --sm_live; }
};
int Counted::sm_live = 0;

struct Item {
    int value;
    TLink m_link;
};

// An element whose embedded list points back at it: byte moves would leave
// the nodes pointing at the old terminator.
struct Holder {
    int id = 0;
    LIST_DECLARE(Item, m_link) items;
};

std::vector<int> ListValues(const TList<Item>& list) {
    std::vector<int> values;
    for (const Item* item = list.Head(); item; item = list.Next(item))
        values.push_back(item->value);
    return values;
}

} // namespace

TEST(ArrayCalcAlloc, Table) {
    struct Case {
        uint32_t newCount, curAlloc, chunk;
        uint64_t alloc;
        uint32_t chunkAfter;
    };
    // Two rows traced: 1030 from 1024 with chunk 64 finds 1024 = 16 * 64, so the chunk becomes 128
    // and the result is 1024 + 128 = 1152. 1500 from 1024 lacks 476, more than one chunk, so it is
    // rounded up to 24 * 64 = 1536 and the chunk stays.
    static const Case kCases[] = {
        {1, 0, 1024, 1, 1024},                            // the first allocation is exact
        {5, 4, 1024, 8, 1024},                            // small arrays double
        {2000, 1000, 1024, 2000, 1024},                   // a request of twice or more is exact
        {1500, 1024, 1024, 2048, 1024},                   // one chunk more
        {1030, 1024, 64, 1152, 128},                      // 16 chunks reached: the chunk doubles
        {1500, 1024, 64, 1536, 64},                       // past a chunk: rounded up to chunks
        {40, 30, 64, 60, 64},                             // below a chunk: doubles
        {100, 60, 64, 124, 64},                           // not past a chunk: one chunk more
        {0xFFFFFFFF, 0x80000000, 64, 0x100000000ull, 64}, // 64-bit, never wraps
    };
    for (const Case& c : kCases) {
        // CalcAlloc may change the chunk through the pointer, so it gets a copy of the constant
        // row's value.
        uint32_t chunk = c.chunk;
        EXPECT_EQ(c.alloc, CArrayBase::CalcAlloc(c.newCount, c.curAlloc, &chunk))
            << c.newCount << " " << c.curAlloc;
        EXPECT_EQ(c.chunkAfter, chunk) << c.newCount << " " << c.curAlloc;
    }
}

TEST(Array, GrowthFollowsThePolicy) {
    TArray<int> array(64);
    std::vector<uint32_t> allocs;
    for (int i = 0; i < 2000; ++i) {
        array.Add(i);
        if (allocs.empty() || allocs.back() != array.AllocCount())
            allocs.push_back(array.AllocCount());
    }
    // Doubling up to 64, then steps of 64 up to 1024 = 16 * 64, where the chunk becomes 128. The
    // next doubling would be due at 16 * 128 = 2048, which 2000 elements never outgrow.
    const std::vector<uint32_t> expected = {1,   2,    4,    8,    16,   32,   64,   128,  192,  256,
                                            320, 384,  448,  512,  576,  640,  704,  768,  832,  896,
                                            960, 1024, 1152, 1280, 1408, 1536, 1664, 1792, 1920, 2048};
    EXPECT_EQ(expected, allocs);
    EXPECT_EQ(128u, array.Chunk());
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(i, array[i]);
}

TEST(Array, CountsAndStorage) {
    TArray<int> array;
    array.Resize(10, 3);
    EXPECT_EQ(3u, array.Count());
    EXPECT_EQ(10u, array.AllocCount());
    array.Resize(4, 8); // never shrinks the storage
    EXPECT_EQ(8u, array.Count());
    EXPECT_EQ(10u, array.AllocCount());
    // Reserve counts from the elements in use, not from the storage: 8 + 5 = 13 exceeds the 10
    // allocated, so the block must grow.
    array.Reserve(5);
    EXPECT_EQ(8u, array.Count());
    EXPECT_GE(array.AllocCount(), 13u);

    array.SetAllocCount(5, 2);
    EXPECT_EQ(5u, array.AllocCount());
    EXPECT_EQ(2u, array.Count());
    array.SetCountExact(7);
    EXPECT_EQ(7u, array.AllocCount());
    EXPECT_EQ(7u, array.Count());
    EXPECT_EQ(28u, array.Bytes());
    // An exact count of 0 gives the block up altogether, unlike Pop below, which keeps the
    // storage.
    array.SetCountExact(0);
    EXPECT_EQ(nullptr, array.Data());

    TFixedArray<uint16_t> fixed;
    fixed.SetCountExact(3);
    fixed.Zero(0, 3);
    fixed[1] = 7;
    EXPECT_EQ((std::vector<uint16_t>{0, 7, 0}), ToVector(fixed));
    EXPECT_EQ(0, fixed.Pop());
    EXPECT_EQ(7, fixed.Last());
    EXPECT_EQ(3u, fixed.AllocCount());
}

TEST(Array, EditsKeepOrder) {
    TArray<int> array;
    const int values[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(0u, array.AddRange(values, 5));
    array.Insert(9, 0);
    // Index 6 equals the count at this point, so this insert appends.
    array.Insert(8, 6);
    array.Insert(7, 3);
    EXPECT_EQ((std::vector<int>{9, 1, 2, 7, 3, 4, 5, 8}), ToVector(array));
    array.RemoveAt(0);
    // Each index refers to the array as the previous removal left it: 9 goes first, then 8 at its
    // new place 6, then 7 at 2.
    array.RemoveAt(6);
    array.RemoveAt(2);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), ToVector(array));

    array.Move(1, 0, 4); // overlapping, upwards
    EXPECT_EQ((std::vector<int>{1, 1, 2, 3, 4}), ToVector(array));
    array.Move(0, 2, 3); // overlapping, downwards
    EXPECT_EQ((std::vector<int>{2, 3, 4, 3, 4}), ToVector(array));
    array.Zero(1, 2);
    EXPECT_EQ((std::vector<int>{2, 0, 0, 3, 4}), ToVector(array));
    array.Shrink(2);
    EXPECT_EQ((std::vector<int>{2, 0}), ToVector(array));
    array.Assign(values + 2, 3);
    EXPECT_EQ((std::vector<int>{3, 4, 5}), ToVector(array));
}

// Values taken from the array itself stay valid while the block moves.
TEST(Array, SelfReferencesSurviveGrowth) {
    TArray<std::string> strings(4);
    // Forty characters exceed the usual in-place buffer of std::string, so a copy from a stale
    // element would read freed memory rather than pass by luck.
    strings.Add(std::string(40, 'a'));
    for (int i = 0; i < 20; ++i)
        strings.Add(strings[0]); // the block moves at 1, 2, 4, 8 and 16
    strings.Insert(strings.Last(), 0);
    for (const std::string& s : strings)
        EXPECT_EQ(std::string(40, 'a'), s);

    TArray<int> ints(2);
    const int values[] = {1, 2, 3};
    ints.AddRange(values, 3);
    // Makes the block exactly full, so that the next AddRange has to reallocate while its source
    // lies in the old block.
    ints.SetAllocCount(3, 3);
    ints.AddRange(ints.Data(), 3);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 1, 2, 3}), ToVector(ints));
    // Source elements 2 to 4 overlap the destination 0 to 2, so the copy must not overwrite what
    // it has yet to read.
    ints.Assign(ints.Data() + 2, 3);
    EXPECT_EQ((std::vector<int>{3, 1, 2}), ToVector(ints));
}

TEST(Array, NonTrivialElementsLiveAndDieOnce) {
    {
        TArray<Counted> array(2);
        for (int i = 0; i < 50; ++i)
            array.Add(Counted(i));
        array.Insert(Counted(100), 10);
        array.RemoveAt(0);
        array.SetCount(60); // default-constructed tail
        EXPECT_EQ(-1, array.Last().value);
        EXPECT_EQ(49, array[49].value);
        // After the insert at 10 and the removal of the first element, 1 to 9 fill places 0 to 8,
        // 100 sits at 9, and 10 to 49 follow.
        EXPECT_EQ(100, array[9].value);
        const Counted popped = array.Pop();
        EXPECT_EQ(-1, popped.value);
        array.Move(0, 1, 5);
        EXPECT_EQ(2, array[0].value);
        array.SetAllocCount(20, 10);
        // Cutting the count from 59 to 10 must destroy the 49 elements dropped.
        EXPECT_EQ(Counted::sm_live, 11); // ten elements and popped
        TArray<Counted> moved(std::move(array));
        EXPECT_EQ(0u, array.Count());
        EXPECT_EQ(10u, moved.Count());
    }
    EXPECT_EQ(0, Counted::sm_live);
}

TEST(Array, ElementsWithEmbeddedListsSurviveGrowthAndInsert) {
    TArray<Holder> holders(2);
    std::vector<std::unique_ptr<Item>> items;
    for (int h = 0; h < 20; ++h) {
        Holder holder;
        holder.id = h;
        for (int i = 0; i < 3; ++i) {
            // Each Item is allocated by itself because the lists hold node addresses, which must
            // not change when the vector grows.
            items.push_back(std::make_unique<Item>(Item{h * 10 + i, {}}));
            holder.items.Link(items.back().get());
        }
        if (h % 3 == 2)
            holders.Insert(std::move(holder), 0);
        else
            holders.Add(std::move(holder));
        EXPECT_EQ(nullptr, holder.items.Head());
    }
    holders.RemoveAt(5);
    // The source is an element of the same array, in front of the insertion point: holder 8 leaves
    // place 3 empty and arrives at place 7 with its three items.
    holders.Insert(std::move(holders[3]), 7);
    for (const Holder& holder : holders) {
        const std::vector<int> values = ListValues(holder.items);
        if (values.empty())
            continue; // the element moved away from
        EXPECT_EQ((std::vector<int>{holder.id * 10, holder.id * 10 + 1, holder.id * 10 + 2}), values);
        // Walk backwards too: the last node must lead to the new terminator.
        EXPECT_EQ(holder.id * 10 + 2, holder.items.Tail()->value);
        EXPECT_EQ(holder.id * 10 + 1, holder.items.Prev(holder.items.Tail())->value);
    }
    // Destroying a holder must unlink its items, which outlive it here.
    holders.Clear();
    for (const auto& item : items)
        EXPECT_FALSE(item->m_link.IsLinked());
}

// Nodes kept in an array stay in their list while the array moves them.
TEST(Array, LinkedNodesFollowTheirElements) {
    // Declared before the nodes, so the nodes are destroyed while their list still exists.
    LIST_DECLARE(Item, m_link) list;
    TArray<Item> nodes(2);
    for (int i = 0; i < 40; ++i) {
        nodes.Add(Item{i, {}});
        // With no reference node given, odd values go to the tail and even ones to the head, hence
        // the expected 38 down to 0, then 1 up to 39.
        list.Link(&nodes.Last(), (i % 2) ? LIST_LINK_BEFORE : LIST_LINK_AFTER);
    }
    std::vector<int> expected;
    for (int i = 38; i >= 0; i -= 2)
        expected.push_back(i);
    for (int i = 1; i < 40; i += 2)
        expected.push_back(i);
    EXPECT_EQ(expected, ListValues(list));
    // Every later element shifts down one place, so the neighbours' links and the list's ends must
    // follow the new addresses.
    nodes.RemoveAt(0);
    expected.erase(std::find(expected.begin(), expected.end(), 0));
    EXPECT_EQ(expected, ListValues(list));
    nodes.Clear();
    EXPECT_EQ(nullptr, list.Head());
}

TEST(Array, ArraysOfArraysMoveAsBytes) {
    // An array reaches its elements through a pointer to a separate block, so its bytes can move.
    // A list holds links back to itself, and Holder inherits that limit from its member.
    static_assert(TMovableAsBytes<TArray<int>>::value);
    static_assert(!TMovableAsBytes<TList<Item>>::value);
    static_assert(!TMovableAsBytes<Holder>::value);
    TArray<TArray<int>> rows(1);
    for (int r = 0; r < 30; ++r) {
        TArray<int> row;
        for (int i = 0; i <= r; ++i)
            row.Add(r);
        rows.Insert(std::move(row), rows.Count() / 2);
    }
    rows.RemoveAt(3);
    int total = 0;
    for (const TArray<int>& row : rows) {
        for (int v : row)
            EXPECT_EQ((int)row.Count() - 1, v);
        total += row.Count();
    }
    // The 30 rows hold 1 + 2 + ... + 30 = 465 elements; the removed one had at most 30, so at
    // least 435 remain.
    EXPECT_GT(total, 400);
}

// Random edits against std::vector, for a plain type and for one (std::string)
// that keeps a pointer into itself and so must move element by element.
template <class T, class Make>
void IRunRandomEdits(uint32_t seed, Make make) {
    std::mt19937 random(seed);
    TArray<T> array(8);
    std::vector<T> model;
    for (int step = 0; step < 20000; ++step) {
        // An operation whose condition fails, such as a removal from an empty array, makes the
        // step a plain check.
        const uint32_t op = random() % 8;
        const T value = make((int)(random() % 1000));
        const uint32_t count = (uint32_t)model.size();
        if (op <= 1) {
            array.Add(value);
            model.push_back(value);
        } else if (op == 2) {
            const uint32_t index = random() % (count + 1);
            array.Insert(value, index);
            model.insert(model.begin() + index, value);
        } else if (op == 3 && count) {
            const uint32_t index = random() % count;
            array.RemoveAt(index);
            model.erase(model.begin() + index);
        } else if (op == 4 && count) {
            ASSERT_EQ(model.back(), array.Pop());
            model.pop_back();
        } else if (op == 5) {
            const T run[3] = {value, make(1), value};
            array.AddRange(run, 3);
            model.insert(model.end(), run, run + 3);
        } else if (op == 6 && count > 4) {
            // Both ranges end inside the array, and count > 4 keeps the divisor count - n above 0.
            // n may be 0, which must change nothing.
            const uint32_t n = random() % 4, src = random() % (count - n), dst = random() % (count - n);
            array.Move(dst, src, n);
            // Class elements are moved from, in the direction that keeps an overlap intact.
            if (dst < src) // the same place is left alone
                std::move(model.begin() + src, model.begin() + src + n, model.begin() + dst);
            else if (dst > src)
                std::move_backward(model.begin() + src, model.begin() + src + n, model.begin() + dst + n);
        } else if (op == 7 && count > 50 && random() % 8 == 0) {
            // Taken about once in 64 steps. The other operations add half an element per step on
            // average, so without this the array would grow through the whole run.
            array.Shrink(count / 2);
            model.resize(count / 2);
        }
        ASSERT_EQ(model.size(), array.Count());
        ASSERT_GE(array.AllocCount(), array.Count());
    }
    EXPECT_EQ(model, ToVector(array));
}

TEST(Array, RandomEditsMatchVector) {
    IRunRandomEdits<int>(12345, [](int v) { return v; });
    // Lengths run from 1 to 42 characters, so strings with in-place text and strings with heap
    // text both occur.
    IRunRandomEdits<std::string>(777, [](int v) { return std::to_string(v) + std::string(v % 40, 'x'); });
}

TEST(ArrayDeath, AssertionTexts) {
    TArray<int> array;
    array.SetCount(2);
    EXPECT_DEATH((void)array[2], "Assertion: index < m_count");
    EXPECT_DEATH(array.RemoveAt(2), "Assertion: index < m_count");
    EXPECT_DEATH(array.Resize(2, 3), "Assertion: m_alloc >= m_count");
    EXPECT_DEATH(array.Shrink(3), "Assertion: count <= this->m_count");
    EXPECT_DEATH(array.Zero(1, 2), "Assertion: index \\+ count <= m_count");
    // In 32 bits this sum wraps to 1 and would pass as being within the count of 2, so the check
    // has to add in a wider type.
    EXPECT_DEATH(array.Zero(0xFFFFFFFF, 2), "Assertion: index \\+ count <= m_count");
    EXPECT_DEATH(array.Move(1, 0, 2), "Assertion: destIndex \\+ count <= this->m_count");
    EXPECT_DEATH(array.Move(0, 1, 2), "Assertion: sourceIndex \\+ count <= this->m_count");
    EXPECT_DEATH(array.Insert(1, 3), "Assertion: index <= this->m_count");
    EXPECT_DEATH({ TArray<int> bad(0); }, "Assertion: chunk");

    TArray<int> empty;
    EXPECT_DEATH(empty.Last(), "Assertion: m_count");
    EXPECT_DEATH(empty.Pop(), "Assertion: this->m_count");

    // Source 0 to 1 and destination 1 to 2 share element 1, which the relocation refuses.
    int overlap[4] = {};
    int* volatile dest = overlap + 1; // hidden from the compiler's overlap warning
    EXPECT_DEATH(IArrayRelocate<int>(dest, overlap, 2),
                 "Assertion: \\(dest \\+ count <= source\\) \\|\\| \\(source \\+ count <= dest\\)");
}

// A growth past the heap's limit is refused before anything is allocated or wraps.
TEST(ArrayDeath, GrowthPastTheLimit) {
    TArray<uint64_t> big;
    // 0x10000000 elements of 8 bytes make 2^31 bytes.
    EXPECT_DEATH(big.SetCount(0x10000000), "Assertion: bytes < MAX_ALLOC");
    TArray<uint8_t> bytes;
    bytes.SetCount(16);
    // 16 + 0xFFFFFFF8 wraps to 8 in 32 bits, which would seem to fit the present block.
    EXPECT_DEATH(bytes.Reserve(0xFFFFFFF8), "Assertion: bytes < MAX_ALLOC");
    // The same sum, with a source inside the array itself.
    EXPECT_DEATH(bytes.AddRange(bytes.Data(), 0xFFFFFFF8), "Assertion: bytes < MAX_ALLOC");
}
