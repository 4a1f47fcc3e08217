// The procedural state of a material, and the snapshot of it that every
// request to the procedural material system carries: inputs, image inputs,
// output descriptions, the linked data and the package it was linked from.
// A snapshot is a private copy: the worker side reads and changes only its
// snapshot; linked data and package data are shared by atomic reference
// counts. Everything here carries the memory label Substance.
#pragma once

#include "Runtime/Base/Containers/ThreadSharedObject.h"
#include "Runtime/Base/Memory/StlAllocator.h"
#include "Runtime/Base/Strings/Hash128.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct SubstanceHandle;
class SubstanceSystem;

template <class T> using SubstanceVector = std::vector<T, StlAllocator<T, kMemSubstance>>;
template <class K, class V>
using SubstanceMap = std::map<K, V, std::less<K>, StlAllocator<std::pair<const K, V>, kMemSubstance>>;
template <class K> using SubstanceSet = std::set<K, std::less<K>, StlAllocator<K, kMemSubstance>>;

// Material flag bits (ProceduralMaterialData::m_Flags).
enum ProceduralMaterialFlags : std::uint32_t
{
    kSubstanceLegacyLoadingBehavior = 1u << 0,
    kSubstanceAnimated = 1u << 2,
    kSubstanceRecreateOutputs = 1u << 3,
    kSubstanceFixedSizeAndSeed = 1u << 5,
    kSubstanceGenerateAfterLink = 1u << 6,
    kSubstanceKeepLinkedData = 1u << 7,
    kSubstanceBroken = 1u << 11,
    kSubstanceReadable = 1u << 12,
    kSubstanceFreshLinkedData = 1u << 15,
    kSubstanceOutputsCached = 1u << 16,
    kSubstanceInputChanged = 1u << 17,
};

// Input flag bits (SubstanceInput::flags).
enum SubstanceInputFlags : std::uint32_t
{
    kSubstanceInputNeverHint = 1u << 0,
    kSubstanceInputChangedValue = 1u << 1,
    kSubstanceInputHintAlways = 1u << 2,
    kSubstanceInputMustApply = 1u << 3,
    kSubstanceInputClamp = 1u << 4,
};

struct SubstanceValue
{
    float scalar[4] = {};
    InstanceID texture = 0; // PPtr<Texture2D>
};

struct SubstanceEnumItem
{
    std::int32_t value = 0;
    std::string text;
};

struct SubstanceInput
{
    std::string name, label, group, visibleIf;
    std::int32_t type = 1;
    SubstanceValue value;
    std::int32_t internalType = 0;
    std::uint32_t internalIndex = 0;
    std::uint32_t internalIdentifier = 0;
    std::uint32_t currentUID = 0; // not stored
    SubstanceVector<std::string> componentLabels;
    float minimum = -FLT_MAX;
    float maximum = FLT_MAX;
    float step = 0.0f;
    SubstanceVector<SubstanceEnumItem> enumValues;
    std::uint32_t flags = kSubstanceInputMustApply;
    SubstanceSet<std::uint32_t> alteredTexturesUID;
};

// The image handed to the engine for one image input, and the images this
// record owns for it (a decompressed copy, a pixel buffer), freed with it.
struct SubstanceImageInput
{
    InstanceID textureInstanceID = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    void* decompressedImage = nullptr;
    void* pixelBuffer = nullptr;

    SubstanceImageInput() = default;
    SubstanceImageInput(const SubstanceImageInput& other);
    SubstanceImageInput& operator=(const SubstanceImageInput& other);
    ~SubstanceImageInput();
    // Frees the owned images.
    void FreeImages();
};

struct SubstanceOutputInfo
{
    InstanceID textureInstanceID = 0;
    std::int32_t type = 0;
    std::int32_t flags = 0;
    std::int32_t alphaSource = 0;
    std::uint32_t previousUID = 0;
    std::int32_t textureFormat = 0;
    std::int32_t format = 0;
    bool alphaSourceIsGrayscale = false;
    bool alphaSourceIsInverted = false;
    std::int32_t mipmaps = 0;
    // Low half the current UID, high half the output's UID in its package.
    std::uint64_t substanceTextureUID = 0;
    std::uint64_t alphaSourceUID = 0;
    std::int32_t uploadState = 0;
    bool hasData = false;
    std::int32_t usageMode = 0;

    std::uint32_t GetCurrentUID() const { return static_cast<std::uint32_t>(substanceTextureUID); }
    std::uint32_t GetPackageUID() const { return static_cast<std::uint32_t>(substanceTextureUID >> 32); }
};

// One generated image; the buffer (label Substance) belongs to whoever holds
// the record until it is uploaded or dropped.
struct GeneratedTextureData
{
    void* buffer = nullptr;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t pixelFormat = 0;
    std::uint8_t channelOrder = 0;
    std::uint8_t mipCount = 0; // 0: the full chain
};

// Texture instance ID to its generated image.
using GeneratedTextureMap = SubstanceMap<InstanceID, GeneratedTextureData>;

// Linked data from which the engine makes a handle, shared by the materials
// linked in one batch. Allocated (alignment 32) by LinkedDataCreate; the
// last Release forgets it in the system, releases the engine handle and frees
// the data unless the package owns it.
struct SubstanceLinkedData
{
    void* data = nullptr;
    SubstanceHandle* engineHandle = nullptr;
    std::atomic<std::int32_t> referenceCount{0};
    std::atomic<std::int32_t> firstGenerationCount{0};
    bool notOwned = false;
    std::int32_t activeBudgetIndex = 0;
    std::int32_t idleBudgetIndex = 4;

    static SubstanceLinkedData* Create(); // null when memory is short
    void Retain() { referenceCount.fetch_add(1, std::memory_order_seq_cst); }
    void Release();
};

// The shared record of a package (its assembly) and what linking keeps in
// it: linked data per prototype name, and which prototypes were pushed to
// the current linker.
class SubstancePackageData : public ThreadSharedObject
{
public:
    SubstanceVector<std::uint8_t> assembly;
    bool pushedToLinker = false;
    SubstanceSet<std::string> pushedPrototypes;
    SubstanceMap<std::string, SubstanceVector<std::uint8_t>> linkedData;

    static SubstancePackageData* Create();
    void Release() { ThreadSharedObject::Release(kMemSubstance); }

private:
    ~SubstancePackageData() override = default;
};

// A reference-counted object of the shared-object map.
class SubstanceSharedObject : public ThreadSharedObject
{
public:
    void Release() { ThreadSharedObject::Release(kMemSubstance); }
};

class ProceduralMaterialData
{
public:
    ProceduralMaterialData() = default;
    ProceduralMaterialData(const ProceduralMaterialData& other);
    ProceduralMaterialData& operator=(const ProceduralMaterialData& other);
    ~ProceduralMaterialData();

    // Snapshots: allocated with alignment 16 under Substance.
    static ProceduralMaterialData* CreateSnapshot(const ProceduralMaterialData& source);
    static void DestroySnapshot(ProceduralMaterialData* snapshot);

    // Takes a reference to the linked data (null drops the current one).
    void SetLinkedData(SubstanceLinkedData* linked);
    SubstanceLinkedData* GetLinkedData() const { return m_LinkedData; }
    SubstanceHandle* GetEngineHandle() const { return m_LinkedData != nullptr ? m_LinkedData->engineHandle : nullptr; }
    void SetPackageData(SubstancePackageData* package);
    SubstancePackageData* GetPackageData() const { return m_PackageData; }

    bool IsBroken() const { return (m_Flags & kSubstanceBroken) != 0; }
    // Loading behaviours 0 and 5 generate only on request.
    bool GeneratesOnlyOnRequest() const { return m_LoadingBehavior == 0 || m_LoadingBehavior == 5; }

    InstanceID m_MaterialInstanceID = 0;
    std::string m_PrototypeName;
    std::uint32_t m_Flags = 0;
    SubstanceVector<SubstanceInput> m_Inputs;
    SubstanceVector<SubstanceImageInput> m_ImageInputs;
    SubstanceVector<SubstanceOutputInfo> m_OutputInfos;
    SubstanceMap<std::uint32_t, SubstanceSharedObject*> m_SharedObjects;
    Hash128 m_Hash;
    std::int32_t m_LoadingBehavior = 1;

private:
    void ReleaseReferences();
    void CopyFrom(const ProceduralMaterialData& other);

    SubstanceLinkedData* m_LinkedData = nullptr;
    SubstancePackageData* m_PackageData = nullptr;
};
