// The Mesh object: life cycle, copy on write, vertex layout, change tracking,
// bounds, bone influences, private copies, collision hooks and the class's
// registration. The device side is MeshUpload.cpp. Main thread, except
// OnAfterLoadThreaded (loading thread).
#include "Runtime/Meshes/Mesh/Mesh.h"

#include "Runtime/Base/Containers/VersionedIndexAllocator.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Callbacks/IPhysics.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/DeviceResourceReload.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <limits>
#include <string>

namespace
{
// Hands out the allocator behind m_MeshIndex. Placement new builds it in a block from
// MemoryAllocate and nothing calls its destructor.
VersionedIndexAllocator& GetMeshIndexAllocator()
{
    // Created on first use and kept to process exit: meshes may be freed
    // during static destruction.
    static VersionedIndexAllocator* s_Allocator =
        ::new (MemoryAllocate(sizeof(VersionedIndexAllocator), kMemGeometry, alignof(VersionedIndexAllocator), "",
                              __LINE__)) VersionedIndexAllocator(kMemGeometry);
    return *s_Allocator;
}

void ReportMeshError(const Mesh& mesh, const std::string& message)
{
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, mesh.GetInstanceID());
}

// Callers start with minimum at +infinity and maximum at -infinity, so the first point sets both
// corners.
void ExtendBounds(Vector3f& minimum, Vector3f& maximum, const Vector3f& point)
{
    minimum = Min(minimum, point);
    maximum = Max(maximum, point);
}

// The box is built from centre and half size: corners (-1, 0, 0) and (3, 2, 0) give centre (1, 1,
// 0) and half size (2, 1, 0).
AABB BoundsOf(const Vector3f& minimum, const Vector3f& maximum)
{
    return AABB((maximum + minimum) * 0.5f, (maximum - minimum) * 0.5f);
}

Vector3f ReadPosition(const VertexChannelPointer& positions, std::uint32_t vertex)
{
    Vector3f point;
    // The offset is computed in size_t so that large buffers do not overflow 32 bits, and the copy
    // makes no demand on the alignment of the interleaved data.
    std::memcpy(&point, static_cast<const std::uint8_t*>(positions.pointer) + std::size_t(vertex) * positions.stride,
                sizeof(point));
    return point;
}
} // namespace

// A mesh starts with a record of its own, so the accessors can use m_SharedData without a null
// check until PrepareForDelete gives the record up.
Mesh::Mesh(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_BoneNameHashes(label),
    m_DerivedCache(label), m_Users(this, label)
{
    m_SharedData = SharedMeshData::Create(label);
}

// Also runs after PrepareForDelete, which has released most of this already; the collision and
// shared data calls do nothing the second time. Users still linked here are only unlinked, without
// the NotifyDeleted call that PrepareForDelete makes.
Mesh::~Mesh()
{
    m_CollisionData.Release();
    m_Users.Clear();
    while (m_IntermediateUsers != nullptr)
        RemoveIntermediateUser(*m_IntermediateUsers);
    ReleaseDeviceBuffers();
    ReleaseSkinBuffers();
    ReleaseSharedData();
}

// source must be another mesh that still has its record: this mesh's own reference is dropped
// before source's record is taken.
void Mesh::CopyStoredFieldsFrom(Mesh& source)
{
    // Sharing the record is a copy: the first edit of either mesh unshares it.
    ReleaseSharedData();
    m_SharedData = source.AcquireSharedMeshData();
    m_MeshCompression = source.m_MeshCompression;
    m_IsReadable = source.m_IsReadable;
    m_KeepVertices = source.m_KeepVertices;
    m_KeepIndices = source.m_KeepIndices;
    m_LocalAABB = source.m_LocalAABB;
    m_BoneNameHashes = source.m_BoneNameHashes;
    m_Shapes = source.m_Shapes;
    m_RootBoneNameHash = source.m_RootBoneNameHash;
    m_MeshUsageFlags = source.m_MeshUsageFlags;
    // The device buffers still hold the previous contents, so both kinds of data are marked for
    // upload.
    m_StateFlags |= kVertexDataDirty | kIndexDataDirty;
}

// Gives back this mesh's reference only; other meshes sharing the record keep it. The pointer is
// cleared so that a second call has no effect.
void Mesh::ReleaseSharedData()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release(kMemVertexData);
    m_SharedData = nullptr;
}

void Mesh::PrepareForDelete()
{
    // Users may still ask which mesh is going while they handle the message.
    MessageData data = MessageData::FromObject(this, kClassID);
    // Sent before anything is released, so handlers can still read the mesh's data.
    m_Users.SendMessage(kMessageOnDidModifyMeshDelete, data);
    m_Users.Clear();
    while (m_IntermediateUsers != nullptr)
    {
        MeshIntermediateUser& user = *m_IntermediateUsers;
        // Unlinked before the callback, so the user is already off the list when it hears of the
        // deletion. The loop takes the head afresh each time and does not depend on a link the
        // callback may change.
        RemoveIntermediateUser(user);
        user.NotifyDeleted();
    }
    m_CollisionData.Release();
    ReleaseDeviceBuffers();
    m_VertexFormat = nullptr;
    ReleaseSkinBuffers();
    m_StateFlags |= kVertexDataDirty | kIndexDataDirty;
    ReleaseSharedData();
    // 0 means that no index is held; clearing it keeps the handle from being freed twice.
    if (m_MeshIndex != 0)
    {
        GetMeshIndexAllocator().FreeHandle(m_MeshIndex);
        m_MeshIndex = 0;
    }
}

void Mesh::OnAfterLoadThreaded()
{
    // Cooking reads the indices: check them first. The record is not shared yet.
    ValidateLoadedData();
    m_CollisionData.CreateMissing(*this);
}

// Makes loaded data usable in a fixed order: check it, drop caches built from older data, convert
// formats the device lacks, upload, and only then free the CPU copy. Uploading before the
// conversion would send unsupported formats, and freeing before the upload would leave nothing to
// send.
void Mesh::OnAfterLoad(int mode)
{
    if (m_SharedData == nullptr)
        return;
    // Checked here as well as on the loading thread, because GetInstantiatedMesh calls this method
    // directly.
    ValidateLoadedData();
    ClearDerivedCaches();
    FormatVerticesForDevice();
    if ((m_StateFlags & (kVertexDataDirty | kIndexDataDirty)) != 0)
        UploadMeshData();
    // A skinned mesh keeps its CPU data even when it is not readable.
    if (!m_IsReadable && m_SharedData->skin.empty())
    {
        // Freeing the arrays in a shared record would take them from the other meshes that use it,
        // so this mesh gets its own record first.
        UnshareMeshData();
        if (!m_KeepVertices)
            m_SharedData->vertexData.FreeData();
        if (!m_KeepIndices)
            m_SharedData->indexBuffer.clear_dealloc();
    }
    // Allocated once; loading again keeps the index the mesh already has.
    if (m_MeshIndex == 0)
        m_MeshIndex = GetMeshIndexAllocator().Allocate();
}

// Proves that bone influences match the vertex count and that each sub-mesh's indices lie in the
// buffer and name existing vertices. The first failure is reported and empties the mesh, so later
// code finds consistent data either way. MakeEmpty may replace the record that data refers to,
// which is why each failure returns at once.
bool Mesh::ValidateLoadedData()
{
    const SharedMeshData& data = *m_SharedData;
    const std::uint64_t indexBytes = data.indexBuffer.size();
    const std::uint32_t vertexCount = data.vertexData.GetVertexCount();
    const std::uint16_t* indices = data.GetIndices();
    if (!data.skin.empty() && data.skin.size() != vertexCount)
    {
        ReportMeshError(*this, FormatString("Mesh '%s': %zu bone influences for %u vertices", GetName(),
                                            data.skin.size(), vertexCount));
        MakeEmpty();
        return false;
    }
    for (std::size_t i = 0; i < data.subMeshes.size(); ++i)
    {
        const SubMesh& subMesh = data.subMeshes[i];
        // Indices are 16 bits wide, so the start must be even and the count is doubled: firstByte
        // 12 with 6 indices needs 24 bytes. The 64-bit sum keeps a huge count from wrapping into
        // range.
        if (subMesh.firstByte % 2 != 0 || subMesh.firstByte + std::uint64_t(subMesh.indexCount) * 2 > indexBytes)
        {
            ReportMeshError(*this, FormatString("Mesh '%s': sub-mesh %zu lies outside its index buffer", GetName(), i));
            MakeEmpty();
            return false;
        }
        const std::uint16_t* first = indices + subMesh.firstByte / 2;
        for (std::uint32_t k = 0; k < subMesh.indexCount; ++k)
        {
            // With 24 vertices the valid indices are 0 to 23.
            if (first[k] >= vertexCount)
            {
                ReportMeshError(*this, FormatString("Mesh '%s': sub-mesh %zu uses vertex %u of %u", GetName(), i,
                                                    unsigned(first[k]), vertexCount));
                MakeEmpty();
                return false;
            }
        }
    }
    return true;
}

// Turns the mesh into a valid empty one. Unsharing comes first so that other holders of the record
// keep their contents.
void Mesh::MakeEmpty()
{
    UnshareMeshData();
    SharedMeshData& data = *m_SharedData;
    data.vertexData.Resize(0, 0, kAllShaderChannelsMask, kDefaultStreamMasks, GetDefaultVertexChannelFormats());
    data.indexBuffer.clear_dealloc();
    // Cleared before the resize so that the remaining sub-mesh is a fresh entry and not the old
    // first one. One sub-mesh is kept, so index 0 stays usable.
    data.subMeshes.clear();
    data.subMeshes.resize(1);
    data.skin.clear_dealloc();
    data.bindPose.clear_dealloc();
    m_LocalAABB = AABB();
    ClearDerivedCaches();
    m_StateFlags |= kVertexDataDirty | kIndexDataDirty;
}

// Copy on write: call this before editing the record, and before taking pointers or references
// into it, because they may belong to the old record afterwards.
void Mesh::UnshareMeshData()
{
    // References are added on the main thread only, so a count of 1 seen
    // here means nobody else holds the record.
    if (m_SharedData->GetRefCount() == 1)
        return;
    // The copy is made while this mesh's reference still keeps the old record alive.
    SharedMeshData* copy = SharedMeshData::CreateCopy(*m_SharedData);
    m_SharedData->Release(kMemVertexData);
    m_SharedData = copy;
}

// The caller receives a counted reference and has to release it.
SharedMeshData* Mesh::AcquireSharedMeshData()
{
    m_SharedData->AddRef();
    return m_SharedData;
}

// Gives a record that can be edited without touching other meshes. It marks nothing as changed:
// report the edit through SetChannelsDirty, or the device data and the users will not follow.
SharedMeshData& Mesh::GetWritableMeshData()
{
    UnshareMeshData();
    return *m_SharedData;
}

void Mesh::GetVertexDataInfo(VertexDataInfo& out) const
{
    const VertexData& data = GetVertexData();
    std::copy(data.GetChannels(), data.GetChannels() + kShaderChannelCount, out.channels);
    std::copy(data.GetStreams(), data.GetStreams() + kMaxVertexStreams, out.streams);
    // A borrowed pointer into the mesh's data, unlike the channel and stream tables, which are
    // copied.
    out.data = data.GetDataPtr();
    out.dataSize = data.GetDataSize();
    out.vertexCount = data.GetVertexCount();
}

VertexStreamMasks Mesh::GetStreamsLayout() const
{
    // Blend shapes arrive with the serialized form; bone influences alone
    // decide the skinned split until then.
    if (!m_SharedData->skin.empty())
        return kSkinnedStreamMasks;
    VertexStreamMasks masks = GetVertexData().GetStreamMasks();
    // Stream 0 takes each channel that streams 1 to 3 do not claim, so a channel about to be added
    // has a stream to go to.
    masks.masks[0] = kAllShaderChannelsMask & ~(masks.masks[1] | masks.masks[2] | masks.masks[3]);
    return masks;
}

// Brings the vertex data to the wanted channels and count. forcedChannels rebuilds channels that
// already exist, which is how a format change gets through.
void Mesh::ResizeVertices(std::uint32_t vertexCount, std::uint32_t wantedChannels, std::uint32_t forcedChannels,
                          const VertexChannelFormats& formats, const VertexStreamMasks& streamMasks)
{
    const std::uint32_t current = GetAvailableChannels();
    // With current 0111, wanted 1101 and forced 0001, add becomes 1001 (one missing, one forced)
    // and remove becomes 0010.
    const std::uint32_t add = (wantedChannels & ~current) | forcedChannels;
    const std::uint32_t remove = current & ~wantedChannels;
    // Returning early keeps the record shared and avoids an upload. A differing format alone does
    // not get past this test; its channel must be forced.
    if (vertexCount == GetVertexCount() && add == 0 && remove == 0)
        return;
    UnshareMeshData();
    const std::uint32_t colorBit = 1u << kShaderChannelColor;
    // kColorsInDeviceOrder applies only to the packed colour format, so it is dropped while the
    // colours are still in that format.
    if ((current & add & colorBit) != 0 && formats.format[kShaderChannelColor] != kVertexFormatColor)
        ConvertColorsToStoredOrder(true);
    if ((remove & colorBit) != 0)
        m_StateFlags &= ~kColorsInDeviceOrder;
    m_SharedData->vertexData.Resize(vertexCount, add, remove, streamMasks, formats);
    // Bone influences are either absent or one per vertex, the rule ValidateLoadedData checks.
    if (!m_SharedData->skin.empty())
        m_SharedData->skin.resize(vertexCount);
    m_StateFlags |= kVertexDataDirty;
}

void Mesh::ResizeVertices(std::uint32_t vertexCount, std::uint32_t wantedChannels)
{
    ResizeVertices(vertexCount, wantedChannels, 0, GetDefaultVertexChannelFormats(), GetStreamsLayout());
}

void Mesh::ResizeVertices(std::uint32_t vertexCount, std::uint32_t wantedChannels, std::uint32_t forcedChannels,
                          const VertexChannelFormats& formats)
{
    ResizeVertices(vertexCount, wantedChannels, forcedChannels, formats, GetStreamsLayout());
}

// Starts from the current formats so that the other channels keep theirs, and forces the channel
// so that the change applies even when it exists already.
void Mesh::SetChannelFormat(int channel, int format, int dimension)
{
    VertexChannelFormats formats = GetVertexData().GetChannelFormats();
    formats.format[channel] = static_cast<std::uint8_t>(format);
    formats.dimension[channel] = static_cast<std::uint8_t>(dimension);
    const std::uint32_t bit = 1u << channel;
    ResizeVertices(GetVertexCount(), GetAvailableChannels() | bit, bit, formats);
}

// Removing a channel that is absent changes no mask, so ResizeVertices returns without unsharing.
void Mesh::RemoveChannel(int channel)
{
    ResizeVertices(GetVertexCount(), GetAvailableChannels() & ~(1u << channel), 0,
                   GetVertexData().GetChannelFormats());
}

VertexChannelPointer Mesh::GetChannelPointer(int channel, int format, int minimumDimension) const
{
    VertexChannelPointer result = GetVertexData().GetChannelPointer(channel, format, minimumDimension);
    // Returns a default value in place of a null pointer with leftover stride or other fields.
    if (result.pointer == nullptr)
        return {};
    return result;
}

VertexChannelPointer Mesh::GetChannelEndPointer(int channel, int format, int minimumDimension) const
{
    VertexChannelPointer result = GetVertexData().GetChannelEndPointer(channel, format, minimumDimension);
    if (result.pointer == nullptr)
        return {};
    return result;
}

void Mesh::ConvertColorsToDeviceOrder(bool convert)
{
    const ChannelInfo& color = GetVertexData().GetChannel(kShaderChannelColor);
    // Without packed colours the flag has no meaning, so it is cleared and cannot be carried over
    // to colours added later.
    if (color.dimension == 0 || color.format != kVertexFormatColor)
    {
        m_StateFlags &= ~kColorsInDeviceOrder;
        return;
    }
    const bool deviceOrder = GetDeviceCaps().vertexColorsInDeviceOrder;
    if (deviceOrder == ((m_StateFlags & kColorsInDeviceOrder) != 0))
        return;
    // Both byte orders are R, G, B, A on this platform: the bytes stay as
    // they are whether or not convert asks for a rewrite.
    if (deviceOrder)
        m_StateFlags |= kColorsInDeviceOrder;
    else
        m_StateFlags &= ~kColorsInDeviceOrder;
}

void Mesh::ConvertColorsToStoredOrder(bool convert)
{
    if ((m_StateFlags & kColorsInDeviceOrder) == 0)
        return;
    m_StateFlags &= ~kColorsInDeviceOrder;
}

// Widens half-float and signed-byte channels to float where the device cannot read them. Nothing
// is copied or marked dirty when the device supports them all.
void Mesh::FormatVerticesForDevice()
{
    const DeviceCaps& caps = GetDeviceCaps();
    VertexChannelFormats formats = GetVertexData().GetChannelFormats();
    std::uint32_t marked = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (formats.dimension[c] == 0)
            continue;
        const int format = formats.format[c];
        if ((format == kVertexFormatFloat16 && !caps.hasHalfFloatVertices) ||
            (format == kVertexFormatByte && !caps.hasSignedByteVertices))
        {
            formats.format[c] = kVertexFormatFloat;
            // A widened normal takes three floats whatever its stored dimension was: four signed
            // bytes become 12 bytes, not 16.
            if (c == kShaderChannelNormal)
                formats.dimension[c] = 3;
            marked |= 1u << c;
        }
    }
    if (marked != 0)
    {
        UnshareMeshData();
        // The marked bits go in as channels to add although they exist already, so that Resize
        // rebuilds them in the new formats.
        m_SharedData->vertexData.Resize(GetVertexCount(), marked, 0, GetStreamsLayout(), formats);
        m_StateFlags |= kVertexDataDirty;
    }
    ConvertColorsToDeviceOrder(true);
}

// Call after editing the data. Flags the device copies, invalidates what depends on the shape,
// then tells the users.
void Mesh::SetChannelsDirty(std::uint32_t changedChannels, bool indicesChanged)
{
    if (changedChannels != 0)
        m_StateFlags |= kVertexDataDirty;
    if (indicesChanged)
        m_StateFlags |= kIndexDataDirty;
    // Only positions and indices shape the collision meshes and the derived cache; a change of UVs
    // or colours leaves both alone. Collision meshes are just marked here, not rebuilt.
    if ((changedChannels & (1u << kShaderChannelVertex)) != 0 || indicesChanged)
    {
        m_CollisionData.MarkDirty();
        m_DerivedCache.clear();
    }
    NotifyUsers(kMessageOnDidModifyMesh);
}

// Drops what was computed from the mesh data. The one- and two-bone arrays come back on demand in
// GetBoneInfluences, and -1 makes VerifyBoneIndices scan again, so this has to run whenever the
// bone influences change.
void Mesh::ClearDerivedCaches()
{
    m_DerivedCache.clear_dealloc();
    m_SharedData->skin2.clear_dealloc();
    m_SharedData->skin1.clear_dealloc();
    m_MaxBoneIndex = -1;
    ReleaseSkinBuffers();
}

void Mesh::NotifyUsers(const EngineMessageInfo& message)
{
    MessageData data = MessageData::FromObject(this, kClassID);
    m_Users.SendMessage(message, data);
}

void Mesh::NotifyBoundsChanged()
{
    NotifyUsers(kMessageOnDidModifyMeshBounds);
    // The next link is read after the callback, so NotifyBoundsChanged must not unlink its user:
    // RemoveIntermediateUser clears m_Next and the walk would end early.
    for (MeshIntermediateUser* user = m_IntermediateUsers; user != nullptr; user = user->m_Next)
        user->NotifyBoundsChanged();
}

// The links live in the user itself, so adding allocates nothing. The user must not be on a list
// already and must stay alive until it is removed.
void Mesh::AddIntermediateUser(MeshIntermediateUser& user)
{
    user.m_Previous = nullptr;
    user.m_Next = m_IntermediateUsers;
    if (m_IntermediateUsers != nullptr)
        m_IntermediateUsers->m_Previous = &user;
    m_IntermediateUsers = &user;
}

// For a user that is on no list both links are null and the head differs, so the call changes
// nothing and removing twice is harmless.
void Mesh::RemoveIntermediateUser(MeshIntermediateUser& user)
{
    if (user.m_Previous != nullptr)
        user.m_Previous->m_Next = user.m_Next;
    else if (m_IntermediateUsers == &user)
        m_IntermediateUsers = user.m_Next;
    if (user.m_Next != nullptr)
        user.m_Next->m_Previous = user.m_Previous;
    user.m_Previous = nullptr;
    user.m_Next = nullptr;
}

// Recomputes the mesh's box from all vertices and each sub-mesh's box from the vertices it
// indexes. Nobody is told; call NotifyBoundsChanged for that.
void Mesh::RecalculateBounds()
{
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f minimum(inf, inf, inf);
    Vector3f maximum(-inf, -inf, -inf);
    const std::uint32_t count = GetVertexCount();
    const VertexChannelPointer positions = GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3);
    if (positions.pointer != nullptr)
        for (std::uint32_t v = 0; v < count; ++v)
            ExtendBounds(minimum, maximum, ReadPosition(positions, v));
    // Without vertices the corners would still be infinite, so the default box is used.
    m_LocalAABB = count == 0 || positions.pointer == nullptr ? AABB() : BoundsOf(minimum, maximum);
    for (std::uint32_t i = 0; i < GetSubMeshCount(); ++i)
        RecalculateSubMeshBounds(i);
}

void Mesh::RecalculateSubMeshBounds(std::uint32_t subMesh)
{
    // Must come before the record reference and the data pointers are taken, or they would refer
    // to the record just given up.
    UnshareMeshData();
    SubMesh& record = m_SharedData->subMeshes[subMesh];
    const VertexChannelPointer positions = GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3);
    const std::uint16_t* indices = GetSubMeshIndexData(subMesh);
    if (record.indexCount == 0 || positions.pointer == nullptr || indices == nullptr)
    {
        record.localAABB = AABB();
        return;
    }
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f minimum(inf, inf, inf);
    Vector3f maximum(-inf, -inf, -inf);
    const std::uint32_t vertexCount = GetVertexCount();
    // Indices may have been edited since the check at load, so one outside the vertex data is
    // skipped and not read.
    for (std::uint32_t k = 0; k < record.indexCount; ++k)
        if (indices[k] < vertexCount)
            ExtendBounds(minimum, maximum, ReadPosition(positions, indices[k]));
    record.localAABB = BoundsOf(minimum, maximum);
}

// Finds the span of vertices a sub-mesh touches, including unused ones in between: indices 4, 7, 5
// give firstVertex 4 and vertexCount 4.
void Mesh::RecalculateSubMeshVertexRange(std::uint32_t subMesh)
{
    UnshareMeshData();
    SubMesh& record = m_SharedData->subMeshes[subMesh];
    const std::uint16_t* indices = GetSubMeshIndexData(subMesh);
    if (record.indexCount == 0 || indices == nullptr)
    {
        record.firstVertex = 0;
        record.vertexCount = 0;
        return;
    }
    std::uint16_t smallest = 0xFFFF;
    std::uint16_t largest = 0;
    for (std::uint32_t k = 0; k < record.indexCount; ++k)
    {
        smallest = std::min(smallest, indices[k]);
        largest = std::max(largest, indices[k]);
    }
    record.firstVertex = smallest;
    // The subtraction is done in int, so the full span 0 to 65535 gives 65536 without wrapping.
    record.vertexCount = static_cast<std::uint32_t>(largest - smallest + 1);
}

// Null when the index buffer is empty, as after its CPU copy was freed, or when the sub-mesh
// starts at or past the end. Only the start is tested; the length relies on the check at load.
const std::uint16_t* Mesh::GetSubMeshIndexData(std::uint32_t subMesh) const
{
    const SharedMeshData& data = *m_SharedData;
    const SubMesh& record = data.subMeshes[subMesh];
    if (data.indexBuffer.empty() || record.firstByte >= data.indexBuffer.size())
        return nullptr;
    return reinterpret_cast<const std::uint16_t*>(data.indexBuffer.data() + record.firstByte);
}

// A sub-mesh can carry a second index range holding the same shape as plain triangles. Strips
// switch to it when stripFlag is set, quads when it is not; other topologies keep their own range.
// The vertex span is the same for both.
SubMeshDrawRange Mesh::GetSubMeshDrawRange(std::uint32_t subMesh, bool stripFlag) const
{
    const SubMesh& record = GetSubMesh(subMesh);
    SubMeshDrawRange range{record.topology, record.firstByte, record.indexCount, record.firstVertex,
                           record.vertexCount};
    if ((stripFlag && record.topology == kPrimitiveTriangleStrip) ||
        (!stripFlag && record.topology == kPrimitiveQuads))
    {
        range.topology = kPrimitiveTriangles;
        range.firstByte = record.triangleFirstByte;
        range.indexCount = record.triangleIndexCount;
    }
    return range;
}

// The narrower forms are built on first request and kept in the shared record, so meshes sharing
// it reuse them. ClearDerivedCaches empties them. Null without bone influences and for a count
// other than 1, 2 or 4.
const void* Mesh::GetBoneInfluences(int bonesPerVertex)
{
    SharedMeshData& data = *m_SharedData;
    if (data.skin.empty())
        return nullptr;
    switch (bonesPerVertex)
    {
    case 4:
        return data.skin.data();
    case 2:
        if (data.skin2.empty())
        {
            data.skin2.resize(data.skin.size());
            for (std::size_t v = 0; v < data.skin.size(); ++v)
            {
                const BoneInfluence& in = data.skin[v];
                BoneInfluence2& out = data.skin2[v];
                // The first two weights are taken as they stand, without sorting, and scaled to
                // add up to 1: 0.5 and 0.3 sum to 0.8 and become 0.625 and 0.375. A zero sum is
                // handled apart because it cannot be divided by.
                const float sum = in.weight[0] + in.weight[1];
                if (sum == 0.0f)
                {
                    // All weight on the first bone, as compressed meshes store all-zero weights.
                    out.weight[0] = 1.0f;
                    out.weight[1] = 0.0f;
                }
                else
                {
                    const float scale = 1.0f / sum;
                    out.weight[0] = in.weight[0] * scale;
                    out.weight[1] = scale * in.weight[1];
                }
                out.boneIndex[0] = in.boneIndex[0];
                out.boneIndex[1] = in.boneIndex[1];
            }
        }
        return data.skin2.data();
    case 1:
        if (data.skin1.empty())
        {
            data.skin1.resize(data.skin.size());
            // With a single bone the weight is implied, so only the index is stored.
            for (std::size_t v = 0; v < data.skin.size(); ++v)
                data.skin1[v] = data.skin[v].boneIndex[0];
        }
        return data.skin1.data();
    default:
        return nullptr;
    }
}

// Tells whether each bone index fits a skeleton of boneCount bones. The scan runs once and
// m_MaxBoneIndex keeps its outcome: -1 not scanned, -2 a negative index was found, otherwise the
// largest index. A largest index of 30 passes with 31 bones and fails with 30.
bool Mesh::VerifyBoneIndices(int boneCount)
{
    if (m_MaxBoneIndex == -2)
        return false;
    if (m_MaxBoneIndex >= 0)
        return m_MaxBoneIndex < boneCount;
    // Set before the scan so that the early return on a negative index leaves the failure
    // recorded.
    m_MaxBoneIndex = -2;
    std::int32_t largest = 0;
    for (const BoneInfluence& influence : m_SharedData->skin)
    {
        // Each index is checked, even one whose weight is zero.
        for (std::int32_t bone : influence.boneIndex)
        {
            if (bone < 0)
                return false;
            largest = std::max(largest, bone);
        }
    }
    m_MaxBoneIndex = largest;
    return largest < boneCount;
}

// Gives requester a mesh it may edit. Its own mesh comes back unchanged; a mesh with CPU data is
// copied; one that freed its data is read again from its file; otherwise an empty mesh is
// prepared. m_Owner records the requester, so the next call returns the same mesh. Null means that
// the stored data could not be found or read.
Mesh* Mesh::GetInstantiatedMesh(Mesh* mesh, Object& requester)
{
    if (mesh != nullptr && mesh->m_Owner == requester.GetInstanceID())
        return mesh;
    if (mesh != nullptr && mesh->GetVertexData().GetDataPtr() != nullptr)
    {
        Mesh* copy = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
        copy->AllocateInstanceID();
        CopySerialized(*mesh, *copy);
        // Shares the source's record, so making the copy is cheap until one of the two meshes is
        // edited.
        copy->CopyStoredFieldsFrom(*mesh);
        copy->SetName((std::string(mesh->GetName()) + " Instance").c_str());
        copy->m_Owner = requester.GetInstanceID();
        return copy;
    }
    // The vertex count outlives the freed data, which separates this case from a mesh that is
    // really empty.
    if (mesh != nullptr && mesh->GetVertexCount() > 0)
    {
        // The shared mesh gave its CPU data up after its upload (not
        // readable): the copy is read from the mesh's file. Handing the shared
        // mesh itself over would let one component's edits reach every
        // renderer that shares it.
        PersistentManager* manager = GetPersistentManagerPtr();
        FileAndPathID location;
        if (manager == nullptr || !manager->InstanceIDToFileAndPathID(mesh->GetInstanceID(), location))
        {
            ReportMeshError(*mesh, FormatString("Mesh '%s' is not readable and kept no data: no copy of it can "
                                                "be made for '%s'",
                                                mesh->GetName(), requester.GetName()));
            return nullptr;
        }
        Mesh* copy = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
        copy->AllocateInstanceID();
        if (!manager->ReadStoredDataInto(*mesh, *copy))
        {
            // The half-made copy already has an instance ID, so it is destroyed and not just
            // dropped.
            DestroyObjectNow(copy);
            return nullptr;
        }
        copy->SetName((std::string(mesh->GetName()) + " Instance").c_str());
        copy->m_Owner = requester.GetInstanceID();
        // The data just read takes the same path as a normal load: checks, device formats and
        // upload.
        copy->OnAfterLoad(kAfterLoadCreatedAtRuntime);
        return copy;
    }
    if (mesh == nullptr)
    {
        mesh = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
        mesh->AllocateInstanceID();
    }
    // A mesh passed in without vertices is not copied: it is reset in place, renamed and given to
    // the requester.
    mesh->Reset();
    mesh->SetName(requester.GetName());
    mesh->m_Owner = requester.GetInstanceID();
    mesh->OnAfterLoad(kAfterLoadCreatedAtRuntime);
    return mesh;
}

// Builds only the collision meshes that the usage flags ask for and that do not exist yet, so
// repeated calls do not build them twice.
void MeshCollisionData::CreateMissing(Mesh& mesh)
{
    const std::int32_t flags = mesh.GetMeshUsageFlags();
    if ((flags & (Mesh::kBuildTriangleCollisionMesh | Mesh::kBuildConvexCollisionMesh)) == 0)
        return;
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
    {
        ReportLogMessageOnce("Collision meshes need the physics module, which is not registered", kLogModeError,
                             mesh.GetInstanceID());
        return;
    }
    // The identity matrix leaves the collision geometry in the mesh's own space.
    Matrix4x4f identity;
    identity.SetIdentity();
    if ((flags & Mesh::kBuildTriangleCollisionMesh) != 0 && triangleMesh == nullptr)
        triangleMesh = physics->CreateCollisionMeshFromMesh(mesh, IPhysics::kTriangleCollisionMesh, identity, 0);
    if ((flags & Mesh::kBuildConvexCollisionMesh) != 0 && convexMesh == nullptr)
        convexMesh = physics->CreateCollisionMeshFromMesh(mesh, IPhysics::kConvexCollisionMesh, identity, 0);
}

void MeshCollisionData::Release()
{
    if (triangleMesh == nullptr && convexMesh == nullptr)
        return;
    IPhysics* physics = GetIPhysics();
    if (physics != nullptr && triangleMesh != nullptr)
        physics->ReleaseTriangleCollisionMesh(triangleMesh);
    if (physics != nullptr && convexMesh != nullptr)
        physics->ReleaseConvexCollisionMesh(convexMesh);
    // Cleared so that a later call, such as the destructor's after PrepareForDelete, returns at
    // the top.
    triangleMesh = nullptr;
    convexMesh = nullptr;
}

void MeshCollisionData::MarkDirty()
{
    // With no collision mesh built there is nothing out of date to mark.
    if (triangleMesh != nullptr || convexMesh != nullptr)
        dirty = 1;
}

namespace
{
Object* CreateMesh(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<Mesh>(label, mode);
}

void RegisterMeshClass()
{
    // The base class has to be registered first, since the next call names it as the parent.
    EnsureClassRegistered(NamedObject::kClassID);
    RegisterClassInfo(Mesh::kClassID, NamedObject::kClassID, "Mesh", sizeof(Mesh), &CreateMesh, false);
}

const EngineClassRegistration s_Mesh(Mesh::kClassID, &RegisterMeshClass, nullptr, nullptr, nullptr);

void InstallMeshDeviceReload(void*)
{
    RegisterGlobalCallback(GetGfxDeviceCallbacks().releaseResources, &Mesh::OnAllDeviceBuffersLost);
}

void RemoveMeshDeviceReload(void*)
{
    // Must name the same function as InstallMeshDeviceReload, or the callback would stay
    // registered.
    UnregisterGlobalCallback(GetGfxDeviceCallbacks().releaseResources,
                             &Mesh::OnAllDeviceBuffersLost);
}

const StartupShutdownRegistrar s_MeshDeviceReload(&InstallMeshDeviceReload,
                                                  &RemoveMeshDeviceReload);
} // namespace
