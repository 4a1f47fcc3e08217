// OrvixEngine.LayerMask: a set of the 32 layers as one int, bit n for layer
// n, with the lookups between layer names and indices (engine bindings).
// Main thread (the name lookups read the engine's tag settings).
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

template <class E> struct ScriptArray;

namespace OrvixEngine
{
struct LayerMask
{
    std::int32_t m_Mask;

    std::int32_t get_value() { return m_Mask; }
    void set_value(std::int32_t value) { m_Mask = value; }

    static std::int32_t ToInt32(LayerMask mask) { return mask.m_Mask; }
    static LayerMask FromInt32(std::int32_t value) { return {value}; }

    // The layer's name; empty (and an engine error) outside 0..31.
    static System::String* LayerToName(std::int32_t layer);
    // The layer's index, -1 when no layer has that name.
    static std::int32_t NameToLayer(System::String* layerName);
    // The mask of the named layers; names of no layer add nothing. A null
    // array raises NullReferenceException.
    static std::int32_t GetMask(ScriptArray<System::String*>* layerNames);
};
} // namespace OrvixEngine
