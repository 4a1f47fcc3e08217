/*
 * Takes a pooled beat object through one placement: it undoes what the last use left behind,
 * freezes and restarts the animation, and hands the object back. The beat field must be set before
 * Activate, because the kind decides whether the collider and markers are restored. A hit switches
 * those off for obstacles, so without the restore a reused obstacle would come back unmarked and
 * without contacts. Pause and Resume touch nothing but the animator's speed.
 */
#include "Scripts/Game/Race/BeatObject.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/OrvixEngine/Animator.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/TextComponents.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
namespace
{
bool IsObstacle(BeatEvent* beat)
{
    return ScriptNullCheck(beat)->kind >= 2;
}
} // namespace

void BeatObject::Ctor()
{
    CachedTransformBehaviour::Ctor();
    despawnDistance = 24.0f;
}

void BeatObject::Activate_Impl()
{
    missReported = false;
    // ClearAll pauses objects before it despawns them, so a reused one can arrive with its
    // animator at speed 0.
    SetAnimatorSpeed(1.0f);
    if (IsObstacle(beat))
    {
        if (OrvixEngine::Collider* collider = get_cachedCollider())
            collider->set_enabled(true);
        SetMarkersVisible(true);
    }
    // The first text mesh, asleep or not: a label switched off last time
    // must be found again.
    ScriptArray<OrvixEngine::TextMesh*>* labels =
        GetComponentsInChildren<OrvixEngine::TextMesh>(true);
    if (labels != nullptr && labels->Length() > 0)
    {
        OrvixEngine::TextMesh* label = labels->At(0);
        // The controller is looked up only when the prefab has a label, so prefabs without one do
        // not depend on it here.
        const bool shown = ScriptNullCheck(RaceContext::raceController.Get())->testMode;
        ScriptNullCheck(label->get_gameObject())->SetActive(shown);
        if (shown)
            label->set_text(beat->timeText);
    }
}

void BeatObject::Despawn_Impl()
{
    ScriptNullCheck(PrefabPool::instance)->Despawn(get_gameObject());
}

void BeatObject::Resume_Impl()
{
    SetAnimatorSpeed(1.0f);
}

void BeatObject::Pause_Impl()
{
    SetAnimatorSpeed(0.0f);
}

void BeatObject::SetAnimatorSpeed(float speed)
{
    if (auto* animator = GetComponentInChildren<OrvixEngine::Animator>())
        animator->set_speed(speed);
}

void BeatObject::SetMarkersVisible(bool visible)
{
    OrvixEngine::Transform* container = get_cachedTransform()->Find(MarkerContainerName());
    if (container == nullptr)
        return;
    const std::int32_t count = container->get_childCount();
    for (std::int32_t i = 0; i < count; ++i)
    {
        OrvixEngine::Transform* child = container->GetChild(i);
        // A substring match: "Marker" and "Marker (1)" both switch, while other children of the
        // container keep their state.
        if (ScriptNullCheck(child->get_name())->Contains(MarkerName()))
            ScriptNullCheck(child->get_gameObject())->SetActive(visible);
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(BeatObject, kGameImage, kGameNamespace)
{
    builder.Parent<CachedTransformBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(beat, effectsRoot, missReported, despawnDistance);
    ORVIX_CONSTRUCTOR();
    ORVIX_VIRTUALS(Activate, PlayHitEffect, Despawn, Resume, Pause);
    ORVIX_METHODS(SetMarkersVisible, Update, OnTriggerEnter, PlayMissEffect, ShowComboPopup,
                  ApplyEffectPreset, MilestoneDigits);
}
} // namespace
} // namespace Kelvandor
