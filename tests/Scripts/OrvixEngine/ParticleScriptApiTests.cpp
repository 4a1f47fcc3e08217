// The particle API of scripts without a scene: the record emitted from
// script values, the record accessors, bulk access and the collision
// readers. Test bodies stand in for the particle bindings. The walks over
// child systems are checked with real hierarchies in the object-model tests.
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Particle.h"
#include "Scripts/OrvixEngine/ParticleCollisionEvent.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"

#include "Platform/ScriptRuntime/InternalCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using OrvixEngine::Collider;
using OrvixEngine::Color;
using OrvixEngine::Color32;
using OrvixEngine::GameObject;
using OrvixEngine::ParticleCollisionEvent;
using OrvixEngine::ParticleCollisionExtensions;
using OrvixEngine::ParticleSystem;
using OrvixEngine::Vector3;
using Record = OrvixEngine::ParticleSystem::Particle;

// The live particles of the one system the bodies simulate.
std::vector<Record> g_LiveParticles;
Color g_StartColor{};
// The system that the last recording body was called on, kept so that a test can check which
// receiver crossed.
ParticleSystem* g_Receiver = nullptr;

// The record is copied into the vector, because the pointer is only relied on for the length of
// the call.
void EmitRecordBody(ParticleSystem* self, Record* particle)
{
    g_Receiver = self;
    g_LiveParticles.push_back(*particle);
}
std::int32_t GetParticlesBody(ParticleSystem*, ScriptArray<Record>* particles)
{
    // The smaller of the two sizes wins: with 5 live particles an array of 3 gets 3 and an array
    // of 8 gets 5. Slots past the count are left as they were.
    const auto count = std::min<std::int32_t>(particles->Length(), static_cast<std::int32_t>(g_LiveParticles.size()));
    for (std::int32_t i = 0; i < count; ++i)
        particles->At(i) = g_LiveParticles[static_cast<std::size_t>(i)];
    return count;
}
void SetStartColorBody(ParticleSystem*, Color* color)
{
    g_StartColor = *color;
}

Collider* g_CollisionCollider = nullptr;
std::int32_t g_AskedColliderID = -1;
// The ID is recorded before the zero check, so a lookup with ID 0 also shows up in
// g_AskedColliderID.
Collider* InstanceIDToColliderBody(std::int32_t instanceID)
{
    g_AskedColliderID = instanceID;
    return instanceID != 0 ? g_CollisionCollider : nullptr;
}
std::int32_t CollisionEventSizeBody(ParticleSystem*)
{
    // A fixed number, so that the caller can tell the answer came from here unchanged.
    return 3;
}
// Writes one record into a non-empty array.
std::int32_t CollisionEventsBody(ParticleSystem* system, GameObject*, ScriptArray<ParticleCollisionEvent>* events)
{
    g_Receiver = system;
    if (events->Length() == 0)
        return 0;
    // The first triple is read back as the intersection, the third as the velocity, and 77 is the
    // collider's instance ID. Only slot 0 is written, whatever the length.
    events->At(0) = {{1.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 0.0f}, {4.0f, 5.0f, 6.0f}, 77};
    return 1;
}

class ParticleScriptApi : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. The wrappers find their bodies by these full
    // names, so a name must match exactly for its body to be reached.
    static void SetUpTestSuite()
    {
        const struct
        {
            const char* name;
            // The cast to const void* drops the function's type. The compiler no longer checks the
            // signature, so each body must take exactly the parameters its wrapper passes.
            const void* body;
        } bodies[] = {
            {"OrvixEngine.ParticleSystem::Internal_Emit", (const void*)&EmitRecordBody},
            {"OrvixEngine.ParticleSystem::GetParticles", (const void*)&GetParticlesBody},
            {"OrvixEngine.ParticleSystem::INTERNAL_set_startColor", (const void*)&SetStartColorBody},
            {"OrvixEngine.ParticleCollisionEvent::InstanceIDToCollider", (const void*)&InstanceIDToColliderBody},
            {"OrvixEngine.ParticleSystemExtensionsImpl::GetSafeCollisionEventSize",
             (const void*)&CollisionEventSizeBody},
            {"OrvixEngine.ParticleSystemExtensionsImpl::GetCollisionEvents", (const void*)&CollisionEventsBody},
        };
        for (const auto& entry : bodies)
            RegisterInternalCall(entry.name, entry.body);
    }
    // The tests share these globals, so leftovers from one would change the counts of the next.
    // g_StartColor is not reset, so a test has to set the colour before it reads it.
    void SetUp() override
    {
        g_LiveParticles.clear();
        g_Receiver = nullptr;
        g_CollisionCollider = nullptr;
        g_AskedColliderID = -1;
    }
};

TEST_F(ParticleScriptApi, EmitBuildsAZeroedRecordWithBothLifetimesAndSeedFive)
{
    auto* system = ScriptNew<ParticleSystem>();
    Color32 red{};
    red.Ctor(255, 0, 0, 128);
    // The order is position, velocity, size, lifetime and colour. The single lifetime of 2 must
    // fill both the remaining and the start lifetime.
    system->Emit(Vector3{1.0f, 2.0f, 3.0f}, Vector3{0.0f, 4.0f, 0.0f}, 0.5f, 2.0f, red);
    // An assertion that stops the test, because the next lines index element 0.
    ASSERT_EQ(1u, g_LiveParticles.size());
    EXPECT_EQ(system, g_Receiver);
    const Record& emitted = g_LiveParticles[0];
    EXPECT_EQ(2.0f, emitted.m_Lifetime);
    EXPECT_EQ(2.0f, emitted.m_StartLifetime);
    EXPECT_EQ(5u, emitted.m_RandomSeed);
    EXPECT_EQ(0.5f, emitted.m_Size);
    EXPECT_EQ(3.0f, emitted.m_Position.z);
    EXPECT_EQ(4.0f, emitted.m_Velocity.y);
    EXPECT_EQ(128, emitted.m_Color.a);
    // Everything else of the record is zero, the accumulators included.
    Record expectedRest{};
    // Position and velocity are copied from the emitted record, so the byte comparison is about
    // the other fields, including those no line here names.
    expectedRest.m_Position = emitted.m_Position;
    expectedRest.m_Velocity = emitted.m_Velocity;
    expectedRest.m_Size = 0.5f;
    expectedRest.m_Color = red;
    expectedRest.m_RandomSeed = 5;
    expectedRest.m_Lifetime = 2.0f;
    expectedRest.m_StartLifetime = 2.0f;
    EXPECT_EQ(0, std::memcmp(&expectedRest, &emitted, sizeof(Record)));

    system->set_startColor(Color{0.25f, 0.5f, 0.75f, 1.0f});
    EXPECT_EQ(0.75f, g_StartColor.b) << "the colour crosses by address";
}

TEST_F(ParticleScriptApi, GetParticlesIntoAShortArrayFillsItAndAnswersItsLength)
{
    auto* system = ScriptNew<ParticleSystem>();
    // Each particle carries its index as x, so slot 2 of the short array must hold 2.0 if the
    // order is kept.
    for (int i = 0; i < 5; ++i)
        system->Emit(Vector3{static_cast<float>(i), 0.0f, 0.0f}, Vector3{}, 1.0f, 1.0f, Color32{});
    auto* shortArray = ScriptArrayNew<Record>(3);
    EXPECT_EQ(3, system->GetParticles(shortArray));
    EXPECT_EQ(2.0f, shortArray->At(2).m_Position.x);
    EXPECT_EQ(5, system->GetParticles(ScriptArrayNew<Record>(8)));
}

TEST_F(ParticleScriptApi, RecordAccessorsStoreRadiansAndRoundTripTheVelocity)
{
    Record record{};
    record.set_rotation(180.0f);
    // Degrees go in and radians are stored: 180 becomes pi as the nearest float.
    EXPECT_EQ(3.1415927f, record.m_Rotation);
    record.set_angularVelocity(-90.0f);
    // 0.017453292 is pi / 180, so -90 is stored as about -1.5708. The exact comparison expects one
    // float multiplication by this factor.
    EXPECT_EQ(-90.0f * 0.017453292f, record.m_AngularVelocity);
    // Neither 0.1 nor 1e-7 has an exact binary form, yet the same floats must come back, so the
    // accessors may not do arithmetic that rounds.
    record.set_velocity(Vector3{0.1f, -2.5f, 1e-7f});
    const Vector3 velocity = record.get_velocity();
    EXPECT_EQ(0.1f, velocity.x);
    EXPECT_EQ(-2.5f, velocity.y);
    EXPECT_EQ(1e-7f, velocity.z);
    // With every bit set, the seed would show a detour through a narrower type.
    record.set_randomSeed(0xFFFFFFFFu);
    record.set_lifetime(1.0f);
    record.set_startLifetime(3.0f);
    EXPECT_EQ(0xFFFFFFFFu, record.m_RandomSeed);
    EXPECT_EQ(1.0f, record.m_Lifetime);
    EXPECT_EQ(3.0f, record.m_StartLifetime);
}

TEST_F(ParticleScriptApi, CollisionRecordsNameTheirColliderThroughItsInstanceID)
{
    auto* system = ScriptNew<ParticleSystem>();
    auto* collider = ScriptNew<Collider>();
    // The lookup body hands out this collider, so it has to be set before get_collider is called.
    g_CollisionCollider = collider;
    EXPECT_EQ(3, ParticleCollisionExtensions::GetSafeCollisionEventSize(system));
    // Two slots for one event leave slot 1 zeroed, which supplies the case of instance ID 0 at the
    // end.
    auto* events = ScriptArrayNew<ParticleCollisionEvent>(2);
    EXPECT_EQ(1, ParticleCollisionExtensions::GetCollisionEvents(system, nullptr, events));
    EXPECT_EQ(system, g_Receiver);
    ParticleCollisionEvent& hit = events->At(0);
    EXPECT_EQ(1.0f, hit.get_intersection().x);
    EXPECT_EQ(6.0f, hit.get_velocity().z);
    EXPECT_EQ(collider, hit.get_collider());
    // The record holds only the number 77; the collider is looked up when asked for.
    EXPECT_EQ(77, g_AskedColliderID);
    EXPECT_EQ(nullptr, events->At(1).get_collider()) << "instance ID 0 is no collider";
}

TEST_F(ParticleScriptApi, LegacyParticleAccessorsReachTheirOwnFields)
{
    OrvixEngine::Particle particle{};
    particle.set_energy(1.0f);
    particle.set_startEnergy(2.0f);
    particle.set_size(3.0f);
    particle.set_rotation(4.0f);
    particle.set_angularVelocity(5.0f);
    particle.set_color(Color{0.1f, 0.2f, 0.3f, 0.4f});
    particle.set_position(Vector3{6.0f, 7.0f, 8.0f});
    particle.set_velocity(Vector3{9.0f, 10.0f, 11.0f});
    // The values follow the order in memory, not the order of the setters above: position,
    // velocity, size, rotation, angular velocity, energy, start energy, colour. Rotation stays 4
    // here, without the conversion to radians that the other record makes.
    const float expected[] = {6, 7, 8, 9, 10, 11, 3, 4, 5, 1, 2, 0.1f, 0.2f, 0.3f, 0.4f};
    float stored[15];
    // Fifteen floats are 60 bytes. The check stops the build if a field or padding is added, which
    // would make the copy below miss part of the record.
    static_assert(sizeof(stored) == sizeof(OrvixEngine::Particle));
    std::memcpy(stored, &particle, sizeof(stored));
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(expected[i], stored[i]) << "float " << i << " of the record";
    EXPECT_EQ(1.0f, particle.get_energy());
    EXPECT_EQ(0.4f, particle.get_color().a);
}
} // namespace
