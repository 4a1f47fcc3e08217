// A stored reference to an object of a class this library cannot see: the
// instance ID and the serialized type name ("PPtr<...>") only.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

// Name::kTypeString is the serialized type name.
template <class Name> struct StoredObjectReference
{
    InstanceID instanceID = kInstanceIDNone;

    static const char* GetTypeString() { return Name::kTypeString; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};
