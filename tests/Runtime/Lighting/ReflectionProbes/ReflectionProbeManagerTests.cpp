/*
 * Checks what the reflection probe manager hands to renderers while no probe is registered. The
 * default cubemap and its intensity fill both entries of a blend pair, and renderers with
 * different probe usages have to receive that same pair. An unknown default texture and the
 * clearing of a pair are covered too. The builtin textures must exist first, because the black
 * cubemap serves both as the default and as the fallback.
 */
#include "Runtime/Lighting/ReflectionProbes/ReflectionProbeManager.h"

#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap/Cubemap.h"
#include "tests/Runtime/Camera/RendererScene/FakeRenderer.h"
#include "tests/Runtime/Lighting/RenderSettings/RenderSettingsTestSupport.h"

#include <cmath>
#include <cstring>

namespace
{
class ProbeUsingRenderer : public FakeSceneRenderer
{
public:
    ProbeUsingRenderer(int usage) : FakeSceneRenderer("r", &m_Log) { m_ReflectionProbeUsage = usage; }

private:
    std::vector<std::string> m_Log;
};

using ReflectionProbeManagerTest = RenderSettingsTest;
} // namespace

TEST_F(ReflectionProbeManagerTest, EveryRendererGetsTheDefaultPairWhileNoProbeIsRegistered)
{
    InitializeBuiltinTextures();
    Cubemap* cube = GetBlackCubeTexture();
    ASSERT_NE(nullptr, cube);
    ReflectionProbeManager manager;
    manager.SetDefaultReflection(cube->GetInstanceID(), 0.5f);

    const ReflectionProbeBlendPair pair = manager.GetDefaultBlendPair();
    EXPECT_EQ(0.0f, pair.weight);
    for (const ReflectionProbeBlendInfo& info : pair.probes)
    {
        EXPECT_EQ(cube->GetTextureID(), info.textureID);
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), info.bounds.m_Center);
        // With infinite extents the default has no edge at which it would stop applying.
        EXPECT_TRUE(std::isinf(info.bounds.m_Extent.x) && std::isinf(info.bounds.m_Extent.z));
        EXPECT_EQ(0.0f, info.boxProjection);
        // An ordinary cubemap: the intensity is the first decode value.
        EXPECT_EQ(0.5f, info.hdrDecodeValues.x);
    }
    for (int usage : {0, 1, 3})
    {
        ProbeUsingRenderer renderer(usage);
        ReflectionProbeBlendPair received;
        manager.GetRendererBlendPair(renderer, received);
        // Comparing the raw bytes covers both entries and the weight at once.
        EXPECT_EQ(0, std::memcmp(&pair, &received, sizeof(pair))) << usage;
    }

    // A default that does not resolve falls back to the black cubemap.
    manager.SetDefaultReflection(987654, 1.0f);
    // No texture is expected under this ID. The fallback replaces the texture alone; the new
    // intensity of 1 still applies.
    EXPECT_EQ(GetBlackCubeTextureID(), manager.GetDefaultBlendPair().probes[1].textureID);
    EXPECT_EQ(1.0f, manager.GetDefaultBlendPair().probes[1].hdrDecodeValues.x);

    // Starts from a filled pair, with a texture and infinite extents, so the zeros below come from
    // the clearing.
    ReflectionProbeBlendPair cleared = pair;
    ClearBlendPair(cleared);
    EXPECT_EQ(0, cleared.probes[0].textureID);
    EXPECT_EQ(0.0f, cleared.probes[1].bounds.m_Extent.x);
    EXPECT_EQ(0.0f, cleared.weight);
    CleanupBuiltinTextures();
}
