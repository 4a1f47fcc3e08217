// The button: clicks by the primary button only, a submit's pressed look
// and its fade back on unscaled time, and the listeners that run first.
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Scripts/OrvixEngine.UI/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ButtonTests
{
using OrvixEngine::UI::Button;
using OrvixEngine::UI::PointerButton;
using OrvixEngine::UI::SelectableState;
using OrvixEngine::UI::TransitionColors;

// "click", and "<state>" for every look the button asked for.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

struct RecordingButton : Button
{
    bool m_DisableOnClick;

    void Ctor() { Button::Ctor(); }
    void ApplyStateVisuals_Impl(SelectableState state, bool instant)
    {
        static const char* const kNames[] = {"normal", "highlighted", "pressed", "disabled"};
        Log().push_back(kNames[static_cast<int>(state)]);
        Button::ApplyStateVisuals_Impl(state, instant);
    }
};

struct ClickListener : OrvixEngine::MonoBehaviour
{
    RecordingButton* m_Button;

    void Ctor() {}
    void OnClick()
    {
        Log().push_back("click");
        if (m_Button != nullptr && m_Button->m_DisableOnClick)
            m_Button->set_interactable(false);
    }
};

class ButtonTest : public UIControlTests::ControlWorldTest
{
protected:
    void SetUp() override
    {
        ControlWorldTest::SetUp();
        OrvixEngine::Time::set_timeScale(1.0f);
        RunTestFrame(0.02);
    }
    void TearDown() override
    {
        OrvixEngine::Time::set_timeScale(1.0f);
        ControlWorldTest::TearDown();
    }
    RecordingButton* MakeButton()
    {
        OrvixEngine::RectTransform* rect = MakeImageRect("button");
        auto* button = Add<RecordingButton>(rect);
        auto* listener = Add<ClickListener>(rect);
        listener->m_Button = button;
        button->get_onClick()->AddListener(
            ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>, &ClickListener::OnClick>(
                listener));
        Log().clear();
        return button;
    }
    // Frames until a tenth of a second and a little more of unscaled time.
    static void WaitPastTheFade()
    {
        for (int frame = 0; frame < 8; ++frame)
            RunTestFrame(0.02);
    }
};

TEST_F(ButtonTest, OnlyAPrimaryClickOnAnActiveInteractableButtonFires)
{
    RecordingButton* button = MakeButton();
    button->OnPointerClicked(Pointer(PointerButton::Right));
    button->OnPointerClicked(Pointer(PointerButton::Middle));
    EXPECT_TRUE(Log().empty());
    button->OnPointerClicked(Pointer(PointerButton::Left));
    EXPECT_EQ(std::vector<std::string>{"click"}, Log()) << "and no look of its own";

    button->set_interactable(false);
    Log().clear();
    button->OnPointerClicked(Pointer());
    button->OnSubmitted(Pointer());
    EXPECT_TRUE(Log().empty()) << "not interactable";
    button->set_interactable(true);
    button->get_gameObject()->SetActive(false);
    Log().clear();
    button->OnSubmitted(Pointer());
    WaitPastTheFade();
    EXPECT_TRUE(Log().empty()) << "inactive";
}

TEST_F(ButtonTest, ASubmitShowsPressedThenTheCurrentStateAfterTheFadeEvenAtTimeScaleZero)
{
    RecordingButton* button = MakeButton();
    OrvixEngine::Time::set_timeScale(0.0f);
    button->OnSubmitted(Pointer());
    EXPECT_EQ((std::vector<std::string>{"click", "pressed"}), Log());
    RunTestFrame(0.02);
    EXPECT_EQ(2u, Log().size()) << "still within the fade";
    WaitPastTheFade();
    EXPECT_EQ((std::vector<std::string>{"click", "pressed", "normal"}), Log());
    WaitPastTheFade(); // the normal look fades in too
    const TransitionColors colors = button->get_colors();
    EXPECT_TRUE(UIControlTests::Near(
        colors.m_NormalColor,
        ShownColor(ScriptCast<OrvixEngine::RectTransform>(button->get_transform()))));
}

TEST_F(ButtonTest, AListenerThatForbidsInteractionLeavesNoPressedLook)
{
    RecordingButton* button = MakeButton();
    button->m_DisableOnClick = true;
    button->OnSubmitted(Pointer());
    WaitPastTheFade();
    EXPECT_EQ((std::vector<std::string>{"click", "disabled"}), Log())
        << "the listener's own change only";
}

TEST_F(ButtonTest, AFadeTimeOfZeroAsksForBothLooksWithinTheSubmit)
{
    RecordingButton* button = MakeButton();
    TransitionColors colors = button->get_colors();
    colors.set_fadeDuration(0.0f);
    button->set_colors(colors);
    Log().clear();
    button->OnSubmitted(Pointer());
    EXPECT_EQ((std::vector<std::string>{"click", "pressed", "normal"}), Log());
}
} // namespace ButtonTests

namespace
{
ORVIX_SCRIPT_CLASS_NAMED(ButtonTests::RecordingButton, "BehaviourTests.dll", "BehaviourTests",
                         "ButtonTestRecordingButton")
{
    builder.Parent<OrvixEngine::UI::Button>();
    ORVIX_FIELDS(m_DisableOnClick);
    builder.Constructor<&ORVIX_SELF::Ctor>();
    ORVIX_OVERRIDES(ApplyStateVisuals);
}

ORVIX_SCRIPT_CLASS_NAMED(ButtonTests::ClickListener, "BehaviourTests.dll", "BehaviourTests",
                         "ButtonTestClickListener")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(m_Button);
    ORVIX_METHODS(OnClick);
}
} // namespace
