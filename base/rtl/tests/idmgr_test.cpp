/*
 * Checks how TIdMgr gives ids to registered objects, starting at 1, and when a released id may be
 * used again: Unregister only retires it, and Flush makes it free. Find answers null for ids
 * without an object, while Get asserts on ids past the array or already free.
 */
#include <gtest/gtest.h>

#include "base/rtl/idmgr.h"

TEST(IdMgr, IdsAreReusedOnlyAfterAFlush) {
    TIdMgr<int> ids;
    int a = 1, b = 2, c = 3, d = 4;
    EXPECT_EQ(nullptr, ids.Get(0));
    EXPECT_EQ(1u, ids.Register(&a));
    EXPECT_EQ(2u, ids.Register(&b));
    EXPECT_EQ(&b, ids.Get(2));

    ids.Unregister(1);
    EXPECT_EQ(nullptr, ids.Get(1));  // being destroyed: never handed out
    EXPECT_EQ(3u, ids.Register(&c)); // not the released id
    EXPECT_EQ(nullptr, ids.Get(1));

    ids.Flush();
    EXPECT_EQ(1u, ids.Register(&d));
    EXPECT_EQ(&d, ids.Get(1));

    // Free ids are taken from the end of the free list.
    ids.Unregister(2);
    ids.Unregister(3);
    ids.Flush();
    // After the flush 2 and 3 are free, so 3 comes back first, then 2; with none left, the next
    // object gets the new id 4.
    EXPECT_EQ(3u, ids.Register(&a));
    EXPECT_EQ(2u, ids.Register(&b));
    EXPECT_EQ(4u, ids.Register(&c));
    // Ids 1 to 4 plus slot 0, for which Get answers null.
    EXPECT_EQ(5u, ids.SlotCount());
}

TEST(IdMgr, FindAnswersNullForEveryIdWithoutAnObject) {
    TIdMgr<int> ids;
    int a = 1;
    const uint32_t id = ids.Register(&a);
    EXPECT_EQ(&a, ids.Find(id));
    EXPECT_EQ(nullptr, ids.Find(0));
    EXPECT_EQ(nullptr, ids.Find(id + 1)); // never handed out
    ids.Unregister(id);
    EXPECT_EQ(nullptr, ids.Find(id)); // released, not yet flushed
    ids.Flush();
    EXPECT_EQ(nullptr, ids.Find(id)); // free
}

TEST(IdMgrDeath, AssertionTexts) {
    TIdMgr<int> ids;
    int a = 1;
    EXPECT_DEATH(ids.Register(nullptr), "Assertion: object");
    const uint32_t id = ids.Register(&a);
    EXPECT_DEATH(ids.Get(id + 1), "Assertion: index < m_refArray.Count\\(\\)");
    ids.Unregister(id);
    EXPECT_DEATH(ids.Unregister(id), "Assertion: index && m_refArray\\[index\\]");
    ids.Flush();
    // Get answers null for a released id until the flush; after it the same call asserts.
    EXPECT_DEATH(ids.Get(id), "Assertion: !index \\|\\| m_refArray\\[index\\]");
    EXPECT_DEATH(ids.Unregister(0), "Assertion: index && m_refArray\\[index\\]");
}
