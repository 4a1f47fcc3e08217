// Film noise: a filmic grain drawn as a grid of quads, each showing a random
// texel-aligned window of a noise texture weighted by the image's
// brightness (optionally softened at a reduced size), and a grain and
// scratch overlay whose scratch jumps on a random timer. Main thread only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct Texture;
struct Texture2D;
} // namespace OrvixEngine

namespace Kelvandor::ImageEffects
{
struct NoiseAndGrain : CameraImageEffect
{
    // Source pixels across and up one grain-grid cell.
    static constexpr float TilePixels = 64.0f;

    float intensityScale;
    float overallIntensity;
    float darkIntensity;
    float lightIntensity;
    float midGrey;
    bool advancedGrain;
    float softness;
    bool monochrome;
    OrvixEngine::Vector3 channelIntensities;
    OrvixEngine::Vector3 tiling;
    float monochromeTiling;
    std::int32_t noiseFilterMode;
    OrvixEngine::Texture2D* noiseTexture;
    OrvixEngine::Shader* grainShader;
    OrvixEngine::Material* grainMaterial;
    OrvixEngine::Shader* advancedGrainShader;
    OrvixEngine::Material* advancedGrainMaterial;

    void Ctor();
    bool PrepareResources_Impl();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
    // The grid of one quad per 64 x 64 source pixels over destination, each
    // showing one random noise texel's window (two Random.Range draws).
    static void DrawNoiseGrid(OrvixEngine::RenderTexture* source,
                              OrvixEngine::RenderTexture* destination,
                              OrvixEngine::Material* material, OrvixEngine::Texture2D* noise,
                              std::int32_t pass);
};

struct NoiseAndScratches : OrvixEngine::MonoBehaviour
{
    bool monochrome;
    bool colourFallback;
    float grainMin;
    float grainMax;
    float grainCellSize;
    float scratchMin;
    float scratchMax;
    float scratchRate;
    float scratchJitter;
    OrvixEngine::Texture* grainTexture;
    OrvixEngine::Texture* scratchTexture;
    OrvixEngine::Shader* basicShader;
    OrvixEngine::Shader* colourShader;
    OrvixEngine::Material* basicMaterial;
    OrvixEngine::Material* colourMaterial;
    float scratchTimeLeft;
    float scratchX;
    float scratchY;

    void Ctor();
    void Start();
    OrvixEngine::Material* PickMaterial();
    void OnDisable();
    void ClampSettings();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};
} // namespace Kelvandor::ImageEffects
