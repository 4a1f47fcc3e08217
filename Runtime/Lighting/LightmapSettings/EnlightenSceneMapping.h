// The real-time GI scene mapping: which renderer belongs to which GI system,
// where each system's output lies in which real-time lightmap atlas, and which
// terrain chunks form which systems, kept as one slice per open scene. All
// stored indices are absolute indices into the arrays of the whole mapping.
// Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Base/Strings/Hash128.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Transfer/TransferFlags.h"
#include "Runtime/Core/Transfer/TransferMath.h"

#include <cstdint>

// Which slice of an array belongs to which scene.
struct SceneRange
{
    std::int32_t sceneHandle = 0;
    std::int32_t firstIndex = 0;
    std::int32_t count = 0;
};

// count != 0: the ranges become exactly (scene, 0, count); else unchanged.
void SetSingleSceneRange(int sceneHandle, int count, dynamic_array<SceneRange>& ranges);
void AddSceneRange(int sceneHandle, int firstIndex, int count, dynamic_array<SceneRange>& ranges);
// The first range of the scene, or -1.
int FindSceneRangeIndex(const dynamic_array<SceneRange>& ranges, int sceneHandle);

// The mapping's records carry an object reference as a bare instance ID with
// a "PPtr<Object>" node, so that the mapping needs no object class of its own.
struct ObjectReference
{
    InstanceID instanceID = kInstanceIDNone;

    static const char* GetTypeString() { return "PPtr<Object>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};

struct EnlightenRendererInformation
{
    ObjectReference renderer;
    // Scale (x, y) and offset (z, w) of the renderer's UVs in its system's output.
    Vector4f dynamicLightmapSTInSystem;
    std::int32_t systemId = 0;
    Hash128 instanceHash;

    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
        transfer.Transfer(dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem", kMetaFlagCompactValue);
        transfer.Transfer(systemId, "systemId");
        transfer.Transfer(instanceHash, "instanceHash");
    }
};

struct EnlightenSystemInformation
{
    std::uint32_t rendererIndex = 0;
    std::uint32_t rendererSize = 0;
    std::int32_t atlasIndex = 0;
    std::int32_t atlasOffsetX = 0;
    std::int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rendererIndex, "rendererIndex");
        transfer.Transfer(rendererSize, "rendererSize");
        transfer.Transfer(atlasIndex, "atlasIndex");
        transfer.Transfer(atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(atlasOffsetY, "atlasOffsetY");
        transfer.Transfer(inputSystemHash, "inputSystemHash");
        transfer.Transfer(radiositySystemHash, "radiositySystemHash");
    }
};

struct EnlightenSystemAtlasInformation
{
    std::int32_t atlasSize = 0;
    Hash128 atlasHash;
    std::int32_t firstSystemId = 0;

    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(atlasSize, "atlasSize");
        transfer.Transfer(atlasHash, "atlasHash");
        transfer.Transfer(firstSystemId, "firstSystemId");
    }
};

struct EnlightenTerrainChunksInformation
{
    std::int32_t firstSystemId = 0;
    std::int32_t numChunksInX = 0;
    std::int32_t numChunksInY = 0;

    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSystemId, "firstSystemId");
        transfer.Transfer(numChunksInX, "numChunksInX");
        transfer.Transfer(numChunksInY, "numChunksInY");
    }
};

// A chunk of a terrain's chunk grid.
struct TerrainChunkLocation
{
    int chunkIndex = -1;
    int numChunksInX = 0;
    int numChunksInY = 0;
};

class EnlightenSceneMapping
{
public:
    EnlightenSceneMapping();

    const dynamic_array<EnlightenRendererInformation>& GetRenderers() const { return m_Renderers; }
    const dynamic_array<EnlightenSystemInformation>& GetSystems() const { return m_Systems; }
    const dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() const { return m_SystemAtlases; }
    const dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() const { return m_TerrainChunks; }
    const dynamic_array<SceneRange>& GetSceneRanges() const { return m_SceneRanges; }
    int GetSystemCount() const { return static_cast<int>(m_Systems.size()); }
    int GetAtlasCount() const { return static_cast<int>(m_SystemAtlases.size()); }

    // Replaces the arrays (tests and loaders); the look-up is rebuilt.
    void SetData(const dynamic_array<EnlightenRendererInformation>& renderers,
                 const dynamic_array<EnlightenSystemInformation>& systems,
                 const dynamic_array<EnlightenSystemAtlasInformation>& atlases,
                 const dynamic_array<EnlightenTerrainChunksInformation>& terrainChunks);

    // Look-ups.
    const EnlightenRendererInformation* FindRenderer(InstanceID renderer) const;
    // Null outside the renderers.
    const EnlightenRendererInformation* GetRenderer(int index) const;
    // 0 outside the renderers.
    int GetRendererSystemIndex(int index) const;
    // The renderer's system's input hash; zero when the renderer is not mapped.
    Hash128 GetSystemHashForRenderer(InstanceID renderer) const;
    void CollectRadiositySystemHashes(dynamic_array<Hash128>& output) const;
    // The first system with this input hash, or -1.
    int FindSystemIndexByHash(const Hash128& hash) const;
    const EnlightenSystemInformation* FindSystemByHash(const Hash128& hash) const;
    // Null for no system or an atlas index outside the atlases.
    const EnlightenSystemAtlasInformation* GetAtlasOfSystem(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* FindAtlasBySystemHash(const Hash128& hash) const;
    // Null (or 0) when the system index is outside the systems.
    const EnlightenRendererInformation* GetFirstRendererOfSystem(int systemIndex) const;
    int GetRendererCountOfSystem(int systemIndex) const;
    // The renderer's scale-offset in its system's output, divided through by
    // the scale-offset its own real-time lightmap UVs carry (null: none).
    static Vector4f ComputeRendererDynamicLightmapST(const Vector4f* ownUVScaleOffset,
                                                     const EnlightenRendererInformation& record);
    // The renderer's scale-offset moved into the atlas: the system's offset in
    // the atlas, in atlas units, added to the offset when the atlas applies.
    Vector4f GetLightmapST(const EnlightenSystemAtlasInformation* atlas,
                           const EnlightenRendererInformation& record) const;

    // Terrain chunks: the chunk whose systems hold the mapped renderer's system.
    bool FindTerrainChunk(InstanceID renderer, TerrainChunkLocation& location) const;
    // The chunk grid of the terrain whose systems hold the system with the hash.
    bool FindTerrainChunkByHash(const Hash128& hash, int& numChunksInX, int& numChunksInY) const;
    // Scale-offset (1/x, 1/y, (j mod x)/x, (j div x)/y) of chunk j, the system
    // with the hash inside the renderer's terrain grid.
    bool GetTerrainChunkUVST(InstanceID renderer, const Hash128& hash, Vector4f& uvst) const;

    // Scene bookkeeping.
    // The ranges become the single range (scene, 0, systems) when there are
    // systems, else none.
    void ResetSceneRanges(int sceneHandle);
    // The other mapping's records appended, their indices offset, its range
    // recorded.
    void AppendScene(int sceneHandle, const EnlightenSceneMapping& other);
    int FindSceneRange(int sceneHandle) const { return FindSceneRangeIndex(m_SceneRanges, sceneHandle); }
    // Removes the range's systems with their renderers, atlases and terrain
    // chunks and moves later indices down. Returns the first atlas index after
    // the removed atlases (numbered as before the removal) and the (negative)
    // atlas shift, or (-1, 0) when the range was the last one.
    struct Removal
    {
        int firstIndexAfter = -1;
        int shift = 0;
    };
    Removal RemoveScene(int rangeIndex);
    void RebuildRendererLookup();

    // Every system, renderer, atlas and chunk index checked against the
    // arrays; a mapping that fails is reported and cleared. False when cleared.
    bool ValidateOrClear();

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "EnlightenSceneMapping"; }

private:
    struct LookupEntry
    {
        InstanceID instanceID;
        std::int32_t index;
    };

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    dynamic_array<SceneRange> m_SceneRanges;
    dynamic_array<LookupEntry> m_RendererLookup;
};

template <class TransferFunction> void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Renderers, "m_Renderers");
    transfer.Transfer(m_Systems, "m_Systems");
    transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
    transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
    if constexpr (TransferFunction::IsReading())
    {
        // Loaded data may be downloaded: no index may point outside the arrays.
        if (ValidateOrClear())
            RebuildRendererLookup();
    }
}
