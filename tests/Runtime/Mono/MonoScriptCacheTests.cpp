// The script method cache over real script classes: kinds, the callback and
// message slots with their signature checks and script errors, and the
// sharing of records through the scripting manager's map.
#include "Runtime/Mono/MonoScriptCache.h"

#include "MonoTestClasses.h"
#include "MonoTestEnvironment.h"
#include "MonoTestReports.h"
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Base/Strings/MurmurHash.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

namespace CacheTests
{
using OrvixEngine::MonoBehaviour;
using System::Collections::IEnumerator;

// Declares small script classes with fitting and unfitting callback signatures, then checks the
// cache records built from them. Building a record sets the class's kind and looks up a method for
// each callback slot and message; a refused method leaves its entry null and usually produces a
// script error, which ReportRecorder catches. Records are found by a key made of image, namespace
// and class name, and are shared through the current scripting manager's map. Every acquisition
// needs its own Release, which HeldCache does at scope end and the sharing tests do by hand.
struct BadUpdate : MonoBehaviour
{
    void Update(std::int32_t) {}
};

// Of these three only Start may return an enumerator; Update and Awake are refused with an error.
struct Coroutines : MonoBehaviour
{
    IEnumerator* Start() { return nullptr; }
    IEnumerator* Update() { return nullptr; }
    IEnumerator* Awake() { return nullptr; }
};

// Supplies methods for DerivedScript to inherit. Awake is registered as private further down, to
// show that a private method of a base is still found.
struct BaseScript : MonoBehaviour
{
    void Update() {}
    void LateUpdate() {}
    void Awake() {}
};
struct DerivedScript : BaseScript
{
    void Update() {}
};

// Each message and parameter-taking callback in one of its accepted and
// refused forms.
struct Messages : MonoBehaviour
{
    void OnCollisionEnter(OrvixEngine::Collision*) {}
    // A base class of Collision is accepted, since every Collision fits it.
    void OnCollisionExit(System::Object*) {}
    void OnCollisionStay(std::int32_t) {}
    // Narrower than the Collider the message is declared with, so the message could carry an
    // object that does not fit; refused.
    void OnTriggerEnter(OrvixEngine::BoxCollider*) {}
    void OnTriggerExit(OrvixEngine::Collider*) {}
    // Component is wider than Collider and therefore kept.
    void OnTriggerStay(OrvixEngine::Component*) {}
    void OnJointBreak(float) {}
    void OnBecameVisible(std::int32_t) {}
    void OnBecameInvisible() {}
    // Messages take at most one parameter, so two are refused whatever their types.
    void OnParticleCollision(OrvixEngine::Object*, OrvixEngine::Object*) {}
    // One parameter short: this callback needs exactly two.
    void OnRenderImage(OrvixEngine::RenderTexture*) {}
    void OnAudioFilterRead(ScriptArray<float>*, std::int32_t) {}
    // Engine messages that do not reach scripts are never collected.
    void OnTransformChanged(std::int32_t) {}
};

// Message methods that the registrations below do not list.
struct Unlisted : MonoBehaviour
{
    void Update() {}
    IEnumerator* Start() { return nullptr; }
    void OnTriggerEnter(OrvixEngine::Collider*) {}
    void Helper() {}
};
// Inherits Update and declares LateUpdate.
struct UnlistedChild : Unlisted
{
    void LateUpdate() {}
};
// Declares OnEnable as a virtual method of the script class, so that the child below can replace
// only its implementation.
struct VirtualEnable : MonoBehaviour
{
    ORVIX_VIRTUAL(OnEnable) void OnEnable_Impl() {}
};
// Overrides OnEnable without listing the override.
struct VirtualEnableChild : VirtualEnable
{
    void OnEnable_Impl() {}
};

// Covers the checks that depend on the number of parameters: two are kept as they are, and three
// must have the right types. The static method is there because static ones count for these
// callbacks.
struct States : OrvixEngine::StateMachineBehaviour
{
    void OnStateEnter(OrvixEngine::Animator*, std::int32_t) {}
    void OnStateExit(OrvixEngine::Animator*, OrvixEngine::AnimatorStateInfo, std::int32_t) {}
    // Has the right count, but the middle parameter is an integer where AnimatorStateInfo is
    // needed, so it is refused.
    void OnStateUpdate(OrvixEngine::Animator*, std::int32_t, std::int32_t) {}
    static void OnStateMachineEnter(OrvixEngine::Animator*, std::int32_t) {}
};
// Has no callbacks; it exists for the attribute added in its registration.
struct SharedStates : OrvixEngine::StateMachineBehaviour
{
};

struct Asset : OrvixEngine::ScriptableObject
{
    void OnEnable() {}
};
// Nothing in the C++ type is abstract. Only the flag set at registration makes it so for the
// script runtime.
struct AbstractScript : MonoBehaviour
{
};
// Serves as the declaring class of Inner, whose key then contains "Outer+Inner".
struct Outer : System::Object
{
};
struct Inner : MonoBehaviour
{
};
// Generic instances share their definition's name, so their key.
template <class T> struct Pair : MonoBehaviour
{
    void Update() {}
    static inline const ScriptClassRegistration<Pair> s_ScriptRegistration{
        "MonoTests.dll", "CacheTests", "Pair`1",
        [](ScriptClassBuilder<Pair>& builder)
        {
            // The template keyword is required because the builder's type depends on T.
            builder.template GenericArguments<T>();
            builder.template Parent<MonoBehaviour>();
            builder.template Method<&Pair::Update>("Update");
        }};
};

namespace
{
constexpr const char* kImage = "MonoTests.dll";

ORVIX_SCRIPT_CLASS(BadUpdate, kImage, "CacheTests")
{
    builder.Parent<MonoBehaviour>();
    ORVIX_METHODS(Update);
}
ORVIX_SCRIPT_CLASS(Coroutines, kImage, "CacheTests")
{
    builder.Parent<MonoBehaviour>();
    ORVIX_METHODS(Start, Update, Awake);
}
ORVIX_SCRIPT_CLASS(BaseScript, kImage, "CacheTests")
{
    builder.Parent<MonoBehaviour>();
    ORVIX_METHODS(Update, LateUpdate);
    // Registered separately from the others so that it can carry the private flag.
    builder.Method<&BaseScript::Awake>("Awake", kScriptMethodPrivate);
}
ORVIX_SCRIPT_CLASS(DerivedScript, kImage, "CacheTests")
{
    builder.Parent<BaseScript>();
    ORVIX_METHODS(Update);
}
ORVIX_SCRIPT_CLASS(Messages, kImage, "CacheTests")
{
    builder.Parent<MonoBehaviour>();
    ORVIX_METHODS(OnCollisionEnter, OnCollisionExit, OnCollisionStay, OnTriggerEnter, OnTriggerExit,
                  OnTriggerStay, OnJointBreak, OnBecameVisible, OnBecameInvisible,
                  OnParticleCollision, OnRenderImage, OnAudioFilterRead, OnTransformChanged);
}
ORVIX_SCRIPT_CLASS(Unlisted, kImage, "CacheTests")
{
    builder.Parent<MonoBehaviour>();
    // Only Helper is listed. Update, Start and OnTriggerEnter are left out on purpose and have to
    // be found all the same.
    ORVIX_METHODS(Helper);
}
ORVIX_SCRIPT_CLASS(UnlistedChild, kImage, "CacheTests")
{
    builder.Parent<Unlisted>();
}
ORVIX_SCRIPT_CLASS(VirtualEnable, kImage, "CacheTests")
{
    builder.Parent<MonoBehaviour>();
    ORVIX_VIRTUALS(OnEnable);
}
ORVIX_SCRIPT_CLASS(VirtualEnableChild, kImage, "CacheTests")
{
    // The override of OnEnable is not mentioned here; a test below expects it to be registered
    // anyway.
    builder.Parent<VirtualEnable>();
}
ORVIX_SCRIPT_CLASS(States, kImage, "CacheTests")
{
    builder.Parent<OrvixEngine::StateMachineBehaviour>();
    ORVIX_METHODS(OnStateEnter, OnStateExit, OnStateUpdate, OnStateMachineEnter);
}
ORVIX_SCRIPT_CLASS(SharedStates, kImage, "CacheTests")
{
    builder.Parent<OrvixEngine::StateMachineBehaviour>();
    builder.Attribute<OrvixEngine::SharedBetweenAnimatorsAttribute>();
}
ORVIX_SCRIPT_CLASS(Asset, kImage, "CacheTests")
{
    builder.Parent<OrvixEngine::ScriptableObject>();
    ORVIX_METHODS(OnEnable);
}
ORVIX_SCRIPT_CLASS(AbstractScript, kImage, "CacheTests")
{
    builder.Parent<MonoBehaviour>();
    // The flags are given as a whole, so public has to be repeated next to abstract.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
}
ORVIX_SCRIPT_CLASS(Outer, kImage, "CacheTests") {}
ORVIX_SCRIPT_CLASS(Inner, kImage, "CacheTests")
{
    builder.Parent<MonoBehaviour>();
    builder.DeclaredIn<Outer>();
}

// A built record with the caller's reference taken; released at scope end.
class HeldCache
{
public:
    // Takes one reference. A new record is built here, which is when script errors are reported,
    // so a ReportRecorder has to exist before this object.
    HeldCache(ScriptingClassPtr klass, Object* objectForMessages = nullptr)
        : m_Cache(AcquireScriptMethodCache(klass, objectForMessages))
    {
    }
    ~HeldCache() { m_Cache->Release(); }
    // A copy would release the same reference a second time.
    HeldCache(const HeldCache&) = delete;
    HeldCache& operator=(const HeldCache&) = delete;
    ScriptCache* operator->() const { return m_Cache; }
    ScriptCache& operator*() const { return *m_Cache; }

private:
    ScriptCache* m_Cache;
};

// Accepts any parameter count but looks only in the given class. For an inherited method it
// returns null, so a caller has to name the class that declares it.
ScriptingMethodPtr MethodOf(ScriptingClassPtr klass, const char* name)
{
    return ScriptingClassFindMethodWithFlags(klass, name, -1, kScriptingMethodThisClassOnly).method;
}

// Messages are addressed by their index in the dispatch table, so tests look it up by name and do
// not fix a number.
int MessageIndex(const char* name)
{
    return GetMessageDispatchTable()->FindMessageIndex(name);
}

TEST(ScriptMethodCache, KindsFollowTheClass)
{
    struct Case
    {
        ScriptingClassPtr klass;
        int kind;
    };
    // The null class gets a record too, with a kind of its own. State machine behaviours count as
    // scriptable objects, and Widget stands for a class that derives from none of the accepted
    // bases.
    const Case cases[] = {
        {nullptr, kScriptKindNoClass},
        {ScriptClassOf<AbstractScript>(), kScriptKindAbstract},
        {ScriptClassOf<Pair<std::int32_t>>(), kScriptKindGeneric},
        {ScriptClassOf<BaseScript>(), kScriptKindMonoBehaviour},
        {ScriptClassOf<Asset>(), kScriptKindScriptableObject},
        {ScriptClassOf<States>(), kScriptKindScriptableObject},
        {ScriptClassOf<MonoTests::Widget>(), kScriptKindNotDerived},
    };
    for (const Case& c : cases)
    {
        HeldCache cache(c.klass);
        EXPECT_EQ(c.kind, cache->m_ScriptKind) << BuildScriptCacheKey(c.klass);
        EXPECT_EQ(c.klass, cache->m_Class);
        // Usable kinds are zero or above and get one entry per callback slot plus one per message,
        // null where there is no method. Negative kinds get no entries at all.
        const std::size_t entries =
            c.kind >= 0 ? kScriptCacheSlotCount + GetMessageDispatchTable()->GetMessageCount() : 0;
        EXPECT_EQ(entries, cache->m_Methods.size()) << "entries only for usable kinds";
        EXPECT_EQ(c.kind >= 0, IsUsableScriptKind(c.kind));
    }
    EXPECT_TRUE(IsUsableScriptKind(kScriptKindUsable));
    EXPECT_EQ("ClassNotFound", BuildScriptCacheKey(nullptr));
    // A nested class is written after its declaring class with a plus sign between them.
    EXPECT_EQ("MonoTests.dll:CacheTests:Outer+Inner", BuildScriptCacheKey(ScriptClassOf<Inner>()));
    const std::string key = BuildScriptCacheKey(ScriptClassOf<BaseScript>());
    EXPECT_EQ("MonoTests.dll:CacheTests:BaseScript", key);
    HeldCache cache(ScriptClassOf<BaseScript>());
    // The hash covers the whole key, not just the class name. The seed is part of the expected
    // value, so changing it in the cache breaks this check.
    EXPECT_EQ(MurmurHash2(key.data(), key.size(), 0xd00dd00d), cache->m_NameHash);

    // An empty class name is shown as 'Unknown'.
    EXPECT_EQ("The class named 'Unknown' is abstract. The script class can't be abstract!",
              ScriptKindMessage(kScriptKindAbstract, ""));
    EXPECT_EQ("The referenced script on this Behaviour is missing!",
              ScriptKindMessage(kScriptKindNoClass, "Racer"));
    EXPECT_EQ("The class named 'Racer' is generic. Generic MonoBehaviours are not supported!",
              ScriptKindMessage(kScriptKindGeneric, "Racer"));
    // A usable kind has no message, and neither does the negative number on the next line.
    EXPECT_EQ("", ScriptKindMessage(kScriptKindMonoBehaviour, "Racer"));
    EXPECT_EQ("", ScriptKindMessage(-8, "Racer"));
}

TEST(ScriptMethodCache, CallbackSlotsTakeOnlyTheRightSignatures)
{
    ReportRecorder recorder;
    // Any object would do as the one for messages; only its instance ID is compared with the
    // report.
    Object* owner = CreateTestMonoManager({});
    {
        // The inner scopes release each record before the next step, and before the owner is
        // destroyed at the end.
        HeldCache bad(ScriptClassOf<BadUpdate>(), owner);
        EXPECT_TRUE(bad->GetMethod(kScriptCacheUpdate).IsNull());
        ASSERT_EQ(1u, recorder.Reports().size());
        const ReportRecorder::Report& report = recorder.Reports()[0];
        EXPECT_EQ("Script error (BadUpdate): Update() can not take parameters.", report.message);
        EXPECT_EQ(2052, report.mode);
        EXPECT_EQ("Runtime/Mono/MonoScriptCache", report.file);
        EXPECT_EQ(owner->GetInstanceID(), report.instanceID) << "the object for messages";
    }
    recorder.Clear();
    {
        HeldCache coroutines(ScriptClassOf<Coroutines>());
        ScriptingClassPtr klass = ScriptClassOf<Coroutines>();
        // A Start that returns an enumerator goes into the coroutine slot and leaves the plain one
        // empty. No error is reported, as the expected messages below name only Update and Awake.
        EXPECT_TRUE(coroutines->GetMethod(kScriptCacheStart).IsNull()) << "refused silently";
        EXPECT_EQ(MethodOf(klass, "Start"), coroutines->GetMethod(kScriptCacheCoroutineStart).method);
        EXPECT_TRUE(coroutines->GetMethod(kScriptCacheUpdate).IsNull());
        EXPECT_TRUE(coroutines->GetMethod(kScriptCacheAwake).IsNull());
        EXPECT_EQ("Script error (Coroutines): Update() can not be a coroutine.\n"
                  "Script error (Coroutines): Awake() can not be a coroutine.\n",
                  recorder.Messages());
    }
    recorder.Clear();
    {
        HeldCache derived(ScriptClassOf<DerivedScript>());
        EXPECT_EQ(MethodOf(ScriptClassOf<DerivedScript>(), "Update"),
                  derived->GetMethod(kScriptCacheUpdate).method)
            << "the derived class's method replaces its base's";
        // Not redeclared in the derived class, so the base's method fills the slot.
        EXPECT_EQ(MethodOf(ScriptClassOf<BaseScript>(), "LateUpdate"),
                  derived->GetMethod(kScriptCacheLateUpdate).method);
        EXPECT_EQ(MethodOf(ScriptClassOf<BaseScript>(), "Awake"),
                  derived->GetMethod(kScriptCacheAwake).method)
            << "a private method of a base";
        EXPECT_TRUE(derived->GetMethod(kScriptCacheFixedUpdate).IsNull());
        // An index far past the end of the entries gives an empty method and no read out of range.
        EXPECT_TRUE(derived->GetMethod(kScriptCacheSlotCount + 500).IsNull());
        // Scriptable objects use the same callback slots as behaviours.
        HeldCache asset(ScriptClassOf<Asset>());
        EXPECT_FALSE(asset->GetMethod(kScriptCacheOnEnable).IsNull());
        EXPECT_TRUE(recorder.Reports().empty()) << recorder.Messages();
    }
    DestroyObjectNow(owner);
}

TEST(ScriptMethodCache, MessageAndParameterSlotsCheckTheirParameterClasses)
{
    ReportRecorder recorder;
    ScriptingClassPtr klass = ScriptClassOf<Messages>();
    HeldCache cache(klass);
    struct Case
    {
        const char* name;
        bool kept;
    };
    // A parameter of the message's own class or of a base class is kept, and so is a method that
    // leaves the parameter out where that is allowed. Other types, a parameter on a message
    // without one, and more than one parameter are refused.
    const Case messages[] = {
        {"OnCollisionEnter", true},   {"OnCollisionExit", true},  {"OnCollisionStay", false},
        {"OnTriggerEnter", false},    {"OnTriggerExit", true},    {"OnTriggerStay", true},
        {"OnJointBreak", true},       {"OnBecameVisible", false}, {"OnBecameInvisible", true},
        {"OnParticleCollision", false},
    };
    for (const Case& c : messages)
    {
        const int index = MessageIndex(c.name);
        ASSERT_GE(index, 0) << c.name;
        EXPECT_EQ(c.kept ? MethodOf(klass, c.name) : nullptr, cache->GetMessageMethod(index).method)
            << c.name;
    }
    // Its signature brings no error in the expected text either, because messages not sent to
    // scripts are left out before any check.
    EXPECT_TRUE(cache->GetMessageMethod(MessageIndex("OnTransformChanged")).IsNull())
        << "not sent to scripts";
    EXPECT_TRUE(cache->GetMethod(kScriptCacheOnRenderImage).IsNull());
    EXPECT_EQ(MethodOf(klass, "OnAudioFilterRead"),
              cache->GetMethod(kScriptCacheOnAudioFilterRead).method);

    // Callback slots are checked before messages, so OnRenderImage leads although it sorts last by
    // name. Kept methods add nothing to the text.
    const std::string expected =
        "Script error (Messages): OnRenderImage.\n"
        "The function must have exactly 2 parameters.\n"
        "The function will be ignored.\n"
        // The messages follow in message-index (name) order.
        "Script error: OnBecameVisible\n"
        "The message may not have any parameters.\n"
        "The message will be ignored.\n"
        "Script error: OnCollisionStay\n"
        "This message parameter has to be of type: Collision\n"
        "The message will be ignored.\n"
        "Script error: OnParticleCollision\n"
        "The message must have 0 or 1 parameters.\n"
        "The message will be ignored.\n"
        "Script error: OnTriggerEnter\n"
        "This message parameter has to be of type: Collider\n"
        "The message will be ignored.\n";
    EXPECT_EQ(expected, recorder.Messages());
}

// A message method left out of the registration used to be missing from the
// class, so the engine never called it and nothing said so.
TEST(ScriptMethodCache, MessageMethodsAClassDeclaresAreFoundWithoutBeingListed)
{
    ReportRecorder recorder;
    ScriptingClassPtr klass = ScriptClassOf<Unlisted>();
    {
        HeldCache cache(klass);
        // Asserted first, because otherwise a null on both sides of the next comparison would pass
        // as a match.
        ASSERT_NE(nullptr, MethodOf(klass, "Update"));
        EXPECT_EQ(MethodOf(klass, "Update"), cache->GetMethod(kScriptCacheUpdate).method);
        EXPECT_EQ(MethodOf(klass, "Start"), cache->GetMethod(kScriptCacheCoroutineStart).method);
        EXPECT_EQ(MethodOf(klass, "OnTriggerEnter"),
                  cache->GetMessageMethod(MessageIndex("OnTriggerEnter")).method);
    }
    {
        ScriptingClassPtr child = ScriptClassOf<UnlistedChild>();
        HeldCache cache(child);
        // The lookup limited to the child finds nothing, yet the record still gets the base's
        // method on the next line.
        EXPECT_EQ(nullptr, MethodOf(child, "Update")) << "an inherited method stays its base's";
        EXPECT_EQ(MethodOf(klass, "Update"), cache->GetMethod(kScriptCacheUpdate).method);
        ASSERT_NE(nullptr, MethodOf(child, "LateUpdate"));
        EXPECT_EQ(MethodOf(child, "LateUpdate"), cache->GetMethod(kScriptCacheLateUpdate).method);
    }
    {
        ScriptingClassPtr child = ScriptClassOf<VirtualEnableChild>();
        HeldCache cache(child);
        ASSERT_NE(nullptr, MethodOf(child, "OnEnable")) << "the override is registered";
        // The slot has to hold the child's method and not the one declared in VirtualEnable.
        EXPECT_EQ(MethodOf(child, "OnEnable"), cache->GetMethod(kScriptCacheOnEnable).method);
    }
    EXPECT_TRUE(recorder.Reports().empty()) << recorder.Messages();
}

// The names a script component registers by itself cover every name the
// engine calls it by: the callback slots and the messages sent to scripts.
TEST(ScriptMethodCache, SelfRegisteredMessageNamesCoverTheEngineTables)
{
// Turns each listed name into a string followed by a comma, so the list macro expands to the set's
// initialiser.
#define ORVIX_NAME_TEXT(Name) std::string(#Name),
    const std::set<std::string> registered = {ORVIX_SCRIPT_MESSAGE_METHODS(ORVIX_NAME_TEXT)};
#undef ORVIX_NAME_TEXT
    // Stops at OnStateEnter, where the state machine callbacks begin; they do not belong to script
    // components.
    for (int slot = 0; slot < kScriptCacheOnStateEnter; ++slot)
        EXPECT_EQ(1u, registered.count(GetScriptCacheSlotName(slot)))
            << GetScriptCacheSlotName(slot);
    int sentToScripts = 0;
    for (const EngineMessageInfo* message = GetMessageList().GetFirst(); message != nullptr;
         message = message->next)
    {
        if ((message->options & kMessageSendToScripts) == 0)
            continue;
        ++sentToScripts;
        EXPECT_EQ(1u, registered.count(message->name)) << message->name;
    }
    // Keeps the loop from passing without having checked anything, as it would with an empty
    // message list.
    EXPECT_LT(40, sentToScripts);
}

TEST(ScriptMethodCache, StateMachineCallbacksAreCheckedByTheirParameterCount)
{
    ReportRecorder recorder;
    ScriptingClassPtr klass = ScriptClassOf<States>();
    HeldCache cache(klass);
    EXPECT_EQ(MethodOf(klass, "OnStateEnter"), cache->GetMethod(kScriptCacheOnStateEnter).method)
        << "two parameters: kept without checks";
    // Three parameters of the right types pass the check that three-parameter forms go through.
    EXPECT_EQ(MethodOf(klass, "OnStateExit"), cache->GetMethod(kScriptCacheOnStateExit).method);
    EXPECT_TRUE(cache->GetMethod(kScriptCacheOnStateUpdate).IsNull());
    EXPECT_EQ(MethodOf(klass, "OnStateMachineEnter"),
              cache->GetMethod(kScriptCacheOnStateMachineEnter).method)
        << "static ones count here";
    EXPECT_EQ("Script error(States): OnStateUpdate.\n"
              "The function parameters have to be of type: Animator and AnimatorStateInfo and "
              "Int32.\n"
              "The function will be ignored.\n",
              recorder.Messages());
    EXPECT_TRUE(cache->m_IsStateMachineBehaviour);
    EXPECT_FALSE(cache->m_SharedBetweenAnimators);
    HeldCache shared(ScriptClassOf<SharedStates>());
    EXPECT_TRUE(shared->m_SharedBetweenAnimators);
    HeldCache plain(ScriptClassOf<BaseScript>());
    EXPECT_FALSE(plain->m_IsStateMachineBehaviour);
}

TEST(ScriptMethodCache, OneKeyOneRecordUntilTheLastReleaseTakesItOutOfTheMap)
{
    ScriptCacheMap& map = GetMonoManagerPtr()->GetScriptCacheMap();
    // Other records may already be in the map, so sizes are compared with this starting value.
    const std::size_t before = map.size();
    ScriptCache* first = AcquireScriptMethodCache(ScriptClassOf<Pair<std::int32_t>>(), nullptr);
    EXPECT_EQ(2, first->m_RefCount.load()) << "the map's reference and ours";
    EXPECT_EQ(before + 1, map.size());
    ScriptCache* second = AcquireScriptMethodCache(ScriptClassOf<Pair<float>>(), nullptr);
    // The key holds the definition's name without its arguments, so asking for the float instance
    // returns the record built for the integer one.
    EXPECT_EQ(first, second) << "the two instances share the key";
    EXPECT_EQ(3, first->m_RefCount.load());
    // Goes from three references to two, which still leaves one user, so the entry stays.
    first->Release();
    EXPECT_EQ(before + 1, map.size());
    // Leaves only the map's own reference. That removes the entry and frees the record, so neither
    // pointer may be used from here on.
    second->Release();
    EXPECT_EQ(before, map.size()) << "the last user's release empties the map entry";

    // A record built while no scripting manager is there lives by its users.
    MonoManager* manager = GetMonoManagerPtr();
    // The manager object stays alive; it is only hidden from the lookup until it is put back
    // below.
    SetGlobalManager(kManagerMonoManager, nullptr);
    ScriptCache* orphan = AcquireScriptMethodCache(ScriptClassOf<Pair<std::int32_t>>(), nullptr);
    // Without a map there is just the caller's reference.
    EXPECT_EQ(1, orphan->m_RefCount.load());
    SetGlobalManager(kManagerMonoManager, manager);
    // Putting the manager back does not adopt the record made in the meantime.
    EXPECT_EQ(before, map.size());
    // Drops the only reference and frees the record. It was never in a map, so nothing has to be
    // removed from one.
    orphan->Release();
}

// Scene loads acquire records on the loading thread while the main thread
// acquires and releases its own. Finding a record and taking its reference
// in two steps let a release on the other thread free it in between (a use
// after free) and let both threads change the map at once.
TEST(ScriptMethodCache, TwoThreadsAcquiringAndReleasingShareOneRecordPerClass)
{
    ScriptCacheMap& map = GetMonoManagerPtr()->GetScriptCacheMap();
    const std::size_t before = map.size();
    // Kept throughout: every acquisition of its class must answer it.
    ScriptCache* held = AcquireScriptMethodCache(ScriptClassOf<BaseScript>(), nullptr);
    // Both threads add to this count, hence the atomic.
    std::atomic<int> mismatches{0};
    auto work = [&]
    {
        for (int i = 0; i < 3000; ++i)
        {
            ScriptCache* kept = AcquireScriptMethodCache(ScriptClassOf<BaseScript>(), nullptr);
            mismatches += kept != held ? 1 : 0;
            // This record comes and goes as the two threads race.
            ScriptCache* fleeting =
                AcquireScriptMethodCache(ScriptClassOf<Pair<std::int32_t>>(), nullptr);
            // Reading a field also touches the record's memory, so one that was freed or only half
            // built would have a chance to show.
            mismatches += fleeting->m_Class == nullptr ? 1 : 0;
            fleeting->Release();
            kept->Release();
        }
    };
    std::thread loader(
        [&]
        {
            // A thread started outside the runtime has to attach before it works with script
            // classes, and detach before it ends.
            AttachCurrentThreadToScripting(ScriptingDomainGet());
            work();
            DetachCurrentThreadFromScripting();
        });
    // The main thread runs the same loop at the same time, which is what makes the two compete.
    work();
    // Has to come before the checks, which expect both threads to be finished.
    loader.join();
    EXPECT_EQ(0, mismatches.load());
    // Each round gives back what it took, so after 3000 rounds on each thread the count is again
    // what it was at the start.
    EXPECT_EQ(2, held->m_RefCount.load()) << "the map's reference and ours";
    held->Release();
    EXPECT_EQ(before, map.size());
}

TEST(ScriptMethodCache, ADestroyedManagerLeavesItsRecordsToTheirUsers)
{
    MonoManager* original = GetMonoManagerPtr();
    // A second manager with a map of its own, so destroying it does not touch the one the other
    // tests use.
    MonoManager* other = CreateTestMonoManager({"OrvixEngine.dll", "MonoTests.dll"});
    {
        // Lives only for the load, so that reports made there are caught.
        ReportRecorder quiet;
        other->OnAfterLoad(kAfterLoadDefault);
    }
    SetGlobalManager(kManagerMonoManager, other);
    ScriptCache* cache = AcquireScriptMethodCache(ScriptClassOf<BaseScript>(), nullptr);
    // The record is entered in the map of whichever manager is current when it is acquired.
    EXPECT_EQ(1u, other->GetScriptCacheMap().size());
    // Put back before the other manager is destroyed, so the global entry never points to a dead
    // object.
    SetGlobalManager(kManagerMonoManager, original);
    DestroyObjectNow(other);
    // The destroyed manager gave up its map's reference, taking the count from two to one; the
    // caller's reference keeps the record alive and readable.
    EXPECT_EQ(1, cache->m_RefCount.load());
    EXPECT_EQ(kScriptKindMonoBehaviour, cache->m_ScriptKind);
    cache->Release(); // frees it (leak checkers would see otherwise)
}
} // namespace
} // namespace CacheTests
