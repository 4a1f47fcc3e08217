// The impact detonator's threshold, one blast per arming and the re-arm by
// the restorer's message, through collision records built here and handed to
// its message; and the blast's failure cases before any physics query.
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/Effects/BlastBehaviours.h"
#include "Scripts/Game/Utility/Effects/ParticleEffects.h"
#include "Scripts/Game/Utility/Routes/TransformRestorer.h"
#include "Scripts/OrvixEngine/Collision.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Utility/Effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace KelvandorTests
{
// Counts the detonation messages its object receives.
struct DetonationProbe : OrvixEngine::MonoBehaviour
{
    // Ctor leaves this unset, yet the tests read it as zero before any message arrives, so they
    // rely on new script objects being zeroed.
    std::int32_t detonations;

    void Ctor() {}
    void Detonated() { ++detonations; }
};

namespace
{
// Registers the probe with the script runtime. Detonated has to be listed here as well as
// declared, so that the message can find it by name.
ORVIX_SCRIPT_CLASS(DetonationProbe, Kelvandor::kGameImage, "KelvandorEffectsTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(detonations);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Detonated);
}

using Kelvandor::ImpactDetonator;
using Kelvandor::TransformRestorer;
using OrvixEngine::GameObject;
using OrvixEngine::Vector3;

// Builds a collision whose contacts all lie at (1, 0.5, 2) and share one normal. With zero
// contacts the array is empty, not null.
OrvixEngine::Collision* Impact(Vector3 relativeVelocity, Vector3 normal, int contacts = 1)
{
    auto* collision = ScriptNew<OrvixEngine::Collision>();
    collision->m_RelativeVelocity = relativeVelocity;
    collision->m_Contacts = ScriptArrayNew<OrvixEngine::ContactPoint>(contacts);
    for (int i = 0; i < contacts; ++i)
        collision->m_Contacts->At(i) = OrvixEngine::ContactPoint{{1, 0.5f, 2}, normal, 0, 0};
    return collision;
}

// Counts live blasts through their transforms, one for each object. An instantiated copy of
// "Blast" is named "Blast(Clone)", so the template itself is not counted.
int Blasts()
{
    int count = 0;
    ScriptArray<OrvixEngine::Object*>* all =
        OrvixEngine::Object::FindObjectsOfType(ScriptTypeObjectOf<OrvixEngine::Transform>());
    for (std::int32_t i = 0; i < all->Length(); ++i)
        count += ScriptStringToUTF8(all->At(i)->get_name()) == "Blast(Clone)" ? 1 : 0;
    return count;
}

class ImpactDetonatorTest : public EffectsTest
{
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        m_Blast = Object("Blast");
        // The template stands far from the contact point, so a blast that kept the template's
        // position would be noticed.
        m_Blast->get_transform()->set_position(Vector3{50, 0, 0});
        m_Crate = Object("Crate");
        // The restorer is added before the detonator, and nothing here fills the detonator's own
        // restorer field. The detonator must find it on the crate by itself, before any frame has
        // run.
        m_Restorer = Add<TransformRestorer>(m_Crate);
        m_Detonator = Add<ImpactDetonator>(m_Crate);
        m_Detonator->blastPrefab = m_Blast->get_transform();
        m_Detonator->restoreDelay = 1.0f;
        m_Probe = Add<DetonationProbe>(m_Crate);
    }
    // Delivers the collision straight to the crate's components without physics. The send
    // completes before it returns, so tests read the outcome on the next line with no frame in
    // between.
    void Hit(Vector3 relativeVelocity, Vector3 normal = {0, 1, 0}, int contacts = 1)
    {
        m_Crate->SendMessage(ORVIX_STR("OnCollisionEnter"),
                             Impact(relativeVelocity, normal, contacts),
                             OrvixEngine::SendMessageOptions::RequireReceiver);
    }

    GameObject* m_Blast = nullptr;
    GameObject* m_Crate = nullptr;
    TransformRestorer* m_Restorer = nullptr;
    ImpactDetonator* m_Detonator = nullptr;
    DetonationProbe* m_Probe = nullptr;
};

TEST_F(ImpactDetonatorTest, OnlyAnImpactAboveTheThresholdAlongTheNormalDetonates)
{
    struct Case
    {
        Vector3 velocity;
        int contacts;
        bool enabled;
        bool detonates;
    };
    // The cases share one detonator and never re-arm it, so the detonating case has to come last.
    // What counts is the speed along the normal, which must exceed 10: {30, -9, 0} is over 31 in
    // length but only 9 along the normal, while {3, -10.5, 0} gives 10.5.
    const Case cases[] = {
        {{0, -10, 0}, 1, true, false},  // exactly at the threshold
        {{30, -9, 0}, 1, true, false},  // fast, but not along the normal
        {{0, -12, 0}, 0, true, false},  // no contacts
        {{0, -12, 0}, 1, false, false}, // disabled
        {{3, -10.5f, 0}, 1, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.velocity.y);
        m_Detonator->set_enabled(c.enabled);
        Hit(c.velocity, {0, 1, 0}, c.contacts);
        EXPECT_EQ(c.detonates, m_Detonator->detonated);
        EXPECT_EQ(c.detonates ? 1 : 0, Blasts());
        EXPECT_EQ(c.detonates ? 1 : 0, m_Probe->detonations);
    }
}

TEST_F(ImpactDetonatorTest, ABlastAtTheContactFacingItsNormalThenNothingUntilTheRestoreRearms)
{
    // The velocity runs against the normal, so their dot product is -20; its size, 20, is what
    // passes the threshold.
    Hit({0, 0, 20}, {0, 0, -1});
    ASSERT_EQ(1, Blasts());
    GameObject* blast = OrvixEngine::GameObject::Find(ORVIX_STR("Blast(Clone)"));
    Keep(blast);
    const Vector3 at = blast->get_transform()->get_position();
    EXPECT_FLOAT_EQ(1.0f, at.x);
    EXPECT_FLOAT_EQ(0.5f, at.y);
    EXPECT_FLOAT_EQ(2.0f, at.z);
    // The blast's forward axis must match the contact normal (0, 0, -1).
    EXPECT_NEAR(-1.0f, blast->get_transform()->get_forward().z, 1e-5f);

    Hit({0, -40, 0});
    EXPECT_EQ(1, Blasts()) << "spent until re-armed";
    // The crate is moved away so that its return to the start pose can be seen. The run of 1.1
    // seconds goes just past the restore delay of 1 second set in SetUp.
    m_Crate->get_transform()->set_position(Vector3{9, 9, 9});
    RunSeconds(1.1);
    EXPECT_FALSE(m_Detonator->detonated) << "the restorer's message re-arms";
    EXPECT_FLOAT_EQ(0.0f, m_Crate->get_transform()->get_position().y) << "the start pose";
    Hit({0, -40, 0});
    // The first blast still exists, so the second brings both the blast count and the message
    // count to two.
    EXPECT_EQ(2, Blasts());
    EXPECT_EQ(2, m_Probe->detonations);
}

TEST_F(ImpactDetonatorTest, WithoutARestorerTheBlastAndMessageComeBeforeTheLoggedError)
{
    LogLines log;
    // With the restorer cleared, the failure comes only when the detonator reaches for it. The
    // blast, the message and the detonated flag are already done by then, and the exception undoes
    // none of them.
    m_Detonator->restorer = nullptr;
    Hit({0, -40, 0});
    EXPECT_EQ(1, Blasts());
    EXPECT_EQ(1, m_Probe->detonations);
    EXPECT_EQ(1, log.Count("NullReferenceException"));
    EXPECT_TRUE(m_Detonator->detonated);
}

TEST_F(ImpactDetonatorTest, ABlastWithoutItsScalerOrFragmentsRaisesAtItsStart)
{
    LogLines log;
    GameObject* bare = Object("Bare blast");
    // No scaler is on this object, so the start fails on the missing component.
    Add<Kelvandor::BlastDebrisAndFlames>(bare);
    RunTestFrame();
    EXPECT_EQ(1, log.Count("NullReferenceException"));

    GameObject* empty = Object("Empty blast");
    Add<Kelvandor::ParticleEffectScaler>(empty);
    auto* debris = Add<Kelvandor::BlastDebrisAndFlames>(empty);
    // Here the scaler exists, so the start gets as far as choosing fragments. Two are wanted from
    // an empty array, and the single error shows that the first failed pick ends the start.
    debris->fragmentCount = 2;
    debris->fragmentPrefabs = ScriptArrayNew<OrvixEngine::Transform*>(0);
    RunTestFrame();
    EXPECT_EQ(1, log.Count("IndexOutOfRangeException"));
    EXPECT_TRUE(
        OrvixEngine::Object::op_Implicit(empty->GetComponent<Kelvandor::BlastDebrisAndFlames>()));
}
} // namespace
} // namespace KelvandorTests
