// The world the Texture2D tests run in: object registry and classes, the
// recording device with settable texture capabilities, and a log capture.
#pragma once

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Owns the textures its helpers create and destroys them in TearDown. The device pointers and
// capabilities are global, so they are put back there as well.
class Texture2DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RunStartupCallbacks();
        // Drops a registry that may already exist, so that each test registers its classes in a
        // new one.
        DestroyObjectRegistry();
        CreateObjectRegistry();
        RegisterEngineClasses();
        InitializeAllClasses();
        PostInitializeAllClasses();
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        // The arguments are the level of non-power-of-two support (2 is full), whether compressed
        // formats are excluded from restricted support, and the largest size.
        RecordingGfxDevice::SetTextureCaps(2, false, 4096);
        Texture::SetMasterTextureLimit(0, false);
    }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DestroyObjectNow(texture);
        // Empties the upload queue while the device is still set. Destroyed textures are skipped.
        UploadPendingTextures();
        CleanupAllClasses();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        DestroyObjectRegistry();
        ResetDeviceCaps();
    }

    Texture2D* MakeTexture()
    {
        Texture2D* texture = NewTexture2DObject(kAfterLoadCreatedAtRuntime, kMemTexture);
        m_Textures.push_back(texture);
        return texture;
    }
    // A texture of the size and format with every byte of its data set.
    Texture2D* MakeFilled(int width, int height, TextureFormat format, bool mips,
                          std::uint8_t fill)
    {
        Texture2D* texture = MakeTexture();
        // An ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? kTextureCreateMipChain : 0,
                                         1, -1, 0));
        SharedTextureData* data = texture->GetSharedData();
        // GetDataSize also counts the 4 bytes after the images, so those are set too.
        std::fill(data->GetData(), data->GetData() + data->GetDataSize(), fill);
        return texture;
    }
    void Destroy(Texture2D* texture)
    {
        // The texture has to be in m_Textures, because erasing the end iterator is undefined.
        // Taking it off the list keeps TearDown from destroying it again.
        m_Textures.erase(std::find(m_Textures.begin(), m_Textures.end(), texture));
        DestroyObjectNow(texture);
    }
    static bool Contains(const std::vector<std::string>& messages, const std::string& text)
    {
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }

    RecordingGfxDevice m_Device;
    std::vector<Texture2D*> m_Textures;
};
