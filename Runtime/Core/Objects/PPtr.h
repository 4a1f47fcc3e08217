// PPtr<T>: a persistent reference to an object of class T (or derived). In
// memory it holds only the target's instance ID (0 is null); serialized it is
// a "PPtr<ClassName>" node with "m_FileID" and "m_PathID", which each transfer
// kind converts. Dereferencing finds the registered object or loads it
// through the persistent manager (DereferencePPtr); main thread.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"

#include <cstddef>

// "PPtr<" + the class's name + ">" written into buffer; the class name comes
// from the engine class table, else the class registry, else "Object".
const char* FormatPPtrTypeString(int classID, char* buffer, std::size_t size);

template <class T> class PPtr
{
public:
    PPtr() = default;
    explicit PPtr(InstanceID instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}

    InstanceID GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(InstanceID instanceID) { m_InstanceID = instanceID; }
    bool IsNull() const { return m_InstanceID == kInstanceIDNone; }

    // The target, loaded on demand; null when there is none or it is not a T.
    T* Get() const { return dynamic_cast<T*>(DereferencePPtr(m_InstanceID)); }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }

    static const char* GetTypeString()
    {
        struct TypeString
        {
            char text[96];
            TypeString() { FormatPPtrTypeString(T::kClassID, text, sizeof(text)); }
        };
        static const TypeString s_TypeString;
        return s_TypeString.text;
    }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(m_InstanceID);
    }

private:
    InstanceID m_InstanceID = kInstanceIDNone;
};
