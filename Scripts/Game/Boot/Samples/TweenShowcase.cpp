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
using namespace TweenKit;

namespace
{
constexpr float kMoverASeconds = 4.0f;
constexpr float kMoverBSeconds = 3.0f;
constexpr float kFieldSeconds = 3.0f;
constexpr float kSequenceStepSeconds = 1.0f;
constexpr float kShownNumberEnd = 27.5f;
// The kit's ease 6: quadratic in and out.
constexpr std::int32_t kMoverBEase = 6;

TweenParams* Params()
{
    return ScriptNew<TweenParams>();
}
} // namespace

void TweenShowcase::Ctor()
{
    shownText = ScriptStringNew(DemoTextStartValue);
}

void TweenShowcase::Start()
{
    Tweens::Init(true, true, true);

    Tweens::To(moverA, kMoverASeconds,
               Params()->Prop(ScriptStringNew(WorldPositionProperty), Vector3{-3.0f, 6.0f, 0.0f}));

    Tweens::To(
        moverB, kMoverBSeconds,
        Params()
            ->Prop(ScriptStringNew(WorldPositionProperty), Vector3{0.0f, 6.0f, 0.0f}, true)
            ->Prop(ScriptStringNew(AnglesProperty), Vector3{0.0f, 1024.0f, 0.0f}, true)
            ->Loops(-1, LoopType::Yoyo)
            ->Ease(EaseOfNumber(kMoverBEase))
            ->OnStepComplete(ScriptDelegateNew<TweenCallback, &TweenShowcase::OnMoverLoop>(this)));

    Tweens::To(this, kFieldSeconds,
               Params()
                   ->PropText(ScriptStringNew(DemoTextProperty), ScriptStringNew(DemoTextEndValue))
                   ->Ease(EaseType::Linear)
                   ->Loops(-1, LoopType::Yoyo));
    Tweens::To(this, kFieldSeconds,
               Params()
                   ->Prop(ScriptStringNew(DemoNumberProperty), kShownNumberEnd)
                   ->Ease(EaseType::Linear)
                   ->Loops(-1, LoopType::Yoyo));

    OrvixEngine::Material* material =
        ScriptNullCheck(ScriptNullCheck(sequenceTarget)->GetComponent<OrvixEngine::Renderer>())
            ->get_material();
    OrvixEngine::Color faded = ScriptNullCheck(material)->get_color();
    faded.a = 0.0f;
    auto* sequence = ScriptNew<Sequence>(ScriptNew<SequenceParams>()->Loops(-1, LoopType::Yoyo));
    sequence->Append(
        Tweens::To(sequenceTarget, kSequenceStepSeconds,
                   Params()->Prop(ScriptStringNew(AnglesProperty), Vector3{360.0f, 0.0f, 0.0f})));
    sequence->Append(Tweens::To(
        sequenceTarget, kSequenceStepSeconds,
        Params()->Prop(ScriptStringNew(WorldPositionProperty), Vector3{0.0f, 6.0f, 0.0f}, true)));
    sequence->Append(
        Tweens::To(sequenceTarget, kSequenceStepSeconds,
                   Params()->Prop(ScriptStringNew(AnglesProperty), Vector3{0.0f, 360.0f, 0.0f})));
    // The fade covers the second half of each pass.
    const float half = sequence->Duration() / 2.0f;
    sequence->Insert(
        half, Tweens::To(material, half, Params()->Prop(ScriptStringNew(ColorProperty), faded)));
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
