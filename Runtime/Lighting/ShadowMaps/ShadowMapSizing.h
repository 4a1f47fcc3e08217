// The size of a light's shadow map and the split distances of its cascades,
// decided on the main thread when the light's job is created.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Lighting/Shadows/ShadowKeywords.h"

#include <cstdint>
#include <functional>


struct ShadowMapSizeParams
{
    int lightType = kShadowLightDirectional;
    float cameraPixelWidth = 0.0f;
    float cameraPixelHeight = 0.0f;
    // The light's screen rectangle as fractions of the viewport.
    float rectWidth = 0.0f;
    float rectHeight = 0.0f;
    // 3 minus the effective resolution (0 very high .. 3 low).
    int resolutionShift = 3;
    int videoMemoryMB = 0;
    int maxRenderTextureSize = 0;
    int maxCubeMapSize = 0;
};

// The square side before the cascade adjustment and the memory budget.
int CalculateShadowMapSize(const ShadowMapSizeParams& params);

// Split distances and ratios; slots above the count are 1.01 times the one
// below so that receivers never fall into an unused cascade.
struct ShadowSplits
{
    int cascadeCount = 1;
    float distances[5] = {};
    float ratios[5] = {};
};

struct ShadowSplitParams
{
    int lightType = kShadowLightDirectional;
    bool orthographicCamera = false;
    // Several cascades need a desktop-level device.
    bool desktopGL = false;
    int qualityCascades = 1;
    float cascade2Split = 1.0f / 3.0f;
    Vector3f cascade4Split;
    float cameraNear = 0.0f;
    float shadowDistance = 0.0f;
};

void CalculateShadowSplits(const ShadowSplitParams& params, ShadowSplits& out);

// Shadow maps may use 30 % of the video memory the device has left, in KB;
// negative when textures already use more than there is.
double CalculateShadowMapBudgetKB(float videoMemoryMB, std::uint64_t usedTextureBytes);

// Halves width and height until a map of that size (memoryBytes) fits the
// budget; stops after halving from a side below 10.
void FitShadowMapToBudget(int& width, int& height, double budgetKB,
                          const std::function<std::uint64_t(int width, int height)>& memoryBytes);
