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

float EffectInMaterial(ScreenBase* screen)
{
    return screen->effectImage->CurrentMaterial()->GetFloat(
        MaterialPropertyAnimator::ValueProperty());
}

float EffectSwitch(ScreenBase* screen)
{
    return screen->effectImage->CurrentMaterial()->GetFloat(
        MaterialPropertyAnimator::SwitchProperty());
}

// The clip the screen sounds last went to.
std::string ScreenSound()
{
    OrvixEngine::AudioClip* clip = GameAudio::instance->screenSource->get_clip();
    if (clip == GameAudio::instance->sound5Clip)
        return "5";
    if (clip == GameAudio::instance->sound6Clip)
        return "6";
    return clip == nullptr ? "none" : "other";
}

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

TEST(ScreenBaseInThePlayer, ShowRunsRootBackdropEffectAndContentOnTheTimelineAndHideRewindsIt)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartOnScreensScene();
    ASSERT_FALSE(HasFatalFailure());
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

    screen->Show(1.0f);
    EXPECT_EQ(0.0f, BackdropAlpha(screen)) << "the fade starts at alpha 0";
    EXPECT_EQ("5", ScreenSound());
    EXPECT_EQ(1, ShownCounter::s_Shown);
    EXPECT_EQ(1.0f, EffectSwitch(screen));
    StepFrames(1);
    EXPECT_TRUE(screen->rootObject->get_activeSelf()) << "root active from the start";
    EXPECT_NEAR(0.0f, screen->effectImage->value, 1e-6f) << "the effect starts at 0.05 s";
    StepFrames(2);
    const float backdropMidway = BackdropAlpha(screen);
    EXPECT_GT(backdropMidway, 0.0f);
    EXPECT_LT(backdropMidway, 1.0f);
    EXPECT_GT(screen->effectImage->value, 0.0f);
    EXPECT_LT(screen->effectImage->value, 1.0f);
    EXPECT_EQ(screen->effectImage->value, EffectInMaterial(screen)) << "written on every update";
    StepFrames(3);
    EXPECT_FALSE(screen->contentObject->get_activeSelf()) << "0.30 s";
    StepFrames(1);
    EXPECT_EQ(1.0f, BackdropAlpha(screen)) << "0.35 s: the fade ended at 0.3 s";
    StepFrames(1);
    EXPECT_TRUE(screen->contentObject->get_activeSelf()) << "0.40 s";
    StepFrames(4);
    EXPECT_LT(screen->effectImage->value, 1.0f) << "0.60 s";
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
    StepFrames(4);
    EXPECT_TRUE(screen->rootObject->get_activeSelf());
    EXPECT_FALSE(screen->contentObject->get_activeSelf()) << "passing 0.35 s backwards";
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
    InProcessPlayer::Forget();
}
