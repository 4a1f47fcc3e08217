/*
 * Drives the input manager frame by frame and checks how each kind of axis turns keys, buttons,
 * joystick positions and mouse movement into a value. A test sets the devices' state, calls
 * ProcessInput with a frame time, then reads the axis by name or through its fields. Because the
 * axes keep their value between frames, table cases reset the input state first or overwrite all
 * they depend on. The last tests cover the frame time taken from the time manager and the name
 * hash used for look-up.
 */
#include "Runtime/Services/Input/InputAxis.h"

#include "InputTestSupport.h"

#include <cmath>
#include <initializer_list>
#include <vector>

namespace
{
// Seconds per frame. The keyboard axis moves by 3 per second in these tests, so one frame changes
// it by 0.3.
constexpr float kDt = 0.1f;
} // namespace

TEST_F(InputTest, KeyAxisIntegratesSensitivityGravityAndSnap)
{
    struct Case
    {
        const char* what;
        float start;
        std::vector<const char*> held;
        int frames;
        bool snap;
        float value;
        float raw;
    };
    const Case cases[] = {
        {"right held 0.1 s", 0.0f, {"right"}, 1, true, 0.3f, 1.0f},
        {"alternative key held 0.4 s stops at 1", 0.0f, {"d"}, 4, true, 1.0f, 1.0f},
        {"released from 0.3 falls to 0 in one frame", 0.3f, {}, 1, true, 0.0f, 0.0f},
        {"released from 0.5 falls by 0.3", 0.5f, {}, 1, true, 0.2f, 0.0f},
        {"released from -0.5 rises by 0.3", -0.5f, {}, 1, true, -0.2f, 0.0f},
        {"left against 0.6 snaps to 0", 0.6f, {"left"}, 1, true, 0.0f, -1.0f},
        {"left against 0.6 snaps, then moves", 0.6f, {"left", "a"}, 2, true, -0.3f, -1.0f},
        {"right against -0.6 snaps to 0", -0.6f, {"right"}, 1, true, 0.0f, 1.0f},
        {"both directions keep the value", 0.4f, {"left", "right"}, 3, true, 0.4f, 0.0f},
        {"without snap the other side adds gravity", 0.9f, {"left"}, 1, false, 0.3f, -1.0f},
        {"without snap, from -0.9", -0.9f, {"d"}, 1, false, -0.3f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Reset first, then set the start value and keys, so that keys held in the previous case
        // do not leak into this one.
        m_Input->ResetInputState();
        InputAxis& axis = Axis(kHorizontalKeys);
        axis.m_Snap = c.snap;
        axis.m_Value = c.start;
        for (const char* key : c.held)
            Press(key);
        // In the case "snaps, then moves", frame one takes 0.6 to 0 and frame two to -0.3: two
        // keys for the same side count once. Without snap, 0.9 loses 0.3 to gravity and 0.3 to the
        // key, which gives 0.3.
        for (int frame = 0; frame < c.frames; ++frame)
            m_Input->ProcessInput(kDt);
        EXPECT_NEAR(c.value, m_Input->GetAxis("Horizontal"), 1e-5);
        EXPECT_EQ(c.raw, m_Input->GetAxisRaw("Horizontal"));
    }
}

TEST_F(InputTest, ButtonAxisReachesOneInOneFrameAndFallsBackInOne)
{
    Press("mouse 0");
    // Going from 0 to 1 in 16 ms takes a sensitivity of at least 62.5 per second.
    m_Input->ProcessInput(0.016f);
    EXPECT_EQ(1.0f, m_Input->GetAxis("Fire1"));
    // Ends the frame of the press, so that the release falls into a frame of its own.
    m_Input->ClearPerFrameState();
    Release("mouse 0");
    m_Input->ClearPerFrameState();
    m_Input->ProcessInput(0.016f);
    EXPECT_EQ(0.0f, m_Input->GetAxis("Fire1"));
}

TEST_F(InputTest, JoystickAxisScalesOutOfTheDeadZoneAndClamps)
{
    struct Case
    {
        int axisIndex;
        int joystickAxis;
        float joystick;
        float value;
    };
    // The expected values follow from a dead zone of 0.19 with the rest stretched to the full
    // range: (0.595 - 0.19) / (1 - 0.19) = 0.5. Input beyond 1 is clamped.
    const Case cases[] = {
        {kHorizontalJoystick, 0, 0.1f, 0.0f},
        {kHorizontalJoystick, 0, -0.18f, 0.0f},
        {kHorizontalJoystick, 0, 0.19f, 0.0f},
        {kHorizontalJoystick, 0, 0.595f, 0.5f},
        {kHorizontalJoystick, 0, -0.595f, -0.5f},
        {kHorizontalJoystick, 0, 1.5f, 1.0f},
        {kHorizontalJoystick, 0, -1.5f, -1.0f},
        {kHorizontalJoystick, 0, 1.0f, 1.0f},
        // The default joystick "Vertical" is inverted.
        {kVerticalJoystick, 1, 0.595f, -0.5f},
        {kVerticalJoystick, 1, -1.5f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.axisIndex << " " << c.joystick);
        m_Input->ResetInputState();
        // Joystick 2; axes with joyNum 0 read the merged row.
        m_Input->SetJoystickAxis(2, c.joystickAxis, c.joystick);
        m_Input->ProcessInput(kDt);
        EXPECT_NEAR(c.value, Axis(c.axisIndex).m_Value, 1e-5);
        const float sign = Axis(c.axisIndex).m_Invert ? -1.0f : 1.0f;
        // The raw value keeps the sign change of an inverted axis but neither the dead zone nor
        // the clamp: 1.5 stays 1.5.
        EXPECT_EQ(sign * c.joystick, Axis(c.axisIndex).m_RawValue);
        // Raw reads of a joystick axis give its value.
        EXPECT_EQ(Axis(c.axisIndex).m_Value, m_Input->GetAxisRaw(Axis(c.axisIndex).GetName()));
    }
}

TEST_F(InputTest, JoystickAxisReadsItsOwnRowAndSurvivesADeadZoneOfOne)
{
    InputAxis& axis = Axis(kHorizontalJoystick);
    axis.m_JoyNum = 3;
    m_Input->SetJoystickAxis(2, 0, 0.9f);
    m_Input->ProcessInput(kDt);
    EXPECT_EQ(0.0f, axis.m_Value);
    m_Input->SetJoystickAxis(3, 0, -1.0f);
    axis.m_Dead = 1.0f; // nothing left to rescale: full deflection reads as -1
    m_Input->ProcessInput(kDt);
    // The rescaling divides by 1 minus the dead zone, which is 0 here, so this input needs a
    // result that does not come from that division.
    EXPECT_EQ(-1.0f, axis.m_Value);
}

TEST_F(InputTest, MouseAxisReadsItsMovementSourceScaledBySensitivity)
{
    // Sources outside the four known ones, such as 7 and -1, read the vertical scroll: 4 * 0.1 =
    // 0.4.
    struct Case
    {
        int source;
        float value;
    };
    // Deltas: mouse (5, -2), scroll (3, 4); sensitivity 0.1.
    const Case cases[] = {{kMouseAxisX, 0.5f},
                          {kMouseAxisY, -0.2f},
                          {kMouseAxisScrollY, 0.4f},
                          {kMouseAxisScrollX, 0.3f},
                          {7, 0.4f},
                          {-1, 0.4f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        Axis(kMouseX).m_Axis = c.source;
        m_Input->SetMouseDelta(Vector2f(5.0f, -2.0f));
        m_Input->SetMouseScrollDelta(Vector2f(3.0f, 4.0f));
        m_Input->ProcessInput(kDt);
        EXPECT_NEAR(c.value, Axis(kMouseX).m_Value, 1e-6);
    }
    // Movement is per frame: cleared at the frame's end, it reads 0.
    m_Input->ClearPerFrameState();
    m_Input->ProcessInput(kDt);
    EXPECT_EQ(0.0f, m_Input->GetAxis("Mouse X"));
    // A second axis is read to show that the scroll movement was cleared along with the mouse
    // movement.
    EXPECT_EQ(0.0f, m_Input->GetAxis("Mouse ScrollWheel"));
}

TEST_F(InputTest, AxisOfUnknownTypeIsLeftAlone)
{
    InputAxis& axis = Axis(kHorizontalKeys);
    // A key axis would have moved from 0.25 to 0.55 with "right" held; an unknown type must not
    // change at all.
    axis.m_Type = 3;
    axis.m_Value = 0.25f;
    Press("right");
    m_Input->ProcessInput(kDt);
    EXPECT_EQ(0.25f, axis.m_Value);
}

TEST_F(InputTest, ProcessInputUsesTheTimeManagersDeltaTime)
{
    m_Time->SetCaptureFramerate(10); // every frame 0.1 s
    m_Time->Update();
    Press("right");
    m_Input->ProcessInput();
    EXPECT_NEAR(0.3f, m_Input->GetAxis("Horizontal"), 1e-6);

    SetGlobalManager(kManagerTimeManager, nullptr);
    // Capturing starts after the first ProcessInput, so the one message counted comes from the
    // call without a time manager, which also leaves the value as it was.
    LogCapture log;
    m_Input->ProcessInput();
    EXPECT_EQ(1, log.Count("InputManager::ProcessInput: there is no time manager"));
    EXPECT_NEAR(0.3f, m_Input->GetAxis("Horizontal"), 1e-6);
}

TEST(InputAxisName, SetNameKeepsTheHashInStep)
{
    InputAxis axis;
    EXPECT_TRUE(axis.HasName("", HashAxisName("")));
    axis.SetName("Jump");
    EXPECT_TRUE(axis.HasName("Jump", HashAxisName("Jump")));
    // Writing the field directly leaves the hash of "Jump" in place, so the look-up fails although
    // the text matches, until UpdateNameHash is called.
    axis.m_Name = "Fire1";
    EXPECT_FALSE(axis.HasName("Fire1", HashAxisName("Fire1")));
    axis.UpdateNameHash();
    EXPECT_TRUE(axis.HasName("Fire1", HashAxisName("Fire1")));
}
