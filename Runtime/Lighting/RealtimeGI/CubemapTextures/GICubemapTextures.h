// The engine's answer to the kit's texture requests: cube maps only, each an
// engine Cubemap whose CPU faces the kit writes and the updater uploads.
// Main thread, except that the kit's workers write through the face pointers.
#pragma once

#include "Platform/Enlighten/GpuTexture.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>

class Cubemap;

class OrvixGPUCubeMapTextureUpdater : public Enlighten::IGpuTextureUpdater
{
public:
    // Takes ownership of the cube map: it is destroyed with the updater.
    OrvixGPUCubeMapTextureUpdater(Cubemap& cubemap, std::uint32_t identifier);
    ~OrvixGPUCubeMapTextureUpdater() override;
    OrvixGPUCubeMapTextureUpdater(const OrvixGPUCubeMapTextureUpdater&) = delete;
    OrvixGPUCubeMapTextureUpdater& operator=(const OrvixGPUCubeMapTextureUpdater&) = delete;

    void DestroyUpdater() override;
    void* GetFacePointer(std::uint32_t face) override;
    std::uint32_t GetRowPitch() override { return m_RowPitch; }
    std::uint32_t GetSlicePitch() override { return 0xFFFFFFFFu; }
    std::uint32_t GetMipCount() override { return m_MipCount; }
    // Uploads the cube as it stands, mips untouched, pixels kept.
    void CommitTexture() override;
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void ReleaseCpuCopy() override {}
    bool HasIdentifier(std::uint32_t identifier) override { return identifier == m_Identifier; }

    InstanceID GetCubemapInstanceID() const { return m_Cubemap; }

private:
    InstanceID m_Cubemap;
    void* m_Faces[6] = {};
    std::uint32_t m_RowPitch = 0;
    std::uint32_t m_MipCount = 0;
    std::uint32_t m_Identifier;
};

class OrvixGPUTexture : public Enlighten::IGpuTexture
{
public:
    explicit OrvixGPUTexture(OrvixGPUCubeMapTextureUpdater* updater) : m_Updater(updater) {}
    ~OrvixGPUTexture() override;
    OrvixGPUTexture(const OrvixGPUTexture&) = delete;
    OrvixGPUTexture& operator=(const OrvixGPUTexture&) = delete;

    void DestroyTexture() override;
    Enlighten::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

private:
    OrvixGPUCubeMapTextureUpdater* m_Updater;
};

class OrvixGPUTextureAllocator : public Enlighten::IGpuTextureAllocator
{
public:
    // Other kinds are not supported: null, without a message.
    Enlighten::IGpuTexture* AllocateTexture2D(std::uint32_t, std::uint32_t, std::uint32_t) override
    {
        return nullptr;
    }
    Enlighten::IGpuTexture* AllocateVolumeTexture(std::uint32_t, std::uint32_t, std::uint32_t,
                                                  std::uint32_t) override
    {
        return nullptr;
    }
    // A zeroed, mipmapped RGBA32 cube of the edge; null with an error when
    // it cannot be made.
    Enlighten::IGpuTexture* AllocateGICubemapTexture(std::uint32_t edge,
                                                     std::uint32_t identifier) override;
    Enlighten::IGpuTexture* AllocateTextureArray(std::uint32_t, std::uint32_t, std::uint32_t,
                                                 std::uint32_t) override
    {
        return nullptr;
    }
};
