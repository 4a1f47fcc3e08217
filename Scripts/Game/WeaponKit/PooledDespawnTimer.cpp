/*
 * Gives a pooled object back by one of two routes: a timer armed at hand-out or the mouse button's
 * release seen in Update. The flag waitForRelease links them: OnPoolSpawned skips the timer while
 * it is set, OnDelayElapsed sets it for a looping source, and Update acts on it.
 */
#include "Scripts/Game/WeaponKit/PooledDespawnTimer.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/WeaponEffectPool.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"
#include "Scripts/Game/WeaponKit/WeaponTimerService.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Input.h"

namespace Kelvandor::WeaponKit
{
void PooledDespawnTimer::Awake()
{
    ownAudioSource = GetComponent<OrvixEngine::AudioSource>();
}

bool PooledDespawnTimer::HasLoopingSource()
{
    return OrvixEngine::Object::op_Implicit(ownAudioSource) && ownAudioSource->get_loop();
}

void PooledDespawnTimer::ReturnToPool()
{
    ScriptNullCheck(static_cast<WeaponEffectPool*>(WeaponEffectPool::activeInstance))
        ->Despawn(get_transform());
}

void PooledDespawnTimer::OnPoolSpawned()
{
    if (waitForRelease)
        return;
    ScriptNullCheck(static_cast<WeaponTimerService*>(WeaponTimerService::activeInstance))
        ->AddTimer(
            1, ScriptDelegateNew<WeaponTimerCallback, &PooledDespawnTimer::OnDelayElapsed>(this),
            despawnDelay);
}

void PooledDespawnTimer::OnDelayElapsed()
{
    if (HasLoopingSource())
    {
        // The flag outlives this use, so the next OnPoolSpawned arms no timer and the looping
        // player again waits for the release.
        waitForRelease = true;
        return;
    }
    // Only an object with a source that does not loop is switched back to the timer; one without a
    // source keeps its setting.
    if (OrvixEngine::Object::op_Implicit(ownAudioSource))
        waitForRelease = false;
    ReturnToPool();
}

void PooledDespawnTimer::Update()
{
    if (!OrvixEngine::Input::GetMouseButtonUp(0))
        return;
    if (HasLoopingSource() || waitForRelease)
        ReturnToPool();
}

namespace
{
ORVIX_SCRIPT_CLASS(PooledDespawnTimer, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(despawnDelay, waitForRelease);
    ORVIX_PRIVATE_FIELDS(ownAudioSource);
    ORVIX_METHODS(Awake, OnPoolSpawned, Update, OnDelayElapsed);
}
} // namespace
} // namespace Kelvandor::WeaponKit
