// The audio listener: what it hands the kit as listener 0, when it updates,
// and which listener the sources measure their distance against.
#include "tests/Runtime/Audio/AudioSceneSupport.h"

using namespace AudioTestSupport;

namespace
{
class AudioListenerTest : public AudioSceneTest
{
protected:
    // Reads the velocity back from the kit and not from the listener, so the tests see what was
    // really sent.
    Vector3f KitListenerVelocity()
    {
        AudioKit::Vector position;
        AudioKit::Vector velocity;
        AudioKit::Vector forward;
        AudioKit::Vector up;
        EXPECT_EQ(AudioKit::kResultOK, m_Manager->GetFMODSystem().get3DListenerAttributes(
                                           0, &position, &velocity, &forward, &up));
        return Vector3f(velocity.x, velocity.y, velocity.z);
    }
    Vector3f KitListenerPosition()
    {
        AudioKit::Vector position;
        EXPECT_EQ(AudioKit::kResultOK,
                  m_Manager->GetFMODSystem().get3DListenerAttributes(0, &position, nullptr, nullptr, nullptr));
        return Vector3f(position.x, position.y, position.z);
    }
};

TEST_F(AudioListenerTest, MovementInAFrameBecomesVelocityAndTheFirstUpdateHasNone)
{
    StartManager();
    TimeManager& time = MakeTime();
    // The velocities below rest on the frame time that these two updates settle at, which is why
    // it is asserted before anything moves.
    time.Update();
    time.Update();
    ASSERT_FLOAT_EQ(0.02f, time.GetDeltaTime());
    Orvix::GameObject& head = MakeGameObject("Head");
    head.GetTransform()->SetPosition(Vector3f(4.0f, 0.0f, 0.0f));
    AudioListener& listener = AddListener(head);
    EXPECT_EQ(Vector3f(4.0f, 0.0f, 0.0f), KitListenerPosition()) << "sent when it joins";
    // A listener that has just joined has no earlier position to measure from. Without this rule
    // its placement at 4 could read as a jump of 4 / 0.02 = 200 units per second.
    m_Manager->Update();
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), KitListenerVelocity()) << "first update after being enabled";
    EXPECT_EQ(2, listener.GetVelocityUpdateMode());

    head.GetTransform()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    m_Manager->Update();
    const Vector3f velocity = KitListenerVelocity();
    // One unit in 0.02 seconds is 50 units per second.
    EXPECT_FLOAT_EQ(50.0f, velocity.x);
    EXPECT_EQ(0.0f, velocity.y);
    EXPECT_EQ(Vector3f(5.0f, 0.0f, 0.0f), listener.GetLastPosition());
    // The listener has not moved since the last update, so handling it here would send a velocity
    // of 0. The 50 still in place shows it was skipped.
    m_Manager->FixedUpdate();
    EXPECT_FLOAT_EQ(50.0f, KitListenerVelocity().x) << "an every-frame listener skips the fixed step";
}

TEST_F(AudioListenerTest, UnderARigidBodyItUpdatesOnlyInTheFixedStepAndKeepsItsMode)
{
    StartManager();
    TimeManager& time = MakeTime();
    time.Update();
    time.Update();
    Orvix::GameObject& car = MakeGameObject("Car");
    AddRigidbody(car);
    Orvix::GameObject& seat = MakeGameObject("Seat");
    // The seat has no body of its own; the one on its parent is enough to put the listener in
    // fixed-step mode.
    seat.GetTransform()->SetParent(car.GetTransform());
    AudioListener& riding = AddListener(seat);
    Orvix::GameObject& street = MakeGameObject("Street");
    AudioListener& standing = AddListener(street);

    // Moved before the frame update, so that a position wrongly sent there would show up in the
    // last position.
    seat.GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 3.0f));
    m_Manager->Update();
    // Mode 1 updates in the fixed step, mode 2 in every frame. Both are decided by the time the
    // first update is over.
    EXPECT_EQ(1, riding.GetVelocityUpdateMode());
    EXPECT_EQ(2, standing.GetVelocityUpdateMode());
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), riding.GetLastPosition()) << "not sent in the frame update";
    m_Manager->FixedUpdate();
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 3.0f), riding.GetLastPosition());

    // A body added later does not change a decided mode.
    AddRigidbody(street);
    // The frame update still picks up this move, although the object now has a body.
    street.GetTransform()->SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    m_Manager->Update();
    EXPECT_EQ(2, standing.GetVelocityUpdateMode());
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.0f), standing.GetLastPosition());
}

TEST_F(AudioListenerTest, SourcesMeasureFromTheListenerEnabledLast)
{
    AudioClip& clip = StartWithBell();
    AudioSource& source = MakeSource(&clip);
    // With limits 0 and 100 the gain is 1 - distance / 100, so each listener gives its own figure:
    // 0.9 for the one at 10 and 0.5 for the one at 50.
    source.m_RolloffMode = AudioSource::kRolloffLinear;
    source.m_MinDistance = 0.0f;
    source.m_MaxDistance = 100.0f;
    EXPECT_FLOAT_EQ(1.0f, source.GetDistanceAttenuation()) << "no listener: distance 0";

    Orvix::GameObject& near = MakeGameObject("Near");
    near.GetTransform()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    AddListener(near);
    Orvix::GameObject& far = MakeGameObject("Far");
    far.GetTransform()->SetPosition(Vector3f(0.0f, 50.0f, 0.0f));
    AudioListener& last = AddListener(far);
    EXPECT_FLOAT_EQ(0.5f, source.GetDistanceAttenuation());

    source.Play();
    m_Manager->Update();
    // The curve returns its input unchanged, so the pan level read from the kit is the distance
    // ratio itself.
    const Keyframe blendKeys[] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)};
    source.GetSpatialBlendCurve().AssignKeys(blendKeys, 2);
    source.UpdateSpatialState();
    EXPECT_NEAR(0.5f, source.GetMainChannel()->GetParameterBuffer().panlevel, 1e-5f) << "blend at 50 / 100";

    // Disabling takes the listener out of the running without destroying it, and the gain goes
    // back to 1 - 10 / 100.
    last.SetEnabled(false);
    EXPECT_FLOAT_EQ(0.9f, source.GetDistanceAttenuation()) << "the earlier listener is current again";
}
} // namespace
