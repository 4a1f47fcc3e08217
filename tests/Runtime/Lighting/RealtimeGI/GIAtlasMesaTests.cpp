// The kit's solver writes the generated scene into an atlas over the engine's
// GI threads; the atlas is uploaded to the GLES device on a headless Mesa
// context and read back texel for texel.
#include "Runtime/Lighting/RealtimeGI/Workers/GIWorkers.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Runtime/Lighting/RealtimeGI/GIAtlasTestSupport.h"
#include "tests/Support/MesaTestDevice.h"
#include "tests/Support/TextureFetchGLES.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
// The engine's world is built over a real GLES device here, so these checks see what the graphics
// side holds rather than the CPU copy of the pixels.
class GIAtlasMesa : public GIAtlasWorld
{
protected:
    void SetUp() override
    {
        // The device has to exist before SetUpWorld, which creates textures while it starts the
        // engine objects.
        m_Device = CreateMesaDeviceForTests(16);
        if (m_Device == nullptr)
            GTEST_SKIP() << "no headless GL context";
        SetUpWorld();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a skip in SetUp; a null device then means the world
        // was never built.
        if (m_Device == nullptr)
            return;
        m_Fetch.Release(*m_Device);
        TearDownWorld();
        DestroyMesaDeviceForTests();
    }

    GfxDeviceGLES* m_Device = nullptr;
    TextureFetchGLES m_Fetch;
};
} // namespace

TEST_F(GIAtlasMesa, TheSolversTexelsReachTheDeviceAndTheLightmapTablePointsAtThem)
{
    // The manager is handed this group through its properties, so the group is destroyed only
    // after the manager has been released.
    HLRTThreadGroup* group = CreateHLRTThreadGroup(2);
    Enlighten::UpdateManagerProperties properties;
    properties.threadGroup = group;
    HLRTManager* manager = CreateHLRTManager(properties);
    ASSERT_NE(manager, nullptr);

    const float albedoColour[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    std::vector<float> albedo;
    // Sixteen RGBA entries, one for each texel of a 4 x 4 system; both systems are given this same
    // buffer.
    for (int i = 0; i < 16; ++i)
        albedo.insert(albedo.end(), albedoColour, albedoColour + 4);
    for (int i = 0; i < GIPlaneScene::kSystemCount; ++i)
    {
        RadiosityData& data = *m_Store.FindSystemData(m_Hashes[i]);
        Enlighten::CpuSystem* system =
            manager->AllocateSystem(data.systemCore, data.inputWorkspace, data.visibility);
        ASSERT_NE(system, nullptr);
        ASSERT_NE(system->GetOutputPointer(Enlighten::kOutputIrradiance), nullptr) << i;
        system->SetAlbedoData({albedo.data(), nullptr});
        ASSERT_TRUE(manager->AddSystem(system));
        // The context holds plain pointers for lookups by hash. These systems never enter
        // m_Systems, so tear-down does not delete them; the manager does that on Release.
        m_Context.currentSystems[m_Hashes[i]] = static_cast<AtlasedSystem*>(system);
    }
    Enlighten::InputLight sun;
    sun.id = Geo::GeoGuid{5, 5};
    sun.direction[0] = -0.6f;
    sun.direction[1] = -0.8f;
    sun.colour[0] = 1.0f;
    sun.colour[1] = 0.5f;
    sun.colour[2] = 0.25f;
    manager->EnqueueUpdateLight(sun);
    ASSERT_TRUE(manager->Update());
    manager->Flush();
    m_Records->UploadChangedTextures();
    EXPECT_EQ(m_Records->GetTextureCounter(), 1u);

    // Every normal is up (n.l = 0.8); both 4 x 4 systems fill the top half.
    std::uint8_t lit[4] = {255, 255, 255, 255};
    // Red is 0.5 * 1.0 * 0.8 = 0.4, green 0.25 * 0.5 * 0.8 = 0.1 and blue 1.0 * 0.25 * 0.8 = 0.2
    // before conversion; alpha stays 255.
    for (int c = 0; c < 3; ++c)
        lit[c] = Enlighten::ToUnorm8(albedoColour[c] * sun.colour[c] * 0.8f);
    Texture2D* atlas = GetAtlasTexture(m_Hashes[0], kAtlasIrradiance);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(GetAtlasTexture(m_Hashes[1], kAtlasIrradiance), atlas);
    const std::vector<std::uint8_t> texels =
        m_Fetch.SampleBack(*m_Device, atlas->GetTextureID(), kAtlasSize, kAtlasSize);
    ASSERT_EQ(texels.size(), std::size_t(kAtlasSize * kAtlasSize * 4));
    // Rows 4 to 7 must be zero in all four channels, alpha included, so a write outside the placed
    // systems shows up.
    for (int y = 0; y < kAtlasSize; ++y)
        for (int x = 0; x < kAtlasSize; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(texels[(y * kAtlasSize + x) * 4 + c], y < 4 ? lit[c] : 0)
                    << x << "," << y << " channel " << c;

    // The table is built from the current systems, so this must come before the set is cleared.
    BuildRealtimeLightmapTable();
    const auto& table = m_Settings->GetDynamicLightmapTextureIDs();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].lightmap, atlas->GetTextureID());
    EXPECT_EQ(table[0].directionality,
              GetAtlasTexture(m_Hashes[0], kAtlasDirectionalIrradiance)->GetTextureID());

    // The set is emptied first so that the context keeps no pointers to systems the manager is
    // about to destroy.
    m_Context.currentSystems.clear();
    manager->Release(); // the systems give their uses back
    group->DestroyGroup();
    EXPECT_EQ(m_Records->Find(AtlasHash(0))->useCount.load(), 0);
}
