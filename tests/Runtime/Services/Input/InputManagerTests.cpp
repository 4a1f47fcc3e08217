/*
 * Drives an InputManager with reported key, mouse and joystick state and checks what its queries
 * answer. Reports come first, ProcessInput turns them into axis values, and ClearPerFrameState
 * ends the frame by dropping what lasts one frame only. Button queries look up axes by name and
 * read the keys bound to them, so many tests lean on the default axes the manager starts with.
 * Where only the choice between axes matters, m_Value and m_RawValue are written directly and
 * ProcessInput is left out.
 */
#include "Runtime/Services/Input/InputManager.h"

#include "InputTestSupport.h"

#include <string>
#include <utility>
#include <vector>

TEST_F(InputTest, DefaultAxesAreTheEighteenConfiguredInOrder)
{
    struct Row
    {
        const char* name;
        int type, positive, negative, altPositive, altNegative;
        float gravity, dead, sensitivity;
        bool snap;
        int axis;
        bool invert;
    };
    // Keys as codes: right 275, left 276, d 100, a 97, up 273, down 274,
    // w 119, s 115, left ctrl 306, left alt 308, left shift 304, mouse 323+,
    // space 32, joystick button 330+, return 13, enter 271, escape 27.
    const Row rows[] = {
        {"Horizontal", 0, 275, 276, 100, 97, 3, 0.001f, 3, true, 0, false},
        {"Vertical", 0, 273, 274, 119, 115, 3, 0.001f, 3, true, 0, false},
        {"Fire1", 0, 306, 0, 323, 0, 1000, 0.001f, 1000, false, 0, false},
        {"Fire2", 0, 308, 0, 324, 0, 1000, 0.001f, 1000, false, 0, false},
        {"Fire3", 0, 304, 0, 325, 0, 1000, 0.001f, 1000, false, 0, false},
        {"Jump", 0, 32, 0, 0, 0, 1000, 0.001f, 1000, false, 0, false},
        {"Mouse X", 1, 0, 0, 0, 0, 0, 0, 0.1f, false, 0, false},
        {"Mouse Y", 1, 0, 0, 0, 0, 0, 0, 0.1f, false, 1, false},
        {"Mouse ScrollWheel", 1, 0, 0, 0, 0, 0, 0, 0.1f, false, 2, false},
        {"Horizontal", 2, 0, 0, 0, 0, 0, 0.19f, 1, false, 0, false},
        {"Vertical", 2, 0, 0, 0, 0, 0, 0.19f, 1, false, 1, true},
        {"Fire1", 0, 330, 0, 0, 0, 1000, 0.001f, 1000, false, 0, false},
        {"Fire2", 0, 331, 0, 0, 0, 1000, 0.001f, 1000, false, 0, false},
        {"Fire3", 0, 332, 0, 0, 0, 1000, 0.001f, 1000, false, 0, false},
        {"Jump", 0, 333, 0, 0, 0, 1000, 0.001f, 1000, false, 0, false},
        {"Submit", 0, 13, 0, 330, 0, 1000, 0.001f, 1000, false, 0, false},
        {"Submit", 0, 271, 0, 32, 0, 1000, 0.001f, 1000, false, 0, false},
        {"Cancel", 0, 27, 0, 331, 0, 1000, 0.001f, 1000, false, 0, false},
    };
    // Reset rebuilds them after any change.
    InputAxis extra;
    extra.SetName("Extra");
    m_Input->GetAxes().push_back(extra);
    Axis(0).m_Gravity = 7.0f;
    m_Input->Reset();

    // A Reset that only appended would leave more than 18 axes, and a shorter list would make the
    // loop below index past its end.
    ASSERT_EQ(18u, m_Input->GetAxes().size());
    for (std::size_t i = 0; i < 18; ++i)
    {
        SCOPED_TRACE(i);
        const Row& row = rows[i];
        const InputAxis& axis = Axis(static_cast<int>(i));
        EXPECT_EQ(row.name, axis.GetName());
        EXPECT_EQ(HashAxisName(row.name), axis.GetNameHash());
        EXPECT_EQ(row.type, axis.m_Type);
        EXPECT_EQ(row.positive, axis.m_PositiveKey);
        EXPECT_EQ(row.negative, axis.m_NegativeKey);
        EXPECT_EQ(row.altPositive, axis.m_AltPositiveKey);
        EXPECT_EQ(row.altNegative, axis.m_AltNegativeKey);
        EXPECT_EQ(row.gravity, axis.m_Gravity);
        EXPECT_EQ(row.dead, axis.m_Dead);
        EXPECT_EQ(row.sensitivity, axis.m_Sensitivity);
        EXPECT_EQ(row.snap, axis.m_Snap);
        EXPECT_EQ(row.axis, axis.m_Axis);
        EXPECT_EQ(row.invert, axis.m_Invert);
        EXPECT_EQ(0, axis.m_JoyNum);
        EXPECT_TRUE(axis.m_DescriptiveName.empty() && axis.m_DescriptiveNegativeName.empty());
        EXPECT_EQ(0.0f, axis.m_Value);
    }
    EXPECT_EQ(m_Input, GetInputManager());
    EXPECT_STREQ("InputManager", m_Input->GetName());
}

TEST_F(InputTest, AddVersion2AxesAppendsSubmitSubmitCancelAfterExistingAxes)
{
    // Starts from two unrelated axes, so indices 0 and 1 show that existing entries are kept and 2
    // to 4 show the added ones. Key 27 at index 4 is escape, as in the default "Cancel".
    m_Input->GetAxes().clear();
    for (const char* name : {"A", "B"})
    {
        InputAxis axis;
        axis.SetName(name);
        m_Input->GetAxes().push_back(axis);
    }
    m_Input->AddVersion2Axes();
    ASSERT_EQ(5u, m_Input->GetAxes().size());
    const char* names[] = {"A", "B", "Submit", "Submit", "Cancel"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(names[i], Axis(i).GetName());
    EXPECT_EQ(27, Axis(4).m_PositiveKey);
}

// Bits set by a report add up until the end of the frame. For {true, false} the press sets held
// and pressed, the release adds released, and held still reads true, so a tap shorter than a frame
// is not lost. A release with no press before it sets nothing.
TEST_F(InputTest, KeyReportsSetHeldPressedAndReleasedBits)
{
    const int space = Key("space");
    struct Case
    {
        const char* what;
        std::vector<bool> reports; // down / up, in order
        bool held, down, up;
    };
    const Case cases[] = {
        {"pressed", {true}, true, true, false},
        {"pressed and released between frames", {true, false}, true, true, true},
        {"pressed twice", {true, true}, true, true, false},
        {"released without being held", {false}, false, false, false},
        {"released, pressed again", {true, false, true}, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts each case with no bits set, or a key left held by the case before would turn a
        // lone release into a real one.
        m_Input->ResetInputState();
        for (bool down : c.reports)
            m_Input->SetKeyState(space, down);
        EXPECT_EQ(c.held, m_Input->GetKey(space));
        EXPECT_EQ(c.down, m_Input->GetKeyDown(space));
        EXPECT_EQ(c.up, m_Input->GetKeyUp(space));
        // The default "Jump" axis has space (32) as its positive key, so the button query must
        // agree with the key query.
        EXPECT_EQ(c.held, m_Input->GetButton("Jump"));
        EXPECT_EQ(c.down, m_Input->IsAnyKeyDown());
    }

    // A key already held gets no new pressed bit in the next frame.
    m_Input->ResetInputState();
    m_Input->SetKeyState(space, true);
    // Drops the pressed bit and keeps the held one, so a pressed bit seen later could come only
    // from the second report.
    m_Input->ClearPerFrameState();
    m_Input->SetKeyState(space, true);
    EXPECT_TRUE(m_Input->GetKey(space));
    EXPECT_FALSE(m_Input->GetKeyDown(space));
}

TEST_F(InputTest, KeyCodesOutsideTheTableAreReportedOrReadAsUp)
{
    LogCapture log;
    // Valid codes are 0 to 569, so 570 is the first one past the end. Each of the three bad
    // reports logs a message and changes no key, whether it is a press or a release.
    m_Input->SetKeyState(570, true);
    m_Input->SetKeyState(-1, true);
    m_Input->SetKeyState(575, false);
    EXPECT_EQ(3, log.Count("InputManager::SetKeyState: key code"));
    EXPECT_FALSE(m_Input->IsAnyKeyDown());
    for (const int code : {-1, 570, 575, 1 << 20})
        EXPECT_FALSE(m_Input->GetKey(code) || m_Input->GetKeyDown(code) || m_Input->GetKeyUp(code));
    // The last key code is a real one.
    m_Input->SetKeyState(569, true);
    EXPECT_TRUE(m_Input->GetKeyDown(569));
}

TEST_F(InputTest, ButtonDownIsTrueInThePressFrameOnlyAndButtonWhileHeld)
{
    // Mouse 0 is code 323, the alternative positive key of the "Fire1" axis at index 2, so this
    // also covers alternative keys.
    Press("mouse 0");
    EXPECT_TRUE(m_Input->GetButtonDown("Fire1"));
    EXPECT_TRUE(m_Input->GetButton("Fire1"));
    EXPECT_FALSE(m_Input->GetButtonUp("Fire1"));
    m_Input->ClearPerFrameState();

    EXPECT_FALSE(m_Input->GetButtonDown("Fire1"));
    EXPECT_TRUE(m_Input->GetButton("Fire1"));
    Release("mouse 0");
    EXPECT_TRUE(m_Input->GetButtonUp("Fire1"));
    // The release comes in a later frame than the press, so held drops at once, unlike a press and
    // release within one frame.
    EXPECT_FALSE(m_Input->GetButton("Fire1"));
    m_Input->ClearPerFrameState();
    EXPECT_FALSE(m_Input->GetButtonUp("Fire1"));

    // Names match exactly.
    Press("left ctrl");
    // "Fire1" is held through left ctrl here, so these calls would answer true if the match
    // ignored case or accepted a prefix.
    EXPECT_FALSE(m_Input->GetButton("fire1"));
    EXPECT_FALSE(m_Input->GetButton("Fire"));
    EXPECT_FALSE(m_Input->GetButton("Unknown"));
    EXPECT_EQ(0.0f, m_Input->GetAxis("Unknown"));
    EXPECT_EQ(0.0f, m_Input->GetAxisRaw("Unknown"));
}

TEST_F(InputTest, ButtonDownAndUpIgnoreMouseAndJoystickAxesButButtonDoesNot)
{
    // Key fields of a joystick axis and of a mouse axis.
    Axis(kHorizontalJoystick).m_PositiveKey = Key("x");
    Axis(kMouseY).m_NegativeKey = Key("y");
    for (const char* key : {"x", "y"})
    {
        SCOPED_TRACE(key);
        const char* name = key[0] == 'x' ? "Horizontal" : "Mouse Y";
        m_Input->ResetInputState();
        Press(key);
        EXPECT_TRUE(m_Input->GetButton(name));
        EXPECT_FALSE(m_Input->GetButtonDown(name));
        Release(key);
        // The key itself does have a released bit at this point; the answer is false because of
        // the axis type.
        EXPECT_FALSE(m_Input->GetButtonUp(name));
    }
}

TEST_F(InputTest, AxisQueryAnswersTheLargestMagnitudeAndTheFirstOnATie)
{
    struct Case
    {
        float keyValue, joystickValue, answer;
    };
    const Case cases[] = {
        {-0.3f, 0.6f, 0.6f},  {-0.5f, 0.5f, -0.5f}, {0.5f, -0.5f, 0.5f},
        {-0.7f, 0.2f, -0.7f}, {0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        // Two axes share the name. With -0.3 and 0.6 the larger magnitude gives 0.6. With -0.5 and
        // 0.5 neither is larger, so the key axis at index 0 wins over the joystick axis at 9 and
        // the answer is -0.5.
        Axis(kHorizontalKeys).m_Value = c.keyValue;
        Axis(kHorizontalJoystick).m_Value = c.joystickValue;
        EXPECT_EQ(c.answer, m_Input->GetAxis("Horizontal"));
    }
    // Raw: the raw value of key axes, the value of the others.
    Axis(kHorizontalKeys).m_RawValue = -1.0f;
    Axis(kHorizontalJoystick).m_RawValue = 0.0f;
    Axis(kHorizontalJoystick).m_Value = 0.6f;
    // Magnitude decides here too: 1 beats 0.6. Once the key axis is at 0, the answer 0.6 shows
    // that the joystick axis's raw value of 0 is not used.
    EXPECT_EQ(-1.0f, m_Input->GetAxisRaw("Horizontal"));
    Axis(kHorizontalKeys).m_RawValue = 0.0f;
    EXPECT_EQ(0.6f, m_Input->GetAxisRaw("Horizontal"));
}

TEST_F(InputTest, JoystickRowsMergeIntoRowZeroByLargestMagnitude)
{
    // Row 0 holds the merge of the rows above it. On axis 0, -0.8 beats 0.5 and keeps its sign.
    m_Input->SetJoystickAxis(3, 0, -0.8f);
    m_Input->SetJoystickAxis(1, 0, 0.5f);
    m_Input->SetJoystickAxis(1, 19, 0.25f);
    m_Input->SetJoystickAxis(2, 19, -0.25f); // a tie: the lower row wins
    m_Input->SetJoystickAxis(0, 5, 0.9f);    // row 0 is rebuilt every frame
    // The merge runs in this call. No row from 1 up has a value on axis 5, so the 0.9 written to
    // row 0 is replaced by 0.
    m_Input->ProcessInput(0.1f);
    EXPECT_EQ(-0.8f, m_Input->GetJoystickAxis(0, 0));
    EXPECT_EQ(0.25f, m_Input->GetJoystickAxis(0, 19));
    EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(0, 5));
    EXPECT_EQ(0.5f, m_Input->GetJoystickAxis(1, 0));

    // Outside the 12 x 20 table: writes ignored, reads 0.
    for (const auto& [row, axis] : {std::pair{12, 0}, {0, 20}, {-1, 0}, {0, -1}})
    {
        // Rows run from 0 to 11 and axes from 0 to 19, so each pair is one step outside on one
        // side.
        m_Input->SetJoystickAxis(row, axis, 1.0f);
        EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(row, axis));
    }
}

TEST_F(InputTest, EndOfFrameClearsPerFrameStateAndKeepsHeldKeys)
{
    Press("a");
    Press("b");
    Release("b");
    // Deltas belong to one frame and go back to zero at its end; the position is a lasting state
    // and stays at (5, 6).
    m_Input->SetMouseDelta(Vector2f(1, 2));
    m_Input->SetMouseScrollDelta(Vector2f(3, 4));
    m_Input->SetMousePosition(Vector2f(5, 6));
    m_Input->ClearPerFrameState();
    EXPECT_TRUE(m_Input->GetKey(Key("a")));
    // b was pressed and released in this frame, so it read as held until the clear.
    EXPECT_FALSE(m_Input->GetKey(Key("b")));
    EXPECT_FALSE(m_Input->GetKeyDown(Key("a")) || m_Input->GetKeyUp(Key("b")));
    EXPECT_FALSE(m_Input->IsAnyKeyDown());
    EXPECT_EQ(Vector2f(), m_Input->GetMouseDelta());
    EXPECT_EQ(Vector2f(), m_Input->GetMouseScrollDelta());
    EXPECT_EQ(Vector2f(5, 6), m_Input->GetMousePosition());
    EXPECT_TRUE(m_Input->GetInputString().empty());
}

TEST_F(InputTest, TextFieldStartingDuringTheFrameDropsHeldKeysWithoutReleasedBits)
{
    // The player loop's end of frame, given the flag it saw before Update.
    const auto endFrame = [this](bool textFieldBeforeUpdate)
    {
        m_Input->ClearPerFrameState();
        // False before and true now means that a text field started within this frame. Only that
        // change resets the input; a field that was already active does not.
        if (!textFieldBeforeUpdate && m_Input->GetTextFieldInput())
            m_Input->ResetInputState();
    };
    Press("right");
    m_Input->SetJoystickAxis(1, 0, 0.7f);
    m_Input->SetMousePosition(Vector2f(10, 20));
    m_Input->ProcessInput(0.1f);
    ASSERT_NE(0.0f, m_Input->GetAxis("Horizontal"));

    // Has to be taken before the flag is set: a snapshot of true would make endFrame skip the
    // reset.
    const bool snapshot = m_Input->GetTextFieldInput();
    m_Input->SetTextFieldInput(true); // a text field starts in Update
    endFrame(snapshot);

    EXPECT_FALSE(m_Input->GetKey(Key("right")));
    // The reset wipes the bits instead of reporting a release, so nothing reacts to a key that was
    // never let go.
    EXPECT_FALSE(m_Input->GetKeyUp(Key("right")));
    EXPECT_EQ(0.0f, m_Input->GetAxis("Horizontal"));
    EXPECT_EQ(0.0f, m_Input->GetAxisRaw("Horizontal"));
    EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(1, 0));
    // The reset clears keys, axis values and joystick rows but leaves the mouse position alone.
    EXPECT_EQ(Vector2f(10, 20), m_Input->GetMousePosition());

    // Keys pressed while the field stays active are kept.
    Press("left");
    // Passes the current flag, which is true, so only the per-frame state is cleared.
    endFrame(m_Input->GetTextFieldInput());
    EXPECT_TRUE(m_Input->GetKey(Key("left")));
}

TEST_F(InputTest, ConsistencyCheckClearsInputStateOfLoadedData)
{
    Press("w");
    // Set by hand because ProcessInput has not run; index 1 is the "Vertical" key axis, which has
    // w (119) as its alternative positive key.
    Axis(1).m_Value = 0.5f;
    m_Input->CheckConsistency();
    EXPECT_FALSE(m_Input->GetKey(Key("w")));
    EXPECT_EQ(0.0f, Axis(1).m_Value);
}
