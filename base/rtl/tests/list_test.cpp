/*
 * Exercises the intrusive list TList, whose nodes carry their own TLink members, so that linking,
 * moving and splicing only rewire links inside nodes the tests own. Most order checks go through
 * Names, which walks the list both ways and returns the node names as one string. The fixture
 * tests share five named nodes and one list tied to m_byAge; a second list type tied to m_byName
 * shows that the two links of a node are independent. The death tests at the end pin the assertion
 * texts for wrong offsets, bounds and arguments.
 */
#include <gtest/gtest.h>

#include "base/rtl/core/list.h"

#include <new>
#include <string>

namespace {

// A node that can sit in two lists; the second link is not at offset 0, so
// a wrong offset is visible.
struct Node {
    char name;
    TLink m_byAge;
    TLink m_byName;
};

using AgeList = LIST_DECLARE(Node, m_byAge);
using NameList = LIST_DECLARE(Node, m_byName);

// The list read forwards; checked against a backwards walk.
template <class List>
std::string Names(const List& list) {
    std::string forward, backward;
    for (const Node* node = list.Head(); node; node = list.Next(node))
        forward += node->name;
    // Inserting at the front turns the tail-to-head walk back into list order, so a wrong previous
    // link shows up as a mismatch.
    for (const Node* node = list.Tail(); node; node = list.Prev(node))
        backward.insert(backward.begin(), node->name);
    EXPECT_EQ(forward, backward);
    return forward;
}

// Each test gets a new fixture, so the nodes start unlinked. The list is declared last and is
// therefore destroyed first, while its nodes still exist.
struct ListFixture : ::testing::Test {
    Node a{'A', {}, {}}, b{'B', {}, {}}, c{'C', {}, {}}, d{'D', {}, {}}, e{'E', {}, {}};
    AgeList list;
};

} // namespace

TEST_F(ListFixture, LinkPlacesRelativeToTheExistingNode) {
    EXPECT_EQ(nullptr, list.Head());
    EXPECT_EQ(nullptr, list.Tail());
    list.Link(&a);
    list.Link(&b, LIST_LINK_AFTER); // no existing node: first
    EXPECT_EQ("BA", Names(list));
    list.Link(&c, LIST_LINK_BEFORE); // no existing node: last
    // From BAC, placing d after b gives BDAC; placing e before b then makes e the new head, EBDAC.
    list.Link(&d, LIST_LINK_AFTER, &b);
    list.Link(&e, LIST_LINK_BEFORE, &b);
    EXPECT_EQ("EBDAC", Names(list));
    EXPECT_EQ(&e, list.Head());
    EXPECT_EQ(&c, list.Tail());
    EXPECT_EQ(nullptr, list.Prev(&e));
    EXPECT_EQ(nullptr, list.Next(&c));
}

// A linked node is taken out of its place first, also when it is the
// existing node's neighbour.
TEST_F(ListFixture, RelinkingMovesTheNode) {
    for (Node* node : {&a, &b, &c, &d})
        list.Link(node);
    list.Link(&a, LIST_LINK_BEFORE, &b);
    EXPECT_EQ("ABCD", Names(list));
    list.Link(&b, LIST_LINK_AFTER, &a);
    EXPECT_EQ("ABCD", Names(list));
    list.Link(&c, LIST_LINK_BEFORE, &b);
    EXPECT_EQ("ACBD", Names(list));
    list.Link(&d, LIST_LINK_AFTER);
    EXPECT_EQ("DACB", Names(list));
    // Without a link type Link appends, so d goes from head to tail.
    list.Link(&d);
    EXPECT_EQ("ACBD", Names(list));

    AgeList other;
    // Both lists use m_byAge, and a link holds one place at a time, so joining the other list
    // takes c out of this one.
    other.Link(&c);
    EXPECT_EQ("ABD", Names(list));
    EXPECT_EQ("C", Names(other));
}

TEST_F(ListFixture, UnlinkingIsIdempotent) {
    for (Node* node : {&a, &b, &c})
        list.Link(node);
    list.Unlink(&b);
    EXPECT_FALSE(b.m_byAge.IsLinked());
    EXPECT_EQ(nullptr, b.m_byAge.Next());
    list.Unlink(&b);
    b.m_byAge.Unlink();
    EXPECT_EQ("AC", Names(list));
    // A link can leave its list without the list object; the list still ends up correctly empty.
    a.m_byAge.Unlink();
    c.m_byAge.Unlink();
    EXPECT_EQ("", Names(list));
    {
        Node temp{'T', {}, {}};
        list.Link(&temp);
        list.Link(&a);
        EXPECT_EQ("TA", Names(list));
    } // a destroyed node leaves its lists
    EXPECT_EQ("A", Names(list));
}

TEST_F(ListFixture, OneNodeInTwoLists) {
    NameList names;
    for (Node* node : {&c, &a, &b})
        list.Link(node);
    for (Node* node : {&a, &b, &c})
        names.Link(node);
    EXPECT_EQ("CAB", Names(list));
    EXPECT_EQ("ABC", Names(names));
    // This touches only m_byAge, so a keeps its place in the list by name.
    list.Unlink(&a);
    EXPECT_EQ("CB", Names(list));
    EXPECT_EQ("ABC", Names(names));
    EXPECT_EQ(offsetof(Node, m_byName), b.m_byName.CalcLinkOffset());
}

TEST_F(ListFixture, UnlinkAllAndDestructionLeaveNodesUnlinked) {
    {
        AgeList scoped;
        for (Node* node : {&a, &b, &c})
            scoped.Link(node);
    }
    for (Node* node : {&a, &b, &c})
        EXPECT_FALSE(node->m_byAge.IsLinked());
    for (Node* node : {&a, &b, &c})
        list.Link(node);
    list.UnlinkAll();
    EXPECT_EQ(nullptr, list.Head());
    EXPECT_FALSE(a.m_byAge.IsLinked());
    EXPECT_FALSE(c.m_byAge.IsLinked());
    list.Link(&c);
    EXPECT_EQ("C", Names(list));
}

TEST_F(ListFixture, Splice) {
    // One Splice call. The nodes strictly between after and before leave the source in order; a
    // missing bound means from the head or through the tail. For example, A and E as bounds in
    // ABCDE move BCD, which placed after x in xy gives xBCDy and leaves AE.
    struct Case {
        const char* source;
        char after, before; // 0: none
        uint32_t linkType;
        char existing;
        const char* dest; // "xy" before the splice
        const char* destAfter;
        const char* sourceAfter;
    };
    static const Case kCases[] = {
        {"ABCDE", 0, 0, LIST_LINK_BEFORE, 0, "xy", "xyABCDE", ""}, // append all
        {"ABCDE", 0, 0, LIST_LINK_AFTER, 0, "xy", "ABCDExy", ""},  // prepend all
        {"ABCDE", 'A', 'E', LIST_LINK_AFTER, 'x', "xy", "xBCDy", "AE"},
        {"ABCDE", 'B', 0, LIST_LINK_BEFORE, 'y', "xy", "xCDEy", "AB"},
        {"ABCDE", 0, 'C', LIST_LINK_BEFORE, 0, "", "AB", "CDE"},
        {"ABCDE", 'C', 'D', LIST_LINK_BEFORE, 0, "xy", "xy", "ABCDE"}, // neighbours: empty run
        {"ABCDE", 'E', 0, LIST_LINK_BEFORE, 0, "xy", "xy", "ABCDE"},   // after the tail: empty
        {"", 0, 0, LIST_LINK_BEFORE, 0, "xy", "xy", ""},               // empty source
    };
    for (const Case& c : kCases) {
        Node nodes[7];
        const std::string all = std::string("ABCDE") + "xy";
        for (size_t i = 0; i < all.size(); ++i)
            nodes[i].name = all[i];
        // A name's position in the string is its node's index, so x is nodes[5]; 0 becomes null,
        // meaning no bound or no existing node.
        auto find = [&](char name) -> Node* { return name ? &nodes[all.find(name)] : nullptr; };
        AgeList source, dest;
        for (const char* p = c.source; *p; ++p)
            source.Link(find(*p));
        for (const char* p = c.dest; *p; ++p)
            dest.Link(find(*p));
        dest.Splice(&source, find(c.after), find(c.before), c.linkType, find(c.existing));
        EXPECT_EQ(c.destAfter, Names(dest)) << c.source << " " << c.after << c.before;
        EXPECT_EQ(c.sourceAfter, Names(source)) << c.source << " " << c.after << c.before;
    }
}

TEST_F(ListFixture, MovedListKeepsItsNodes) {
    for (Node* node : {&a, &b, &c})
        list.Link(node);
    AgeList moved(std::move(list));
    EXPECT_EQ("", Names(list));
    EXPECT_EQ("ABC", Names(moved));
    list.Link(&d);
    // Move assignment replaces the contents: d, linked just before, ends up unlinked and is not
    // merged with a, b and c.
    list = std::move(moved);
    EXPECT_FALSE(d.m_byAge.IsLinked());
    EXPECT_EQ("ABC", Names(list));
    EXPECT_EQ("", Names(moved));
    moved.Link(&e); // a moved-from list is still usable
    EXPECT_EQ("E", Names(moved));

    // A moved link takes its node's place.
    Node copy{'Z', std::move(b.m_byAge), {}};
    EXPECT_FALSE(b.m_byAge.IsLinked());
    EXPECT_EQ("AZC", Names(list));
    Node fresh{'F', copy.m_byAge, {}}; // a copied link starts unlinked
    EXPECT_FALSE(fresh.m_byAge.IsLinked());
}

TEST(List, RuntimeOffsetAndDeleteAll) {
    // Static because the destructor of a local class cannot use an automatic variable of the
    // enclosing function.
    static int s_deleted = 0;
    struct Owned {
        int value;
        TLink m_link;
        ~Owned() { ++s_deleted; }
    };
    // A plain TList does not know where the link sits, so the offset must be set before the first
    // Link.
    TList<Owned> list;
    EXPECT_EQ(LINK_OFFSET_UNINIT, list.LinkOffset());
    list.SetLinkOffset(offsetof(Owned, m_link));
    list.SetLinkOffset(offsetof(Owned, m_link)); // allowed again while empty
    for (int i = 0; i < 4; ++i)
        list.Link(new Owned{i, {}});
    list.DeleteAll();
    EXPECT_EQ(4, s_deleted);
    EXPECT_EQ(nullptr, list.Head());
}

TEST_F(ListFixture, DeathAssertionTexts) {
    list.Link(&a);
    // With a linked, changing the offset would make the list look for links in the wrong place
    // within its nodes.
    EXPECT_DEATH(list.SetLinkOffset(0), "Assertion: !Head\\(\\)");
    EXPECT_DEATH(list.Link(&a, LIST_LINK_AFTER, &a), "Assertion: node != existingNode");
    EXPECT_DEATH(list.Link(&b, 3, &a),
                 "Assertion: \\(linkType == LIST_LINK_AFTER\\) \\|\\| \\(linkType == LIST_LINK_BEFORE\\)");
    EXPECT_DEATH(list.Unlink(nullptr), "Assertion: node");

    TList<Node> uninit;
    EXPECT_DEATH(uninit.Link(&b), "Assertion: m_linkOffset != LINK_OFFSET_UNINIT");

    // a sits in a list, but not in this one: its link here is unlinked.
    NameList names;
    EXPECT_DEATH(names.Link(&c, LIST_LINK_AFTER, &a), "Assertion: linkOffset == CalcLinkOffset\\(\\)");

    // The lists link through different members, so nodes cannot pass directly from one to the
    // other.
    EXPECT_DEATH(list.Splice(&names), "Assertion: m_linkOffset == list->m_linkOffset");
    EXPECT_DEATH(list.Splice(&list), "Assertion: sourceTerminator != &m_terminator");

    // Bounds out of order.
    AgeList source;
    for (Node* node : {&c, &d, &e})
        source.Link(node);
    // Nothing follows the tail e, so no run can reach c. With no end bound the same start is a
    // valid empty run, as in the Splice cases.
    EXPECT_DEATH(list.Splice(&source, &e, &c), "Assertion: firstNode");
    // Only e follows d, so the end bound c is not found.
    EXPECT_DEATH(list.Splice(&source, &d, &c), "Assertion: lastNextNode");

    // TermCheck already holds for 5, so it cannot be marked again.
    EXPECT_DEATH(TLink::TermMark(5), "Assertion: !TermCheck\\(ptr\\)");
#if !defined(KS_SANITIZE) && !defined(KS_TSAN) // sanitizer builds report or assume away the misaligned call
    // The buffer is aligned to 8, so buffer + 2 leaves 2 under the mask 3 and the constructor
    // asserts. The two extra bytes keep the shifted TLink inside the buffer.
    alignas(8) unsigned char buffer[sizeof(TLink) + 2];
    EXPECT_DEATH(new (buffer + 2) TLink, "Assertion: !\\(\\(uintptr_t\\)this & 3\\)");
#endif
}
