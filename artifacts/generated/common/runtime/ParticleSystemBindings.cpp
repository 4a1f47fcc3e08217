// Native bodies of OrvixEngine.ParticleSystem, ParticleSystemRenderer,
// ParticleCollisionEvent and ParticleSystemExtensionsImpl. Bodies on particle
// data wait for the frame's particle jobs first; the render-mode setter and
// the collision-event queries touch nothing the jobs write. Main thread.
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Particles/ParticleCollisionEvents.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <algorithm>
#include <cstdint>

namespace
{
// The receiver first (null or destroyed: NullReferenceException), then the
// wait, so a raise leaves the jobs alone.
ParticleSystem* SyncedParticleSystem(ScriptingObjectPtr self)
{
    // A raise leaves the function at this point, which is why the conversion must stay above the
    // wait.
    ParticleSystem* system = NativeFromScriptingWrapperChecked<ParticleSystem>(self);
    // The call is static: it waits for the particle jobs as a whole, not only for this system's.
    // After it the caller may read and change particle data on the main thread.
    ParticleSystem::SyncJobs();
    return system;
}

// Element i of a particle or event array: the records lie one after another.
template <class Record> Record* ParticleArrayElements(ScriptingArrayPtr array)
{
    // Asks for the address of element 0 with the record size as stride, and treats the rest as a
    // plain C array. The managed element must have the same size and layout as Record. Callers
    // make sure the array has at least one element first.
    return static_cast<Record*>(ScriptingArrayElementAddress(array, 0, sizeof(Record)));
}

// Folds a null array into length 0, so callers need a single test for "nothing to read or write"
// and never ask a null array for its length.
std::int32_t ParticleArrayLength(ScriptingArrayPtr array)
{
    return array != nullptr ? ScriptingArrayGetLength(array) : 0;
}

// Script booleans are returned as an explicit 1 or 0, as in the other boolean getters here.
ScriptingBool ParticleSystemGetLoopBody(ScriptingObjectPtr self)
{
    return SyncedParticleSystem(self)->GetLoop() ? 1 : 0;
}

// The setters on the system share this shape: check the receiver, wait for the jobs, then store.
// Writing without the wait could change state a running job still reads. Values go on as given,
// with no clamping in this layer.
void ParticleSystemSetTimeBody(ScriptingObjectPtr self, float time)
{
    SyncedParticleSystem(self)->SetTime(time);
}

void ParticleSystemSetPlaybackSpeedBody(ScriptingObjectPtr self, float speed)
{
    SyncedParticleSystem(self)->SetPlaybackSpeed(speed);
}

// Any nonzero script boolean counts as true; the comparison turns it into a proper C++ bool.
void ParticleSystemSetEnableEmissionBody(ScriptingObjectPtr self, ScriptingBool enabled)
{
    SyncedParticleSystem(self)->SetEnableEmission(enabled != 0);
}

void ParticleSystemSetEmissionRateBody(ScriptingObjectPtr self, float rate)
{
    SyncedParticleSystem(self)->SetEmissionRate(rate);
}

float ParticleSystemGetStartSpeedBody(ScriptingObjectPtr self)
{
    return SyncedParticleSystem(self)->GetStartSpeed();
}

void ParticleSystemSetStartSpeedBody(ScriptingObjectPtr self, float speed)
{
    SyncedParticleSystem(self)->SetStartSpeed(speed);
}

float ParticleSystemGetStartSizeBody(ScriptingObjectPtr self)
{
    return SyncedParticleSystem(self)->GetStartSize();
}

void ParticleSystemSetStartSizeBody(ScriptingObjectPtr self, float size)
{
    SyncedParticleSystem(self)->SetStartSize(size);
}

// The colour is a struct, so it arrives by pointer and is dereferenced here, while the plain
// floats around it come by value.
void ParticleSystemSetStartColorBody(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    SyncedParticleSystem(self)->SetStartColor(*color);
}

float ParticleSystemGetStartLifetimeBody(ScriptingObjectPtr self)
{
    return SyncedParticleSystem(self)->GetStartLifetime();
}

void ParticleSystemSetStartLifetimeBody(ScriptingObjectPtr self, float lifetime)
{
    SyncedParticleSystem(self)->SetStartLifetime(lifetime);
}

// Reports the system's particle limit, not how many particles are alive; GetParticles below works
// from the live count.
std::int32_t ParticleSystemGetMaxParticlesBody(ScriptingObjectPtr self)
{
    return SyncedParticleSystem(self)->GetMaxParticles();
}

// A size below 0 or past the array's end means the whole array; a null
// array holds 0 particles.
void ParticleSystemSetParticlesBody(ScriptingObjectPtr self, ScriptingArrayPtr particles, std::int32_t size)
{
    ParticleSystem* system = SyncedParticleSystem(self);
    const std::int32_t length = ParticleArrayLength(particles);
    // With an array of 100, a size of 30 gives 30, while -1 and 150 both give 100. The count
    // therefore never exceeds what the array holds, and a null array gives 0 for each size.
    const std::int32_t count = size < 0 || size > length ? length : size;
    // A count of 0 sends a null pointer, because element 0 of an empty array has no address to
    // take. The call is still made, so the system is told about the empty set.
    system->SetParticles(count > 0 ? ParticleArrayElements<ParticleRecord>(particles) : nullptr, count);
}

// Fills the script's array with as many particles as fit and returns the number from the system.
// Array elements past that number are left as they were, so the script must use the return value
// and not the array length.
std::int32_t ParticleSystemGetParticlesBody(ScriptingObjectPtr self, ScriptingArrayPtr particles)
{
    ParticleSystem* system = SyncedParticleSystem(self);
    const std::int32_t length = ParticleArrayLength(particles);
    // The smaller of array length and live count: 80 particles into an array of 50 gives 50, into
    // an array of 100 gives 80. The length is never negative, so widening it to size_t for the
    // comparison is harmless.
    const std::int32_t count =
        static_cast<std::int32_t>(std::min<std::size_t>(std::size_t(length), system->GetParticles().GetCount()));
    // Covers a null array, an empty one and a system without particles, before the address of
    // element 0 is asked for.
    if (count <= 0)
        return 0;
    // This two-argument overload copies records out; the one without arguments, used above, gives
    // access to the particle storage itself.
    return system->GetParticles(ParticleArrayElements<ParticleRecord>(particles), count);
}

// Play and Clear are called with true, whereas Stop and Pause take no argument. The script passes
// no such flag, so the value is fixed here.
void ParticleSystemPlayBody(ScriptingObjectPtr self)
{
    SyncedParticleSystem(self)->Play(true);
}

void ParticleSystemStopBody(ScriptingObjectPtr self)
{
    SyncedParticleSystem(self)->Stop();
}

void ParticleSystemPauseBody(ScriptingObjectPtr self)
{
    SyncedParticleSystem(self)->Pause();
}

void ParticleSystemClearBody(ScriptingObjectPtr self)
{
    SyncedParticleSystem(self)->Clear(true);
}

// Waits like the setters do, so the answer reflects finished jobs and not a half-updated particle
// set.
ScriptingBool ParticleSystemIsAliveBody(ScriptingObjectPtr self)
{
    return SyncedParticleSystem(self)->IsAlive() ? 1 : 0;
}

// Emits by number only and leaves the particles' properties to the system; the body below takes
// one fully described particle instead. The count isn't checked here.
void ParticleSystemEmitCountBody(ScriptingObjectPtr self, std::int32_t count)
{
    SyncedParticleSystem(self)->Emit(count);
}

// The record is read straight from script memory, so the managed particle struct must match
// ParticleRecord field for field.
void ParticleSystemEmitParticleBody(ScriptingObjectPtr self, const ParticleRecord* particle)
{
    SyncedParticleSystem(self)->EmitParticle(*particle);
}

// Stored as given: what an unknown mode draws is the renderer's business.
void ParticleSystemRendererSetRenderModeBody(ScriptingObjectPtr self, std::int32_t mode)
{
    NativeFromScriptingWrapperChecked<ParticleSystemRenderer>(self)->SetRenderMode(mode);
}

// A static member: it has no receiver, just the ID stored in a collision event. It never raises
// for an unknown collider but returns null.
ScriptingObjectPtr ParticleCollisionEventInstanceIDToColliderBody(std::int32_t instanceID)
{
    // The "none" ID is answered at once, without a lookup.
    if (instanceID == kInstanceIDNone)
        return nullptr;
    // The collider may have been destroyed since the event was recorded, so the lookup can come
    // back empty and is tested before wrapping.
    Object* object = DereferencePPtr(instanceID);
    return object != nullptr ? GetOrCreateManagedWrapper(object) : nullptr;
}

// Gives the script a size for the array it passes to GetCollisionEvents. The count isn't tied to
// one GameObject, while that query picks out the events of a single one.
std::int32_t ParticleSystemGetSafeCollisionEventSizeBody(ScriptingObjectPtr system)
{
    const ParticleSystem* native = NativeFromScriptingWrapperChecked<ParticleSystem>(system);
    return static_cast<std::int32_t>(native->GetParticles().collisionEvents.GetPreviousCount());
}

std::int32_t ParticleSystemGetCollisionEventsBody(ScriptingObjectPtr system, ScriptingObjectPtr gameObject,
                                                  ScriptingArrayPtr events)
{
    const ParticleSystem* native = NativeFromScriptingWrapperChecked<ParticleSystem>(system);
    // Both objects are checked before the array is looked at, so a null or destroyed GameObject
    // raises even when the array is null or empty.
    const Orvix::GameObject* other = NativeFromScriptingWrapperChecked<Orvix::GameObject>(gameObject);
    const std::int32_t length = ParticleArrayLength(events);
    if (length <= 0)
        return 0;
    // The array length goes along as the capacity, and the GameObject is matched by its instance
    // ID. The return value is the number reported by the query, narrowed to the script's int.
    return static_cast<std::int32_t>(native->GetParticles().collisionEvents.GetEvents(
        other->GetInstanceID(), ParticleArrayElements<ParticleCollisionEvent>(events), std::size_t(length)));
}

// Takes the class as well as the member, since several classes are bound here. ParticleSystem with
// get_loop defines Register_OrvixEngine_ParticleSystem_get_loop and registers
// "OrvixEngine.ParticleSystem::get_loop".
#define ORVIX_PARTICLE_BINDING(className, member, body)                                              \
    void Register_OrvixEngine_##className##_##member()                                               \
    {                                                                                                \
        AddInternalCall("OrvixEngine." #className "::" #member, reinterpret_cast<const void*>(&body)); \
    }

// The cast inside the macro hides the body's signature from the compiler, so a body paired with
// the wrong member would still build. Each line also needs its entry in the table below.
ORVIX_PARTICLE_BINDING(ParticleSystem, get_loop, ParticleSystemGetLoopBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, set_time, ParticleSystemSetTimeBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, set_playbackSpeed, ParticleSystemSetPlaybackSpeedBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, set_enableEmission, ParticleSystemSetEnableEmissionBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, set_emissionRate, ParticleSystemSetEmissionRateBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, get_startSpeed, ParticleSystemGetStartSpeedBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, set_startSpeed, ParticleSystemSetStartSpeedBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, get_startSize, ParticleSystemGetStartSizeBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, set_startSize, ParticleSystemSetStartSizeBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, INTERNAL_set_startColor, ParticleSystemSetStartColorBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, get_startLifetime, ParticleSystemGetStartLifetimeBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, set_startLifetime, ParticleSystemSetStartLifetimeBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, get_maxParticles, ParticleSystemGetMaxParticlesBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, SetParticles, ParticleSystemSetParticlesBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, GetParticles, ParticleSystemGetParticlesBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, Internal_Play, ParticleSystemPlayBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, Internal_Stop, ParticleSystemStopBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, Internal_Pause, ParticleSystemPauseBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, Internal_Clear, ParticleSystemClearBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, Internal_IsAlive, ParticleSystemIsAliveBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, INTERNAL_CALL_Emit, ParticleSystemEmitCountBody)
ORVIX_PARTICLE_BINDING(ParticleSystem, Internal_Emit, ParticleSystemEmitParticleBody)
ORVIX_PARTICLE_BINDING(ParticleSystemRenderer, set_renderMode, ParticleSystemRendererSetRenderModeBody)
ORVIX_PARTICLE_BINDING(ParticleCollisionEvent, InstanceIDToCollider, ParticleCollisionEventInstanceIDToColliderBody)
ORVIX_PARTICLE_BINDING(ParticleSystemExtensionsImpl, GetSafeCollisionEventSize,
                       ParticleSystemGetSafeCollisionEventSizeBody)
ORVIX_PARTICLE_BINDING(ParticleSystemExtensionsImpl, GetCollisionEvents, ParticleSystemGetCollisionEventsBody)
#undef ORVIX_PARTICLE_BINDING

const ScriptBindingRegistrationFunction kParticleSystemBindings[] = {
    &Register_OrvixEngine_ParticleSystem_get_loop,
    &Register_OrvixEngine_ParticleSystem_set_time,
    &Register_OrvixEngine_ParticleSystem_set_playbackSpeed,
    &Register_OrvixEngine_ParticleSystem_set_enableEmission,
    &Register_OrvixEngine_ParticleSystem_set_emissionRate,
    &Register_OrvixEngine_ParticleSystem_get_startSpeed,
    &Register_OrvixEngine_ParticleSystem_set_startSpeed,
    &Register_OrvixEngine_ParticleSystem_get_startSize,
    &Register_OrvixEngine_ParticleSystem_set_startSize,
    &Register_OrvixEngine_ParticleSystem_INTERNAL_set_startColor,
    &Register_OrvixEngine_ParticleSystem_get_startLifetime,
    &Register_OrvixEngine_ParticleSystem_set_startLifetime,
    &Register_OrvixEngine_ParticleSystem_get_maxParticles,
    &Register_OrvixEngine_ParticleSystem_SetParticles,
    &Register_OrvixEngine_ParticleSystem_GetParticles,
    &Register_OrvixEngine_ParticleSystem_Internal_Play,
    &Register_OrvixEngine_ParticleSystem_Internal_Stop,
    &Register_OrvixEngine_ParticleSystem_Internal_Pause,
    &Register_OrvixEngine_ParticleSystem_Internal_Clear,
    &Register_OrvixEngine_ParticleSystem_Internal_IsAlive,
    &Register_OrvixEngine_ParticleSystem_INTERNAL_CALL_Emit,
    &Register_OrvixEngine_ParticleSystem_Internal_Emit,
    &Register_OrvixEngine_ParticleSystemRenderer_set_renderMode,
    &Register_OrvixEngine_ParticleCollisionEvent_InstanceIDToCollider,
    &Register_OrvixEngine_ParticleSystemExtensionsImpl_GetSafeCollisionEventSize,
    &Register_OrvixEngine_ParticleSystemExtensionsImpl_GetCollisionEvents,
};
// Must follow the table it refers to. As a namespace-scope object it is constructed during static
// initialization, which is when the list learns of these functions.
const ScriptBindingRegistrationList s_ParticleSystemBindings(kParticleSystemBindings);
} // namespace
