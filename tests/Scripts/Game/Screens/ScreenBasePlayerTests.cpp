// The screen base on the canvas test scene at 20 frames a second: the show
// timeline (root, backdrop, effect, content), hide before and after the
// content point, the rebuilt sequence, show during hiding, the callbacks,
// the close button, sounds and the shown event, the hooks, wide textures.
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/Game/Utility/MaterialPropertyAnimator.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/TweenKit/Tween.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/RawImage.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/Screens/ScreensPlayerSupport.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace ScreensTests;
using Kelvandor::GameAudio;
using Kelvandor::MaterialPropertyAnimator;
using Kelvandor::ScreenBase;
using KelvandorTests::StepFrames;

float BackdropAlpha(ScreenBase* screen)
{
    return screen->backdrop->get_color().a;
}

// Reads the value back from the material, so that a test can compare it with the field on the
// effect image and see that the tween got that far.
float EffectInMaterial(ScreenBase* screen)
{
    return screen->effectImage->CurrentMaterial()->GetFloat(
        MaterialPropertyAnimator::ValueProperty());
}

// Reads 1 after a show and 0 after a hide. Both are checked before a frame has passed, so the
// switch is set by the call and not by the timeline.
float EffectSwitch(ScreenBase* screen)
{
    return screen->effectImage->CurrentMaterial()->GetFloat(
        MaterialPropertyAnimator::SwitchProperty());
}

// The clip the screen sounds last went to.
std::string ScreenSound()
{
    // Clips are compared by pointer. A source without a clip gives "none", so a test can clear the
    // clip and see whether the next call sets it.
    OrvixEngine::AudioClip* clip = GameAudio::instance->screenSource->get_clip();
    if (clip == GameAudio::instance->sound5Clip)
        return "5";
    if (clip == GameAudio::instance->sound6Clip)
        return "6";
    return clip == nullptr ? "none" : "other";
}

// Target object for the delegates under test. Its results are static and no test resets them; the
// exact counts and lists hold because the fixture runs one test per process.
struct ShownCounter : System::Object
{
    static inline int s_Shown;
    static inline std::vector<std::string> s_Calls;
    void OnShown() { ++s_Shown; }
    void OnScreen(ScreenBase* screen)
    {
        s_Calls.push_back(ScriptStringToUTF8(screen->get_gameObject()->get_name()));
    }
    void OnHidden(bool flag) { s_Calls.push_back(flag ? "hidden true" : "hidden false"); }
};
} // namespace

namespace
{
ORVIX_SCRIPT_CLASS(ShownCounter, "KelvandorScreenTests.dll", "KelvandorScreenTests")
{
    ORVIX_METHODS(OnShown, OnScreen, OnHidden);
}
} // namespace

namespace
{
class ScreenBaseInThePlayer : public ScreensPlayerTest
{
};
} // namespace

TEST_F(ScreenBaseInThePlayer, ShowRunsRootBackdropEffectAndContentOnTheTimelineAndHideRewindsIt)
{
    auto* screen = KelvandorTests::FindBehaviour<ScreenBase>("ScreenOne");
    ASSERT_NE(nullptr, screen);
    ASSERT_NE(nullptr, GameAudio::instance);
    EXPECT_FALSE(screen->rootObject->get_activeSelf()) << "hidden after wake";
    EXPECT_FALSE(screen->contentObject->get_activeSelf());
    EXPECT_EQ(nullptr, screen->showSequence);

    auto* counter = ScriptNew<ShownCounter>();
    Kelvandor::EventMessenger<>::AddListener(
        Kelvandor::EventNames::ScreenShownEvent(),
        ScriptDelegateNew<Kelvandor::EventCallback<>, &ShownCounter::OnShown>(counter));

    // What is checked before the first StepFrames has to happen inside Show itself: the alpha, the
    // sound, the event and the effect switch don't wait for a frame.
    screen->Show(1.0f);
    EXPECT_EQ(0.0f, BackdropAlpha(screen)) << "the fade starts at alpha 0";
    EXPECT_EQ("5", ScreenSound());
    EXPECT_EQ(1, ShownCounter::s_Shown);
    EXPECT_EQ(1.0f, EffectSwitch(screen));
    StepFrames(1);
    EXPECT_TRUE(screen->rootObject->get_activeSelf()) << "root active from the start";
    EXPECT_NEAR(0.0f, screen->effectImage->value, 1e-6f) << "the effect starts at 0.05 s";
    // Three frames of 0.05 s make 0.15 s, inside both the fade and the effect. The checks ask only
    // for a value strictly between 0 and 1, so they don't depend on the easing curve.
    StepFrames(2);
    const float backdropMidway = BackdropAlpha(screen);
    EXPECT_GT(backdropMidway, 0.0f);
    EXPECT_LT(backdropMidway, 1.0f);
    EXPECT_GT(screen->effectImage->value, 0.0f);
    EXPECT_LT(screen->effectImage->value, 1.0f);
    EXPECT_EQ(screen->effectImage->value, EffectInMaterial(screen)) << "written on every update";
    // Six frames make 0.30 s. The content point is 0.35 s, and the content is checked one frame
    // before and one frame after it, not on it, where rounding in the summed time could decide.
    StepFrames(3);
    EXPECT_FALSE(screen->contentObject->get_activeSelf()) << "0.30 s";
    StepFrames(1);
    EXPECT_EQ(1.0f, BackdropAlpha(screen)) << "0.35 s: the fade ended at 0.3 s";
    StepFrames(1);
    EXPECT_TRUE(screen->contentObject->get_activeSelf()) << "0.40 s";
    StepFrames(4);
    EXPECT_LT(screen->effectImage->value, 1.0f) << "0.60 s";
    // Frame 14 is 0.70 s, past the end of the timeline at 0.65 s, while frame 12 was still short
    // of it.
    StepFrames(2);
    EXPECT_EQ(1.0f, screen->effectImage->value) << "0.70 s";
    EXPECT_EQ(1.0f, EffectInMaterial(screen));
    TweenKit::Sequence* first = screen->showSequence;

    // Hide after the complete show: content off at once, root until the
    // backward play reaches the start (0.65 s at speed 2: 7 frames).
    screen->Hide(true, 2.0f);
    EXPECT_FALSE(screen->contentObject->get_activeSelf());
    EXPECT_TRUE(screen->rootObject->get_activeSelf());
    EXPECT_EQ("6", ScreenSound());
    EXPECT_EQ(0.0f, EffectSwitch(screen));
    // Four frames at speed 2 take back 0.4 s, from 0.65 s to 0.25 s. The content point is crossed
    // on the way and must not switch the content on again.
    StepFrames(4);
    EXPECT_TRUE(screen->rootObject->get_activeSelf());
    EXPECT_FALSE(screen->contentObject->get_activeSelf()) << "passing 0.35 s backwards";
    // Eight frames can take back 0.8 s, more than the 0.65 s there is, so the rewind has ended,
    // the root is off and the sequence is empty.
    StepFrames(4);
    EXPECT_FALSE(screen->rootObject->get_activeSelf()) << "rewound to the start";
    EXPECT_TRUE(first->IsEmpty());

    // The next show builds a new sequence from alpha 0.
    screen->Show(1.0f);
    EXPECT_NE(first, screen->showSequence);
    EXPECT_EQ(0.0f, BackdropAlpha(screen));
    EXPECT_EQ(2, ShownCounter::s_Shown);
    StepFrames(16);
    EXPECT_TRUE(screen->contentObject->get_activeSelf());
}

TEST_F(ScreenBaseInThePlayer,
       AnEarlyHideNeverRevealsTheContentAndAShowDuringHidingTurnsTheSameSequence)
{
    auto* screen = KelvandorTests::FindBehaviour<ScreenBase>("ScreenOne");
    ASSERT_NE(nullptr, screen);
    auto* counter = ScriptNew<ShownCounter>();
    screen->shownCallback =
        ScriptDelegateNew<Kelvandor::ScreenShownCallback, &ShownCounter::OnScreen>(counter);
    screen->hiddenCallback =
        ScriptDelegateNew<Kelvandor::ScreenHiddenCallback, &ShownCounter::OnHidden>(counter);

    screen->Show(1.0f);
    StepFrames(4);
    TweenKit::Sequence* sequence = screen->showSequence;
    screen->Hide(true, 1.0f);
    // 0.20 s forward less 0.10 s back leaves 0.10 s on the timeline, so the sequence is still
    // alive when the next show turns it.
    StepFrames(2);
    EXPECT_TRUE(screen->rootObject->get_activeSelf()) << "0.1 s: still rewinding";
    screen->Show(1.0f);
    EXPECT_EQ(sequence, screen->showSequence) << "turned forward, not rebuilt";
    // From 0.10 s, twelve frames lead to 0.70 s. A rebuilt sequence would have reached only 0.60
    // s, with the effect below 1.
    StepFrames(12);
    EXPECT_TRUE(screen->contentObject->get_activeSelf());
    EXPECT_EQ(1.0f, screen->effectImage->value);

    // A second show in a row replays the callbacks and the sound and keeps
    // the finished sequence at its end.
    GameAudio::instance->screenSource->set_clip(nullptr);
    // The clip was cleared just before, so the sound checked next can only come from this call.
    screen->Show(1.0f);
    EXPECT_EQ("5", ScreenSound());
    StepFrames(2);
    EXPECT_EQ(sequence, screen->showSequence);
    EXPECT_TRUE(screen->contentObject->get_activeSelf());
    // "hidden true" is in the list although that hide was turned round before the root went off:
    // the hidden callback does not wait for the rewind to end.
    EXPECT_EQ(std::vector<std::string>({"ScreenOne", "hidden true", "ScreenOne", "ScreenOne"}),
              ShownCounter::s_Calls);

    // An early hide: 0.2 s in, backwards, never past 0.35 s.
    screen->Hide(true, 2.0f);
    StepFrames(8);
    EXPECT_FALSE(screen->rootObject->get_activeSelf());
    screen->Show(1.0f);
    StepFrames(4);
    screen->Hide(false, 1.0f);
    // One frame at a time, so that content shown for a single frame is caught too. Eight frames
    // cover the 0.2 s to take back twice over.
    for (int frame = 0; frame < 8; ++frame)
    {
        StepFrames(1);
        EXPECT_FALSE(screen->contentObject->get_activeSelf()) << "frame " << frame;
    }
    EXPECT_FALSE(screen->rootObject->get_activeSelf());
    EXPECT_EQ("hidden false", ShownCounter::s_Calls.back());

    // The close button hides with false once the screen is open.
    screen->Show(1.0f);
    StepFrames(16);
    screen->Open();
    EXPECT_TRUE(screen->isOpen);
    screen->closeButton->get_onClick()->Invoke();
    // The show above put "ScreenOne" last in the list, so this entry is new and comes from the
    // button.
    EXPECT_EQ("hidden false", ShownCounter::s_Calls.back());
    EXPECT_FALSE(screen->contentObject->get_activeSelf());
    const std::size_t calls = ShownCounter::s_Calls.size();
    screen->Close();
    screen->closeButton->get_onClick()->Invoke();
    EXPECT_EQ(calls, ShownCounter::s_Calls.size()) << "closing removed the listener";
}

TEST_F(ScreenBaseInThePlayer, HideBeforeAnyShowAndTheHooksAPanelDidNotOverride)
{
    auto* screen = KelvandorTests::FindBehaviour<ScreenBase>("ScreenTwo");
    ASSERT_NE(nullptr, screen);
    // A hide without a sequence still plays its sound and leaves the content off; only the rewind
    // drops out.
    screen->Hide(true, 2.0f);
    EXPECT_EQ(nullptr, screen->showSequence) << "nothing to play backwards";
    EXPECT_EQ("6", ScreenSound());
    EXPECT_FALSE(screen->contentObject->get_activeSelf());
    StepFrames(2);

    // Without an effect image the effect steps are left out.
    screen->effectImage = nullptr;
    screen->Show(1.0f);
    StepFrames(16);
    EXPECT_TRUE(screen->contentObject->get_activeSelf());

    auto* holder = ScriptNew<OrvixEngine::GameObject>(ORVIX_STR("Bare"));
    auto* bare = holder->AddComponent<BarePanel>();
    ASSERT_NE(nullptr, bare);
    using Hook = void (*)(Kelvandor::PanelBase*);
    // The lambdas capture nothing, so they convert to plain function pointers and one loop can
    // call every hook in the table on the same panel.
    const Hook hooks[] = {
        [](Kelvandor::PanelBase* panel) { panel->Init(); },
        [](Kelvandor::PanelBase* panel) { panel->OnEnable(); },
        [](Kelvandor::PanelBase* panel) { panel->OnDisable(); },
        [](Kelvandor::PanelBase* panel) { panel->AddListeners(); },
        [](Kelvandor::PanelBase* panel) { panel->RemoveListeners(); },
        [](Kelvandor::PanelBase* panel) { panel->Open(); },
        [](Kelvandor::PanelBase* panel) { panel->Refresh(); },
    };
    int index = 0;
    for (Hook hook : hooks)
    {
        EXPECT_TRUE(Raises<System::NotImplementedException>([&] { hook(bare); }))
            << "hook " << index++;
    }
    // Set by hand, so the check doesn't depend on what the Open that raised left in the flag. If
    // Close reached a hook now, the exception would fail the test.
    bare->isOpen = false;
    bare->Close();
    EXPECT_FALSE(bare->isOpen) << "a closed panel's close reaches no hook";
}

TEST_F(ScreenBaseInThePlayer, WideTexturesReplaceTheEffectsOnlyOnTheWideLayoutWhenAskedFor)
{
    auto* one = KelvandorTests::FindBehaviour<ScreenBase>("ScreenOne");
    auto* two = KelvandorTests::FindBehaviour<ScreenBase>("ScreenTwo");
    ASSERT_NE(nullptr, one);
    ASSERT_NE(nullptr, two);
    // Both screens have a wide texture and differ in the flag, so the flag alone explains why only
    // one of them changes.
    ASSERT_TRUE(one->useWideTextures);
    ASSERT_FALSE(two->useWideTextures);
    ASSERT_NE(nullptr, one->wideTexture);
    ASSERT_NE(nullptr, two->wideTexture);
    const auto shown = [](ScreenBase* screen)
    { return screen->effectImage->GetComponent<OrvixEngine::UI::RawImage>()->get_texture(); };
    OrvixEngine::Texture* authored = shown(one);
    ASSERT_NE(nullptr, authored);
    EXPECT_FALSE(Kelvandor::DeviceProfile::wideLayout);
    EXPECT_EQ(authored, shown(one)) << "not the wide layout: kept at start";

    Kelvandor::DeviceProfile::wideLayout = true;
    // Start already ran with the scene under the normal layout. It is called again by hand because
    // the layout is read there.
    two->Start();
    EXPECT_EQ(authored, shown(two)) << "the same texture file, kept: not asked for";
    EXPECT_EQ(nullptr, two->effectImage->texture);
    // The wide texture goes to the RawImage and the secondary one to the effect image's own
    // texture field, which stayed null on the other screen.
    one->Start();
    EXPECT_EQ(one->wideTexture, shown(one));
    EXPECT_EQ(one->wideSecondaryTexture, one->effectImage->texture);
    // The layout flag is static and outlives the screens, so it is put back.
    Kelvandor::DeviceProfile::wideLayout = false;
}
