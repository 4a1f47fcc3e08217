/*
 * Keeps the real-time GI records of the open scenes in four flat arrays that refer to each other
 * by index, with a table sorted by instance ID for finding a renderer's record. Queries go from a
 * renderer or a hash to a system, and from there to its atlas or terrain grid. AppendScene adds
 * another mapping's arrays at the end and offsets their indices; RemoveScene cuts one scene's
 * slice out and moves later indices down. The table stores positions in the renderer array, so a
 * change to that array must be followed by a rebuild or merge of the table. ValidateOrClear checks
 * the cross-references between the arrays and empties the mapping when one is out of range.
 */
#include "Runtime/Lighting/LightmapSettings/EnlightenSceneMapping.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <algorithm>
#include <cstdio>

void SetSingleSceneRange(int sceneHandle, int count, dynamic_array<SceneRange>& ranges)
{
    if (count == 0)
        return;
    ranges.clear();
    ranges.push_back(SceneRange{sceneHandle, 0, count});
}

// Appends without looking for an existing range of the same scene, and accepts a count of 0. When
// a scene has several ranges, FindSceneRangeIndex gives the one added first.
void AddSceneRange(int sceneHandle, int firstIndex, int count, dynamic_array<SceneRange>& ranges)
{
    ranges.push_back(SceneRange{sceneHandle, firstIndex, count});
}

// The result is a position in ranges, the number RemoveScene takes, and not a system index.
int FindSceneRangeIndex(const dynamic_array<SceneRange>& ranges, int sceneHandle)
{
    for (std::size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].sceneHandle == sceneHandle)
            return static_cast<int>(i);
    return -1;
}

namespace
{
// Reserves the final size first, so the loop appends without growing the array step by step.
template <class T> void AppendAll(dynamic_array<T>& to, const dynamic_array<T>& from)
{
    to.reserve(to.size() + from.size());
    for (const T& value : from)
        to.push_back(value);
}

// Erases [first, last) after clamping both ends to the array: with 5 elements, 3..9 erases
// elements 3 and 4. A reversed range erases nothing, and neither does a negative start, which
// becomes a huge number when cast to size_t.
template <class T> void EraseRange(dynamic_array<T>& array, std::size_t first, std::size_t last)
{
    first = std::min(first, array.size());
    last = std::min(std::max(first, last), array.size());
    array.erase(array.begin() + first, array.begin() + last);
}

void ReportMappingError(const char* what, std::size_t index)
{
    char message[160];
    std::snprintf(message, sizeof(message),
                  "The real-time GI scene mapping is corrupt (%s of record %zu is out of range); it is ignored.",
                  what, index);
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0);
}
} // namespace

EnlightenSceneMapping::EnlightenSceneMapping()
    : m_Renderers(kMemDynamicArray), m_Systems(kMemDynamicArray), m_SystemAtlases(kMemDynamicArray),
      m_TerrainChunks(kMemDynamicArray), m_SceneRanges(kMemDynamicArray), m_RendererLookup(kMemDynamicArray)
{
}

// Leaves the scene ranges as they were. They count systems, so ResetSceneRanges or further
// bookkeeping has to bring them in line with the new arrays.
void EnlightenSceneMapping::SetData(const dynamic_array<EnlightenRendererInformation>& renderers,
                                    const dynamic_array<EnlightenSystemInformation>& systems,
                                    const dynamic_array<EnlightenSystemAtlasInformation>& atlases,
                                    const dynamic_array<EnlightenTerrainChunksInformation>& terrainChunks)
{
    m_Renderers.assign(renderers.begin(), renderers.end());
    m_Systems.assign(systems.begin(), systems.end());
    m_SystemAtlases.assign(atlases.begin(), atlases.end());
    m_TerrainChunks.assign(terrainChunks.begin(), terrainChunks.end());
    RebuildRendererLookup();
}

// Builds the table from scratch: one entry per record, sorted by instance ID, then reduced to one
// entry per ID. The sort must be stable, because only then does the lowest record index come first
// among equal IDs and survive the reduction.
void EnlightenSceneMapping::RebuildRendererLookup()
{
    m_RendererLookup.clear();
    m_RendererLookup.reserve(m_Renderers.size());
    for (std::size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererLookup.push_back(LookupEntry{m_Renderers[i].renderer.instanceID, static_cast<std::int32_t>(i)});
    std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(),
                     [](const LookupEntry& a, const LookupEntry& b) { return a.instanceID < b.instanceID; });
    // Equal IDs are adjacent and in record order: keep the first of each.
    auto last = std::unique(m_RendererLookup.begin(), m_RendererLookup.end(),
                            [](const LookupEntry& a, const LookupEntry& b) { return a.instanceID == b.instanceID; });
    m_RendererLookup.erase(last, m_RendererLookup.end());
}

// Binary search, valid only while the table is sorted and matches m_Renderers. The pointer
// returned goes into m_Renderers, so it must not be kept across a call that changes the mapping.
const EnlightenRendererInformation* EnlightenSceneMapping::FindRenderer(InstanceID renderer) const
{
    auto it = std::lower_bound(m_RendererLookup.begin(), m_RendererLookup.end(), renderer,
                               [](const LookupEntry& entry, InstanceID id) { return entry.instanceID < id; });
    // lower_bound gives the first entry not less than the ID, which may be a different, larger ID;
    // hence the second test.
    if (it == m_RendererLookup.end() || it->instanceID != renderer)
        return nullptr;
    return &m_Renderers[static_cast<std::size_t>(it->index)];
}

const EnlightenRendererInformation* EnlightenSceneMapping::GetRenderer(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_Renderers.size())
        return nullptr;
    return &m_Renderers[static_cast<std::size_t>(index)];
}

// The 0 returned for a bad index is also the number of the first system. A caller that must tell
// the two apart has to test GetRenderer for null.
int EnlightenSceneMapping::GetRendererSystemIndex(int index) const
{
    const EnlightenRendererInformation* record = GetRenderer(index);
    return record != nullptr ? record->systemId : 0;
}

// A mapped renderer whose systemId lies outside the systems also gets the default hash.
Hash128 EnlightenSceneMapping::GetSystemHashForRenderer(InstanceID renderer) const
{
    const EnlightenRendererInformation* record = FindRenderer(renderer);
    if (record == nullptr || record->systemId < 0 || static_cast<std::size_t>(record->systemId) >= m_Systems.size())
        return Hash128();
    return m_Systems[static_cast<std::size_t>(record->systemId)].inputSystemHash;
}

// Element i of the output belongs to system i, so the order matches the system indices used
// elsewhere. Earlier contents of output are replaced.
void EnlightenSceneMapping::CollectRadiositySystemHashes(dynamic_array<Hash128>& output) const
{
    output.resize(m_Systems.size());
    for (std::size_t i = 0; i < m_Systems.size(); ++i)
        output[i] = m_Systems[i].radiositySystemHash;
}

// Linear search on the input hash; the radiosity hash is not compared. With duplicates the lowest
// index wins.
int EnlightenSceneMapping::FindSystemIndexByHash(const Hash128& hash) const
{
    for (std::size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == hash)
            return static_cast<int>(i);
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystemByHash(const Hash128& hash) const
{
    const int index = FindSystemIndexByHash(hash);
    return index < 0 ? nullptr : &m_Systems[static_cast<std::size_t>(index)];
}

// Accepts null so that FindAtlasBySystemHash can pass on a failed system search without a test of
// its own.
const EnlightenSystemAtlasInformation*
EnlightenSceneMapping::GetAtlasOfSystem(const EnlightenSystemInformation* system) const
{
    if (system == nullptr || system->atlasIndex < 0 ||
        static_cast<std::size_t>(system->atlasIndex) >= m_SystemAtlases.size())
        return nullptr;
    return &m_SystemAtlases[static_cast<std::size_t>(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::FindAtlasBySystemHash(const Hash128& hash) const
{
    return GetAtlasOfSystem(FindSystemByHash(hash));
}

const EnlightenRendererInformation* EnlightenSceneMapping::GetFirstRendererOfSystem(int systemIndex) const
{
    if (systemIndex < 0 || static_cast<std::size_t>(systemIndex) >= m_Systems.size())
        return nullptr;
    // GetRenderer checks the index once more. A system with no renderers may start right at the
    // end of the array, which passes ValidateOrClear and gives null here.
    return GetRenderer(static_cast<int>(m_Systems[static_cast<std::size_t>(systemIndex)].rendererIndex));
}

int EnlightenSceneMapping::GetRendererCountOfSystem(int systemIndex) const
{
    if (systemIndex < 0 || static_cast<std::size_t>(systemIndex) >= m_Systems.size())
        return 0;
    return static_cast<int>(m_Systems[static_cast<std::size_t>(systemIndex)].rendererSize);
}

Vector4f EnlightenSceneMapping::ComputeRendererDynamicLightmapST(const Vector4f* ownUVScaleOffset,
                                                                 const EnlightenRendererInformation& record)
{
    const Vector4f& st = record.dynamicLightmapSTInSystem;
    if (ownUVScaleOffset == nullptr)
        return st;
    const Vector4f& own = *ownUVScaleOffset;
    // Solves for the transform that, applied after own, equals st. For one axis, st scale 0.5 and
    // offset 0.25 with own scale 2 and offset 0.5 give scale 0.25 and offset 0.25 - 0.5 * 0.5 / 2
    // = 0.125. For u = 1 both ways yield 0.75: 0.5 + 0.25, and 0.25 * 2.5 + 0.125.
    return Vector4f(st.x / own.x, st.y / own.y, st.z - st.x * own.z / own.x, st.w - st.y * own.w / own.y);
}

Vector4f EnlightenSceneMapping::GetLightmapST(const EnlightenSystemAtlasInformation* atlas,
                                              const EnlightenRendererInformation& record) const
{
    Vector4f st = record.dynamicLightmapSTInSystem;
    // The atlasSize test guards the divisions below. When any test fails the renderer's place
    // within its system is returned unchanged.
    if (atlas == nullptr || atlas->atlasSize <= 0 || record.systemId < 0 ||
        static_cast<std::size_t>(record.systemId) >= m_Systems.size())
        return st;
    const EnlightenSystemInformation& system = m_Systems[static_cast<std::size_t>(record.systemId)];
    const float size = static_cast<float>(atlas->atlasSize);
    // Only the offset moves; the scale stays. A system at offset 256 in an atlas of size 1024 adds
    // 0.25.
    st.z += static_cast<float>(system.atlasOffsetX) / size;
    st.w += static_cast<float>(system.atlasOffsetY) / size;
    return st;
}

bool EnlightenSceneMapping::FindTerrainChunk(InstanceID renderer, TerrainChunkLocation& location) const
{
    const EnlightenRendererInformation* record = FindRenderer(renderer);
    if (record == nullptr)
        return false;
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        const int index = record->systemId - chunks.firstSystemId;
        // A terrain owns a run of consecutive systems, one per chunk. With firstSystemId 10 and a
        // 4 by 2 grid these are 10 to 17, so system 16 is chunk 6. A grid with a zero side matches
        // nothing. On failure location is not written.
        if (index >= 0 && index < chunks.numChunksInX * chunks.numChunksInY)
        {
            location = TerrainChunkLocation{index, chunks.numChunksInX, chunks.numChunksInY};
            return true;
        }
    }
    return false;
}

// The same range test as FindTerrainChunk, but starting from a system hash, so no renderer is
// needed. The outputs are written only on success.
bool EnlightenSceneMapping::FindTerrainChunkByHash(const Hash128& hash, int& numChunksInX, int& numChunksInY) const
{
    const int system = FindSystemIndexByHash(hash);
    if (system < 0)
        return false;
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        const int index = system - chunks.firstSystemId;
        if (index >= 0 && index < chunks.numChunksInX * chunks.numChunksInY)
        {
            numChunksInX = chunks.numChunksInX;
            numChunksInY = chunks.numChunksInY;
            return true;
        }
    }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunkUVST(InstanceID renderer, const Hash128& hash, Vector4f& uvst) const
{
    TerrainChunkLocation location;
    if (!FindTerrainChunk(renderer, location))
        return false;
    // Cannot be null: FindTerrainChunk has just found the same record.
    const EnlightenRendererInformation* record = FindRenderer(renderer);
    const int firstSystem = record->systemId - location.chunkIndex;
    // Counts from the first system of the renderer's terrain, so a hash from another terrain falls
    // outside 0..x*y-1 and is refused. An unknown hash gives -1 from the search and ends up
    // negative too, as firstSystem is not negative in a validated mapping.
    const int chunk = FindSystemIndexByHash(hash) - firstSystem;
    const int x = location.numChunksInX;
    const int y = location.numChunksInY;
    if (chunk < 0 || chunk >= x * y)
        return false;
    // Chunks are numbered row by row along x. Chunk 6 of a 4 by 2 grid is column 2, row 1, giving
    // (0.25, 0.5, 0.5, 0.5).
    uvst = Vector4f(1.0f / static_cast<float>(x), 1.0f / static_cast<float>(y),
                    static_cast<float>(chunk % x) / static_cast<float>(x),
                    static_cast<float>(chunk / x) / static_cast<float>(y));
    return true;
}

// Treats the whole mapping as one scene and forgets any earlier division.
void EnlightenSceneMapping::ResetSceneRanges(int sceneHandle)
{
    m_SceneRanges.clear();
    if (!m_Systems.empty())
        m_SceneRanges.push_back(SceneRange{sceneHandle, 0, static_cast<std::int32_t>(m_Systems.size())});
}

void EnlightenSceneMapping::AppendScene(int sceneHandle, const EnlightenSceneMapping& other)
{
    // The sizes before the append are the offsets for the appended indices, so they must be read
    // before AppendAll. With 2 systems already here, an appended systemId of 1 becomes 3. The
    // loops below start at the old sizes so that existing records are not shifted.
    const auto rendererCount = static_cast<std::int32_t>(m_Renderers.size());
    const auto systemCount = static_cast<std::int32_t>(m_Systems.size());
    const auto atlasCount = static_cast<std::int32_t>(m_SystemAtlases.size());
    const std::size_t firstRenderer = m_Renderers.size();
    const std::size_t firstSystem = m_Systems.size();
    const std::size_t firstAtlas = m_SystemAtlases.size();
    const std::size_t firstChunk = m_TerrainChunks.size();
    AppendAll(m_Renderers, other.m_Renderers);
    AppendAll(m_Systems, other.m_Systems);
    AppendAll(m_SystemAtlases, other.m_SystemAtlases);
    AppendAll(m_TerrainChunks, other.m_TerrainChunks);
    for (std::size_t i = firstRenderer; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId += systemCount;
    for (std::size_t i = firstSystem; i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex += static_cast<std::uint32_t>(rendererCount);
        m_Systems[i].atlasIndex += atlasCount;
    }
    for (std::size_t i = firstAtlas; i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId += systemCount;
    for (std::size_t i = firstChunk; i < m_TerrainChunks.size(); ++i)
        m_TerrainChunks[i].firstSystemId += systemCount;
    AddSceneRange(sceneHandle, systemCount, static_cast<int>(other.m_Systems.size()), m_SceneRanges);
    // The look-up of the records before the append stays valid: merge in the
    // appended part's instead of sorting everything again.
    const std::size_t before = m_RendererLookup.size();
    for (std::size_t i = 0; i < other.m_RendererLookup.size(); ++i)
    {
        const LookupEntry& entry = other.m_RendererLookup[i];
        m_RendererLookup.push_back(LookupEntry{entry.instanceID, entry.index + rendererCount});
    }
    auto byID = [](const LookupEntry& a, const LookupEntry& b) { return a.instanceID < b.instanceID; };
    // On equal IDs inplace_merge puts entries of the first half before those of the second. The
    // unique step therefore keeps the record that was here before the append, the same choice
    // RebuildRendererLookup makes.
    std::inplace_merge(m_RendererLookup.begin(), m_RendererLookup.begin() + static_cast<std::ptrdiff_t>(before),
                       m_RendererLookup.end(), byID);
    auto last = std::unique(m_RendererLookup.begin(), m_RendererLookup.end(),
                            [](const LookupEntry& a, const LookupEntry& b) { return a.instanceID == b.instanceID; });
    m_RendererLookup.erase(last, m_RendererLookup.end());
}

// Relies on each scene's renderers and atlases being contiguous and in system order: the slice to
// cut is taken from the range's first and last system alone. An index outside the ranges changes
// nothing and returns (-1, 0).
EnlightenSceneMapping::Removal EnlightenSceneMapping::RemoveScene(int rangeIndex)
{
    Removal removal;
    if (rangeIndex < 0 || static_cast<std::size_t>(rangeIndex) >= m_SceneRanges.size())
        return removal;
    const SceneRange range = m_SceneRanges[static_cast<std::size_t>(rangeIndex)];
    const bool wasLast = static_cast<std::size_t>(rangeIndex) + 1 == m_SceneRanges.size();
    const int firstSystem = range.firstIndex;
    const int systemEnd = range.firstIndex + range.count;

    int rendererBegin = 0;
    int rendererEnd = 0;
    int atlasBegin = 0;
    int atlasEnd = 0;
    // These bounds must be read before anything is erased, since first and last refer to elements
    // of m_Systems. An empty range keeps all bounds at 0, so no renderer or atlas is removed.
    if (range.count > 0 && static_cast<std::size_t>(systemEnd) <= m_Systems.size())
    {
        const EnlightenSystemInformation& first = m_Systems[static_cast<std::size_t>(firstSystem)];
        const EnlightenSystemInformation& last = m_Systems[static_cast<std::size_t>(systemEnd - 1)];
        rendererBegin = static_cast<int>(first.rendererIndex);
        rendererEnd = static_cast<int>(last.rendererIndex + last.rendererSize);
        atlasBegin = first.atlasIndex;
        atlasEnd = last.atlasIndex + 1;
    }
    const int removedSystems = range.count;
    const int removedRenderers = std::max(0, rendererEnd - rendererBegin);
    const int removedAtlases = std::max(0, atlasEnd - atlasBegin);

    EraseRange(m_Systems, static_cast<std::size_t>(firstSystem), static_cast<std::size_t>(systemEnd));
    EraseRange(m_Renderers, static_cast<std::size_t>(rendererBegin), static_cast<std::size_t>(rendererEnd));
    EraseRange(m_SystemAtlases, static_cast<std::size_t>(atlasBegin), static_cast<std::size_t>(atlasEnd));
    // Runs from the back, so that an erase does not move elements still to be visited.
    for (std::size_t i = m_TerrainChunks.size(); i-- > 0;)
    {
        const int id = m_TerrainChunks[i].firstSystemId;
        if (id >= firstSystem && id < systemEnd)
            m_TerrainChunks.erase(m_TerrainChunks.begin() + static_cast<std::ptrdiff_t>(i));
    }

    // All comparisons from here on use the numbering before the removal, and each index is shifted
    // at most once. If systems 2 to 4 go, systemEnd is 5 and removedSystems is 3, so systemId 5
    // becomes 2 while 0 and 1 stay.
    for (EnlightenRendererInformation& record : m_Renderers)
        if (record.systemId >= systemEnd)
            record.systemId -= removedSystems;
    for (EnlightenSystemInformation& system : m_Systems)
    {
        if (static_cast<int>(system.rendererIndex) >= rendererEnd)
            system.rendererIndex -= static_cast<std::uint32_t>(removedRenderers);
        if (system.atlasIndex >= atlasEnd)
            system.atlasIndex -= removedAtlases;
    }
    for (EnlightenSystemAtlasInformation& atlas : m_SystemAtlases)
        if (atlas.firstSystemId >= systemEnd)
            atlas.firstSystemId -= removedSystems;
    for (EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
        if (chunks.firstSystemId >= systemEnd)
            chunks.firstSystemId -= removedSystems;
    for (SceneRange& later : m_SceneRanges)
        if (later.firstIndex >= systemEnd)
            later.firstIndex -= removedSystems;
    m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);
    RebuildRendererLookup();

    // Tells the caller how to renumber atlas indices it holds itself. Removing atlases 1 and 2
    // returns (3, -2): old atlas 3 is now atlas 1.
    if (!wasLast)
        removal = Removal{atlasEnd, -removedAtlases};
    return removal;
}

// The first failure ends the search, since every loop also tests failure; one message is logged at
// most. An empty mapping passes.
bool EnlightenSceneMapping::ValidateOrClear()
{
    const auto systems = static_cast<std::int64_t>(m_Systems.size());
    const auto renderers = static_cast<std::int64_t>(m_Renderers.size());
    const auto atlases = static_cast<std::int64_t>(m_SystemAtlases.size());
    const char* failure = nullptr;
    std::size_t failed = 0;
    for (std::size_t i = 0; i < m_Renderers.size() && failure == nullptr; ++i)
        if (m_Renderers[i].systemId < 0 || m_Renderers[i].systemId >= systems)
            failure = "systemId", failed = i;
    for (std::size_t i = 0; i < m_Systems.size() && failure == nullptr; ++i)
    {
        const EnlightenSystemInformation& system = m_Systems[i];
        // Summed in 64 bits because both fields are unsigned 32-bit numbers from loaded data:
        // 0xFFFFFFFF + 2 would wrap to 1 and pass the test.
        if (static_cast<std::int64_t>(system.rendererIndex) + system.rendererSize > renderers)
            failure = "rendererIndex + rendererSize", failed = i;
        else if (system.atlasIndex < 0 || system.atlasIndex >= atlases)
            failure = "atlasIndex", failed = i;
    }
    for (std::size_t i = 0; i < m_SystemAtlases.size() && failure == nullptr; ++i)
        if (m_SystemAtlases[i].firstSystemId < 0 || m_SystemAtlases[i].firstSystemId >= systems)
            failure = "firstSystemId", failed = i;
    for (std::size_t i = 0; i < m_TerrainChunks.size() && failure == nullptr; ++i)
        if (m_TerrainChunks[i].firstSystemId < 0 || m_TerrainChunks[i].firstSystemId >= systems)
            failure = "firstSystemId", failed = i;
    if (failure == nullptr)
        return true;
    ReportMappingError(failure, failed);
    // Everything is dropped together, scene ranges included, because the arrays index each other
    // and a partly cleared mapping would be left with dangling indices. The rebuild then empties
    // the table as well.
    m_Renderers.clear();
    m_Systems.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_SceneRanges.clear();
    RebuildRendererLookup();
    return false;
}
