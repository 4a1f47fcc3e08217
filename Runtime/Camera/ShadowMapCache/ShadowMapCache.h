// The shadow maps a camera has rendered during one camera render, by light:
// every pass of that render (forward, deferred lighting, the opaque leftovers)
// looks its light up here before asking the shadow service for a new map.
// Main thread only.
#pragma once

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Base/Memory/StlAllocator.h"

#include <cstdint>
#include <map>

class RenderTexture;

// One light's shadow data as the shadow service produces it, copied whole.
// 16-byte aligned: the cache's nodes are (the matrices are read four-wide).
struct alignas(16) CachedShadowMap
{
    // Owned by the cache until it is cleared.
    RenderTexture* shadowMap = nullptr;
    // The first is the world-to-shadow matrix.
    Matrix4x4f shadowMatrices[4];
    Vector4f splitDistances;
    // The shadow service's own word, handed on unread.
    std::int32_t serviceData = 0;
    Vector4f splitSpheres[4];
    std::int32_t cascadeCount = 0;
};

class ShadowMapCache
{
public:
    // How a cached shadow map goes back to the temporary render-texture pool.
    typedef void (*ReleaseTexture)(RenderTexture* texture);

    ShadowMapCache() = default;
    ShadowMapCache(const ShadowMapCache&) = delete;
    ShadowMapCache& operator=(const ShadowMapCache&) = delete;

    // A cache whose head lives under the given label; Destroy frees the
    // entries and the head without releasing any texture.
    static ShadowMapCache* Create(MemoryLabel label);
    static void Destroy(ShadowMapCache* cache);

    // The record stored for the light's instance ID, or null.
    const CachedShadowMap* Find(std::int32_t lightInstanceID) const;
    // Copies the record; a light that already has one keeps it.
    void Insert(const CachedShadowMap& record, std::int32_t lightInstanceID);
    // Hands every cached texture to release (once each), then empties the map.
    void Clear(ReleaseTexture release);

    bool IsEmpty() const { return m_Entries.empty(); }
    std::size_t GetCount() const { return m_Entries.size(); }

private:
    typedef std::pair<const std::int32_t, CachedShadowMap> Entry;
    std::map<std::int32_t, CachedShadowMap, std::less<std::int32_t>,
             StlAllocator<Entry, kMemShadow>>
        m_Entries;
    MemoryLabel m_Label = kMemShadow;
};
