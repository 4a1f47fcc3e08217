/*
 * Exercises adding components to game objects, from the class rules and the addition plan up to
 * the entry points by class ID, by name and by script type object. A request is checked and
 * expanded into a plan with required classes ahead of the requested one, and the components are
 * then created in that order. A refused request returns null with an error text or a log message.
 * Script classes are played by FakeScriptClass records, which a test must list in m_Scripts.known
 * before it uses them. The last tests cover new game objects and a handler that destroys its own
 * object.
 */
#include "Runtime/Core/Lifecycle/AddComponent.h"

#include "Runtime/Core/Lifecycle/ComponentRules.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "LifecycleTestSupport.h"

#include <vector>

namespace
{
// Turns game objects and plans into lists of class IDs, so that both contents and order are
// compared in one step.
class AddComponentTest : public LifecycleTest
{
protected:
    // A registered GameObject without components.
    GameObject& MakeEmpty(const char* name)
    {
        // The empty list leaves out even the Transform, which MakeGameObject would supply. A
        // required Transform therefore has to show up in the plan.
        GameObject* gameObject = CreateGameObjectWithComponents(name, {});
        return *gameObject;
    }
    std::vector<int> ClassesOf(const GameObject& gameObject)
    {
        std::vector<int> classes;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            classes.push_back(gameObject.GetComponentClassIDAtIndex(i));
        return classes;
    }
    std::vector<int> ClassesOf(const ComponentPlan& plan)
    {
        std::vector<int> classes;
        for (const ComponentPlanEntry& entry : plan)
            classes.push_back(entry.classID);
        return classes;
    }
};
} // namespace

TEST_F(AddComponentTest, RulesHoldForDerivedClasses)
{
    // MeshRenderer derives from Renderer, which requires a Transform;
    // SpringJoint from Joint, which requires a Rigidbody.
    EXPECT_EQ(std::vector<int>({4}), std::vector<int>(GetRequiredComponentClasses(23).begin(),
                                                      GetRequiredComponentClasses(23).end()));
    EXPECT_EQ(std::vector<int>({54}), std::vector<int>(GetRequiredComponentClasses(145).begin(),
                                                       GetRequiredComponentClasses(145).end()));
    // A class may have several requirements. Here 102 is the text mesh class, which needs a
    // Transform (4) and a MeshRenderer (23).
    EXPECT_EQ(std::vector<int>({4, 23}),
              std::vector<int>(GetRequiredComponentClasses(102).begin(),
                               GetRequiredComponentClasses(102).end()));
    EXPECT_EQ(std::vector<int>({50, 53, 230}),
              std::vector<int>(GetConflictingComponentClasses(65).begin(),
                               GetConflictingComponentClasses(65).end()));
    EXPECT_TRUE(IsSeveralComponentsAllowed(65));
    // Requirements are inherited, but this permission is looked up for the class itself:
    // BoxCollider (65) has it, while the abstract Collider (56) has not.
    EXPECT_FALSE(IsSeveralComponentsAllowed(56)) << "exact classes only";
}

TEST_F(AddComponentTest, RequirementsArePlannedAndCreatedFirst)
{
    GameObject& gameObject = MakeEmpty("g");
    ComponentPlan plan(kMemTempAlloc);
    ComponentPlan accepted(kMemTempAlloc);
    // Planning fills the two lists and creates nothing, so the same empty game object can serve
    // for the real addition below.
    ASSERT_TRUE(CheckAndPlanComponentAddition(gameObject, TestTextMesh::kClassID, nullptr, plan,
                                              accepted, nullptr));
    EXPECT_EQ(std::vector<int>({4, 23, 102}), ClassesOf(plan));
    // The plan is in creation order, the accepted list in the order the classes passed: first 102,
    // then 4 and 23. Transform appears once in each, although both 102 and 23 require it.
    EXPECT_EQ(std::vector<int>({102, 4, 23}), ClassesOf(accepted));

    std::string error;
    // The result is the requested component, not the Transform that the plan creates first.
    Component* textMesh = AddComponentChecked(gameObject, TestTextMesh::kClassID, nullptr, &error);
    ASSERT_NE(nullptr, textMesh);
    EXPECT_EQ(TestTextMesh::kClassID, textMesh->GetClassID());
    EXPECT_EQ(std::vector<int>({4, 23, 102}), ClassesOf(gameObject));
    EXPECT_EQ("", error);
    // Created at run time, on an active GameObject.
    EXPECT_TRUE(gameObject.IsActive());
}

TEST_F(AddComponentTest, RefusalsAreReportedAndChangeNothing)
{
    struct Case
    {
        const char* what;
        // Class ID added before the attempt, or -1 to leave the object with just the Transform it
        // is made with.
        int existing;
        int added;
        const char* message;
    };
    // Messages use the registered class names, not the names of the C++ test types: TestComponent
    // appears as MeshFilter.
    const Case cases[] = {
        {"conflict", TestSpriteRenderer::kClassID, TestComponent::kClassID,
         "Can't add component 'MeshFilter' to g because it conflicts with the existing "
         "'SpriteRenderer' derived component!"},
        {"single", TestRigidbody::kClassID, TestRigidbody::kClassID,
         "Can't add component 'Rigidbody' to g because such a component is already added to the "
         "game object!"},
        {"second transform", -1, Transform::kClassID,
         "Can't add component 'Transform' to g because such a component is already added to the "
         "game object!"},
        {"abstract", -1, 56,
         "Cannot add component of type 'Collider' because it is abstract. Add component of type "
         "that is derived from 'Collider' instead."},
        {"not a component", -1, GameObject::kClassID,
         "Can't add component because 'GameObject' is not derived from Component."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new object for each case, so that a component left by an earlier case cannot be the
        // cause of the refusal.
        GameObject& gameObject = MakeGameObject("g");
        if (c.existing >= 0)
        {
            ASSERT_NE(nullptr, AddComponentChecked(gameObject, c.existing, nullptr, nullptr));
        }
        // Taken after the existing component is in place. A required component created ahead of
        // the refusal would then show up as a difference.
        const std::vector<int> before = ClassesOf(gameObject);
        std::string error;
        EXPECT_EQ(nullptr, AddComponentChecked(gameObject, c.added, nullptr, &error));
        EXPECT_EQ(c.message, error);
        EXPECT_EQ(before, ClassesOf(gameObject));
    }

    // Several BoxColliders may share a GameObject.
    GameObject& colliders = MakeGameObject("c");
    EXPECT_NE(nullptr, AddComponentChecked(colliders, TestBoxCollider::kClassID, nullptr, nullptr));
    EXPECT_NE(nullptr, AddComponentChecked(colliders, TestBoxCollider::kClassID, nullptr, nullptr));

    GameObject& prefab = MakeGameObject("prefab");
    // The refusal is tested with this flag value and persistence set together.
    prefab.SetHideFlags(8);
    prefab.SetPersistent(true);
    std::string error;
    EXPECT_EQ(nullptr, AddComponentChecked(prefab, TestBoxCollider::kClassID, nullptr, &error));
    EXPECT_EQ("Can't add component 'BoxCollider' to prefab because the game object is a generated "
              "prefab and can only be modified through an AssetPostprocessor.",
              error);
    prefab.SetPersistent(false);

    GameObject& dying = MakeGameObject("dying");
    dying.SetBeingDestroyed();
    // The string still holds the prefab text at this point, so the exact comparison also shows
    // that a failure replaces the old text and does not append to it.
    EXPECT_EQ(nullptr, AddComponentChecked(dying, TestBoxCollider::kClassID, nullptr, &error));
    EXPECT_EQ("Can't add component to object that is being destroyed.", error);
}

TEST_F(AddComponentTest, SecondTransformIsRefusedByTheRulesBeforeTheAttachGuard)
{
    // Through AddComponent the single-instance rule answers first; attaching
    // without the rules meets the attach guard's own message.
    GameObject& gameObject = MakeGameObject("g");
    std::string error;
    EXPECT_EQ(nullptr, AddComponentChecked(gameObject, Transform::kClassID, nullptr, &error));
    EXPECT_NE(std::string::npos, error.find("such a component is already added"));
    error.clear();
    // Calls the attach step directly, without the planning that AddComponentChecked does first.
    EXPECT_EQ(nullptr, AttachNewComponent(gameObject, Transform::kClassID, nullptr, nullptr, &error));
    EXPECT_EQ("Can't add a Transform component because one is already added.", error);
    // Neither attempt left a component behind: the one counted is the original Transform.
    EXPECT_EQ(1, gameObject.GetComponentCount());
}

TEST_F(AddComponentTest, CanvasReplacesThePlainTransformByARectTransform)
{
    // The replaced transform sits in the middle of a chain of three, so its link to the parent and
    // its child's link back to it both have to be moved over.
    GameObject& parent = MakeGameObject("parent");
    GameObject& gameObject = MakeGameObject("g", &TransformOf(parent));
    GameObject& child = MakeGameObject("child", &TransformOf(gameObject));
    Transform& old = TransformOf(gameObject);
    old.SetLocalPosition(Vector3f(1, 2, 3));
    old.SetLocalScale(Vector3f(2, 2, 2));
    // Read beforehand because adding the canvas destroys the old transform. The reference to it
    // must not be used after that call.
    const InstanceID oldID = old.GetInstanceID();

    Component* canvas = AddComponentChecked(gameObject, TestCanvas::kClassID, nullptr, nullptr);
    ASSERT_NE(nullptr, canvas);
    // The RectTransform (224) comes ahead of the canvas (223), and no plain Transform (4) is left
    // beside it.
    EXPECT_EQ(std::vector<int>({224, 223}), ClassesOf(gameObject));
    EXPECT_FALSE(IsAlive(oldID));
    RectTransform& rect = RectOf(gameObject);
    EXPECT_EQ(&TransformOf(parent), rect.GetParent());
    ASSERT_EQ(1, rect.GetChildrenCount());
    EXPECT_EQ(&TransformOf(child), &rect.GetChild(0));
    EXPECT_EQ(&rect, TransformOf(child).GetParent());
    // Still one child: the new transform took the old one's place in the parent's list and was not
    // added next to it.
    EXPECT_EQ(1, TransformOf(parent).GetChildrenCount());
    EXPECT_EQ(Vector3f(1, 2, 3), rect.GetLocalPosition());
    EXPECT_EQ(Vector3f(2, 2, 2), rect.GetLocalScale());
}

TEST_F(AddComponentTest, ByNameStripsTheEngineNamespace)
{
    GameObject& gameObject = MakeGameObject("g");
    Component* collider = AddComponentByName(gameObject, "OrvixEngine.BoxCollider", nullptr);
    ASSERT_NE(nullptr, collider);
    EXPECT_EQ(TestBoxCollider::kClassID, collider->GetClassID());

    std::string error;
    EXPECT_EQ(nullptr, AddComponentByName(gameObject, "Nonsense", &error));
    EXPECT_EQ("Can't add component because class 'Nonsense' doesn't exist!", error);
    // Mesh is a known class, so the lookup succeeds and the component check refuses it. Nonsense
    // already fails at the lookup.
    EXPECT_EQ(nullptr, AddComponentByName(gameObject, "Mesh", &error));
    EXPECT_EQ("Can't add component because 'Mesh' is not derived from Component.", error);

    // A script known only to the scripting manager.
    FakeScriptClass player{"PlayerController"};
    // A mesh plays the part of the script asset. The test compares the class and not this object.
    player.script = &MakeMesh("PlayerController");
    m_Scripts.known.push_back(&player);
    Component* script = AddComponentByName(gameObject, "PlayerController", nullptr);
    ASSERT_NE(nullptr, script);
    EXPECT_EQ(player.Ptr(), m_Scripts.GetScriptComponentClass(*script));

    // Each failure of a list is reported.
    m_Log.Clear();
    // A null entry ends the list. The first Rigidbody is added, the second is refused and logged
    // once, and the name behind the null is not reached, so it logs nothing.
    AddComponentsByName(gameObject, {"Rigidbody", "Rigidbody", nullptr, "Nonsense"});
    EXPECT_EQ(1, m_Log.CountContaining("such a component is already added"));
    EXPECT_EQ(0, m_Log.CountContaining("Nonsense"));
}

TEST_F(AddComponentTest, ScriptStatesRefuseTheirScripts)
{
    struct Case
    {
        int state;
        // Chooses between two texts for kScriptStateInterface: the 'Editor' folder message when
        // true, the interface message when false.
        bool editor;
        const char* message;
    };
    // State 7 gets the general message about deriving from MonoBehaviour. The last row is the
    // counterpart to the refusals: it expects an addition and no error, even with the editor flag
    // set.
    const Case cases[] = {
        {kScriptStateFileNameMismatch, true,
         "Can't add script behaviour Mover. The scripts file name does not match the name of the "
         "class defined in the script!"},
        {kScriptStateInterface, true,
         "Can't add script behaviour Mover because it is an editor script. To attach a script it "
         "needs to be outside the 'Editor' folder."},
        {kScriptStateInterface, false,
         "Can't add script behaviour Mover. The script can't be an interface!"},
        {kScriptStateAbstractClass, false,
         "Can't add script behaviour Mover. The script class can't be abstract!"},
        {kScriptStateNotCompiled, false,
         "Script Mover has not finished compilation yet. Please wait until compilation of the "
         "script has finished and try again."},
        {kScriptStateGenericClass, false,
         "Can't add script behaviour Mover. Generic MonoBehaviours are not supported!"},
        {7, false, "Can't add script behaviour Mover. The script needs to derive from MonoBehaviour!"},
        {kScriptStateUsable, true, ""},
    };
    FakeScriptClass mover{"Mover"};
    mover.script = &MakeMesh("Mover");
    // The list holds a pointer to this one record, so the state changed in the loop is seen
    // without registering it again.
    m_Scripts.known.push_back(&mover);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        mover.state = c.state;
        mover.isEditorScript = c.editor;
        GameObject& gameObject = MakeGameObject("g");
        std::string error;
        // All script components share class ID 114, so the script class pointer decides which
        // script is meant.
        Component* added = AddComponentChecked(gameObject, 114, mover.Ptr(), &error);
        // A successful addition leaves the string empty, which lets one comparison serve refused
        // and accepted rows.
        EXPECT_EQ(c.message, error);
        EXPECT_EQ(c.state == kScriptStateUsable, added != nullptr);
    }
}

TEST_F(AddComponentTest, SingleInstanceScriptsAndRequiredTypes)
{
    FakeScriptClass manager{"Manager"};
    manager.script = &MakeMesh("Manager");
    manager.singleInstance = &manager;
    FakeScriptClass audioManager{"AudioManager"};
    // AudioManager derives from Manager, and each of the two names itself as its single-instance
    // class.
    audioManager.base = &manager;
    audioManager.script = &MakeMesh("AudioManager");
    audioManager.singleInstance = &audioManager;
    FakeScriptClass rigidbody{"Rigidbody", "OrvixEngine"};
    // With an engine class ID the required type is planned as the native class 54 and not as a
    // script component.
    rigidbody.engineClassID = TestRigidbody::kClassID;
    FakeScriptClass helper{"Helper"};
    helper.script = &MakeMesh("Helper");
    FakeScriptClass missing{"Missing"};
    FakeScriptClass mover{"Mover"};
    mover.script = &MakeMesh("Mover");
    mover.required = {&rigidbody, &helper, &missing};
    m_Scripts.known = {&manager, &audioManager, &rigidbody, &helper, &missing, &mover};

    GameObject& gameObject = MakeGameObject("g");
    ASSERT_NE(nullptr, AddComponentChecked(gameObject, 114, audioManager.Ptr(), nullptr));
    std::string error;
    // The AudioManager already present counts as a Manager through its base. Because the two
    // classes differ, the message gains a second line naming the restricted class; the next
    // attempt asks for the very class that is present and gets the short form.
    EXPECT_EQ(nullptr, AddComponentChecked(gameObject, 114, manager.Ptr(), &error));
    EXPECT_EQ("Can't add 'Manager' to g because a 'AudioManager' is already added to the game "
              "object!\nA GameObject can only contain one 'Manager' component",
              error);
    EXPECT_EQ(nullptr, AddComponentChecked(gameObject, 114, audioManager.Ptr(), &error));
    EXPECT_EQ("Can't add 'AudioManager' to g because a 'AudioManager' is already added to the game "
              "object!",
              error);

    // Required types: an engine class and a script are planned first; a type
    // without a script is skipped.
    GameObject& moving = MakeGameObject("moving");
    Component* added = AddComponentChecked(moving, 114, mover.Ptr(), nullptr);
    ASSERT_NE(nullptr, added);
    // The object starts with its Transform (4), then gets the Rigidbody (54), Helper and finally
    // Mover. Both scripts show as 114, so the next two checks tell them apart by class.
    EXPECT_EQ(std::vector<int>({4, 54, 114, 114}), ClassesOf(moving));
    EXPECT_EQ(helper.Ptr(), m_Scripts.GetScriptComponentClass(moving.GetComponentAtIndex(2)));
    EXPECT_EQ(mover.Ptr(), m_Scripts.GetScriptComponentClass(*added));
    // Present now: a second Mover plans nothing more.
    ComponentPlan plan(kMemTempAlloc);
    ComponentPlan accepted(kMemTempAlloc);
    ASSERT_TRUE(
        CheckAndPlanComponentAddition(moving, 114, mover.Ptr(), plan, accepted, nullptr));
    // The one entry is the requested Mover itself. No singleInstance is set for it, so it may be
    // added again.
    EXPECT_EQ(std::vector<int>({114}), ClassesOf(plan));
}

TEST_F(AddComponentTest, ScriptsAddByTypeObject)
{
    FakeScriptClass mover{"Mover"};
    mover.isScriptBehaviour = true;
    // The script pointer is left unset here. This object is what the scripting side hands out when
    // the class is first needed.
    mover.scriptToCreate = &MakeMesh("Mover");
    // Unlike in the test before, no engineClassID is set, and the addition below still arrives at
    // class 54.
    FakeScriptClass rigidbody{"Rigidbody", "OrvixEngine"};
    FakeScriptClass vector{"Vector3", "OrvixEngine"};
    m_Scripts.known = {&mover, &rigidbody, &vector};
    GameObject& gameObject = MakeGameObject("g");

    // A behaviour class gets its script object on the way.
    EXPECT_NE(nullptr, AddComponentWithTypeForScript(gameObject, mover.TypeObject()));
    EXPECT_EQ(mover.scriptToCreate, mover.script);
    EXPECT_NE(nullptr, AddComponentWithTypeForScript(gameObject, rigidbody.TypeObject()));
    EXPECT_EQ(std::vector<int>({4, 114, 54}), ClassesOf(gameObject));
    // One for each of the two components added by type object. The Transform the object was made
    // with is not among them.
    EXPECT_EQ(2u, m_Scripts.wrapped.size());

    m_Log.Clear();
    EXPECT_EQ(nullptr, AddComponentWithTypeForScript(gameObject, nullptr));
    EXPECT_EQ(nullptr, AddComponentWithTypeForScript(gameObject, vector.TypeObject()));
    EXPECT_EQ(nullptr, AddComponentWithTypeForScript(gameObject, rigidbody.TypeObject()));
    // One message for each failed call, in call order: a null type, a type that is no component,
    // and a second Rigidbody. This entry point has no error parameter, so its failures are found
    // in the log.
    ASSERT_EQ(3u, SceneLogCapture::Messages().size());
    EXPECT_EQ("AddComponent asking for invalid type", SceneLogCapture::Messages()[0].text);
    EXPECT_EQ("AddComponent asking for \"Vector3\" which is not a Orvix engine type.",
              SceneLogCapture::Messages()[1].text);
    EXPECT_EQ(512, SceneLogCapture::Messages()[1].mode);
    EXPECT_EQ("Can't add component 'Rigidbody' to g because such a component is already added to "
              "the game object!",
              SceneLogCapture::Messages()[2].text);
    // The refusal is logged with the game object's ID, which ties the message to the object
    // concerned.
    EXPECT_EQ(gameObject.GetInstanceID(), SceneLogCapture::Messages()[2].instanceID);
}

TEST_F(AddComponentTest, NewGameObjectsAreNamedActivatedAndGivenTheirComponents)
{
    // A null name selects the default name checked below.
    GameObject* created = CreateGameObjectForScript(nullptr);
    ASSERT_NE(nullptr, created);
    EXPECT_STREQ("New Game Object", created->GetName());
    EXPECT_TRUE(created->IsActive());
    EXPECT_EQ(std::vector<int>({4}), ClassesOf(*created));
    // Objects made at run time get negative instance IDs and can be found in the ID map at once.
    EXPECT_LT(created->GetInstanceID(), 0);
    EXPECT_EQ(created, FindObjectInInstanceIDMap(created->GetInstanceID()));

    GameObject* hidden = CreateFlaggedGameObject("hidden", false, 3, {"Transform", "BoxCollider"});
    ASSERT_NE(nullptr, hidden);
    EXPECT_FALSE(hidden->IsActive());
    EXPECT_FALSE(hidden->IsSelfActive());
    EXPECT_EQ(3, hidden->GetHideFlags());
    // The hide flags reach the components as well as the game object. Index 1 is the BoxCollider.
    EXPECT_EQ(3, hidden->GetComponentAtIndex(1).GetHideFlags());
    EXPECT_EQ(std::vector<int>({4, 65}), ClassesOf(*hidden));
}

TEST_F(AddComponentTest, HandlerDestroyingItsOwnGameObjectEndsTheDelivery)
{
    GameObject& gameObject = MakeGameObject("g");
    TestComponent& first = AddComponent<TestComponent>(gameObject);
    // A second receiver of the same message. It would record another event if delivery went on
    // after the object was gone.
    AddComponent<TestComponent>(gameObject);
    first.onMessage = [](TestComponent& self, const char*)
    { DestroyObjectChecked(self.GetGameObjectPtr()); };
    // Copied now because SetLayer ends with the object destroyed. Neither gameObject nor first may
    // be used after that call.
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    Events().clear();

    gameObject.SetLayer(3);
    EXPECT_FALSE(IsAlive(gameObjectID));
    EXPECT_EQ(std::vector<std::string>({"OnLayersChanged:g"}),
              EventsStartingWith("OnLayersChanged"));
}
