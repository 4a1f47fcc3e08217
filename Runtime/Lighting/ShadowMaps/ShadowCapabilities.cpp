/*
 * Tests device capabilities and then the quality level; the overloads without those arguments
 * fetch the process-wide device and settings and forward to the explicit ones.
 */
#include "Runtime/Lighting/ShadowMaps/ShadowCapabilities.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/Services/Settings/QualitySettings.h"

bool ShadowsUsable(const DeviceCaps& caps, const QualitySetting& quality, bool requirePositiveDistance)
{
    if (!caps.supportsRenderTextures || !caps.supportsCubemapRenderTextures || !caps.hasNativeShadowMap ||
        caps.npotRenderTextureSupport == 0)
        return false;
    if (quality.shadows == 0)
        return false;
    // A caller that passes false gets true here even when the shadow distance is 0.
    return !requirePositiveDistance || quality.shadowDistance > 0.0f;
}

bool SoftShadowsUsable(const DeviceCaps& caps, const QualitySetting& quality)
{
    if (caps.isGLES20)
        return false;
    return quality.shadows >= 2 && quality.shadowDistance > 0.0f;
}

bool ShadowsUsable(bool requirePositiveDistance)
{
    const QualitySettings* settings = GetQualitySettingsIfExists();
    // The null test has to come first, because GetCurrentLevel is called through the pointer.
    return settings != nullptr && ShadowsUsable(GetDeviceCaps(), settings->GetCurrentLevel(), requirePositiveDistance);
}

bool SoftShadowsUsable()
{
    const QualitySettings* settings = GetQualitySettingsIfExists();
    return settings != nullptr && SoftShadowsUsable(GetDeviceCaps(), settings->GetCurrentLevel());
}
