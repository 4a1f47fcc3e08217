/*
 * Runs the per-frame and timed checks that stop, remove or hold back particle effects. Two of the
 * components wait in coroutines: each starts one by method name, and that method returns an
 * iterator object whose owner field leads back to the component. The others count down or look at
 * their own object in Update. A looping effect needs two of them in turn: TimedEmissionStop ends
 * the emission, and after that ParticleAutoDestruct can find the particles gone.
 */
#include "Scripts/Game/Utility/Demos/EffectLifetime.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/Demos/EffectMotion.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Light.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
using OrvixEngine::ParticleSystem;

void TimedEmissionStop::Update()
{
    // At zero or below the countdown is over, which keeps the stop below to a single run. With the
    // default emitDuration of 2.5 and frames of 0.5 seconds, the fifth Update stops the emission
    // and later ones return here.
    if (remaining <= 0.0f)
        return;
    remaining -= OrvixEngine::Time::get_deltaTime();
    if (remaining > 0.0f)
        return;
    ScriptNullCheck(GetComponent<ParticleSystem>())->Stop(true);
    // The mover is optional: on an object without one, only the emission is stopped.
    RandomTiltForwardMover* mover = get_gameObject()->GetComponent<RandomTiltForwardMover>();
    if (OrvixEngine::Object::op_Implicit(mover))
        mover->set_enabled(false);
}

void ParticleAutoDestruct::OnEnable()
{
    StartCoroutine(ORVIX_STR("CheckAliveLoop"));
}

System::Collections::IEnumerator* ParticleAutoDestruct::CheckAliveLoop()
{
    auto* routine = ScriptNew<ParticleAutoDestructRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

bool ParticleAutoDestructRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    do
    {
        // Waiting before the first test gives a fresh system half a second to emit; tested at
        // once, one with no particles yet could be removed. The price is that an object may
        // outlive its last particle by about that long.
        ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(0.5f));
    } while (
        ScriptNullCheck(ScriptNullCheck(owner)->GetComponent<ParticleSystem>())->IsAlive(true));
    // EffectSpawnPool sets deactivateOnly on its copies, because they must survive to be handed
    // out again.
    if (owner->deactivateOnly)
        owner->get_gameObject()->SetActive(false);
    else
        OrvixEngine::Object::Destroy(owner->get_gameObject());
    ORVIX_ITERATOR_END
}

void DestroyWhenChildless::Update()
{
    // An object that has no children to begin with goes on its first Update.
    if (get_transform()->get_childCount() == 0)
        OrvixEngine::Object::Destroy(get_gameObject());
}

void DelayedEmissionStart::Start()
{
    // Kept in the field because the coroutine switches exactly these systems on again; one added
    // under the object later is not touched.
    systems = GetComponentsInChildren<ParticleSystem>();
    for (std::int32_t i = 0; i < ScriptNullCheck(systems)->Length(); ++i)
        ScriptNullCheck(systems->At(i))->set_enableEmission(false);
    StartCoroutine(ORVIX_STR("ReleaseEmissionLoop"));
}

System::Collections::IEnumerator* DelayedEmissionStart::ReleaseEmissionLoop()
{
    auto* routine = ScriptNew<DelayedEmissionStartRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

bool DelayedEmissionStartRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(nullptr);
    for (std::int32_t i = 0; i < ScriptNullCheck(ScriptNullCheck(owner)->systems)->Length(); ++i)
    {
        ParticleSystem* system = ScriptNullCheck(owner->systems->At(i));
        system->set_enableEmission(true);
        system->Play(true);
    }
    ORVIX_ITERATOR_END
}

void EffectLightFader::Awake()
{
    // Read once, before a fade has changed the light, so a later activation fades from the
    // original value and not from where the last fade stopped.
    startIntensity = ScriptNullCheck(GetComponent<OrvixEngine::Light>())->get_intensity();
}

void EffectLightFader::OnEnable()
{
    elapsed = 0.0f;
    delayLeft = lightDelay;
    // With a delay the light stays dark until Update has used up delayLeft; without one its
    // enabled state is left alone.
    if (lightDelay > 0.0f)
        ScriptNullCheck(GetComponent<OrvixEngine::Light>())->set_enabled(false);
}

void EffectLightFader::Update()
{
    const float dt = OrvixEngine::Time::get_deltaTime();
    OrvixEngine::Light* light = ScriptNullCheck(GetComponent<OrvixEngine::Light>());
    if (delayLeft > 0.0f)
    {
        delayLeft -= dt;
        if (delayLeft <= 0.0f)
            light->set_enabled(true);
        // The frame that ends the delay only turns the light on. The fade starts on the next one,
        // with elapsed still at zero.
        return;
    }
    // 0 / 0 with no fade time is not below 1: done at once.
    const float t = elapsed / fadeTime;
    if (t < 1.0f)
    {
        // elapsed grows after it is used, so the first step shows startIntensity itself. With a
        // fadeTime of 2, a start of 4 and a target of 0, half a second gives t = 0.25 and an
        // intensity of 3.
        light->set_intensity(OrvixEngine::Mathf::Lerp(startIntensity, targetIntensity, t));
        elapsed += dt;
    }
    else if (destroyWhenDone)
    {
        // EffectSpawnPool clears destroyWhenDone on its copies, so a pooled object stays once its
        // light has faded.
        OrvixEngine::Object::Destroy(get_gameObject());
    }
}

namespace
{
using OrvixEngine::MonoBehaviour;

System::Object* RequiresParticleSystem()
{
    return ScriptNew<OrvixEngine::ComponentRequirementAttribute>(
        ScriptTypeObjectOf<ParticleSystem>());
}
System::Object* RequiresLight()
{
    return ScriptNew<OrvixEngine::ComponentRequirementAttribute>(
        ScriptTypeObjectOf<OrvixEngine::Light>());
}

ORVIX_SCRIPT_CLASS(TimedEmissionStop, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresParticleSystem);
    ORVIX_FIELDS(emitDuration);
    ORVIX_PRIVATE_FIELDS(remaining);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Update);
}
ORVIX_SCRIPT_CLASS(ParticleAutoDestruct, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresParticleSystem);
    ORVIX_FIELDS(deactivateOnly);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnEnable, CheckAliveLoop);
}
ORVIX_SCRIPT_CLASS_NAMED(ParticleAutoDestructRoutine, kGameImage, kGameNamespace,
                         "ParticleAutoDestruct/CheckAliveLoop")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    // Binds the body to the iterator's MoveNext, the call that advances the coroutine from one
    // yield to the next.
    builder.Override<&ParticleAutoDestructRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(DestroyWhenChildless, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Update);
}
ORVIX_SCRIPT_CLASS(DelayedEmissionStart, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_PRIVATE_FIELDS(systems);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, ReleaseEmissionLoop);
}
ORVIX_SCRIPT_CLASS_NAMED(DelayedEmissionStartRoutine, kGameImage, kGameNamespace,
                         "DelayedEmissionStart/ReleaseEmissionLoop")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&DelayedEmissionStartRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(EffectLightFader, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresLight);
    ORVIX_FIELDS(fadeTime, lightDelay, targetIntensity, destroyWhenDone);
    ORVIX_PRIVATE_FIELDS(startIntensity, elapsed, delayLeft);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, OnEnable, Update);
}
} // namespace
} // namespace Kelvandor
