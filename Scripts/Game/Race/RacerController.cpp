#include "Scripts/Game/Race/RacerController.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/PlayerLaneMover.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/Game/Race/SceneComponent.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
namespace
{
constexpr float kLaneWidth = 2.5f;
constexpr float kTiltDegrees = 8.0f;
constexpr float kTiltSeconds = 0.2f;
constexpr std::int32_t kLaneMoveSound = 14;
// The racer waits this far behind its place until the intro brings it in.
constexpr float kStartBehind = -40.0f;
} // namespace

void RacerController::Awake()
{
    instance = this;
    Begin();
}

void RacerController::OnEnable()
{
    InputEvents::Add(
        InputEvents::onLaneLeft,
        ScriptDelegateNew<InputEvents::LaneCallback, &RacerController::OnLaneLeft>(this));
    InputEvents::Add(
        InputEvents::onLaneRight,
        ScriptDelegateNew<InputEvents::LaneCallback, &RacerController::OnLaneRight>(this));
}

void RacerController::OnDisable()
{
    InputEvents::Remove(
        InputEvents::onLaneLeft,
        ScriptDelegateNew<InputEvents::LaneCallback, &RacerController::OnLaneLeft>(this));
    InputEvents::Remove(
        InputEvents::onLaneRight,
        ScriptDelegateNew<InputEvents::LaneCallback, &RacerController::OnLaneRight>(this));
}

void RacerController::Begin()
{
    OrvixEngine::Transform* transform = get_cachedTransform();
    startPosition = transform->get_localPosition();
    RaceContext::focusPosition = startPosition;
    transform->set_localPosition(
        Vector3{startPosition.x, startPosition.y, startPosition.z + kStartBehind});
}

void RacerController::ResetComponent()
{
    get_gameObject()->SetActive(true);
    RaceContext::focusPosition = startPosition;
    get_cachedTransform()->set_localPosition(startPosition);
    lane = 1;
    if (auto* box = ScriptAs<OrvixEngine::BoxCollider>(get_cachedCollider()))
    {
        box->set_center(Vector3{0.0f, 1.0f, 0.0f});
        box->set_size(Vector3{0.5f, 1.0f, 2.0f});
    }
}

void RacerController::OnLaneLeft(std::int32_t newLane)
{
    MoveToLane(newLane, -1);
}

void RacerController::OnLaneRight(std::int32_t newLane)
{
    MoveToLane(newLane, 1);
}

void RacerController::MoveToLane(std::int32_t newLane, std::int32_t direction)
{
    if (RaceContext::inMenu)
        return;
    lane = newLane;
    const float targetX = newLane == 0   ? startPosition.x - kLaneWidth
                          : newLane == 1 ? startPosition.x
                          : newLane == 2 ? startPosition.x + kLaneWidth
                                         : 0.0f;
    if (definition == nullptr)
        return;
    const float duration = OrvixEngine::Mathf::Clamp(0.5f - definition->handling, 0.2f, 0.5f);
    // The lane mover tweens x towards the focus, so the focus goes first.
    RaceContext::focusPosition = Vector3{targetX, startPosition.y, startPosition.z};
    ScriptNullCheck(GetComponent<PlayerLaneMover>())->Move(1, duration, 0.0f, 0.0f);
    TweenKit::Tweens::To(
        get_cachedTransform(), kTiltSeconds,
        ScriptNew<TweenKit::TweenParams>()
            ->Prop(RotationProperty(),
                   Vector3{0.0f, kTiltDegrees * static_cast<float>(direction), 0.0f})
            ->Ease(TweenKit::EaseType::EaseOutCubic)
            ->OnComplete(
                ScriptDelegateNew<TweenKit::TweenCallback, &RacerController::Untilt>(this)));
    GameAudio::PlaySoundIfPresent(kLaneMoveSound);
}

void RacerController::Untilt()
{
    TweenKit::Tweens::To(get_cachedTransform(), kTiltSeconds,
                         ScriptNew<TweenKit::TweenParams>()
                             ->Prop(RotationProperty(), Vector3{0.0f, 0.0f, 0.0f})
                             ->Ease(TweenKit::EaseType::EaseOutCubic));
}

void RacerController::StartTracking()
{
    StartCoroutine(CreateTrackingRoutine());
}

void RacerController::StopTracking()
{
    StopAllCoroutines();
}

System::Collections::IEnumerator* RacerController::CreateTrackingRoutine()
{
    auto* routine = ScriptNew<RacerTrackingRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

bool RacerTrackingRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    for (;;)
    {
        RaceContext::racerPosition = ScriptNullCheck(owner)->FrontPoint();
        ORVIX_YIELD(nullptr);
    }
    ORVIX_ITERATOR_END
}

OrvixEngine::Vector3 RacerController::FrontPoint()
{
    const Vector3 p = get_cachedTransform()->get_position();
    return Vector3{p.x, p.y, p.z + 1.0f};
}

OrvixEngine::Vector3 RacerController::MarkerPosition()
{
    return ScriptNullCheck(get_cachedTransform()->Find(RacerMarkerChild()))->get_position();
}

namespace
{
ORVIX_SCRIPT_CLASS(RacerTrackingRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&RacerTrackingRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(RacerController, kGameImage, kGameNamespace)
{
    builder.Parent<CachedTransformBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<ISceneComponent>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(lane, startPosition, definition);
    ORVIX_METHODS(Awake, OnEnable, OnDisable, Begin, ResetComponent, OnLaneLeft, OnLaneRight,
                  StartTracking, StopTracking, CreateTrackingRoutine, FrontPoint, MarkerPosition,
                  Untilt);
}
} // namespace
} // namespace Kelvandor
