// The occlusion module: the engine's IUmbra, backed by our occlusion layer
// (Platform/Umbra). Tomes of any other runtime are refused with the warning,
// and our layer's query hides nothing, so culls with it equal frustum-only
// culls. While registered it also installs the scene-cull and light-cull
// occlusion filters. Main thread for its lifetime; see IUmbra for the calls
// made from job workers.
#pragma once

#include "Runtime/Core/Callbacks/IUmbra.h"

class UmbraModule final : public IUmbra
{
public:
    UmbraTome* LoadTome(const void* bytes, std::size_t size) override;
    void UnloadTome(UmbraTome* tome) override;
    std::size_t GetTomeSize(const UmbraTome* tome) override;
    int GetObjectCount(const UmbraTome* tome) override;
    std::int32_t GetObjectUserID(const UmbraTome* tome, int object) override;
    UmbraShadowCuller* CreateShadowCuller() override;
    void DestroyShadowCuller(UmbraShadowCuller* culler) override;
    const UmbraOcclusionBuffer* GetOcclusionBuffer(const UmbraVisibility* visibility) override;
    UmbraVisibility* CreateVisibility(const UmbraTome* tome, std::int32_t* objectIndices, MemoryLabel label) override;
    void DestroyVisibility(UmbraVisibility* visibility, int flags, MemoryLabel label) override;
    void SetPortalState(const UmbraTome* tome, std::uint32_t* gateStates, int portal, bool open) override;
    std::uint32_t* CreatePortalStates() override;
    void CullLightsWithOcclusion(UmbraLightCullRange& range) override;
    int CullShadowCastersWithOcclusion(UmbraShadowCasterRange& range, int jobIndex) override;
    void CombineVisibilities(UmbraCameraResults& camera, const UmbraTome* tome, UmbraVisibility* const* visibilities,
                             int count) override;
    bool QueryPortalVisibility(UmbraVisibility* visibility, const CullingParameters& parameters,
                               const UmbraTome* tome, const std::uint32_t* gateStates, std::int64_t flags,
                               int jobIndex, int jobCount) override;
    void PrepareShadowCuller(UmbraShadowCuller* culler, const UmbraVisibility* cameraVisibility,
                             const CullingParameters& lightParameters, const float lightDirection[3],
                             const float* casterBoxes, int boxCount) override;
    void CullIndexList(const float* boxes, const UmbraOcclusionBuffer* buffer, UmbraIndexList& list) override;
    void MarkVisible(const float* spheres, const UmbraOcclusionBuffer* buffer, int first, int end,
                     std::uint8_t* flags, std::uint8_t bit, bool clearInvisible) override;

    // The module callbacks: the initialise one makes the module and registers
    // it (with the filters), the second does nothing, the clean-up one frees it.
    static void Create();
    static void Secondary();
    static void Destroy();
};

// Adds the three module callbacks; the player's module registration calls it.
void RegisterUmbraModule();
