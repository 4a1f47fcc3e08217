/*
 * Slides the object sideways with a tween on the x axis of its local position. Move builds and
 * returns that tween. NudgeRoutine hands out an iterator that calls Move twice on its owner, with
 * a wait between the two.
 */
#include "Scripts/Game/Race/PlayerLaneMover.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
TweenKit::Tween* PlayerLaneMover::Move(std::int32_t loopCount, float duration, float delay,
                                       float xOffset)
{
    // The focus is read once, at the call: a focus x of 2 and an offset of 0.15 give a target of
    // 2.15, and a later focus change does not redirect this tween.
    const float targetX = RaceContext::focusPosition.Get().x + xOffset;
    return TweenKit::Tweens::To(get_transform(), duration,
                                ScriptNew<TweenKit::TweenParams>()
                                    ->PropAxis(PositionProperty(), 0, targetX)
                                    ->Ease(TweenKit::EaseType::EaseOutCubic)
                                    ->Loops(loopCount, TweenKit::LoopType::Yoyo)
                                    ->Delay(delay));
}

System::Collections::IEnumerator* PlayerLaneMover::NudgeRoutine()
{
    // Creating the iterator moves nothing; the first Move happens when the routine is first
    // stepped.
    auto* routine = ScriptNew<LaneNudgeIterator>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

bool LaneNudgeIterator::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ScriptNullCheck(owner)->Move(1, 0.6f, 0.0f, 0.15f);
    // The wait equals the duration of the first move; change both together.
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(0.6f));
    ScriptNullCheck(owner)->Move(100, 0.04f, 0.0f, 0.0005f);
    ORVIX_ITERATOR_END
}

namespace
{
ORVIX_SCRIPT_CLASS(LaneNudgeIterator, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&LaneNudgeIterator::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(PlayerLaneMover, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_METHODS(Move, NudgeRoutine);
}
} // namespace
} // namespace Kelvandor
