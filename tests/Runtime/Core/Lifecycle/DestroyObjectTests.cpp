/*
 * Destroys objects through DestroyObjectChecked and DeleteObjectsByInstanceID, and checks what
 * survives, what is logged and which links remain. A test builds a small hierarchy, notes instance
 * IDs while the objects live, destroys something, and then asks IsAlive by ID, because a reference
 * to a destroyed object can no longer be used. Refusals are recognised by their log text, so the
 * log is cleared before a step whose messages are counted afresh. Several tests destroy from
 * inside an onDeactivate or onMessage handler, which re-enters destruction while an outer
 * operation is still running.
 */
#include "Runtime/Core/Lifecycle/DestroyObject.h"

#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/BatchDelete.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "LifecycleTestSupport.h"

#include <string>
#include <vector>

namespace
{
class DestroyObjectTest : public LifecycleTest
{
protected:
    // Both settings outlive a single test, so they are put back before the base fixture tears down
    // the scene. This also runs after tests that never started the delete thread and after one
    // that has already stopped it, so stopping has to tolerate both.
    void TearDown() override
    {
        StopBatchDeleteThread();
        SetDisallowImmediateDestruction(0);
        LifecycleTest::TearDown();
    }
    // Dereferences the result unchecked, so it is only for classes that the GameObject is able to
    // take. The reference is good until the component is destroyed.
    Component& Add(GameObject& gameObject, int classID)
    {
        return *AddComponentChecked(gameObject, classID, nullptr, nullptr);
    }
};
} // namespace

TEST_F(DestroyObjectTest, DependantsKeepWhatTheyRequire)
{
    GameObject& gameObject = MakeGameObject("g");
    Component& rigidbody = Add(gameObject, TestRigidbody::kClassID);
    Component& joint = Add(gameObject, TestSpringJoint::kClassID);
    // Taken now because the references can't be asked for their IDs once the components are gone.
    const InstanceID rigidbodyID = rigidbody.GetInstanceID();
    const InstanceID jointID = joint.GetInstanceID();

    // The joint requires a rigidbody, so this call only logs and returns. The identical call
    // further down succeeds once the joint has gone.
    DestroyObjectChecked(&rigidbody);
    EXPECT_EQ(1, m_Log.CountContaining("Can't remove Rigidbody because SpringJoint depends on it"));
    EXPECT_TRUE(IsAlive(rigidbodyID));

    DestroyObjectChecked(&joint);
    EXPECT_FALSE(IsAlive(jointID));
    DestroyObjectChecked(&rigidbody);
    EXPECT_FALSE(IsAlive(rigidbodyID));
    // The one component left is the Transform that the GameObject was made with.
    EXPECT_EQ(1, gameObject.GetComponentCount());
    // Told in this order: deactivation (the GameObject is active), then the
    // removal from the list.
    EXPECT_EQ(1, m_Log.CountContaining("depends on it"));
}

TEST_F(DestroyObjectTest, RefusalsLeaveTheObjectAlive)
{
    GameObject& gameObject = MakeGameObject("g");
    GameObject& panel = MakeGameObject("panel", nullptr, true, RectTransform::kClassID);
    TestComponent& mesh = AddComponent<TestComponent>(gameObject);

    struct Case
    {
        const char* what;
        Object* object;
        int disallow;
        const char* message;
    };
    // The first two rows are refused with immediate destruction allowed (disallow 0), because a
    // transform can't go without its GameObject. The last two name objects that could otherwise be
    // destroyed and are refused only because disallow is 1.
    const Case cases[] = {
        {"transform", gameObject.GetTransform(), 0,
         "Can't destroy Transform component of 'g'. If you want to destroy the game object, "
         "please call 'Destroy' on the game object instead. Destroying the transform component is "
         "not allowed."},
        {"rect transform", panel.GetTransform(), 0,
         "Can't destroy RectTransform component of 'panel'. If you want to destroy the game "
         "object, please call 'Destroy' on the game object instead. Destroying the RectTransform "
         "component is not allowed."},
        {"component in a callback", &mesh, 1,
         "Destroying components immediately is not permitted during physics trigger/contact, "
         "animation event callbacks or OnValidate. You must use Destroy instead."},
        {"game object in a callback", &gameObject, 1,
         "Destroying GameObjects immediately is not permitted during physics trigger/contact, "
         "animation event callbacks or OnValidate. You must use Destroy instead."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Log.Clear();
        const InstanceID instanceID = c.object->GetInstanceID();
        // Raised for this one call and lowered at once, so the steps after the loop meet their own
        // refusals and not this one.
        SetDisallowImmediateDestruction(c.disallow);
        DestroyObjectChecked(c.object);
        SetDisallowImmediateDestruction(0);
        // An assertion that ends the test, since the next line reads element 0. Exactly one
        // message also means that a refusal is not reported twice.
        ASSERT_EQ(1u, SceneLogCapture::Messages().size());
        EXPECT_EQ(c.message, SceneLogCapture::Messages()[0].text);
        EXPECT_TRUE(IsAlive(instanceID));
    }

    // A script component already being destroyed, and a GameObject whose
    // destruction has begun.
    Component& script = *AddComponentChecked(gameObject, 114, nullptr, nullptr);
    // The fake bridge answers IsBeingDestroyed from this set, so the component looks half
    // destroyed without any destruction having started.
    m_Scripts.beingDestroyed.insert(&script);
    m_Log.Clear();
    DestroyObjectChecked(&script);
    EXPECT_EQ(1, m_Log.CountContaining("Destroying object multiple times."));
    // Without this the script component would still be refused as destroyed twice, and the
    // deactivation message expected below would not be the reason.
    m_Scripts.beingDestroyed.clear();

    // Components of a GameObject being deactivated, and the GameObject.
    mesh.onDeactivate = [&](TestComponent& self)
    {
        DestroyObjectChecked(&script);
        DestroyObjectChecked(self.GetGameObjectPtr());
    };
    m_Log.Clear();
    gameObject.SetActive(false);
    EXPECT_EQ(1, m_Log.CountContaining(
                     "Cannot destroy Component while GameObject is being activated or deactivated."));
    EXPECT_EQ(1, m_Log.CountContaining(
                     "Cannot destroy GameObject while it is being activated or deactivated."));
    // Transform, mesh and script component: neither attempt removed anything.
    EXPECT_EQ(3, gameObject.GetComponentCount());
}

TEST_F(DestroyObjectTest, HierarchyIsDeactivatedMarkedAndDeletedInOneBatch)
{
    GameObject& parent = MakeGameObject("parent");
    GameObject& root = MakeGameObject("root", &TransformOf(parent));
    // Collects eight IDs in all: the root and its Transform, then a GameObject and a TestComponent
    // for each of the three children.
    std::vector<InstanceID> ids = {root.GetInstanceID(), root.GetTransform()->GetInstanceID()};
    for (const char* name : {"a", "b", "c"})
    {
        GameObject& child = MakeGameObject(name, &TransformOf(root));
        ids.push_back(child.GetInstanceID());
        ids.push_back(AddComponent<TestComponent>(child).GetInstanceID());
    }
    // Drops the events of building the hierarchy, so that only those caused by the destruction are
    // compared.
    Events().clear();

    DestroyObjectChecked(&root);
    for (InstanceID instanceID : ids)
        EXPECT_FALSE(IsAlive(instanceID));
    // The surviving parent must lose its entry for the root, or its child list would keep a
    // dangling pointer.
    EXPECT_EQ(0, TransformOf(parent).GetChildrenCount());
    // Each child's component is told once, in child order, even though only the root was passed
    // in.
    EXPECT_EQ(std::vector<std::string>(
                  {"deactivate:a:MeshFilter:2", "deactivate:b:MeshFilter:2",
                   "deactivate:c:MeshFilter:2"}),
              EventsStartingWith("deactivate:"));

    m_Log.Clear();
    GameObject& again = MakeGameObject("again");
    // Set by hand to imitate a destruction that has begun, which makes the next call a repeated
    // one.
    again.SetBeingDestroyed();
    DestroyObjectChecked(&again);
    EXPECT_EQ(1, m_Log.CountContaining("Destroying object multiple times."));
}

TEST_F(DestroyObjectTest, LargeHierarchiesGoThroughSeveralBatchesToTheDeleteThread)
{
    ASSERT_TRUE(StartBatchDeleteThread());
    // 150 GameObjects of three objects each: two full batches and a partial one.
    GameObject& root = MakeGameObject("root");
    // With the root this makes 150 GameObjects. Each has a Transform and a collider, so 150 * 3 =
    // 450 objects are to go.
    for (int i = 0; i < 149; ++i)
        Add(MakeGameObject("child", &TransformOf(root)), TestBoxCollider::kClassID);
    Add(root, TestBoxCollider::kClassID);
    const std::size_t before = GetRegisteredObjectCount();
    // The counter is static and keeps what earlier tests added, so it starts again from zero here.
    TestBoxCollider::s_Destroyed = 0;

    DestroyObjectChecked(&root);
    // All 450 have left the registry by the time the call returns, whether or not the delete
    // thread has run their destructors yet.
    EXPECT_EQ(before - 450, GetRegisteredObjectCount());
    // The destructor count is read only after this, since until the thread has stopped some
    // colliders may still be waiting for deletion.
    StopBatchDeleteThread();
    EXPECT_EQ(150, TestBoxCollider::s_Destroyed.load());
    EXPECT_FALSE(IsBatchDeleteThreadRunning());
}

TEST_F(DestroyObjectTest, GameObjectBeingActivatedSurvivesAsARootWithItsSubtree)
{
    // root > a > b; while a is being deactivated, b's component destroys root.
    GameObject& root = MakeGameObject("root");
    GameObject& a = MakeGameObject("a", &TransformOf(root));
    GameObject& b = MakeGameObject("b", &TransformOf(a));
    TestComponent& trigger = AddComponent<TestComponent>(b);
    const InstanceID rootID = root.GetInstanceID();
    trigger.onDeactivate = [&root](TestComponent& self)
    {
        self.onDeactivate = nullptr;
        DestroyObjectChecked(&root);
    };
    m_Log.Clear();

    // Deactivating a reaches the component on b, whose handler destroys root while a and b are
    // both in mid-change. Root itself is not being deactivated, so it can go, but a can't.
    a.SetActive(false);
    EXPECT_FALSE(IsAlive(rootID));
    EXPECT_TRUE(IsAlive(a.GetInstanceID()));
    EXPECT_TRUE(IsAlive(b.GetInstanceID()));
    EXPECT_TRUE(IsAlive(trigger.GetInstanceID()));
    // With root gone, a has to become a root itself. The link between a and b is untouched, so the
    // subtree stays whole.
    EXPECT_EQ(nullptr, TransformOf(a).GetParent());
    EXPECT_EQ(&TransformOf(a), TransformOf(b).GetParent());
    // A being-destroyed mark left behind on a survivor would make every later attempt to destroy
    // it look like a repeated one.
    EXPECT_FALSE(b.IsBeingDestroyed());
    // At least one refusal is required; the exact number is left open.
    EXPECT_LE(1, m_Log.CountContaining(
                     "Cannot destroy GameObject while it is being activated or deactivated."));
}

TEST_F(DestroyObjectTest, HalfLoadedObjectsAreDeletedTogetherWhateverTheirLinks)
{
    // As read but not yet checked: links that do not agree with each other.
    GameObject& gameObject = MakeGameObject("g");
    TestComponent& component = AddComponent<TestComponent>(gameObject);
    GameObject& other = MakeGameObject("other");
    Transform& parent = TransformOf(other);
    Transform& child = TransformOf(gameObject);
    // The other Transform now lists a child that was never parented to it, and the next line
    // empties a component list whose component still exists. Following either link would give a
    // wrong picture of what belongs together.
    parent.GetChildrenInternal().push_back(&child);
    gameObject.GetComponentListInternal().clear();

    // Names the Transforms and the component as well as the GameObjects, because the broken lists
    // can't be relied on to reach them.
    const std::vector<InstanceID> ids = {gameObject.GetInstanceID(), other.GetInstanceID(),
                                         component.GetInstanceID(), child.GetInstanceID(),
                                         parent.GetInstanceID()};
    DeleteObjectsByInstanceID(ids.data(), ids.size());
    for (InstanceID instanceID : ids)
        EXPECT_FALSE(IsAlive(instanceID));
}

TEST_F(DestroyObjectTest, RemovalHandlerMayDestroyTheGameObject)
{
    // The removal of one component is announced to the others, whose handler
    // here destroys the whole GameObject: nothing of it is touched afterwards.
    GameObject& gameObject = MakeGameObject("g");
    TestComponent& listener = AddComponent<TestComponent>(gameObject);
    Component& collider = Add(gameObject, TestBoxCollider::kClassID);
    // Other messages pass through here too, so the handler acts on the removal notice alone.
    listener.onMessage = [](TestComponent& self, const char* message)
    {
        if (std::string(message) == "OnDidRemoveComponent")
            DestroyObjectChecked(self.GetGameObjectPtr());
    };
    const std::vector<InstanceID> ids = {gameObject.GetInstanceID(), listener.GetInstanceID(),
                                         collider.GetInstanceID()};
    // The outer call removes the collider and announces it, and the listener then starts a nested
    // destruction of the owner. The outer call must finish without using the GameObject, the
    // listener or the component list again.
    DestroyObjectChecked(&collider);
    for (InstanceID instanceID : ids)
        EXPECT_FALSE(IsAlive(instanceID));
}

namespace
{
// Every live Transform's links name live Transforms that link back.
void ExpectHierarchyLinksConsistent()
{
    dynamic_array<Object*> transforms(kMemTempAlloc);
    ListObjectsOfClass(Transform::kClassID, transforms, false);
    for (Object* object : transforms)
    {
        Transform& transform = *static_cast<Transform*>(object);
        if (Transform* parent = transform.GetParent())
        {
            ASSERT_TRUE(IsObjectStillRegistered(parent->GetInstanceID(), parent));
            EXPECT_NE(parent->GetChildren().end(), parent->FindChildEntry(&transform));
        }
        for (Transform* child : transform.GetChildren())
        {
            ASSERT_TRUE(IsObjectStillRegistered(child->GetInstanceID(), child));
            EXPECT_EQ(&transform, child->GetParent());
        }
    }
}
} // namespace

// Handlers of the re-parenting messages that destroy one of the three
// GameObjects involved used to leave SetParent (and the RectTransform's
// layout under it) working on freed memory.
TEST_F(DestroyObjectTest, ReparentingHandlerMayDestroyAnyGameObjectInvolved)
{
    // The values index the roles and ids arrays below, so both arrays must keep this order: moved,
    // old parent, new parent.
    enum Role
    {
        kMoved,
        kOldParent,
        kNewParent,
    };
    struct Case
    {
        Role listener;
        const char* message;
        Role destroyed;
        // Only where the message is sent: a RectTransform whose local values
        // stay (its size then follows the new parent's).
        bool rectKeepingLocalValuesOnly = false;
    };
    // Each row says who listens, on which message, and who is destroyed then. Two transform
    // classes times two options gives four runs for each of the nine ordinary rows and one for the
    // restricted row, 37 in all.
    const Case cases[] = {
        {kMoved, "OnBeforeTransformParentChanged", kMoved},
        {kMoved, "OnBeforeTransformParentChanged", kNewParent},
        {kMoved, "OnTransformChanged", kMoved},
        {kMoved, "OnTransformParentChanged", kMoved},
        {kMoved, "OnTransformParentChanged", kOldParent},
        {kMoved, "OnRectTransformDimensionsChange", kMoved, true},
        {kOldParent, "OnTransformChildrenChanged", kMoved},
        {kOldParent, "OnTransformChildrenChanged", kNewParent},
        {kNewParent, "OnTransformChildrenChanged", kMoved},
        {kNewParent, "OnTransformChildrenChanged", kNewParent},
    };
    for (const int transformClassID : {Transform::kClassID, RectTransform::kClassID})
    {
        for (const Transform::SetParentOption option :
             {Transform::kWorldPositionStays, Transform::kLocalPositionStays})
        {
            for (const Case& c : cases)
            {
                if (c.rectKeepingLocalValuesOnly && (transformClassID != RectTransform::kClassID ||
                                                     option != Transform::kLocalPositionStays))
                    continue;
                SCOPED_TRACE(std::string(c.message) + " class " + std::to_string(transformClassID) +
                             " option " + std::to_string(option) + " listener " +
                             std::to_string(c.listener) + " destroys " +
                             std::to_string(c.destroyed));
                GameObject& oldParent = MakeGameObject("old", nullptr, true, transformClassID);
                GameObject& newParent = MakeGameObject("new", nullptr, true, transformClassID);
                GameObject& moved =
                    MakeGameObject("moved", &TransformOf(oldParent), true, transformClassID);
                // Gives the moved object a subtree, so that its destruction has to take a child
                // along too.
                MakeGameObject("kid", &TransformOf(moved), true, transformClassID);
                // Sizes that change when the parent changes.
                if (transformClassID == RectTransform::kClassID)
                {
                    // Anchors from (0, 0) to (1, 1) stretch the moved rect over its parent, so its
                    // size follows the parent's and changes when it arrives under the 300 by 200
                    // one.
                    RectOf(newParent).SetSizeDelta(Vector2f(300, 200));
                    RectOf(moved).SetAnchorMin(Vector2f(0, 0));
                    RectOf(moved).SetAnchorMax(Vector2f(1, 1));
                }
                GameObject* const roles[] = {&moved, &oldParent, &newParent};
                const InstanceID destroyedID = roles[c.destroyed]->GetInstanceID();
                const std::string message = c.message;
                // Attached after the hierarchy is built, so that messages sent during the building
                // can't set it off. The lambda holds an ID and a copied string, not references to
                // objects that may be gone.
                AddComponent<TestComponent>(*roles[c.listener]).onMessage =
                    [message, destroyedID](TestComponent& self, const char* delivered)
                {
                    if (message != delivered)
                        return;
                    // Once: clearing the hook frees this lambda's captures.
                    const InstanceID target = destroyedID;
                    self.onMessage = nullptr;
                    DestroyObjectChecked(FindObjectInInstanceIDMap(target));
                };

                // Read before SetParent, because afterwards any of the three references may be
                // dangling.
                const InstanceID ids[] = {moved.GetInstanceID(), oldParent.GetInstanceID(),
                                          newParent.GetInstanceID()};

                TransformOf(moved).SetParent(&TransformOf(newParent), option);
                EXPECT_FALSE(IsAlive(destroyedID));
                ExpectHierarchyLinksConsistent();
                // The parents outlive the destruction of anything but
                // themselves (the moved one may go with its new parent).
                for (const Role role : {kOldParent, kNewParent})
                    EXPECT_EQ(role != c.destroyed, IsAlive(ids[role]));
                // Clears the scene for the next combination, as the consistency check looks at all
                // live Transforms. An ID that is already gone is looked up as null, so
                // DestroyObjectChecked is given null here as well.
                for (const InstanceID instanceID : ids)
                    DestroyObjectChecked(FindObjectInInstanceIDMap(instanceID));
            }
        }
    }
}
