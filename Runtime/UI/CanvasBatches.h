// How a canvas turns its renderers' drawing requests into a few draw calls.
// The canvas keeps one CanvasDrawRequest per renderer (and per nested canvas)
// in its CanvasRenderData; RebuildBatches builds elements, gives them depths,
// sorts them and cuts them into batches on the job workers, then writes every
// vertex and 16-bit index of the canvas into one vertex and one index buffer
// through the device's job mechanism. Readers call WaitForJobs first.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Jobs/JobWaitHandle.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh/SharedMeshData.h"
#include "Runtime/UI/UIVertex.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class IndexBuffer;
class ShaderPropertyBlock;
class VertexBuffer;
class VertexDeclaration;

// Position, normal, colour, uv0, uv1 and tangent.
constexpr std::uint32_t kUIVertexChannels = 0x9F;
constexpr int kCanvasMaxSubMeshes = 5;
// Vertices a batch stays below, so that every 16-bit index fits.
constexpr std::uint32_t kCanvasBatchVertexLimit = 65536;

struct CanvasBounds
{
    Vector3f min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                 std::numeric_limits<float>::infinity()};
    Vector3f max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                 -std::numeric_limits<float>::infinity()};

    bool IsEmpty() const { return !(min.x <= max.x && min.y <= max.y && min.z <= max.z); }
    void Encapsulate(const CanvasBounds& other);
};

// (minX, minY, -maxX, -maxY) and (maxX, maxY, -minX, -minY): two footprints
// overlap when every lane of one's high vector exceeds the other's low one.
struct CanvasFootprint
{
    Vector4f low;
    Vector4f high;
};

struct CanvasClipRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct CanvasDrawRequest
{
    CanvasDrawRequest();
    CanvasDrawRequest(const CanvasDrawRequest& other);
    CanvasDrawRequest& operator=(const CanvasDrawRequest& other);
    ~CanvasDrawRequest();

    // Takes a reference to the data (or none), dropping the one it held.
    void SetMeshData(SharedMeshData* data);
    // The matrix and local bounds give the canvas bounds, the footprint and
    // the flat flag.
    void SetMatrixAndBounds(const Matrix4x4f& toCanvas, const CanvasBounds& local);

    InstanceID materials[kCanvasMaxSubMeshes] = {};
    SubMesh subMeshes[kCanvasMaxSubMeshes];
    std::int32_t subMeshCount = 0;
    InstanceID texture = 0;
    SharedMeshData* meshData = nullptr;
    std::int32_t index = 0;
    Matrix4x4f matrix;
    CanvasBounds localBounds;
    CanvasBounds canvasBounds;
    CanvasFootprint footprint;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    float groupAlpha = 1.0f;
    CanvasClipRect clipRect;
    std::uint8_t alphaTexture = 0;
    std::uint8_t rectClipping = 0;
    std::uint8_t nestedCanvas = 0;
    std::uint8_t flat = 1;
    std::uint8_t cull = 0;
};

struct CanvasBatchList;
struct CanvasRenderData;

struct CanvasDrawRequestHandle
{
    CanvasRenderData* renderData = nullptr;
    std::int32_t instructionIndex = -1;
    std::int32_t handleIndex = -1;
    std::int32_t depth = -1;

    bool IsRegistered() const { return renderData != nullptr; }
};

enum CanvasRenderDataDirty : std::uint16_t
{
    kCanvasBatchesDirty = 2,
    kCanvasOrderDirty = 4,
};

struct CanvasRenderData
{
    CanvasRenderData();
    ~CanvasRenderData();
    CanvasRenderData(const CanvasRenderData&) = delete;
    CanvasRenderData& operator=(const CanvasRenderData&) = delete;

    // Appends a default instruction and the handle; marks batches and order
    // dirty. A handle registered elsewhere is unregistered there first.
    void Register(CanvasDrawRequestHandle& handle);
    // Unregisters every handle, drops every mesh data reference, empties
    // both lists and the totals.
    void Clear();

    // Waits for the batch jobs that read the requests (the owner's list);
    // every writer of the requests calls it first.
    void WaitForReaders();

    Matrix4x4f canvasMatrix;
    // The batch list whose jobs read these requests, set by the owner.
    CanvasBatchList* batchList = nullptr;
    dynamic_array<CanvasDrawRequestHandle*> handles;
    dynamic_array<CanvasDrawRequest> instructions;
    std::int32_t vertexTotal = 0;
    std::int32_t indexTotal = 0;
    std::uint16_t dirty = 0;
};

struct UIBatchElement
{
    InstanceID material = 0;
    InstanceID texture = 0;
    SharedMeshData* meshData = nullptr;
    SubMesh subMesh;
    std::int32_t id = 0;
    Matrix4x4f matrix;
    CanvasFootprint footprint;
    CanvasBounds canvasBounds;
    ColorRGBAf color;
    float groupAlpha = 1.0f;
    CanvasClipRect clipRect;
    std::uint8_t alphaTexture = 0;
    std::uint8_t rectClipping = 0;
    std::uint8_t nestedCanvas = 0;
    std::uint8_t flat = 1;
    std::uint8_t cull = 0;
    std::uint8_t valid = 0;

    // Whether `later` may share a batch with this earlier element.
    bool CanBatchWith(const UIBatchElement& later) const;
};

// Fills the element for sub-mesh k of the instruction and decides whether it
// is drawn; a drawn element holds one more mesh data reference.
void BuildBatchElement(const CanvasDrawRequest& instruction, int k, UIBatchElement& element);

struct UIDepthKey
{
    std::int32_t id;
    std::int32_t depth;
    InstanceID material;
    InstanceID texture;
};

struct UIDrawInstance
{
    SharedMeshData* meshData = nullptr;
    std::uint32_t firstVertex = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t firstIndexByte = 0;
    std::uint32_t indexCount = 0;
    Matrix4x4f matrix;
    ColorRGBAf color;
    std::uint32_t batchFirstVertex = 0;
    // 0 for the placeholder of a nested canvas.
    std::uint32_t geometry = 1;
};

struct UIDrawBatch
{
    UIDrawBatch();
    ~UIDrawBatch();
    UIDrawBatch(UIDrawBatch&&) noexcept;
    UIDrawBatch& operator=(UIDrawBatch&&) noexcept;

    std::unique_ptr<ShaderPropertyBlock> properties;
    DrawBuffersRange range;
};

enum UIBatchGroupKind : std::int32_t
{
    kUIBatchGroupGeometry = 0,
    kUIBatchGroupNestedCanvas = 1,
};

struct UIBatchGroup
{
    std::int32_t kind = kUIBatchGroupGeometry;
    InstanceID material = 0;
    std::int32_t firstBatch = 0;
    std::int32_t batchCount = 0;
};
static_assert(sizeof(UIBatchGroup) == 16);

struct CanvasBatchList
{
    CanvasBatchList();
    ~CanvasBatchList();
    CanvasBatchList(const CanvasBatchList&) = delete;
    CanvasBatchList& operator=(const CanvasBatchList&) = delete;

    // Waits for the build jobs, then completes the geometry job (which ends
    // the buffer writes). Every reader calls it first.
    void WaitForJobs();
    // Waits, frees every batch record and deletes both buffers.
    void Release();

    dynamic_array<UIBatchGroup> groups;
    std::vector<UIDrawBatch> batches;
    std::int32_t batchesInUse = 0;
    CanvasBounds bounds;
    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* indexBuffer = nullptr;
    std::uint32_t channelMask = 0;
    VertexDeclaration* vertexDeclaration = nullptr;
    JobWaitHandle buildFence;
    std::uint32_t geometryFence = 0;
};

namespace UI
{
// Schedules the whole chain for the instructions and returns at once. The
// caller waited for the previous chain and passes 0 instructions when the
// canvas's inherited alpha is not above 0.
void RebuildBatches(CanvasBatchList& batchList, int instructionCount, const CanvasDrawRequest* instructions,
                    int vertexTotal, int indexTotal, float alpha);
} // namespace UI

// The property ids the batches set; found when the canvas classes
// initialise (and on first use when that has not happened).
void InitializeCanvasPropertyNames();

// Depth assignment and sort over compacted elements; the elements come back
// in drawing order. Exposed for the tests of the depth rules.
void SortBatchElements(dynamic_array<UIBatchElement>& elements);
