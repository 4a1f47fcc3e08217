// The animator's debug panel and sequencer over a real animator on a raw
// image: the texture steps by keys and row-1 buttons, the colour and image
// rows clicked through the GUI dispatcher, a panel that stops while its
// texture is gone, and the sequencer's delayed hide.
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Scripts/Game/Utility/Demos/AnimatorDemoControls.h"
#include "Scripts/Game/Utility/MaterialPropertyAnimator.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine.UI/Graphics/RawImage.h"
#include "Scripts/OrvixEngine/AnimationCurve.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Utility/Gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace KelvandorTests
{
namespace
{
using Kelvandor::AnimatorDebugPanel;
using Kelvandor::AnimatorSequencer;
using Kelvandor::MaterialPropertyAnimator;
using OrvixEngine::Color;
using OrvixEngine::Rect;
using OrvixEngine::Texture;
using OrvixEngine::UI::RawImage;
namespace Names = Kelvandor::UtilityNames;

// Drives the debug panel by key states and clicks inside button rectangles, then reads back the
// panel's index, the animator's texture and the raw image's colour and texture. NewPanel builds
// the animator and panel on one object, runs the frame that starts them and leaves the animator in
// m_Animator, which Image() relies on. The sequencer tests need no panel: they call Toggle and
// PlayBoth directly and let the clock run for the delayed hide. Colours are compared exactly, with
// no tolerance, since the expected values are set or drawn in the same way as the actual ones.
bool Same(Color a, Color b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

class AnimatorDemoControls : public GuiScriptTest
{
protected:
    // An animator that does not play on start, on a raw image with a
    // material of its own.
    MaterialPropertyAnimator* NewAnimator(const char* name)
    {
        OrvixEngine::GameObject* holder = Object(name);
        RawImage* image = Add<RawImage>(holder);
        Orvix::Material* native = Orvix::Material::CreateMaterial(nullptr, 0);
        auto* material =
            reinterpret_cast<OrvixEngine::Material*>(GetOrCreateManagedWrapper(native));
        Keep(material);
        image->set_material(material);
        auto* animator = Add<MaterialPropertyAnimator>(holder);
        // Cleared before a frame can start the component, so that it does not play by itself.
        animator->playOnStart = false;
        return animator;
    }
    Texture* NewTexture(const char* name)
    {
        auto* texture = Keep(ScriptNew<OrvixEngine::Texture2D>(4, 4));
        texture->set_name(ScriptStringNew(name));
        return texture;
    }
    ScriptArray<Texture*>* Textures(std::initializer_list<const char*> names)
    {
        auto* list = ScriptArrayNew<Texture*>(static_cast<std::int32_t>(names.size()));
        std::int32_t i = 0;
        for (const char* name : names)
            list->At(i++) = NewTexture(name);
        return list;
    }
    // A panel over three textures t0..t2 and the image textures given,
    // started.
    AnimatorDebugPanel* NewPanel(std::initializer_list<const char*> imageNames = {"i0", "i1", "i2"})
    {
        m_Animator = NewAnimator("image");
        auto* panel = Add<AnimatorDebugPanel>(m_Animator->get_gameObject());
        panel->textures = Textures({"t0", "t1", "t2"});
        panel->imageTextures = Textures(imageNames);
        RunTestFrame();
        return panel;
    }
    // Valid only after NewPanel, which sets m_Animator; the sequencer tests leave it null.
    RawImage* Image() { return m_Animator->GetComponent<RawImage>(); }

    static constexpr Rect kPrevious{110.0f, 10.0f, 30.0f, 20.0f};
    static constexpr Rect kNext{150.0f, 10.0f, 30.0f, 20.0f};
    // Buttons are 80 wide with a gap of 10, so button 5 starts at 110 + 450 = 560. The image row
    // uses the same columns 30 lower.
    static Rect ColourButton(int i) { return Rect{110.0f + 90.0f * i, 40.0f, 80.0f, 20.0f}; }
    static Rect ImageButton(int i) { return Rect{110.0f + 90.0f * i, 70.0f, 80.0f, 20.0f}; }

    MaterialPropertyAnimator* m_Animator = nullptr;
};

TEST_F(AnimatorDemoControls, StartWritesTheFirstTextureAndKeysAndButtonsStepWithWrapping)
{
    AnimatorDebugPanel* panel = NewPanel();
    EXPECT_EQ(m_Animator, panel->animator);
    EXPECT_EQ(panel->textures->At(0), m_Animator->texture);

    struct Step
    {
        const char* how;
        int key;
        Rect button;
        std::int32_t index;
    };
    // The steps form a chain: each starts from the index the one before it left, so their order
    // matters. With three textures, stepping back from 0 gives 2 and stepping on from 2 gives 0.
    const Step steps[] = {
        {"left from 0", Names::kLeftArrowKey, {}, 2},
        {"right from 2", Names::kRightArrowKey, {}, 0},
        {"right from 0", Names::kRightArrowKey, {}, 1},
        {"previous button from 1", 0, kPrevious, 0},
        {"previous button from 0", 0, kPrevious, 2},
        {"next button from 2", 0, kNext, 0},
    };
    for (const Step& step : steps)
    {
        if (step.key != 0)
        {
            PressKey(step.key);
            RunTestFrame();
            // Clears the key so that the frames of the following steps do not see it again.
            m_Input->ResetInputState();
        }
        else
        {
            ClickIn(step.button);
        }
        EXPECT_EQ(step.index, panel->index) << step.how;
        EXPECT_EQ(panel->textures->At(step.index), m_Animator->texture) << step.how;
        EXPECT_EQ("t" + std::to_string(step.index) +
                      ScriptStringToUTF8(Names::PanelTextureNameSuffix()),
                  ScriptStringToUTF8(panel->CurrentTextureLabel()))
            << step.how;
    }

    // Both arrows in one frame: back, then forward again.
    m_Input->SetKeyState(Names::kLeftArrowKey, true);
    m_Input->SetKeyState(Names::kRightArrowKey, true);
    RunTestFrame();
    EXPECT_EQ(0, panel->index);
}

TEST_F(AnimatorDemoControls, TheColourRowSetsTheImageColourAndTheRandomOneHasAlphaOne)
{
    NewPanel();
    const Color expected[5] = {
        {0, 0, 0, 1}, {1, 1, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (int i = 0; i < 5; ++i)
    {
        ClickIn(ColourButton(i));
        EXPECT_TRUE(Same(expected[i], Image()->get_color())) << "button " << i;
    }
    for (std::uint32_t seed : {3u, 17u, 254u})
    {
        // Draws the three expected values, then seeds again so that the click replays the same
        // sequence. The match holds only if the button draws red, green and blue in that order and
        // nothing else draws from the global state in between.
        SeedRandomState(GetGlobalRandomState(), seed);
        const float r = OrvixEngine::Random::get_value();
        const float g = OrvixEngine::Random::get_value();
        const float b = OrvixEngine::Random::get_value();
        SeedRandomState(GetGlobalRandomState(), seed);
        ClickIn(ColourButton(5));
        EXPECT_TRUE(Same(Color{r, g, b, 1.0f}, Image()->get_color())) << "seed " << seed;
    }
}

TEST_F(AnimatorDemoControls, TheImageRowShowsItsEntryAndWhitensOnlyForTheLaterTwo)
{
    AnimatorDebugPanel* panel = NewPanel();
    const Color red{1, 0, 0, 1};
    for (int i = 0; i < 3; ++i)
    {
        // Set before each click, as the white left by the button before would otherwise hide
        // whether this one whitens. Button 0 has to leave the red alone.
        Image()->set_color(red);
        ClickIn(ImageButton(i));
        EXPECT_EQ(panel->imageTextures->At(i), Image()->get_texture()) << "button " << i;
        EXPECT_TRUE(Same(i == 0 ? red : Color::get_white(), Image()->get_color()))
            << "button " << i;
        EXPECT_EQ(panel->textures->At(0), m_Animator->texture) << "the animator's texture stays";
    }
}

TEST_F(AnimatorDemoControls, AnImageButtonPastTheListRaisesBeforeTheImageChanges)
{
    // The list has one entry, but the second button can still be clicked and asks for index 1.
    AnimatorDebugPanel* panel = NewPanel({"only"});
    // Red, because whitening an image that is already white would not show.
    Image()->set_color(Color{1, 0, 0, 1});
    Texture* before = Image()->get_texture();
    ReportCapture log;
    ClickIn(ImageButton(1));
    EXPECT_EQ(1, log.CountContaining("IndexOutOfRangeException"));
    EXPECT_EQ(before, Image()->get_texture());
    EXPECT_TRUE(Same(Color{1, 0, 0, 1}, Image()->get_color())) << "not whitened";
    // The error does not disable the panel: a button with an entry still works afterwards.
    ClickIn(ImageButton(0));
    EXPECT_EQ(panel->imageTextures->At(0), Image()->get_texture());
}

TEST_F(AnimatorDemoControls, NothingStepsOrReactsWhileTheCurrentTextureIsGone)
{
    AnimatorDebugPanel* panel = NewPanel();
    // The list still holds the destroyed texture at the current index, and that is what stops the
    // panel.
    OrvixEngine::Object::DestroyImmediate(panel->textures->At(0));
    PressKey(Names::kRightArrowKey);
    RunTestFrame();
    ClickIn(kNext);
    // Button 2 would turn the image red, so the white checked below shows that the click was
    // ignored.
    ClickIn(ColourButton(2));
    EXPECT_EQ(0, panel->index);
    EXPECT_TRUE(Same(Color::get_white(), Image()->get_color()));
}

TEST_F(AnimatorDemoControls, ToggleHidesAfterTheDelayAndAShowWithinTheDelayKeepsTheTarget)
{
    OrvixEngine::GameObject* holder = Object("sequencer");
    auto* sequencer = Add<AnimatorSequencer>(holder);
    EXPECT_EQ(0.5f, sequencer->delay);
    EXPECT_TRUE(sequencer->shown);
    OrvixEngine::GameObject* shownObject = Object("target");
    sequencer->target = shownObject->get_transform();

    // The flag changes at once while the object waits for the 0.5 s delay, which the 0.6 s run
    // passes. Showing it again has no such wait.
    sequencer->Toggle();
    EXPECT_FALSE(sequencer->shown);
    EXPECT_TRUE(shownObject->get_activeSelf()) << "hidden only after the delay";
    RunSeconds(0.6);
    EXPECT_FALSE(shownObject->get_activeSelf());

    sequencer->Toggle();
    EXPECT_TRUE(sequencer->shown);
    EXPECT_TRUE(shownObject->get_activeSelf());

    // Hidden and shown again before the delay ends: the target stays.
    sequencer->Toggle();
    // The hide is due 0.5 s after the toggle above, and the target is shown again at 0.2 s. The
    // next run reaches 0.8 s, so the pending hide does come due, finds the target shown and leaves
    // it.
    RunSeconds(0.2);
    sequencer->Toggle();
    RunSeconds(0.6);
    EXPECT_TRUE(sequencer->shown);
    EXPECT_TRUE(shownObject->get_activeSelf());

    // No live target: nothing.
    OrvixEngine::Object::DestroyImmediate(shownObject);
    // Without a live target even the flag stays as it was, so it still reads true.
    sequencer->Toggle();
    EXPECT_TRUE(sequencer->shown);
}

TEST_F(AnimatorDemoControls, PlayBothPlaysTheFirstThenTheSecondAndNeedsTheFirst)
{
    auto* sequencer = Add<AnimatorSequencer>(Object("sequencer"));
    MaterialPropertyAnimator* first = NewAnimator("first");
    MaterialPropertyAnimator* second = NewAnimator("second");
    for (MaterialPropertyAnimator* animator : {first, second})
    {
        animator->loop = true; // no events needed
        animator->curve = ScriptNew<OrvixEngine::AnimationCurve>();
        OrvixEngine::Keyframe key{};
        // One key of value 1 at time 0 makes the curve 1 from the start, which differs from the
        // value of 0 an animator has before it plays.
        key.Ctor(0.0f, 1.0f, 0.0f, 0.0f);
        animator->curve->AddKey(key);
    }
    sequencer->secondAnimator = second;
    ReportCapture log;
    // The first animator is still unset, so the call raises before it reaches the second one,
    // whose value stays 0.
    EXPECT_THROW(sequencer->PlayBoth(), ZolvacExceptionWrapper);
    EXPECT_EQ(0.0f, second->value) << "nothing played";
    sequencer->firstAnimator = first;
    // No frame runs before the checks, so the values of 1 come from the call itself and not from
    // an update.
    sequencer->PlayBoth();
    EXPECT_EQ(1.0f, first->value) << "snapped by Play";
    EXPECT_EQ(1.0f, second->value);
}
} // namespace
} // namespace KelvandorTests
