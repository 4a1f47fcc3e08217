/*
 * Checks the Transform tree: parenting, sibling order, path lookup, repair of damaged links and
 * destruction. Most tests build a small tree with the fixture's helpers, clear the events or log
 * that building it produced, make one change and compare child order, parent pointers, messages or
 * log texts. Damaged trees are made by writing a parent pointer or child list directly, since
 * SetParent would refuse a loop. Parent and child each hold a link to the other, so many checks
 * look at both sides.
 */
#include "Runtime/Core/Scene/Transform/Transform.h"

#include "Runtime/Core/SerializedFile/AwakeQueue.h"
#include "SceneTestSupport.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
class TransformHierarchyTest : public SceneTest
{
protected:
    // root with children a, b, c in this order.
    void MakeFamily()
    {
        // Each call makes four new GameObjects and points the members at them. An earlier family
        // stays alive until TearDown but is no longer reachable through the members.
        m_Root = &TransformOf(MakeGameObject("root"));
        m_A = &TransformOf(MakeGameObject("a", m_Root));
        m_B = &TransformOf(MakeGameObject("b", m_Root));
        m_C = &TransformOf(MakeGameObject("c", m_Root));
    }
    std::string ChildNames(const Transform& parent)
    {
        // Names are joined without a separator, so children a, b and c read "abc".
        std::string names;
        for (const Transform* child : parent.GetChildren())
            names += child->GetName();
        return names;
    }

    Transform* m_Root = nullptr;
    Transform* m_A = nullptr;
    Transform* m_B = nullptr;
    Transform* m_C = nullptr;
};

typedef std::vector<std::string> Strings;

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}
} // namespace

TEST_F(TransformHierarchyTest, RefusedParentingChangesNothing)
{
    GameObject& top = MakeGameObject("top");
    AddComponent<TestComponent>(top);
    Transform& a = TransformOf(top);
    Transform& child = TransformOf(MakeGameObject("child", &a));
    Transform& grandchild = TransformOf(MakeGameObject("grandchild", &child));
    GameObject& doomed = MakeGameObject("doomed");
    // Only marks the GameObject; it still exists, so it can be tried below both as parent and as
    // child.
    doomed.SetBeingDestroyed();
    Events().clear();

    // Asking for the parent it already has counts as success, yet sends no message.
    EXPECT_TRUE(child.SetParent(&a)) << "the current parent";
    EXPECT_FALSE(a.SetParent(&a));
    // The grandchild hangs below a, so accepting this would close a loop.
    EXPECT_FALSE(a.SetParent(&grandchild));
    EXPECT_FALSE(child.SetParent(&TransformOf(doomed)));
    EXPECT_FALSE(TransformOf(doomed).SetParent(&a));
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(nullptr, a.GetParent());
    EXPECT_EQ(&a, child.GetParent());
    EXPECT_EQ(1, a.GetChildrenCount());
    // A refusal shows only in the return value; nothing is logged.
    EXPECT_EQ(0, m_Log.CountContaining(""));
}

TEST_F(TransformHierarchyTest, MovesAreAnnouncedAroundTheChange)
{
    GameObject& oldParent = MakeGameObject("old");
    AddComponent<TestComponent>(oldParent);
    GameObject& newParent = MakeGameObject("new");
    AddComponent<TestComponent>(newParent);
    GameObject& moved = MakeGameObject("moved", &TransformOf(oldParent));
    AddComponent<TestComponent>(moved);
    GameObject& below = MakeGameObject("below", &TransformOf(moved));
    AddComponent<TestComponent>(below);
    // Changes still pending from the set-up are flushed before the events are cleared, so they
    // cannot mix with those of the move.
    TransformOf(oldParent).FlushPendingChanges();
    TransformOf(newParent).FlushPendingChanges();
    Events().clear();

    ASSERT_TRUE(TransformOf(moved).SetParent(&TransformOf(newParent)));
    // The whole subtree first hears that the parent is about to change, top down. After the change
    // each object gets its transform message and then its parent message, again top down. The old
    // and the new parent hear about their children last.
    EXPECT_EQ(
        Strings({"OnBeforeTransformParentChanged:moved", "OnBeforeTransformParentChanged:below",
                 "OnTransformChanged:moved:32", "OnTransformParentChanged:moved",
                 "OnTransformChanged:below:289", "OnTransformParentChanged:below",
                 "OnTransformChildrenChanged:old", "OnTransformChildrenChanged:new"}),
        Events());

    Events().clear();
    // The move to the top level leaves only one parent to tell, "new". The moved object reports
    // before its child, so its event is at index 0.
    TransformOf(moved).SetParent(nullptr, Transform::kLocalPositionStays);
    EXPECT_EQ("OnTransformChanged:moved:43", EventsStartingWith("OnTransformChanged:")[0]);
    EXPECT_EQ(Strings({"OnTransformChildrenChanged:new"}),
              EventsStartingWith("OnTransformChildrenChanged:"));
}

TEST_F(TransformHierarchyTest, WorldValuesStayUnlessLocalValuesAreAsked)
{
    Transform& parent = TransformOf(MakeGameObject("parent"));
    // Position, rotation and scale all differ from the defaults, so a mix-up of local and world
    // values would show. The child's (1, 2, 3) is doubled to (2, 4, 6), turned to (6, 4, -2) and
    // shifted to (16, 4, -2).
    parent.SetLocalPosition(Vector3f(10, 0, 0));
    parent.SetLocalEulerAngles(Vector3f(0, 90, 0));
    parent.SetLocalScale(Vector3f(2, 2, 2));
    Transform& child = TransformOf(MakeGameObject("child", &parent));
    child.SetLocalPosition(Vector3f(1, 2, 3));
    const Vector3f world = child.GetPosition();
    const Quaternionf rotation = child.GetRotation();

    ASSERT_TRUE(child.SetParent(nullptr));
    ExpectNear(world, child.GetPosition());
    ExpectNear(world, child.GetLocalPosition());
    // A quaternion and its negative are the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(1.0f, std::fabs(Dot(rotation, child.GetRotation())), 1e-5f);
    // The parent's scale of 2 moves into the child's own scale when it leaves, and is divided out
    // again when it returns.
    ExpectNear(Vector3f(2, 2, 2), child.GetLocalScale());

    ASSERT_TRUE(child.SetParent(&parent));
    ExpectNear(Vector3f(1, 2, 3), child.GetLocalPosition());
    ExpectNear(Vector3f(1, 1, 1), child.GetLocalScale());

    // Now the local values are kept, so the child jumps in the world from (16, 4, -2) to (1, 2,
    // 3).
    ASSERT_TRUE(child.SetParent(nullptr, Transform::kLocalPositionStays));
    ExpectNear(Vector3f(1, 2, 3), child.GetLocalPosition());
    ExpectNear(Vector3f(1, 2, 3), child.GetPosition());
}

TEST_F(TransformHierarchyTest, SiblingIndexMovesWithinTheParent)
{
    struct Case
    {
        const char* moved;
        int index;
        const char* expected;
    };
    // A negative index or one past the end means last place. Other indices are places in the
    // resulting order: a moved to 1 leaves "bc" and goes in after b, giving "bac".
    const Case cases[] = {
        {"a", -1, "bca"}, {"a", 5, "bca"}, {"a", 3, "bca"}, {"a", 1, "bac"},
        {"c", 0, "cab"},  {"b", 2, "acb"}, {"a", 0, "abc"},
    };
    for (const Case& entry : cases)
    {
        // A new family for each case, so every move starts from "abc" and not from the result of
        // the case before.
        MakeFamily();
        Transform* moved = entry.moved[0] == 'a' ? m_A : entry.moved[0] == 'b' ? m_B : m_C;
        moved->SetSiblingIndex(entry.index, true);
        EXPECT_EQ(entry.expected, ChildNames(*m_Root)) << entry.moved << " to " << entry.index;
    }
}

TEST_F(TransformHierarchyTest, SiblingMovesReachTheSubtreeOnlyWhenSomethingMoves)
{
    MakeFamily();
    GameObject& below = MakeGameObject("below", m_A);
    AddComponent<TestComponent>(below);
    AddComponent<TestComponent>(*m_A->GetGameObjectPtr());
    Events().clear();

    // a is already first, so this changes nothing and sends nothing.
    m_A->SetSiblingIndex(0, true);
    EXPECT_TRUE(Events().empty());
    // A real move is announced as a parent change, to a and also to the object below it, although
    // neither has a new parent.
    m_A->SetSiblingIndex(2, true);
    EXPECT_EQ(Strings({"OnTransformParentChanged:a", "OnTransformParentChanged:below"}),
              EventsStartingWith("OnTransformParentChanged:"));
}

TEST_F(TransformHierarchyTest, RelativePathsFindChildrenByName)
{
    MakeFamily();
    // Two children are now called a, and only the second holds x. The search for "a/x" must go on
    // to the second after the first leads nowhere, while plain "a" still gives the first.
    m_B->GetGameObjectPtr()->SetName("a");
    Transform& target = TransformOf(MakeGameObject("x", m_B));
    Transform& hidden = TransformOf(MakeGameObject(".hidden", m_C));

    EXPECT_EQ(&target, m_Root->FindRelativeTransform("a/x", false))
        << "the second child named a holds x";
    EXPECT_EQ(m_A, m_Root->FindRelativeTransform("a", false));
    // An empty path is the Transform itself, and ".." above a root gives null.
    EXPECT_EQ(m_Root, m_Root->FindRelativeTransform("", false));
    EXPECT_EQ(nullptr, m_Root->FindRelativeTransform("..", false));
    EXPECT_EQ(m_Root, m_A->FindRelativeTransform("..", false));
    // A name that merely begins with a dot is an ordinary name; only ".." steps up to the parent.
    EXPECT_EQ(&hidden, m_A->FindRelativeTransform("../c/.hidden", false));
    EXPECT_EQ(nullptr, m_Root->FindRelativeTransform("A", false)) << "case matters";
    EXPECT_EQ(&target, m_Root->FindRelativeTransform("a/x/", false));

    // With the second argument true, inactive GameObjects are passed over; with false they are
    // still found.
    m_C->GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(nullptr, m_Root->FindRelativeTransform("c", true));
    EXPECT_EQ(m_C, m_Root->FindRelativeTransform("c", false));

    // Active-only holds at every level of the path, not just the first.
    target.GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(nullptr, m_Root->FindRelativeTransform("a/x", true));
    EXPECT_EQ(&target, m_Root->FindRelativeTransform("a/x", false));
}

TEST_F(TransformHierarchyTest, VeryDeepRelativePathsStopAtTheNestingLimit)
{
    Transform& root = TransformOf(MakeGameObject("root"));
    Transform* parent = &root;
    std::string path;
    for (int i = 1; i <= 2001; ++i)
    {
        const std::string name = "n" + std::to_string(i);
        parent = &TransformOf(MakeGameObject(name.c_str(), parent, false));
        // Here path holds 1999 names, each with its slash, so adding this name makes 2000 levels,
        // the deepest path that is still found.
        if (i == 2000)
        {
            EXPECT_EQ(parent, root.FindRelativeTransform(path + name, false));
        }
        path += name + "/";
    }
    // Drops the last slash, leaving exactly 2001 names, one level more than the search follows.
    path.pop_back();
    EXPECT_EQ(nullptr, root.FindRelativeTransform(path, false));
}

TEST_F(TransformHierarchyTest, ActivePathsStartFromActiveGameObjects)
{
    Transform& parent = TransformOf(MakeGameObject("P"));
    Transform& nested = TransformOf(MakeGameObject("C", &parent));
    Transform& rootC = TransformOf(MakeGameObject("Croot"));
    // F and Foo surround the lookup of "Fo" below, which must match neither: names have to be
    // equal, not just begin alike.
    TransformOf(MakeGameObject("F"));
    TransformOf(MakeGameObject("Foo"));
    Transform& inactiveChild = TransformOf(MakeGameObject("D", &parent));
    inactiveChild.GetGameObjectPtr()->SetActive(false);

    // Without a leading slash the first name may match at any depth; with one it must be a root.
    EXPECT_EQ(&nested, FindActiveTransformByPath("C"));
    EXPECT_EQ(nullptr, FindActiveTransformByPath("/C")) << "C has a parent";
    EXPECT_EQ(&rootC, FindActiveTransformByPath("/Croot"));
    EXPECT_EQ(&nested, FindActiveTransformByPath("/P/C"));
    EXPECT_EQ(nullptr, FindActiveTransformByPath("P/D")) << "first level below is active only";
    EXPECT_EQ(nullptr, FindActiveTransformByPath("Fo"));
    EXPECT_EQ(nullptr, FindActiveTransformByPath("/"));
    // A leading slash makes even a relative search start at the roots, so the result does not
    // depend on Croot, where it is called.
    EXPECT_EQ(&nested, TransformOf(*rootC.GetGameObjectPtr()).FindRelativeTransform("/P/C", false));

    // The given ancestor is left out of the path. With null the path starts from the root, and a
    // Transform relative to itself gives an empty path.
    EXPECT_EQ("C", BuildRelativePath(nested, &parent));
    EXPECT_EQ("P/C", BuildRelativePath(nested, nullptr));
    EXPECT_EQ("", BuildRelativePath(parent, &parent));
}

TEST_F(TransformHierarchyTest, AncestorQueries)
{
    MakeFamily();
    Transform& below = TransformOf(MakeGameObject("below", m_A));
    EXPECT_EQ(0, m_Root->CountAncestors());
    // Counts parents only, not the object itself: below, a, root gives 2.
    EXPECT_EQ(2, below.CountAncestors());
    // A Transform counts as a child of itself here, so callers needing a strict descendant must
    // rule out equality.
    EXPECT_TRUE(m_Root->IsChildOf(*m_Root));
    EXPECT_TRUE(below.IsChildOf(*m_Root));
    EXPECT_FALSE(m_Root->IsChildOf(below));
    EXPECT_FALSE(below.IsChildOf(*m_B));
}

TEST_F(TransformHierarchyTest, RepairFixesValuesAndChildLinks)
{
    MakeFamily();
    // Writing to the list directly goes around the checks of SetParent. The list ends up as a, b,
    // c, a, a, null, stranger.
    Transform::TransformList& children = m_Root->GetChildrenInternal();
    children.push_back(m_A);
    children.push_back(m_A);
    children.push_back(nullptr);
    Transform& stranger = TransformOf(MakeGameObject("stranger"));
    children.push_back(&stranger);
    Transform& orphan = TransformOf(MakeGameObject("orphan"));
    // The reverse damage: orphan names root as its parent, but root does not list it.
    orphan.SetParentInternal(m_Root);
    m_Log.Clear();

    m_Root->CheckConsistency();
    EXPECT_EQ("abc", ChildNames(*m_Root));
    // Both extra links to a are covered by one message.
    EXPECT_EQ(1, m_Log.CountContaining("CheckConsistency: Transform child is linked multiple times "
                                       "to parent; removed extraneous links from parent"));
    EXPECT_EQ(1, m_Log.CountContaining("CheckConsistency: Transform child can't be loaded"));
    EXPECT_EQ(1, m_Log.CountContaining("CheckConsistency: Transform child has another parent"));

    // The check on root did not add the orphan, as root has no link to it. The orphan's own check
    // follows its parent pointer and enters it at the end of the list.
    orphan.CheckConsistency();
    EXPECT_EQ("abcorphan", ChildNames(*m_Root));

    // Loaded values: a zero rotation and a NaN position component.
    Transform& loaded = TransformOf(MakeGameObject("loaded"));
    // A zero quaternion is no rotation and becomes the identity. Of the vectors only the NaN and
    // infinite components are replaced, by 0; the others keep their values.
    loaded.SetLocalRotation(Quaternionf(0, 0, 0, 0));
    loaded.SetLocalPosition(Vector3f(std::numeric_limits<float>::quiet_NaN(), 2, 3));
    loaded.SetLocalScale(Vector3f(std::numeric_limits<float>::infinity(), 1, 1));
    loaded.CheckConsistency();
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), loaded.GetLocalRotation());
    EXPECT_EQ(Vector3f(0, 2, 3), loaded.GetLocalPosition());
    EXPECT_EQ(Vector3f(0, 1, 1), loaded.GetLocalScale());
}

TEST_F(TransformHierarchyTest, LoadedParentLoopsAreReportedAndCut)
{
    // As loaded: a's parent is b and b's parent is a, each listing the other
    // as its child; c hangs below a.
    Transform& a = TransformOf(MakeGameObject("a"));
    Transform& b = TransformOf(MakeGameObject("b"));
    Transform& c = TransformOf(MakeGameObject("c"));
    a.SetParentInternal(&b);
    b.GetChildrenInternal().push_back(&a);
    b.SetParentInternal(&a);
    a.GetChildrenInternal().push_back(&b);
    c.SetParentInternal(&a);
    a.GetChildrenInternal().push_back(&c);
    m_Log.Clear();

    // The loader's order: every object's consistency check, then after-load.
    AwakeQueue queue(kMemTempAlloc);
    for (Transform* transform : {&c, &a, &b})
        queue.Add(*transform);
    queue.AwakeInGroupOrder(kAfterLoadDefault, true);

    // Checking c walks c, a, b and back to a: b closes the loop.
    EXPECT_EQ(1, m_Log.CountContaining("Transform parent chain forms a loop"));
    // Only b's link to its parent is cut, on both sides: b becomes a root and a no longer lists
    // it. The rest stays, so c has the two ancestors a and b.
    EXPECT_EQ(nullptr, b.GetParent());
    EXPECT_EQ(&b, a.GetParent());
    EXPECT_EQ("a", ChildNames(b));
    EXPECT_EQ("c", ChildNames(a));
    EXPECT_EQ(2, c.CountAncestors());
    EXPECT_TRUE(c.IsChildOf(b));
    EXPECT_EQ(Vector3f(0, 0, 0), c.GetPosition());
    EXPECT_TRUE(c.GetGameObjectPtr()->IsActive());

    // A Transform that is its own parent.
    Transform& self = TransformOf(MakeGameObject("self"));
    self.SetParentInternal(&self);
    self.GetChildrenInternal().push_back(&self);
    self.CheckConsistency();
    EXPECT_EQ(nullptr, self.GetParent());
    EXPECT_EQ(0, self.GetChildrenCount());
    // The log was not cleared after the first loop, so this counts one message from each.
    EXPECT_EQ(2, m_Log.CountContaining("Transform parent chain forms a loop"));
}

TEST_F(TransformHierarchyTest, DestroyedTransformsLeaveTheHierarchy)
{
    MakeFamily();
    Transform& below = TransformOf(MakeGameObject("below", m_B));
    // Taken before the Transform is destroyed, since m_B can no longer be used afterwards.
    GameObject& b = *m_B->GetGameObjectPtr();
    // Destroys the Transform but not its GameObject, which is left without one. The child below is
    // not destroyed with it but becomes a root.
    DestroyObjectNow(m_B);
    EXPECT_EQ("ac", ChildNames(*m_Root));
    EXPECT_EQ(nullptr, below.GetParent());
    EXPECT_EQ(nullptr, b.GetTransform());

    // Takes a out of root's list but leaves a's own parent pointer set. Destroying it afterwards
    // must therefore cope with a parent that no longer lists it, and leave c in place.
    m_A->RemoveFromParent(true);
    EXPECT_EQ("c", ChildNames(*m_Root));
    EXPECT_EQ(m_Root, m_A->GetParent()) << "kept for the caller, which destroys it next";
    DestroyObjectNow(m_A);
    EXPECT_EQ("c", ChildNames(*m_Root));
}
