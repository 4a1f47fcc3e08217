#include "Runtime/Particles/System/ParticleSubEmitters.h"

#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/System/ParticleSystem.h"

#include <algorithm>
#include <vector>

namespace
{
ParticleSystem* ResolveSubEmitterReference(const ParticleSystemReference& reference)
{
    if (reference.IsNull())
        return nullptr;
    Object* object = DereferencePPtr(reference.instanceID);
    if (object == nullptr || !object->IsDerivedFrom(ParticleSystem::kClassID))
        return nullptr;
    return static_cast<ParticleSystem*>(object);
}

int ResolveSubEmitterPair(const ParticleSystemReference& first, const ParticleSystemReference& second,
                          ParticleSystem** out)
{
    int count = 0;
    for (const ParticleSystemReference* reference : {&first, &second})
        if (ParticleSystem* system = ResolveSubEmitterReference(*reference))
            out[count++] = system;
    return count;
}

float MaxSubEmitterLifetimeVisiting(const ParticleSystem& system, float x, std::vector<const ParticleSystem*>& chain)
{
    ParticleSystem* subEmitters[kParticleSubEmitterSlots];
    const int count = GetAllSubEmitters(*system.GetModules().sub, subEmitters);
    chain.push_back(&system);
    float result = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const ParticleSystem* sub = subEmitters[i];
        if (sub == &system || std::find(chain.begin(), chain.end(), sub) != chain.end())
            continue;
        float low = 0.0f, high = 0.0f;
        sub->GetModules().initial.startLifetime.GetRange(low, high);
        const float y = high + x;
        result = std::max({result, y, MaxSubEmitterLifetimeVisiting(*sub, y, chain)});
    }
    chain.pop_back();
    return result;
}
} // namespace

int GetSubEmitterList(const SubModule& module, int kind, ParticleSystem** out)
{
    switch (kind)
    {
    case kParticleSubEmitterBirth:
        return ResolveSubEmitterPair(module.subEmitterBirth, module.subEmitterBirth1, out);
    case kParticleSubEmitterCollision:
        return ResolveSubEmitterPair(module.subEmitterCollision, module.subEmitterCollision1, out);
    case kParticleSubEmitterDeath:
        return ResolveSubEmitterPair(module.subEmitterDeath, module.subEmitterDeath1, out);
    default:
        return 0;
    }
}

int GetAllSubEmitters(const SubModule& module, ParticleSystem** out)
{
    int count = 0;
    for (int kind = kParticleSubEmitterBirth; kind <= kParticleSubEmitterDeath; ++kind)
        count += GetSubEmitterList(module, kind, out + count);
    return count;
}

int CountSubEmittersOfKind(const SubModule& module, int kind)
{
    ParticleSystem* list[kParticleSubEmittersPerKind];
    return GetSubEmitterList(module, kind, list);
}

float GetMaxSubEmitterLifetime(const ParticleSystem& system, float x)
{
    std::vector<const ParticleSystem*> chain;
    return MaxSubEmitterLifetimeVisiting(system, x, chain);
}
