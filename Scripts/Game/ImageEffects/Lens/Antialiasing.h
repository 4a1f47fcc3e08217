// A choice of seven screen-space antialiasing filters, one shader and one
// material per mode; the effect sets a few parameters and picks the blit
// pattern. Mode 5's shader is the support reference. Main thread only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"

#include <cstdint>

namespace Kelvandor::ImageEffects
{
// Which filter runs: 0 edge blur, 1 luma edge, 2 two taps, 3 four taps,
// 4 normal filter, 5 cross blend, 6 edge alpha. Other values copy.
using AntialiasingMode = std::int32_t;

struct Antialiasing : CameraImageEffect
{
    AntialiasingMode mode;
    bool mode4AltPass;
    float mode4ParamA;
    float mode4ParamB;
    float mode1ParamA;
    float mode1ParamB;
    float mode1ParamC;
    bool mode6AltPass;
    OrvixEngine::Shader* mode5Shader;
    OrvixEngine::Material* mode5Material;
    OrvixEngine::Shader* mode6Shader;
    OrvixEngine::Material* mode6Material;
    OrvixEngine::Shader* mode4Shader;
    OrvixEngine::Material* mode4Material;
    OrvixEngine::Shader* mode2Shader;
    OrvixEngine::Material* mode2Material;
    OrvixEngine::Shader* mode3Shader;
    OrvixEngine::Material* mode3Material;
    OrvixEngine::Shader* mode0Shader;
    OrvixEngine::Material* mode0Material;
    OrvixEngine::Shader* mode1Shader;
    OrvixEngine::Material* mode1Material;

    void Ctor();
    bool PrepareResources_Impl();
    // The material of the current mode; null outside 0..6.
    OrvixEngine::Material* CurrentMaterial();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};
} // namespace Kelvandor::ImageEffects
