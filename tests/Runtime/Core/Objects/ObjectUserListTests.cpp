/*
 * Checks the two-way links between user lists and the nodes attached to them. Joining two lists
 * puts a link in each, holding the slot of its partner in the other; a node takes one link in a
 * list and records that list and slot itself. Removal fills the gap with the last link, so the
 * moved link's partner must learn its new slot. The tests change links, then a shared helper
 * checks both directions.
 */
#include "Runtime/Core/Objects/ObjectUserList.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Every link's back link points at it (lists) or the node records it.
void ExpectConsistent(const std::vector<const ObjectUserList*>& lists)
{
    for (const ObjectUserList* list : lists)
    {
        const dynamic_array<ObjectUserLink>& links = list->GetLinks();
        for (std::size_t i = 0; i < links.size(); ++i)
        {
            // The peer's type is known only from this value: -1 means a node, so the check must
            // come before either cast.
            if (links[i].peerIndex == -1)
            {
                const auto* node = static_cast<const ObjectUserNode*>(links[i].peer);
                EXPECT_EQ(list, node->GetList());
                EXPECT_EQ(static_cast<std::int32_t>(i), node->GetIndex());
                continue;
            }
            const auto* peer = static_cast<const ObjectUserList*>(links[i].peer);
            // Guards the indexing below; any other negative index becomes a huge unsigned value
            // and fails here. A failure leaves only this helper, and the calling test goes on.
            ASSERT_LT(static_cast<std::size_t>(links[i].peerIndex), peer->GetLinkCount());
            const ObjectUserLink& back =
                peer->GetLinks()[static_cast<std::size_t>(links[i].peerIndex)];
            EXPECT_EQ(list, back.peer);
            EXPECT_EQ(static_cast<std::int32_t>(i), back.peerIndex);
        }
    }
}

TEST(ObjectUserList, ClearingOnePeerLeavesTheOthersLinkedBothWays)
{
    ObjectUserList a(nullptr, kMemBaseObject), b(nullptr, kMemBaseObject),
        c(nullptr, kMemBaseObject);
    a.AddUser(b);
    a.AddUser(c);
    b.AddUser(c);
    ExpectConsistent({&a, &b, &c});

    // Before this a is [b, c] and c is [a, b]. Dropping b moves a's link to c from slot 1 to 0, so
    // the index kept in c must follow.
    b.Clear();
    EXPECT_EQ(0u, b.GetLinkCount());
    ASSERT_EQ(1u, a.GetLinkCount());
    EXPECT_EQ(&c, a.GetLinks()[0].peer);
    ASSERT_EQ(1u, c.GetLinkCount());
    EXPECT_EQ(&a, c.GetLinks()[0].peer);
    EXPECT_EQ(0, c.GetLinks()[0].peerIndex);
    ExpectConsistent({&a, &b, &c});
}

TEST(ObjectUserList, RemovingAMiddleLinkRepairsTheMovedLinksPeer)
{
    ObjectUserList a(nullptr, kMemBaseObject), b(nullptr, kMemBaseObject),
        c(nullptr, kMemBaseObject);
    ObjectUserNode node(nullptr);
    a.AddUser(b);
    node.Attach(a);
    a.AddUser(c);
    // One side at a time, as Clear does: c's link moves into slot 0 and c's
    // back link learns its new index.
    a.RemoveLink(0);
    // RemoveLink leaves the partner's link in place. Without this call b would still name slot 0
    // of a, which now holds c.
    b.RemoveLink(0);
    ASSERT_EQ(2u, a.GetLinkCount());
    EXPECT_EQ(&c, a.GetLinks()[0].peer);
    EXPECT_EQ(0, c.GetLinks()[0].peerIndex);
    ExpectConsistent({&a, &b, &c});
    // The last link goes without moving anything.
    node.Detach();
    EXPECT_EQ(1u, a.GetLinkCount());
    ExpectConsistent({&a, &c});
    // Moving a node's link updates the node's index.
    ObjectUserNode late(nullptr);
    late.Attach(a);
    a.RemoveLink(0);
    c.RemoveLink(0);
    EXPECT_EQ(0, late.GetIndex());
    ExpectConsistent({&a, &c});
}

TEST(ObjectUserList, NodesMoveBetweenListsAndDetachTwiceSafely)
{
    ObjectUserList first(nullptr, kMemBaseObject), second(nullptr, kMemBaseObject),
        other(nullptr, kMemBaseObject);
    ObjectUserNode x(nullptr), y(nullptr);
    x.Attach(first);
    y.Attach(first);
    first.AddUser(other);
    x.Attach(second); // leaves first: the last link (to other) moves into slot 0
    EXPECT_EQ(&second, x.GetList());
    EXPECT_EQ(0, x.GetIndex());
    EXPECT_EQ(2u, first.GetLinkCount());
    ExpectConsistent({&first, &second, &other});

    first.Clear();
    EXPECT_EQ(nullptr, y.GetList());
    EXPECT_EQ(-1, y.GetIndex());
    EXPECT_EQ(0u, other.GetLinkCount());
    // Clear has already unhooked y, so these calls run on a node without a list.
    y.Detach();
    y.Detach();
    x.Detach();
    EXPECT_EQ(0u, second.GetLinkCount());
    EXPECT_EQ(-1, x.GetIndex());
}
} // namespace
