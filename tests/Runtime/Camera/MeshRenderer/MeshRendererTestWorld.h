// The mesh-component tests' world: a fresh object model with the engine's
// classes as start-up makes them, a recording device for mesh uploads and
// draws, and helpers that build GameObjects and small meshes.
#pragma once

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Camera/MeshRenderer/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/DynamicVBO/GenericDynamicVBO.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

// Memory-backed buffers and the generic dynamic VBO; keeps every draw with
// its stream buffers and ranges, and counts applied property blocks.
class MeshRendererTestDevice : public MemoryBufferGfxDevice
{
public:
    struct Draw
    {
        std::vector<VertexBuffer*> streams;
        std::vector<DrawBuffersRange> ranges;
    };
    std::vector<Draw> draws;
    int propertyBlocksApplied = 0;

    void Reset()
    {
        draws.clear();
        propertyBlocksApplied = 0;
    }
    DynamicVBO* CreateDynamicVBO() override { return new GenericDynamicVBO(*this, 1, 0, 0); }
    void ApplyShaderPropertyBlock(const ShaderPropertyBlock&) override { ++propertyBlocksApplied; }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override
    {
        m_Declarations.push_back(std::make_unique<VertexDeclaration>(layout));
        return m_Declarations.back().get();
    }
    void DrawBuffers(IndexBuffer*, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration*, const ChannelAssigns&) override
    {
        Draw draw{{}, std::vector<DrawBuffersRange>(ranges, ranges + rangeCount)};
        for (int i = 0; i < streamCount; ++i)
            draw.streams.push_back(streams[i].buffer);
        draws.push_back(draw);
    }

private:
    std::vector<std::unique_ptr<VertexDeclaration>> m_Declarations;
};

// Vertex formats keep their declarations for the whole run: one device.
inline MeshRendererTestDevice& TestDevice()
{
    static MeshRendererTestDevice* s_Device = new MeshRendererTestDevice();
    return *s_Device;
}

class MeshRendererWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineObjectsForTest();
        SetGfxDevice(&TestDevice());
        SetRealGfxDevice(&TestDevice());
        ResetDeviceCaps();
        InitializeAllClassesGraphics();
        s_Messages.clear();
        SetLogMessageHook(&CollectLog);
        SetConsolePrintHook(&SilenceConsole);
        RefreshDirtyRenderers();
        TestDevice().Reset();
    }

    void TearDown() override
    {
        SetLogMessageHook(nullptr);
        SetConsolePrintHook(nullptr);
        StopEngineObjectsForTest();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        ResetDeviceCaps();
    }

    // An active GameObject with a Transform and the named components.
    Orvix::GameObject& MakeGameObject(const char* name, std::initializer_list<const char*> components)
    {
        return *CreateGameObjectWithComponents(name, components);
    }
    template <class T> static T& ComponentOf(Orvix::GameObject& gameObject)
    {
        return *static_cast<T*>(gameObject.QueryComponentExactClassID(T::kClassID));
    }
    // A mesh of one triangle per box: the triangle spans the box's minimum
    // corner to its maximum, so each sub-mesh's bounds are exactly its box.
    static Mesh& MakeMesh(std::initializer_list<AABB> subMeshBoxes)
    {
        Mesh& mesh = *static_cast<Mesh*>(
            Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        mesh.Reset();
        std::vector<Vector3f> positions;
        for (const AABB& box : subMeshBoxes)
        {
            const Vector3f min = box.GetMin();
            const Vector3f max = box.GetMax();
            positions.push_back(min);
            positions.push_back(Vector3f(max.x, min.y, min.z));
            positions.push_back(max);
        }
        mesh.SetVertices(positions.data(), static_cast<std::uint32_t>(positions.size()));
        mesh.SetSubMeshCount(static_cast<std::uint32_t>(subMeshBoxes.size()), false);
        for (std::uint32_t i = 0; i < subMeshBoxes.size(); ++i)
        {
            const std::int32_t triangle[3] = {static_cast<std::int32_t>(3 * i), static_cast<std::int32_t>(3 * i + 1),
                                              static_cast<std::int32_t>(3 * i + 2)};
            mesh.SetTriangles(triangle, 3, i, kPrimitiveTriangles);
        }
        mesh.RecalculateBounds();
        mesh.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        return mesh;
    }

    struct Message
    {
        std::string text;
        int mode;
    };
    static inline std::vector<Message> s_Messages;

private:
    static void CollectLog(const char* message, std::string&, std::string&, int, std::string&, int&, int mode,
                           std::int32_t)
    {
        s_Messages.push_back({message, mode});
    }
    static bool SilenceConsole(int, const char*, va_list) { return false; }
};
