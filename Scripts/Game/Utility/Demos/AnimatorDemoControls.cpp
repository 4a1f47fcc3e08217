/*
 * Drives animators by hand: one component from keys and an immediate-mode panel, the other from
 * calls made to it. In the panel, keys and buttons share one index into the texture list; a step
 * moves the index and hands the new texture to the animator that Start looked up. The colour and
 * image buttons go to the same animator but leave the index alone. The sequencer keeps a flag for
 * whether its target should be shown, which Toggle flips at once and the delayed HideTarget checks
 * again.
 */
#include "Scripts/Game/Utility/Demos/AnimatorDemoControls.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Utility/MaterialPropertyAnimator.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Texture.h"

namespace Kelvandor
{
using OrvixEngine::Color;
using OrvixEngine::GUI;
using OrvixEngine::Rect;
using OrvixEngine::Texture;
namespace Names = UtilityNames;

namespace
{
constexpr float kRowHeight = 20.0f;
} // namespace

void AnimatorDebugPanel::Start()
{
    // Replaces whatever the field held, so the animator must be a component on this same object;
    // without one the next line raises.
    animator = GetComponent<MaterialPropertyAnimator>();
    ScriptNullCheck(animator)->set_texture(ScriptNullCheck(textures)->At(index));
}

bool AnimatorDebugPanel::CurrentTextureLive()
{
    return Alive(ScriptNullCheck(textures)->At(index));
}

void AnimatorDebugPanel::StepPrevious()
{
    ScriptArray<Texture*>* list = ScriptNullCheck(textures);
    // With four textures, 2 goes to 1 and 0 wraps to 3; a negative index also lands on the last
    // entry.
    index = index <= 0 ? list->Length() - 1 : index - 1;
    ScriptNullCheck(animator)->set_texture(list->At(index));
}

void AnimatorDebugPanel::StepNext()
{
    ScriptArray<Texture*>* list = ScriptNullCheck(textures);
    // With four textures, 3 wraps to 0, and so does an index past the end.
    index = index + 1 >= list->Length() ? 0 : index + 1;
    ScriptNullCheck(animator)->set_texture(list->At(index));
}

void AnimatorDebugPanel::Update()
{
    if (!CurrentTextureLive())
        return;
    // The two keys are tested separately: pressed in the same frame, they step back and forward
    // again and end on the same entry.
    if (OrvixEngine::Input::GetKeyDownInt(Names::kLeftArrowKey))
        StepPrevious();
    if (OrvixEngine::Input::GetKeyDownInt(Names::kRightArrowKey))
        StepNext();
}

void AnimatorDebugPanel::ShowImageTexture(std::int32_t entry, bool thenWhite)
{
    // The entry is read before anything changes: too short a list raises
    // with the image as it was.
    Texture* shown = ScriptNullCheck(imageTextures)->At(entry);
    MaterialPropertyAnimator* target = ScriptNullCheck(animator);
    target->SetImageTexture(shown);
    if (thenWhite)
        target->SetImageColor(Color::get_white());
}

System::String* AnimatorDebugPanel::CurrentTextureLabel()
{
    return System::String::Concat(ScriptNullCheck(ScriptNullCheck(textures)->At(index))->get_name(),
                                  Names::PanelTextureNameSuffix());
}

void AnimatorDebugPanel::OnGUI()
{
    if (!CurrentTextureLive())
        return;

    GUI::Label(Rect{20.0f, 10.0f, 100.0f, kRowHeight}, Names::PanelTextureCaption());
    if (GUI::Button(Rect{110.0f, 10.0f, 30.0f, kRowHeight}, Names::PanelPreviousCaption()))
        StepPrevious();
    if (GUI::Button(Rect{150.0f, 10.0f, 30.0f, kRowHeight}, Names::PanelNextCaption()))
        StepNext();
    // Read after the buttons, so a step shows in this pass.
    GUI::Label(Rect{190.0f, 10.0f, 200.0f, kRowHeight}, CurrentTextureLabel());

    GUI::Label(Rect{20.0f, 40.0f, 100.0f, kRowHeight}, Names::PanelColourCaption());
    const Color fixed[5] = {
        {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f},
        {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f},
    };
    for (std::int32_t i = 0; i < 5; ++i)
    {
        // Buttons are 80 wide with a gap of 10, at x 110, 200, 290, 380 and 470; the random one
        // follows at 560. Colour i goes with caption i, so both orders must match.
        if (GUI::Button(Rect{110.0f + 90.0f * static_cast<float>(i), 40.0f, 80.0f, kRowHeight},
                        Names::PanelColourButton(i)))
            ScriptNullCheck(animator)->SetImageColor(fixed[i]);
    }
    if (GUI::Button(Rect{560.0f, 40.0f, 80.0f, kRowHeight}, Names::PanelColourButton(5)))
    {
        // Drawn one by one: red first, then green, then blue.
        const float r = OrvixEngine::Random::get_value();
        const float g = OrvixEngine::Random::get_value();
        const float b = OrvixEngine::Random::get_value();
        ScriptNullCheck(animator)->SetImageColor(Color{r, g, b, 1.0f});
    }

    GUI::Label(Rect{20.0f, 70.0f, 100.0f, kRowHeight}, Names::PanelImageCaption());
    for (std::int32_t i = 0; i < 3; ++i)
    {
        // The first image keeps the colour last set; the other two are reset to white.
        if (GUI::Button(Rect{110.0f + 90.0f * static_cast<float>(i), 70.0f, 80.0f, kRowHeight},
                        Names::PanelImageButton(i)))
            ShowImageTexture(i, i > 0);
    }
}

void AnimatorSequencer::Ctor()
{
    delay = 0.5f;
    shown = true;
}

void AnimatorSequencer::HideTarget()
{
    if (Alive(target) && !shown)
        target->get_gameObject()->SetActive(false);
}

void AnimatorSequencer::Toggle()
{
    if (!Alive(target))
        return;
    if (shown)
    {
        // The flag changes now while the object stays active until the delay ends, so it holds the
        // wanted state, not the visible one.
        shown = false;
        Invoke(Names::SequencerHideOperation(), delay);
    }
    else
    {
        target->get_gameObject()->SetActive(true);
        shown = true;
    }
}

void AnimatorSequencer::PlayBoth()
{
    // A missing second animator raises after the first has already been started.
    ScriptNullCheck(firstAnimator)->Play();
    ScriptNullCheck(secondAnimator)->Play();
}

namespace
{
ORVIX_SCRIPT_CLASS(AnimatorDebugPanel, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(textures, imageTextures, index, animator);
    ORVIX_METHODS(Start, Update, OnGUI, StepPrevious, StepNext, CurrentTextureLive,
                  ShowImageTexture, CurrentTextureLabel);
}
ORVIX_SCRIPT_CLASS(AnimatorSequencer, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(firstAnimator, secondAnimator, target, delay, shown);
    ORVIX_CONSTRUCTOR();
    // HideTarget must stay listed here, since Toggle schedules it through Invoke by name.
    ORVIX_METHODS(HideTarget, Toggle, PlayBoth);
}
} // namespace
} // namespace Kelvandor
