/*
 * Tests a list template by adding, erasing during iteration and clearing, with a vector as the
 * model for the expected order. A list must be empty when it goes out of scope, or an assertion
 * ends the program; the tests therefore finish with Clear().
 */
#include <gtest/gtest.h>

#include "base/rtl/taglist.h"

#include <string>
#include <vector>

namespace {

template <class T>
std::vector<T> Values(const TTagList<T>& list) {
    std::vector<T> values;
    for (const T& value : list)
        values.push_back(value);
    return values;
}

} // namespace

TEST(TagList, EraseWhileIterating) {
    TTagList<int> list;
    std::vector<int> odd;
    for (int i = 0; i < 40; ++i) {
        list.Add(i);
        if (i % 2)
            odd.push_back(i);
    }
    // Erase returns the position after the removed element, so either branch moves on by exactly
    // one.
    for (auto it = list.begin(); it != list.end();)
        it = (*it % 2 == 0) ? list.Erase(it) : ++it;
    EXPECT_EQ(odd, Values(list));

    // Erasing the head and the tail keeps both ends right for later adds.
    list.Erase(list.begin());
    // Remembers the last position before end(), which itself holds no element.
    auto last = list.begin();
    for (auto it = list.begin(); it != list.end(); ++it)
        last = it;
    EXPECT_EQ(list.end(), list.Erase(last));
    list.Add(100);
    odd.erase(odd.begin());
    odd.back() = 100;
    EXPECT_EQ(odd, Values(list));

    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    list.Add(7);
    EXPECT_EQ(std::vector<int>{7}, Values(list));
    list.Clear();
}

TEST(TagList, ClassValuesAreDestroyed) {
    TTagList<std::string> list;
    for (int i = 0; i < 50; ++i)
        list.Add(std::string(30, (char)('a' + i % 26)));
    int erased = 0;
    // The counter rises at every step, so steps 0, 3, 6 up to 48 erase and 17 of 50 strings go.
    for (auto it = list.begin(); it != list.end();)
        it = (erased++ % 3) ? ++it : list.Erase(it);
    for (int i = 0; i < 20; ++i)
        list.Add(std::to_string(i) + std::string(30, 'z'));
    EXPECT_EQ(std::to_string(19) + std::string(30, 'z'), *Values(list).rbegin());
    list.Clear();
}

TEST(TagListDeath, AssertionTexts) {
    EXPECT_DEATH(
        {
            TTagList<int> list;
            list.Add(1);
        },
        "Assertion: !m_head");
    TTagList<int> list;
    EXPECT_DEATH(list.Erase(list.end()), "Assertion: iterator.m_ptr");
}
