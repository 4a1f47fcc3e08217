// The records of the forward and vertex-lit passes and their drawing
// orders. One record per qualifying shader pass of a queued object; the
// opaque orders group draws that share state (material, lightmap, static
// batch, and for the forward pass the shader), the transparent orders draw
// farthest first. All end on the object index, so a sort's result does not
// depend on how it was split. The forward pass sorts on the job system
// (ParallelSort), the vertex-lit pass on the calling thread. Main thread,
// comparisons on the sort's jobs.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Jobs/ParallelSort.h"

#include <cstdint>

namespace Glintform
{
class Pass;
class SubShader;
}
struct QueuedRenderObject;

enum : std::uint32_t
{
    kForwardPassIndexMask = 0xFFu,
    kForwardPassLightModeShift = 8,
    kForwardPassLightModeMask = 0xFF00u,
    // The object's first record.
    kForwardPassFirstOfObject = 1u << 24,
    // The object has more than one record.
    kForwardPassManyPerObject = 1u << 25,
};

struct ForwardPassRecord
{
    Glintform::Pass* pass;
    std::uint32_t objectIndex;
    // Bits 0-7 pass index, 8-15 light mode, 24 first of object, 25 several
    // records for the object.
    std::uint32_t passKey;
};

inline std::uint32_t MakeForwardPassKey(int passIndex, int lightMode, bool first, bool several)
{
    return (static_cast<std::uint32_t>(passIndex) & kForwardPassIndexMask) |
           ((static_cast<std::uint32_t>(lightMode) << kForwardPassLightModeShift) & kForwardPassLightModeMask) |
           (first ? kForwardPassFirstOfObject : 0u) | (several ? kForwardPassManyPerObject : 0u);
}
// The vertex-lit pass's keys hold no light mode: bits 0-7 the pass index,
// 16 the object's first record, 17 several records for the object.
enum : std::uint32_t
{
    kVertexLitFirstOfObject = 1u << 16,
    kVertexLitManyPerObject = 1u << 17,
};
inline std::uint32_t MakeVertexLitPassKey(int passIndex, int, bool first, bool several)
{
    return (static_cast<std::uint32_t>(passIndex) & kForwardPassIndexMask) | (first ? kVertexLitFirstOfObject : 0u) |
           (several ? kVertexLitManyPerObject : 0u);
}
inline int GetForwardPassLightMode(std::uint32_t key)
{
    return static_cast<int>((key & kForwardPassLightModeMask) >> kForwardPassLightModeShift);
}

// What decides which of an object's passes become records.
struct ForwardPassChoice
{
    // Drawn with the shader's vertex-lit subshader.
    bool vertexLit = false;
    bool lightmapped = false;
    // The object's light block has per-pixel lights.
    bool hasPixelLights = false;
    // "VERTEXLMRGBM" rather than "VERTEXLM" serves lightmapped objects.
    bool rgbm = false;
    // The quality level's options (GetPassRequirementMask).
    std::uint32_t requirementMask = 0;
};

// Whether the pass's light mode and required options fit the object.
bool ForwardPassQualifies(const Glintform::Pass& pass, const ForwardPassChoice& choice);
// One record per qualifying pass of the subshader, in pass order: the first
// marked as such, all marked when there are two or more (the key function
// places the marks). Returns how many.
typedef std::uint32_t (*PassKeyFunction)(int passIndex, int lightMode, bool first, bool several);
int AppendPassRecords(const Glintform::SubShader& subShader, std::uint32_t objectIndex,
                      const ForwardPassChoice& choice, PassKeyFunction makeKey,
                      dynamic_array<ForwardPassRecord>& records);
inline int AppendForwardPassRecords(const Glintform::SubShader& subShader, std::uint32_t objectIndex,
                                    const ForwardPassChoice& choice, dynamic_array<ForwardPassRecord>& records)
{
    return AppendPassRecords(subShader, objectIndex, choice, &MakeForwardPassKey, records);
}

// Opaque order: sort key, queue, first records, (distance bucket), lightmap,
// static batch (descending), shader then material, pass index, distance
// (descending), order hint (descending), object index.
struct ForwardOpaqueLess
{
    const QueuedRenderObject* objects;
    bool distanceBuckets;

    bool operator()(const ForwardPassRecord& a, const ForwardPassRecord& b) const;
};

// Transparent order: sort key, queue, distance (farthest first), order hint,
// material slot, first records, lightmap, static batch (descending), shader
// then material, pass index, object index.
struct ForwardTransparentLess
{
    const QueuedRenderObject* objects;

    bool operator()(const ForwardPassRecord& a, const ForwardPassRecord& b) const;
};

// The vertex-lit orders: as the forward ones, but no shader key, the static
// lightmap index alone, and the static batch ascending.
struct VertexLitOpaqueLess
{
    const QueuedRenderObject* objects;
    bool distanceBuckets;

    bool operator()(const ForwardPassRecord& a, const ForwardPassRecord& b) const;
};
struct VertexLitTransparentLess
{
    const QueuedRenderObject* objects;

    bool operator()(const ForwardPassRecord& a, const ForwardPassRecord& b) const;
};
// Sorts a vertex-lit list on the calling thread.
void SortVertexLitRecords(dynamic_array<ForwardPassRecord>& records, const QueuedRenderObject* objects, bool opaque,
                          bool distanceBuckets);

// Whether opaque records are grouped front to back in coarse distance
// buckets: mode 1 always, mode 0 unless the device asks for none (every
// device here does), any other mode never.
bool UseOpaqueDistanceBuckets(int cameraOpaqueSortMode, bool deviceDisablesBuckets);

// A started sort of one pass list; Wait before reading the records.
class ForwardPassSort
{
public:
    void StartOpaque(dynamic_array<ForwardPassRecord>& records, const QueuedRenderObject* objects,
                     bool distanceBuckets);
    void StartTransparent(dynamic_array<ForwardPassRecord>& records, const QueuedRenderObject* objects);
    void Wait();

private:
    ParallelSort<ForwardPassRecord, ForwardOpaqueLess> m_Opaque;
    ParallelSort<ForwardPassRecord, ForwardTransparentLess> m_Transparent;
};
