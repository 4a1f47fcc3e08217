// The object references the module records store: a target's instance ID,
// serialized as the "PPtr<Class>" node of its class. The targets (meshes,
// transforms, other particle systems) belong to libraries these records do
// not include; the operations that resolve them live with those libraries'
// users, above the records.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

template <class Target> struct ParticleObjectReference
{
    InstanceID instanceID = kInstanceIDNone;

    bool IsNull() const { return instanceID == kInstanceIDNone; }
    static const char* GetTypeString() { return Target::kTypeString; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};

struct MeshReferenceTarget
{
    static constexpr const char* kTypeString = "PPtr<Mesh>";
};
struct TransformReferenceTarget
{
    static constexpr const char* kTypeString = "PPtr<Transform>";
};
struct ParticleSystemReferenceTarget
{
    static constexpr const char* kTypeString = "PPtr<ParticleSystem>";
};

typedef ParticleObjectReference<MeshReferenceTarget> MeshReference;
typedef ParticleObjectReference<TransformReferenceTarget> TransformReference;
typedef ParticleObjectReference<ParticleSystemReferenceTarget> ParticleSystemReference;
