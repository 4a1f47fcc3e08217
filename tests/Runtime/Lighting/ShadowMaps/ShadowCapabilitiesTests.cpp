/*
 * Checks when shadows, and soft shadows in particular, count as usable for given device
 * capabilities and quality settings. Both tests start from a device and settings that pass and
 * then alter a condition at a time, so a failure points at the condition that was altered.
 */
#include "Runtime/Lighting/ShadowMaps/ShadowCapabilities.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/Services/Settings/QualitySettings.h"

#include <gtest/gtest.h>

namespace
{
// The passing baseline: it has to satisfy all the device conditions, or the rows expecting false
// would pass for the wrong reason.
DeviceCaps ShadowCapableDevice()
{
    DeviceCaps caps;
    caps.supportsRenderTextures = true;
    caps.supportsCubemapRenderTextures = true;
    caps.hasNativeShadowMap = true;
    caps.npotRenderTextureSupport = 2;
    caps.isGLES20 = false;
    return caps;
}

// In the cases below, shadows is 0 for off, 1 for hard only and 2 where soft is allowed too.
QualitySetting Quality(int shadows, float distance)
{
    QualitySetting q;
    q.shadows = shadows;
    q.shadowDistance = distance;
    return q;
}
} // namespace

TEST(ShadowCapabilities, ShadowsUsable)
{
    const struct
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(DeviceCaps&);
        int shadows;
        float distance;
        bool requireDistance;
        bool expected;
    } cases[] = {
        {"capable, hard", [](DeviceCaps&) {}, 1, 50.0f, true, true},
        {"shadows off", [](DeviceCaps&) {}, 0, 50.0f, true, false},
        {"zero distance asked", [](DeviceCaps&) {}, 1, 0.0f, true, false},
        {"zero distance not asked", [](DeviceCaps&) {}, 1, 0.0f, false, true},
        {"no render textures", [](DeviceCaps& c) { c.supportsRenderTextures = false; }, 2, 50.0f, true, false},
        {"no cube render textures", [](DeviceCaps& c) { c.supportsCubemapRenderTextures = false; }, 2, 50.0f, true,
         false},
        {"no native shadow maps", [](DeviceCaps& c) { c.hasNativeShadowMap = false; }, 2, 50.0f, true, false},
        {"power-of-two render textures only", [](DeviceCaps& c) { c.npotRenderTextureSupport = 0; }, 2, 50.0f, true,
         false},
    };
    for (const auto& c : cases)
    {
        // Built afresh for each row, so one row's change cannot leak into the next.
        DeviceCaps caps = ShadowCapableDevice();
        c.change(caps);
        EXPECT_EQ(ShadowsUsable(caps, Quality(c.shadows, c.distance), c.requireDistance), c.expected) << c.name;
    }
}

TEST(ShadowCapabilities, SoftShadowsUsable)
{
    DeviceCaps caps = ShadowCapableDevice();
    EXPECT_TRUE(SoftShadowsUsable(caps, Quality(2, 50.0f)));
    EXPECT_FALSE(SoftShadowsUsable(caps, Quality(1, 50.0f)));
    EXPECT_FALSE(SoftShadowsUsable(caps, Quality(2, 0.0f)));
    // Changed last, as the checks above share this caps object.
    caps.isGLES20 = true;
    EXPECT_FALSE(SoftShadowsUsable(caps, Quality(2, 50.0f)));
}
