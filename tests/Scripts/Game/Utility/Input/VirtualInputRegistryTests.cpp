// The registry's button timing, backends, duplicate names and removal, with
// on-screen sticks as the controls that register names.
#include "Scripts/Game/Utility/Input/OnScreenControls.h"
#include "Scripts/Game/Utility/Input/VirtualInputRegistry.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Utility/Input/InputTestSupport.h"

#include <gtest/gtest.h>

namespace KelvandorTests
{
namespace
{
using Kelvandor::AxisChannel;
using Kelvandor::AxisUse;
using Kelvandor::DragStick;
using Kelvandor::InputSourceMode;
using Kelvandor::VirtualInputRegistry;
using Registry = VirtualInputRegistry;

// Exercises the registry through its static functions, so a name one test registers can still be
// there for the next. The tests therefore keep mostly to names of their own or remove them by name
// when done. Time moves on through Frame(), which is what turns a press or release into a visible
// edge.
class VirtualInputRegistryTest : public VirtualInputTest
{
protected:
    // A stick writing only `name` (as its horizontal axis), enabled once its
    // name is set.
    DragStick* Stick(const char* name)
    {
        // The owner starts inactive because enabling the stick is what registers its axis. If it
        // were active from the start, the stick would register before axisUse and the name were
        // set.
        OrvixEngine::GameObject* owner = Make("stick", nullptr, false);
        auto* stick = Add<DragStick>(owner);
        stick->axisUse = AxisUse::HorizontalOnly;
        stick->horizontalAxisName = Str(name);
        owner->SetActive(true);
        return stick;
    }
};

struct ButtonFrames
{
    bool down;
    bool held;
    bool up;
};

ButtonFrames Read(const char* name)
{
    // The three queries run with no Frame() between them, so the result is one consistent view of
    // a single frame.
    return {Registry::GetButtonDown(Str(name)), Registry::GetButton(Str(name)),
            Registry::GetButtonUp(Str(name))};
}

TEST_F(VirtualInputRegistryTest, ButtonEdgesAreSeenInTheFrameAfterThePressOrRelease)
{
    // Press in frame N: down in N + 1 only, held from N to the release.
    Registry::PressButton(Str("Fire"));
    // Still in the frame of the press: the hold shows at once, the down edge does not.
    ButtonFrames now = Read("Fire");
    EXPECT_FALSE(now.down);
    EXPECT_TRUE(now.held);
    Frame();
    now = Read("Fire");
    EXPECT_TRUE(now.down);
    EXPECT_TRUE(now.held);
    // A second press while held is the same hold.
    Registry::PressButton(Str("Fire"));
    // Had the second press restarted the hold, this frame would report down again.
    Frame();
    now = Read("Fire");
    EXPECT_FALSE(now.down);
    EXPECT_TRUE(now.held);
    Registry::ReleaseButton(Str("Fire"));
    // The release edge is delayed by a frame, just as the press edge is.
    EXPECT_FALSE(Read("Fire").up);
    Frame();
    now = Read("Fire");
    EXPECT_TRUE(now.up);
    EXPECT_FALSE(now.held);
    // The up edge lasts one frame, so one more step has to clear it.
    Frame();
    EXPECT_FALSE(Read("Fire").up);
}

TEST_F(VirtualInputRegistryTest, PressesInTwoFramesGoDownOnceAndAReleaseAloneOnlyGoesUp)
{
    // Pressed in frame N and again in N + 1. The down edge belongs to the first press, so it shows
    // in N + 1 and must not come back in N + 2.
    Registry::PressButton(Str("Jump"));
    Frame();
    Registry::PressButton(Str("Jump"));
    EXPECT_TRUE(Registry::GetButtonDown(Str("Jump")));
    Frame();
    EXPECT_FALSE(Registry::GetButtonDown(Str("Jump")));

    // "Menu" is polled for three frames and then released without having been pressed. The release
    // must give an up edge and must not produce a down edge, either before or after it.
    bool everDown = false;
    for (int i = 0; i < 3; ++i)
    {
        everDown = everDown || Registry::GetButtonDown(Str("Menu"));
        Frame();
    }
    Registry::ReleaseButton(Str("Menu"));
    Frame();
    EXPECT_TRUE(Registry::GetButtonUp(Str("Menu")));
    EXPECT_FALSE(everDown || Registry::GetButtonDown(Str("Menu")));
    // Removal is by name and clears up after the previous test too, which left "Fire" registered.
    Registry::RemoveButton(Str("Jump"));
    Registry::RemoveButton(Str("Menu"));
    Registry::RemoveButton(Str("Fire"));
}

TEST_F(VirtualInputRegistryTest, TheEngineBackendReadsTheEngineAndRefusesEveryWrite)
{
    // 0.25 differs from both 0 and 1, so a later read shows whether it came from the stick or from
    // the engine's key-driven axis.
    DragStick* stick = Stick("Horizontal");
    ScriptNullCheck(stick->xChannel)->SetValue(0.25f);
    ASSERT_FLOAT_EQ(0.25f, Registry::GetAxis(Str("Horizontal")));

    Registry::SelectBackend(InputSourceMode::Engine);
    Key("right", true);
    Frame();
    // The raw axis jumps to 1 in the first frame with the key down, which shows the key reached
    // the engine before the smoothed value is looked at.
    EXPECT_FLOAT_EQ(1.0f, Registry::GetAxisRaw(Str("Horizontal")));
    // The engine's smoothed axis has started toward 1; the stick's 0.25 is
    // not read.
    const float smoothed = Registry::GetAxis(Str("Horizontal"));
    EXPECT_GT(smoothed, 0.0f);
    EXPECT_NE(0.25f, smoothed);
    EXPECT_FLOAT_EQ(0.25f, stick->xChannel->Value());

    // Raised gives the exception's type name and message as one string, so the expected text joins
    // the two in the same way.
    const std::string refusal =
        std::string("System.Exception: ") + Kelvandor::UtilityNames::kEngineBackendRefusal;
    EXPECT_EQ(refusal, Raised([] { Registry::PressButton(Str("Fire")); }));
    EXPECT_EQ(refusal, Raised([] { Registry::ReleaseButton(Str("Fire")); }));
    EXPECT_EQ(refusal, Raised([] { Registry::SetAxisToPositive(Str("Horizontal")); }));
    EXPECT_EQ(refusal, Raised([] { Registry::SetAxisToNegative(Str("Horizontal")); }));
    EXPECT_EQ(refusal, Raised([] { Registry::SetAxisToZero(Str("Horizontal")); }));
    EXPECT_EQ(refusal, Raised([] { Registry::SetAxisValue(Str("Horizontal"), 0.5f); }));
    // The refused SetAxisValue of 0.5 and the three refused axis settings left the stick's channel
    // at 0.25.
    EXPECT_FLOAT_EQ(0.25f, stick->xChannel->Value());

    // Neither 0 nor 1: nothing changes.
    Registry::SelectBackend(static_cast<InputSourceMode>(7));
    // The refusal shows that the engine backend is still selected after the value 7. The read
    // after the second attempt shows the same for the virtual one.
    EXPECT_EQ(refusal, Raised([] { Registry::SetAxisToZero(Str("Horizontal")); }));
    Registry::SelectBackend(InputSourceMode::Virtual);
    EXPECT_FLOAT_EQ(0.25f, Registry::GetAxis(Str("Horizontal")));
    Registry::SelectBackend(static_cast<InputSourceMode>(7));
    EXPECT_FLOAT_EQ(0.25f, Registry::GetAxis(Str("Horizontal")));
    // The key is let go so that it does not stay held in the engine's input after this test.
    Key("right", false);
}

TEST_F(VirtualInputRegistryTest, ASecondStickOnANameIsLoggedAndNotRead)
{
    DragStick* first = Stick("Steer");
    DragStick* second = nullptr;
    {
        // The capture opens after the first stick has registered, so the single expected line can
        // come only from the second.
        ReportCapture capture;
        second = Stick("Steer");
        const std::string expected =
            ScriptStringToUTF8(Kelvandor::UtilityNames::DuplicateAxisPrefix()) + "Steer" +
            ScriptStringToUTF8(Kelvandor::UtilityNames::DuplicateSuffix());
        EXPECT_EQ(1, capture.CountContaining(expected));
    }
    // The second stick still owns a channel that takes values, but the name leads to the first
    // one, so 0.1 is read and 0.8 is not.
    second->xChannel->SetValue(0.8f);
    first->xChannel->SetValue(0.1f);
    EXPECT_FLOAT_EQ(0.1f, Registry::GetAxis(Str("Steer")));

    // Removal is by name: disabling the second removes the first's channel.
    second->get_gameObject()->SetActive(false);
    EXPECT_FALSE(Registry::HasAxis(Str("Steer")));
}

TEST_F(VirtualInputRegistryTest, AReaderBeforeTheControlDoesNotLoseTheControlsInput)
{
    // A reader polls the name every frame; the stick comes and goes.
    EXPECT_FLOAT_EQ(0.0f, Registry::GetAxis(Str("Look")));
    // The earlier read created a channel for "Look". This write lands in it, and the stick must
    // pick up the 0.3 when it registers.
    Registry::SetAxisValue(Str("Look"), 0.3f);
    DragStick* stick = nullptr;
    {
        // The capture stays open through the cycles below, because re-enabling the stick must be
        // as quiet as its first registration.
        ReportCapture capture;
        stick = Stick("Look");
        EXPECT_TRUE(capture.Messages().empty());
        // The registry's channel's value is taken over.
        EXPECT_FLOAT_EQ(0.3f, Registry::GetAxis(Str("Look")));
        stick->xChannel->SetValue(0.6f);
        EXPECT_FLOAT_EQ(0.6f, Registry::GetAxis(Str("Look")));

        for (int cycle = 0; cycle < 2; ++cycle)
        {
            // Disabling removes the name, so the next read makes a new channel at 0 instead of
            // returning the stick's last value. Re-enabling then has to take that channel over,
            // and the second cycle repeats this with -0.5 left behind.
            stick->get_gameObject()->SetActive(false);
            Frame();
            EXPECT_FLOAT_EQ(0.0f, Registry::GetAxis(Str("Look")));
            stick->get_gameObject()->SetActive(true);
            Frame();
            stick->xChannel->SetValue(-0.5f);
            EXPECT_FLOAT_EQ(-0.5f, Registry::GetAxis(Str("Look")));
        }
        EXPECT_TRUE(capture.Messages().empty());
    }

    // A button made by a read is taken over with its state.
    Registry::PressButton(Str("Boost"));
    // The press came before this channel was added. Held() shows that the state moved across, and
    // the down edge a frame later shows that the frame of the press moved with it.
    auto* button = ScriptNew<Kelvandor::ButtonChannel>(Str("Boost"));
    Registry::AddButton(button);
    EXPECT_TRUE(button->Held());
    Frame();
    EXPECT_TRUE(Registry::GetButtonDown(Str("Boost")));
    button->Remove();
}

TEST_F(VirtualInputRegistryTest, ASharedChannelCountsAsAControlsAndTwoControlsStillClash)
{
    Registry::GetAxis(Str("Throttle"));
    // Unlike the plain read in the "Look" test, FindAxis hands the channel itself to a caller.
    // From then on a new channel of that name clashes and is logged instead of taking over, and
    // the shared one stays registered.
    AxisChannel* shared = Registry::FindAxis(Str("Throttle"));
    ASSERT_NE(nullptr, shared);
    ReportCapture capture;
    Registry::AddAxis(ScriptNew<AxisChannel>(Str("Throttle")));
    EXPECT_EQ(1, capture.CountContaining("Throttle"));
    EXPECT_EQ(shared, Registry::FindAxis(Str("Throttle")));
    Registry::RemoveAxis(Str("Throttle"));
}

TEST_F(VirtualInputRegistryTest, NullNamesAndChannelsRaise)
{
    // Filled only when the caught exception is an ArgumentNullException, so it checks the
    // exception's type and its parameter name together.
    std::string parameter;
    try
    {
        Registry::RemoveAxis(nullptr);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        if (auto* error = ScriptCatch<System::ArgumentNullException>(wrapper))
            parameter = ScriptStringToUTF8(error->m_ParamName);
    }
    EXPECT_EQ(Kelvandor::UtilityNames::kNameParameter, parameter);
    EXPECT_NE("", Raised([] { Registry::RemoveButton(nullptr); }));
    // A null name is an argument error, while a null channel fails as a null reference.
    EXPECT_EQ(
        "System.NullReferenceException: Object reference not set to an instance of an object.",
        Raised([] { Registry::AddAxis(nullptr); }));
    EXPECT_NE("", Raised([] { Registry::AddButton(nullptr); }));
}

TEST_F(VirtualInputRegistryTest, PointerCoordinatesAreReplacedOneAtATime)
{
    Registry::SetPointerX(3.0f);
    Registry::SetPointerY(4.0f);
    Registry::SetPointerZ(5.0f);
    // X is set a second time after Y and Z to show that a setter leaves the other two coordinates
    // alone.
    Registry::SetPointerX(6.0f);
    const OrvixEngine::Vector3 pointer = Registry::GetPointerPosition();
    EXPECT_EQ(6.0f, pointer.x);
    EXPECT_EQ(4.0f, pointer.y);
    EXPECT_EQ(5.0f, pointer.z);
    // The pointer position is shared through the static registry, so it is put back to zero for
    // later tests.
    Registry::SetPointerX(0.0f);
    Registry::SetPointerY(0.0f);
    Registry::SetPointerZ(0.0f);
}
} // namespace
} // namespace KelvandorTests
