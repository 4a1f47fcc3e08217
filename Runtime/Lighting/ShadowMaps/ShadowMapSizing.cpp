/*
 * Turns a light's type, screen coverage and quality settings into a map side, cascade boundaries
 * and a size that fits the memory budget. The functions depend only on their arguments and keep
 * nothing between calls. The budget step needs a starting size and a caller-supplied function that
 * prices a size in bytes, and it shrinks the size in place.
 */
#include "Runtime/Lighting/ShadowMaps/ShadowMapSizing.h"

#include <algorithm>

namespace
{
// Rounds up, so 1000 gives 1024 and 1024 stays. The limit of 1 << 30 keeps the shift from
// overflowing an int.
int NextPowerOfTwoForShadowMap(int value)
{
    if (value <= 1)
        return 1;
    int result = 1;
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}
} // namespace

int CalculateShadowMapSize(const ShadowMapSizeParams& params)
{
    const bool largeMemory = params.videoMemoryMB >= 480;
    int raw = 0;
    int lower = 0;
    int upper = 0;
    switch (params.lightType)
    {
    case kShadowLightDirectional:
    {
        const int viewSize = int(std::max(params.cameraPixelWidth, params.cameraPixelHeight));
        // A 1920 pixel view gives 7296, rounded up to 8192. A shift of 1 makes that 4096; a shift
        // of 0 leaves 8192 for the upper bound to cut.
        raw = NextPowerOfTwoForShadowMap(int(float(viewSize) * 3.8f)) >> params.resolutionShift;
        lower = 32;
        upper = std::min(largeMemory ? 4096 : 2048, params.maxRenderTextureSize);
        break;
    }
    case kShadowLightSpot:
        raw = NextPowerOfTwoForShadowMap(int(2.0f * std::max(params.rectWidth * params.cameraPixelWidth,
                                                              params.rectHeight * params.cameraPixelHeight))) >>
              params.resolutionShift;
        lower = 16;
        upper = std::min(largeMemory ? 2048 : 1024, params.maxRenderTextureSize);
        break;
    case kShadowLightPoint:
        raw = NextPowerOfTwoForShadowMap(int(std::max(params.rectWidth * params.cameraPixelWidth,
                                                      params.rectHeight * params.cameraPixelHeight))) >>
              params.resolutionShift;
        lower = 16;
        upper = std::min(largeMemory ? 1024 : 512, params.maxCubeMapSize);
        break;
    default:
        return 128;
    }
    // The lower bound wins even over a smaller device limit.
    if (raw < lower)
        return lower;
    return std::min(raw, upper);
}

void CalculateShadowSplits(const ShadowSplitParams& params, ShadowSplits& out)
{
    int count = 1;
    // Unsupported counts such as 3 fall back to a single cascade.
    if (params.lightType == kShadowLightDirectional && !params.orthographicCamera && params.desktopGL)
        count = params.qualityCascades == 2 || params.qualityCascades == 4 ? params.qualityCascades : 1;
    out.cascadeCount = count;
    out.distances[0] = params.cameraNear;
    out.ratios[0] = 0.0f;
    if (count == 2)
        out.ratios[1] = params.cascade2Split;
    else if (count == 4)
    {
        out.ratios[1] = params.cascade4Split.x;
        out.ratios[2] = params.cascade4Split.y;
        out.ratios[3] = params.cascade4Split.z;
    }
    out.ratios[count] = 1.0f;
    // With a near plane of 1, a shadow distance of 31 and a ratio of 1/3, the boundary lies at 11.
    for (int k = 1; k < count; ++k)
        out.distances[k] = params.cameraNear + (params.shadowDistance - params.cameraNear) * out.ratios[k];
    out.distances[count] = params.shadowDistance;
    for (int k = count + 1; k < 5; ++k)
    {
        out.distances[k] = out.distances[k - 1] * 1.01f;
        out.ratios[k] = out.ratios[k - 1] * 1.01f;
    }
}

double CalculateShadowMapBudgetKB(float videoMemoryMB, std::uint64_t usedTextureBytes)
{
    // Both terms become signed before the subtraction, which could otherwise wrap to a huge
    // budget. With 512 MB and 256 MB used, 262144 KB are left and the result is about 78643.
    return double(std::int64_t(videoMemoryMB * 1024.0f) - std::int64_t(usedTextureBytes / 1024)) * 0.3;
}

void FitShadowMapToBudget(int& width, int& height, double budgetKB,
                          const std::function<std::uint64_t(int width, int height)>& memoryBytes)
{
    for (;;)
    {
        if (double(memoryBytes(width, height)) / 1024.0 < budgetKB)
            return;
        const int previousWidth = width;
        const int previousHeight = height;
        width /= 2;
        height /= 2;
        // Tests the side before halving, which also ends the loop for a negative budget that
        // nothing can fit. A side of 16 then goes to 8 and 4 and stops, without 4 being checked
        // against the budget.
        if (previousHeight < 10 || previousWidth < 10)
            return;
    }
}
