/*
 * Switches a pass's shadow keywords so that exactly one of screen, cube and depth is on for a
 * light, or only the off bit when cleared. Applying a light leaves the single-cascade bit as it
 * was; clearing drops it too.
 */
#include "Runtime/Lighting/Shadows/ShadowKeywords.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Services/Settings/QualitySettings.h"

namespace
{
// Built-in keyword indices, fixed by their registration order.
enum
{
    kShadowsOff = 5,
    kShadowsDepth = 6,
    kShadowsScreen = 7,
    kShadowsCube = 8,
    kShadowsSoft = 9,
    kShadowsSplitSpheres = 10,
    kShadowsNative = 11,
    kShadowsSingleCascade = 12,
};

bool SplitSpheresProjection()
{
    // Without quality settings, split spheres count as unused.
    const QualitySettings* quality = GetQualitySettingsIfExists();
    return quality != nullptr && quality->GetCurrentLevel().shadowProjection == 1;
}
} // namespace

void ApplyShadowKeywordBits(GlobalShaderState& passContext, int lightType, int shadowType, bool screenSpace,
                            bool soft)
{
    ShaderKeywordSet& keywords = passContext.m_Keywords;
    keywords.Disable(kShadowsOff);
    keywords.Disable(kShadowsSoft);
    keywords.Disable(kShadowsNative);
    if (shadowType == kShadowSoft && soft)
        keywords.Enable(kShadowsSoft);

    if (lightType == kShadowLightDirectional && shadowType != kShadowNone && SplitSpheresProjection())
        keywords.Enable(kShadowsSplitSpheres);
    else
        keywords.Disable(kShadowsSplitSpheres);

    // Soft is missing from this list because it was settled above and must survive the loop.
    for (int keyword : {kShadowsOff, kShadowsDepth, kShadowsScreen, kShadowsCube, kShadowsNative})
        keywords.Disable(keyword);
    const DeviceCaps& caps = GetDeviceCaps();
    // Screen space wins over the light type, so a directional light read through a mask does not
    // get the depth bit.
    if (screenSpace)
    {
        keywords.Enable(kShadowsScreen);
        if (caps.hasNativeShadowMap && !caps.isDesktopGL)
            keywords.Enable(kShadowsNative);
    }
    else if (lightType == kShadowLightPoint)
    {
        keywords.Enable(kShadowsCube);
    }
    else
    {
        keywords.Enable(kShadowsDepth);
        if (caps.hasNativeShadowMap)
            keywords.Enable(kShadowsNative);
    }
}

void ClearShadowKeywordBits(GlobalShaderState& passContext)
{
    // Needs the indices to run without gaps from off to single cascade. Off is cleared here as
    // well, so it has to be enabled afterwards.
    for (int keyword = kShadowsOff; keyword <= kShadowsSingleCascade; ++keyword)
        passContext.m_Keywords.Disable(keyword);
    passContext.m_Keywords.Enable(kShadowsOff);
}
