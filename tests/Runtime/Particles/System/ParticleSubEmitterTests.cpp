// The resolved sub-emitter lists and the longest lifetime along their chains.
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/System/ParticleSubEmitters.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "tests/Support/EngineClasses.h"

#include <gtest/gtest.h>

namespace
{
class ParticleSubEmitterTest : public ::testing::Test
{
protected:
    void SetUp() override { StartEngineObjectsForTest(); }
    void TearDown() override { StopEngineObjectsForTest(); }

    static ParticleSystem& NewSystem(InstanceID instanceID, float lifetime)
    {
        auto& made = *static_cast<ParticleSystem*>(
            Object::CreateByClassID(ParticleSystem::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault));
        made.Reset();
        made.GetModules().initial.startLifetime.scalar = lifetime;
        made.GetModules().sub->enabled = true;
        return made;
    }
};
} // namespace

TEST_F(ParticleSubEmitterTest, UnresolvableSlotsAreLeftOutOfTheLists)
{
    ParticleSystem& parent = NewSystem(70, 1.0f);
    ParticleSystem& spark = NewSystem(72, 1.0f);
    // ID 74 names a real object of another class, so the lookup has to check the type and not just
    // whether the object exists.
    auto* notASystem = static_cast<Orvix::GameObject*>(
        Object::CreateByClassID(Orvix::GameObject::kClassID, 74, kMemBaseObject, kCreateObjectDefault));
    notASystem->Reset();

    SubModule& sub = *parent.GetModules().sub;
    // The first birth slot cannot resolve, and the other three all name the same system.
    sub.subEmitterBirth.instanceID = 74;
    sub.subEmitterBirth1.instanceID = 72;
    sub.subEmitterDeath.instanceID = 72;
    sub.subEmitterDeath1.instanceID = 72;

    ParticleSystem* list[kParticleSubEmittersPerKind] = {};
    // Only the second birth slot resolves: it becomes index 0.
    ASSERT_EQ(1, GetSubEmitterList(sub, kParticleSubEmitterBirth, list));
    EXPECT_EQ(&spark, list[0]);
    EXPECT_EQ(0, CountSubEmittersOfKind(sub, kParticleSubEmitterCollision));
    // Both death slots name system 72 and both count: duplicates are kept.
    EXPECT_EQ(2, CountSubEmittersOfKind(sub, kParticleSubEmitterDeath));
    // A kind with no slots yields 0.
    EXPECT_EQ(0, CountSubEmittersOfKind(sub, 3));

    ParticleSystem* all[kParticleSubEmitterSlots] = {};
    // One birth entry and two death entries make 3.
    EXPECT_EQ(3, GetAllSubEmitters(sub, all));
}

TEST_F(ParticleSubEmitterTest, LongestChainLifetimeStopsAtACycle)
{
    ParticleSystem& a = NewSystem(80, 1.0f);
    ParticleSystem& b = NewSystem(82, 2.0f);
    ParticleSystem& c = NewSystem(84, 3.0f);
    // Without sub-emitters the result is 0; the 0.5 passed in is not returned.
    EXPECT_EQ(0.0f, GetMaxSubEmitterLifetime(a, 0.5f));

    // a -> b -> c -> a, and a names itself too.
    a.GetModules().sub->subEmitterBirth.instanceID = 82;
    a.GetModules().sub->subEmitterDeath.instanceID = 80;
    b.GetModules().sub->subEmitterDeath.instanceID = 84;
    c.GetModules().sub->subEmitterCollision.instanceID = 80;
    // The sum is the 0.5 passed in plus b (2) and c (3). The lifetime of the starting system is
    // left out, so neither its slot naming itself nor the way back from c adds anything. Without
    // the stop at a system already on the chain, the walk would not end.
    EXPECT_FLOAT_EQ(5.5f, GetMaxSubEmitterLifetime(a, 0.5f));
    // From c: a (1) then b (2), c closes the cycle.
    EXPECT_FLOAT_EQ(3.0f, GetMaxSubEmitterLifetime(c, 0.0f));
}
