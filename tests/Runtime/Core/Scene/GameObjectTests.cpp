/*
 * Checks GameObjects and their component lists: lookup, layers, tags, messages, repair of damaged
 * lists and destruction in unusual orders. A GameObject lists its components and each component
 * points back at its GameObject; many tests break one side of that link on purpose and check that
 * the other side copes. A new GameObject already has its Transform at index 0, so expected indices
 * and counts include it. Results are read from the event log, the captured log messages or the
 * active lists that serve tag lookups.
 */
#include "Runtime/Core/Scene/GameObject/GameObject.h"

#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Core/Scene/GameObject/GameObjectUtility.h"
#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "SceneTestSupport.h"

#include <vector>

namespace
{
class GameObjectTest : public SceneTest
{
};

// Gives "name.Class" for each component, for instance "root.MeshFilter". An attached component
// answers with the name of its GameObject, so the result shows where each one was found and in
// what order.
std::vector<std::string> NamesOf(const dynamic_array<Component*>& components)
{
    std::vector<std::string> names;
    for (Component* component : components)
        names.push_back(std::string(component->GetName()) + "." + ClassNameOfObject(component));
    return names;
}
} // namespace

TEST_F(GameObjectTest, QueriesWalkTheComponentListInOrder)
{
    GameObject& parent = MakeGameObject("parent");
    TestComponent& onParent = AddComponent<TestComponent>(parent);
    GameObject& child = MakeGameObject("child", &TransformOf(parent));
    TestComponent& first = AddComponent<TestComponent>(child);
    TestScript& script = AddComponent<TestScript>(child);
    AddComponent<TestComponent>(child);

    // The list is now Transform, first, script, second TestComponent. The exact query returns the
    // earlier of the two TestComponents, the derived one accepts subclasses, so asking for
    // Component yields the Transform at the front and a count of 4.
    EXPECT_EQ(0, child.FindComponentIndex(child.GetTransform()));
    EXPECT_EQ(&first, child.QueryComponentExactClassID(TestComponent::kClassID));
    EXPECT_EQ(&script, child.QueryComponentDerivedFrom(Behaviour::kClassID));
    EXPECT_EQ(child.GetTransform(), child.QueryComponentDerivedFrom(Component::kClassID));
    EXPECT_EQ(nullptr, child.QueryComponentExactClassID(TestCamera::kClassID));
    EXPECT_EQ(4, CountComponentsDerivedFrom(child, Component::kClassID));
    EXPECT_EQ(2, CountComponentsDerivedFrom(child, TestComponent::kClassID));
    EXPECT_EQ(-1, child.FindComponentIndex(&onParent));
    // The search starts at the GameObject itself: the child finds its own component before the
    // parent's. With no match on any level the result is null.
    EXPECT_EQ(&first, child.FindAncestorComponentExact(TestComponent::kClassID));
    EXPECT_EQ(&onParent, parent.FindAncestorComponentExact(TestComponent::kClassID));
    EXPECT_EQ(nullptr, child.FindAncestorComponentExact(TestCamera::kClassID));
}

TEST_F(GameObjectTest, CollectComponentsInHierarchyVisitsChildrenOfSkippedGameObjects)
{
    GameObject& root = MakeGameObject("root");
    AddComponent<TestComponent>(root);
    GameObject& hidden = MakeGameObject("hidden", &TransformOf(root));
    AddComponent<TestComponent>(hidden);
    hidden.SetActive(false);
    // Its own flag is on, but its parent is already inactive, so it never becomes active.
    GameObject& below = MakeGameObject("below", &TransformOf(hidden));
    AddComponent<TestComponent>(below);

    dynamic_array<Component*> active;
    CollectComponentsInHierarchy(root, false, TestComponent::kClassID, active);
    // "below" is inactive through its parent, so only the root's is found.
    EXPECT_EQ(std::vector<std::string>({"root.MeshFilter"}), NamesOf(active));

    dynamic_array<Component*> all;
    CollectComponentsInHierarchy(root, true, TestComponent::kClassID, all);
    // With inactive ones included, a parent comes before its children. The walk has to go on
    // through "hidden" to reach "below".
    EXPECT_EQ(
        std::vector<std::string>({"root.MeshFilter", "hidden.MeshFilter", "below.MeshFilter"}),
        NamesOf(all));
}

TEST_F(GameObjectTest, LayerOutOfRangeIsReportedAndLeavesTheLayer)
{
    GameObject& gameObject = MakeGameObject("g");
    AddComponent<TestComponent>(gameObject);
    Events().clear();

    gameObject.SetLayer(31);
    EXPECT_EQ(31u, gameObject.GetLayer());
    EXPECT_EQ(std::vector<std::string>({"OnLayersChanged:g"}), Events());

    // The nearest values outside the range on either side. Each is refused with a message, and the
    // single event from layer 31 remains the only one.
    for (int bad : {32, -1})
    {
        gameObject.SetLayer(bad);
        EXPECT_EQ(31u, gameObject.GetLayer());
    }
    EXPECT_EQ(2, m_Log.CountContaining("A game object can only be in one layer. The layer needs "
                                       "to be in the range [0...31]"));
    EXPECT_EQ(1u, Events().size());
}

TEST_F(GameObjectTest, TagChangesMoveGameObjectsBetweenTheActiveLists)
{
    GameObject& a = MakeGameObject("a");
    GameObject& b = MakeGameObject("b");
    GameObject& c = MakeGameObject("c");
    GameObject& inactive = MakeGameObject("inactive", nullptr, false);
    // The tag is stored, but only active GameObjects are linked into the lists that lookups read,
    // so tag 5 finds nothing yet.
    inactive.SetTag(5);
    EXPECT_EQ(nullptr, FindGameObjectWithTag(5));

    // b is tagged before a, so it leads the list although it was made later. The order is that of
    // linking, not of creation.
    b.SetTag(5);
    a.SetTag(5);
    EXPECT_EQ(&b, FindGameObjectWithTag(5)) << "the one linked longest ago comes first";
    c.SetTag(5);
    EXPECT_EQ(&b, FindGameObjectWithTag(5));
    // All of them in the same order, appended after what a borrowed array held.
    GameObject* borrowed[1] = {&inactive};
    dynamic_array<GameObject*> all(kMemTempAlloc);
    // The array starts on a block of one element that it does not own. Appending three more must
    // move it to storage of its own and leave the borrowed block as it was.
    all.assign_external(borrowed, borrowed + 1);
    FindGameObjectsWithTag(5, all);
    EXPECT_EQ((std::vector<GameObject*>{&inactive, &b, &a, &c}),
              std::vector<GameObject*>(all.begin(), all.end()));
    EXPECT_EQ(&inactive, borrowed[0]) << "the borrowed block is copied, not written";
    // Deactivation unlinks b, which makes a the oldest entry for the tag.
    b.SetActive(false);
    EXPECT_EQ(&a, FindGameObjectWithTag(5));
    EXPECT_EQ(nullptr, FindGameObjectWithTag(0)) << "untagged GameObjects are never found";
    EXPECT_FALSE(inactive.GetActiveListNode().IsInList());

    // Going back to tag 0 moves a to the untagged list, so c is the only one left under tag 5.
    // Tagged lists grow at the back, the untagged one at the front.
    a.SetTag(0);
    EXPECT_EQ(&c, FindGameObjectWithTag(5));
    EXPECT_EQ(&a, GetUntaggedActiveListHead()->next->owner) << "linked at the front";
}

TEST_F(GameObjectTest, MainCameraIsTheFirstTaggedGameObjectWithAnEnabledCamera)
{
    // Both failing cases, a disabled camera and no camera at all, are linked before the good one.
    // The search must therefore step past them instead of stopping at the first tagged GameObject.
    GameObject& disabled = MakeGameObject("disabled");
    AddComponent<TestCamera>(disabled).SetEnabled(false);
    disabled.SetTag(5);
    GameObject& noCamera = MakeGameObject("noCamera");
    noCamera.SetTag(5);
    EXPECT_EQ(nullptr, FindTaggedMainCamera());

    GameObject& camera = MakeGameObject("camera");
    AddComponent<TestCamera>(camera);
    camera.SetTag(5);
    EXPECT_EQ(&camera, FindTaggedMainCamera());
}

TEST_F(GameObjectTest, DeliveryReachesAComponentAttachedByAHandler)
{
    GameObject& gameObject = MakeGameObject("g");
    TestComponent& first = AddComponent<TestComponent>(gameObject);
    first.onMessage = [this](TestComponent& self, const char* message)
    {
        if (std::string(message) == "OnLayersChanged")
        {
            self.onMessage = nullptr;
            AddComponent<TestComponent>(*self.GetGameObjectPtr());
        }
    };
    Events().clear();

    gameObject.SetLayer(3);
    // One delivery goes to the component that was there and one to the component attached while
    // the message was under way, so delivery must notice that the list has grown. The count of 3
    // includes the Transform.
    EXPECT_EQ(2, EventsStartingWith("OnLayersChanged:g").size());
    EXPECT_EQ(3, gameObject.GetComponentCount());
}

TEST_F(GameObjectTest, AttachingAndRemovingComponentsIsAnnounced)
{
    GameObject& gameObject = MakeGameObject("g");
    TestComponent& listener = AddComponent<TestComponent>(gameObject);
    // Adding to an active GameObject gives two after-load calls, mode 8 and then mode 4, with the
    // announcement between them. The new component hears of its own arrival, since it is the only
    // one here that logs.
    EXPECT_EQ(std::vector<std::string>(
                  {"afterload:g:MeshFilter:8", "OnDidAddComponent:g", "afterload:g:MeshFilter:4"}),
              Events());
    Events().clear();

    TestComponent& second = AddComponent<TestComponent>(gameObject);
    // Removal detaches the component without destroying it: it stays a live object with no
    // GameObject, which is why the test destroys it itself.
    gameObject.RemoveComponentAtIndex(gameObject.FindComponentIndex(&second));
    EXPECT_EQ(nullptr, second.GetGameObjectPtr());
    EXPECT_EQ(2, gameObject.GetComponentCount());
    EXPECT_EQ(1, EventsStartingWith("OnDidRemoveComponent:g").size());
    EXPECT_EQ(&listener, gameObject.QueryComponentExactClassID(TestComponent::kClassID));
    DestroyObjectNow(&second);

    // Components added to an inactive GameObject hear after-load mode 0.
    GameObject& inactive = MakeGameObject("off", nullptr, false);
    Events().clear();
    AddComponent<TestComponent>(inactive);
    EXPECT_EQ("afterload:off:MeshFilter:0", Events().front());
}

TEST_F(GameObjectTest, UnattachedComponentIsNamedAfterItsClassAndCannotBeRenamed)
{
    // Created directly by class ID, so it belongs to no GameObject and has only its class name to
    // answer with. Renaming it then has no effect.
    Component& component = *static_cast<Component*>(Object::CreateByClassID(
        TestComponent::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    EXPECT_STREQ("MeshFilter", component.GetName());
    component.SetName("renamed");
    EXPECT_STREQ("MeshFilter", component.GetName());

    GameObject& gameObject = MakeGameObject("owner");
    AttachComponent(gameObject, component);
    // Once attached, a component has no name of its own: the new name goes to the GameObject.
    component.SetName("renamed");
    EXPECT_STREQ("renamed", gameObject.GetName());
}

TEST_F(GameObjectTest, HideFlagsReachEveryComponent)
{
    GameObject& gameObject = MakeGameObject("g");
    TestComponent& component = AddComponent<TestComponent>(gameObject);
    // The flags are copied to the components already attached, the Transform included, and a
    // component added afterwards takes them over too.
    gameObject.SetHideFlags(0x21);
    EXPECT_EQ(0x21, component.GetHideFlags());
    EXPECT_EQ(0x21, gameObject.GetTransform()->GetHideFlags());
    EXPECT_EQ(0x21, AddComponent<TestComponent>(gameObject).GetHideFlags());
}

TEST_F(GameObjectTest, TransformWantsChangeMessagesOnlyWhileAComponentHandlesThem)
{
    GameObject& gameObject = MakeGameObject("g");
    Transform& transform = TransformOf(gameObject);
    EXPECT_FALSE(transform.WantsChangeMessages());
    TestComponent& listener = AddComponent<TestComponent>(gameObject);
    EXPECT_TRUE(transform.WantsChangeMessages());
    EXPECT_EQ(8u, gameObject.GetHandledMessagesMask());
    // Removing the last component that handles the message must also withdraw the wish from the
    // Transform, otherwise it would go on sending changes that nobody handles.
    gameObject.RemoveComponentAtIndex(gameObject.FindComponentIndex(&listener));
    EXPECT_FALSE(transform.WantsChangeMessages());
    DestroyObjectNow(&listener);
}

TEST_F(GameObjectTest, RepairMovesTheTransformFirstAndDropsBrokenEntries)
{
    GameObject& gameObject = MakeGameObject("g");
    Transform* transform = gameObject.GetTransform();
    TestComponent& a = AddComponent<TestComponent>(gameObject);
    TestComponent& b = AddComponent<TestComponent>(gameObject);
    GameObject& other = MakeGameObject("other");
    TestComponent& foreign = AddComponent<TestComponent>(other);

    // A loaded list: [a, b, Transform, a again, other's component], and b
    // lost its back reference.
    GameObject::ComponentList& list = gameObject.GetComponentListInternal();
    // The entries are written straight into the list, which bypasses attaching, so no back
    // reference is set or corrected on the way.
    list.clear();
    for (Component* component : {static_cast<Component*>(&a), static_cast<Component*>(&b),
                                 static_cast<Component*>(transform), static_cast<Component*>(&a),
                                 static_cast<Component*>(&foreign)})
        list.push_back({component->GetClassID(), component->GetInstanceID(), component});
    b.SetGameObjectInternal(nullptr);
    m_Log.Clear();

    gameObject.CheckConsistency();

    // Five entries shrink to three. The second entry of a and the foreign component are dropped, b
    // is kept and gets its back reference again, and the Transform moves from index 2 to 0.
    ASSERT_EQ(3, gameObject.GetComponentCount());
    EXPECT_EQ(transform, gameObject.GetComponentPtrAtIndex(0));
    EXPECT_EQ(&gameObject, b.GetGameObjectPtr());
    EXPECT_EQ(&other, foreign.GetGameObjectPtr());
    // The foreign component is dropped only from this list: it keeps its real owner, but the
    // repair sets its hide flags to 61.
    EXPECT_EQ(61, foreign.GetHideFlags());
    EXPECT_EQ(1, m_Log.CountContaining("Object GameObject (named 'g') has multiple entries of the "
                                       "same MeshFilter component. Removing it!"));
    EXPECT_EQ(1, m_Log.CountContaining("Component (MeshFilter) has a broken GameObject reference. "
                                       "Fixing!"));
    EXPECT_EQ(1, m_Log.CountContaining("Failed to load component (MeshFilter)! Removing it!"));
    // Every message must carry the ID of the repaired GameObject, so that the log leads to it and
    // not to the component.
    for (const SceneLogCapture::Message& message : SceneLogCapture::Messages())
        EXPECT_EQ(gameObject.GetInstanceID(), message.instanceID) << message.text;
}

TEST_F(GameObjectTest, RepairAddsAMissingTransformAndMergesExtraOnes)
{
    // Made by class ID rather than by the fixture, so it has no components, not even a Transform.
    GameObject& bare = *static_cast<GameObject*>(Object::CreateByClassID(
        GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    bare.CheckConsistency();
    EXPECT_NE(nullptr, bare.GetTransform());
    EXPECT_EQ(1, m_Log.CountContaining("Transform component could not be found on game object. "
                                       "Adding one!"));

    // Two Transforms, the second holding a child: one is kept with the child.
    GameObject& doubled = MakeGameObject("doubled");
    Transform& kept = TransformOf(doubled);
    Transform& extra = static_cast<Transform&>(AddComponentOfClass(doubled, Transform::kClassID));
    GameObject& child = MakeGameObject("child");
    // The child hangs below the Transform that will go. The merge must hand it to the kept one, or
    // it would lose its parent.
    TransformOf(child).SetParent(&extra);
    // The ID is read now because the repair destroys this Transform; afterwards only the registry
    // can be asked about it.
    const InstanceID extraID = extra.GetInstanceID();
    m_Log.Clear();

    doubled.CheckConsistency();
    EXPECT_EQ(1, CountComponentsDerivedFrom(doubled, Transform::kClassID));
    EXPECT_EQ(&kept, doubled.GetTransform());
    EXPECT_EQ(&kept, TransformOf(child).GetParent());
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(extraID));
    EXPECT_EQ(1, m_Log.CountContaining("GameObject has multiple Transform components! Merged into "
                                       "single one."));
}

TEST_F(GameObjectTest, ComponentRepairReattachesAComponentItsGameObjectForgot)
{
    GameObject& gameObject = MakeGameObject("g");
    TestComponent& component = AddComponent<TestComponent>(gameObject);
    // Drops the entry of the component just added, while the component still points at the
    // GameObject. Its own check must put it back, at index 1 behind the Transform.
    gameObject.GetComponentListInternal().pop_back();
    m_Log.Clear();
    component.CheckConsistency();
    EXPECT_EQ(1, gameObject.FindComponentIndex(&component));
    EXPECT_EQ(1,
              m_Log.CountContaining(
                  "CheckConsistency: GameObject does not reference component MeshFilter. Fixing."));
}

TEST_F(GameObjectTest, DestroyedObjectsLeaveNoPointersBehind)
{
    GameObject& gameObject = MakeGameObject("g");
    TestComponent& component = AddComponent<TestComponent>(gameObject);
    DestroyObjectNow(&component);
    // Destroying a component takes its entry out of the list, so only the Transform is left.
    EXPECT_EQ(1, gameObject.GetComponentCount());

    gameObject.SetTag(5);
    Transform* transform = gameObject.GetTransform();
    // Destroying the GameObject on its own leaves the Transform alive. It must be unlinked from
    // the list of tag 5, and the Transform's back reference must be cleared.
    DestroyObjectNow(&gameObject);
    EXPECT_EQ(nullptr, FindGameObjectWithTag(5));
    EXPECT_EQ(nullptr, transform->GetGameObjectPtr());
}

TEST_F(GameObjectTest, UncheckedComponentOutlivingItsGameObjectIsDestroyedSafely)
{
    // As read but not yet checked: the components name the GameObject, whose
    // list names neither. Tearing down in any order touches no freed memory
    // (the sanitizer builds see it).
    GameObject& gameObject = MakeGameObject("g");
    TestComponent& component = AddComponent<TestComponent>(gameObject);
    Transform* transform = gameObject.GetTransform();
    const InstanceID componentID = component.GetInstanceID();
    // With the list empty, the GameObject cannot find its components when it goes, though both
    // still point at it.
    gameObject.GetComponentListInternal().clear();
    DestroyObjectNow(&gameObject);
    DestroyObjectNow(&component);
    DestroyObjectNow(transform);
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(componentID));

    // The other way round: the list names a component that names another
    // GameObject, and the component goes first.
    GameObject& owner = MakeGameObject("owner");
    GameObject& lister = MakeGameObject("lister");
    TestComponent& claimed = AddComponent<TestComponent>(owner);
    // Puts the component in the second list as well. The next line points it back at the first
    // owner, so "lister" holds an entry for a component that does not name it.
    AttachComponentQuietly(lister, claimed);
    claimed.SetGameObjectInternal(&owner);
    DestroyObjectNow(&claimed);
    DestroyObjectNow(&lister);
    // The destroyed component has left its real owner's list, where only the Transform remains.
    EXPECT_EQ(1, owner.GetComponentCount());
}

TEST_F(GameObjectTest, DescriptionsAndHierarchyPaths)
{
    GameObject& root = MakeGameObject("Root");
    GameObject& child = MakeGameObject("Child", &TransformOf(root));
    TestComponent& component = AddComponent<TestComponent>(child);
    TestScript& script = AddComponent<TestScript>(child);

    EXPECT_EQ("null", DescribeObject(nullptr));
    EXPECT_EQ("Child (OrvixEngine.MeshFilter)", DescribeObject(&component));
    // A script is described by the name of its script class, where an engine component shows its
    // engine class.
    EXPECT_EQ("Child (PlayerController)", DescribeObject(&script));
    EXPECT_EQ("Root/Child", BuildHierarchyPath(&component));
    EXPECT_EQ("Root/Child", BuildHierarchyPath(&child));
    EXPECT_EQ("Scene hierarchy path \"Root/Child\"", BuildHierarchyPathForMessage(&child));

    // Without a GameObject there is no path. The form for messages is then empty as well, without
    // its lead-in text and quotes.
    Component& loose = *static_cast<Component*>(Object::CreateByClassID(
        TestComponent::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ("", BuildHierarchyPath(&loose));
    EXPECT_EQ("", BuildHierarchyPathForMessage(&loose));
}

TEST_F(GameObjectTest, TagNamesFromScriptsAreChecked)
{
    TagManager& tags = *static_cast<TagManager*>(Object::CreateByClassID(
        TagManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    tags.Reset();
    // The name lookup takes no manager as an argument, so the test installs its own as the global
    // one first.
    SetGlobalManager(kManagerTagManager, &tags);

    // Starts at a value that differs from the expected 6, so the check proves that the call wrote
    // the tag.
    int tag = -1;
    std::string message;
    EXPECT_EQ(kTagNameDefined, TagNameToTagChecked("Player", tag, message));
    EXPECT_EQ(6, tag);
    // A null name and an unknown name give different results, each with its own message for the
    // script's author.
    EXPECT_EQ(kTagNameNull, TagNameToTagChecked(nullptr, tag, message));
    EXPECT_EQ("Tag: tag name is null.", message);
    EXPECT_EQ(kTagNameUndefined, TagNameToTagChecked("Nope", tag, message));
    EXPECT_EQ("Tag: Nope is not defined.", message);
}

TEST_F(GameObjectTest, MessagesToAllActiveGameObjectsSkipInactiveOnes)
{
    GameObject& on = MakeGameObject("on");
    AddComponent<TestComponent>(on);
    GameObject& off = MakeGameObject("off", nullptr, false);
    AddComponent<TestComponent>(off);
    Events().clear();

    MessageData data = MessageData::FromInt(7);
    SendMessageToAllActiveGameObjects(kMessageOnLevelWasLoaded, data);
    // The 7 at the end is the value carried in the message data. The inactive GameObject has a
    // component that could log it, but is not reached.
    EXPECT_EQ(std::vector<std::string>({"OnLevelWasLoaded:on:7"}), Events());
}

TEST_F(GameObjectTest, ScriptComponentsAreFoundByTheClassOfTheirScript)
{
    GameObject& gameObject = MakeGameObject("g");
    TestScript& mover = AddComponent<TestScript>(gameObject);
    TestScript& shooter = AddComponent<TestScript>(gameObject);
    TestComponent& moverScript = AddComponent<TestComponent>(gameObject);
    TestComponent& unknownScript = AddComponent<TestComponent>(gameObject);
    const auto klass = [](std::uintptr_t value)
    { return reinterpret_cast<ScriptingClassPtr>(value); };
    // The numbers serve as class identities: 16 is shared by "mover" and "moverScript", 32 belongs
    // to "shooter". "unknownScript" is left out, so the bridge has no class for it.
    m_ScriptingBridge.classes = {
        {&mover, klass(16)}, {&shooter, klass(32)}, {&moverScript, klass(16)}};

    // Among script components, the class of the given script decides: 16 matches "mover" and
    // passes over "shooter". With no script, or one without a class, nothing is found.
    EXPECT_EQ(&mover, FindComponentByClassOrScript(gameObject, TestScript::kClassID, &moverScript));
    EXPECT_EQ(nullptr, FindComponentByClassOrScript(gameObject, TestScript::kClassID, nullptr));
    EXPECT_EQ(nullptr,
              FindComponentByClassOrScript(gameObject, TestScript::kClassID, &unknownScript));
    // For a class that is not a script the last argument plays no part, and the first component of
    // that class is returned.
    EXPECT_EQ(&moverScript,
              FindComponentByClassOrScript(gameObject, TestComponent::kClassID, &unknownScript));
}
