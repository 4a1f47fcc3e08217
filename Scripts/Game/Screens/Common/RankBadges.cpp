/*
 * Switches a row of badge objects over to a single one and sets it turning with an endless tween.
 * The row is cleared before the index is judged, so a bad index cannot leave an earlier rank on
 * view.
 */
#include "Scripts/Game/Screens/Common/RankBadges.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace Kelvandor
{
OrvixEngine::Transform* RankBadges::ShowSpinning(ScriptArray<OrvixEngine::Transform*>* badges,
                                                 std::int32_t index)
{
    // A null array counts as length 0: the loop is skipped and every index ends in the warning.
    // With three badges, 0 to 2 pass the range test, while -1 and 3 give null without touching the
    // array.
    const std::int32_t count = badges != nullptr ? badges->get_Length() : 0;
    for (std::int32_t i = 0; i < count; ++i)
    {
        if (Alive(badges->At(i)))
            badges->At(i)->get_gameObject()->SetActive(false);
    }
    OrvixEngine::Transform* badge = index >= 0 && index < count ? badges->At(index) : nullptr;
    if (!Alive(badge))
    {
        OrvixEngine::Debug::LogWarning(
            System::String::Concat(ScriptStringNew(ScreenTexts::NoRankBadgeLog), index));
        return nullptr;
    }
    badge->get_gameObject()->SetActive(true);
    // An endless tween does not finish by itself, so a repeated call for the same badge has to end
    // the running turn first; otherwise two relative rotations would drive one transform.
    TweenKit::Tweens::KillTweensOf(badge);
    // Relative and incremental: each turn starts where the last one ended.
    TweenKit::Tweens::To(
        badge, kTurnSeconds,
        ScriptNew<TweenKit::TweenParams>()
            ->Prop(ORVIX_STR("localRotation"), OrvixEngine::Vector3{0.0f, 0.0f, -360.0f}, true)
            ->Ease(TweenKit::EaseType::Linear)
            ->Loops(-1, TweenKit::LoopType::Incremental));
    return badge;
}
} // namespace Kelvandor
