/*
 * Checks how the active state travels through a GameObject tree and what the components hear on
 * the way. The tests build a small tree, change a flag or a parent and compare the logged event
 * strings, in which the order counts and the last field is the mode. The own flag (IsSelfActive)
 * and the effective state (IsActive) are checked apart, because an inactive parent or persistence
 * holds the second back while the first is set. Trees are often built inactive and the log cleared
 * first, so that one call causes all the events compared.
 */
#include "Runtime/Core/Scene/GameObject/GameObject.h"

#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "Runtime/Core/SerializedFile/AwakeQueue.h"
#include "SceneTestSupport.h"

#include <vector>

namespace
{
class ActivationTest : public SceneTest
{
};

typedef std::vector<std::string> Strings;
} // namespace

TEST_F(ActivationTest, ActivationNotifiesByClassBucketChildrenBeforeParents)
{
    // The root starts inactive, so adding components below registers nothing yet. The execution
    // orders can therefore still be set after AddComponent, and the whole tree wakes in the single
    // SetActive call.
    GameObject& root = MakeGameObject("root", nullptr, false);
    GameObject& child = MakeGameObject("child", &TransformOf(root));
    EXPECT_TRUE(child.IsSelfActive());
    EXPECT_FALSE(child.IsActive());
    AddComponent<TestComponent>(child);
    AddComponent<TestScript>(child).executionOrder = 10;
    AddComponent<TestCanvas>(child);
    AddComponent<TestScript>(child).executionOrder = -5;
    AddComponent<TestComponent>(root);
    AddComponent<TestCanvas>(root);
    Events().clear();

    root.SetActive(true);
    // The bucket counts first and the depth second: both Canvases come before both MeshFilters,
    // and inside a bucket the child precedes the root. Scripts come last, sorted by execution
    // order, so -5 runs before 10 although it was added later.
    EXPECT_EQ(
        Strings({"afterload:child:Canvas:8", "afterload:root:Canvas:8",
                 "afterload:child:MeshFilter:8", "afterload:root:MeshFilter:8",
                 "afterload:child:MonoBehaviour(-5):8", "afterload:child:MonoBehaviour(10):8"}),
        EventsStartingWith("afterload:"));
    ASSERT_TRUE(child.IsActive());

    // Deactivation is told at once, in list order.
    Events().clear();
    // No sorting by bucket here: the script of order 10 is told second because it was added
    // second. The whole log is compared, which also shows that the root hears nothing.
    child.SetActive(false);
    EXPECT_EQ(Strings({"deactivate:child:MeshFilter:0", "deactivate:child:MonoBehaviour:0",
                       "deactivate:child:Canvas:0", "deactivate:child:MonoBehaviour:0"}),
              Events());
}

TEST_F(ActivationTest, ScriptsOfEqualOrderAreNotifiedLargerInstanceIDFirst)
{
    GameObject& gameObject = MakeGameObject("g", nullptr, false);
    TestScript& early = AddComponent<TestScript>(gameObject);
    TestScript& late = AddComponent<TestScript>(gameObject);
    TestScript& first = AddComponent<TestScript>(gameObject);
    // Orders have to be set before activation, since that is when the scripts register. With 3, 3
    // and -1 the third script runs first, and the tie between the other two is settled by instance
    // ID.
    early.executionOrder = 3;
    late.executionOrder = 3;
    first.executionOrder = -1;
    std::vector<InstanceID> seen;
    for (TestScript* script : {&early, &late, &first})
        script->onUpdate = [&seen](TestBehaviour& self) { seen.push_back(self.GetInstanceID()); };

    gameObject.SetActive(true);
    // Update order follows registration order inside a bucket, which follows
    // the after-load order here: the buckets run -1, then 3.
    GetBehaviourManager()->Update();
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ(first.GetInstanceID(), seen[0]);
    // Run-time instance IDs fall: "early" (made first) has the larger one.
    EXPECT_EQ(early.GetInstanceID(), seen[1]);
    EXPECT_EQ(late.GetInstanceID(), seen[2]);
}

TEST_F(ActivationTest, ChangesBelowAnInactiveParentOnlyStoreTheOwnFlag)
{
    GameObject& root = MakeGameObject("root", nullptr, false);
    GameObject& child = MakeGameObject("child", &TransformOf(root), false);
    AddComponent<TestComponent>(child);
    Events().clear();

    // The child's own flag changes both ways, but the root is inactive, so the effective state
    // stays false and the component must hear nothing.
    child.SetActive(true);
    EXPECT_TRUE(child.IsSelfActive());
    EXPECT_FALSE(child.IsActive());
    child.SetActive(false);
    EXPECT_FALSE(child.IsSelfActive());
    EXPECT_TRUE(Events().empty());
}

TEST_F(ActivationTest, PersistentGameObjectsAreNeverActive)
{
    GameObject& gameObject = MakeGameObject("asset", nullptr, false);
    gameObject.SetPersistent(true);
    gameObject.SetActive(true);
    // The request is stored in the own flag, yet a persistent GameObject neither becomes active
    // nor gets linked into an active list.
    EXPECT_TRUE(gameObject.IsSelfActive());
    EXPECT_FALSE(gameObject.IsActive());
    EXPECT_FALSE(gameObject.GetActiveListNode().IsInList());
}

TEST_F(ActivationTest, DeactivationRunsBottomUpWithTheGivenMode)
{
    GameObject& root = MakeGameObject("root");
    AddComponent<TestComponent>(root);
    GameObject& a = MakeGameObject("a", &TransformOf(root));
    AddComponent<TestComponent>(a);
    GameObject& a1 = MakeGameObject("a1", &TransformOf(a));
    AddComponent<TestComponent>(a1);
    GameObject& b = MakeGameObject("b", &TransformOf(root));
    AddComponent<TestComponent>(b);
    Events().clear();

    // Deactivate is called directly to pass a mode other than 0, which has to reach every
    // component as the last field. Children come before their parent and siblings keep their
    // order: a1, a, b, root.
    root.Deactivate(2);
    EXPECT_EQ(Strings({"deactivate:a1:MeshFilter:2", "deactivate:a:MeshFilter:2",
                       "deactivate:b:MeshFilter:2", "deactivate:root:MeshFilter:2"}),
              EventsStartingWith("deactivate:"));
    for (GameObject* gameObject : {&root, &a, &a1, &b})
    {
        EXPECT_FALSE(gameObject->IsActive());
        EXPECT_FALSE(gameObject->GetActiveListNode().IsInList());
    }
}

TEST_F(ActivationTest, ReenteringActivationIsReportedAndLeavesTheGameObjectInactive)
{
    GameObject& gameObject = MakeGameObject("g");
    TestComponent& component = AddComponent<TestComponent>(gameObject);
    // The handler asks for activation in the middle of the deactivation that called it.
    component.onDeactivate = [](TestComponent& self) { self.GetGameObjectPtr()->SetActive(true); };

    gameObject.SetActive(false);
    EXPECT_EQ(1, m_Log.CountContaining("GameObject is already being activated or deactivated."));
    EXPECT_FALSE(gameObject.IsActive());
    // A false own flag shows that the refused inner call did not store its value. Had it done so,
    // the re-parenting below would wake the GameObject.
    EXPECT_FALSE(gameObject.IsSelfActive());
    EXPECT_FALSE(gameObject.IsActivating());

    // The refused request leaves no trace: a later re-parent under an active
    // parent keeps the GameObject inactive.
    GameObject& parent = MakeGameObject("parent");
    component.onDeactivate = nullptr;
    Events().clear();
    ASSERT_TRUE(TransformOf(gameObject).SetParent(&TransformOf(parent)));
    EXPECT_FALSE(gameObject.IsActive());
    EXPECT_TRUE(EventsStartingWith("afterload:").empty());
    TransformOf(gameObject).SetParent(nullptr);
    m_Log.Clear();
    component.onDeactivate = [](TestComponent& self) { self.GetGameObjectPtr()->SetActive(true); };
    gameObject.SetActive(true);

    // Re-parenting while a parent is being activated is refused the same way.
    GameObject& other = MakeGameObject("other");
    Transform& otherTransform = TransformOf(other);
    // While g is being deactivated, its component tries to hang another Transform below it. The
    // refusal must leave that Transform without a parent.
    component.onDeactivate = [&otherTransform](TestComponent& self)
    { otherTransform.SetParent(self.GetTransformPtr()); };
    gameObject.SetActive(true);
    gameObject.SetActive(false);
    EXPECT_EQ(1, m_Log.CountContaining("Cannot change GameObject hierarchy while activating or "
                                       "deactivating the parent."));
    EXPECT_EQ(nullptr, TransformOf(other).GetParent());
}

TEST_F(ActivationTest, BehavioursFollowTheActiveState)
{
    GameObject& gameObject = MakeGameObject("g");
    TestScript& script = AddComponent<TestScript>(gameObject);
    EXPECT_TRUE(script.IsAddedToManager());
    gameObject.SetActive(false);
    EXPECT_FALSE(script.IsAddedToManager());
    // Disabled while inactive, so the next activation must not register the script. Registration
    // needs both the enabled flag and an active GameObject, and whichever comes last triggers it.
    script.SetEnabled(false);
    gameObject.SetActive(true);
    EXPECT_FALSE(script.IsAddedToManager()) << "disabled";
    script.SetEnabled(true);
    EXPECT_TRUE(script.IsAddedToManager());
}

TEST_F(ActivationTest, ReparentingUnderAnInactiveParentDeactivatesTheSubtree)
{
    GameObject& inactive = MakeGameObject("inactive", nullptr, false);
    GameObject& moved = MakeGameObject("moved");
    AddComponent<TestComponent>(moved);
    Events().clear();

    TransformOf(moved).SetParent(&TransformOf(inactive));
    EXPECT_FALSE(moved.IsActive());
    EXPECT_EQ(Strings({"deactivate:moved:MeshFilter:0"}), EventsStartingWith("deactivate:"));
    TransformOf(moved).SetParent(nullptr);
    // Re-parenting never touched the own flag, so leaving the inactive parent is enough to make
    // the GameObject active again.
    EXPECT_TRUE(moved.IsActive());
}

TEST_F(ActivationTest, TransformsTellTheAwakeOrderWhetherTheyHaveAParent)
{
    GameObject& root = MakeGameObject("root");
    GameObject& child = MakeGameObject("child", &TransformOf(root));
    // The class ID is the same in both calls, so the group depends on the Transform itself: 7
    // without a parent, 6 with one.
    EXPECT_EQ(7, AwakeQueue::GroupOf(*root.GetTransform(), Transform::kClassID));
    EXPECT_EQ(6, AwakeQueue::GroupOf(*child.GetTransform(), Transform::kClassID));
}
