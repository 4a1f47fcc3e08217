/*
 * Turns the shader passes of queued objects into small records and puts those records in drawing
 * order. AppendPassRecords keeps the passes that ForwardPassQualifies accepts and stores an object
 * index and a packed key in each record. The four comparators follow that index back into the
 * object array and test one sort key after another until two differ, so the array must keep its
 * order from appending until sorting ends. Forward records are sorted between a Start call and
 * Wait on ForwardPassSort, while vertex-lit records go through the single call
 * SortVertexLitRecords.
 */
#include "Runtime/Lighting/Rendering/ForwardPassSort.h"

#include "Runtime/Lighting/RenderLoop/QueuedRenderObject.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"

#include <cstring>

namespace
{
// -1, 0 or 1 for a before, equal to or after b, on what both orders share:
// shader, then material, by instance ID.
int CompareShaderAndMaterial(const QueuedRenderObject& a, const QueuedRenderObject& b)
{
    // Equal pointers skip the ID lookups. Ordering by instance ID rather than by address keeps the
    // result independent of where objects lie in memory, and a null shader sorts as
    // kInstanceIDNone.
    if (a.shader != b.shader)
    {
        const InstanceID ia = a.shader != nullptr ? a.shader->GetInstanceID() : kInstanceIDNone;
        const InstanceID ib = b.shader != nullptr ? b.shader->GetInstanceID() : kInstanceIDNone;
        if (ia != ib)
            return ia < ib ? -1 : 1;
    }
    if (a.material != b.material)
    {
        const InstanceID ia = a.material != nullptr ? a.material->GetInstanceID() : kInstanceIDNone;
        const InstanceID ib = b.material != nullptr ? b.material->GetInstanceID() : kInstanceIDNone;
        if (ia != ib)
            return ia < ib ? -1 : 1;
    }
    return 0;
}

// -1, 0 or 1 on the keys that let neighbours share state, in both orders'
// sequence: lightmap, static batch (highest first), shader and material, pass.
int CompareBatchKeys(const ForwardPassRecord& ra, const ForwardPassRecord& rb, const QueuedRenderObject& a,
                     const QueuedRenderObject& b)
{
    if (a.lightmapIndex != b.lightmapIndex)
        return a.lightmapIndex < b.lightmapIndex ? -1 : 1;
    // The comparison is reversed here, so batch 7 comes before batch 3; the vertex-lit keys below
    // run the other way.
    if (a.staticBatchID != b.staticBatchID)
        return a.staticBatchID > b.staticBatchID ? -1 : 1;
    if (const int order = CompareShaderAndMaterial(a, b); order != 0)
        return order;
    // passKey also carries flag bits, such as the first-of-object bit, so the pass index must be
    // masked out before it is compared.
    const std::uint32_t passA = ra.passKey & kForwardPassIndexMask;
    const std::uint32_t passB = rb.passKey & kForwardPassIndexMask;
    if (passA != passB)
        return passA < passB ? -1 : 1;
    return 0;
}

// -1, 0 or 1 on the vertex-lit pass's shared keys: static lightmap index,
// static batch (lowest first), material, pass.
int CompareVertexLitBatchKeys(const ForwardPassRecord& ra, const ForwardPassRecord& rb, const QueuedRenderObject& a,
                              const QueuedRenderObject& b)
{
    // Only the low 16 bits count: 0x00010003 and 0x00020003 both give 3 and stay neighbours,
    // whereas CompareBatchKeys would separate them.
    const std::uint32_t lightmapA = a.lightmapIndex & 0xFFFFu;
    const std::uint32_t lightmapB = b.lightmapIndex & 0xFFFFu;
    if (lightmapA != lightmapB)
        return lightmapA < lightmapB ? -1 : 1;
    if (a.staticBatchID != b.staticBatchID)
        return a.staticBatchID < b.staticBatchID ? -1 : 1;
    if (a.material != b.material)
    {
        const InstanceID ia = a.material != nullptr ? a.material->GetInstanceID() : kInstanceIDNone;
        const InstanceID ib = b.material != nullptr ? b.material->GetInstanceID() : kInstanceIDNone;
        if (ia != ib)
            return ia < ib ? -1 : 1;
    }
    const std::uint32_t passA = ra.passKey & kForwardPassIndexMask;
    const std::uint32_t passB = rb.passKey & kForwardPassIndexMask;
    if (passA != passB)
        return passA < passB ? -1 : 1;
    return 0;
}

// Maps a distance to a coarse bucket made of the float's sign bit and the top seven of its eight
// exponent bits, so a bucket spans a factor of four: 2.0 (0x40000000) and 7.9 both give 0x40, and
// 8.0 (0x41000000) gives 0x41. Negative values set the top bit and land in 128 or above, where a
// larger magnitude means a higher bucket.
std::uint32_t DistanceBucket(float distance)
{
    std::uint32_t bits;
    // Copying the bytes reads the float's bit pattern without breaking the aliasing rules, as a
    // pointer cast would.
    std::memcpy(&bits, &distance, sizeof(bits));
    return bits >> 24;
}
} // namespace

bool ForwardPassQualifies(const Glintform::Pass& pass, const ForwardPassChoice& choice)
{
    // Bit 0 of requirementMask stands for soft vegetation; a pass that needs it is dropped in both
    // lighting models when the bit is clear.
    if (pass.RequiresSoftVegetation() && (choice.requirementMask & 1u) == 0)
        return false;
    const int mode = pass.GetLightMode();
    // Apart from the always mode, exactly one vertex mode can match an object: Vertex without a
    // lightmap, VertexLMRGBM with a lightmap and rgbm set, VertexLM with a lightmap and rgbm
    // clear.
    if (choice.vertexLit)
        return mode == kLightModeAlways || (mode == kLightModeVertex && !choice.lightmapped) ||
               (mode == kLightModeVertexLM && choice.lightmapped && !choice.rgbm) ||
               (mode == kLightModeVertexLMRGBM && choice.lightmapped && choice.rgbm);
    // An additive pass is worth a record only when the object has per-pixel lights to add.
    return mode == kLightModeAlways || mode == kLightModeForwardBase ||
           (mode == kLightModeForwardAdd && choice.hasPixelLights);
}

// Adds to records without clearing it, so calls for successive objects build up one list. Returns
// the number of records added, which is 0 when no pass fits.
int AppendPassRecords(const Glintform::SubShader& subShader, std::uint32_t objectIndex,
                      const ForwardPassChoice& choice, PassKeyFunction makeKey,
                      dynamic_array<ForwardPassRecord>& records)
{
    // makeKey must know already at the first record whether the object has several passes, hence
    // this separate count. It stops at 2 because only "one" or "more than one" matters.
    int qualifying = 0;
    for (int p = 0; p < subShader.GetPassCount() && qualifying < 2; ++p)
        if (ForwardPassQualifies(*subShader.GetPass(p), choice))
            ++qualifying;
    int appended = 0;
    for (int p = 0; p < subShader.GetPassCount(); ++p)
    {
        Glintform::Pass* pass = subShader.GetPass(p);
        if (!ForwardPassQualifies(*pass, choice))
            continue;
        // The key gets p, the pass's place in the subshader, not its place among accepted passes.
        // If passes 1 and 3 of a subshader qualify, the calls are (1, first, several) and (3, not
        // first, several).
        records.push_back({pass, objectIndex, makeKey(p, pass->GetLightMode(), appended == 0, qualifying >= 2)});
        ++appended;
    }
    return appended;
}

// Strict ordering for opaque records. Sorting value and queue outrank the rest; state sharing
// comes before exact distance, so neighbours can share state within one bucket.
bool ForwardOpaqueLess::operator()(const ForwardPassRecord& ra, const ForwardPassRecord& rb) const
{
    const QueuedRenderObject& a = objects[ra.objectIndex];
    const QueuedRenderObject& b = objects[rb.objectIndex];
    if (a.sortingValue != b.sortingValue)
        return a.sortingValue < b.sortingValue;
    if (a.queue != b.queue)
        return a.queue < b.queue;
    const std::uint32_t firstA = ra.passKey & kForwardPassFirstOfObject;
    const std::uint32_t firstB = rb.passKey & kForwardPassFirstOfObject;
    // A set bit is the larger number, so records flagged as first of their object precede the
    // unflagged ones of the same sorting value and queue, across objects and not just within one.
    if (firstA != firstB)
        return firstA > firstB;
    if (distanceBuckets)
    {
        const std::uint32_t bucketA = DistanceBucket(a.sortDistance);
        const std::uint32_t bucketB = DistanceBucket(b.sortDistance);
        if (bucketA != bucketB)
            return bucketA < bucketB;
    }
    if (const int order = CompareBatchKeys(ra, rb, a, b); order != 0)
        return order < 0;
    // Larger sortDistance first, the reverse of the transparent order. With negative distances
    // this agrees with the buckets: both go from small magnitude to large.
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    if (a.orderHint != b.orderHint)
        return a.orderHint > b.orderHint;
    // The object index settles remaining ties, so the result does not depend on the sort being
    // stable.
    return ra.objectIndex < rb.objectIndex;
}

// Strict ordering for transparent records. Distance is compared before the batch keys, so shared
// state never overrides depth order: with objects at -5 and -2, the passes of the first all come
// before those of the second.
bool ForwardTransparentLess::operator()(const ForwardPassRecord& ra, const ForwardPassRecord& rb) const
{
    const QueuedRenderObject& a = objects[ra.objectIndex];
    const QueuedRenderObject& b = objects[rb.objectIndex];
    if (a.sortingValue != b.sortingValue)
        return a.sortingValue < b.sortingValue;
    if (a.queue != b.queue)
        return a.queue < b.queue;
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance < b.sortDistance;
    if (a.orderHint != b.orderHint)
        return a.orderHint < b.orderHint;
    if (a.materialIndex != b.materialIndex)
        return a.materialIndex < b.materialIndex;
    // Reached only when distance, order hint and material index are equal; the first passes of
    // such objects then go before their later passes.
    const std::uint32_t firstA = ra.passKey & kForwardPassFirstOfObject;
    const std::uint32_t firstB = rb.passKey & kForwardPassFirstOfObject;
    if (firstA != firstB)
        return firstA > firstB;
    if (const int order = CompareBatchKeys(ra, rb, a, b); order != 0)
        return order < 0;
    return ra.objectIndex < rb.objectIndex;
}

// Same sequence as ForwardOpaqueLess, but with the vertex-lit first-of-object bit and the
// vertex-lit batch keys, which leave out the shader. The records' keys must therefore have been
// made for the vertex-lit layout.
bool VertexLitOpaqueLess::operator()(const ForwardPassRecord& ra, const ForwardPassRecord& rb) const
{
    const QueuedRenderObject& a = objects[ra.objectIndex];
    const QueuedRenderObject& b = objects[rb.objectIndex];
    if (a.sortingValue != b.sortingValue)
        return a.sortingValue < b.sortingValue;
    if (a.queue != b.queue)
        return a.queue < b.queue;
    const std::uint32_t firstA = ra.passKey & kVertexLitFirstOfObject;
    const std::uint32_t firstB = rb.passKey & kVertexLitFirstOfObject;
    if (firstA != firstB)
        return firstA > firstB;
    if (distanceBuckets)
    {
        const std::uint32_t bucketA = DistanceBucket(a.sortDistance);
        const std::uint32_t bucketB = DistanceBucket(b.sortDistance);
        if (bucketA != bucketB)
            return bucketA < bucketB;
    }
    if (const int order = CompareVertexLitBatchKeys(ra, rb, a, b); order != 0)
        return order < 0;
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    if (a.orderHint != b.orderHint)
        return a.orderHint > b.orderHint;
    return ra.objectIndex < rb.objectIndex;
}

bool VertexLitTransparentLess::operator()(const ForwardPassRecord& ra, const ForwardPassRecord& rb) const
{
    const QueuedRenderObject& a = objects[ra.objectIndex];
    const QueuedRenderObject& b = objects[rb.objectIndex];
    if (a.sortingValue != b.sortingValue)
        return a.sortingValue < b.sortingValue;
    if (a.queue != b.queue)
        return a.queue < b.queue;
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance < b.sortDistance;
    if (a.orderHint != b.orderHint)
        return a.orderHint < b.orderHint;
    if (a.materialIndex != b.materialIndex)
        return a.materialIndex < b.materialIndex;
    const std::uint32_t firstA = ra.passKey & kVertexLitFirstOfObject;
    const std::uint32_t firstB = rb.passKey & kVertexLitFirstOfObject;
    if (firstA != firstB)
        return firstA > firstB;
    if (const int order = CompareVertexLitBatchKeys(ra, rb, a, b); order != 0)
        return order < 0;
    return ra.objectIndex < rb.objectIndex;
}

// Sorts records in place. distanceBuckets has an effect only on opaque lists, and an empty list is
// passed on with a count of 0.
void SortVertexLitRecords(dynamic_array<ForwardPassRecord>& records, const QueuedRenderObject* objects, bool opaque,
                          bool distanceBuckets)
{
    const int count = static_cast<int>(records.size());
    if (opaque)
    {
        ParallelSort<ForwardPassRecord, VertexLitOpaqueLess> sort;
        sort.SortInLine(records.data(), count, VertexLitOpaqueLess{objects, distanceBuckets});
    }
    else
    {
        ParallelSort<ForwardPassRecord, VertexLitTransparentLess> sort;
        sort.SortInLine(records.data(), count, VertexLitTransparentLess{objects});
    }
}

bool UseOpaqueDistanceBuckets(int cameraOpaqueSortMode, bool deviceDisablesBuckets)
{
    // Mode 1 turns buckets on even where the device disables them; only mode 0 lets the device
    // decide.
    return cameraOpaqueSortMode == 1 || (cameraOpaqueSortMode == 0 && !deviceDisablesBuckets);
}

// The sort works on the raw storage of records and reads objects through the pointer kept in the
// comparator, so neither may be resized, moved or freed until Wait returns.
void ForwardPassSort::StartOpaque(dynamic_array<ForwardPassRecord>& records, const QueuedRenderObject* objects,
                                  bool distanceBuckets)
{
    // A sort started earlier through this object, of either kind, has to finish before a new one
    // begins.
    Wait();
    m_Opaque.Start(records.data(), static_cast<int>(records.size()), ForwardOpaqueLess{objects, distanceBuckets});
}

void ForwardPassSort::StartTransparent(dynamic_array<ForwardPassRecord>& records, const QueuedRenderObject* objects)
{
    Wait();
    m_Transparent.Start(records.data(), static_cast<int>(records.size()), ForwardTransparentLess{objects});
}

// Must be called before the records are read. It covers both sorters, so the caller need not
// remember which kind was started, and the Start methods also call it when nothing has been
// started yet.
void ForwardPassSort::Wait()
{
    m_Opaque.Wait();
    m_Transparent.Wait();
}
