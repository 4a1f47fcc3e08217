/*
 * Fades a raw image in with a pulsing texture and out again, back to its normal one. Show swaps
 * the texture and starts a routine that calls PulseStep every frame; Hide stops the routine and
 * lets the end of the fade restore the image. The pulse changes only the image's UV rectangle, not
 * its transform.
 */
#include "Scripts/Game/Screens/RawImagePulse.h"

#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Screens/UiUtil.h"
#include "Scripts/OrvixEngine.UI/Graphics/RawImage.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using TweenKit::TweenCallback;

bool RawImagePulseRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    for (;;)
    {
        ScriptNullCheck(owner)->PulseStep(OrvixEngine::Time::get_deltaTime());
        ORVIX_YIELD(nullptr);
    }
    ORVIX_ITERATOR_END
}

// With these defaults a pulse runs from 1.8 down to 0.9 at 3 per second, about 0.3 s; the first
// one starts at 1.0.
void RawImagePulse::Ctor()
{
    scale = 1.0f;
    shrinkSpeed = 3.0f;
    minScale = 0.9f;
    resetScale = 1.8f;
}

void RawImagePulse::Init()
{
    ownTransform = get_transform();
    rawImage = GetComponent<OrvixEngine::UI::RawImage>();
}

void RawImagePulse::Show()
{
    // An image switched on this frame has not started yet.
    if (rawImage == nullptr)
        Init();
    OrvixEngine::UI::RawImage* image = ScriptNullCheck(rawImage);
    image->set_texture(pulseTexture);
    // Drops a fade-out still under way, whose completion would put the normal texture back during
    // the pulse.
    TweenKit::Tweens::KillTweensOf(image);
    ScriptNullCheck(UiUtil::FadeGraphic(image, false, TweenKit::EaseType(8), 1.0f, 0.5f, 0.0f))
        ->m_OnComplete = ScriptDelegateNew<TweenCallback, &RawImagePulse::Nothing>(this);
    StartCoroutine(PulseRoutine());
}

void RawImagePulse::Hide()
{
    // An image switched on this frame has not started yet.
    if (rawImage == nullptr)
        Init();
    OrvixEngine::UI::RawImage* image = ScriptNullCheck(rawImage);
    TweenKit::Tweens::KillTweensOf(image);
    ScriptNullCheck(UiUtil::FadeGraphic(image, false, TweenKit::EaseType(8), 0.0f, 0.5f, 0.0f))
        ->m_OnComplete = ScriptDelegateNew<TweenCallback, &RawImagePulse::RestoreTexture>(this);
    // The UV rectangle stays at its last pulse size during the fade, until RestoreTexture resets
    // it.
    StopAllCoroutines();
}

void RawImagePulse::RestoreTexture()
{
    OrvixEngine::UI::RawImage* image = ScriptNullCheck(rawImage);
    image->set_texture(normalTexture);
    // Shows the whole texture again; without this the normal one would keep the zoom of the last
    // pulse step.
    image->set_uvRect(OrvixEngine::Rect{0.0f, 0.0f, 1.0f, 1.0f});
}

System::Collections::IEnumerator* RawImagePulse::PulseRoutine()
{
    auto* routine = ScriptNew<RawImagePulseRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

void RawImagePulse::PulseStep(float frameTime)
{
    float s = scale;
    if (s <= 0.0f)
        s = scale = kSmallestScale;
    // Starts the next pulse in the step after the scale fell below the minimum, so one frame is
    // drawn slightly under it.
    if (s < minScale)
        s = scale = resetScale;
    scale = s - frameTime * shrinkSpeed;
    // A long frame can overshoot zero: 1.8 - 1.0 * 3 is -1.2. The floor keeps the division below
    // valid.
    if (scale < kSmallestScale)
        scale = kSmallestScale;
    // The rectangle is centred on the texture. A scale of 1.5 gives e = 0.667 and a corner at
    // 0.167, so the middle two thirds fill the image, enlarged 1.5 times.
    const float e = 1.0f / scale;
    ScriptNullCheck(rawImage)->set_uvRect(
        OrvixEngine::Rect{0.5f - e / 2.0f, 0.5f - e / 2.0f, e, e});
}

namespace
{
ORVIX_SCRIPT_CLASS(RawImagePulseRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&RawImagePulseRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(RawImagePulse, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(normalTexture, pulseTexture, scale, shrinkSpeed, minScale, resetScale,
                 ownTransform, rawImage);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Init, Show, Hide, RestoreTexture, Nothing, PulseRoutine, PulseStep);
}
} // namespace
} // namespace Kelvandor
