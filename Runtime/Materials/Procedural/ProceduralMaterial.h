// ProceduralMaterial (class 185): a material whose textures the procedural
// material system generates from a package and a list of inputs. Its
// procedural state is one ProceduralMaterialData record; every request to the
// system carries a snapshot of it, and a finished snapshot is copied back
// (AdoptRequestState). Materials change only on the main thread; the worker
// side reads snapshots (RunEngineComputation, PackSubstances).
#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Textures/Procedural/SubstanceSystem.h"

#include <cstdint>
#include <vector>

class ProceduralTexture;
class SubstanceArchive;

class ProceduralMaterial : public Orvix::Material, public SubstanceMaterial
{
public:
    static constexpr int kClassID = 185;

    ProceduralMaterial(MemoryLabel label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;

    // Allocated, given a run-time instance ID and reset; not registered with
    // the class registry, so code makes these directly.
    static ProceduralMaterial* Create(int mode, MemoryLabel label);

    void PrepareForDelete() override;
    // Resolves the package and the textures, then queues the first
    // generation for loading behaviours 1, 2 and 4.
    void OnAfterLoad(int mode) override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER
    // A renderer's copy: the same textures until its first regeneration,
    // which gives it copies of its own.
    ProceduralMaterial* CloneForInstance();

    // SubstanceMaterial
    ProceduralMaterialData& GetSubstanceData() override { return m_Data; }
    const char* GetSubstanceName() const override { return GetName(); }
    void AddPendingGenerations(int delta) override { m_PendingGenerations += delta; }
    void AdoptRequestState(ProceduralMaterialData& snapshot) override;
    // Drives "$time" at most every m_AnimationUpdateRate milliseconds.
    void UpdateAnimation(float time) override;

    // Nothing for an unknown name or a broken material. Setting never starts
    // a generation: the caller requests one.
    void SetInputByName(const char* name, const float value[4]);
    void SetInputValue(SubstanceInput& input, const SubstanceValue& value);
    SubstanceInput* FindInput(const char* name);
    void RequestRegeneration();
    void RecreateOutputTextures();
    void ResolveReferences();
    void FixAlphaSourceUIDs();
    void ReleaseLinkedData();
    // Copies each output description into its live texture.
    void RefreshOutputInfos();

    bool IsBroken() const { return m_Data.IsBroken(); }
    bool IsReadable() const { return (m_Data.m_Flags & kSubstanceReadable) != 0; }
    int GetPendingGenerations() const { return m_PendingGenerations; }
    int GetLoadingBehavior() const { return m_Data.m_LoadingBehavior; }

    // Set up by code (and by tests) before OnAfterLoad.
    PPtr<SubstanceArchive> m_SubstancePackage;
    std::int32_t m_Width = 9;
    std::int32_t m_Height = 9;
    bool m_GenerateMipmaps = true;
    std::vector<PPtr<ProceduralTexture>> m_Textures;
    std::int32_t m_AnimationUpdateRate = 42;

    // Every live procedural material, in creation order.
    static void ListLiveMaterials(std::vector<ProceduralMaterial*>& out);

private:
    int m_PendingGenerations = 0;
    ProceduralMaterialData m_Data;
    float m_LastAnimationTime = 0.0f;
};

// Device resources rebuilt: generated outputs are unloaded (unload) and
// generated again or their baked data uploaded (reload).
void ReloadAllProceduralMaterials(bool unload, bool reload);

// Worker side: computes one snapshot through its engine handle (or reads its
// outputs from the disk cache); the engine's output callback fills results.
// True when outputs were produced.
bool RunEngineComputation(ProceduralMaterialData& snapshot, GeneratedTextureMap& results);
