// The bodies of CreateWrappedEngineValue and DestroyWrappedEngineValue, for
// the file that instantiates them: EngineValueMarshalling.cpp for the
// engine values it marshals, a binding file for a record of its own (the
// GUI event's).
#pragma once

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"

#include <cstring>
#include <new>

template <class T> T* CreateWrappedEngineValue(ScriptingObjectPtr object)
{
    ORVIX_PRECONDITION(object != nullptr, nullptr, "CreateWrappedEngineValue: no object");
    void* memory = MemoryAllocate(sizeof(T), kMemScriptingNativeRuntime, alignof(T), "", __LINE__);
    T* value = ::new (memory) T();
    std::memcpy(reinterpret_cast<char*>(object) + kEngineValuePointerOffset, &memory,
                sizeof(memory));
    return value;
}

template <class T> void DestroyWrappedEngineValue(ScriptingObjectPtr object)
{
    auto* value = static_cast<T*>(GetWrappedEngineValue(object));
    if (value == nullptr)
        return;
    value->~T();
    MemoryFree(value, kMemScriptingNativeRuntime);
    // A later call through the object must find no value, not freed memory.
    void* none = nullptr;
    std::memcpy(reinterpret_cast<char*>(object) + kEngineValuePointerOffset, &none, sizeof(none));
}

