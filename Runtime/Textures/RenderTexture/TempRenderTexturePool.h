// The process-wide pool of short-lived render textures. Image effects, grab
// passes, shadow maps and scripts Acquire a texture by description and
// Release it; a released texture waits on the free list (surfaces kept) for
// the next request with the same description, and ageing destroys those
// unused for more than the given number of frames. List entries and in-use
// set nodes come from fixed-size pools shared by every pool of this kind.
// Main thread; no locks.
#pragma once

#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/GfxDevice/TextureFormats/RenderTextureFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>

class RenderTexture;

// Acquire flags.
enum : std::uint32_t
{
    kTempRTCube = 1u << 0,
    // Asked for by a script: not created on the device until first used;
    // reuse discards the contents.
    kTempRTFromScript = 1u << 1,
    // Sets the depth-surface option; must match on reuse.
    kTempRTDepthSurfaceOption = 1u << 2,
};

// The allocator of the in-use set: nodes from a shared fixed-size pool.
template <class T> struct TempPoolNodeAllocator
{
    typedef T value_type;
    TempPoolNodeAllocator() = default;
    template <class U> TempPoolNodeAllocator(const TempPoolNodeAllocator<U>&) {}
    T* allocate(std::size_t count);
    void deallocate(T* pointer, std::size_t count);
    template <class U> bool operator==(const TempPoolNodeAllocator<U>&) const { return true; }
};

class TempRenderTexturePool
{
public:
    static constexpr int kDefaultMaximumAge = 15;

    TempRenderTexturePool() = default;
    // Frees the set nodes and the list entries, not the textures.
    ~TempRenderTexturePool();
    TempRenderTexturePool(const TempRenderTexturePool&) = delete;
    TempRenderTexturePool& operator=(const TempRenderTexturePool&) = delete;

    // The process's pool: made at start-up without graphics, gone at shut-down.
    static void Create();
    static void Destroy();

    // A texture of the description, reused from the free list (oldest
    // first) or made new; null without a message for a bad anti-aliasing
    // value, a cube that is not square with a power-of-two side, or a
    // camera-relative size (0 or negative) for a cube or without a camera.
    // A negative side -n is the current camera's side / n.
    RenderTexture* Acquire(int width, int height, DepthBufferFormat depthFormat,
                           RenderTextureFormat colorFormat, std::uint32_t flags,
                           RenderTextureReadWrite readWrite, int antiAliasing);
    // Back to the free list; null does nothing; a texture not handed out is
    // reported and left alone.
    void Release(RenderTexture* texture);
    // One frame older; free textures older than maximumAge frames are destroyed.
    void AgeFreeTextures(int maximumAge);
    // Destroys every texture handed out and every free one.
    void ReleaseAll();

    std::uint64_t GetFreeCount() const { return m_FreeCount; }
    std::size_t GetInUseCount() const { return m_InUse.size(); }
    int GetCreatedCount() const { return m_CreatedCount; }
    int GetCurrentFrame() const { return m_CurrentFrame; }

private:
    struct FreeEntry
    {
        FreeEntry* older;
        FreeEntry* newer;
        std::int32_t releaseFrame;
        InstanceID instanceID;
    };

    bool Matches(const RenderTexture& texture, DepthBufferFormat depthFormat,
                 RenderTextureFormat colorFormat, int dimension, bool sRGB, int antiAliasing,
                 bool depthOption, int width, int height) const;
    void Unlink(FreeEntry* entry);
    RenderTexture* Reuse(FreeEntry* entry, std::uint32_t flags);
    RenderTexture* MakeNew(int width, int height, DepthBufferFormat depthFormat,
                           RenderTextureFormat colorFormat, int dimension, bool sRGB,
                           int antiAliasing, std::uint32_t flags);

    FreeEntry* m_Oldest = nullptr;
    FreeEntry* m_Newest = nullptr;
    std::uint64_t m_FreeCount = 0;
    std::set<InstanceID, std::less<InstanceID>, TempPoolNodeAllocator<InstanceID>> m_InUse;
    std::int32_t m_CreatedCount = 0;
    std::int32_t m_CurrentFrame = 0;
};

// Null outside the pool's lifetime.
TempRenderTexturePool* GetTempRenderTexturePool();

// Told of every texture the pools hand out and take back, for tests that
// read a blit graph; none is installed in the player (one pointer test).
struct TempRenderTextureObserver
{
    void* user = nullptr;
    void (*acquired)(void* user, const RenderTexture& texture, bool sRGB) = nullptr;
    void (*released)(void* user, const RenderTexture& texture) = nullptr;
};
// Null removes it; the observer must outlive its installation.
void SetTempRenderTextureObserver(const TempRenderTextureObserver* observer);
