// SceneSettings (class 29, global manager slot 21): a scene's baked
// occlusion data. The tome's bytes go to the occlusion module on read and are
// not kept; the manager owns the loaded tome and gives it back to the module
// whenever it is replaced or the manager is deleted. Entry u of the renderer
// list stands for the tome objects with user ID u; entry k of the portal list
// for the tome portals with user ID (renderer count + k). Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Objects/PPtr.h"

class Renderer;
struct UmbraTome;

// An occlusion portal reference. No portal component (class 41) exists in
// this engine, so the references are kept and written back but never resolve.
struct OcclusionPortalReference
{
    static constexpr int kClassID = 41;
    InstanceID instanceID = kInstanceIDNone;

    static const char* GetTypeString() { return "PPtr<OcclusionPortal>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};

class SceneSettings : public LevelGameManager
{
public:
    static constexpr int kClassID = 29;

    SceneSettings(MemoryLabel label, ObjectCreationMode mode);
    ~SceneSettings() override;
    int GetClassID() const override { return kClassID; }
    void PrepareForDelete() override;
    void OnAfterLoad(int awakeMode) override;
    ORVIX_DECLARE_OBJECT_TRANSFER

    // False exactly while no tome is loaded.
    bool IsCollectedWithLevel() const override { return m_Tome != nullptr; }

    const UmbraTome* GetTome() const { return m_Tome; }
    // Gives the current tome back and takes the module's load of the bytes
    // (none for empty or rejected bytes).
    void LoadTomeBytes(const void* bytes, std::size_t size);

    dynamic_array<PPtr<Renderer>>& GetPVSObjectsArray() { return m_PVSObjectsArray; }
    const dynamic_array<PPtr<Renderer>>& GetPVSObjectsArray() const { return m_PVSObjectsArray; }
    dynamic_array<OcclusionPortalReference>& GetPVSPortalsArray() { return m_PVSPortalsArray; }
    const dynamic_array<OcclusionPortalReference>& GetPVSPortalsArray() const { return m_PVSPortalsArray; }

private:
    void UnloadTome();

    UmbraTome* m_Tome = nullptr;
    dynamic_array<PPtr<Renderer>> m_PVSObjectsArray;
    dynamic_array<OcclusionPortalReference> m_PVSPortalsArray;
};

SceneSettings* GetSceneSettings();
