// OrvixEngine.ParticleSystem and ParticleSystemRenderer: the settings, the
// playback loops over a system and its child systems, the emitted record and
// registration.
#include "Scripts/OrvixEngine/ParticleSystem.h"

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Transform.h"

using OrvixEngine::Color;
using OrvixEngine::Color32;
using OrvixEngine::ParticleSystem;
using OrvixEngine::ParticleSystemRenderer;
using OrvixEngine::ParticleSystemRenderMode;
using OrvixEngine::Vector3;
using ParticleSystemList = System::Collections::Generic::List<ParticleSystem*>;

namespace
{
// The seed of every particle emitted from script code with explicit values.
constexpr std::uint32_t kScriptEmitRandomSeed = 5;

// Each binding names one engine function by its managed signature, so the C++ parameter types must
// agree with that text. Instance functions take the receiver as an extra first argument that the
// text leaves out; the static INTERNAL_CALL_Emit lists it. Booleans cross as 32-bit integers, and
// a type ending in & crosses as a pointer.
ScriptBinding<std::int32_t(ParticleSystem*)> s_ParticleSystemGetLoop("OrvixEngine.ParticleSystem::get_loop()");
ScriptBinding<void(ParticleSystem*, float)> s_ParticleSystemSetTime(
    "OrvixEngine.ParticleSystem::set_time(System.Single)");
ScriptBinding<void(ParticleSystem*, float)> s_ParticleSystemSetPlaybackSpeed(
    "OrvixEngine.ParticleSystem::set_playbackSpeed(System.Single)");
ScriptBinding<void(ParticleSystem*, std::int32_t)> s_ParticleSystemSetEnableEmission(
    "OrvixEngine.ParticleSystem::set_enableEmission(System.Boolean)");
ScriptBinding<void(ParticleSystem*, float)> s_ParticleSystemSetEmissionRate(
    "OrvixEngine.ParticleSystem::set_emissionRate(System.Single)");
ScriptBinding<float(ParticleSystem*)> s_ParticleSystemGetStartSpeed("OrvixEngine.ParticleSystem::get_startSpeed()");
ScriptBinding<void(ParticleSystem*, float)> s_ParticleSystemSetStartSpeed(
    "OrvixEngine.ParticleSystem::set_startSpeed(System.Single)");
ScriptBinding<float(ParticleSystem*)> s_ParticleSystemGetStartSize("OrvixEngine.ParticleSystem::get_startSize()");
ScriptBinding<void(ParticleSystem*, float)> s_ParticleSystemSetStartSize(
    "OrvixEngine.ParticleSystem::set_startSize(System.Single)");
ScriptBinding<void(ParticleSystem*, Color*)> s_ParticleSystemSetStartColor(
    "OrvixEngine.ParticleSystem::INTERNAL_set_startColor(OrvixEngine.Color&)");
ScriptBinding<float(ParticleSystem*)> s_ParticleSystemGetStartLifetime(
    "OrvixEngine.ParticleSystem::get_startLifetime()");
ScriptBinding<void(ParticleSystem*, float)> s_ParticleSystemSetStartLifetime(
    "OrvixEngine.ParticleSystem::set_startLifetime(System.Single)");
ScriptBinding<std::int32_t(ParticleSystem*)> s_ParticleSystemGetMaxParticles(
    "OrvixEngine.ParticleSystem::get_maxParticles()");
ScriptBinding<void(ParticleSystem*, ScriptArray<ParticleSystem::Particle>*, std::int32_t)> s_ParticleSystemSetParticles(
    "OrvixEngine.ParticleSystem::SetParticles(OrvixEngine.ParticleSystem/Particle[],System.Int32)");
ScriptBinding<std::int32_t(ParticleSystem*, ScriptArray<ParticleSystem::Particle>*)> s_ParticleSystemGetParticles(
    "OrvixEngine.ParticleSystem::GetParticles(OrvixEngine.ParticleSystem/Particle[])");
ScriptBinding<void(ParticleSystem*)> s_ParticleSystemPlay("OrvixEngine.ParticleSystem::Internal_Play()");
ScriptBinding<void(ParticleSystem*)> s_ParticleSystemStop("OrvixEngine.ParticleSystem::Internal_Stop()");
ScriptBinding<void(ParticleSystem*)> s_ParticleSystemPause("OrvixEngine.ParticleSystem::Internal_Pause()");
ScriptBinding<void(ParticleSystem*)> s_ParticleSystemClear("OrvixEngine.ParticleSystem::Internal_Clear()");
ScriptBinding<std::int32_t(ParticleSystem*)> s_ParticleSystemIsAlive(
    "OrvixEngine.ParticleSystem::Internal_IsAlive()");
ScriptBinding<void(ParticleSystem*, std::int32_t)> s_ParticleSystemEmitCount(
    "OrvixEngine.ParticleSystem::INTERNAL_CALL_Emit(OrvixEngine.ParticleSystem,System.Int32)");
ScriptBinding<void(ParticleSystem*, ParticleSystem::Particle*)> s_ParticleSystemEmitParticle(
    "OrvixEngine.ParticleSystem::Internal_Emit(OrvixEngine.ParticleSystem/Particle&)");
ScriptBinding<void(ParticleSystemRenderer*, ParticleSystemRenderMode)> s_ParticleSystemRendererSetRenderMode(
    "OrvixEngine.ParticleSystemRenderer::set_renderMode(OrvixEngine.ParticleSystemRenderMode)");

// Calls the plain member on every collected system, root first; a null array
// (the receiver is gone) or element raises NullReferenceException.
template <void (ParticleSystem::*Call)()> void ForEachCollectedSystem(ParticleSystem* root)
{
    // The whole tree is gathered before the first call, so the calls cannot disturb the child
    // enumeration. If one call raises, the systems before it in the array have already been
    // changed and those after it are left alone.
    ScriptArray<ParticleSystem*>* systems = ScriptNullCheck(ParticleSystem::CollectParticleSystems(root));
    const std::int32_t count = systems->Length();
    // The unchecked read is in range because i stays below the length, and the length of an array
    // is fixed once it is made.
    for (std::int32_t i = 0; i < count; ++i)
        (ScriptNullCheck(systems->AtUnchecked(i))->*Call)();
}

// How `foreach` ends: an enumerator that is disposable is disposed.
void DisposeChildEnumerator(System::Collections::IEnumerator* enumerator)
{
    // The cast gives null for an enumerator that is not disposable, which is then simply left
    // alone.
    if (auto* disposable = ScriptAs<System::IDisposable>(enumerator))
        disposable->Dispose();
}
} // namespace

bool ParticleSystem::get_loop()
{
    // The engine answers with a 32-bit integer; any nonzero value counts as true.
    return s_ParticleSystemGetLoop(this) != 0;
}

void ParticleSystem::set_time(float value)
{
    s_ParticleSystemSetTime(this, value);
}

void ParticleSystem::set_playbackSpeed(float value)
{
    s_ParticleSystemSetPlaybackSpeed(this, value);
}

void ParticleSystem::set_enableEmission(bool value)
{
    s_ParticleSystemSetEnableEmission(this, value ? 1 : 0);
}

void ParticleSystem::set_emissionRate(float value)
{
    s_ParticleSystemSetEmissionRate(this, value);
}

float ParticleSystem::get_startSpeed()
{
    return s_ParticleSystemGetStartSpeed(this);
}

void ParticleSystem::set_startSpeed(float value)
{
    s_ParticleSystemSetStartSpeed(this, value);
}

float ParticleSystem::get_startSize()
{
    return s_ParticleSystemGetStartSize(this);
}

void ParticleSystem::set_startSize(float value)
{
    s_ParticleSystemSetStartSize(this, value);
}

void ParticleSystem::set_startColor(Color value)
{
    // The parameter is this call's own copy of the colour, which gives the binding something to
    // point at without exposing the caller's variable.
    INTERNAL_set_startColor(value);
}

void ParticleSystem::INTERNAL_set_startColor(Color& value)
{
    // When called from set_startColor, the address is that of a parameter that ends with the call,
    // so it is good only until the binding returns.
    s_ParticleSystemSetStartColor(this, &value);
}

float ParticleSystem::get_startLifetime()
{
    return s_ParticleSystemGetStartLifetime(this);
}

void ParticleSystem::set_startLifetime(float value)
{
    s_ParticleSystemSetStartLifetime(this, value);
}

std::int32_t ParticleSystem::get_maxParticles()
{
    return s_ParticleSystemGetMaxParticles(this);
}

void ParticleSystem::SetParticles(ScriptArray<ParticleSystem::Particle>* particles, std::int32_t size)
{
    s_ParticleSystemSetParticles(this, particles, size);
}

std::int32_t ParticleSystem::GetParticles(ScriptArray<ParticleSystem::Particle>* particles)
{
    return s_ParticleSystemGetParticles(this, particles);
}

void ParticleSystem::Play()
{
    // Without an argument the child systems are included; pass false to start this system alone.
    Play(true);
}

void ParticleSystem::Play(bool withChildren)
{
    // The two paths treat a destroyed system differently. With children, collecting yields null
    // and NullReferenceException is raised before any play call; without them, the receiver goes
    // straight to the binding. Stop, Pause and Clear split the same way.
    if (withChildren)
        ForEachCollectedSystem<&ParticleSystem::Internal_Play>(this);
    else
        Internal_Play();
}

void ParticleSystem::Stop()
{
    Stop(true);
}

void ParticleSystem::Stop(bool withChildren)
{
    if (withChildren)
        ForEachCollectedSystem<&ParticleSystem::Internal_Stop>(this);
    else
        Internal_Stop();
}

void ParticleSystem::Pause(bool withChildren)
{
    if (withChildren)
        ForEachCollectedSystem<&ParticleSystem::Internal_Pause>(this);
    else
        Internal_Pause();
}

void ParticleSystem::Clear()
{
    Clear(true);
}

void ParticleSystem::Clear(bool withChildren)
{
    if (withChildren)
        ForEachCollectedSystem<&ParticleSystem::Internal_Clear>(this);
    else
        Internal_Clear();
}

// Walks the collected systems itself instead of using ForEachCollectedSystem, because it needs
// each result and can stop early. With a finished root, a live first child and a second child, it
// returns true at the first child and never asks the second.
bool ParticleSystem::IsAlive(bool withChildren)
{
    if (!withChildren)
        return Internal_IsAlive();
    ScriptArray<ParticleSystem*>* systems = ScriptNullCheck(CollectParticleSystems(this));
    const std::int32_t count = systems->Length();
    for (std::int32_t i = 0; i < count; ++i)
    {
        if (ScriptNullCheck(systems->AtUnchecked(i))->Internal_IsAlive())
            return true;
    }
    // Reached only when every collected system, the root included, has reported that it is not
    // alive.
    return false;
}

void ParticleSystem::Emit(std::int32_t count)
{
    // The engine function is static on the managed side, so the receiver is handed over as an
    // ordinary argument.
    INTERNAL_CALL_Emit(this, count);
}

void ParticleSystem::Emit(Vector3 position, Vector3 velocity, float size, float lifetime, Color32 color)
{
    // The empty braces initialise the fields that are not assigned below, such as rotation and
    // angular velocity, so no leftover stack contents reach the engine.
    Particle particle{};
    particle.m_Position = position;
    particle.m_Velocity = velocity;
    particle.m_Size = size;
    particle.m_Lifetime = lifetime;
    // Both lifetimes get the same value, so the particle begins with its full life ahead: a
    // lifetime of 2 stores 2 in each.
    particle.m_StartLifetime = lifetime;
    particle.m_RandomSeed = kScriptEmitRandomSeed;
    particle.m_Color = color;
    // The record lives on this stack frame and is passed by reference, so its address is valid
    // only during the call.
    Internal_Emit(particle);
}

void ParticleSystem::Internal_Play()
{
    s_ParticleSystemPlay(this);
}

void ParticleSystem::Internal_Stop()
{
    s_ParticleSystemStop(this);
}

void ParticleSystem::Internal_Pause()
{
    s_ParticleSystemPause(this);
}

void ParticleSystem::Internal_Clear()
{
    s_ParticleSystemClear(this);
}

bool ParticleSystem::Internal_IsAlive()
{
    return s_ParticleSystemIsAlive(this) != 0;
}

void ParticleSystem::INTERNAL_CALL_Emit(ParticleSystem* self, std::int32_t count)
{
    s_ParticleSystemEmitCount(self, count);
}

void ParticleSystem::Internal_Emit(Particle& particle)
{
    s_ParticleSystemEmitParticle(this, &particle);
}

ScriptArray<ParticleSystem*>* ParticleSystem::CollectParticleSystems(ParticleSystem* root)
{
    // The truth test catches a null root and a destroyed one alike. The result is null, not an
    // empty array, and the callers' null check turns it into NullReferenceException.
    if (!Object::op_Implicit(root))
        return nullptr;
    auto* systems = ScriptNew<ParticleSystemList>();
    // The root goes in before its descendants, so a successful result has at least one element and
    // the root is at index 0.
    systems->Add(root);
    CollectChildSystems(root->get_transform(), systems);
    return systems->ToArray();
}

// Walks the hierarchy depth first and appends to the one list shared by all levels, a parent
// before its children. Take a root R with child A, which has a child A1, and child B, which has no
// system but has a child B1 with one: the list becomes R, A, A1, and B1 is left out. The recursion
// goes one level deeper for each generation of systems.
void ParticleSystem::CollectChildSystems(Transform* transform, ParticleSystemList* systems)
{
    System::Collections::IEnumerator* children = ScriptNullCheck(transform)->GetEnumerator();
    try
    {
        // MoveNext has to come before each read of the current child, since an enumerator starts
        // in front of its first element.
        while (children->MoveNext())
        {
            // The untyped enumerator hands out plain objects, so each one is cast back to a
            // transform before use.
            auto* child = ScriptCast<Transform>(children->get_Current());
            auto* system = ScriptNullCheck(ScriptNullCheck(child)->get_gameObject())->GetComponent<ParticleSystem>();
            // A child without a system ends its branch: systems below it are
            // not part of this one.
            if (!Object::op_Implicit(system))
                continue;
            systems->Add(system);
            // The child's own enumerator is opened and disposed inside this call, so the
            // enumeration at this level carries on where it stopped.
            CollectChildSystems(child, systems);
        }
    }
    catch (const ZolvacExceptionWrapper&)
    {
        // C++ has no finally block, so disposal is written once here and once after the loop. The
        // bare throw passes on the same script exception, including one raised in a deeper level,
        // and each level disposes its own enumerator on the way out.
        DisposeChildEnumerator(children);
        throw;
    }
    // The normal way out: a skipped child only continues the loop, so a walk that raises nothing
    // ends here.
    DisposeChildEnumerator(children);
}

void ParticleSystemRenderer::set_renderMode(ParticleSystemRenderMode value)
{
    s_ParticleSystemRendererSetRenderMode(this, value);
}

namespace
{
constexpr const char* kParticleImage = "OrvixEngine.dll";

// Registers the nested record under its slash-separated name, the form used in the signatures of
// the particle bindings above. It is a different type from the standalone OrvixEngine::Particle,
// with its own fields.
ORVIX_SCRIPT_CLASS_NAMED(ParticleSystem::Particle, kParticleImage, "OrvixEngine", "ParticleSystem/Particle")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Position, m_Velocity, m_AnimatedVelocity, m_AxisOfRotation, m_Rotation,
                         m_AngularVelocity, m_Size, m_Color, m_RandomSeed, m_Lifetime, m_StartLifetime,
                         m_EmitAccumulator0, m_EmitAccumulator1);
    // Velocity is the only value scripts can read back through a method here; the other accessors
    // are setters.
    ORVIX_METHODS(set_position, get_velocity, set_velocity, set_size, set_rotation, set_angularVelocity,
                  set_color, set_randomSeed, set_lifetime, set_startLifetime);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::ParticleSystem, kParticleImage, "OrvixEngine")
{
    using P = OrvixEngine::ParticleSystem;
    builder.Parent<OrvixEngine::Component>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_BINDING_METHODS(get_loop, set_time, set_playbackSpeed, set_enableEmission, set_emissionRate,
                          get_startSpeed, set_startSpeed, get_startSize, set_startSize);
    // Registered as a plain method because it only forwards; the engine binding is
    // INTERNAL_set_startColor, registered further down.
    ORVIX_METHODS(set_startColor);
    ORVIX_BINDING_METHODS(get_startLifetime, set_startLifetime, get_maxParticles, SetParticles, GetParticles);
    // Overloads share one script name, so the cast to an exact member pointer type selects which
    // function each registration means.
    builder.Method<static_cast<void (P::*)()>(&P::Play)>("Play");
    builder.Method<static_cast<void (P::*)(bool)>(&P::Play)>("Play");
    builder.Method<static_cast<void (P::*)()>(&P::Stop)>("Stop");
    builder.Method<static_cast<void (P::*)(bool)>(&P::Stop)>("Stop");
    // Pause takes the plain list form because it has a single overload, the one with the
    // withChildren flag; there is no form without arguments.
    ORVIX_METHODS(Pause);
    builder.Method<static_cast<void (P::*)()>(&P::Clear)>("Clear");
    builder.Method<static_cast<void (P::*)(bool)>(&P::Clear)>("Clear");
    ORVIX_METHODS(IsAlive);
    builder.Method<static_cast<void (P::*)(std::int32_t)>(&P::Emit)>("Emit");
    builder.Method<static_cast<void (P::*)(Vector3, Vector3, float, float, Color32)>(&P::Emit)>("Emit");
    // The bindings from here on are private: scripts reach them through the public methods, which
    // add the child handling or build the argument first.
    BindingMethod<&P::INTERNAL_set_startColor>(builder, "INTERNAL_set_startColor", kScriptMethodPrivate);
    BindingMethod<&P::Internal_Play>(builder, "Internal_Play", kScriptMethodPrivate);
    BindingMethod<&P::Internal_Stop>(builder, "Internal_Stop", kScriptMethodPrivate);
    BindingMethod<&P::Internal_Pause>(builder, "Internal_Pause", kScriptMethodPrivate);
    BindingMethod<&P::Internal_Clear>(builder, "Internal_Clear", kScriptMethodPrivate);
    BindingMethod<&P::Internal_IsAlive>(builder, "Internal_IsAlive", kScriptMethodPrivate);
    BindingMethod<&P::INTERNAL_CALL_Emit>(builder, "INTERNAL_CALL_Emit", kScriptMethodPrivate);
    BindingMethod<&P::Internal_Emit>(builder, "Internal_Emit", kScriptMethodPrivate);
    // These two are ordinary code with no engine function behind them, so they use Method and not
    // BindingMethod.
    builder.Method<&P::CollectParticleSystems>("CollectParticleSystems", kScriptMethodPrivate);
    builder.Method<&P::CollectChildSystems>("CollectChildSystems", kScriptMethodPrivate);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::ParticleSystemRenderMode, kParticleImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_ENUM_VALUES(Billboard, Stretch, HorizontalBillboard, VerticalBillboard, Mesh);
}

// Inherits from Renderer and adds one binding of its own, which passes the render mode to the
// engine as the enum registered above.
ORVIX_SCRIPT_CLASS(OrvixEngine::ParticleSystemRenderer, kParticleImage, "OrvixEngine")
{
    builder.Parent<OrvixEngine::Renderer>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_BINDING_METHODS(set_renderMode);
}
} // namespace
