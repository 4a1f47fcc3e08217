// The mesh tests' shared fixture: a recording device, no physics module,
// a mesh user that records its messages, and the collected error log.
#pragma once

#include "Runtime/Meshes/Mesh/Mesh.h"

#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "tests/Runtime/Meshes/Mesh/MeshChannelMasks.h"
#include "tests/Runtime/Meshes/Mesh/MeshTestWorld.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Records index uploads, shared-data releases and buffer deletions; hands
// out one declaration per layout asked for.
class MeshTestDevice : public RecordingGfxDevice
{
public:
    std::vector<std::vector<std::uint16_t>> indexUploads;
    std::vector<std::uint32_t> indexUploadFlags;
    int sharedDataReleases = 0;
    int vertexBufferDeletions = 0;
    int indexBufferDeletions = 0;

    void Reset()
    {
        indexUploads.clear();
        indexUploadFlags.clear();
        vertexUploads.clear();
        sharedDataReleases = vertexBufferDeletions = indexBufferDeletions = 0;
    }
    IndexBuffer* CreateIndexBuffer() override
    {
        auto* buffer = new IndexBuffer();
        LinkIndexBuffer(*buffer);
        return buffer;
    }
    void UpdateIndexBuffer(IndexBuffer*, int, int, std::size_t size, const void* data, std::uint32_t flags) override
    {
        const auto* indices = static_cast<const std::uint16_t*>(data);
        indexUploads.emplace_back(indices, indices + size / 2);
        indexUploadFlags.push_back(flags);
    }
    void DeleteIndexBuffer(IndexBuffer* buffer) override
    {
        ++indexBufferDeletions;
        UnlinkIndexBuffer(*buffer);
        delete buffer;
    }
    void DeleteVertexBuffer(VertexBuffer* buffer) override
    {
        ++vertexBufferDeletions;
        RecordingGfxDevice::DeleteVertexBuffer(buffer);
    }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override
    {
        m_Declarations.push_back(std::make_unique<VertexDeclaration>(layout));
        return m_Declarations.back().get();
    }
    // As a back end does when it goes: the next request makes new ones.
    void DropDefaultVertexBuffers() { ReleaseDefaultVertexBuffers(); }
    void ReleaseSharedMeshData(ThreadSharedObject* data) override
    {
        ++sharedDataReleases;
        GfxDevice::ReleaseSharedMeshData(data);
    }

private:
    std::vector<std::unique_ptr<VertexDeclaration>> m_Declarations;
};

// Vertex formats keep the declarations they were given for the whole run, so
// one device serves every test.
inline MeshTestDevice& Device()
{
    static MeshTestDevice* s_Device = new MeshTestDevice();
    return *s_Device;
}

// A user of a mesh as renderers are: an object whose node sits in the mesh's
// user list and whose class handles the mesh messages.
class MeshUser : public Object
{
public:
    static constexpr int kClassID = 33;
    MeshUser() : Object(kMemBaseObject), node(this) {}
    int GetClassID() const override { return kClassID; }

    ObjectUserNode node;
    std::vector<std::string> events;
};

inline void RecordMeshMessage(Object* receiver, int messageIndex, MessageData& data)
{
    auto* user = static_cast<MeshUser*>(receiver);
    std::string event = GetMessageDispatchTable()->GetMessageName(messageIndex);
    event += user->node.GetList() != nullptr ? " linked" : " unlinked";
    if (data.GetObject() != nullptr)
        event += " from " + std::to_string(data.GetObject()->GetClassID());
    user->events.push_back(event);
}

inline void RegisterMeshUser()
{
    EnsureClassRegistered(2);
    RegisterClassInfo(MeshUser::kClassID, 2, "MeshFilter", sizeof(MeshUser), nullptr, false);
}

inline void PostInitMeshUser()
{
    for (const EngineMessageInfo* message :
         {&kMessageOnDidModifyMesh, &kMessageOnDidModifyMeshBounds, &kMessageOnDidModifyMeshDelete})
        MessageDispatchTable::RegisterNativeHandler(MeshUser::kClassID, *message, &RecordMeshMessage, 0);
}

inline void RegisterMeshUserClass()
{
    RegisterEngineClass(MeshUser::kClassID, &RegisterMeshUser, &PostInitMeshUser, nullptr, nullptr);
}

inline std::vector<std::string> s_Errors;
inline void CollectLog(const char* message, std::string&, std::string&, int, std::string&, int&, int mode, std::int32_t)
{
    if (mode == kLogModeError)
        s_Errors.emplace_back(message);
}

class MeshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Device().Reset();
        s_Errors.clear();
        StartMeshTestWorld(Device(), nullptr, CollectLog, &RegisterMeshUserClass);
    }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            Delete(mesh);
        StopMeshTestWorld();
    }

    Mesh& NewMesh()
    {
        Mesh* mesh = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
        mesh->AllocateInstanceID();
        m_Meshes.push_back(mesh);
        return *mesh;
    }
    void Delete(Mesh*& mesh)
    {
        if (mesh == nullptr)
            return;
        // The object model runs PrepareForDelete first.
        DestroyObjectNow(mesh);
        mesh = nullptr;
    }

    // count vertices with positions (v, 2v, 3v) and the indices in one sub-mesh.
    Mesh& MeshWith(std::uint32_t count, const std::vector<std::uint16_t>& indices, int topology)
    {
        Mesh& mesh = NewMesh();
        mesh.ResizeVertices(count, kVertex);
        SharedMeshData& data = mesh.GetWritableMeshData();
        auto* positions = static_cast<float*>(mesh.GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3).pointer);
        for (std::uint32_t v = 0; v < count; ++v)
        {
            positions[v * 3 + 0] = float(v);
            positions[v * 3 + 1] = float(2 * v);
            positions[v * 3 + 2] = float(3 * v);
        }
        data.indexBuffer.resize(indices.size() * 2);
        std::memcpy(data.indexBuffer.data(), indices.data(), indices.size() * 2);
        data.subMeshes[0].topology = topology;
        data.subMeshes[0].indexCount = static_cast<std::uint32_t>(indices.size());
        mesh.SetChannelsDirty(kVertex, true);
        return mesh;
    }

    std::vector<Mesh*> m_Meshes;
};
