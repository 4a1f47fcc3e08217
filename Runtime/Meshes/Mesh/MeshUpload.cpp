// The device side of a Mesh: uploading dirty CPU data into vertex and index
// buffers (strips and quads appended as triangle lists), the draw record the
// renderers hand to the device, and the skin buffers. Main thread; the device
// gets a counted reference to the shared data with every upload and drops it
// once it has used the bytes.
#include "Runtime/Meshes/Mesh/Mesh.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Geometry/TriangleStrip.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/QuadTriangles.h"
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"
#include "Runtime/Meshes/VertexFormats/VertexFormatManager.h"

#include <atomic>
#include <cstring>

namespace
{
// Appends one stream to the draw record. The record has four slots: a fifth
// stream (a mesh's streams, an additional mesh's and default streams together)
// is dropped with a report, never written past the record.
bool AppendStream(MeshBuffers& buffers, VertexBuffer* buffer, std::uint32_t stride, const Mesh& mesh)
{
    // Tested before the write: at a count of 3 the stream goes into slot 3 and the count becomes
    // 4, and the next call is refused. The caller learns from the result whether the stream went
    // in.
    if (buffers.vertexStreamCount >= kMaxMeshBufferStreams)
    {
        ReportLogMessageOnce("Mesh draw needs more than four vertex streams; the extra streams are dropped",
                             kLogModeError, mesh.GetInstanceID());
        return false;
    }
    buffers.vertexStreams[buffers.vertexStreamCount++] = {buffer, stride};
    return true;
}

// Triangle lists for the strip and quads sub-meshes, appended behind all
// indices; the sub-meshes learn where theirs start.
void AppendTriangleLists(dynamic_array<std::uint16_t>& indices, dynamic_array<SubMesh>& subMeshes)
{
    // Taken before anything is appended, so the range check below measures against the mesh's own
    // indices and not against lists added for earlier sub-meshes.
    const std::size_t ownIndexCount = indices.size();
    for (SubMesh& subMesh : subMeshes)
    {
        const std::size_t before = indices.size();
        // firstByte / 2 turns bytes into an index position, and the size_t sum cannot wrap at 32
        // bits. With 12 own indices, firstByte 12 and indexCount 6 reach 6 + 6 = 12 and pass; 7
        // indices would be skipped.
        if (subMesh.firstByte / 2 + std::size_t(subMesh.indexCount) > ownIndexCount)
            continue;
        if (subMesh.topology == kPrimitiveTriangleStrip && subMesh.indexCount > 2)
        {
            // Copied first: growing the array may move the strip it reads.
            dynamic_array<std::uint16_t> strip(kMemTempAlloc);
            strip.assign(indices.data() + subMesh.firstByte / 2,
                         indices.data() + subMesh.firstByte / 2 + subMesh.indexCount);
            AppendStripAsTriangles(strip.data(), strip.size(), indices);
        }
        else if (subMesh.topology == kPrimitiveQuads && subMesh.indexCount > 3)
        {
            // Whole quads only: 10 indices give 2 quads and 12 triangle indices, and the last 2
            // are ignored.
            const std::uint32_t quads = subMesh.indexCount / 4;
            indices.resize(before + 6 * std::size_t(quads));
            // Both pointers are taken after the resize, which may have moved the array. Source and
            // target do not overlap, as the target starts behind all earlier indices.
            WriteQuadsAsTriangles(indices.data() + subMesh.firstByte / 2, quads, indices.data() + before);
        }
        else
            continue;
        // Stored as a byte offset like firstByte: a list that begins at index 12 gets 24. The
        // count is whatever was appended since before.
        subMesh.triangleFirstByte = static_cast<std::uint32_t>(2 * before);
        subMesh.triangleIndexCount = static_cast<std::uint32_t>(indices.size() - before);
    }
}
} // namespace

void Mesh::UploadMeshData()
{
    // Both hints come from the state flags and go with each vertex and index upload of this call.
    const int usage = (m_StateFlags & kDynamic) != 0 ? 1 : 0;
    const int updateHint = (m_StateFlags & kUpdateHint) != 0 ? 1 : 0;
    GfxDevice& device = GetGfxDevice();
    // The triangle fields of strip and quads sub-meshes are written below:
    // into a record nobody else holds.
    if ((m_StateFlags & kIndexDataDirty) != 0)
        for (const SubMesh& subMesh : m_SharedData->subMeshes)
            if (subMesh.topology == kPrimitiveTriangleStrip || subMesh.topology == kPrimitiveQuads)
                UnshareMeshData();
    // Acquired after the unsharing, because this extra holder would itself force a copy. The
    // reference keeps the record alive until the device releases it at the end.
    SharedMeshData* upload = AcquireSharedMeshData();

    if ((m_StateFlags & kVertexDataDirty) != 0)
    {
        const VertexData& vertexData = upload->vertexData;
        ReleaseSkinBuffers();
        const std::uint32_t vertexCount = vertexData.GetVertexCount();
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            const StreamInfo& stream = vertexData.GetStream(s);
            VertexStreamSource& target = m_VertexStreams[s];
            // A stream counts as present only with channels and at least one vertex; otherwise its
            // old buffer is deleted below.
            if (stream.channelMask != 0 && vertexCount >= 1)
            {
                // A mesh whose CPU copy was dropped after loading keeps what the device has.
                if (vertexData.GetDataPtr() == nullptr)
                    continue;
                // An existing buffer object is reused, so repeated uploads only replace its
                // contents.
                if (target.buffer == nullptr)
                    target.buffer = device.CreateVertexBuffer();
                // The size is stride times count, for example 24 * 100 = 2400 bytes, starting at
                // the stream's own offset in the shared vertex block.
                device.UpdateVertexBuffer(target.buffer, usage, updateHint, std::size_t(stream.stride) * vertexCount,
                                          vertexData.GetDataPtr() + stream.offset, 1);
                device.SetVertexBufferName(target.buffer, GetName());
                target.stride = stream.stride;
            }
            else
            {
                if (target.buffer != nullptr)
                    device.DeleteVertexBuffer(target.buffer);
                // The reset clears the pointer as well, which GetMeshBuffers uses to find the end
                // of the streams.
                target = VertexStreamSource();
            }
        }
        VertexChannelLayout layout;
        std::memcpy(layout.channels, vertexData.GetChannels(), sizeof(layout.channels));
        // The format depends only on the channel layout, so it is looked up again whenever the
        // vertices are uploaded.
        m_VertexFormat = GetVertexFormatManager().FindOrCreate(layout);
    }

    if ((m_StateFlags & kIndexDataDirty) != 0)
    {
        const std::uint32_t count = upload->GetIndexCount();
        if (count < 1)
        {
            if (m_IndexBuffer != nullptr)
                device.DeleteIndexBuffer(m_IndexBuffer);
            m_IndexBuffer = nullptr;
        }
        else
        {
            if (m_IndexBuffer == nullptr)
                m_IndexBuffer = device.CreateIndexBuffer();
            bool needsTriangles = false;
            for (const SubMesh& subMesh : upload->subMeshes)
                needsTriangles |= subMesh.topology == kPrimitiveTriangleStrip ||
                                  subMesh.topology == kPrimitiveQuads;
            if (needsTriangles)
            {
                // The triangle lists are built in a temporary copy. The mesh's own index buffer
                // does not grow, so its index count stays the same and the next upload does not
                // append to earlier lists.
                dynamic_array<std::uint16_t> indices(kMemTempAlloc);
                indices.assign(upload->GetIndices(), upload->GetIndices() + count);
                AppendTriangleLists(indices, upload->subMeshes);
                device.UpdateIndexBuffer(m_IndexBuffer, usage, updateHint, 2 * indices.size(), indices.data(), 0);
            }
            else
                device.UpdateIndexBuffer(m_IndexBuffer, usage, updateHint, 2 * std::size_t(count), upload->GetIndices(),
                                         1);
            device.SetIndexBufferName(m_IndexBuffer, GetName());
        }
    }

    // The reference goes back through the device, which may still have to use the bytes; upload
    // must not be touched after this.
    device.ReleaseSharedMeshData(upload);
    m_StateFlags &= ~(kVertexDataDirty | kIndexDataDirty);
    // The vertex branch has already done this, but an upload of indices alone gets here with skin
    // buffers still in place.
    ReleaseSkinBuffers();
    NextDeviceBuffersVersion();
}

void Mesh::NextDeviceBuffersVersion()
{
    // Meshes are made on the loading thread too: one shared atomic counter.
    static std::atomic<std::uint64_t> s_Next{1};
    // Relaxed order is enough because the number publishes no other data. The atomic add alone
    // gives each call a different value.
    m_DeviceBuffersVersion = s_Next.fetch_add(1, std::memory_order_relaxed);
}

bool Mesh::GetMeshBuffers(MeshBuffers& buffers, std::uint32_t wantedChannels, Mesh* additionalStreams,
                          bool appendOnly)
{
    // Only a mesh that keeps its vertices is uploaded from here; for others the device buffers are
    // used as they are.
    if ((m_IsReadable || m_KeepVertices) && (m_StateFlags & (kVertexDataDirty | kIndexDataDirty)) != 0)
        UploadMeshData();
    // No format means no vertex upload has taken place yet. The whole record is cleared, in append
    // mode too.
    if (m_VertexFormat == nullptr || GetVertexCount() == 0)
    {
        buffers = MeshBuffers();
        return false;
    }
    std::uint32_t channels = GetAvailableChannels();
    // In append mode the caller's index buffer and streams stay, and this mesh's streams go behind
    // them.
    if (!appendOnly)
    {
        buffers.indexBuffer = m_IndexBuffer;
        buffers.vertexStreamCount = 0;
    }
    // The scan ends at the first slot without a buffer, so a mesh's streams have to fill the slots
    // from 0 without gaps.
    for (int s = 0; s < kMaxVertexStreams && m_VertexStreams[s].buffer != nullptr; ++s)
        AppendStream(buffers, m_VertexStreams[s].buffer, m_VertexStreams[s].stride, *this);

    VertexFormat* secondFormat = nullptr;
    if (additionalStreams != nullptr)
    {
        bool appended = false;
        for (int s = 0; s < kMaxVertexStreams && additionalStreams->m_VertexStreams[s].buffer != nullptr; ++s)
            appended |= AppendStream(buffers, additionalStreams->m_VertexStreams[s].buffer,
                                     additionalStreams->m_VertexStreams[s].stride, *this);
        // The second mesh's channels and format count only if at least one of its streams went in.
        // Otherwise the declaration would describe data that is not in the record.
        if (appended)
        {
            channels |= additionalStreams->GetAvailableChannels();
            secondFormat = additionalStreams->m_VertexFormat;
        }
    }
    if (!appendOnly)
    {
        // Comes after both meshes have added their streams, because channels must list all that is
        // supplied before defaults are chosen for the wanted rest.
        AddDefaultVertexStreams(buffers, static_cast<int>(GetVertexCount()), wantedChannels, channels);
        buffers.vertexDecl = m_VertexFormat->GetVertexDeclaration(wantedChannels, secondFormat);
    }
    return buffers.indexBuffer != nullptr || buffers.vertexStreamCount > 0;
}

void Mesh::ReleaseDeviceBuffers()
{
    // The version moves on even when there is nothing to delete.
    NextDeviceBuffersVersion();
    // The device is fetched only if some buffer exists, so a mesh that was never uploaded can be
    // released without asking for one.
    GfxDevice* device = m_IndexBuffer != nullptr || m_VertexStreams[0].buffer != nullptr ||
                                m_VertexStreams[1].buffer != nullptr || m_VertexStreams[2].buffer != nullptr ||
                                m_VertexStreams[3].buffer != nullptr
                            ? &GetGfxDevice()
                            : nullptr;
    if (device == nullptr)
        return;
    if (m_IndexBuffer != nullptr)
        device->DeleteIndexBuffer(m_IndexBuffer);
    m_IndexBuffer = nullptr;
    for (VertexStreamSource& stream : m_VertexStreams)
    {
        if (stream.buffer != nullptr)
            device->DeleteVertexBuffer(stream.buffer);
        stream = VertexStreamSource();
    }
}

void Mesh::OnAllDeviceBuffersLost()
{
    dynamic_array<Object*> meshes(kMemTempAlloc);
    ListObjectsOfClass(Mesh::kClassID, meshes, false);
    // The cast relies on the list having been gathered by Mesh::kClassID.
    for (Object* mesh : meshes)
        static_cast<Mesh*>(mesh)->OnDeviceBuffersLost();
}

void Mesh::OnDeviceBuffersLost()
{
    // The buffer objects stay: an upload gives them new device storage.
    ReleaseSkinBuffers();
    if (m_IndexBuffer == nullptr && m_VertexStreams[0].buffer == nullptr)
        return;
    const bool hasVertices = m_IsReadable || m_KeepVertices;
    // A readable mesh gets both flags and no warning. One that keeps only vertices gets the vertex
    // flag and a warning, and one that keeps only indices gets no flag and a warning.
    const bool hasIndices = m_IsReadable || m_KeepIndices;
    // Only the upload of the draw path brings the data back, and only for
    // meshes that keep their vertices.
    if (hasVertices)
        m_StateFlags |= hasIndices ? kVertexDataDirty | kIndexDataDirty : kVertexDataDirty;
    if (!hasVertices || !hasIndices)
        ReportLogMessageOnce(
            FormatString("Mesh '%s' lost its device data with the graphics context and keeps no "
                         "CPU copy to upload again",
                         GetName())
                .c_str(),
            kLogModeWarning, GetInstanceID());
}

void Mesh::ReleaseSkinBuffers()
{
    // The loop variable is a reference to the pointer, so the null reaches the member and a second
    // call deletes nothing.
    for (VertexBuffer*& buffer : m_SkinBuffers)
    {
        if (buffer != nullptr)
            GetGfxDevice().DeleteVertexBuffer(buffer);
        buffer = nullptr;
    }
}

VertexBuffer* Mesh::GetSkinBuffer(int bonesPerVertex)
{
    const void* influences = GetBoneInfluences(bonesPerVertex);
    if (influences == nullptr)
        return nullptr;
    MeshBuffers buffers;
    // Called for its pending upload, which drops the skin buffers. The slot may therefore be
    // looked at only afterwards, or an outdated buffer could be returned.
    GetMeshBuffers(buffers, GetAvailableChannels(), nullptr, false);
    if (buffers.indexBuffer == nullptr)
        return nullptr;
    const int slot = bonesPerVertex == 4 ? 0 : bonesPerVertex == 2 ? 1 : 2;
    if (m_SkinBuffers[slot] != nullptr)
        return m_SkinBuffers[slot];
    // The sizes follow the influence types: one 4-byte bone index, two floats with two indices
    // (16), or four with four (32). For 100 vertices with four bones the upload is 3200 bytes.
    const std::size_t stride = bonesPerVertex == 1 ? 4 : bonesPerVertex == 2 ? 16 : 32;
    GfxDevice& device = GetGfxDevice();
    m_SkinBuffers[slot] = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(m_SkinBuffers[slot], 0, 0, std::size_t(GetVertexCount()) * stride, influences, 0);
    return m_SkinBuffers[slot];
}
