/*
 * Drives four linked objects through joining, sharing an owner, moving, leaving and dissolving,
 * and compares the ring order after the structural steps. The order comes from a walk that starts
 * at a chosen member and follows the forward links until it is back there.
 */
#include <gtest/gtest.h>

#include "base/rtl/ring.h"

#include <vector>

namespace {

// The members in ring order from first; checked against the backward links.
std::vector<const CRing*> Members(const CRing* first) {
    std::vector<const CRing*> members;
    const CRing* member = first;
    // A lone ring is its own neighbour, so the body must run once before the test for the start.
    do {
        members.push_back(member);
        EXPECT_EQ(member, member->Next()->Prev());
        member = member->Next();
    } while (member != first);
    return members;
}

} // namespace

TEST(Ring, JoinOwnLeaveDissolve) {
    CRing a, b, c, d;
    int owner = 0, other = 0;
    EXPECT_EQ((std::vector<const CRing*>{&a}), Members(&a));
    a.SetOwner(&owner);
    b.Join(&a);
    // Join inserts directly after its argument, and the newcomer takes on the owner the ring
    // already has.
    c.Join(&b);
    EXPECT_EQ((std::vector<const CRing*>{&a, &b, &c}), Members(&a));
    EXPECT_EQ(&owner, c.Owner());

    b.SetOwner(&other);
    for (const CRing* member : Members(&a))
        EXPECT_EQ(&other, member->Owner());

    d.Join(&c);
    d.Join(&a); // moves within the ring
    EXPECT_EQ((std::vector<const CRing*>{&a, &d, &b, &c}), Members(&a));
    {
        CRing e;
        e.Join(&a);
        EXPECT_EQ(5u, Members(&a).size());
    } // a destroyed member leaves
    EXPECT_EQ((std::vector<const CRing*>{&a, &d, &b, &c}), Members(&a));

    b.Leave();
    EXPECT_EQ(nullptr, b.Owner());
    EXPECT_EQ((std::vector<const CRing*>{&b}), Members(&b));
    EXPECT_EQ((std::vector<const CRing*>{&a, &d, &c}), Members(&a));

    d.Dissolve();
    for (const CRing* member : {&a, &c, &d}) {
        EXPECT_EQ((std::vector<const CRing*>{member}), Members(member));
        EXPECT_EQ(nullptr, member->Owner());
    }
}
