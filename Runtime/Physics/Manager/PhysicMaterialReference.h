// The stored reference to a physic material ("PPtr<PhysicMaterial>"): the
// physics settings and every collider carry one. No physic material class is
// registered in this engine, so the reference is read, written and remapped
// but never resolves; shapes use the default material.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

struct PhysicMaterialReference
{
    InstanceID instanceID = kInstanceIDNone;

    static const char* GetTypeString() { return "PPtr<PhysicMaterial>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
    bool operator==(const PhysicMaterialReference&) const = default;
};
