// The menus' feel behaviours on the canvas test scene at 20 frames a second:
// the press gate and press feedback, the tinted variant, the drag sound, the
// toggle switch, the music pulse and the selection flag. Notifications are sent as the event
// system sends them, through the receivers.
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/DragSound.h"
#include "Scripts/Game/Screens/MusicPulseScale.h"
#include "Scripts/Game/Screens/PressFeedback.h"
#include "Scripts/Game/Screens/PressGate.h"
#include "Scripts/Game/Screens/SelectionFlag.h"
#include "Scripts/Game/Screens/TintPressFeedback.h"
#include "Scripts/Game/Screens/ToggleSwitch.h"

#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Controls/Toggle.h"
#include "Scripts/OrvixEngine.UI/EventSystem/BaseEventInfo.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/Events/EventReceivers.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Screens/ScreensPlayerSupport.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace ScreensTests;
using Kelvandor::GameAudio;
using Kelvandor::PressFeedback;
using Kelvandor::PressGate;
using Kelvandor::RaceContext;
using KelvandorTests::FindBehaviour;
using KelvandorTests::StepFrames;
using OrvixEngine::Color;
using OrvixEngine::Vector3;
using PointerEventInfo = OrvixEngine::UI::PointerEventInfo;

// Counts the forwarded presses and releases.
struct PressProbe : System::Object
{
    // Static, so the list outlives the probe and is shared by every test in the process; SetUp
    // clears it. Keeping names in order lets a test check the sequence of calls as well as their
    // number.
    static inline std::vector<std::string> s_Calls;
    void Pressed(PointerEventInfo*) { s_Calls.push_back("pressed"); }
    void Released(PointerEventInfo*) { s_Calls.push_back("released"); }
};

// Takes any script object and casts it to the receiver interface, so the same helper serves
// PressFeedback and TintPressFeedback. The argument must implement that interface, and the handler
// gets a null event info.
void Down(System::Object* feedback)
{
    ScriptCast<OrvixEngine::UI::IPointerPressedReceiver>(feedback)->OnPointerPressed(nullptr);
}
void Up(System::Object* feedback)
{
    ScriptCast<OrvixEngine::UI::IPointerReleasedReceiver>(feedback)->OnPointerReleased(nullptr);
}
void Leave(System::Object* feedback)
{
    ScriptCast<OrvixEngine::UI::IPointerExitedReceiver>(feedback)->OnPointerExited(nullptr);
}

// The clip the click source was last given: "0", "1", "none" or "other".
std::string ClickSound()
{
    // Clips are told apart by pointer. The source keeps its clip after a sound, so a repeated
    // result does not prove a new sound; tests that need that proof set the clip to null first.
    OrvixEngine::AudioClip* clip = GameAudio::instance->clickSource->get_clip();
    if (clip == nullptr)
        return "none";
    if (clip == GameAudio::instance->sound0Clip)
        return "0";
    return clip == GameAudio::instance->sound1Clip ? "1" : "other";
}

// Height of the part that moves under a press: 10 at rest and 6 while held in this scene.
float FaceY(PressFeedback* feedback)
{
    return feedback->target->get_anchoredPosition().y;
}

class PressBehavioursPlayer : public ScreensPlayerTest
{
protected:
    void SetUp() override
    {
        ScreensPlayerTest::SetUp();
        // A skip or a fatal failure in the base SetUp merely returns here, so it has to be checked
        // before the scene is searched.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The gate's state is static and would carry over from the test before; a late press there
        // could block the first press here.
        PressGate::lastPressTime = 0.0f;
        PressGate::blocked = false;
        PressGate::locked = false;
        PressProbe::s_Calls.clear();
        m_Press = FindBehaviour<PressFeedback>("Press");
        ASSERT_NE(nullptr, m_Press);
        auto* probe = ScriptNew<PressProbe>();
        // Both delegates are bound to one probe, so presses and releases land in the same ordered
        // list.
        m_Press->onPressed =
            ScriptDelegateNew<Kelvandor::PressCallback, &PressProbe::Pressed>(probe);
        m_Press->onReleased =
            ScriptDelegateNew<Kelvandor::PressCallback, &PressProbe::Released>(probe);
    }

    PressFeedback* m_Press = nullptr;
};

TEST_F(PressBehavioursPlayer, PressesCloserThanHalfASecondOrWhileLockedAreBlocked)
{
    struct Step
    {
        // Frames to wait before the press, at 0.05 s each: 8 frames are 0.4 s, inside the half
        // second, and 12 are 0.6 s, outside it.
        int framesBefore;
        bool locked;
        bool blocked;
    };
    // The third press comes 0.6 s after the blocked one and 1.0 s after the last accepted one, so
    // it passes whichever of the two the gate measures from. The locked presses wait 1.5 s, which
    // leaves the lock as the sole reason for blocking them.
    const Step steps[] = {
        {20, false, false}, {8, false, true}, {12, false, false},
        {30, true, true},   {30, true, true}, {30, false, false},
    };
    for (const Step& step : steps)
    {
        StepFrames(step.framesBefore);
        PressGate::locked = step.locked;
        Down(m_Press);
        Up(m_Press);
        // Read after the release, so the flag has to outlast the press that set it.
        EXPECT_EQ(step.blocked, PressGate::blocked)
            << step.framesBefore << " frames" << (step.locked ? ", locked" : "");
    }
}

TEST_F(PressBehavioursPlayer, APressThatLeavesReturnsAtTheExitAndIsNotReleased)
{
    // Cancelled is also the idle state: it is true before any press, and a press clears it.
    EXPECT_TRUE(m_Press->cancelled);
    EXPECT_EQ(10.0f, m_Press->restPosition.y);
    Down(m_Press);
    EXPECT_EQ(6.0f, FaceY(m_Press));
    EXPECT_EQ("0", ClickSound());
    EXPECT_FALSE(m_Press->cancelled);
    Leave(m_Press);
    EXPECT_EQ(10.0f, FaceY(m_Press));
    // Leaving puts the face back but sets no clip; this is still the one from the press.
    EXPECT_EQ("0", ClickSound());
    Up(m_Press);
    // The late release still sets the release clip, though the callback is not forwarded, as the
    // list below shows.
    EXPECT_EQ("1", ClickSound());
    EXPECT_EQ((std::vector<std::string>{"pressed"}), PressProbe::s_Calls);
    // No frames are stepped since the first press, yet this one is forwarded together with its
    // release.
    Down(m_Press);
    Up(m_Press);
    EXPECT_EQ((std::vector<std::string>{"pressed", "pressed", "released"}), PressProbe::s_Calls);
}

TEST_F(PressBehavioursPlayer, ANonInteractableButtonNeitherMovesNorSoundsButClearsCancelled)
{
    m_Press->button->set_interactable(false);
    // Cleared so that "none" at the end shows that neither the press nor the release set a clip.
    GameAudio::instance->clickSource->set_clip(nullptr);
    Down(m_Press);
    EXPECT_FALSE(m_Press->cancelled);
    EXPECT_EQ(10.0f, FaceY(m_Press));
    Up(m_Press);
    EXPECT_EQ("none", ClickSound());
    EXPECT_TRUE(PressProbe::s_Calls.empty());
    // The exit sets the cancelled flag again even though the button is not interactable.
    Leave(m_Press);
    EXPECT_TRUE(m_Press->cancelled);
}

TEST_F(PressBehavioursPlayer, TintingLeavesGraphicsOfTheKeptColourAlone)
{
    auto* tint = FindBehaviour<Kelvandor::TintPressFeedback>("Tint");
    ASSERT_NE(nullptr, tint);
    auto* holder = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew("Race"));
    auto* controller = holder->AddComponent<Kelvandor::RaceController>();
    // Green and red differ from each other and from the white of a press, so each result below
    // names its source.
    controller->highlightColour = Color{0.0f, 1.0f, 0.0f, 1.0f};
    controller->lockedColour = Color{1.0f, 0.0f, 0.0f, 1.0f};
    RaceContext::raceController = controller;
    // Found by their exact class.
    auto* kept = FindBehaviour<OrvixEngine::UI::Image>("Kept");
    auto* plain = FindBehaviour<OrvixEngine::UI::Image>("Plain");
    ASSERT_NE(nullptr, kept);
    ASSERT_NE(nullptr, plain);
    const Color keep = kept->get_color();
    Down(tint);
    EXPECT_TRUE(plain->get_color() == (Color{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(kept->get_color() == keep);
    Up(tint);
    EXPECT_TRUE(plain->get_color() == controller->highlightColour);
    // With the flag off, the press ends in the locked colour instead of the highlight colour; here
    // it ends by leaving rather than by a release.
    tint->useSecondaryColour = false;
    Down(tint);
    Leave(tint);
    EXPECT_TRUE(plain->get_color() == controller->lockedColour);
    EXPECT_TRUE(kept->get_color() == keep);
    // The context is static, so the pointer is cleared before another test can find this test's
    // controller.
    RaceContext::raceController = nullptr;
}

TEST_F(PressBehavioursPlayer, TheDragSoundLoopsWhileTheValueMovesAndStopsAfterTheDrag)
{
    auto* holder = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew("Slider"));
    auto* drag = holder->AddComponent<Kelvandor::DragSound>();
    OrvixEngine::AudioSource* effect = GameAudio::instance->effectSource;
    // Steps of 0.05 keep the loop running; the 0.03 step from 0.15 to 0.18 that follows is small
    // enough to stop it.
    for (float value : {0.05f, 0.10f, 0.15f})
    {
        drag->OnValueChanged(value);
        EXPECT_TRUE(effect->get_loop()) << value;
        EXPECT_EQ(GameAudio::instance->effectLoopClip, effect->get_clip());
    }
    drag->OnValueChanged(0.18f);
    EXPECT_FALSE(effect->get_loop());
    drag->OnValueChanged(0.5f);
    // The end of the drag does not cut the sound at once: it still loops after 3 frames (0.15 s)
    // and has stopped after 5 (0.25 s).
    drag->OnDragEnd();
    StepFrames(3);
    EXPECT_TRUE(effect->get_loop());
    StepFrames(2);
    EXPECT_FALSE(effect->get_loop());
}

TEST_F(PressBehavioursPlayer, TheToggleSlidesItsKnobAndSoundsAtTheEnd)
{
    auto* toggle = FindBehaviour<OrvixEngine::UI::Toggle>("Switch");
    auto* switcher = FindBehaviour<Kelvandor::ToggleSwitch>("Switch");
    ASSERT_NE(nullptr, toggle);
    ASSERT_NE(nullptr, switcher);
    OrvixEngine::Transform* knob = switcher->knob->get_transform();
    struct Case
    {
        bool on;
        float x;
        const char* sound;
    };
    for (const Case& c : {Case{true, 94.6f, "0"}, Case{false, -94.6f, "1"}})
    {
        // Cleared for each case, so a clip seen later was set by this slide.
        GameAudio::instance->clickSource->set_clip(nullptr);
        toggle->set_isOn(c.on);
        // The on and off objects swap within the setter call, before any frame is stepped; the
        // knob and the sound take longer.
        EXPECT_EQ(c.on, switcher->onObject->get_gameObject()->get_activeSelf());
        EXPECT_EQ(!c.on, switcher->offObject->get_gameObject()->get_activeSelf());
        // After 0.2 s the slide is still silent; by 0.4 s the knob is at its end and the clip is
        // set.
        StepFrames(4);
        EXPECT_EQ("none", ClickSound());
        StepFrames(4);
        EXPECT_NEAR(c.x, knob->get_localPosition().x, 1e-3f);
        EXPECT_EQ(c.sound, ClickSound());
    }
}

TEST_F(PressBehavioursPlayer, TheMusicPulseWaitsForThirtySecondsOfMusicInTheRaceState)
{
    auto* parent = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew("Speaker"));
    auto* child = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew("Cone"));
    child->get_transform()->SetParent(parent->get_transform(), false);
    // Set before the component is added and its first frame is run, so 2 is the size the pulse
    // grows from and returns to. The pulse scales the parent, not the object it sits on.
    parent->get_transform()->set_localScale(Vector3{2.0f, 2.0f, 2.0f});
    auto* pulse = child->AddComponent<Kelvandor::MusicPulseScale>();
    StepFrames(1);
    pulse->visible = true;
    RaceContext::musicLevel = 0.5f;
    struct Case
    {
        float musicTime;
        std::int32_t state;
        bool grows;
    };
    // The first case fails on time alone (10 s), the second on state alone (1), and the third
    // meets both conditions.
    for (const Case& c : {Case{10.0f, 2, false}, Case{40.0f, 1, false}, Case{40.0f, 2, true}})
    {
        RaceContext::musicTime = c.musicTime;
        RaceContext::stateId = c.state;
        StepFrames(2);
        const float y = parent->get_transform()->get_localScale().y;
        if (c.grows)
            EXPECT_GT(y, 2.0f);
        else
            EXPECT_EQ(2.0f, y) << c.musicTime << " s, state " << c.state;
        // The pulse stretches y; x keeps its size even in the case that grows.
        EXPECT_EQ(2.0f, parent->get_transform()->get_localScale().x);
    }
    // A render, then none: hidden once, the scale restored.
    pulse->renderCount = 1;
    StepFrames(2);
    EXPECT_FALSE(pulse->visible);
    EXPECT_EQ(2.0f, parent->get_transform()->get_localScale().y);
    // Puts the static music time, level and state back to their initial values for the tests that
    // follow.
    RaceContext::StaticCtor();
}

TEST_F(PressBehavioursPlayer, TheSelectionFlagFollowsSelectAndDeselect)
{
    auto* holder = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew("Choice"));
    auto* flag = holder->AddComponent<Kelvandor::SelectionFlag>();
    auto* info =
        ScriptNew<OrvixEngine::UI::BaseEventInfo>(OrvixEngine::UI::EventSystem::current.Get());
    ScriptCast<OrvixEngine::UI::ISelectedReceiver>(flag)->OnSelected(info);
    EXPECT_TRUE(flag->selected);
    ScriptCast<OrvixEngine::UI::IDeselectedReceiver>(flag)->OnDeselected(info);
    EXPECT_FALSE(flag->selected);
    // Selects again so that the pointer exit has a set flag to clear; leaving deselects just as
    // OnDeselected does.
    flag->OnSelected(info);
    ScriptCast<OrvixEngine::UI::IPointerExitedReceiver>(flag)->OnPointerExited(nullptr);
    EXPECT_FALSE(flag->selected);
}

ORVIX_SCRIPT_CLASS(PressProbe, "KelvandorScreenTests.dll", "KelvandorScreenTests")
{
    // Lists the two methods that SetUp binds to the feedback's delegates.
    ORVIX_METHODS(Pressed, Released);
}
} // namespace
