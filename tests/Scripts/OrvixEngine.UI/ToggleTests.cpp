// Toggles and toggle groups: the group rules and their event order, all-off,
// the check graphic's snap and fade, membership following the enabled state,
// the lazy on-members sequence and the stored earlier name of the state.
#include "Scripts/OrvixEngine.UI/Controls/Toggle.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/OrvixEngine.UI/ControlTestSupport.h"
#include "tests/Scripts/OrvixEngine.UI/StoredRecordSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ToggleTests
{
using OrvixEngine::UI::PointerButton;
using OrvixEngine::UI::SwitchEffect;
using OrvixEngine::UI::Toggle;
using OrvixEngine::UI::ToggleGroup;

// "<toggle name>:<state>" for every value-changed event.
std::vector<std::string>& Events()
{
    // The list is shared by the listeners and the tests and outlives a single test, so SetUp
    // empties it.
    static std::vector<std::string> events;
    return events;
}

struct ToggleListener : OrvixEngine::MonoBehaviour
{
    void Ctor() {}
    void OnChanged(bool on)
    {
        // The listener sits on the toggle's own object, so its name is the toggle's name.
        Events().push_back(ScriptStringToUTF8(get_name()) + (on ? ":on" : ":off"));
    }
};

// Adds the event list and helpers for building, reading and clicking toggles to the control world.
// Clicks go through the pointer handler, so the button check and the group rules apply to them as
// they do to real input.
class ToggleTest : public UIControlTests::ControlWorldTest
{
protected:
    void SetUp() override
    {
        ControlWorldTest::SetUp();
        Events().clear();
    }
    // A toggle with a check image below it, in the group when given.
    Toggle* MakeToggle(const char* name, bool on, ToggleGroup* group = nullptr)
    {
        OrvixEngine::RectTransform* rect = MakeImageRect(name);
        OrvixEngine::RectTransform* check = MakeImageRect("check", rect);
        auto* toggle = Add<Toggle>(rect);
        toggle->set_checkGraphic(check->GetComponent<OrvixEngine::UI::Image>());
        // The state is set before the toggle joins the group and before the listener is added, so
        // this toggle's first state is not recorded as an event.
        toggle->set_isOn(on);
        if (group != nullptr)
            toggle->set_group(group);
        auto* listener = Add<ToggleListener>(rect);
        toggle->get_valueChanged()->AddListener(
            ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<bool>,
                              &ToggleListener::OnChanged>(listener));
        return toggle;
    }
    float CheckAlpha(Toggle* toggle)
    {
        // The alpha is read from the canvas renderer, where the snap and the fade take effect, and
        // not from the image's own colour.
        return ScriptNullCheck(toggle->get_checkGraphic()->get_canvasRenderer())->GetColor().a;
    }
    void Click(Toggle* toggle, PointerButton button = PointerButton::Left)
    {
        toggle->OnPointerClicked(Pointer(button));
    }
};

TEST_F(ToggleTest, AGroupOfThreeKeepsOneOnAndReportsOffBeforeOn)
{
    auto* group = Add<ToggleGroup>(MakeRect("group", m_Root));
    // The first toggle is on when it joins and the later ones are off, so joining changes no
    // state.
    Toggle* first = MakeToggle("first", true, group);
    Toggle* second = MakeToggle("second", false, group);
    Toggle* third = MakeToggle("third", false, group);
    ASSERT_EQ(3, group->members->get_Count());

    Click(second);
    // Turning the second on makes the group turn the first off, and that event arrives before the
    // second's own.
    EXPECT_EQ((std::vector<std::string>{"first:off", "second:on"}), Events());
    EXPECT_FALSE(first->get_isOn());
    EXPECT_FALSE(third->get_isOn());

    Events().clear();
    // The second is the only one on and all-off is not allowed, so the click leaves it on but
    // still sends its event.
    Click(second);
    EXPECT_TRUE(second->get_isOn()) << "the on member cannot be clicked off";
    EXPECT_EQ((std::vector<std::string>{"second:on"}), Events()) << "the event reports true";

    Events().clear();
    Click(third, PointerButton::Right);
    EXPECT_FALSE(third->get_isOn()) << "a secondary click does nothing";
    second->set_isOn(true);
    EXPECT_TRUE(Events().empty()) << "equal isOn is silent";

    // With all-off allowed the same click that was refused above now turns the second off.
    group->set_allowAllOff(true);
    Click(second);
    EXPECT_FALSE(group->AnyOn()) << "allowAllOff lets the last one go off";

    group->set_allowAllOff(false);
    // One member is turned on again so that TurnAllOff has something to do. It works although the
    // group forbids all-off, and the setting reads false again afterwards.
    first->set_isOn(true);
    group->TurnAllOff();
    EXPECT_FALSE(group->AnyOn());
    EXPECT_FALSE(group->get_allowAllOff()) << "restored";
}

TEST_F(ToggleTest, MembershipFollowsTheEnabledStateAndAMoveTurnsTheNewGroupsOthersOff)
{
    auto* a = Add<ToggleGroup>(MakeRect("a", m_Root));
    auto* b = Add<ToggleGroup>(MakeRect("b", m_Root));
    Toggle* on = MakeToggle("on", true, a);
    Toggle* other = MakeToggle("other", false, a);
    Toggle* inB = MakeToggle("inB", true, b);

    // Disabling takes the toggle out of the member list but does not touch its group field, which
    // is how enabling can find the group again.
    on->set_enabled(false);
    EXPECT_FALSE(a->members->Contains(on));
    EXPECT_EQ(a, on->get_group()) << "the field keeps its group";
    // The first toggle is no member at this point, so turning this one on leaves it on as well.
    other->set_isOn(true);
    Events().clear();
    // Joining again by being enabled does not enforce the rule, so the group now has two members
    // that are on.
    on->set_enabled(true);
    EXPECT_TRUE(a->members->Contains(on));
    EXPECT_TRUE(other->get_isOn()) << "enabling in the same group leaves the others";
    EXPECT_TRUE(Events().empty());

    // Setting another group does enforce it: the toggle arrives switched on, so the member that
    // was on in the new group goes off.
    on->set_group(b);
    EXPECT_FALSE(inB->get_isOn()) << "moving an on toggle turns the new group's others off";
    EXPECT_FALSE(a->members->Contains(on));
    EXPECT_TRUE(b->members->Contains(on));

    ReportCapture reports;
    // This toggle belongs to the other group, so reporting it here is refused with an exception
    // that names it.
    const std::string raised = Raised([&] { a->OnMemberTurnedOn(inB); });
    EXPECT_NE(std::string::npos, raised.find("ArgumentException")) << raised;
    EXPECT_NE(std::string::npos, raised.find("inB")) << raised;
    EXPECT_NE(std::string::npos, raised.find("a")) << raised;
}

TEST_F(ToggleTest, OnMembersIsEvaluatedWhenItIsStepped)
{
    auto* group = Add<ToggleGroup>(MakeRect("group", m_Root));
    // Allowing all-off lets the test begin with no member on.
    group->set_allowAllOff(true);
    Toggle* first = MakeToggle("first", false, group);
    Toggle* second = MakeToggle("second", false, group);
    // The sequence is made while both toggles are off. It can yield the second one only if it
    // looks at the states when stepped, not when made.
    auto* onMembers = group->OnMembers();
    second->set_isOn(true);
    ASSERT_TRUE(onMembers->MoveNext());
    EXPECT_EQ(second, onMembers->get_Current());
    EXPECT_FALSE(onMembers->MoveNext());
    (void)first;
}

TEST_F(ToggleTest, SnapShowsTheCheckAtOnceAndFadeOverATenthOfAnUnscaledSecond)
{
    Toggle* toggle = MakeToggle("toggle", false);
    // The first frame lets the toggle start and show its off state.
    RunTestFrame(0.02);
    EXPECT_EQ(0.0f, CheckAlpha(toggle)) << "shown at start";
    toggle->set_switchEffect(SwitchEffect::Snap);
    toggle->set_isOn(true);
    EXPECT_EQ(1.0f, CheckAlpha(toggle));

    toggle->set_switchEffect(SwitchEffect::Fade);
    // At scale 0 the scaled clock stands still, so a fade that used it would never end.
    OrvixEngine::Time::set_timeScale(0.0f);
    toggle->set_isOn(false);
    EXPECT_GT(CheckAlpha(toggle), 0.0f) << "not at once";
    // Half of the tenth of a second has passed, so the alpha must lie strictly between the two
    // ends.
    RunTestFrame(0.05);
    const float halfway = CheckAlpha(toggle);
    EXPECT_GT(halfway, 0.0f);
    EXPECT_LT(halfway, 1.0f);
    // Two more frames bring the total to 0.15 seconds, past the end of the fade and not just up to
    // it.
    RunTestFrame(0.05);
    RunTestFrame(0.05);
    EXPECT_EQ(0.0f, CheckAlpha(toggle)) << "unscaled time, scale 0";
    // The time scale is global and would otherwise stay 0 for the tests that follow.
    OrvixEngine::Time::set_timeScale(1.0f);
}

struct StoredToggle
{
    // The stored value is the opposite of the toggle's state in the test, so a read that finds no
    // match shows up.
    bool m_IsActive = true;
    template <class T> void Transfer(T& transfer) { transfer.Transfer(m_IsActive, "m_IsActive"); }
};

TEST_F(ToggleTest, AStateStoredUnderItsEarlierNameIsRead)
{
    // The converters have to be registered before the read, as they match the old name to the
    // field.
    UIStoredRecords::RegisterConverters();
    Toggle* toggle = MakeToggle("stored", false);
    StoredToggle stored;
    UIStoredRecords::ReadStoredRecord(stored, toggle);
    EXPECT_TRUE(toggle->get_isOn());
}
} // namespace ToggleTests

namespace
{
// Registers the listener under the script name "ToggleTestListener", which differs from its C++
// name, with MonoBehaviour as its parent.
ORVIX_SCRIPT_CLASS_NAMED(ToggleTests::ToggleListener, "BehaviourTests.dll", "BehaviourTests",
                         "ToggleTestListener")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_METHODS(OnChanged);
}
} // namespace
