/*
 * Changes the particle systems found at or below an object, in three independent ways. The scaler
 * and the cutoff gather them on waking: one rewrites their start values at once, the other keeps
 * the array until a douse message arrives. The timed shutdown runs as a coroutine, in which
 * RunShutdown only builds the iterator and MoveNext_Impl does the waiting, the dousing and the
 * final destruction. Its broadcast is also what reaches EmissionCutoff::Douse and other listeners
 * below the object.
 */
#include "Scripts/Game/Utility/Effects/ParticleEffects.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
using OrvixEngine::Mathf;
using OrvixEngine::ParticleSystem;

// Multiplies the current values in place, so a second call compounds: with effectScale 2, a size
// of 3 becomes 6, then 12.
void ParticleEffectScaler::ApplyScale()
{
    ScriptArray<ParticleSystem*>* systems = GetComponentsInChildren<ParticleSystem>();
    const float scale = effectScale;
    for (std::int32_t i = 0; i < systems->Length(); ++i)
    {
        ParticleSystem* system = ScriptNullCheck(systems->AtUnchecked(i));
        system->set_startSize(system->get_startSize() * scale);
        system->set_startSpeed(system->get_startSpeed() * scale);
        // The midpoint between scale and 1 softens the change: scale 2 makes a lifetime of 4 into
        // 6, not 8.
        system->set_startLifetime(system->get_startLifetime() * Mathf::Lerp(scale, 1.0f, 0.5f));
        // Particles already emitted keep their old size and speed, so they are dropped and the
        // system starts again with the new values.
        system->Clear();
        system->Play();
    }
}

void EmissionCutoff::CollectSystems()
{
    emittingSystems = GetComponentsInChildren<ParticleSystem>();
}

void EmissionCutoff::Douse()
{
    ScriptArray<ParticleSystem*>* systems = ScriptNullCheck(emittingSystems);
    for (std::int32_t i = 0; i < systems->Length(); ++i)
        ScriptNullCheck(systems->AtUnchecked(i))->set_enableEmission(false);
}

System::Collections::IEnumerator* TimedParticleShutdown::RunShutdown()
{
    // Nothing of the shutdown runs here; the work starts when the returned routine is first
    // advanced.
    auto* routine = ScriptNew<TimedParticleShutdownRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// Each yield leaves this function, so whatever must outlast one lives in the routine or its owner,
// never in a local.
bool TimedParticleShutdownRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    systems = owner->GetComponentsInChildren<ParticleSystem>();
    for (std::int32_t i = 0; i < systems->Length(); ++i)
        owner->longestParticleLifetime =
            Mathf::Max(ScriptNullCheck(systems->AtUnchecked(i))->get_startLifetime(),
                       owner->longestParticleLifetime);
    owner->shutdownTime = OrvixEngine::Time::get_time() +
                          OrvixEngine::Random::Range(owner->minLifeSeconds, owner->maxLifeSeconds);
    // The hold flag is tested on every resumption, so a hold set at any time before the loop ends
    // keeps it waiting past shutdownTime.
    while (OrvixEngine::Time::get_time() < owner->shutdownTime || owner->holdRequested)
        ORVIX_YIELD(nullptr);
    OrvixEngine::Debug::Log(
        System::String::Concat(UtilityNames::ShutdownLogPrefix(), owner->get_name()));
    for (std::int32_t i = 0; i < systems->Length(); ++i)
        ScriptNullCheck(systems->AtUnchecked(i))->set_enableEmission(false);
    owner->BroadcastMessage(UtilityNames::DouseMessage(),
                            OrvixEngine::SendMessageOptions::DontRequireReceiver);
    // Emission is off by now, but live particles still need time to fade. With start lifetimes of
    // 2 and 5 the object stays 5 more seconds; destroying it at once would cut them off.
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(owner->longestParticleLifetime));
    OrvixEngine::Object::Destroy(owner->get_gameObject());
    ORVIX_ITERATOR_END
}

namespace
{
using OrvixEngine::MonoBehaviour;

ORVIX_SCRIPT_CLASS(ParticleEffectScaler, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(effectScale);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, ApplyScale);
}
ORVIX_SCRIPT_CLASS(EmissionCutoff, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_PRIVATE_FIELDS(emittingSystems);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, CollectSystems, Douse);
}
ORVIX_SCRIPT_CLASS(TimedParticleShutdown, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(minLifeSeconds, maxLifeSeconds);
    ORVIX_PRIVATE_FIELDS(longestParticleLifetime, holdRequested, shutdownTime);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, RunShutdown, Hold);
}
ORVIX_SCRIPT_CLASS_NAMED(TimedParticleShutdownRoutine, kGameImage, kGameNamespace,
                         "TimedParticleShutdown/RunShutdown")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, systems);
    builder.Override<&TimedParticleShutdownRoutine::MoveNext_Impl>("MoveNext");
}
} // namespace
} // namespace Kelvandor
