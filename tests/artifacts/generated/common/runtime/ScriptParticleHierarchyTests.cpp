// OrvixEngine.ParticleSystem's playback over a system and its child systems,
// walked through real transforms and GetComponent<ParticleSystem>. A small
// component registered as class 198 stands in for the native particle system,
// and recording bodies for its playback bindings (the real ones belong to the
// particle module).
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <set>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::GameObject;
using OrvixEngine::ParticleSystem;

// A component with no state or behaviour of its own beyond its class ID. It gives
// GetComponent<ParticleSystem> a native object to find, while the playback calls land in the
// recording bodies below.
class StandInParticleSystem : public Orvix::Component
{
public:
    static constexpr int kClassID = 198;
    StandInParticleSystem(MemoryLabel label, ObjectCreationMode mode) : Orvix::Component(label, mode) {}
    int GetClassID() const override { return kClassID; }
};

// A namespace-scope constant, so the class is handed to the engine's registration without any test
// having to ask for it.
const EngineClassRegistration s_StandInParticleSystem(
    StandInParticleSystem::kClassID,
    [] {
        // The base class has to be known first, because the next call names it as the parent of
        // class 198.
        EnsureClassRegistered(Orvix::Component::kClassID);
        RegisterClassInfo(StandInParticleSystem::kClassID, Orvix::Component::kClassID, "ParticleSystem",
                          sizeof(StandInParticleSystem),
                          [](MemoryLabel label, ObjectCreationMode mode) -> Object* {
                              return NewObjectOfClass<StandInParticleSystem>(label, mode);
                          },
                          false);
    },
    nullptr, nullptr, nullptr);

// "<call>:<game object>" per body call, in order.
std::vector<std::string> g_ParticleCalls;
// Game object names whose system reports itself alive. The lookup is by name alone, so two nodes
// sharing a name in one test could not be told apart.
std::set<std::string> g_AliveSystems;

// The null checks come before the game object is touched, so a destroyed system raises here. The
// empty message matters: the last test uses it to tell a raise from a body apart from one made
// earlier, which carries the default text.
std::string SystemName(ParticleSystem* self)
{
    // As the real bodies do: a destroyed system raises with an empty message.
    if (self == nullptr || self->m_CachedPtr == nullptr)
        ScriptRaise<System::NullReferenceException>("");
    return ScriptStringToUTF8(self->get_gameObject()->get_name());
}
// The call name is a template argument because a binding is registered as a bare function pointer,
// with no room for extra data. Each name therefore yields its own function.
template <const char* Call> void RecordPlaybackBody(ParticleSystem* self)
{
    // SystemName runs before push_back, so a system that raises leaves no entry in the record.
    g_ParticleCalls.push_back(std::string(Call) + ":" + SystemName(self));
}
// Answers with a 32-bit 1 or 0 instead of a bool, and records the question whatever the answer is.
std::int32_t RecordIsAliveBody(ParticleSystem* self)
{
    const std::string name = SystemName(self);
    g_ParticleCalls.push_back("IsAlive:" + name);
    return g_AliveSystems.count(name) != 0 ? 1 : 0;
}
// Named arrays with static storage, since a string literal can't be used directly as a template
// argument.
constexpr char kPlay[] = "Play";
constexpr char kStop[] = "Stop";
constexpr char kPause[] = "Pause";
constexpr char kClear[] = "Clear";

class ScriptParticleHierarchy : public ScriptWorldTest
{
protected:
    // The bindings are registered once for the whole suite; only the recorded data is reset
    // between tests.
    static void SetUpTestSuite()
    {
        RegisterInternalCall("OrvixEngine.ParticleSystem::Internal_Play", (const void*)&RecordPlaybackBody<kPlay>);
        RegisterInternalCall("OrvixEngine.ParticleSystem::Internal_Stop", (const void*)&RecordPlaybackBody<kStop>);
        RegisterInternalCall("OrvixEngine.ParticleSystem::Internal_Pause", (const void*)&RecordPlaybackBody<kPause>);
        RegisterInternalCall("OrvixEngine.ParticleSystem::Internal_Clear", (const void*)&RecordPlaybackBody<kClear>);
        RegisterInternalCall("OrvixEngine.ParticleSystem::Internal_IsAlive", (const void*)&RecordIsAliveBody);
    }
    void SetUp() override
    {
        // Both globals outlive the fixture object, so calls or live names left by one test would
        // otherwise show up in the next.
        g_ParticleCalls.clear();
        g_AliveSystems.clear();
    }

    // A game object under parent, with a stand-in system when asked.
    GameObject* MakeNode(const char* name, GameObject* parent, bool withSystem)
    {
        // A null parent makes a root. The expected call orders rely on siblings being visited in
        // the order they are made here.
        GameObject* node = Keep(Make(name, parent != nullptr ? parent->get_transform() : nullptr));
        if (withSystem)
        {
            std::string error;
            // The component is added to the native object behind the script wrapper. A failure is
            // reported with the engine's error text but doesn't stop the helper, and the node is
            // still returned.
            EXPECT_NE(nullptr, AddComponentChecked(*static_cast<Orvix::GameObject*>(node->m_CachedPtr),
                                                   StandInParticleSystem::kClassID, nullptr, &error))
                << error;
        }
        return node;
    }
    static ParticleSystem* SystemOf(GameObject* node) { return node->GetComponent<ParticleSystem>(); }
};

TEST_F(ScriptParticleHierarchy, WithChildrenWalksDepthFirstAndSkipsBranchesBelowAChildWithoutASystem)
{
    GameObject* root = MakeNode("root", nullptr, true);
    GameObject* bare = MakeNode("bare", root, false);
    MakeNode("hidden", bare, true);
    GameObject* left = MakeNode("left", root, true);
    MakeNode("leftLeaf", left, true);
    GameObject* gone = MakeNode("gone", root, true);
    MakeNode("belowGone", gone, true);
    MakeNode("right", root, true);
    // Destroys only the component, not its game object, so "belowGone" still has a working system
    // that the walk must not reach.
    DestroyObjectChecked(static_cast<Object*>(SystemOf(gone)->m_CachedPtr));
    ParticleSystem* system = SystemOf(root);
    ASSERT_NE(nullptr, system);

    // Without the pruning, "hidden" and "belowGone" would be recorded too. The result also serves
    // as the template for the expected lists in the table below.
    system->Play(true);
    const std::vector<std::string> played = {"Play:root", "Play:left", "Play:leftLeaf", "Play:right"};
    EXPECT_EQ(played, g_ParticleCalls) << "root first, pre-order; a missing or destroyed system ends its branch";

    // The argument-free forms include the children; the false forms don't.
    const struct
    {
        const char* form;
        // The lambdas capture nothing, so they convert to plain function pointers and the table
        // needs no wrapper type.
        void (*call)(ParticleSystem*);
        const char* body;
        bool withChildren;
    } cases[] = {
        {"Play()", [](ParticleSystem* s) { s->Play(); }, "Play", true},
        {"Play(false)", [](ParticleSystem* s) { s->Play(false); }, "Play", false},
        {"Stop()", [](ParticleSystem* s) { s->Stop(); }, "Stop", true},
        {"Stop(false)", [](ParticleSystem* s) { s->Stop(false); }, "Stop", false},
        {"Pause(true)", [](ParticleSystem* s) { s->Pause(true); }, "Pause", true},
        {"Pause(false)", [](ParticleSystem* s) { s->Pause(false); }, "Pause", false},
        {"Clear()", [](ParticleSystem* s) { s->Clear(); }, "Clear", true},
        {"Clear(false)", [](ParticleSystem* s) { s->Clear(false); }, "Clear", false},
    };
    for (const auto& c : cases)
    {
        g_ParticleCalls.clear();
        c.call(system);
        std::vector<std::string> expected;
        // Builds the expectation from the Play walk by swapping the call name: for Stop(),
        // "Play:left" keeps ":left" and becomes "Stop:left". For the false forms only the root's
        // entry survives, giving just "Stop:root".
        for (const std::string& call : played)
            if (c.withChildren || call == "Play:root")
                expected.push_back(c.body + call.substr(call.find(':')));
        EXPECT_EQ(expected, g_ParticleCalls) << c.form;
    }
}

TEST_F(ScriptParticleHierarchy, AGrandchildBelowABareChildKeepsItsStateAndALoneSystemIsCalledOnce)
{
    GameObject* root = MakeNode("root", nullptr, true);
    GameObject* bare = MakeNode("bare", root, false);
    MakeNode("grandchild", bare, true);
    SystemOf(root)->Play(true);
    EXPECT_EQ(std::vector<std::string>{"Play:root"}, g_ParticleCalls);

    g_ParticleCalls.clear();
    // With no children to visit, the walk must reach the system itself exactly once, not once
    // directly and again as part of the hierarchy.
    SystemOf(MakeNode("lone", nullptr, true))->Stop(true);
    EXPECT_EQ(std::vector<std::string>{"Stop:lone"}, g_ParticleCalls);
}

TEST_F(ScriptParticleHierarchy, IsAliveWithChildrenStopsAtTheFirstLiveSystem)
{
    GameObject* root = MakeNode("root", nullptr, true);
    MakeNode("first", root, true);
    MakeNode("second", root, true);
    ParticleSystem* system = SystemOf(root);

    // The root is left out, so it answers 0 and the walk has to go on to its children.
    g_AliveSystems = {"first"};
    EXPECT_TRUE(system->IsAlive(true));
    // "second" is missing because the answer was settled at "first".
    EXPECT_EQ((std::vector<std::string>{"IsAlive:root", "IsAlive:first"}), g_ParticleCalls);
    g_ParticleCalls.clear();
    // "first" is still listed as alive here, so a true result would mean the children had been
    // consulted.
    EXPECT_FALSE(system->IsAlive(false)) << "only the root asked";
    EXPECT_EQ(std::vector<std::string>{"IsAlive:root"}, g_ParticleCalls);

    g_AliveSystems.clear();
    g_ParticleCalls.clear();
    EXPECT_FALSE(system->IsAlive(true));
    // Only a walk that finds nothing alive has to ask every system: root, first and second.
    EXPECT_EQ(3u, g_ParticleCalls.size());
}

TEST_F(ScriptParticleHierarchy, ADestroyedSystemRaisesWithChildrenInsteadOfDoingNothing)
{
    GameObject* root = MakeNode("root", nullptr, true);
    MakeNode("child", root, true);
    // The wrapper is fetched before the destruction, as the test needs a script reference that
    // outlives its native object.
    ParticleSystem* system = SystemOf(root);
    DestroyObjectChecked(static_cast<Object*>(system->m_CachedPtr));
    // A precondition for the rest: the raises below are only meaningful once the wrapper has lost
    // its native pointer.
    ASSERT_EQ(nullptr, system->m_CachedPtr);

    // The default text shows that the raise happens before any recording body is entered, since
    // SystemName would raise with an empty message.
    const char* kNullReference = "System.NullReferenceException: Object reference not set to an instance of an object.";
    EXPECT_EQ(kNullReference, Raised([&] { system->Play(true); }));
    EXPECT_EQ(kNullReference, Raised([&] { system->Stop(); }));
    EXPECT_EQ(kNullReference, Raised([&] { system->IsAlive(true); }));
    EXPECT_TRUE(g_ParticleCalls.empty());
    // Here the call goes straight to the recording body, whose SystemName check raises, so nothing
    // follows the type name and colon.
    EXPECT_EQ("System.NullReferenceException: ", Raised([&] { system->Play(false); }))
        << "without children the body raises";
}
} // namespace
