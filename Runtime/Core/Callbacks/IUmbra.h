// The occlusion module's interface as the engine reaches it through
// GetIUmbra (null while no occlusion module is registered). Tomes,
// visibilities, shadow cullers and occlusion buffers are objects of the
// occlusion runtime, opaque to callers. Tome loading, portal states and
// visibility creation are main-thread calls; the query and the box tests run
// on job workers, each call with its own working state.
#pragma once

#include "Runtime/Base/Memory/MemoryLabel.h"

#include <cstddef>
#include <cstdint>

struct CullingParameters;
struct Sphere;
struct UmbraTome;
struct UmbraVisibility;
struct UmbraShadowCuller;
struct UmbraOcclusionBuffer;

// What a camera cull hands the module of its occlusion results.
struct UmbraCameraResults
{
    // The static visible-index list: its buffer and count.
    std::int32_t* visibleIndices = nullptr;
    std::int32_t* visibleCount = nullptr;
    bool useOcclusion = false;
    UmbraVisibility* visibility = nullptr;
};

// One range of the light cull: the local lights' spheres and shadow flags,
// and the indices that passed the frustum test (narrowed in place).
struct UmbraLightCullRange
{
    const UmbraCameraResults* camera = nullptr;
    const Sphere* spheres = nullptr;
    const std::uint8_t* shadowFlags = nullptr;
    int* indices = nullptr;
    int count = 0;
};

// One range of a light's shadow casters: boxes as centre and extents (six
// floats) and the caster indices (narrowed in place).
struct UmbraShadowCasterRange
{
    UmbraShadowCuller* culler = nullptr;
    const float* boxes = nullptr;
    std::int32_t* indices = nullptr;
    int count = 0;
};

// An index list over boxes of six floats each (centre, extents).
struct UmbraIndexList
{
    std::int32_t* indices = nullptr;
    int count = 0;
};

class IUmbra
{
public:
    IUmbra() = default;
    IUmbra(const IUmbra&) = delete;
    IUmbra& operator=(const IUmbra&) = delete;

    // Null bytes or no bytes give null silently; bytes the runtime does not
    // accept give the warning and null. The runtime keeps its own copy.
    virtual UmbraTome* LoadTome(const void* bytes, std::size_t size) = 0;
    virtual void UnloadTome(UmbraTome* tome) = 0;
    // The exact size of the tome's one contiguous block (at the tome's address).
    virtual std::size_t GetTomeSize(const UmbraTome* tome) = 0;
    virtual int GetObjectCount(const UmbraTome* tome) = 0;
    // -1 when the tome carries no user IDs.
    virtual std::int32_t GetObjectUserID(const UmbraTome* tome, int object) = 0;
    virtual UmbraShadowCuller* CreateShadowCuller() = 0;
    virtual void DestroyShadowCuller(UmbraShadowCuller* culler) = 0;
    virtual const UmbraOcclusionBuffer* GetOcclusionBuffer(const UmbraVisibility* visibility) = 0;
    // Over the caller's buffer of object-count entries, or a new one when null.
    virtual UmbraVisibility* CreateVisibility(const UmbraTome* tome, std::int32_t* objectIndices,
                                              MemoryLabel label) = 0;
    // Flag bit 0 also frees the object index buffer.
    virtual void DestroyVisibility(UmbraVisibility* visibility, int flags, MemoryLabel label) = 0;
    virtual void SetPortalState(const UmbraTome* tome, std::uint32_t* gateStates, int portal, bool open) = 0;
    // Gate states of the scene's tome (all open but closed portals), or null.
    virtual std::uint32_t* CreatePortalStates() = 0;
    virtual void CullLightsWithOcclusion(UmbraLightCullRange& range) = 0;
    virtual int CullShadowCastersWithOcclusion(UmbraShadowCasterRange& range, int jobIndex) = 0;
    // Merges visibilities 1..count-1 into the first and sets the camera's count.
    virtual void CombineVisibilities(UmbraCameraResults& camera, const UmbraTome* tome,
                                     UmbraVisibility* const* visibilities, int count) = 0;
    // True when the query failed.
    virtual bool QueryPortalVisibility(UmbraVisibility* visibility, const CullingParameters& parameters,
                                       const UmbraTome* tome, const std::uint32_t* gateStates,
                                       std::int64_t flags, int jobIndex, int jobCount) = 0;
    virtual void PrepareShadowCuller(UmbraShadowCuller* culler, const UmbraVisibility* cameraVisibility,
                                     const CullingParameters& lightParameters, const float lightDirection[3],
                                     const float* casterBoxes, int boxCount) = 0;
    virtual void CullIndexList(const float* boxes, const UmbraOcclusionBuffer* buffer, UmbraIndexList& list) = 0;
    // Sphere entries first..end-1 (centre, radius): visible sets `bit` in
    // flags[i]; not visible clears it only with clearInvisible.
    virtual void MarkVisible(const float* spheres, const UmbraOcclusionBuffer* buffer, int first, int end,
                             std::uint8_t* flags, std::uint8_t bit, bool clearInvisible) = 0;

protected:
    ~IUmbra() = default;
};
