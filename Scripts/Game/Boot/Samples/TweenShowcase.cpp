/*
 * Start sets up the whole show in one go and leaves the running to the tween kit: one tween for
 * each mover, two on the behaviour's own fields, and a looping sequence on the third object.
 * Targets are handed over as objects and properties as text, so the names in SampleNames.h have to
 * match what the target offers, shownText and shownNumber included. OnGUI only reads those two
 * fields, and OnMoverLoop reaches the kit as a delegate bound to this behaviour.
 */
#include "Scripts/Game/Boot/Samples/TweenShowcase.h"

#include "Platform/TweenKit/TweenKit.h"
#include "Scripts/Game/Boot/Samples/SampleNames.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayout.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace Kelvandor
{
using OrvixEngine::Vector3;
using System::String;

namespace
{
constexpr float kMoverASeconds = 4.0f;
constexpr float kMoverBSeconds = 3.0f;
constexpr float kFieldSeconds = 3.0f;
constexpr float kSequenceStepSeconds = 1.0f;
constexpr float kShownNumberEnd = 27.5f;
// The kit's ease 6: quadratic in and out.
constexpr std::int32_t kMoverBEase = 6;

TweenKit::TweenParams* ShowcaseParams()
{
    return ScriptNew<TweenKit::TweenParams>();
}
} // namespace

void TweenShowcase::Ctor()
{
    // Gives the text tween a string to start from and OnGUI something to show before Start has
    // run.
    shownText = ScriptStringNew(DemoTextStartValue);
}

void TweenShowcase::Start()
{
    TweenKit::Tweens::Init(true, true, true);

    TweenKit::Tweens::To(
        moverA, kMoverASeconds,
        ShowcaseParams()->Prop(ScriptStringNew(WorldPositionProperty), Vector3{-3.0f, 6.0f, 0.0f}));

    // Position and angles share one tween, so one ease, one loop setting and one step callback
    // serve both.
    TweenKit::Tweens::To(
        moverB, kMoverBSeconds,
        ShowcaseParams()
            ->Prop(ScriptStringNew(WorldPositionProperty), Vector3{0.0f, 6.0f, 0.0f}, true)
            ->Prop(ScriptStringNew(AnglesProperty), Vector3{0.0f, 1024.0f, 0.0f}, true)
            ->Loops(-1, TweenKit::LoopType::Yoyo)
            ->Ease(TweenKit::EaseOfNumber(kMoverBEase))
            ->OnStepComplete(
                ScriptDelegateNew<TweenKit::TweenCallback, &TweenShowcase::OnMoverLoop>(this)));

    TweenKit::Tweens::To(
        this, kFieldSeconds,
        ShowcaseParams()
            ->PropText(ScriptStringNew(DemoTextProperty), ScriptStringNew(DemoTextEndValue))
            ->Ease(TweenKit::EaseType::Linear)
            ->Loops(-1, TweenKit::LoopType::Yoyo));
    TweenKit::Tweens::To(this, kFieldSeconds,
                         ShowcaseParams()
                             ->Prop(ScriptStringNew(DemoNumberProperty), kShownNumberEnd)
                             ->Ease(TweenKit::EaseType::Linear)
                             ->Loops(-1, TweenKit::LoopType::Yoyo));

    // The material is fetched through three null checks before the sequence exists. A missing
    // sequenceTarget or renderer therefore raises here, when the mover and field tweens have
    // already been started.
    OrvixEngine::Material* material =
        ScriptNullCheck(ScriptNullCheck(sequenceTarget)->GetComponent<OrvixEngine::Renderer>())
            ->get_material();
    OrvixEngine::Color faded = ScriptNullCheck(material)->get_color();
    // Only alpha changes in this copy of the current colour, so the tween fades the object without
    // shifting its hue.
    faded.a = 0.0f;
    TweenKit::Sequence* sequence = ScriptNew<TweenKit::Sequence>(
        ScriptNew<TweenKit::SequenceParams>()->Loops(-1, TweenKit::LoopType::Yoyo));
    sequence->Append(TweenKit::Tweens::To(
        sequenceTarget, kSequenceStepSeconds,
        ShowcaseParams()->Prop(ScriptStringNew(AnglesProperty), Vector3{360.0f, 0.0f, 0.0f})));
    sequence->Append(
        TweenKit::Tweens::To(sequenceTarget, kSequenceStepSeconds,
                             ShowcaseParams()->Prop(ScriptStringNew(WorldPositionProperty),
                                                    Vector3{0.0f, 6.0f, 0.0f}, true)));
    sequence->Append(TweenKit::Tweens::To(
        sequenceTarget, kSequenceStepSeconds,
        ShowcaseParams()->Prop(ScriptStringNew(AnglesProperty), Vector3{0.0f, 360.0f, 0.0f})));
    // The fade covers the second half of each pass.
    const float half = sequence->Duration() / 2.0f;
    // Duration has to be read after the three appends and before this insert. Three steps of 1
    // second give 3, so half is 1.5: the fade starts at 1.5 seconds, lasts 1.5 and ends with the
    // last step without lengthening the pass.
    sequence->Insert(
        half, TweenKit::Tweens::To(material, half,
                                   ShowcaseParams()->Prop(ScriptStringNew(ColorProperty), faded)));
    sequence->Play();
}

void TweenShowcase::OnGUI()
{
    OrvixEngine::GUILayout::Label(String::Concat(DemoTextLabel, shownText), nullptr);
    OrvixEngine::GUILayout::Label(String::Concat(DemoNumberLabel, shownNumber), nullptr);
}

void TweenShowcase::OnMoverLoop()
{
    OrvixEngine::Debug::Log(ScriptStringNew(DemoLoopMessage), this);
}

namespace
{
ORVIX_SCRIPT_CLASS(TweenShowcase, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(moverA, moverB, sequenceTarget, shownText, shownNumber);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, OnGUI, OnMoverLoop);
}
} // namespace
} // namespace Kelvandor
