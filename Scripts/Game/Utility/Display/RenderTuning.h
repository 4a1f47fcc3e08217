// Render tuning: shadows that follow the main camera's height above the
// ground, and a one-time swap of the shaders of every renderer's materials
// by a rule list. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct Light;
struct Shader;
} // namespace OrvixEngine

namespace Kelvandor
{
struct AltitudeShadowTuner : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Light* sun;
    float lowAltitude;
    float lowShadowDistance;
    float lowShadowBias;
    float highAltitude;
    float highShadowDistance;
    float highShadowBias;
    float adaptSeconds;
    float smoothedAltitude;
    float altitudeVelocity;
    float baseShadowStrength;

    void Ctor();
    void Start() { StoreBaseStrength(); }
    void Update() { Tune(); }
    void StoreBaseStrength();
    void Tune();
};

struct ShaderSwapRule : System::Object
{
    OrvixEngine::Shader* fromShader;
    OrvixEngine::Shader* toShader;

    void Ctor() {}
};

struct ShaderSwapRuleList : System::Object
{
    ScriptArray<ShaderSwapRule*>* items;

    void Ctor() { items = ScriptArrayNew<ShaderSwapRule*>(0); }
};

struct MaterialShaderSwap : OrvixEngine::MonoBehaviour
{
    ShaderSwapRuleList* rules;

    void Ctor() { rules = ScriptNew<ShaderSwapRuleList>(); }
    void Start() { SwapAll(); }
    void SwapAll();
};
} // namespace Kelvandor
