// Editing and reading a mesh one array at a time: vertex attributes, indices,
// sub-meshes, clearing and the transformed copy that text meshes use. Every
// check runs before anything changes, so a refused call costs no re-layout.
// Main thread only.
#include "Runtime/Meshes/Mesh/Mesh.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Geometry/TriangleStrip.h"
#include "Runtime/Base/Math/Matrix3x3f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/QuadTriangles.h"

#include <algorithm>
#include <cstring>

namespace
{
// Scripts see at most 65535 vertices; the message has always named 65000.
constexpr std::uint32_t kMaxVertexCount = 65535;
// Positions get this bit of their own because SetVertices and CopyTransformed treat them apart
// from the other channels in a mask.
constexpr std::uint32_t kVertexBit = 1u << kShaderChannelVertex;

// The file and line logged are those of this helper, so the message text and the instance ID are
// what tell one report from another.
void ReportError(const char* message, std::int32_t instanceID)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, instanceID);
}

// Reports with instance ID 0, so the log entry is not tied to a particular mesh. The formatted
// string is a temporary that lives until the end of the full expression, which keeps c_str() valid
// for the whole call.
void ReportOutOfBounds(const char* name)
{
    ReportError(FormatString("Mesh.%s is out of bounds. The supplied array needs to be the same size as the "
                             "Mesh.vertices array.",
                             name)
                    .c_str(),
                0);
}

// Both format and dimension have to match exactly. The setters use this to decide whether a
// re-layout is needed before raw bytes can be copied in, so a two-component float UV does not pass
// for a three-component one.
bool HasFormat(const VertexData& data, int channel, int format, int dimension)
{
    const ChannelInfo& info = data.GetChannel(channel);
    return info.format == format && info.dimension == dimension;
}

// Copies raw bytes without converting, so the channel must already have the caller's element
// format; size is the byte size of one element in the caller's tightly packed array. The setters
// bring the channel to that format before they ask for the target pointer.
void CopyIntoChannel(const VertexChannelPointer& target, const void* values, std::uint32_t count,
                     std::uint32_t size)
{
    const auto* source = static_cast<const std::uint8_t*>(values);
    auto* destination = static_cast<std::uint8_t*>(target.pointer);
    // A stride equal to the element size means that the channel has its stream to itself and one
    // block copy will do. Otherwise the channel is interleaved: with 12-byte positions at a stride
    // of 32, each step writes 12 bytes and leaves the other 20 to their channels.
    if (target.stride == size)
    {
        std::memcpy(destination, source, std::size_t(count) * size);
        return;
    }
    for (std::uint32_t v = 0; v < count; ++v, source += size, destination += target.stride)
        std::memcpy(destination, source, size);
}

// Fills a caller's array of one channel from the mesh's vertex data, in the
// caller's format whatever the stored one.
void ReadChannel(const VertexData& data, int channel, int format, int dimension, void* out)
{
    if (out == nullptr || data.GetDataPtr() == nullptr || !data.HasChannel(channel))
        return;
    // The view lays a one-channel vertex layout over the caller's array, so the converter writes
    // straight into out without a temporary. The array needs room for the vertex count times
    // dimension components.
    VertexData view;
    view.InitExternalView(out, data.GetVertexCount(), channel, format, dimension);
    ConvertVertexChannels(data.GetVertexCount(), 1u << channel, data, view);
}

// Multiplies each direction by matrix and normalises it; a result too short
// to normalise becomes zero.
void TransformUnitDirections(const Matrix3x3f& matrix, const std::uint8_t* source, std::uint32_t sourceStride,
                             std::uint8_t* destination, std::uint32_t destinationStride, std::uint32_t count)
{
    for (std::uint32_t v = 0; v < count; ++v, source += sourceStride, destination += destinationStride)
    {
        Vector3f direction;
        // Just the three leading floats are read and written, so a fourth component, such as a
        // tangent's w, is left for the caller to handle. Going through a local copy puts no
        // alignment demand on the strided data.
        std::memcpy(&direction, source, sizeof(direction));
        direction = matrix.MultiplyVector3(direction);
        const float length = Magnitude(direction);
        // The threshold keeps a collapsed direction from being divided by a length near zero,
        // which would give huge or non-finite components.
        direction = length > 0.00001f ? direction / length : Vector3f(0.0f, 0.0f, 0.0f);
        std::memcpy(destination, &direction, sizeof(direction));
    }
}

// An empty range gives false, so null indices with count 0 pass. With a limit of 0 any index at
// all gives true, which is why a mesh that still has indices cannot be shrunk to no vertices.
bool AnyIndexAtLeast(const void* indices, std::uint32_t count, bool uint16, std::uint32_t limit)
{
    if (uint16)
    {
        const auto* values = static_cast<const std::uint16_t*>(indices);
        return std::any_of(values, values + count, [limit](std::uint16_t i) { return i >= limit; });
    }
    // Unsigned, so negative values are refused with the large ones.
    const auto* values = static_cast<const std::int32_t*>(indices);
    return std::any_of(values, values + count,
                       [limit](std::int32_t i) { return static_cast<std::uint32_t>(i) >= limit; });
}
} // namespace

// Replaces the positions and, when count differs, resizes the other channels with them. The checks
// come before UnshareMeshData, so a refused call does not even make a private copy. Null with
// count 0 is accepted and empties the mesh, provided that no index is left.
void Mesh::SetVertices(const Vector3f* positions, std::uint32_t count)
{
    if (count > kMaxVertexCount)
    {
        ReportError("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", GetInstanceID());
        return;
    }
    if (positions == nullptr && count != 0)
    {
        ReportError("Mesh.vertices is null with a vertex count", GetInstanceID());
        return;
    }
    const std::uint32_t oldCount = GetVertexCount();
    // Only shrinking can leave an index without its vertex. Going from 4 vertices to 3 is refused
    // while any sub-mesh still uses index 3, so a caller that wants a smaller mesh has to replace
    // the indices or call Clear first.
    if (count < oldCount)
    {
        const SharedMeshData& data = *m_SharedData;
        if (AnyIndexAtLeast(data.GetIndices(), data.GetIndexCount(), true, count))
        {
            ReportError("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                        "referenced by the triangles array.",
                        GetInstanceID());
            return;
        }
    }
    UnshareMeshData();
    const VertexChannelFormats& defaults = GetDefaultVertexChannelFormats();
    if (count != oldCount)
    {
        // Taken before the resize, so the mask holds the channels that existed until now. It
        // decides below which of them need values for the added vertices.
        const std::uint32_t channels = GetAvailableChannels();
        ResizeVertices(count, channels | kVertexBit, 0, defaults);
        const std::uint32_t others = channels & ~kVertexBit;
        // Growing from 4 to 6 vertices fills vertices 4 and 5 of the other channels, which have no
        // supplied data. Positions are left out because the copy below overwrites them all.
        if (oldCount != 0 && count > oldCount && others != 0)
            m_SharedData->vertexData.FillNewVertices(oldCount, count - oldCount, others);
    }
    // The raw copy below needs three-float positions. Naming the position bit as a forced channel
    // makes this resize apply the default format to it, while the other channels are not forced.
    if (!HasFormat(GetVertexData(), kShaderChannelVertex, kVertexFormatFloat, 3))
        ResizeVertices(count, GetAvailableChannels() | kVertexBit, kVertexBit, defaults);
    // The pointer is fetched after both possible resizes, since a re-layout can move the vertex
    // block. With count 0 there is nothing to copy and positions may be null.
    if (count != 0)
        CopyIntoChannel(GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3), positions, count,
                        sizeof(Vector3f));
    SetChannelsDirty(kVertexBit, false);
    // With an unchanged count the bounds stay as they were, which keeps per-frame position updates
    // cheap. A caller that moves vertices beyond the old bounds follows up with
    // RecalculateBoundsAndNotify.
    if (count != oldCount)
    {
        RecalculateBounds();
        NotifyBoundsChanged();
    }
}

// The common path of the attribute setters: remove the channel, or bring it to the requested
// format and copy raw bytes in. The name is used only in the error text.
void Mesh::SetFixedChannel(int channel, int format, int dimension, const void* values, std::uint32_t count,
                           const char* name)
{
    UnshareMeshData();
    const std::uint32_t bit = 1u << channel;
    // Removal is tested before the count comparison, so a count of 0 removes the channel even when
    // the mesh has vertices.
    if (values == nullptr || count == 0)
    {
        RemoveChannel(channel);
        SetChannelsDirty(bit, false);
        return;
    }
    if (count != GetVertexCount())
    {
        ReportOutOfBounds(name);
        return;
    }
    // The format change has to come before GetChannelPointer, because it may rebuild the layout
    // and an earlier pointer would then be stale. Repeated calls with the same format skip it and
    // cost just the copy.
    if (!HasFormat(GetVertexData(), channel, format, dimension))
        SetChannelFormat(channel, format, dimension);
    CopyIntoChannel(GetChannelPointer(channel, format, dimension), values, count,
                    std::uint32_t(GetVertexFormatSize(format) * dimension));
    SetChannelsDirty(bit, false);
}

void Mesh::SetNormals(const Vector3f* normals, std::uint32_t count)
{
    SetFixedChannel(kShaderChannelNormal, kVertexFormatFloat, 3, normals, count, "normals");
}

void Mesh::SetTangents(const Vector4f* tangents, std::uint32_t count)
{
    SetFixedChannel(kShaderChannelTangent, kVertexFormatFloat, 4, tangents, count, "tangents");
}

// The component count becomes the stored dimension, so setting two components over a
// four-component set changes the layout. Set 1 is reported as "uv2" and the other sets as "uv".
void Mesh::SetUV(int set, const float* values, int components, std::uint32_t count)
{
    if (set < 0 || set > 3 || components < 1 || components > 4)
        return;
    SetFixedChannel(kShaderChannelTexCoord0 + set, kVertexFormatFloat, components, values, count,
                    set == 1 ? "uv2" : "uv");
}

void Mesh::SetColors(const ColorRGBAf* colors, std::uint32_t count)
{
    // SetFixedChannel returns no result, so its acceptance conditions are repeated here. The order
    // flag changes only when float colours really went in; after a refused call the old colours
    // and their flag still belong together.
    const bool valid = colors != nullptr && count != 0 && count == GetVertexCount();
    SetFixedChannel(kShaderChannelColor, kVertexFormatFloat, 4, colors, count, "colors");
    if (valid)
        m_StateFlags &= ~kColorsInDeviceOrder;
}

void Mesh::SetColors32(const ColorRGBA32* colors, std::uint32_t count)
{
    if (colors == nullptr || count == 0)
    {
        SetFixedChannel(kShaderChannelColor, kVertexFormatColor, 4, nullptr, 0, "colors");
        m_StateFlags &= ~kColorsInDeviceOrder;
        return;
    }
    // SetFixedChannel has the same check, but it would come too late here: the channel format and
    // the order flag would already have changed for colours that are then refused.
    if (count != GetVertexCount())
    {
        ReportOutOfBounds("colors");
        return;
    }
    // The bytes go in as r, g, b, a: both orders are the same on this platform,
    // so the flag just follows the device.
    if (!HasFormat(GetVertexData(), kShaderChannelColor, kVertexFormatColor, 4))
        SetChannelFormat(kShaderChannelColor, kVertexFormatColor, 4);
    if (GetDeviceCaps().vertexColorsInDeviceOrder)
        m_StateFlags |= kColorsInDeviceOrder;
    else
        m_StateFlags &= ~kColorsInDeviceOrder;
    SetFixedChannel(kShaderChannelColor, kVertexFormatColor, 4, colors, count, "colors");
}

void Mesh::GetVertices(Vector3f* out) const
{
    ReadChannel(GetVertexData(), kShaderChannelVertex, kVertexFormatFloat, 3, out);
}

// The requested component count need not match the stored dimension, since ReadChannel converts.
// An invalid set or component count returns without a report and leaves out as it was.
void Mesh::GetUV(int set, float* out, int components) const
{
    if (set < 0 || set > 3 || components < 1 || components > 4)
        return;
    ReadChannel(GetVertexData(), kShaderChannelTexCoord0 + set, kVertexFormatFloat, components, out);
}

void Mesh::GetColors(ColorRGBAf* out) const
{
    // Stored bytes convert as byte / 255.
    ReadChannel(GetVertexData(), kShaderChannelColor, kVertexFormatFloat, 4, out);
}

void Mesh::GetColors32(ColorRGBA32* out) const
{
    ReadChannel(GetVertexData(), kShaderChannelColor, kVertexFormatColor, 4, out);
}

// Replaces the index range of one sub-mesh inside the buffer that all sub-meshes share, shifting
// the ranges behind it. A count of 0 empties the sub-mesh but keeps its record. On false, indices
// and records are as before.
bool Mesh::SetIndices(const void* indices, std::uint32_t count, std::uint32_t subMesh, int topology, int options)
{
    UnshareMeshData();
    if (indices == nullptr && count != 0)
    {
        ReportError("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    if (subMesh >= GetSubMeshCount())
    {
        ReportError("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    // Only triangle lists have their count checked; the other topologies are accepted with any
    // number of indices. Zero is a multiple of 3 and passes.
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        ReportError("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
                    GetInstanceID());
        return false;
    }
    const std::uint32_t vertexCount = GetVertexCount();
    if (count != 0 && AnyIndexAtLeast(indices, count, (options & kIndicesUInt16) != 0, vertexCount))
    {
        ReportError(FormatString("Failed setting triangles. Some indices are referencing out of bounds vertices. "
                                 "IndexCount: %d, VertexCount: %d",
                                 int(count), int(vertexCount))
                        .c_str(),
                    GetInstanceID());
        return false;
    }

    SharedMeshData& data = *m_SharedData;
    SubMesh& record = data.subMeshes[subMesh];
    // Loaded records were checked against the buffer; clamp anyway so a
    // stale range cannot reach past it.
    const std::size_t bufferSize = data.indexBuffer.size();
    const std::size_t first = std::min<std::size_t>(record.firstByte, bufferSize);
    const std::size_t oldBytes = std::min<std::size_t>(std::size_t(record.indexCount) * 2, bufferSize - first);
    const std::size_t newBytes = std::size_t(count) * 2;
    // The bytes behind the range move before the new indices are written. With sub-meshes of 6 and
    // 3 indices the buffer has 18 bytes; giving the first one 9 indices grows it to 24 and moves
    // the last 6 bytes from offset 12 to 18. The ranges may overlap, hence memmove.
    if (newBytes > oldBytes)
    {
        data.indexBuffer.resize(bufferSize + newBytes - oldBytes);
        std::uint8_t* bytes = data.indexBuffer.data();
        std::memmove(bytes + first + newBytes, bytes + first + oldBytes, bufferSize - first - oldBytes);
    }
    else if (newBytes < oldBytes)
        data.indexBuffer.erase(data.indexBuffer.begin() + (first + newBytes), data.indexBuffer.begin() + (first + oldBytes));
    record.firstByte = static_cast<std::uint32_t>(first);
    record.indexCount = count;
    record.topology = topology;
    // Each later start is derived from the record before it, which relies on the sub-meshes lying
    // in the buffer in record order without gaps. In the example above the second one now starts
    // at 0 + 2 * 9 = 18.
    for (std::size_t i = subMesh + 1; i < data.subMeshes.size(); ++i)
        data.subMeshes[i].firstByte = data.subMeshes[i - 1].firstByte + 2 * data.subMeshes[i - 1].indexCount;

    auto* target = reinterpret_cast<std::uint16_t*>(data.indexBuffer.data() + first);
    if ((options & kIndicesUInt16) != 0)
    {
        if (count != 0)
            std::memcpy(target, indices, newBytes);
    }
    else
    {
        const auto* source = static_cast<const std::int32_t*>(indices);
        // Every value was checked to be below the vertex count, so narrowing loses nothing as long
        // as the mesh has no more vertices than 16 bits can address.
        for (std::uint32_t k = 0; k < count; ++k)
            target[k] = static_cast<std::uint16_t>(source[k]);
    }

    // The vertex range and the sub-mesh bounds follow from the new indices, so both are refreshed
    // before users hear of the bounds change.
    RecalculateSubMeshVertexRange(subMesh);
    RecalculateSubMeshBounds(subMesh);
    NotifyBoundsChanged();
    if ((options & kIndicesMarkCollisionDirty) != 0)
        m_CollisionData.MarkDirty();
    // A mask of 0 tells SetChannelsDirty that no vertex channel changed, only the indices.
    SetChannelsDirty(0, true);
    return true;
}

bool Mesh::SetTriangles(const std::int32_t* triangles, std::uint32_t count, std::uint32_t subMesh, int topology)
{
    return SetIndices(triangles, count, subMesh, topology, kIndicesMarkCollisionDirty);
}

// Adds to the end of out and never clears it, which lets GetTriangles gather all sub-meshes into
// one list. Without index data, or with a topology that has no triangles, out stays as it is.
void Mesh::AppendTriangles(dynamic_array<std::int32_t>& out, std::uint32_t subMesh) const
{
    if (subMesh >= GetSubMeshCount())
    {
        ReportError("Failed getting triangles. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    const SubMesh& record = GetSubMesh(subMesh);
    const std::uint16_t* indices = GetSubMeshIndexData(subMesh);
    const std::size_t before = out.size();
    switch (record.topology)
    {
    case kPrimitiveTriangles:
        if (indices != nullptr)
        {
            out.resize(before + record.indexCount);
            std::copy(indices, indices + record.indexCount, out.data() + before);
        }
        break;
    case kPrimitiveTriangleStrip:
        if (indices != nullptr)
        {
            // The count sizes the array for exactly what the converter then writes behind the
            // existing entries, so the two calls must be given the same indices and index count.
            out.resize(before + 3 * CountTrianglesInStrip(indices, record.indexCount));
            // int32 and uint32 share their representation for 16-bit values.
            ConvertStripToTriangles32(indices, record.indexCount, reinterpret_cast<std::uint32_t*>(out.data() + before));
        }
        break;
    case kPrimitiveQuads:
        if (indices != nullptr)
        {
            // Each quad of 4 indices becomes two triangles, or 6 indices. With 10 indices there
            // are 2 quads and 12 output entries; the 2 left-over indices are dropped.
            const std::uint32_t quads = record.indexCount / 4;
            out.resize(before + 6 * std::size_t(quads));
            WriteQuadsAsTriangles(indices, quads, out.data() + before);
        }
        break;
    default:
        ReportError("Failed getting triangles. Submesh topology is lines or points.", GetInstanceID());
        break;
    }
}

void Mesh::GetTriangles(dynamic_array<std::int32_t>& out) const
{
    out.clear();
    for (std::uint32_t i = 0; i < GetSubMeshCount(); ++i)
        AppendTriangles(out, i);
}

void Mesh::GetTriangles(dynamic_array<std::int32_t>& out, std::uint32_t subMesh) const
{
    out.clear();
    AppendTriangles(out, subMesh);
}

// Unlike GetTriangles this does no conversion, so the caller needs the sub-mesh's topology to make
// sense of the result. On a bad sub-mesh index or missing index data out comes back empty.
void Mesh::GetIndices(dynamic_array<std::int32_t>& out, std::uint32_t subMesh) const
{
    out.clear();
    if (subMesh >= GetSubMeshCount())
    {
        ReportError("Failed getting indices. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    const std::uint16_t* indices = GetSubMeshIndexData(subMesh);
    if (indices == nullptr)
        return;
    out.resize(GetSubMesh(subMesh).indexCount);
    std::copy(indices, indices + GetSubMesh(subMesh).indexCount, out.data());
}

void Mesh::SetSubMeshCount(std::uint32_t count, bool recalculateBounds)
{
    UnshareMeshData();
    SharedMeshData& data = *m_SharedData;
    const std::uint32_t current = GetSubMeshCount();
    if (count == 0)
    {
        data.indexBuffer.clear();
        data.subMeshes.clear();
    }
    else if (count < current)
    {
        // Cuts the buffer where the first removed sub-mesh begins: with starts at 0, 12 and 18, a
        // count of 1 keeps 12 bytes. The minimum stops a start beyond the end from growing the
        // buffer. The start has to be read before the records are cut.
        data.indexBuffer.resize(std::min<std::size_t>(data.subMeshes[count].firstByte, data.indexBuffer.size()));
        data.subMeshes.resize(count);
    }
    else if (count > current)
    {
        // Added sub-meshes all start at the current end of the buffer, so a later SetIndices on
        // one of them inserts there without disturbing the existing ranges.
        SubMesh added;
        added.firstByte = static_cast<std::uint32_t>(data.indexBuffer.size());
        data.subMeshes.resize(count, added);
        if (recalculateBounds)
            RecalculateBoundsAndNotify();
    }
}

// Leaves no vertices or indices and a single default sub-mesh, so SetIndices on sub-mesh 0 works
// right after. With keepVertexLayout the channels and formats survive at zero vertices, ready for
// the next SetVertices.
void Mesh::Clear(bool keepVertexLayout)
{
    // Remembered before anything is emptied, because the final SetChannelsDirty has to name the
    // channels that were there, not those that are left.
    const std::uint32_t channels = GetAvailableChannels();
    if (m_SharedData->GetRefCount() != 1)
    {
        // Another holder (a canvas renderer drawing the last content) keeps
        // the old record: start from an empty one instead of copying what is
        // cleared below. The bind poses and a kept layout carry over.
        const std::uint32_t vertexCount = GetVertexCount();
        // Copied out by value: the old record may be freed once this mesh gives up its reference,
        // and the formats are needed after that.
        const auto formats = GetVertexData().GetChannelFormats();
        SharedMeshData* fresh = SharedMeshData::Create(GetMemoryLabel());
        // The bind poses have to be copied before the Release below, which may destroy the record
        // they come from.
        fresh->bindPose = m_SharedData->bindPose;
        m_SharedData->Release(kMemVertexData);
        m_SharedData = fresh;
        m_SharedData->subMeshes.resize(1);
        if (vertexCount != 0)
        {
            if (keepVertexLayout)
                ResizeVertices(0, channels, 0, formats);
            else
                m_StateFlags |= kVertexDataDirty;
        }
        ClearBlendShapeData(m_Shapes);
        m_StateFlags &= ~kColorsInDeviceOrder;
        ClearDerivedCaches();
        SetChannelsDirty(channels, true);
        return;
    }
    SharedMeshData& data = *m_SharedData;
    data.subMeshes.clear();
    data.subMeshes.resize(1);
    data.indexBuffer.clear_dealloc();
    if (GetVertexCount() != 0)
    {
        if (keepVertexLayout)
            ResizeVertices(0, channels, 0, GetVertexData().GetChannelFormats());
        else
        {
            // The swap hands the old vertex block to this local, which takes it away at the end of
            // the scope and leaves the mesh with a default-constructed layout.
            VertexData empty;
            data.vertexData.Swap(empty);
            m_StateFlags |= kVertexDataDirty;
        }
    }
    if (!data.skin.empty())
        data.skin.clear_dealloc();
    ClearBlendShapeData(m_Shapes);
    m_StateFlags &= ~kColorsInDeviceOrder;
    ClearDerivedCaches();
    SetChannelsDirty(channels, true);
}

void Mesh::RecalculateBoundsAndNotify()
{
    RecalculateBounds();
    NotifyBoundsChanged();
}

void Mesh::CopyTransformed(Mesh& destination, const Mesh& source, const Matrix4x4f& matrix)
{
    // Held across the unsharing so that a mesh copied onto itself reads its
    // old record while it writes a new one.
    SharedMeshData* sourceData = source.m_SharedData;
    sourceData->AddRef();
    // Has to be asked before UnshareMeshData, which gives the destination a record of its own and
    // would make the answer false every time.
    const bool sameRecord = destination.m_SharedData == sourceData;
    const auto sourceColorOrder = static_cast<std::uint8_t>(source.m_StateFlags & kColorsInDeviceOrder);
    const AABB sourceBounds = source.m_LocalAABB;
    destination.UnshareMeshData();

    const VertexData& from = sourceData->vertexData;
    VertexData& to = destination.m_SharedData->vertexData;
    const std::uint32_t channels = from.GetChannelMask();
    const std::uint32_t count = from.GetVertexCount();
    // The destination gets the source's streams and formats unchanged, so a channel found in a
    // given format on one side is found in the same format on the other. Testing the input pointer
    // for null therefore covers the output pointer too.
    to.BuildLayout(count, channels, kAllShaderChannelsMask, from.GetStreamMasks(), from.GetChannelFormats());
    to.AllocateData(to.GetDataSize());

    // Collects the channels that are carried over as they are. Positions, normals and tangents
    // start outside the mask and join it below when they cannot be read as floats; they then
    // arrive untransformed.
    std::uint32_t copied = channels & ~(kVertexBit | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent));
    if (from.GetDataPtr() != nullptr && count != 0)
    {
        const VertexChannelPointer positionsIn = from.GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3);
        const VertexChannelPointer positionsOut = to.GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3);
        if (positionsIn.pointer != nullptr)
            TransformPointsStrided(matrix, positionsIn.pointer, positionsIn.stride, positionsOut.pointer,
                                   positionsOut.stride, count);
        else
            copied |= channels & kVertexBit;

        const VertexChannelPointer normalsIn = from.GetChannelPointer(kShaderChannelNormal, kVertexFormatFloat, 3);
        const VertexChannelPointer normalsOut = to.GetChannelPointer(kShaderChannelNormal, kVertexFormatFloat, 3);
        if (normalsIn.pointer != nullptr)
        {
            // Normals need the inverse transpose to stay perpendicular to the surface under uneven
            // scale. With x scaled by 2, the normal (0.707, 0.707, 0) becomes (0.354, 0.707, 0)
            // and, normalised, (0.447, 0.894, 0). The plain matrix would tilt it the other way.
            Matrix3x3f normalMatrix(matrix);
            normalMatrix.InvertTranspose();
            TransformUnitDirections(normalMatrix, static_cast<const std::uint8_t*>(normalsIn.pointer),
                                    normalsIn.stride, static_cast<std::uint8_t*>(normalsOut.pointer),
                                    normalsOut.stride, count);
        }
        else
            copied |= channels & (1u << kShaderChannelNormal);

        const VertexChannelPointer tangentsIn = from.GetChannelPointer(kShaderChannelTangent, kVertexFormatFloat, 4);
        const VertexChannelPointer tangentsOut = to.GetChannelPointer(kShaderChannelTangent, kVertexFormatFloat, 4);
        if (tangentsIn.pointer != nullptr)
        {
            // Tangents lie in the surface and so turn with the matrix itself, not with its inverse
            // transpose.
            TransformUnitDirections(Matrix3x3f(matrix), static_cast<const std::uint8_t*>(tangentsIn.pointer),
                                    tangentsIn.stride, static_cast<std::uint8_t*>(tangentsOut.pointer),
                                    tangentsOut.stride, count);
            // The fourth float, at byte 12, is a sign for the bitangent and not part of the
            // direction, so it is copied over unchanged.
            const auto* wIn = static_cast<const std::uint8_t*>(tangentsIn.pointer) + 12;
            auto* wOut = static_cast<std::uint8_t*>(tangentsOut.pointer) + 12;
            for (std::uint32_t v = 0; v < count; ++v)
                std::memcpy(wOut + std::size_t(v) * tangentsOut.stride, wIn + std::size_t(v) * tangentsIn.stride, 4);
        }
        else
            copied |= channels & (1u << kShaderChannelTangent);
        ConvertVertexChannels(count, copied, from, to);
    }

    // When both meshes shared one record, the unshared copy already holds the same indices,
    // sub-meshes and skin, and copying them again would be wasted work.
    if (!sameRecord)
    {
        SharedMeshData& data = *destination.m_SharedData;
        data.indexBuffer = sourceData->indexBuffer;
        data.subMeshes = sourceData->subMeshes;
        data.skin = sourceData->skin;
    }
    // The temporary reference is given back only after the last read from the source record; if
    // the destination was its other holder, this may free it.
    sourceData->Release(kMemVertexData);

    // The colour channel was copied in its stored form, so the flag that tells its byte order has
    // to come along. The destination's other state bits stay its own.
    destination.m_StateFlags =
        static_cast<std::uint8_t>((destination.m_StateFlags & ~kColorsInDeviceOrder) | sourceColorOrder);
    destination.m_LocalAABB = sourceBounds;
    destination.m_CollisionData.MarkDirty();
    destination.SetChannelsDirty(channels, true);
    destination.ClearDerivedCaches();
}
