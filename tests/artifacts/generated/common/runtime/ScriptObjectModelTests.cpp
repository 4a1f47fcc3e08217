// OrvixEngine.Object, Component, GameObject and the MonoBehaviour bodies from
// script code: creating, instantiating and destroying, component queries by
// type and name, the generic accessors, tags, layers, messages, invokes and
// coroutine checks, and one list of every binding name the classes ask for.
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/Behaviours/Behaviour.h"
#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Services/SceneManager/LoadedLevelState.h"
#include "Scripts/OrvixEngine/AssetBundle.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Events/ArgumentTypeCheck.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Resources.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Runtime/Services/AssetBundles/AssetBundle.h"
#include "Runtime/Mono/Behaviour/ScriptUtilities.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Scripts/OrvixEngine/ScriptableObject.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <cstring>
#include <set>

namespace ObjectModelTests
{
// Remembers what it saw in Awake and counts the messages it received.
struct Probe : OrvixEngine::MonoBehaviour
{
    // Both fields are written inside Awake, so they hold the pose and name the object had at that
    // moment; later moves or renames don't show in them.
    OrvixEngine::Vector3 m_AwakePosition;
    System::String* m_AwakeName;
    // Goes up by one for each Ping, whichever route the call took: a message, an invoke or a start
    // by name.
    std::int32_t m_Pings;
    // The last argument Take received. m_Takes tells a call that passed null apart from no call at
    // all, which this pointer alone can't do.
    System::Object* m_Taken;
    std::int32_t m_Takes;
    // The probe never changes this itself; ProbeTicks adds to it through its owner pointer.
    std::int32_t m_Ticks;

    // Sets nothing: the tests expect the counters to start at 0, so they depend on a new script
    // object's fields arriving zeroed.
    void Ctor() {}
    void Awake()
    {
        m_AwakePosition = get_transform()->get_position();
        m_AwakeName = get_gameObject()->get_name();
    }
    void Ping() { ++m_Pings; }
    void Take(System::Object* value)
    {
        m_Taken = value;
        ++m_Takes;
    }
};

// A coroutine that counts its steps into its probe, one a frame.
struct ProbeTicks : ScriptIterator
{
    // Has to be set before the first step, since MoveNext_Impl goes through it without a null
    // check. TicksOf does this.
    Probe* m_Owner;

    // The loop has no exit, so the coroutine never finishes by itself. Once the count stands
    // still, a stop call is what ended it.
    bool MoveNext_Impl()
    {
        ORVIX_ITERATOR_BEGIN
        for (;;)
        {
            // Counted before the yield, so the very first step already shows in m_Ticks.
            ++m_Owner->m_Ticks;
            ORVIX_YIELD(static_cast<System::Object*>(nullptr));
        }
        ORVIX_ITERATOR_END
    }
};

// A GameObject may carry only one.
struct Single : OrvixEngine::MonoBehaviour
{
    void Ctor() {}
};

// Not a component at all.
struct Loose : System::Object
{
};

struct Settings : OrvixEngine::ScriptableObject
{
};
} // namespace ObjectModelTests

namespace
{
using ObjectModelTests::Probe;
using ObjectModelTests::ProbeTicks;
using ObjectModelTests::Single;
using OrvixEngine::Component;
using OrvixEngine::GameObject;
using OrvixEngine::Quaternion;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

// One image name for all the test classes below, so that they register side by side in the same
// image.
constexpr const char* kTestImage = "BehaviourTests.dll";

ORVIX_SCRIPT_CLASS(ObjectModelTests::Probe, kTestImage, "BehaviourTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(m_AwakePosition, m_AwakeName, m_Pings, m_Taken, m_Takes, m_Ticks);
    ORVIX_CONSTRUCTOR();
    // Ping and Take are called by their names as strings in the tests, through SendMessage, Invoke
    // and StartCoroutine. A method called that way has to be listed here.
    ORVIX_METHODS(Awake, Ping, Take);
}

ORVIX_SCRIPT_CLASS(ObjectModelTests::ProbeTicks, kTestImage, "BehaviourTests")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(m_Owner);
    // Registered under the name MoveNext, while the body in the struct is called MoveNext_Impl.
    ORVIX_OVERRIDES(MoveNext);
}

ORVIX_SCRIPT_CLASS(ObjectModelTests::Single, kTestImage, "BehaviourTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    // This attribute is what makes a second AddComponent<Single>() on the same GameObject fail in
    // AddComponentRefusalsLogAndAnswerNull.
    builder.Attribute<OrvixEngine::SingleComponentAttribute>();
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(ObjectModelTests::Loose, kTestImage, "BehaviourTests")
{
    // No Parent call here, unlike the other classes: the class has to stay outside the engine's
    // types so that AddComponent refuses it.
    builder.Flags(kScriptTypeAttrPublic);
}

ORVIX_SCRIPT_CLASS(ObjectModelTests::Settings, kTestImage, "BehaviourTests")
{
    builder.Parent<OrvixEngine::ScriptableObject>();
    builder.Flags(kScriptTypeAttrPublic);
}

// Turns null into "(null)", so a failed comparison tells a missing string from an empty one and
// null never reaches the UTF-8 conversion.
std::string Text(System::String* text)
{
    return text == nullptr ? "(null)" : ScriptStringToUTF8(text);
}

// Goes through the AddComponent form that takes a type object, then casts the plain component it
// returns. Tests that need the generic form call it themselves.
Probe* AddProbe(GameObject* gameObject)
{
    return ScriptCast<Probe>(gameObject->AddComponent(ScriptTypeObjectOf<Probe>()));
}

class ScriptObjectModel : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        // A manager that is already registered is left as it is, so several tests can share one.
        // Its tags must then already include "Beat", because the block below is skipped.
        if (GetTagManager() == nullptr)
        {
            auto* tags = static_cast<TagManager*>(Object::CreateByClassID(
                TagManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
            // A fatal failure in SetUp makes the test framework skip the test body, so no test
            // runs without a tag manager.
            ASSERT_NE(nullptr, tags);
            tags->Reset();
            // "Beat" is the one tag added here. The tag test uses "Nope" as its undefined tag, so
            // that name must not be added to this list.
            tags->RegisterStoredTags({"Beat"});
            SetGlobalManager(kManagerTagManager, tags);
        }
    }
};

TEST_F(ScriptObjectModel, NewGameObjectsAreNamedAndOwnTheirWrapper)
{
    // Objects made with ScriptNew or Instantiate go through Keep, which records their instance ID
    // for TearDown. Make does not record one.
    GameObject* plain = Keep(ScriptNew<GameObject>());
    EXPECT_EQ("New Game Object", Text(plain->get_name()));
    EXPECT_TRUE(OrvixEngine::Object::op_Implicit(plain));
    EXPECT_EQ(plain, GameObject::Find(Str("New Game Object"))) << "the constructed object is the wrapper";
    EXPECT_NE(nullptr, plain->get_transform());

    auto* types = ScriptArrayNew<System::Type*>(1);
    // Each type in the array is to be added as a component while the constructor runs; the
    // GetComponent<Probe>() check below relies on it.
    types->At(0) = ScriptTypeObjectOf<Probe>();
    GameObject* named = Keep(ScriptNew<GameObject>(Str("Named"), types));
    EXPECT_EQ("Named", Text(named->get_name()));
    EXPECT_NE(nullptr, named->GetComponent<Probe>());
    // The first 31 characters are exactly "System.NullReferenceException: ", so whatever message
    // text follows is accepted.
    EXPECT_EQ("System.NullReferenceException: ",
              Raised([] { ScriptNew<GameObject>(Str("NoTypes"), nullptr); }).substr(0, 31));
    // The constructor can have made and named the engine object before it raised. Looking it up by
    // name lets TearDown destroy it, and Keep ignores null if nothing was found.
    Keep(GameObject::Find(Str("NoTypes")));

    named->set_name(Str("Renamed"));
    EXPECT_EQ("Renamed (OrvixEngine.GameObject)", Text(named->ToString()));
    // A component prints its GameObject's name, so the rename shows here too. The brackets hold
    // the full class name for engine types but the bare class name for the script class Probe.
    EXPECT_EQ("Renamed (OrvixEngine.Transform)", Text(named->get_transform()->ToString()));
    EXPECT_EQ("Renamed (Probe)", Text(named->GetComponent<Probe>()->ToString()));
    // The managed wrapper outlives the engine object. It can still be called: it prints as "null"
    // and converts to false, although the pointer itself is not null.
    OrvixEngine::Object::DestroyImmediate(plain);
    EXPECT_EQ("null", Text(plain->ToString()));
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(plain));
}

TEST_F(ScriptObjectModel, InstantiateAwakensTheCloneWithItsNameAndPose)
{
    GameObject* source = Make("Racer");
    AddProbe(source);
    auto* clone = Keep(ScriptCast<GameObject>(OrvixEngine::Object::Instantiate(
        source, Vector3{4, 5, 6}, Quaternion::Euler(0, 90, 0))));
    ASSERT_NE(nullptr, clone);
    Probe* probe = clone->GetComponent<Probe>();
    ASSERT_NE(nullptr, probe);
    // Awake recorded this name, so the match proves that "(Clone)" was added before the clone
    // awoke. Checking the clone's name now would not show that order.
    EXPECT_EQ("Racer(Clone)", Text(probe->m_AwakeName));
    // The position was likewise read in Awake: x 4 and z 6 come from the Vector3 passed to
    // Instantiate, so the pose was in place first.
    EXPECT_EQ(4.0f, probe->m_AwakePosition.x);
    EXPECT_EQ(6.0f, probe->m_AwakePosition.z);

    auto* copy = Keep(OrvixEngine::Object::Instantiate<GameObject>(source));
    EXPECT_EQ("Racer(Clone)", Text(copy->get_name()));

    // A null argument is caught by a check with its own message. The destroyed object further down
    // is a non-null wrapper, passes that kind of check and raises a null reference instead.
    EXPECT_EQ("System.ArgumentException: Instantiate needs an object to copy: the argument is null.",
              Raised([] { OrvixEngine::Object::Instantiate<GameObject>(nullptr); }));
    GameObject* gone = Make("Gone");
    OrvixEngine::Object::DestroyImmediate(gone);
    EXPECT_EQ("System.NullReferenceException: ",
              Raised([&] { OrvixEngine::Object::Instantiate(gone, Vector3{}, Quaternion{}); }));
}

TEST_F(ScriptObjectModel, ComponentQueriesIncludeDisabledScriptsAndWalkAsAsked)
{
    GameObject* root = Make("root");
    GameObject* middle = Make("middle", root->get_transform());
    GameObject* leaf = Make("leaf", middle->get_transform());
    Probe* rootProbe = AddProbe(root);
    Probe* leafProbe = AddProbe(leaf);
    // Disables the component on the engine side and leaves its GameObject active. The queries
    // below should treat a disabled script as present and skip only inactive GameObjects.
    static_cast<Behaviour*>(leafProbe->m_CachedPtr)->SetEnabled(false);

    EXPECT_EQ(leafProbe, leaf->GetComponent<Probe>()) << "disabled scripts are found";
    EXPECT_EQ(nullptr, middle->GetComponent<Probe>());
    // A query made on a component searches the GameObject it sits on, so the probe finds its
    // sibling Transform.
    EXPECT_EQ(leaf->get_transform(), leafProbe->GetComponent<Transform>());
    EXPECT_EQ(leaf->get_transform(), leaf->GetComponent(Str("Transform")));
    // Unknown and empty type names answer null without raising, unlike the null type at the end of
    // this test.
    EXPECT_EQ(nullptr, leaf->GetComponent(Str("NoSuchThing")));
    EXPECT_EQ(nullptr, leaf->GetComponent(Str("")));
    EXPECT_EQ(leafProbe, leafProbe->GetComponent(Str("Probe")));

    // Recursive and reverse from the leaf: the leaf's first, then each ancestor's.
    auto* upward = ScriptCast<ScriptArray<Component*>>(leaf->GetComponentsInternal(
        ScriptTypeObjectOf<Component>(), false, true, true, true, nullptr));
    // Two on the leaf (Transform and Probe), one on middle (Transform) and two on the root make
    // five. Within each GameObject the Transform comes first.
    ASSERT_EQ(5, upward->Length());
    EXPECT_EQ(leaf->get_transform(), upward->At(0));
    EXPECT_EQ(leafProbe, upward->At(1));
    EXPECT_EQ(middle->get_transform(), upward->At(2));
    EXPECT_EQ(root->get_transform(), upward->At(3));
    EXPECT_EQ(rootProbe, upward->At(4));

    ScriptArray<Probe*>* probes = root->GetComponentsInChildren<Probe>();
    // Two although the leaf's probe is disabled: the root's own probe counts as well as those
    // below it.
    ASSERT_EQ(2, probes->Length());
    // Leaf stays active itself but is no longer active in the hierarchy, so the count drops from 2
    // to 1. Passing true includes inactive objects and brings it back to 2.
    middle->SetActive(false);
    EXPECT_EQ(1, root->GetComponentsInChildren<Probe>()->Length());
    EXPECT_EQ(2, root->GetComponentsInChildren<Probe>(true)->Length());
    EXPECT_EQ(nullptr, middle->GetComponentInChildren<Probe>()) << "inactive: its child too";
    // The search starts at the leaf itself. Leaf and middle are both inactive in the hierarchy, so
    // the leaf's own probe is passed over and the root's is found.
    EXPECT_EQ(rootProbe, leafProbe->GetComponentInParent<Probe>())
        << "the nearest active ancestor's";
    middle->SetActive(true);
    // With middle active again the leaf's probe is found, though its component is still disabled.
    EXPECT_EQ(leafProbe, middle->GetComponentInChildren<Probe>());

    auto* list = ScriptNew<System::Collections::Generic::List<Component*>>();
    leafProbe->GetComponents<Component>(list);
    // The leaf's Transform and its Probe; the query fills the caller's list instead of returning
    // an array.
    EXPECT_EQ(2, list->get_Count());

    EXPECT_EQ("System.ArgumentException: Type cannot be null.",
              Raised([&] { leaf->GetComponent(static_cast<System::Type*>(nullptr)); }));
}

TEST_F(ScriptObjectModel, FastPathsWriteTheResultWordBeforeRaisingForGoneReceivers)
{
    // Resolves the engine's body by its full signature and calls it directly, so the test sees the
    // raw result word that GetComponent<T>() normally hides.
    ScriptBinding<void(GameObject*, System::Type*, void*)> fastPath(
        "OrvixEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)");
    ScriptBinding<void(Component*, System::Type*, void*)> componentFastPath(
        "OrvixEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)");
    GameObject* gone = Make("gone");
    // Fetched while the GameObject is alive. Destroying the GameObject takes its Transform along,
    // which gives one gone receiver for each of the two bindings.
    Transform* goneTransform = gone->get_transform();
    OrvixEngine::Object::DestroyImmediate(gone);

    for (int form = 0; form < 2; ++form)
    {
        // The first word is where the result goes. It starts as a non-null filler, so finding null
        // there later proves that the binding wrote to it.
        void* pair[2] = {reinterpret_cast<void*>(0x1234), nullptr};
        // The second word holds its own address, and that address is what the binding receives.
        // The result is expected in the word just before it, so the two must stay neighbours in
        // one array.
        pair[1] = &pair[1];
        const std::string raised = Raised([&] {
            if (form == 0)
                fastPath(gone, ScriptTypeObjectOf<Transform>(), pair[1]);
            else
                componentFastPath(goneTransform, ScriptTypeObjectOf<Transform>(), pair[1]);
        });
        EXPECT_EQ("System.NullReferenceException: ", raised) << form;
        // The call left by an exception, yet the result word is null: the write came before the
        // raise, and a caller never reads a stale pointer.
        EXPECT_EQ(nullptr, pair[0]) << form;
    }
    // A live receiver without the component is the ordinary miss: null and no exception.
    EXPECT_EQ(nullptr, Make("bare")->GetComponent<Probe>());
}

TEST_F(ScriptObjectModel, AddComponentRefusalsLogAndAnswerNull)
{
    GameObject* holder = Make("holder");
    // Created before the first add, so the count of 1 after the second add also shows that the
    // successful one logged no refusal.
    ReportCapture reports;
    ASSERT_NE(nullptr, holder->AddComponent<Single>());
    EXPECT_EQ(nullptr, holder->AddComponent<Single>());
    EXPECT_EQ(1, reports.CountContaining("is already added to the game object!"));
    // Each refusal has its own log text: a duplicate, a type outside the engine and no type at
    // all. None of them raises, so callers have to check for null.
    EXPECT_EQ(nullptr, holder->AddComponent(ScriptTypeObjectOf<ObjectModelTests::Loose>()));
    EXPECT_EQ(1, reports.CountContaining("which is not a Orvix engine type."));
    EXPECT_EQ(nullptr, holder->AddComponent(nullptr));
    EXPECT_EQ(1, reports.CountContaining("AddComponent asking for invalid type"));
}

TEST_F(ScriptObjectModel, LayersAndTagsRefuseWhatTheyDoNotKnow)
{
    GameObject* g = Make("g");
    g->set_layer(5);
    {
        ReportCapture reports;
        // 32 and -1 lie just outside either end of the range. Each logs one report, which makes
        // two, and the layer set before stays at 5.
        g->set_layer(32);
        g->set_layer(-1);
        EXPECT_EQ(2, reports.CountContaining("The layer needs to be in the range [0...31]"));
    }
    EXPECT_EQ(5, g->get_layer());

    EXPECT_EQ("Untagged", Text(g->get_tag()));
    g->set_tag(Str("Beat"));
    EXPECT_EQ("Beat", Text(g->get_tag()));
    // Asked through the Transform: a component answers with the tag of its GameObject.
    EXPECT_TRUE(g->get_transform()->CompareTag(Str("Beat")));
    EXPECT_EQ(g, GameObject::FindGameObjectWithTag(Str("Beat")));
    // Tags are refused by an exception, whereas the layers above are refused by a log report. An
    // undefined name and a null name also raise different exception types.
    EXPECT_EQ("OrvixEngine.OrvixException: Tag: Nope is not defined.",
              Raised([&] { g->set_tag(Str("Nope")); }));
    EXPECT_EQ("System.NullReferenceException: Tag: tag name is null.",
              Raised([&] { g->get_transform()->CompareTag(nullptr); }));
    EXPECT_EQ("Beat", Text(g->get_tag())) << "a refused tag changes nothing";
    // The tag is still set, but a search by tag passes over inactive GameObjects.
    g->SetActive(false);
    EXPECT_EQ(nullptr, GameObject::FindGameObjectWithTag(Str("Beat")));
}

TEST_F(ScriptObjectModel, MessagesReachOnlyActiveGameObjects)
{
    GameObject* g = Make("g");
    Probe* probe = AddProbe(g);
    // One ping sent through the GameObject and one through the component: both reach the same
    // probe and give the count of 2 checked below.
    g->SendMessage(Str("Ping"));
    probe->SendMessage(Str("Ping"));
    g->SetActive(false);
    {
        ReportCapture reports;
        // Sent while inactive, both calls are dropped without a report. They are not saved up
        // either, as the count is still 2 after the object is active again.
        g->SendMessage(Str("Ping"));
        g->BroadcastMessage(Str("Ping"));
        g->SetActive(true);
        // Active by now, so this covers a different case: a message that no component handles is
        // silent too when sent with the default options.
        g->SendMessage(Str("NobodyHasThis"));
        EXPECT_TRUE(reports.Messages().empty());
    }
    EXPECT_EQ(2, probe->m_Pings);
    // The child has no probe, so the broadcast adds exactly one, from 2 to 3. That one comes from
    // g itself, which shows a broadcast includes the object it is sent to.
    Make("child", g->get_transform());
    g->BroadcastMessage(Str("Ping"));
    EXPECT_EQ(3, probe->m_Pings);
}

TEST_F(ScriptObjectModel, MonoBehaviourBodiesCheckTheirArguments)
{
    // These bindings are called directly, which skips the managed MonoBehaviour methods and tests
    // the argument checks in the engine's bodies.
    ScriptBinding<void(OrvixEngine::MonoBehaviour*, System::String*, float, float)> invokeRepeating(
        "OrvixEngine.MonoBehaviour::InvokeRepeating(System.String,System.Single,System.Single)");
    // The receiver is declared as a plain Object so that a Transform can be passed below; a
    // MonoBehaviour parameter would not compile with it.
    ScriptBinding<System::Object*(OrvixEngine::Object*, System::Object*)> startCoroutine(
        "OrvixEngine.MonoBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)");
    ScriptBinding<void(OrvixEngine::Object*, System::Object*)> stopCoroutine(
        "OrvixEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto(System.Collections."
        "IEnumerator)");
    ScriptBinding<void(OrvixEngine::Object*)> cancelAll(
        "OrvixEngine.MonoBehaviour::Internal_CancelInvokeAll()");
    GameObject* g = Make("g");
    Probe* probe = AddProbe(g);

    // A rate of exactly 0 is accepted. The refused value next to it, 0.000005, is above 0 but
    // below the limit of 0.00001.
    EXPECT_EQ("", Raised([&] { invokeRepeating(probe, Str("Ping"), 0.0f, 0.0f); }));
    EXPECT_EQ("OrvixEngine.OrvixException: Invoke repeat rate has to be larger than 0.00001F)",
              Raised([&] { invokeRepeating(probe, Str("Ping"), 0.0f, 0.000005f); }));
    RunTestFrame();
    // One call in the one frame that ran: the accepted invoke fired and the refused one left
    // nothing scheduled.
    EXPECT_EQ(1, probe->m_Pings);
    cancelAll(probe);

    // This message is the text "(null)", unlike the empty message of the null references for gone
    // objects, so the two strings are not interchangeable.
    EXPECT_EQ("System.NullReferenceException: (null)",
              Raised([&] { startCoroutine(probe, nullptr); }));
    Transform* notABehaviour = g->get_transform();
    // A Transform's enumerator is a real, non-null IEnumerator. That leaves the receiver as the
    // only thing wrong in the two calls below.
    System::Object* steps = notABehaviour->GetEnumerator();
    EXPECT_EQ("System.ArgumentException: Coroutines can only be started from a MonoBehaviour",
              Raised([&] { startCoroutine(notABehaviour, steps); }));
    EXPECT_EQ("System.ArgumentException: Coroutines can only be stopped on a MonoBehaviour",
              Raised([&] { stopCoroutine(notABehaviour, steps); }));
}

TEST_F(ScriptObjectModel, InvokesAndCoroutinesByNameRunOnTheBehaviour)
{
    ScriptBinding<void(OrvixEngine::MonoBehaviour*, System::String*, float)> invoke(
        "OrvixEngine.MonoBehaviour::Invoke(System.String,System.Single)");
    ScriptBinding<void(OrvixEngine::MonoBehaviour*, System::String*)> cancelInvoke(
        "OrvixEngine.MonoBehaviour::CancelInvoke(System.String)");
    ScriptBinding<System::Object*(OrvixEngine::MonoBehaviour*, System::String*, System::Object*)>
        startByName("OrvixEngine.MonoBehaviour::StartCoroutine(System.String,System.Object)");
    ScriptBinding<System::Object*(OrvixEngine::MonoBehaviour*, System::Object*)> startAuto(
        "OrvixEngine.MonoBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)");
    ScriptBinding<void(OrvixEngine::MonoBehaviour*, System::String*)> stopByName(
        "OrvixEngine.MonoBehaviour::StopCoroutine(System.String)");
    ScriptBinding<void(OrvixEngine::MonoBehaviour*, System::Object*)> stopAuto(
        "OrvixEngine.MonoBehaviour::StopCoroutine_Auto(OrvixEngine.Coroutine)");
    ScriptBinding<void(OrvixEngine::MonoBehaviour*)> stopAll(
        "OrvixEngine.MonoBehaviour::StopAllCoroutines()");
    // The managed signature says System.Boolean, while the native side takes it as a 32-bit
    // integer; the call below passes 0 for false.
    ScriptBinding<void(OrvixEngine::MonoBehaviour*, std::int32_t)> setUseGUILayout(
        "OrvixEngine.MonoBehaviour::set_useGUILayout(System.Boolean)");
    GameObject* g = Make("g");
    Probe* probe = AddProbe(g);
    auto* native = static_cast<MonoBehaviour*>(probe->m_CachedPtr);

    invoke(probe, Str("Ping"), 0.05f);
    invoke(probe, Str("Ping"), 0.05f);
    // Cancelling by name drops both pending invokes, and the one scheduled after it is untouched.
    // Five frames of 0.1 go well past the 0.05 delay, so a total of 1 also shows that Invoke fires
    // only once.
    cancelInvoke(probe, Str("Ping"));
    invoke(probe, Str("Ping"), 0.05f);
    for (int frame = 0; frame < 5; ++frame)
        RunTestFrame(0.1);
    EXPECT_EQ(1, probe->m_Pings) << "the two cancelled before they ran";

    // A method that returns nothing runs at once and gives no coroutine.
    EXPECT_EQ(nullptr, startByName(probe, Str("Ping"), nullptr));
    // The count went from 1 to 2 with no frame in between, so the method ran inside the start
    // call.
    EXPECT_EQ(2, probe->m_Pings);
    EXPECT_EQ("System.NullReferenceException: (null)",
              Raised([&] { startByName(probe, nullptr, nullptr); }));
    EXPECT_EQ("System.NullReferenceException: (null)",
              Raised([&] { stopByName(probe, nullptr); }));
    EXPECT_EQ("System.NullReferenceException: (null)",
              Raised([&] { stopAuto(probe, nullptr); }));
    // Nothing is running under this name, or at all. Both stops have to accept that without
    // raising.
    stopByName(probe, Str("Ping"));
    stopAll(probe);

    g->SetActive(false);
    {
        ReportCapture reports;
        // Starting on an inactive object is refused with a log report and a null result. It does
        // not raise, unlike the bad arguments above.
        EXPECT_EQ(nullptr, startAuto(probe, g->get_transform()->GetEnumerator()));
        EXPECT_EQ(1, reports.CountContaining("Coroutine couldn't be started because the the game "
                                             "object 'g' is inactive!"));
    }

    // Checked first, so that the false below is known to come from the binding and not from the
    // starting value.
    ASSERT_TRUE(native->GetUseGUILayout());
    setUseGUILayout(probe, 0);
    EXPECT_FALSE(native->GetUseGUILayout());
}

// Makes a new iterator on every call, because an iterator keeps its position. The owner is set
// before the object is handed out, since the first step already uses it.
System::Collections::IEnumerator* TicksOf(Probe* probe)
{
    auto* ticks = ScriptNew<ProbeTicks>();
    ticks->m_Owner = probe;
    return ScriptCast<System::Collections::IEnumerator>(ticks);
}

TEST_F(ScriptObjectModel, MonoBehaviourMembersReachTheirBindings)
{
    Probe* probe = AddProbe(Make("g"));
    Probe* other = AddProbe(Make("h"));

    // By name: the one-argument form passes null, which a method with a
    // parameter refuses; a value reaches it.
    {
        ReportCapture reports;
        // The call is refused before Take runs, which is why m_Takes is still 0 after this block.
        EXPECT_EQ(nullptr, probe->StartCoroutine(Str("Take")));
        EXPECT_EQ(1, reports.CountContaining(
                         "Calling function Take with no parameters but the function requires 1."));
    }
    EXPECT_EQ(0, probe->m_Takes);
    // The second probe serves as an argument that is easy to recognise: m_Taken must be this same
    // object.
    probe->StartCoroutine(Str("Take"), other);
    EXPECT_EQ(other, probe->m_Taken);
    EXPECT_EQ(1, probe->m_Takes);
    probe->StartCoroutine(Str("Ping"));
    EXPECT_EQ(1, probe->m_Pings) << "a method without parameters runs";
    // Starting Ping by name has just raised the count to 1. It is cleared because the next check
    // expects exactly 0.
    probe->m_Pings = 0;

    // CancelInvoke() drops this behaviour's one-time and repeating invokes, no one else's.
    probe->Invoke(Str("Ping"), 0.05f);
    probe->InvokeRepeating(Str("Ping"), 0.05f, 0.05f);
    other->Invoke(Str("Ping"), 0.05f);
    // Three frames of 0.1 would let all the invokes fire. Afterwards probe stands at 0 and other
    // at 1, so the cancel reached only the behaviour it was called on.
    probe->CancelInvoke();
    for (int frame = 0; frame < 3; ++frame)
        RunTestFrame(0.1);
    EXPECT_EQ(0, probe->m_Pings);
    EXPECT_EQ(1, other->m_Pings);

    probe->InvokeRepeating(Str("Ping"), 0.0f, 0.1f);
    for (int frame = 0; frame < 3; ++frame)
        RunTestFrame(0.1);
    // Calls fall due at 0, 0.1 and 0.2. The test requires at least two and keeps the real count as
    // the baseline for the frame after the cancel.
    const int repeated = probe->m_Pings;
    EXPECT_GE(repeated, 2);
    probe->CancelInvoke(Str("Ping"));
    RunTestFrame(0.1);
    EXPECT_EQ(repeated, probe->m_Pings);
    EXPECT_EQ("OrvixEngine.OrvixException: Invoke repeat rate has to be larger than 0.00001F)",
              Raised([&] { probe->InvokeRepeating(Str("Ping"), 0.0f, -1.0f); }));

    // Each stop form ends its coroutine: the count stops moving.
    auto expectStops = [&](const char* form, auto start, auto stop)
    {
        start();
        RunTestFrame();
        // The baseline is read after one frame, so it makes no difference whether start() already
        // ran a first step. From here on each frame must add exactly one.
        const int running = probe->m_Ticks;
        RunTestFrame();
        EXPECT_EQ(running + 1, probe->m_Ticks) << form << ": one step a frame";
        // Two more frames follow the stop: a coroutine still running would move the count by 2.
        stop();
        RunTestFrame();
        RunTestFrame();
        EXPECT_EQ(running + 1, probe->m_Ticks) << form << ": stopped";
    };
    // Captured by reference: the start lambda fills it and the stop lambda reads it afterwards. It
    // stays null until start has run.
    OrvixEngine::Coroutine* handle = nullptr;
    expectStops(
        "handle", [&] { handle = probe->StartCoroutine(TicksOf(probe)); },
        [&] { probe->StopCoroutine(handle); });
    EXPECT_NE(nullptr, handle);
    // Stopping by enumerator needs the very object that was started, so the start lambda stores
    // it. A second TicksOf(probe) would be a different iterator.
    System::Collections::IEnumerator* routine = nullptr;
    expectStops(
        "enumerator", [&] { probe->StartCoroutine_Auto(routine = TicksOf(probe)); },
        [&] { probe->StopCoroutine(routine); });
    expectStops(
        "all", [&] { probe->StartCoroutine(TicksOf(probe)); }, [&] { probe->StopAllCoroutines(); });
    // The cast picks the Coroutine overload; a bare nullptr could match the other StopCoroutine
    // forms as well.
    EXPECT_EQ("System.NullReferenceException: (null)",
              Raised([&] { probe->StopCoroutine(static_cast<OrvixEngine::Coroutine*>(nullptr)); }));

    // The flag is set through the managed member and read from the engine object, so the test
    // proves that the value got across.
    auto* native = static_cast<MonoBehaviour*>(probe->m_CachedPtr);
    probe->set_useGUILayout(false);
    EXPECT_FALSE(native->GetUseGUILayout());

    // print is Debug.Log: null prints the log's placeholder.
    ReportCapture reports;
    OrvixEngine::MonoBehaviour::print(nullptr);
    OrvixEngine::MonoBehaviour::print(Str("lap"));
    // Fatal on a mismatch, because the next lines index into the messages. A position of 0 means
    // the report starts with the text; anything may follow it.
    ASSERT_EQ(2u, reports.Messages().size());
    EXPECT_EQ(0u, reports.Messages()[0].find("Null"));
    EXPECT_EQ(0u, reports.Messages()[1].find("lap"));
}

TEST_F(ScriptObjectModel, FlagsMatricesAndKeptObjectsReachTheEngine)
{
    GameObject* parent = Make("parent");
    GameObject* child = Make("child", parent->get_transform());
    Transform* t = child->get_transform();
    parent->get_transform()->set_localScale(Vector3{2, 3, 4});
    t->set_localScale(Vector3{0.5f, 1, 1});
    // World scale is the parent's times the child's on each axis: x is 2 * 0.5 = 1 and z is 4 * 1
    // = 4.
    const Vector3 lossy = t->get_lossyScale();
    EXPECT_FLOAT_EQ(1.0f, lossy.x);
    EXPECT_FLOAT_EQ(4.0f, lossy.z);
    t->set_position(Vector3{1, 2, 3});
    const OrvixEngine::Matrix4x4 toWorld = t->get_localToWorldMatrix();
    const OrvixEngine::Matrix4x4 toLocal = t->get_worldToLocalMatrix();
    // The world position sits in the fourth column: e03 is x, so 1, and e23 is z, so 3.
    EXPECT_FLOAT_EQ(1.0f, toWorld.e03);
    EXPECT_FLOAT_EQ(3.0f, toWorld.e23);
    // A matrix times its inverse is the identity. Among the 16 elements the diagonal falls on 0,
    // 5, 10 and 15, the multiples of 5, whether they are stored by rows or by columns.
    const OrvixEngine::Matrix4x4 product = toWorld * toLocal;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(i % 5 == 0 ? 1.0f : 0.0f, product.GetElements()[i], 1e-5f) << i;

    // Cleared by hand first, because the moves above may have set it. Only then does the true
    // below belong to set_localPosition.
    t->set_hasChanged(false);
    EXPECT_FALSE(t->get_hasChanged());
    t->set_localPosition(Vector3{9, 9, 9});
    EXPECT_TRUE(t->get_hasChanged());

    child->set_hideFlags(OrvixEngine::HideFlags::DontSave);
    // Read from the engine object behind the wrapper, so it checks the number that arrived there
    // and not the managed enum.
    EXPECT_EQ(52, static_cast<Object*>(child->m_CachedPtr)->GetHideFlags());
    child->set_isStatic(true);

    OrvixEngine::Object::DontDestroyOnLoad(parent);
    // Null is accepted quietly: no exception is expected here.
    OrvixEngine::Object::DontDestroyOnLoad(nullptr);
    std::set<InstanceID> kept;
    GetLoadedLevelState().CollectKeptObjects(kept);
    EXPECT_EQ(1u, kept.count(parent->GetInstanceID()));
}

TEST_F(ScriptObjectModel, GenericSearchesConvertTheirArrays)
{
    GameObject* g = Make("g");
    Probe* probe = AddProbe(g);
    ScriptArray<Probe*>* found = OrvixEngine::Object::FindObjectsOfType<Probe>();
    // Exactly one, so this also depends on earlier tests leaving no Probe behind in the world.
    ASSERT_EQ(1, found->Length());
    EXPECT_EQ(probe, found->At(0));
    EXPECT_EQ(probe, OrvixEngine::Object::FindObjectOfType<Probe>());
    EXPECT_EQ(nullptr, OrvixEngine::Object::FindObjectOfType<Single>());

    // The first element fits Probe and the second does not. One wrong element makes the whole
    // conversion raise, and no partly filled array comes back.
    auto* mixed = ScriptArrayNew<OrvixEngine::Object*>(2);
    mixed->At(0) = probe;
    mixed->At(1) = g;
    // The first 27 characters are the exception's full type name; the message after it is not
    // compared.
    EXPECT_EQ("System.InvalidCastException",
              Raised([&] { OrvixEngine::Resources::ConvertObjects<Probe>(mixed); }).substr(0, 27));
    EXPECT_EQ(nullptr, OrvixEngine::Resources::ConvertObjects<Probe>(nullptr));

    OrvixEngine::Object::Destroy(g);
    // Destroy only queues the object, so a frame has to run before the wrapper converts to false.
    // DestroyImmediate needs no frame.
    RunTestFrame();
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(g)) << "destroyed at the frame's end";
    // Destroying something already gone, or null, must be harmless; an exception here would fail
    // the test.
    OrvixEngine::Object::Destroy(g);
    OrvixEngine::Object::DestroyImmediate(nullptr);
}

TEST_F(ScriptObjectModel, EventArgumentsPassWhenNullOrOfTheType)
{
    using OrvixEngine::Events::CheckArgumentType;
    Probe* probe = AddProbe(Make("g"));
    // Three cases that pass: null for any type, a derived object where its base is expected, and a
    // boxed value of exactly the expected type.
    EXPECT_EQ("", Raised([&] {
        CheckArgumentType<Probe>(nullptr);
        CheckArgumentType<Component>(probe);
        CheckArgumentType<std::int32_t>(ScriptBoxValue(std::int32_t{5}));
    }));
    EXPECT_EQ("System.ArgumentException: An argument of type BehaviourTests.Probe was passed where "
              "OrvixEngine.GameObject is expected.",
              Raised([&] { CheckArgumentType<GameObject>(probe); }));
    // Boxed values have to match exactly. An int would convert to float in a plain call, but a
    // boxed Int32 is refused where Single is expected.
    EXPECT_EQ("System.ArgumentException: An argument of type System.Int32 was passed where "
              "System.Single is expected.",
              Raised([] { CheckArgumentType<float>(ScriptBoxValue(std::int32_t{5})); }));
}

TEST_F(ScriptObjectModel, AssetAccessorsForwardTheTypeAndCastTheAnswer)
{
    using ObjectModelTests::Settings;
    // The generic form asks the engine for the type's class and gets a bound
    // script object of it.
    Settings* created = OrvixEngine::ScriptableObject::CreateInstance<Settings>();
    ASSERT_NE(nullptr, created);
    EXPECT_NE(0, created->GetInstanceID());
    EXPECT_NE(nullptr, created->GetCachedPtr());

    // A bundle holding a Settings object under "settings": the engine's body
    // finds it by the type the generic form passes.
    ScriptingObjectPtr settings = CreateScriptableObjectFromType(ScriptTypeObjectOf<Settings>());
    ASSERT_NE(nullptr, settings);
    // The bundle's container refers to engine objects, so the managed Settings has to be traded
    // for its native counterpart first.
    Object* nativeSettings = NativeObjectFromScriptingWrapperChecked(settings);
    auto* nativeBundle = static_cast<::AssetBundle*>(
        Object::CreateByClassID(::AssetBundle::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    // The key is a path with folder and extension, while the lookup below asks for just
    // "settings". The bare file name has to be enough to find the asset.
    nativeBundle->SetContainer({{"assets/settings.asset", {0, 0, PPtr<Object>(nativeSettings)}}});
    auto* bundle = static_cast<OrvixEngine::AssetBundle*>(GetOrCreateManagedWrapper(nativeBundle));
    ASSERT_NE(nullptr, bundle);
    EXPECT_EQ(settings, bundle->LoadAsset<Settings>(Str("settings")));
    EXPECT_EQ(nullptr, bundle->LoadAsset<Settings>(Str("missing")));

    // The argument checks come first: a bundle without an engine object
    // would raise a null reference if the engine were reached.
    auto* bare = ScriptNew<OrvixEngine::AssetBundle>();
    // Name and type are both null here. Cutting at the colon leaves only the exception type, and
    // if nothing is raised the empty string fails the comparison.
    const std::string nullName = Raised([&] { bare->LoadAsset(nullptr, nullptr); });
    EXPECT_EQ("System.ArgumentNullException", nullName.substr(0, nullName.find(':')));
    // 24 characters are enough to tell the two types apart: ArgumentNullException cut at that
    // length would read "System.ArgumentNullExcep". An empty name is therefore a different error
    // from a null one.
    EXPECT_EQ("System.ArgumentException",
              Raised([&] { bare->LoadAsset(Str(""), ScriptTypeObjectOf<Settings>()); }).substr(0, 24));
    EXPECT_NE(std::string::npos,
              Raised([&] { bare->LoadAsset(Str("x"), nullptr); }).find("ArgumentNullException"));

    // The bundle was made directly and not passed to Keep, so TearDown doesn't know it and it is
    // unloaded here.
    UnloadObjectByInstanceID(nativeBundle->GetInstanceID());
    EXPECT_EQ(nullptr, OrvixEngine::Resources::Load<Settings>(Str("nothing/here")));
}

// Every binding the managed classes of the object model call, by the full
// name they resolve.
TEST(ScriptObjectModelBindings, EveryNameTheClassesAskForHasABody)
{
    // Names must match in full, parameter types included, with & marking a by-reference argument.
    // Long ones are split into adjacent literals, so a forgotten comma silently joins two entries
    // into one wrong name.
    const char* const names[] = {
        "OrvixEngine.Object::Internal_CloneSingle(OrvixEngine.Object)",
        "OrvixEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle(OrvixEngine.Object,"
        "OrvixEngine.Vector3&,OrvixEngine.Quaternion&)",
        "OrvixEngine.Object::Destroy(OrvixEngine.Object,System.Single)",
        "OrvixEngine.Object::DestroyImmediate(OrvixEngine.Object,System.Boolean)",
        "OrvixEngine.Object::DestroyObject(OrvixEngine.Object,System.Single)",
        "OrvixEngine.Object::FindObjectsOfType(System.Type)",
        "OrvixEngine.Object::DontDestroyOnLoad(OrvixEngine.Object)",
        "OrvixEngine.Object::get_name()",
        "OrvixEngine.Object::set_name(System.String)",
        "OrvixEngine.Object::set_hideFlags(OrvixEngine.HideFlags)",
        "OrvixEngine.Object::ToString()",
        "OrvixEngine.Component::get_transform()",
        "OrvixEngine.Component::get_gameObject()",
        "OrvixEngine.Component::GetComponent(System.String)",
        "OrvixEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)",
        "OrvixEngine.Component::GetComponentsForListInternal(System.Type,System.Object)",
        "OrvixEngine.Component::CompareTag(System.String)",
        "OrvixEngine.Component::SendMessage(System.String,System.Object,OrvixEngine."
        "SendMessageOptions)",
        "OrvixEngine.Component::BroadcastMessage(System.String,System.Object,OrvixEngine."
        "SendMessageOptions)",
        "OrvixEngine.GameObject::Internal_CreateGameObject(OrvixEngine.GameObject,System.String)",
        "OrvixEngine.GameObject::Internal_AddComponentWithType(System.Type)",
        "OrvixEngine.GameObject::GetComponent(System.Type)",
        "OrvixEngine.GameObject::GetComponentByName(System.String)",
        "OrvixEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)",
        "OrvixEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,"
        "System.Boolean,System.Boolean,System.Object)",
        "OrvixEngine.GameObject::get_transform()",
        "OrvixEngine.GameObject::get_layer()",
        "OrvixEngine.GameObject::set_layer(System.Int32)",
        "OrvixEngine.GameObject::get_active()",
        "OrvixEngine.GameObject::set_active(System.Boolean)",
        "OrvixEngine.GameObject::SetActive(System.Boolean)",
        "OrvixEngine.GameObject::get_activeSelf()",
        "OrvixEngine.GameObject::get_activeInHierarchy()",
        "OrvixEngine.GameObject::set_isStatic(System.Boolean)",
        "OrvixEngine.GameObject::get_tag()",
        "OrvixEngine.GameObject::set_tag(System.String)",
        "OrvixEngine.GameObject::FindGameObjectWithTag(System.String)",
        "OrvixEngine.GameObject::Find(System.String)",
        "OrvixEngine.GameObject::SendMessage(System.String,System.Object,OrvixEngine."
        "SendMessageOptions)",
        "OrvixEngine.GameObject::BroadcastMessage(System.String,System.Object,OrvixEngine."
        "SendMessageOptions)",
        "OrvixEngine.Transform::INTERNAL_get_position(OrvixEngine.Vector3&)",
        "OrvixEngine.Transform::INTERNAL_set_position(OrvixEngine.Vector3&)",
        "OrvixEngine.Transform::INTERNAL_get_localPosition(OrvixEngine.Vector3&)",
        "OrvixEngine.Transform::INTERNAL_set_localPosition(OrvixEngine.Vector3&)",
        "OrvixEngine.Transform::INTERNAL_get_localEulerAngles(OrvixEngine.Vector3&)",
        "OrvixEngine.Transform::INTERNAL_set_localEulerAngles(OrvixEngine.Vector3&)",
        "OrvixEngine.Transform::INTERNAL_get_rotation(OrvixEngine.Quaternion&)",
        "OrvixEngine.Transform::INTERNAL_set_rotation(OrvixEngine.Quaternion&)",
        "OrvixEngine.Transform::INTERNAL_get_localRotation(OrvixEngine.Quaternion&)",
        "OrvixEngine.Transform::INTERNAL_set_localRotation(OrvixEngine.Quaternion&)",
        "OrvixEngine.Transform::INTERNAL_get_localScale(OrvixEngine.Vector3&)",
        "OrvixEngine.Transform::INTERNAL_set_localScale(OrvixEngine.Vector3&)",
        "OrvixEngine.Transform::INTERNAL_get_lossyScale(OrvixEngine.Vector3&)",
        "OrvixEngine.Transform::INTERNAL_get_worldToLocalMatrix(OrvixEngine.Matrix4x4&)",
        "OrvixEngine.Transform::INTERNAL_get_localToWorldMatrix(OrvixEngine.Matrix4x4&)",
        "OrvixEngine.Transform::get_parentInternal()",
        "OrvixEngine.Transform::set_parentInternal(OrvixEngine.Transform)",
        "OrvixEngine.Transform::SetParent(OrvixEngine.Transform,System.Boolean)",
        "OrvixEngine.Transform::INTERNAL_CALL_TransformDirection(OrvixEngine.Transform,"
        "OrvixEngine.Vector3&)",
        "OrvixEngine.Transform::INTERNAL_CALL_InverseTransformDirection(OrvixEngine.Transform,"
        "OrvixEngine.Vector3&)",
        "OrvixEngine.Transform::INTERNAL_CALL_TransformPoint(OrvixEngine.Transform,OrvixEngine."
        "Vector3&)",
        "OrvixEngine.Transform::INTERNAL_CALL_InverseTransformPoint(OrvixEngine.Transform,"
        "OrvixEngine.Vector3&)",
        "OrvixEngine.Transform::INTERNAL_CALL_RotateAroundInternal(OrvixEngine.Transform,"
        "OrvixEngine.Vector3&,System.Single)",
        "OrvixEngine.Transform::INTERNAL_CALL_LookAt(OrvixEngine.Transform,OrvixEngine.Vector3&,"
        "OrvixEngine.Vector3&)",
        "OrvixEngine.Transform::get_childCount()",
        "OrvixEngine.Transform::GetChild(System.Int32)",
        "OrvixEngine.Transform::DetachChildren()",
        "OrvixEngine.Transform::SetAsFirstSibling()",
        "OrvixEngine.Transform::SetSiblingIndex(System.Int32)",
        "OrvixEngine.Transform::Find(System.String)",
        "OrvixEngine.Transform::IsChildOf(OrvixEngine.Transform)",
        "OrvixEngine.Transform::get_hasChanged()",
        "OrvixEngine.Transform::set_hasChanged(System.Boolean)",
        "OrvixEngine.MonoBehaviour::Internal_CancelInvokeAll()",
        "OrvixEngine.MonoBehaviour::Invoke(System.String,System.Single)",
        "OrvixEngine.MonoBehaviour::InvokeRepeating(System.String,System.Single,System.Single)",
        "OrvixEngine.MonoBehaviour::CancelInvoke(System.String)",
        "OrvixEngine.MonoBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)",
        "OrvixEngine.MonoBehaviour::StartCoroutine(System.String,System.Object)",
        "OrvixEngine.MonoBehaviour::StopCoroutine(System.String)",
        "OrvixEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto(System.Collections."
        "IEnumerator)",
        "OrvixEngine.MonoBehaviour::StopCoroutine_Auto(OrvixEngine.Coroutine)",
        "OrvixEngine.MonoBehaviour::StopAllCoroutines()",
        "OrvixEngine.MonoBehaviour::set_useGUILayout(System.Boolean)",
        "OrvixEngine.Resources::Load(System.String,System.Type)",
        "OrvixEngine.AssetBundle::LoadAsset_Internal(System.String,System.Type)",
    };
    // Resolving can fail in two ways, by returning null or by raising. The inner check catches the
    // first and Raised the second. Neither is fatal, so one run reports every missing name.
    for (const char* name : names)
        EXPECT_EQ("", Raised([&] { EXPECT_NE(nullptr, ScriptResolveBinding(name)) << name; }))
            << name;
}
} // namespace

TEST_F(ScriptObjectModel, ScriptableObjectsComeByScriptNameAndAnObjectMadeWithNewIsBoundAfterAWarning)
{
    using ObjectModelTests::Settings;
    // Looking up by name needs a script object for the class, so one is made for Settings and one
    // for Probe. Their IDs go straight into m_Made because Keep takes managed wrappers and these
    // are engine objects.
    m_Made.push_back(CreateMonoScript(TestScriptClass("Settings"))->GetInstanceID());
    m_Made.push_back(CreateMonoScript(TestScriptClass("Probe"))->GetInstanceID());
    ReportCapture reports;
    OrvixEngine::ScriptableObject* byName = OrvixEngine::ScriptableObject::CreateInstance(Str("Settings"));
    ASSERT_NE(nullptr, byName);
    m_Made.push_back(byName->GetInstanceID());
    // Compares the class itself, so an instance of the bare ScriptableObject base would fail.
    EXPECT_EQ(ScriptClassOf<Settings>(), byName->m_Class);
    EXPECT_NE(nullptr, byName->GetCachedPtr());
    EXPECT_TRUE(reports.Messages().empty()) << "the engine made it: no warning";

    EXPECT_EQ(nullptr, OrvixEngine::ScriptableObject::CreateInstance(Str("Nowhere")));
    // Probe does have a script, so the lookup succeeds and the refusal comes from its base class.
    // "Nowhere" fails one step earlier, which is why the two reports differ.
    EXPECT_EQ(nullptr, OrvixEngine::ScriptableObject::CreateInstance(Str("Probe")));
    // Comparing whole lists checks the order and that nothing else was logged. The extra brackets
    // keep the commas of the list from being read as separate macro arguments.
    EXPECT_EQ((std::vector<std::string>{
                  "Instance of Nowhere couldn't be created because there is no script with that name.",
                  "Instance of Probe couldn't be created. The the script class needs to derive from "
                  "ScriptableObject."}),
              reports.Messages());

    // `new Settings()` runs the base constructor, which binds an engine
    // object after the warning.
    auto* made = ScriptNew<Settings>();
    // Fatal, so that an unbound object's ID of 0 is never recorded for TearDown.
    ASSERT_NE(0, made->GetInstanceID());
    m_Made.push_back(made->GetInstanceID());
    EXPECT_NE(nullptr, made->GetCachedPtr());
    // The two refusals above plus the new warning. The capture has run since before the first
    // creation, so the warning is at index 2.
    ASSERT_EQ(3u, reports.Messages().size());
    EXPECT_EQ("BehaviourTests.Settings must be instantiated using the ScriptableObject.CreateInstance "
              "method instead of new Settings.",
              reports.Messages()[2]);
    // The cast selects the overload that takes a type instead of a name. A null type answers null.
    EXPECT_EQ(nullptr, OrvixEngine::ScriptableObject::CreateInstance(static_cast<System::Type*>(nullptr)));
}
