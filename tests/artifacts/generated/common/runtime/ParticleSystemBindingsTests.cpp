// The particle system bodies of the scripting API, called through binding
// slots by their full names as the managed particle API calls them: waiting
// for the jobs, the particle array limits, clearing, the null receiver, the
// render mode and the collision-event queries.
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemManager.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

namespace ParticleBindingTests
{
// Stand-ins for the managed particle and collision event records: the same
// words in the same order.
struct Particle
{
    // Twenty-one four-byte words, 84 bytes in all. Scripting arrays of this type are read and
    // written by the native bodies, so a field added, dropped or moved here shifts the values the
    // tests read back.
    float px, py, pz, vx, vy, vz, ax, ay, az, rx, ry, rz;
    float rotation, angularVelocity, size;
    std::int32_t color, randomSeed;
    float lifetime, startLifetime, accumulator0, accumulator1;
};
// Compares total size only. Two swapped fields of equal width would still compile, so the order
// has to be kept by hand.
static_assert(sizeof(Particle) == sizeof(ParticleRecord));

struct CollisionEvent
{
    // Ten four-byte words: three vectors of three floats, then the collider's instance ID as an
    // integer, not a pointer. InstanceIDToCollider turns that ID back into an object.
    float ix, iy, iz, nx, ny, nz, vx, vy, vz;
    std::int32_t collider;
};
static_assert(sizeof(CollisionEvent) == sizeof(ParticleCollisionEvent));
} // namespace ParticleBindingTests

namespace
{
using ParticleBindingTests::CollisionEvent;
using ParticleBindingTests::Particle;

// Runs during static initialisation, before a test body can ask for an array of this element type.
const ScriptClassRegistration<Particle> s_Particle(
    "ParticleBindingTests.dll", "ParticleBindingTests", "Particle", [](ScriptClassBuilder<Particle>& builder) {
        // Must name the same members as the struct above; a field added there has to be added here
        // too.
        ORVIX_FIELDS(px, py, pz, vx, vy, vz, ax, ay, az, rx, ry, rz, rotation, angularVelocity, size, color,
                     randomSeed, lifetime, startLifetime, accumulator0, accumulator1);
    });
const ScriptClassRegistration<CollisionEvent> s_CollisionEvent(
    "ParticleBindingTests.dll", "ParticleBindingTests", "CollisionEvent",
    [](ScriptClassBuilder<CollisionEvent>& builder) {
        ORVIX_FIELDS(ix, iy, iz, nx, ny, nz, vx, vy, vz, collider);
    });

// Names without parameter lists, unlike the slots below, which carry full signatures.
// EveryNameHasItsOwnBody expects 26 distinct bodies, so adding or removing a name means changing
// that number too.
const char* const kParticleBindingNames[] = {
    "OrvixEngine.ParticleSystem::get_loop",
    "OrvixEngine.ParticleSystem::set_time",
    "OrvixEngine.ParticleSystem::set_playbackSpeed",
    "OrvixEngine.ParticleSystem::set_enableEmission",
    "OrvixEngine.ParticleSystem::set_emissionRate",
    "OrvixEngine.ParticleSystem::get_startSpeed",
    "OrvixEngine.ParticleSystem::set_startSpeed",
    "OrvixEngine.ParticleSystem::get_startSize",
    "OrvixEngine.ParticleSystem::set_startSize",
    "OrvixEngine.ParticleSystem::INTERNAL_set_startColor",
    "OrvixEngine.ParticleSystem::get_startLifetime",
    "OrvixEngine.ParticleSystem::set_startLifetime",
    "OrvixEngine.ParticleSystem::get_maxParticles",
    "OrvixEngine.ParticleSystem::SetParticles",
    "OrvixEngine.ParticleSystem::GetParticles",
    "OrvixEngine.ParticleSystem::Internal_Play",
    "OrvixEngine.ParticleSystem::Internal_Stop",
    "OrvixEngine.ParticleSystem::Internal_Pause",
    "OrvixEngine.ParticleSystem::Internal_Clear",
    "OrvixEngine.ParticleSystem::Internal_IsAlive",
    "OrvixEngine.ParticleSystem::INTERNAL_CALL_Emit",
    "OrvixEngine.ParticleSystem::Internal_Emit",
    "OrvixEngine.ParticleSystemRenderer::set_renderMode",
    "OrvixEngine.ParticleCollisionEvent::InstanceIDToCollider",
    "OrvixEngine.ParticleSystemExtensionsImpl::GetSafeCollisionEventSize",
    "OrvixEngine.ParticleSystemExtensionsImpl::GetCollisionEvents",
};

// Each slot pairs a C++ signature with a managed one, and nothing here checks that the two agree.
// The receiver is the first C++ argument even where the managed list is empty, and managed
// booleans and enums travel as 32-bit integers.
ScriptBinding<std::int32_t(ScriptingObjectPtr)> s_GetMaxParticles("OrvixEngine.ParticleSystem::get_maxParticles()");
ScriptBinding<std::int32_t(ScriptingObjectPtr)> s_GetLoop("OrvixEngine.ParticleSystem::get_loop()");
ScriptBinding<void(ScriptingObjectPtr, ScriptingArrayPtr, std::int32_t)> s_SetParticles(
    "OrvixEngine.ParticleSystem::SetParticles(OrvixEngine.ParticleSystem/Particle[],System.Int32)");
ScriptBinding<std::int32_t(ScriptingObjectPtr, ScriptingArrayPtr)> s_GetParticles(
    "OrvixEngine.ParticleSystem::GetParticles(OrvixEngine.ParticleSystem/Particle[])");
ScriptBinding<void(ScriptingObjectPtr)> s_Clear("OrvixEngine.ParticleSystem::Internal_Clear()");
// The managed signature of this one lists the system as an explicit parameter, while Internal_Emit
// below takes it as the implied receiver. In C++ both look the same: the wrapper comes first.
ScriptBinding<void(ScriptingObjectPtr, std::int32_t)> s_Emit(
    "OrvixEngine.ParticleSystem::INTERNAL_CALL_Emit(OrvixEngine.ParticleSystem,System.Int32)");
// A managed by-reference parameter, written with & in the signature, arrives as a plain pointer,
// so callers pass the address of a local struct. The start colour slot works the same way.
ScriptBinding<void(ScriptingObjectPtr, const Particle*)> s_EmitParticle(
    "OrvixEngine.ParticleSystem::Internal_Emit(OrvixEngine.ParticleSystem/Particle&)");
ScriptBinding<void(ScriptingObjectPtr, const ColorRGBAf*)> s_SetStartColor(
    "OrvixEngine.ParticleSystem::INTERNAL_set_startColor(OrvixEngine.Color&)");
ScriptBinding<void(ScriptingObjectPtr, std::int32_t)> s_SetEnableEmission(
    "OrvixEngine.ParticleSystem::set_enableEmission(System.Boolean)");
ScriptBinding<void(ScriptingObjectPtr, std::int32_t)> s_SetRenderMode(
    "OrvixEngine.ParticleSystemRenderer::set_renderMode(OrvixEngine.ParticleSystemRenderMode)");
ScriptBinding<ScriptingObjectPtr(std::int32_t)> s_InstanceIDToCollider(
    "OrvixEngine.ParticleCollisionEvent::InstanceIDToCollider(System.Int32)");
ScriptBinding<std::int32_t(ScriptingObjectPtr)> s_GetSafeCollisionEventSize(
    "OrvixEngine.ParticleSystemExtensionsImpl::GetSafeCollisionEventSize(OrvixEngine.ParticleSystem)");
ScriptBinding<std::int32_t(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingArrayPtr)> s_GetCollisionEvents(
    "OrvixEngine.ParticleSystemExtensionsImpl::GetCollisionEvents(OrvixEngine.ParticleSystem,"
    "OrvixEngine.GameObject,OrvixEngine.ParticleCollisionEvent[])");

class ParticleSystemBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A function-local static, so registration happens once per process, at the first test's
        // set-up, however many tests run.
        static const int s_Registered = RegisterScriptBindings();
        (void)s_Registered;
        // This environment starts the classes without their post-initialisation.
        if (GetParticleSystemManager() == nullptr)
            CreateParticleSystemManager();
    }
    void TearDown() override
    {
        // With their components, which a bare delete of the GameObject leaves.
        for (Orvix::GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
    }

    // A stopped system with count particles of lifetime 10 at x = index.
    ParticleSystem& MakeSystem(const char* name, int count)
    {
        // Recorded in m_GameObjects straight away so that TearDown destroys it even when the test
        // stops early at a failed ASSERT. The returned reference is to a component of this object
        // and dies with it.
        Orvix::GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
        m_GameObjects.push_back(gameObject);
        auto* system = static_cast<ParticleSystem*>(
            AddComponentChecked(*gameObject, ParticleSystem::kClassID, nullptr, nullptr));
        // With automatic play off and the system stopped, the particle count depends only on what
        // is emitted below, so tests can compare exact counts.
        system->GetMainState().playOnAwake = false;
        system->Stop();
        for (int i = 0; i < count; ++i)
        {
            ParticleRecord record{};
            // The index doubles as an identity: particle 7 sits at x = 7, which lets a test tell
            // which particle ended up in which slot.
            record.position = Vector3f(float(i), 0.0f, 0.0f);
            record.size = 1.0f;
            record.lifetime = record.startLifetime = 10.0f;
            system->EmitParticle(record);
        }
        return *system;
    }
    // Builds a scripting array whose elements can be told apart from a system's own particles: x
    // runs from firstX upwards, and lifetime is 5 where MakeSystem uses 10. NewParticles(6, 100)
    // gives x = 100 to 105.
    static ScriptingArrayPtr NewParticles(std::int32_t length, float firstX)
    {
        ScriptArray<Particle>* array = ScriptArrayNew<Particle>(length);
        for (std::int32_t i = 0; i < length; ++i)
        {
            Particle& particle = array->Data()[i];
            // Clears every field first, so those not set below hold zero.
            particle = Particle{};
            particle.px = firstX + float(i);
            particle.size = 1.0f;
            particle.lifetime = particle.startLifetime = 5.0f;
        }
        // The slots take the untyped array pointer; tests that read elements cast it back to
        // ScriptArray<Particle>.
        return reinterpret_cast<ScriptingArrayPtr>(array);
    }

    // Objects TearDown must destroy. MakeSystem adds its own; a test that creates another
    // GameObject has to push it here itself. The test framework builds a new fixture for each
    // test, so the list starts empty.
    std::vector<Orvix::GameObject*> m_GameObjects;
};

// Runs the call and turns the outcome into text, so one string comparison checks both that a null
// reference was raised and what it says. The two fallback texts show in a failed check whether
// something else, or nothing, was raised. C++ exceptions of other types pass through.
template <class Call> std::string NullReferenceMessage(Call&& call)
{
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& exception)
    {
        auto* nullReference = ScriptCatch<System::NullReferenceException>(exception);
        return nullReference != nullptr ? ScriptingStringToUTF8(nullReference->get_Message()) : "other exception";
    }
    return "no exception";
}
} // namespace

TEST_F(ParticleSystemBindings, EveryNameHasItsOwnBody)
{
    // A set drops duplicates, so two names resolving to one body would leave 25 entries. A single
    // unresolved name would still count as one entry, which is why null is checked separately in
    // the loop.
    std::set<const void*> bodies;
    for (const char* name : kParticleBindingNames)
    {
        void* body = const_cast<void*>(ResolveInternalCall(name));
        EXPECT_NE(nullptr, body) << name;
        bodies.insert(body);
    }
    EXPECT_EQ(26u, bodies.size());
}

TEST_F(ParticleSystemBindings, GettersWaitForTheRunningJobs)
{
    ParticleSystem& system = MakeSystem("Waiting", 3);
    // An arbitrary marker value, so that the getter's result can only have come from this system's
    // module.
    system.GetModules().initial.maxNumParticles = 77;
    system.Play(true);
    // A system outside the active list would take no part in the update, and the test would prove
    // nothing about waiting.
    ASSERT_GE(system.GetActiveIndex(), 0);
    ParticleSystem::BeginUpdateAll(0.02f);
    // The precondition of the test: jobs must be outstanding here, or the cleared flag after the
    // getter would show nothing.
    ASSERT_TRUE(GetParticleSystemManager()->jobsInFlight);
    EXPECT_EQ(77, s_GetMaxParticles(GetOrCreateManagedWrapper(&system)));
    EXPECT_FALSE(GetParticleSystemManager()->jobsInFlight);
    // Closes the frame opened by BeginUpdateAll, even though the getter has already waited for its
    // jobs.
    ParticleSystem::EndUpdateAll();
    EXPECT_EQ(1, s_GetLoop(GetOrCreateManagedWrapper(&system)));
}

TEST_F(ParticleSystemBindings, SetParticlesTakesTheWholeArrayForOutOfRangeSizes)
{
    ParticleSystem& system = MakeSystem("Setting", 2);
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&system);
    ScriptingArrayPtr particles = NewParticles(6, 100.0f);
    struct Case
    {
        std::int32_t size;
        std::size_t count;
    };
    // For an array of six, sizes -1, 7 and 1000 all give 6 particles, while 4 and 0 are taken as
    // they are. Going from 6 to 4 also shows that the call replaces the particles instead of
    // adding to them.
    for (const Case& c : {Case{-1, 6}, Case{7, 6}, Case{1000, 6}, Case{4, 4}, Case{0, 0}})
    {
        s_SetParticles(wrapper, particles, c.size);
        ASSERT_EQ(c.count, system.GetParticles().GetCount()) << c.size;
        // With a count of 0, count - 1 would wrap round to a huge unsigned index. Otherwise the
        // last particle is checked: x = 105 for six, 103 for four.
        if (c.count > 0)
        {
            EXPECT_EQ(100.0f + float(c.count - 1), system.GetParticles().position[c.count - 1].x);
        }
    }
    // Fills the system again, since the last case left it empty and the null array's result of 0
    // would otherwise prove nothing.
    s_SetParticles(wrapper, particles, 6);
    s_SetParticles(wrapper, nullptr, 3);
    EXPECT_EQ(0u, system.GetParticles().GetCount());
}

TEST_F(ParticleSystemBindings, GetParticlesFillsTheSmallerOfArrayAndCount)
{
    ParticleSystem& system = MakeSystem("Getting", 25);
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&system);
    // Starts at -1 so that each element's old x is one less than the value expected after the
    // copy; an element left unwritten fails the comparison.
    ScriptingArrayPtr small = NewParticles(10, -1.0f);
    ASSERT_EQ(10, s_GetParticles(wrapper, small));
    const Particle* read = reinterpret_cast<ScriptArray<Particle>*>(small)->Data();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(float(i), read[i].px) << i;
    // 10 is the system's lifetime; the array was created with 5.
    EXPECT_FLOAT_EQ(10.0f, read[9].lifetime);

    // 40 slots for 25 particles: indices 0 to 24 are written, and index 30 must still hold its
    // initial 29.
    ScriptingArrayPtr large = NewParticles(40, -1.0f);
    EXPECT_EQ(25, s_GetParticles(wrapper, large));
    // Elements past the count are left alone.
    EXPECT_EQ(-1.0f + 30.0f, reinterpret_cast<ScriptArray<Particle>*>(large)->Data()[30].px);
    EXPECT_EQ(0, s_GetParticles(wrapper, nullptr));
}

TEST_F(ParticleSystemBindings, EmittingAndClearingReachTheSystemAndItsRenderer)
{
    ParticleSystem& system = MakeSystem("Emitting", 0);
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&system);
    s_Emit(wrapper, 4);
    EXPECT_EQ(4u, system.GetParticles().GetCount());
    Particle one{};
    one.px = 9.0f;
    one.size = 1.0f;
    one.lifetime = one.startLifetime = 2.0f;
    s_EmitParticle(wrapper, &one);
    ASSERT_EQ(5u, system.GetParticles().GetCount());
    // The four particles emitted by count hold indices 0 to 3, so the explicit one is appended at
    // 4.
    EXPECT_EQ(9.0f, system.GetParticles().position[4].x);

    const ColorRGBAf red(1.0f, 0.0f, 0.0f, 0.5f);
    s_SetStartColor(wrapper, &red);
    // The float colour is stored as bytes: 1.0 becomes 255 and 0.0 stays 0.
    EXPECT_EQ(255, system.GetModules().initial.startColor.maxColor.r);
    EXPECT_EQ(0, system.GetModules().initial.startColor.maxColor.g);
    // 2 rather than 1, to show that any non-zero integer passed for the boolean switches emission
    // on.
    s_SetEnableEmission(wrapper, 2);
    EXPECT_TRUE(system.GetModules().emission.enabled);

    // MakeSystem adds only the particle system, so finding a renderer here means it was added
    // along with it.
    auto* renderer = static_cast<ParticleSystemRenderer*>(
        system.GetGameObjectPtr()->QueryComponentDerivedFrom(ParticleSystemRenderer::kClassID));
    ASSERT_NE(nullptr, renderer);
    s_Clear(wrapper);
    EXPECT_EQ(0u, system.GetParticles().GetCount());
    // The empty bounds reach the renderer at once: a box of no size.
    const AABB bounds = renderer->GetLocalAABB();
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), bounds.m_Extent);

    // The render mode is stored as given.
    s_SetRenderMode(GetOrCreateManagedWrapper(renderer), 42);
    EXPECT_EQ(42, renderer->GetRenderMode());
}

TEST_F(ParticleSystemBindings, DestroyedOrNullReceiversRaiseAnEmptyNullReference)
{
    ParticleSystem& system = MakeSystem("Doomed", 1);
    // Taken while the system is alive. The wrapper outlives the native object, which gives the
    // destroyed-receiver case.
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&system);
    // Destroys only the component. Its GameObject stays in m_GameObjects for TearDown, and the
    // system reference must not be used after this.
    DestroyObjectNow(&system);
    EXPECT_EQ("", NullReferenceMessage([&] { s_GetMaxParticles(wrapper); }));
    EXPECT_EQ("", NullReferenceMessage([&] { s_Clear(nullptr); }));
    EXPECT_EQ("", NullReferenceMessage([&] { s_GetSafeCollisionEventSize(wrapper); }));
    EXPECT_EQ("", NullReferenceMessage([&] { s_SetRenderMode(nullptr, 1); }));
}

TEST_F(ParticleSystemBindings, CollisionQueriesReadTheCompletedFrame)
{
    ParticleSystem& system = MakeSystem("Colliding", 0);
    Orvix::GameObject* wall = CreateGameObjectWithComponents("Wall", {"Transform"});
    m_GameObjects.push_back(wall);
    // The wall has only a Transform, so that component's ID plays the collider; the queries go by
    // instance ID.
    const InstanceID collider = wall->GetTransform()->GetInstanceID();

    CollisionEventBuffers& buffers = system.GetParticles().collisionEvents;
    for (int i = 0; i < 3; ++i)
    {
        CollisionEventRecord record{};
        record.intersection = Vector3f(float(i), 0.0f, 0.0f);
        record.colliderInstanceID = collider;
        record.targetInstanceID = collider;
        // Written to the current buffer, which the queries do not read until Swap: the size is 0
        // before it and 3 after.
        buffers.GetCurrent().push_back(record);
    }
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&system);
    EXPECT_EQ(0, s_GetSafeCollisionEventSize(wrapper));
    buffers.Swap();
    EXPECT_EQ(3, s_GetSafeCollisionEventSize(wrapper));

    // Room for two of the three events, so the copy must stop at the array's length and return 2.
    // Element 1 then holds the second record, with x = 1.
    ScriptArray<CollisionEvent>* events = ScriptArrayNew<CollisionEvent>(2);
    EXPECT_EQ(2, s_GetCollisionEvents(wrapper, GetOrCreateManagedWrapper(wall),
                                      reinterpret_cast<ScriptingArrayPtr>(events)));
    EXPECT_EQ(1.0f, events->Data()[1].ix);
    EXPECT_EQ(collider, events->Data()[1].collider);
    // Events are picked by the GameObject asked about. All three name the wall's Transform as
    // target, so the system's own GameObject gets none.
    EXPECT_EQ(0, s_GetCollisionEvents(wrapper, GetOrCreateManagedWrapper(system.GetGameObjectPtr()),
                                      reinterpret_cast<ScriptingArrayPtr>(events)));
    EXPECT_EQ("", NullReferenceMessage([&] {
                  s_GetCollisionEvents(wrapper, nullptr, reinterpret_cast<ScriptingArrayPtr>(events));
              }));

    EXPECT_EQ(nullptr, s_InstanceIDToCollider(0));
    // Comparing pointers works because asking twice for the wrapper of one object gives the same
    // wrapper. ID 0 and an ID that belongs to no object both give null instead of raising.
    EXPECT_EQ(GetOrCreateManagedWrapper(wall->GetTransform()), s_InstanceIDToCollider(collider));
    EXPECT_EQ(nullptr, s_InstanceIDToCollider(-123456));
}
