// Ambient occlusion from the camera's depth-normals texture: samples of a
// fixed point set reflected by a tiled random texture, a two-axis blur at
// full size, and the frame darkened by the result. A plain behaviour making
// its own checks at Start. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct Material;
struct RenderTexture;
struct Shader;
struct Texture2D;
} // namespace OrvixEngine

namespace Kelvandor::ImageEffects
{
struct ScreenSpaceAmbientOcclusion : OrvixEngine::MonoBehaviour
{
    // Every value below is clamped each frame and written back.
    float radius;
    // The occlusion pass: 0, 1 or 2 for 8, 14 or 26 samples.
    std::int32_t sampleCount;
    float occlusionIntensity;
    // The blur's width in pixels; 0 switches the blur off.
    std::int32_t blurSize;
    // The divisor of the occlusion image's size.
    std::int32_t downsampling;
    float attenuation;
    float minDepth;
    OrvixEngine::Shader* occlusionShader;
    OrvixEngine::Material* occlusionMaterial;
    OrvixEngine::Texture2D* randomTexture;
    // Set by Start: the device and the shader can run the effect.
    bool ready;

    void Ctor();
    // Null without a shader; else a hidden, unsaved material of it.
    static OrvixEngine::Material* MakeMaterial(OrvixEngine::Shader* shader);
    static void DropMaterial(OrvixEngine::Material* material);
    void EnsureMaterial();
    void Start();
    void OnEnable();
    void OnDisable();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};
} // namespace Kelvandor::ImageEffects
