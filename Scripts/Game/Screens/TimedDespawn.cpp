/*
 * Enabling starts a one-shot timer and disabling drops it; when the timer runs out, poolKind picks
 * which of the pool's three return calls receives the game object.
 */
#include "Scripts/Game/Screens/TimedDespawn.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/BeatObjectSpawner.h"
#include "Scripts/Game/Race/PrefabPool.h"

namespace Kelvandor
{
void TimedDespawn::OnEnable()
{
    Schedule();
}
void TimedDespawn::OnDisable()
{
    CancelSchedule();
}

void TimedDespawn::Schedule()
{
    // The timer finds the method by this string, so it must match the name registered in
    // ORVIX_METHODS below.
    Invoke(ORVIX_STR("Despawn"), delay);
}
void TimedDespawn::CancelSchedule()
{
    CancelInvoke();
}

void TimedDespawn::Despawn()
{
    PrefabPool* pool = ScriptNullCheck(static_cast<PrefabPool*>(PrefabPool::instance));
    switch (poolKind)
    {
    case 0:
        pool->Despawn(get_gameObject());
        break;
    case 1:
        pool->DespawnSegment(get_gameObject());
        break;
    case 2:
        pool->DespawnContent(get_gameObject());
        // Read for kind 2 alone; with kinds 0 and 1 the flag changes nothing.
        if (countsAsEffect)
            BeatObjectSpawner::hitEffectCount -= 1;
        break;
    default:
        break;
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(TimedDespawn, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(poolKind, countsAsEffect, delay);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnEnable, OnDisable, Schedule, CancelSchedule, Despawn);
}
} // namespace
} // namespace Kelvandor
