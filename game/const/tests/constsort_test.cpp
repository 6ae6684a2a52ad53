// The quicksort the start-up indexes share: whatever the keys, it leaves a
// sorted permutation of what it was given, from no element to many with
// long runs of equal keys.

#include "game/const/constint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Runs IConstQuickSort over arrays of pointers to Items and checks the key order it leaves. The
// Items stay put in a vector while the pointers move, so an address identifies an element even
// where keys repeat. One test sweeps key ranges and lengths, the other sorts 5000 keys that arrive
// already ordered or reversed.
struct Item {
    int key;
    int tag;
};

int CompareKey(const Item* a, const Item* b) {
    // The subtraction cannot overflow, since the keys here stay between 0 and 5000.
    return a->key - b->key;
}

TEST(ConstSort, LeavesASortedPermutationOfAnyInput) {
    std::mt19937 random(17);
    for (const int keys : {1, 2, 3, 11, 1000}) {
        // Lengths run one by one up to 20, then 57, 94 and so on to 279, so short arrays are
        // covered densely.
        for (unsigned count = 0; count < 300; count += count < 20 ? 1 : 37) {
            std::vector<Item> items(count);
            for (unsigned index = 0; index < count; ++index)
                items[index] = {(int)(random() % keys), (int)index};
            std::vector<const Item*> pointers(count);
            for (unsigned index = 0; index < count; ++index)
                pointers[index] = &items[index];
            IConstQuickSort(pointers.data(), count, CompareKey);
            SCOPED_TRACE(testing::Message() << keys << " keys, " << count << " items");
            EXPECT_TRUE(std::is_sorted(pointers.begin(), pointers.end(),
                                       [](const Item* a, const Item* b) { return a->key < b->key; }));
            std::vector<const Item*> seen = pointers;
            // Ordering the copy by address puts a repeated pointer beside its twin. With count
            // slots for count distinct items, a lost pointer would show as a repeat of another.
            std::sort(seen.begin(), seen.end());
            EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
        }
    }
}

TEST(ConstSort, SortedAndReversedInputsStayWithinTheStack) {
    for (const bool reversed : {false, true}) {
        std::vector<Item> items(5000);
        for (unsigned index = 0; index < items.size(); ++index)
            items[index] = {reversed ? (int)(items.size() - index) : (int)index, 0};
        std::vector<const Item*> pointers;
        for (const Item& item : items)
            pointers.push_back(&item);
        IConstQuickSort(pointers.data(), (unsigned)pointers.size(), CompareKey);
        EXPECT_TRUE(std::is_sorted(pointers.begin(), pointers.end(),
                                   [](const Item* a, const Item* b) { return a->key < b->key; }));
    }
}

} // namespace
