/*
 * Turns a canvas's drawing requests into material groups, draw batches and one shared vertex and
 * index buffer, mostly on worker threads. RebuildBatches empties the list, sizes the buffers and
 * schedules a chain: build elements per range, join them, sort them by depth and state, cut them
 * into batches, and last write the geometry. One heap record carries the data through the chain up
 * to the batch cutting, and a second one serves the geometry job. Each accepted element holds a
 * reference to its mesh data, handed on from step to step and released by the last user. The list
 * belongs to the jobs until WaitForJobs returns.
 */
#include "Runtime/UI/CanvasBatches.h"

#include "Runtime/Base/Jobs/JobRanges.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/GfxBuffer.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/SkinningJobs.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"
#include "Runtime/Meshes/VertexFormats/VertexFormatManager.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Textures/Texture/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

namespace
{
struct CanvasPropertyIds
{
    Glintform::FastPropertyName mainTex;
    Glintform::FastPropertyName textureSampleAdd;
    Glintform::FastPropertyName useClipRect;
    Glintform::FastPropertyName clipRect;
};

// Shared by all canvases. RebuildBatches makes sure the ids are found before it schedules
// anything, so the workers only read them.
CanvasPropertyIds s_CanvasProperties;
bool s_CanvasPropertiesFound = false;

// Accepts null because nested-canvas elements may come without a mesh.
void ReleaseMeshDataRef(SharedMeshData* data)
{
    if (data != nullptr)
        data->Release(kMemVertexData);
}

// The tolerance applies to each component by itself. From 16 upwards neighbouring floats lie
// further apart than 1e-6, so there it amounts to equality.
bool ClipRectsMatch(const CanvasClipRect& a, const CanvasClipRect& b)
{
    constexpr float kTolerance = 1e-6f;
    return std::fabs(a.x - b.x) <= kTolerance && std::fabs(a.y - b.y) <= kTolerance &&
           std::fabs(a.width - b.width) <= kTolerance && std::fabs(a.height - b.height) <= kTolerance;
}

// Same texture, clipping and alpha-texture flag (the material is compared by
// the callers).
bool CanvasDrawStateMatches(const UIBatchElement& a, const UIBatchElement& b)
{
    if (a.rectClipping != b.rectClipping || a.texture != b.texture || a.alphaTexture != b.alphaTexture)
        return false;
    // With clipping off on both sides the rectangles are ignored, so a leftover rectangle does not
    // split a batch.
    return a.rectClipping == 0 || ClipRectsMatch(a.clipRect, b.clipRect);
}

// z and w hold negated x and y (see SetMatrixAndBounds), so four comparisons in the same direction
// test both sides of both axes. They are strict: spans 0 to 10 and 10 to 20 only touch and do not
// overlap.
bool FootprintsOverlap(const CanvasFootprint& a, const CanvasFootprint& b)
{
    return a.high.x > b.low.x && a.high.y > b.low.y && a.high.z > b.low.z && a.high.w > b.low.w;
}

// --- depth grid ------------------------------------------------------------

constexpr float kDepthCellSize = 120.0f;

// The two lists run in parallel: footprints[i] and keys[i] describe the same element, so they must
// grow together.
struct DepthCell
{
    std::vector<CanvasFootprint> footprints;
    std::vector<UIDepthKey> keys;
};

// Gives flat elements the lowest depth that still draws them over what they cover. Hashing
// footprints into square cells limits the overlap tests to neighbours. It refers to the caller's
// element array and looks elements up by id, so that array must keep its order while the grid is
// in use.
class UIDepthGrid
{
public:
    explicit UIDepthGrid(const dynamic_array<UIBatchElement>& elements) : m_Elements(elements) {}

    // Forgetting the cells is allowed because later depths are added to the new base, which lies
    // above everything assigned so far.
    void Reset(std::int32_t base)
    {
        m_Cells.clear();
        m_Base = base;
    }
    std::int32_t GetBase() const { return m_Base; }

    // The element's depth relative to the base; the element is stored in
    // every cell it covers.
    std::int32_t AssignDepth(const UIBatchElement& element)
    {
        const CanvasFootprint& fp = element.footprint;
        const float minX = fp.low.x, minY = fp.low.y, maxX = fp.high.x, maxY = fp.high.y;
        // Low edges round down and high edges round up, the end being exclusive: x from -30 to 130
        // gives -1 and 2, so cells -1, 0 and 1. An edge at exactly 120 does not reach into cell 1.
        const int x0 = int(std::floor(minX / kDepthCellSize));
        const int x1 = int(std::ceil(maxX / kDepthCellSize));
        const int y0 = int(std::floor(minY / kDepthCellSize));
        const int y1 = int(std::ceil(maxY / kDepthCellSize));
        // An element that covers no cell gets depth 0 and is not stored, so nothing later stacks
        // on it.
        if (x0 >= x1 || y0 >= y1)
            return 0;
        std::int32_t depth = 0;
        for (int y = y0; y < y1; ++y)
        {
            // The maximum over all covered cells has to be complete before anything is stored,
            // since the second pass writes one and the same depth into each cell.
            for (int x = x0; x < x1; ++x)
                depth = std::max(depth, FindOverlapDepth(m_Cells[{x, y}], element));
        }
        const UIDepthKey key{element.id, depth, element.material, element.texture};
        for (int y = y0; y < y1; ++y)
        {
            for (int x = x0; x < x1; ++x)
            {
                DepthCell& cell = m_Cells[{x, y}];
                cell.footprints.push_back(fp);
                cell.keys.push_back(key);
            }
        }
        return depth;
    }

private:
    // Looks for the deepest stored element under this one. Over an element at depth 2, the new one
    // gets 2 when both can share a batch and 3 when they cannot; with nothing below it gets 0.
    std::int32_t FindOverlapDepth(const DepthCell& cell, const UIBatchElement& element) const
    {
        int found = -1;
        for (std::size_t i = 0; i < cell.footprints.size(); ++i)
        {
            if (!FootprintsOverlap(element.footprint, cell.footprints[i]))
                continue;
            if (found < 0 || cell.keys[i].depth > cell.keys[std::size_t(found)].depth)
                found = int(i);
        }
        if (found < 0)
            return 0;
        const UIDepthKey& below = cell.keys[std::size_t(found)];
        // The id serves as an array index here, which holds because ConcatenateElements numbers
        // the elements by position and the sort replaces the array only at its end.
        const bool joins = m_Elements[std::size_t(below.id)].CanBatchWith(element);
        return joins ? below.depth : below.depth + 1;
    }

    const dynamic_array<UIBatchElement>& m_Elements;
    std::map<std::pair<int, int>, DepthCell> m_Cells;
    std::int32_t m_Base = 0;
};

// Elements out of the canvas plane and nested canvases keep their incoming order; the footprint
// test covers only x and y and cannot rank them.
bool IsOrderedRun(const UIBatchElement& element)
{
    return element.flat == 0 || element.nestedCanvas != 0;
}

// --- the job chain -----------------------------------------------------------

constexpr int kMinInstructionsPerJob = 1024;

// Filled by BuildDrawBatchesJob, then read and deleted by GenerateCanvasGeometry. Nothing else may
// free it once the chain is scheduled.
struct CanvasGeometryJob
{
    // The device writes the mapped addresses here; it comes first.
    SkinningJobOutput output;
    std::vector<UIDrawInstance> instances;
    bool linear = false;
};

// Passed as the data pointer to the building, joining, sorting and batching steps, and deleted by
// the last of them. The steps run one after another, so apart from the per-range lists no two
// workers write the same member.
struct CanvasBuildJob
{
    const CanvasDrawRequest* instructions = nullptr;
    JobRange ranges[kMaxJobRanges];
    int rangeCount = 0;
    std::vector<UIBatchElement> rangeElements[kMaxJobRanges];
    dynamic_array<UIBatchElement> elements{kMemTempJobAlloc};
    std::uint32_t elementVertices = 0;
    std::uint32_t elementIndices = 0;
    CanvasBatchList* batchList = nullptr;
    ColorRGBAf tint;
    // Takes the instances when the device writes geometry; else job 3
    // releases their references itself.
    CanvasGeometryJob* geometry = nullptr;
};

// Each range appends only to its own list, so the parallel calls need no lock.
void BuildElementsInRange(void* data, unsigned rangeIndex)
{
    auto& job = *static_cast<CanvasBuildJob*>(data);
    const JobRange& range = job.ranges[rangeIndex];
    std::vector<UIBatchElement>& out = job.rangeElements[rangeIndex];
    out.reserve(std::size_t(range.itemCount));
    UIBatchElement element;
    for (std::int64_t i = range.startIndex; i < range.startIndex + range.itemCount; ++i)
    {
        const CanvasDrawRequest& instruction = job.instructions[i];
        // A request without sub-meshes still gets one pass, since a nested canvas may have none.
        // For an ordinary request that pass yields zero counts and is rejected as invalid.
        const int count = std::max(1, std::min<int>(instruction.subMeshCount, kCanvasMaxSubMeshes));
        for (int k = 0; k < count; ++k)
        {
            BuildBatchElement(instruction, k, element);
            if (element.valid != 0)
                out.push_back(element);
        }
    }
}

// Runs after all ranges are done and joins them in range order, which restores the order of the
// requests. Ids become positions: lists of 3 and 2 elements are numbered 0 to 2 and 3 to 4.
// Sorting depends on this numbering, both for lookups and for breaking ties.
void ConcatenateElements(void* data)
{
    auto& job = *static_cast<CanvasBuildJob*>(data);
    job.elements.clear();
    for (int r = 0; r < job.rangeCount; ++r)
    {
        for (const UIBatchElement& element : job.rangeElements[r])
        {
            job.elements.push_back(element);
            job.elements.back().id = std::int32_t(job.elements.size() - 1);
            job.elementVertices += element.subMesh.vertexCount;
            job.elementIndices += element.subMesh.indexCount;
        }
        // Swapping with an empty vector frees the memory now; clear() would keep the capacity
        // until the job record is deleted.
        std::vector<UIBatchElement>().swap(job.rangeElements[r]);
    }
}

void SortElementsJob(void* data)
{
    SortBatchElements(static_cast<CanvasBuildJob*>(data)->elements);
}

// Reuses records from earlier builds, with their property blocks, and grows the vector only when
// all are taken. Only the first batchesInUse entries are current. Growing may move the records, so
// the returned reference must not be used after the next call.
UIDrawBatch& TakeBatchRecord(CanvasBatchList& list)
{
    if (std::size_t(list.batchesInUse) == list.batches.size())
        list.batches.emplace_back();
    UIDrawBatch& batch = list.batches[std::size_t(list.batchesInUse++)];
    batch.properties->Clear();
    batch.range = DrawBuffersRange();
    batch.range.instanceCount = 0;
    return batch;
}

// Walks the sorted elements in two levels: a group is a run with one material, and a batch is a
// run within it that shares the draw state and stays under the vertex limit. The running totals
// place each batch in the shared buffers, and the geometry job repeats the same sums over the same
// instances to find its write positions.
void BuildDrawBatchesJob(void* data)
{
    auto* job = static_cast<CanvasBuildJob*>(data);
    CanvasBatchList& list = *job->batchList;
    const dynamic_array<UIBatchElement>& elements = job->elements;
    std::vector<UIDrawInstance> instances;
    instances.reserve(elements.size());
    // The tint goes through the byte form, as the alpha byte does.
    const ColorRGBA32 tintBytes = ConvertColorToRGBA32(job->tint);
    const ColorRGBAf tint(tintBytes.r / 255.0f, tintBytes.g / 255.0f, tintBytes.b / 255.0f, tintBytes.a / 255.0f);
    std::uint32_t vertexTotal = 0;
    std::uint32_t indexTotal = 0;

    const std::size_t count = elements.size();
    std::size_t i = 0;
    while (i < count)
    {
        const UIBatchElement& head = elements[i];
        UIBatchGroup group;
        group.material = head.material;
        group.firstBatch = list.batchesInUse;
        // A nested canvas gets a group of its own, which breaks the surrounding run and keeps its
        // place in the drawing order. The placeholder carries no geometry and adds nothing to the
        // totals, so the element's mesh reference ends here.
        if (head.nestedCanvas != 0)
        {
            group.kind = kUIBatchGroupNestedCanvas;
            UIDrawInstance placeholder;
            placeholder.matrix = head.matrix;
            placeholder.color = head.color;
            placeholder.batchFirstVertex = vertexTotal;
            placeholder.geometry = 0;
            instances.push_back(placeholder);
            ReleaseMeshDataRef(head.meshData);
            list.groups.push_back(group);
            ++i;
            continue;
        }
        while (i < count && elements[i].nestedCanvas == 0 && elements[i].material == group.material)
        {
            const UIBatchElement& first = elements[i];
            // The batch loop below has to accept its first element, or i would not advance and the
            // outer loop would spin. An element at the limit would fail the size check even in an
            // empty batch, so it is dropped beforehand.
            if (first.subMesh.vertexCount >= kCanvasBatchVertexLimit)
            {
                // No 16-bit index reaches it: never drawn, never split.
                ReleaseMeshDataRef(first.meshData);
                ++i;
                continue;
            }
            UIDrawBatch& batch = TakeBatchRecord(list);
            ShaderPropertyBlock& sheet = *batch.properties;
            // The renderer names its texture by instance ID; the sheet binds
            // the device's texture ID (under the registry lock: a worker).
            const Object* textureObject = first.texture != kInstanceIDNone
                                              ? LookupObjectThreadSafe(first.texture, kLookupLocked)
                                              : nullptr;
            const auto* texture = dynamic_cast<const Texture*>(textureObject);
            // The sheet is filled from the first element and serves the whole batch. A property
            // added here that can differ between elements must also be compared in
            // CanvasDrawStateMatches.
            sheet.SetTexture(s_CanvasProperties.mainTex.index, 2,
                             texture != nullptr ? texture->GetTextureID() : 0);
            sheet.SetVector(s_CanvasProperties.textureSampleAdd.index,
                            first.alphaTexture != 0 ? Vector4f{1.0f, 1.0f, 1.0f, 0.0f} : Vector4f{});
            sheet.SetFloat(s_CanvasProperties.useClipRect.index, first.rectClipping != 0 ? 1.0f : 0.0f);
            const CanvasClipRect& clip = first.clipRect;
            // Passed as two corners rather than corner and size: x = 10 with width 30 becomes 10
            // and 40.
            sheet.SetVector(s_CanvasProperties.clipRect.index,
                            Vector4f{clip.x, clip.y, clip.x + clip.width, clip.y + clip.height});
            // Indices take two bytes each. The base vertex lets indices count from 0 again in each
            // batch, so the whole buffer may hold more vertices than a 16-bit index can reach.
            batch.range.firstIndexByte = indexTotal * 2;
            batch.range.baseVertex = std::int32_t(vertexTotal);
            const std::uint32_t batchVertex = vertexTotal;
            const std::uint32_t batchIndex = indexTotal;
            while (i < count)
            {
                const UIBatchElement& element = elements[i];
                // The first element is not compared with itself: a NaN in its clip rectangle would
                // fail even that match and leave the loop without progress.
                if (&element != &first &&
                    (element.nestedCanvas != 0 || element.material != first.material ||
                     !CanvasDrawStateMatches(first, element)))
                    break;
                // Leaves the element for the next batch of the same group, so one material can
                // need several batches even when the state does not change.
                if (vertexTotal - batchVertex + element.subMesh.vertexCount >= kCanvasBatchVertexLimit)
                    break;
                UIDrawInstance instance;
                // The instance takes over the element's reference, without a new AddRef or a
                // release.
                instance.meshData = element.meshData;
                instance.firstVertex = element.subMesh.firstVertex;
                instance.vertexCount = element.subMesh.vertexCount;
                instance.firstIndexByte = element.subMesh.firstByte;
                instance.indexCount = element.subMesh.indexCount;
                instance.matrix = element.matrix;
                // Element colour, group alpha and canvas alpha end up in the vertices instead of
                // the property sheet, so differing colours do not split a batch.
                instance.color = ColorRGBAf(tint.r * element.color.r, tint.g * element.color.g,
                                            tint.b * element.color.b,
                                            tint.a * element.color.a * element.groupAlpha);
                instance.batchFirstVertex = batchVertex;
                instance.geometry = 1;
                instances.push_back(instance);
                vertexTotal += element.subMesh.vertexCount;
                indexTotal += element.subMesh.indexCount;
                list.bounds.Encapsulate(element.canvasBounds);
                ++i;
            }
            batch.range.indexCount = indexTotal - batchIndex;
            batch.range.vertexCount = vertexTotal - batchVertex;
        }
        group.batchCount = list.batchesInUse - group.firstBatch;
        // A group whose elements were all over the limit has no batches and is left out.
        if (group.batchCount > 0)
            list.groups.push_back(group);
    }

    // The geometry job waits for this one, so moving the instances passes it the references as
    // well. Without that job nobody else would release them, and it happens here.
    if (job->geometry != nullptr)
    {
        job->geometry->instances = std::move(instances);
    }
    else
    {
        for (const UIDrawInstance& instance : instances)
            ReleaseMeshDataRef(instance.meshData);
    }
    // No later step uses the build record; the geometry job has its own.
    delete job;
}

// The standard sRGB curve, with a linear piece near black: 0.5 becomes about 0.214. Vertex bytes
// divided by 255 do not exceed 1, so the last branch sees only 1 itself, which stays 1.
float SRGBToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    return std::pow(c, 2.2f);
}

// Returns null for a channel the mesh lacks, and the caller puts in a default. The vertex number
// is widened before multiplying so that the byte offset does not wrap at 32 bits.
template <class T> const T* CanvasChannelAt(const VertexChannelPointer& channel, std::uint32_t vertex)
{
    if (channel.pointer == nullptr)
        return nullptr;
    return reinterpret_cast<const T*>(static_cast<const std::uint8_t*>(channel.pointer) +
                                      std::size_t(vertex) * channel.stride);
}

// Transforms one instance into its slot of the mapped buffers. The two pointers already address
// the slot, while v is the slot's position in the whole vertex buffer and is needed only to rebase
// the indices. The mesh is read without range checks here; BuildBatchElement has checked the
// sub-mesh.
void WriteInstanceGeometry(const UIDrawInstance& instance, bool linear, UIVertex* vertices,
                           std::uint16_t* indices, std::uint32_t v)
{
    const SharedMeshData& mesh = *instance.meshData;
    const VertexData& data = mesh.vertexData;
    const VertexChannelPointer position = data.GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3);
    const VertexChannelPointer normal = data.GetChannelPointer(kShaderChannelNormal, kVertexFormatFloat, 3);
    const VertexChannelPointer color = data.GetChannelPointer(kShaderChannelColor, kVertexFormatColor, 4);
    const VertexChannelPointer uv0 = data.GetChannelPointer(kShaderChannelTexCoord0, kVertexFormatFloat, 2);
    const VertexChannelPointer uv1 = data.GetChannelPointer(kShaderChannelTexCoord1, kVertexFormatFloat, 2);
    const VertexChannelPointer tangent = data.GetChannelPointer(kShaderChannelTangent, kVertexFormatFloat, 4);

    Matrix4x4f directions = instance.matrix;
    // Dividing by the length of the x axis removes a uniform scale from normals and tangents: a
    // matrix that scales by 2 gives a factor of 0.5. A nearly zero axis keeps the factor 1 instead
    // of dividing by it.
    const float axisLength = instance.matrix.GetAxisXLength();
    const float scale = axisLength > 1e-6f ? 1.0f / axisLength : 1.0f;
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            directions.Get(row, column) *= scale;
    }

    for (std::uint32_t k = 0; k < instance.vertexCount; ++k)
    {
        const std::uint32_t source = instance.firstVertex + k;
        UIVertex& out = vertices[k];
        const float* p = CanvasChannelAt<float>(position, source);
        out.position = instance.matrix.MultiplyPoint3(p != nullptr ? Vector3f(p[0], p[1], p[2]) : Vector3f());
        // Missing channels get defaults: normal (0, 0, -1), tangent (1, 0, 0) with w = -1, white,
        // and texture coordinates of 0. The tangent's w is copied and not transformed.
        const float* n = CanvasChannelAt<float>(normal, source);
        out.normal = directions.MultiplyVector3(n != nullptr ? Vector3f(n[0], n[1], n[2]) : Vector3f(0, 0, -1));
        const float* t = CanvasChannelAt<float>(tangent, source);
        const Vector3f tangentDirection =
            directions.MultiplyVector3(t != nullptr ? Vector3f(t[0], t[1], t[2]) : Vector3f(1, 0, 0));
        out.tangent = Vector4f{tangentDirection.x, tangentDirection.y, tangentDirection.z,
                               t != nullptr ? t[3] : -1.0f};
        const std::uint8_t* c = CanvasChannelAt<std::uint8_t>(color, source);
        ColorRGBAf vertexColor = c != nullptr ? ColorRGBAf(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f)
                                              : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        // Only red, green and blue are converted, and before the instance colour is multiplied in;
        // alpha is a plain factor in both colour spaces.
        if (linear)
        {
            vertexColor.r = SRGBToLinear(vertexColor.r);
            vertexColor.g = SRGBToLinear(vertexColor.g);
            vertexColor.b = SRGBToLinear(vertexColor.b);
        }
        out.color = ConvertColorToRGBA32(ColorRGBAf(vertexColor.r * instance.color.r, vertexColor.g * instance.color.g,
                                                    vertexColor.b * instance.color.b,
                                                    vertexColor.a * instance.color.a));
        const float* a = CanvasChannelAt<float>(uv0, source);
        out.uv0[0] = a != nullptr ? a[0] : 0.0f;
        out.uv0[1] = a != nullptr ? a[1] : 0.0f;
        const float* b = CanvasChannelAt<float>(uv1, source);
        out.uv1[0] = b != nullptr ? b[0] : 0.0f;
        out.uv1[1] = b != nullptr ? b[1] : 0.0f;
    }
    const std::uint16_t* sourceIndices = mesh.GetIndices() + instance.firstIndexByte / 2;
    // Moves an index from the mesh's numbering to the batch's: source index 105 with firstVertex
    // 100, v = 500 and batchFirstVertex = 480 gives 5 + 20 = 25. The result fits 16 bits only
    // because batches stay below the vertex limit.
    for (std::uint32_t k = 0; k < instance.indexCount; ++k)
        indices[k] = std::uint16_t(std::uint32_t(sourceIndices[k]) - instance.firstVertex + v -
                                   instance.batchFirstVertex);
}

// The last step of the chain, writing into memory the device has mapped. If either address is null
// nothing is written, but the references and the record are still released.
void GenerateCanvasGeometry(void* data)
{
    auto* job = static_cast<CanvasGeometryJob*>(data);
    auto* vertices = static_cast<UIVertex*>(job->output.vertexData);
    auto* indices = static_cast<std::uint16_t*>(job->output.indexData);
    if (vertices != nullptr && indices != nullptr)
    {
        // The caller's totals size the mapped ranges; what does not fit is
        // not written.
        const std::uint32_t vertexRoom = job->output.vertexBytes / sizeof(UIVertex);
        const std::uint32_t indexRoom = job->output.indexBytes / 2;
        std::uint32_t v = 0;
        std::uint32_t indexPosition = 0;
        for (const UIDrawInstance& instance : job->instances)
        {
            if (instance.geometry == 0)
                continue;
            // The sums are made in 64 bits so that large counts cannot wrap around and appear to
            // fit.
            if (std::uint64_t(v) + instance.vertexCount <= vertexRoom &&
                std::uint64_t(indexPosition) + instance.indexCount <= indexRoom)
                WriteInstanceGeometry(instance, job->linear, vertices + v, indices + indexPosition, v);
            // The positions advance even for an instance that was not written, because the batch
            // ranges were computed with it included; otherwise later instances would land in the
            // wrong place.
            v += instance.vertexCount;
            indexPosition += instance.indexCount;
        }
    }
    for (const UIDrawInstance& instance : job->instances)
    {
        // Placeholders are skipped because BuildDrawBatchesJob released their reference when it
        // made them.
        if (instance.geometry != 0)
            ReleaseMeshDataRef(instance.meshData);
    }
    delete job;
}

// The buffers only grow; a smaller frame keeps the larger ones. The updates pass no data, since
// the contents come from the geometry job. The vertex declaration is looked up once, with
// channelMask 0 meaning not yet done.
void EnsureCanvasBuffers(GfxDevice& device, CanvasBatchList& list, std::size_t vertexBytes, std::size_t indexBytes)
{
    if (list.vertexBuffer == nullptr)
        list.vertexBuffer = device.CreateVertexBuffer();
    if (list.vertexBuffer != nullptr && list.vertexBuffer->GetSizeBytes() < vertexBytes)
        device.UpdateVertexBuffer(list.vertexBuffer, kGfxBufferUsageDynamic, 1, vertexBytes, nullptr, 0);
    if (list.indexBuffer == nullptr)
        list.indexBuffer = device.CreateIndexBuffer();
    if (list.indexBuffer != nullptr && list.indexBuffer->GetSizeBytes() < indexBytes)
        device.UpdateIndexBuffer(list.indexBuffer, kGfxBufferUsageDynamic, 1, indexBytes, nullptr, 0);
    if (list.channelMask == 0)
    {
        list.channelMask = kUIVertexChannels;
        if (VertexFormat* format = GetVertexFormatManager().FindOrCreateForChannels(kUIVertexChannels))
            list.vertexDeclaration = format->GetVertexDeclaration(kUIVertexChannels);
    }
}
} // namespace

// --- records -------------------------------------------------------------------

void CanvasBounds::Encapsulate(const CanvasBounds& other)
{
    min = Vector3f(std::min(min.x, other.min.x), std::min(min.y, other.min.y), std::min(min.z, other.min.z));
    max = Vector3f(std::max(max.x, other.max.x), std::max(max.y, other.max.y), std::max(max.z, other.max.z));
}

CanvasDrawRequest::CanvasDrawRequest()
{
    matrix.SetIdentity();
}

// The assignment releases the mesh data held before it, so meshData has to be null already when
// the body runs.
CanvasDrawRequest::CanvasDrawRequest(const CanvasDrawRequest& other)
{
    *this = other;
}

CanvasDrawRequest& CanvasDrawRequest::operator=(const CanvasDrawRequest& other)
{
    if (this == &other)
        return *this;
    SharedMeshData* held = meshData;
    // The raw copy takes the mesh pointer without counting it, so the old pointer is saved first
    // and the new one gets its reference afterwards. Adding before releasing keeps the data alive
    // when both requests hold the same mesh. Members must remain copyable byte by byte.
    std::memcpy(static_cast<void*>(this), &other, sizeof(CanvasDrawRequest));
    if (meshData != nullptr)
        meshData->AddRef();
    ReleaseMeshDataRef(held);
    return *this;
}

CanvasDrawRequest::~CanvasDrawRequest()
{
    ReleaseMeshDataRef(meshData);
}

void CanvasDrawRequest::SetMeshData(SharedMeshData* data)
{
    // The new reference comes first, so setting the mesh data already held does not drop its last
    // reference.
    if (data != nullptr)
        data->AddRef();
    ReleaseMeshDataRef(meshData);
    meshData = data;
}

void CanvasDrawRequest::SetMatrixAndBounds(const Matrix4x4f& toCanvas, const CanvasBounds& local)
{
    matrix = toCanvas;
    localBounds = local;
    canvasBounds = CanvasBounds();
    if (!local.IsEmpty())
    {
        for (int corner = 0; corner < 8; ++corner)
        {
            // The bits of the corner number choose between min and max per axis: corner 5 takes
            // max x, min y and max z. All eight are needed because a rotation can make any of them
            // an extreme.
            const Vector3f p((corner & 1) ? local.max.x : local.min.x, (corner & 2) ? local.max.y : local.min.y,
                             (corner & 4) ? local.max.z : local.min.z);
            const Vector3f q = toCanvas.MultiplyPoint3(p);
            canvasBounds.Encapsulate(CanvasBounds{q, q});
        }
    }
    const CanvasBounds& b = canvasBounds;
    // Storing the negated opposite edges makes overlap a plain high > low in each component. An x
    // span of 10 to 30 gives low.x = 10, low.z = -30, high.x = 30 and high.z = -10.
    footprint.low = Vector4f{b.min.x, b.min.y, -b.max.x, -b.max.y};
    footprint.high = Vector4f{b.max.x, b.max.y, -b.min.x, -b.min.y};
    // Only an element within 0.001 of the canvas plane at both ends may be reordered by the depth
    // grid.
    flat = (std::fabs(b.min.z) <= 0.001f && std::fabs(b.max.z) <= 0.001f) ? 1 : 0;
}

// These members are defined here because the unique_ptr needs the complete ShaderPropertyBlock
// type. The constructor gives each new record its block, which TakeBatchRecord uses without a null
// check.
UIDrawBatch::UIDrawBatch() : properties(std::make_unique<ShaderPropertyBlock>()) {}
UIDrawBatch::~UIDrawBatch() = default;
UIDrawBatch::UIDrawBatch(UIDrawBatch&&) noexcept = default;
UIDrawBatch& UIDrawBatch::operator=(UIDrawBatch&&) noexcept = default;

// Only the later element is tested for being flat and not nested; the grid asks this of elements
// it has stored, and it stores no others.
bool UIBatchElement::CanBatchWith(const UIBatchElement& later) const
{
    if (this == &later)
        return true;
    if (later.flat == 0 || later.nestedCanvas != 0 || material != later.material)
        return false;
    return CanvasDrawStateMatches(*this, later);
}

// Fills one element from sub-mesh k and decides whether it is worth drawing. It takes a mesh
// reference only when it sets valid for an ordinary element, so a caller that drops an invalid one
// has nothing to release. The id is left for ConcatenateElements.
void BuildBatchElement(const CanvasDrawRequest& instruction, int k, UIBatchElement& element)
{
    element.nestedCanvas = instruction.nestedCanvas;
    const bool inRange = k >= 0 && k < instruction.subMeshCount && k < kCanvasMaxSubMeshes;
    element.material = inRange ? instruction.materials[k] : 0;
    element.subMesh = inRange ? instruction.subMeshes[k] : SubMesh();
    if (!inRange)
    {
        element.subMesh.vertexCount = 0;
        element.subMesh.indexCount = 0;
    }
    element.texture = instruction.texture;
    element.meshData = instruction.meshData;
    element.matrix = instruction.matrix;
    element.footprint = instruction.footprint;
    element.canvasBounds = instruction.canvasBounds;
    element.color = instruction.color;
    element.groupAlpha = instruction.groupAlpha;
    element.clipRect = instruction.clipRect;
    element.alphaTexture = instruction.alphaTexture;
    element.rectClipping = instruction.rectClipping;
    element.flat = instruction.flat;
    element.cull = instruction.cull;
    // A nested canvas skips the checks on area, mesh and visibility, because it marks a place in
    // the drawing order.
    if (element.nestedCanvas != 0)
    {
        element.valid = 1;
        if (element.meshData != nullptr)
            element.meshData->AddRef();
        return;
    }
    const CanvasFootprint& fp = element.footprint;
    bool valid = fp.low.x < fp.high.x && fp.low.y < fp.high.y;
    valid = valid && element.meshData != nullptr && element.subMesh.vertexCount != 0 &&
            element.subMesh.indexCount != 0;
    if (valid)
    {
        // A sub-mesh that reaches past its mesh's data cannot be read.
        const SharedMeshData& mesh = *element.meshData;
        const SubMesh& sub = element.subMesh;
        // The sums are widened to 64 bits so that a huge first vertex or count cannot wrap past
        // the check. An odd byte offset would fall in the middle of a 16-bit index.
        valid = std::uint64_t(sub.firstVertex) + sub.vertexCount <= mesh.vertexData.GetVertexCount() &&
                sub.firstByte % 2 == 0 && std::uint64_t(sub.firstByte / 2) + sub.indexCount <= mesh.GetIndexCount();
    }
    valid = valid && element.cull == 0 && element.groupAlpha > 0.0f && element.color.a > 0.0f;
    // A worker: the instance-ID map is read under the registry lock, since the
    // main thread may register objects meanwhile.
    valid = valid && LookupObjectThreadSafe(element.material, kLookupLocked) != nullptr;
    element.valid = valid ? 1 : 0;
    if (valid)
        element.meshData->AddRef();
}

// Reorders elements so that those able to share a batch become neighbours, without drawing one
// beneath something it covers. For flat A, B over A with another material, tilted C, then flat D,
// the depths are 0, 1, 2 and 3: C opens a new depth and the grid restarts above it.
void SortBatchElements(dynamic_array<UIBatchElement>& elements)
{
    const std::size_t count = elements.size();
    std::vector<UIDepthKey> keys(count);
    UIDepthGrid grid(elements);
    std::int32_t maxDepth = 0;
    std::size_t i = 0;
    while (i < count)
    {
        const UIBatchElement& element = elements[i];
        if (!IsOrderedRun(element))
        {
            const std::int32_t depth = grid.AssignDepth(element) + grid.GetBase();
            keys[i] = UIDepthKey{element.id, depth, element.material, element.texture};
            maxDepth = std::max(maxDepth, depth);
            ++i;
            continue;
        }
        ++maxDepth;
        while (i < count && IsOrderedRun(elements[i]))
        {
            keys[i] = UIDepthKey{elements[i].id, maxDepth, elements[i].material, elements[i].texture};
            // Each member of an ordered run gets a depth of its own, so the sort cannot swap them
            // by material.
            ++maxDepth;
            ++i;
        }
        grid.Reset(maxDepth);
    }
    // Within one depth, material and then texture bring equal states together. The id comes last
    // and makes the order complete, which matters because std::sort does not keep equal keys in
    // their order.
    std::sort(keys.begin(), keys.end(), [](const UIDepthKey& a, const UIDepthKey& b) {
        if (a.depth != b.depth)
            return a.depth < b.depth;
        if (a.material != b.material)
            return a.material < b.material;
        if (a.texture != b.texture)
            return std::uint32_t(a.texture) < std::uint32_t(b.texture);
        return a.id < b.id;
    });
    // The keys index the old order, so the result is gathered in a second array and swapped in.
    // The mesh references move along uncounted; afterwards an id no longer equals its element's
    // position.
    dynamic_array<UIBatchElement> sorted(kMemTempJobAlloc);
    sorted.reserve(count);
    for (const UIDepthKey& key : keys)
        sorted.push_back(elements[std::size_t(key.id)]);
    elements.swap(sorted);
}

void InitializeCanvasPropertyNames()
{
    // Found again at every class initialisation: a restarted name registry
    // hands out new ids.
    s_CanvasProperties.mainTex.Init("_MainTex");
    s_CanvasProperties.textureSampleAdd.Init("_TextureSampleAdd");
    s_CanvasProperties.useClipRect.Init("_UseClipRect");
    s_CanvasProperties.clipRect.Init("_ClipRect");
    s_CanvasPropertiesFound = true;
}

// --- the batch list ------------------------------------------------------------

CanvasBatchList::CanvasBatchList() : groups(kMemGfxDevice) {}

CanvasBatchList::~CanvasBatchList()
{
    Release();
}

// Has to come before the list is read, rebuilt or released. The batch records are waited for
// first, then the geometry written from them; a geometry fence of 0 means there is none to wait
// for.
void CanvasBatchList::WaitForJobs()
{
    SyncFence(buildFence);
    if (geometryFence != 0)
    {
        if (GfxDevice* device = GetGfxDevicePtr())
            device->CompleteSkinningJob(geometryFence);
        geometryFence = 0;
    }
}

void CanvasBatchList::Release()
{
    // Running jobs still write to the batches and mapped buffers, so the wait comes before
    // anything is freed.
    WaitForJobs();
    batches.clear();
    groups.clear();
    batchesInUse = 0;
    bounds = CanvasBounds();
    if (GfxDevice* device = GetGfxDevicePtr())
    {
        if (vertexBuffer != nullptr)
            device->DeleteVertexBuffer(vertexBuffer);
        if (indexBuffer != nullptr)
            device->DeleteIndexBuffer(indexBuffer);
    }
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
}

// Returns as soon as the jobs are scheduled. The requests are not copied, so the array must stay
// unchanged until the build fence completes. An earlier build is not waited for here, and since
// its jobs write to the same list, WaitForJobs must be called first.
void UI::RebuildBatches(CanvasBatchList& batchList, int instructionCount, const CanvasDrawRequest* instructions,
                        int vertexTotal, int indexTotal, float alpha)
{
    if (!s_CanvasPropertiesFound)
        InitializeCanvasPropertyNames();
    // Emptied before any early return, so a call without requests leaves an empty list. The batch
    // records themselves stay for reuse.
    batchList.batchesInUse = 0;
    batchList.groups.clear();
    batchList.bounds = CanvasBounds();
    ORVIX_CHECK_VOID(instructionCount >= 0 && vertexTotal >= 0 && indexTotal >= 0 &&
                         (instructionCount == 0 || instructions != nullptr),
                     "RebuildBatches: %d instructions, %d vertices, %d indices", instructionCount, vertexTotal,
                     indexTotal);
    GfxDevice* device = GetGfxDevicePtr();
    if (device != nullptr)
        EnsureCanvasBuffers(*device, batchList, std::size_t(vertexTotal) * sizeof(UIVertex),
                            std::size_t(indexTotal) * 2);

    const float scaled = alpha * 255.0f + 0.5f;
    // Rounds the alpha to a byte step: 0.5 gives 128, used as 128 / 255 or about 0.502, and 1.2 is
    // held at 255.
    const int alphaByte = std::clamp(int(std::floor(scaled)), 0, 255);
    if (instructionCount == 0)
        return;
    // Without a scheduler no job would run, and the build record would never
    // be freed.
    ORVIX_CHECK_VOID(JobSchedulerExists(), "RebuildBatches: the job scheduler does not exist");

    auto* job = new CanvasBuildJob;
    job->instructions = instructions;
    job->batchList = &batchList;
    job->tint = ColorRGBAf(1.0f, 1.0f, 1.0f, float(alphaByte) / 255.0f);
    job->rangeCount = ConfigureJobRanges(job->ranges, instructionCount, kMinInstructionsPerJob);

    // Without a device or anything to write, the chain ends after the batches, and
    // BuildDrawBatchesJob releases the mesh references itself.
    const bool writesGeometry = device != nullptr && vertexTotal != 0 && indexTotal != 0;
    if (writesGeometry)
    {
        job->geometry = new CanvasGeometryJob;
        job->geometry->linear = GetActiveColorSpace() == 1;
    }
    // Copied out before scheduling, because BuildDrawBatchesJob may already have deleted the build
    // record by the time the lines below run.
    CanvasGeometryJob* geometry = job->geometry;

    JobWaitHandle elementsBuilt;
    ScheduleJobForEach(elementsBuilt, &BuildElementsInRange, job, job->rangeCount, &ConcatenateElements,
                       kJobScheduleQueued);
    JobWaitHandle sorted;
    ScheduleJobDepends(sorted, &SortElementsJob, job, elementsBuilt, kJobScheduleQueued);
    // Only this last fence is kept in the list; it depends on the two before it, so waiting for it
    // covers the whole build.
    ScheduleJobDepends(batchList.buildFence, &BuildDrawBatchesJob, job, sorted, kJobScheduleQueued);

    if (writesGeometry)
    {
        batchList.geometryFence = device->GetSkinningFences().Allocate();
        SkinningJobRecord record;
        record.fence = batchList.geometryFence;
        record.output = &geometry->output;
        // The instances exist only once the batches are built, so the geometry job must not start
        // earlier.
        record.dependsOn = batchList.buildFence;
        record.vertexBuffer = batchList.vertexBuffer;
        // These are the same totals that sized the buffers above; GenerateCanvasGeometry takes its
        // room from the mapped sizes.
        record.vertexBytes = std::uint32_t(vertexTotal) * sizeof(UIVertex);
        record.indexBuffer = batchList.indexBuffer;
        record.indexBytes = std::uint32_t(indexTotal) * 2;
        device->ScheduleSkinningJobs(&GenerateCanvasGeometry, &record, 1);
    }
}
