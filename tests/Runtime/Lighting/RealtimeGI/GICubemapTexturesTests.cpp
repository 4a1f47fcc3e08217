/*
 * Checks the allocator that gives the GI kit cube maps backed by engine Cubemap objects. A
 * successful allocation is followed from its updater's face pointers and pitches, through a write
 * and a commit to the recording device, to the destruction of the cubemap. The remaining checks
 * cover requests that must give null, some silently and some with an error.
 */
#include "Runtime/Lighting/RealtimeGI/CubemapTextures/GICubemapTextures.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Textures/Cubemap/Cubemap.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
class GICubemapTextures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The device is in place before the engine objects start and outlives them in TearDown.
        SetGfxDevice(&m_Device);
        StartEngineObjectsForTest();
    }
    void TearDown() override
    {
        StopEngineObjectsForTest();
        SetGfxDevice(nullptr);
    }

    RecordingGfxDevice m_Device;
    OrvixGPUTextureAllocator m_Allocator;
};
} // namespace

TEST_F(GICubemapTextures, AnEdge8CubeGivesSixFacesOneFaceApartAndItsPitch)
{
    Enlighten::IGpuTexture* texture = m_Allocator.AllocateGICubemapTexture(8, 77);
    ASSERT_NE(texture, nullptr);
    auto* updater = static_cast<OrvixGPUCubeMapTextureUpdater*>(texture->GetUpdater());
    ASSERT_NE(updater, nullptr);
    Cubemap* cubemap = PPtr<Cubemap>(updater->GetCubemapInstanceID()).Get();
    ASSERT_NE(cubemap, nullptr);
    EXPECT_EQ(cubemap->GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_EQ(cubemap->GetUsageMode(), 2);
    const SharedTextureData* data = cubemap->GetSharedData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(updater->GetFacePointer(0), data->GetData());
    for (std::uint32_t face = 1; face < 6; ++face)
        EXPECT_EQ(static_cast<std::uint8_t*>(updater->GetFacePointer(face)) -
                      static_cast<std::uint8_t*>(updater->GetFacePointer(face - 1)),
                  data->GetCompleteImageSize())
            << face;
    // Faces are numbered 0 to 5, so 6 is the first index out of range and must give null, not an
    // address past the data.
    EXPECT_EQ(updater->GetFacePointer(6), nullptr);
    // 8 texels of 4 bytes each.
    EXPECT_EQ(updater->GetRowPitch(), 32u);
    EXPECT_EQ(updater->GetMipCount(), 4u); // 8, 4, 2, 1
    EXPECT_EQ(updater->GetSlicePitch(), 0xFFFFFFFFu);

    // The kit's texels go to the device on commit.
    static_cast<std::uint8_t*>(updater->GetFacePointer(5))[0] = 0x5A;
    // The count is taken just before the commit, so uploads made while the cubemap was created do
    // not matter.
    const std::size_t before = m_Device.cubeUploads.size();
    updater->CommitTexture();
    ASSERT_EQ(m_Device.cubeUploads.size(), before + 1);
    EXPECT_EQ(m_Device.cubeUploads.back().size, 8);

    const struct
    {
        // Only the exact value passed at allocation, 77, may match; its neighbours and both ends
        // of the range must not.
        std::uint32_t identifier;
        bool has;
    } identifiers[] = {{77, true}, {76, false}, {78, false}, {0, false}, {0xFFFFFFFFu, false}};
    for (const auto& test : identifiers)
        EXPECT_EQ(updater->HasIdentifier(test.identifier), test.has) << test.identifier;

    // The ID is copied out first because the updater was obtained from the texture and should not
    // be used once that is destroyed.
    const InstanceID cube = updater->GetCubemapInstanceID();
    texture->DestroyTexture();
    EXPECT_EQ(PPtr<Cubemap>(cube).Get(), nullptr);
}

TEST_F(GICubemapTextures, OnlyCubeMapsAreMadeAndAFailedCubeReportsOnce)
{
    LogTypeCapture log;
    // Unsupported kinds are refused without a message, unlike a cube map that cannot be created.
    EXPECT_EQ(m_Allocator.AllocateTexture2D(8, 8, 1), nullptr);
    EXPECT_EQ(m_Allocator.AllocateVolumeTexture(8, 8, 8, 1), nullptr);
    EXPECT_EQ(m_Allocator.AllocateTextureArray(8, 8, 2, 1), nullptr);
    EXPECT_TRUE(log.Messages().empty());

    // 20000 fits an int but is too large to create, while 0x80000000 does not even fit a signed
    // 32-bit int; both must end in null and an error.
    for (std::uint32_t edge : {20000u, 0x80000000u})
    {
        EXPECT_EQ(m_Allocator.AllocateGICubemapTexture(edge, 1), nullptr) << edge;
        ASSERT_FALSE(log.Messages().empty()) << edge;
        // Only the last message is compared, so lower layers may log their own errors before it.
        EXPECT_EQ(log.Messages().back(), "Error allocating texture for dynamic cubemap.");
    }
}
