// Gives the renderer of its object the lightmap index and scale-offset
// stored with the prefab (an instance made at run time loses them), at wake
// and again at start; Capture stores the renderer's current ones. Engine
// messages on the main thread.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <cstdint>

namespace Kelvandor
{
struct LightmapRestore : OrvixEngine::MonoBehaviour
{
    // The index that means "no lightmap stored".
    static constexpr std::int32_t kNoLightmap = 255;

    std::int32_t lightmapIndex;
    OrvixEngine::Vector4 lightmapScaleOffset;

    void Ctor();

    void Awake() { Apply(); }
    void Start() { Apply(); }

    // Nothing without a renderer or with the index kNoLightmap.
    void Apply();
    // Nothing without a renderer.
    void Capture();
};
} // namespace Kelvandor
