/*
 * Checks which objects a clone takes in, where its references point and when it is woken. Cloning
 * a game object or one of its components copies the whole subtree of that game object, while an
 * asset is copied alone. Deferred instantiation splits the work: it returns a named and placed
 * copy with a list of the new objects, and AwakeClonedObjects must then be called with that list.
 * MakePrefab builds the tree that most of these checks compare with its copy.
 */
#include "Runtime/Core/Lifecycle/CloneObject.h"

#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "LifecycleTestSupport.h"

#include <string>
#include <vector>

namespace
{
class CloneObjectTest : public LifecycleTest
{
protected:
    // root > (kid, other); root holds a referencer pointing at kid's mesh
    // filter and at an outside mesh asset.
    void MakePrefab()
    {
        m_Root = &MakeGameObject("root");
        m_Kid = &MakeGameObject("kid", &TransformOf(*m_Root));
        MakeGameObject("other", &TransformOf(*m_Root));
        m_KidMesh = &AddComponent<TestComponent>(*m_Kid);
        m_Referencer = static_cast<TestReferencer*>(
            AddComponentChecked(*m_Root, TestReferencer::kClassID, nullptr, nullptr));
        m_Asset = &MakeMesh("asset");
        m_Referencer->value = 7;
        // One reference leads into the tree and one out of it. The copy must redirect the first to
        // its own kid and keep the second.
        m_Referencer->target = PPtr<Component>(m_KidMesh);
        m_Referencer->asset = PPtr<Object>(m_Asset);
        TransformOf(*m_Kid).SetLocalPosition(Vector3f(1, 2, 3));
    }
    // Joins the names in child order, as in "kid;other;", so that one comparison covers number,
    // order and names.
    std::string ChildNames(Transform& transform)
    {
        std::string names;
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            names += std::string(transform.GetChild(i).GetName()) + ";";
        return names;
    }

    GameObject* m_Root = nullptr;
    GameObject* m_Kid = nullptr;
    TestComponent* m_KidMesh = nullptr;
    TestReferencer* m_Referencer = nullptr;
    TestMesh* m_Asset = nullptr;
};
} // namespace

TEST_F(CloneObjectTest, CloningAComponentCopiesItsWholeGameObjectSubtree)
{
    MakePrefab();
    // Counted once the prefab is complete, so the difference afterwards is made up of the clone's
    // objects alone.
    const std::size_t before = GetRegisteredObjectCount();
    Object* clone = CloneObject(*m_Referencer);
    ASSERT_NE(nullptr, clone);
    // Cloning a component returns its counterpart in the copy, not the copied game object. The
    // check is fatal because the unchecked cast below depends on it.
    ASSERT_EQ(TestReferencer::kClassID, clone->GetClassID());
    TestReferencer& referencer = *static_cast<TestReferencer*>(clone);
    EXPECT_NE(m_Referencer, &referencer);
    // root (GameObject, Transform, referencer) and two children of two
    // objects each, one of them with a mesh filter.
    EXPECT_EQ(before + 8, GetRegisteredObjectCount());

    GameObject& root = *referencer.GetGameObjectPtr();
    // Just the top object gets the suffix; its children keep their plain names, as the list below
    // shows.
    EXPECT_STREQ("root(Clone)", root.GetName());
    EXPECT_STREQ("root", m_Root->GetName());
    Transform& transform = TransformOf(root);
    EXPECT_EQ(nullptr, transform.GetParent());
    EXPECT_EQ("kid;other;", ChildNames(transform));
    Transform& kid = transform.GetChild(0);
    EXPECT_EQ(&transform, kid.GetParent());
    EXPECT_NE(&TransformOf(*m_Kid), &kid);
    EXPECT_EQ(Vector3f(1, 2, 3), kid.GetLocalPosition());
    EXPECT_TRUE(kid.GetGameObjectPtr()->IsActive());

    // Inside references follow the copy; outside ones stay.
    EXPECT_EQ(7, referencer.value);
    Component* target = referencer.target.Get();
    ASSERT_NE(nullptr, target);
    EXPECT_NE(m_KidMesh, target);
    // Being different from the source is not enough: the target has to sit on the copied kid.
    EXPECT_EQ(kid.GetGameObjectPtr(), target->GetGameObjectPtr());
    EXPECT_EQ(m_Asset, referencer.asset.Get());
    // The copied Transform must lead back to the copied root and not to the source.
    EXPECT_EQ(root.GetInstanceID(), root.GetComponentList()[0].component->GetGameObjectPtr()->GetInstanceID());
    EXPECT_EQ(m_KidMesh, m_Referencer->target.Get()) << "the source is untouched";
}

TEST_F(CloneObjectTest, ClonesAreWokenWithHideFlagsClearedAndKeepTheSourceActiveState)
{
    MakePrefab();
    m_Root->SetHideFlags(5);
    m_Root->SetActive(false);
    // Discards what building and deactivating the prefab recorded.
    Events().clear();

    GameObject& clone = *static_cast<GameObject*>(CloneObject(*m_Root));
    EXPECT_EQ(0, clone.GetHideFlags());
    // Index 1 is the referencer, behind the Transform.
    EXPECT_EQ(0, clone.GetComponentAtIndex(1).GetHideFlags());
    EXPECT_FALSE(clone.IsSelfActive());
    EXPECT_FALSE(clone.IsActive());
    // Being inactive does not keep a clone from being woken: the kid's mesh filter still gets its
    // event, once.
    EXPECT_EQ(std::vector<std::string>({"afterload:kid:MeshFilter:4"}),
              EventsStartingWith("afterload:"));
}

TEST_F(CloneObjectTest, AssetsAreClonedAlone)
{
    TestMesh& mesh = MakeMesh("rock");
    Object* clone = CloneObject(mesh);
    ASSERT_NE(nullptr, clone);
    EXPECT_NE(&mesh, clone);
    EXPECT_EQ(TestMesh::kClassID, clone->GetClassID());
    EXPECT_STREQ("rock(Clone)", clone->GetName());
    EXPECT_STREQ("rock", mesh.GetName());
}

TEST_F(CloneObjectTest, InstantiatedRootsTakeThePoseAndNoParent)
{
    // Both kinds of transform must behave alike, so the whole scenario runs once with each.
    for (int transformClassID : {Transform::kClassID, RectTransform::kClassID})
    {
        SCOPED_TRACE(transformClassID);
        GameObject& parent = MakeGameObject("parent");
        // The offset exposes a pose applied in local space: under this parent the clone would end
        // up at (11, 2, 3) instead of (1, 2, 3).
        TransformOf(parent).SetLocalPosition(Vector3f(10, 0, 0));
        GameObject& source =
            MakeGameObject("source", &TransformOf(parent), true, transformClassID);
        MakeGameObject("child", &TransformOf(source), true, transformClassID);

        // A turn about y that already has unit length, since 0.36 + 0.64 = 1, so its components
        // can be compared directly.
        const Quaternionf rotation(0, 0.6f, 0, 0.8f);
        GameObject& clone = *static_cast<GameObject*>(
            InstantiateWithPose(source, Vector3f(1, 2, 3), rotation));
        Transform& transform = TransformOf(clone);
        EXPECT_EQ(nullptr, transform.GetParent());
        // The source is still the parent's one child; the clone was not added beside it.
        EXPECT_EQ(1, TransformOf(parent).GetChildrenCount());
        EXPECT_EQ(Vector3f(1, 2, 3), transform.GetPosition());
        const Quaternionf actual = transform.GetRotation();
        EXPECT_NEAR(0.6f, actual.y, 1e-6f);
        EXPECT_NEAR(0.8f, actual.w, 1e-6f);
        ASSERT_EQ(1, transform.GetChildrenCount());
        EXPECT_EQ(&transform, transform.GetChild(0).GetParent());
    }
}

TEST_F(CloneObjectTest, DeferredClonesAreNamedAndPlacedButWokenOnlyWhenAsked)
{
    MakePrefab();
    Events().clear();
    // Receives the created objects and has to be kept until they are woken.
    ClonedObjectList clones;
    GameObject* clone = static_cast<GameObject*>(InstantiateObjectDeferredAwake(
        *m_Root, Vector3f(4, 5, 6), Quaternionf(0, 0, 0, 1), clones));
    ASSERT_NE(nullptr, clone);
    EXPECT_STREQ("root(Clone)", clone->GetName());
    EXPECT_EQ(Vector3f(4, 5, 6), TransformOf(*clone).GetPosition());
    // Name and position are already final here, before a wake-up event has been recorded.
    EXPECT_TRUE(EventsStartingWith("afterload:").empty());
    // root, kid and other: GameObject and Transform each, the referencer and
    // the kid's mesh filter.
    EXPECT_EQ(8u, clones.clones.size());

    AwakeClonedObjects(clones);
    EXPECT_EQ(std::vector<std::string>({"afterload:kid:MeshFilter:4"}),
              EventsStartingWith("afterload:"));
    EXPECT_TRUE(clones.clones.empty());
    // The first call emptied the list, so this one finds nothing to wake and the event count stays
    // at 1.
    AwakeClonedObjects(clones);
    EXPECT_EQ(1u, EventsStartingWith("afterload:").size()) << "each clone is woken once";
}
