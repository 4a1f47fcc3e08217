// Pulses one float of the materials below a prop: sin t clamped to [0, 1],
// so it rests at 0 for the half period in which sin t is negative and peaks
// at 1. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct MeshRenderer;
}

namespace Kelvandor::WeaponKit
{
struct ShaderPulse : OrvixEngine::MonoBehaviour
{
    // The mesh renderers of the object and its active children, at wake.
    ScriptArray<OrvixEngine::MeshRenderer*>* pulseRenderers;
    std::int32_t propertyId;

    static System::String* PropertyName() { return ORVIX_STR("_PulseAmount"); }

    void Awake();
    void Update();
};
} // namespace Kelvandor::WeaponKit
