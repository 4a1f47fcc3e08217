// The kit's GPU texture interfaces: the host's allocator hands out textures
// whose updaters give the kit CPU pointers to write texels through and
// upload what was written on commit.
//
// Threads: the kit's workers write through the face pointers; allocation,
// commit and release happen where the host handed the kit control (its main
// thread).
#pragma once

#include <cstdint>

namespace Enlighten
{
class IGpuTextureUpdater
{
public:
    // Destroys the updater (null-safe on the host's side).
    virtual void DestroyUpdater() = 0;
    virtual ~IGpuTextureUpdater() = default;
    // Start of face i (0 to 5) of the top level; null when there is none.
    virtual void* GetFacePointer(std::uint32_t face) = 0;
    // Bytes per row of the top level.
    virtual std::uint32_t GetRowPitch() = 0;
    // Bytes between depth slices; 0xFFFFFFFF when the texture has none.
    virtual std::uint32_t GetSlicePitch() = 0;
    virtual std::uint32_t GetMipCount() = 0;
    // Publishes what was written through the pointers.
    virtual void CommitTexture() = 0;
    // Brackets around the kit's writes and a hint that the CPU copy may go;
    // a host may ignore them.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void ReleaseCpuCopy() = 0;
    // Whether the texture was asked for with this identifier.
    virtual bool HasIdentifier(std::uint32_t identifier) = 0;
};

class IGpuTexture
{
public:
    // Destroys the texture and its updater; the kit's only way to release it.
    virtual void DestroyTexture() = 0;
    virtual ~IGpuTexture() = default;
    virtual IGpuTextureUpdater* GetUpdater() = 0;
};

// Every operation may answer null: the kit then goes without that texture.
class IGpuTextureAllocator
{
public:
    virtual ~IGpuTextureAllocator() = default;
    virtual IGpuTexture* AllocateTexture2D(std::uint32_t width, std::uint32_t height,
                                           std::uint32_t identifier) = 0;
    virtual IGpuTexture* AllocateVolumeTexture(std::uint32_t width, std::uint32_t height,
                                               std::uint32_t depth, std::uint32_t identifier) = 0;
    // Six square faces of the edge, RGBA32.
    virtual IGpuTexture* AllocateGICubemapTexture(std::uint32_t edge, std::uint32_t identifier) = 0;
    virtual IGpuTexture* AllocateTextureArray(std::uint32_t width, std::uint32_t height,
                                              std::uint32_t layers, std::uint32_t identifier) = 0;
};
} // namespace Enlighten
