// The small base of single-shader image effects: one shader, one material
// made from it on first use and destroyed when the component is disabled.
// Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct Material;
struct Shader;
} // namespace OrvixEngine

namespace Kelvandor::ImageEffects
{
struct SimpleImageEffect : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Shader* shader;
    OrvixEngine::Material* cachedMaterial;

    void Ctor() {}
    // Switches the component off on a device without image effects, or when
    // the shader is missing or unsupported.
    void Start();
    // The material of the shader, made once (hide flags 61); a destroyed one
    // counts as none.
    OrvixEngine::Material* GetMaterial();
    OrvixEngine::Material* get_material() { return GetMaterial(); }
    void OnDisable();
};
} // namespace Kelvandor::ImageEffects
