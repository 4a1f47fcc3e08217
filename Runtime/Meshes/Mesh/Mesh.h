// Mesh (class 43): the geometry asset. Its CPU data lives in a SharedMeshData
// that the render thread may hold while the main thread edits a private copy;
// the Mesh itself (flags, bounds, device buffers, user lists) belongs to the
// main thread. Uploads are lazy: edits mark the data dirty and the next draw
// request or the end of loading uploads once.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/ObjectUserList.h"
#include "Runtime/Meshes/Mesh/MeshBlendShapes.h"
#include "Runtime/Meshes/Mesh/SharedMeshData.h"
#include "Runtime/Meshes/VertexData/VertexData.h"

#include <cstdint>
#include <string_view>

class IndexBuffer;
class Mesh;
class VertexBuffer;
class VertexFormat;
struct ColorRGBA32;
struct ColorRGBAf;
class ConvertingReader;
struct EngineMessageInfo;
struct Vector4f;

// The immediate draws of a mesh (renderers' intermediate records) hear of its
// bounds changes and its deletion through this link.
class MeshIntermediateUser
{
public:
    virtual void NotifyBoundsChanged() = 0;
    virtual void NotifyDeleted() = 0;

protected:
    virtual ~MeshIntermediateUser() = default;

private:
    friend class Mesh;
    MeshIntermediateUser* m_Previous = nullptr;
    MeshIntermediateUser* m_Next = nullptr;
};

// Collision meshes the physics module cooked from this mesh.
struct MeshCollisionData
{
    void* convexMesh = nullptr;
    void* triangleMesh = nullptr;
    std::uint8_t dirty = 0;

    // Cooks the kinds m_MeshUsageFlags asks for that are missing.
    void CreateMissing(Mesh& mesh);
    void Release();
    void MarkDirty();
};

// A snapshot of a mesh's vertex layout and block, taken without a reference.
struct VertexDataInfo
{
    ChannelInfo channels[kShaderChannelCount];
    StreamInfo streams[kMaxVertexStreams];
    std::uint8_t* data = nullptr;
    std::uint32_t dataSize = 0;
    std::uint32_t vertexCount = 0;
};

// What one sub-mesh draw covers.
struct SubMeshDrawRange
{
    std::int32_t topology = 0;
    std::uint32_t firstByte = 0;
    std::uint32_t indexCount = 0;
    std::uint32_t firstVertex = 0;
    std::uint32_t vertexCount = 0;
};

class Mesh : public NamedObject
{
public:
    static constexpr int kClassID = 43;

    // State flag bits.
    enum : std::uint8_t
    {
        kVertexDataDirty = 1 << 0,
        kIndexDataDirty = 1 << 1,
        kDynamic = 1 << 2,
        kUpdateHint = 1 << 3,
        kColorsInDeviceOrder = 1 << 4,
    };
    // m_MeshUsageFlags bits.
    enum : std::int32_t
    {
        kBuildConvexCollisionMesh = 2,
        kBuildTriangleCollisionMesh = 4,
    };

    Mesh(MemoryLabel label, ObjectCreationMode mode);
    ~Mesh() override;

    void PrepareForDelete() override;
    void OnAfterLoad(int mode) override;
    void OnAfterLoadThreaded() override;
    bool IsReachabilityLeaf() const override { return true; }
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Shared data. Every change of vertices, indices, sub-meshes or bones
    // goes through GetWritableMeshData, which makes the record private first.
    void UnshareMeshData();
    // One more reference for the caller, who gives it back with Release(kMemVertexData).
    SharedMeshData* AcquireSharedMeshData();
    const SharedMeshData& GetMeshData() const { return *m_SharedData; }
    SharedMeshData& GetWritableMeshData();
    const VertexData& GetVertexData() const { return m_SharedData->vertexData; }
    void GetVertexDataInfo(VertexDataInfo& out) const;

    // Vertex layout.
    void ResizeVertices(std::uint32_t vertexCount, std::uint32_t wantedChannels, std::uint32_t forcedChannels,
                        const VertexChannelFormats& formats, const VertexStreamMasks& streamMasks);
    void ResizeVertices(std::uint32_t vertexCount, std::uint32_t wantedChannels);
    void ResizeVertices(std::uint32_t vertexCount, std::uint32_t wantedChannels, std::uint32_t forcedChannels,
                        const VertexChannelFormats& formats);
    VertexStreamMasks GetStreamsLayout() const;
    void SetChannelFormat(int channel, int format, int dimension);
    void RemoveChannel(int channel);
    VertexChannelPointer GetChannelPointer(int channel, int format, int minimumDimension) const;
    VertexChannelPointer GetChannelEndPointer(int channel, int format, int minimumDimension) const;
    void ConvertColorsToDeviceOrder(bool convert);
    void ConvertColorsToStoredOrder(bool convert);
    void FormatVerticesForDevice();
    std::uint32_t GetAvailableChannels() const { return GetVertexData().GetChannelMask(); }
    std::uint32_t GetVertexCount() const { return GetVertexData().GetVertexCount(); }

    // Change tracking.
    void SetChannelsDirty(std::uint32_t changedChannels, bool indicesChanged);
    void ClearDerivedCaches();
    void NotifyUsers(const EngineMessageInfo& message);
    void MarkDynamic() { m_StateFlags |= kDynamic; }
    // Sends "OnDidModifyMeshBounds" and tells the immediate draws.
    void NotifyBoundsChanged();

    // Bounds and sub-meshes.
    void RecalculateBounds();
    void RecalculateSubMeshBounds(std::uint32_t subMesh);
    void RecalculateSubMeshVertexRange(std::uint32_t subMesh);
    std::uint32_t GetSubMeshCount() const { return static_cast<std::uint32_t>(m_SharedData->subMeshes.size()); }
    const SubMesh& GetSubMesh(std::uint32_t subMesh) const { return m_SharedData->subMeshes[subMesh]; }
    const std::uint16_t* GetSubMeshIndexData(std::uint32_t subMesh) const;
    SubMeshDrawRange GetSubMeshDrawRange(std::uint32_t subMesh, bool stripFlag) const;
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    void SetLocalAABB(const AABB& bounds) { m_LocalAABB = bounds; }

    // Device side.
    void UploadMeshData();
    bool GetMeshBuffers(MeshBuffers& buffers, std::uint32_t wantedChannels, Mesh* additionalStreams,
                        bool appendOnly);
    void ReleaseDeviceBuffers();
    void ReleaseSkinBuffers();
    // The device's context was recreated and took the buffers' contents with
    // it: what the mesh still holds on the CPU is uploaded again on its next
    // draw; what it dropped after loading is reported.
    void OnDeviceBuffersLost();
    // The same for every live mesh; the device runs it when its resources
    // go (a recreated context, engine clean-up), after it forgot its
    // buffers' names.
    static void OnAllDeviceBuffersLost();
    // Moves on whenever the device buffers or vertex format a draw record
    // points at may have changed (every upload and release). 0 before the
    // first upload; later values are unique across meshes, so a record kept
    // with (mesh, version) never matches a later mesh at the same address.
    std::uint64_t GetDeviceBuffersVersion() const { return m_DeviceBuffersVersion; }
    IndexBuffer* GetIndexBuffer() const { return m_IndexBuffer; }
    VertexBuffer* GetVertexBuffer(int stream) const { return m_VertexStreams[stream].buffer; }
    VertexFormat* GetVertexFormat() const { return m_VertexFormat; }

    // Bone influences in the 4-, 2- or 1-bone form (BoneInfluence,
    // BoneInfluence2, int32 per vertex); null for other counts or no skin.
    const void* GetBoneInfluences(int bonesPerVertex);
    VertexBuffer* GetSkinBuffer(int bonesPerVertex);
    bool VerifyBoneIndices(int boneCount);

    // The requester's private copy of mesh (made on first request; a mesh
    // that kept no CPU data is copied from its file). Without a mesh, or for
    // an empty one, the requester gets a new or the empty mesh as its own.
    // Null, after a report, when a mesh without CPU data has no file to copy.
    static Mesh* GetInstantiatedMesh(Mesh* mesh, Object& requester);

    ObjectUserList& GetUsers() { return m_Users; }
    void AddIntermediateUser(MeshIntermediateUser& user);
    void RemoveIntermediateUser(MeshIntermediateUser& user);

    std::uint8_t GetStateFlags() const { return m_StateFlags; }
    void SetUpdateHint() { m_StateFlags |= kUpdateHint; }
    bool GetIsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    std::int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(std::int32_t flags) { m_MeshUsageFlags = flags; }
    const MeshCollisionData& GetCollisionData() const { return m_CollisionData; }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    BlendShapeData& GetWritableBlendShapeData() { return m_Shapes; }
    // The index of the blend-shape channel of that name, or -1.
    int GetBlendShapeChannelIndex(std::string_view name) const;
    const dynamic_array<std::uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    void SetBoneNameHashes(const std::uint32_t* hashes, std::size_t count) { m_BoneNameHashes.assign(hashes, hashes + count); }
    std::uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(std::uint32_t hash) { m_RootBoneNameHash = hash; }
    std::uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(std::uint8_t level) { m_MeshCompression = level; }
    // Exchanges the two bytes of every 16-bit index (byte-swapped reads).
    void SwapIndexBytes();
    std::uint32_t GetMeshIndex() const { return m_MeshIndex; }
    InstanceID GetOwner() const { return m_Owner; }

    // Checks what loaded data claims against what it holds: sub-mesh ranges
    // against the index buffer, indices against the vertex count. A mesh that
    // fails is reported and emptied; false then.
    bool ValidateLoadedData();

    // Editing and reading one array at a time (MeshAccess.cpp). Setters of
    // count elements refuse a count other than the vertex count; a null array
    // or count 0 removes the channel. Errors are reported and change nothing.
    void SetVertices(const Vector3f* positions, std::uint32_t count);
    void SetNormals(const Vector3f* normals, std::uint32_t count);
    void SetTangents(const Vector4f* tangents, std::uint32_t count);
    // set 0 to 3, components 1 to 4; anything else is ignored.
    void SetUV(int set, const float* values, int components, std::uint32_t count);
    void SetColors(const ColorRGBAf* colors, std::uint32_t count);
    void SetColors32(const ColorRGBA32* colors, std::uint32_t count);
    // out holds vertex-count elements; an absent channel leaves it untouched.
    void GetVertices(Vector3f* out) const;
    void GetUV(int set, float* out, int components) const;
    void GetColors(ColorRGBAf* out) const;
    void GetColors32(ColorRGBA32* out) const;

    // SetIndices option bits.
    enum : int
    {
        kIndicesUInt16 = 1,
        kIndicesMarkCollisionDirty = 4,
    };
    // indices are uint16 with kIndicesUInt16, else int32.
    bool SetIndices(const void* indices, std::uint32_t count, std::uint32_t subMesh, int topology, int options);
    bool SetTriangles(const std::int32_t* triangles, std::uint32_t count, std::uint32_t subMesh, int topology);
    // Triangle lists of every sub-mesh in order, or of one; strips and quads
    // are converted, lines and points are reported and skipped.
    void GetTriangles(dynamic_array<std::int32_t>& out) const;
    void GetTriangles(dynamic_array<std::int32_t>& out, std::uint32_t subMesh) const;
    // The raw indices of one sub-mesh, whatever its topology.
    void GetIndices(dynamic_array<std::int32_t>& out, std::uint32_t subMesh) const;
    void SetSubMeshCount(std::uint32_t count, bool recalculateBounds);
    void Clear(bool keepVertexLayout);
    // RecalculateBounds, then "OnDidModifyMeshBounds" to users and immediate draws.
    void RecalculateBoundsAndNotify();
    // destination = source with positions, normals and tangents transformed.
    static void CopyTransformed(Mesh& destination, const Mesh& source, const Matrix4x4f& matrix);

private:
    void ReleaseSharedData();
    // The in-memory side of a serialized copy: the stored fields of source.
    void CopyStoredFieldsFrom(Mesh& source);
    void MakeEmpty();
    void SetFixedChannel(int channel, int format, int dimension, const void* values, std::uint32_t count,
                         const char* name);
    void AppendTriangles(dynamic_array<std::int32_t>& out, std::uint32_t subMesh) const;
    // The version-5 layout: separate arrays in place of the vertex data record.
    void ReadSeparateVertexArrays(ConvertingReader& transfer);

    void NextDeviceBuffersVersion();

    IndexBuffer* m_IndexBuffer = nullptr;
    VertexStreamSource m_VertexStreams[kMaxVertexStreams];
    std::uint64_t m_DeviceBuffersVersion = 0;
    SharedMeshData* m_SharedData = nullptr;
    VertexFormat* m_VertexFormat = nullptr;
    std::uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    std::uint8_t m_StateFlags = kVertexDataDirty | kIndexDataDirty;
    AABB m_LocalAABB;
    dynamic_array<std::uint32_t> m_BoneNameHashes;
    BlendShapeData m_Shapes;
    // Data derived from positions and indices by other subsystems; emptied
    // whenever they change.
    dynamic_array<std::uint8_t> m_DerivedCache;
    std::uint32_t m_RootBoneNameHash = 0;
    // -1 not computed, -2 a negative bone index, else the largest index.
    std::int32_t m_MaxBoneIndex = -1;
    VertexBuffer* m_SkinBuffers[3] = {nullptr, nullptr, nullptr};
    MeshCollisionData m_CollisionData;
    std::int32_t m_MeshUsageFlags = 0;
    std::uint32_t m_MeshIndex = 0;
    ObjectUserList m_Users;
    MeshIntermediateUser* m_IntermediateUsers = nullptr;
    InstanceID m_Owner = kInstanceIDNone;
};
