// The post effect's glow: a bright pass, a chain of halved and blurred
// levels, and one pass adding the levels with weights. One shared instance
// with one shared material; the post effect hands its settings over at
// set-up. Main thread only.
#pragma once

#include "Scripts/Game/Foundation/Utilities/Singletons.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Texture.h"

#include <cstdint>

namespace Kelvandor::ImageEffects
{
struct BloomSettings : System::Object
{
    // Overwritten from the post effect's quality at every set-up.
    std::int32_t effectQuality;
    OrvixEngine::Color tint;
    float bloomThreshold;
    float bloomIntensity;
    float weightCurve;

    void Ctor();
};

struct BloomStage : ClassSingleton<BloomStage>
{
    static inline OrvixEngine::Material* s_Material;

    BloomSettings* stageSettings;
    std::int32_t levelCount;
    float blurSpread;

    void Ctor();
    // Made from its shader on first use; null when the shader is missing.
    static OrvixEngine::Material* GetMaterial();
    void ApplyBloomSettings();
    void RenderBloom(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
    void DisposeBloom();
};
} // namespace Kelvandor::ImageEffects
