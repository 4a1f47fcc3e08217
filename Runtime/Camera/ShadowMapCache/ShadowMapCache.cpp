/*
 * Stores one shadow record per light in a map keyed by instance ID. Insert copies records in, Find
 * lends out pointers to them, and Clear gives the textures back. Clear therefore has to run before
 * Destroy, which only frees memory.
 */
#include "Runtime/Camera/ShadowMapCache/ShadowMapCache.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/Memory.h"

#include <new>

ShadowMapCache* ShadowMapCache::Create(MemoryLabel label)
{
    void* block =
        MemoryAllocate(sizeof(ShadowMapCache), label, alignof(ShadowMapCache), __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    ShadowMapCache* cache = new (block) ShadowMapCache();
    cache->m_Label = label;
    return cache;
}

void ShadowMapCache::Destroy(ShadowMapCache* cache)
{
    if (cache == nullptr)
        return;
    // Read before the destructor runs, as the label lives inside the object being destroyed.
    const MemoryLabel label = cache->m_Label;
    cache->~ShadowMapCache();
    MemoryFree(cache, label);
}

const CachedShadowMap* ShadowMapCache::Find(std::int32_t lightInstanceID) const
{
    auto it = m_Entries.find(lightInstanceID);
    // Points into the map node: later inserts do not move it, but Clear and Destroy leave it
    // dangling.
    return it != m_Entries.end() ? &it->second : nullptr;
}

void ShadowMapCache::Insert(const CachedShadowMap& record, std::int32_t lightInstanceID)
{
    m_Entries.emplace(lightInstanceID, record);
}

void ShadowMapCache::Clear(ReleaseTexture release)
{
    for (const Entry& entry : m_Entries)
    {
        if (entry.second.shadowMap == nullptr)
            continue;
        if (release != nullptr)
            release(entry.second.shadowMap);
        else
            OrvixReportCheckFailure(__FILE__, __LINE__,
                                    "ShadowMapCache::Clear: no release function, the shadow map of "
                                    "light %d is not returned to the pool",
                                    static_cast<int>(entry.first));
    }
    m_Entries.clear();
}
