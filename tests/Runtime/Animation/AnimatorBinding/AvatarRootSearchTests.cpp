// The avatar root search over GameObject hierarchies built in code, against
// a small skeleton whose IDs are zlib's crc32 of the node paths.
#include "Runtime/Animation/AnimatorBinding/AvatarRootSearch.h"

#include "Runtime/Animation/AnimatorBinding/TransformPathHash.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "tests/Runtime/Animation/AnimatorBinding/AnimatorBindingTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace
{
std::uint32_t Crc(const std::string& text)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// Root, Hips, Hips/Spine, Hips/LeftLeg; the name list holds each node's own name.
struct HipsSkeleton
{
    TestAvatar avatar{{0, Crc("Hips"), Crc("Hips/Spine"), Crc("Hips/LeftLeg")}, {-1, 0, 1, 1}};
    std::uint32_t names[4] = {Crc(""), Crc("Hips"), Crc("Spine"), Crc("LeftLeg")};
    const SkeletonConstant& skeleton = avatar.skeleton;
};

class AvatarRootSearchTest : public AnimatorBindingTest
{
protected:
    Transform& Node(const char* name, Transform* parent = nullptr)
    {
        return TransformOf(MakeGameObject(name, parent));
    }
};
} // namespace

TEST_F(AvatarRootSearchTest, PathHashesAreZlibCrcOfSlashJoinedNames)
{
    const std::uint32_t hips = PathHashAppend(kPathHashRootCrc, "Hips");
    EXPECT_EQ(Crc("Hips"), CRC32Finish(hips));
    EXPECT_EQ(Crc("Hips/Spine"), CRC32Finish(PathHashAppend(hips, "Spine")));
}

TEST_F(AvatarRootSearchTest, ChildrenAreFoundFromTheStartIndexWrappingAround)
{
    HipsSkeleton s;
    Transform& model = Node("Model");
    Transform& hips = Node("Hips", &model);
    Transform& leg = Node("LeftLeg", &hips);
    Transform& spine = Node("Spine", &hips);
    const std::uint32_t hipsState = PathHashAppend(kPathHashRootCrc, "Hips");

    struct Case
    {
        const char* path;
        int start;
        Transform* child;
    } cases[] = {
        {"Hips/Spine", 0, &spine}, {"Hips/Spine", 1, &spine}, {"Hips/LeftLeg", 1, &leg},
        {"Hips/LeftLeg", 5, &leg}, {"Hips/Tail", 0, nullptr},
    };
    for (const Case& c : cases)
    {
        const PathHashChild found = FindChildByPathHash(hips, hipsState, Crc(c.path), c.start);
        EXPECT_EQ(c.child, found.transform) << c.path << " from " << c.start;
        if (c.child != nullptr)
        {
            EXPECT_EQ(Crc(c.path), CRC32Finish(found.state)) << c.path;
        }
    }
    // Children out of skeleton order still all match.
    EXPECT_EQ(3, CountSkeletonPathMatches(model, s.skeleton, 0, kPathHashRootCrc));
    EXPECT_EQ(2, CountSkeletonPathMatches(hips, s.skeleton, 1, hipsState));
    EXPECT_EQ(0,
              CountSkeletonPathMatches(leg, s.skeleton, 3, PathHashAppend(hipsState, "LeftLeg")));
}

TEST_F(AvatarRootSearchTest, SearchTable)
{
    HipsSkeleton s;
    // A matching subtree below an unrelated one; the Model's Hips has its
    // children out of skeleton order.
    Transform& animator = Node("Animator");
    Transform& unrelated = Node("Unrelated", &animator);
    Node("Foo", &unrelated);
    Transform& model = Node("Model", &animator);
    Transform& hips = Node("Hips", &model);
    Node("LeftLeg", &hips);
    Node("Spine", &hips);
    EXPECT_EQ(&model, FindAvatarRoot(s.skeleton, s.names, animator, true));
    // By names: Model's only child is Hips (1), Hips has Spine and LeftLeg (2).
    EXPECT_EQ(&hips, FindAvatarRoot(s.skeleton, s.names, animator, false));

    // Two equal candidates: the earlier in pre-order wins either way.
    Transform& twins = Node("Twins");
    Transform& first = Node("P", &twins);
    Node("Hips", &first);
    Transform& second = Node("Q", &twins);
    Node("Hips", &second);
    EXPECT_EQ(&first, FindAvatarRoot(s.skeleton, s.names, twins, true));
    EXPECT_EQ(&first, FindAvatarRoot(s.skeleton, s.names, twins, false));

    // Nothing matches: none, by paths and by names.
    Transform& lone = Node("Lone");
    Transform& bar = Node("Bar", &Node("Foo", &lone));
    EXPECT_EQ(nullptr, FindAvatarRoot(s.skeleton, s.names, lone, true));
    EXPECT_EQ(nullptr, FindAvatarRoot(s.skeleton, s.names, lone, false));
    // A childless candidate scores 0 by names, even against a node named as it is.
    EXPECT_EQ(0, CountChildNameMatches(bar, s.skeleton, s.names));
    std::uint32_t barName[4] = {Crc("Bar"), Crc("Bar"), 0, 0};
    EXPECT_EQ(0, CountChildNameMatches(bar, s.skeleton, barName));
    EXPECT_EQ(2, CountChildNameMatches(*bar.GetParent(), s.skeleton, barName));
    EXPECT_EQ(0, CountChildNameMatches(*bar.GetParent(), s.skeleton, nullptr));

    // A skeleton without nodes scores 0 everywhere.
    TestAvatar empty({}, {});
    EXPECT_EQ(0, CountSkeletonPathMatches(model, empty.skeleton, 0, kPathHashRootCrc));
    EXPECT_EQ(0, CountChildNameMatches(model, empty.skeleton, s.names));
    EXPECT_EQ(nullptr, FindAvatarRoot(empty.skeleton, s.names, animator, true));
    EXPECT_EQ(nullptr, FindAvatarRoot(empty.skeleton, s.names, animator, false));
}

TEST_F(AvatarRootSearchTest, EarlyStopEndsTheWalk)
{
    // Three nodes all named Hips: A's one child scores 3 with 4 transforms
    // left, its childless Hips scores 0 and leaves 3 = the best: the walk ends
    // before B, whose two children would score 6.
    HipsSkeleton s;
    std::uint32_t names[4] = {Crc("Hips"), Crc("Hips"), Crc("Hips"), 0};
    Transform& animator = Node("Animator");
    Transform& a = Node("A", &animator);
    Node("Hips", &a);
    Transform& b = Node("B", &animator);
    Node("Hips", &b);
    Node("Hips", &b);
    EXPECT_EQ(6, CountChildNameMatches(b, s.skeleton, names));
    EXPECT_EQ(&a, FindAvatarRoot(s.skeleton, names, animator, false));

    std::vector<Transform*> list;
    CollectTransformsPreorder(animator, list);
    ASSERT_EQ(6u, list.size());
    EXPECT_EQ(&a, list[1]);
    EXPECT_EQ(&b, list[3]);
}
