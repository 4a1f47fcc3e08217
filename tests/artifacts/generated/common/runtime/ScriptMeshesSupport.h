// Shared by the mesh, renderer and static batching tests of script code: a
// memory-backed device for mesh uploads, script arrays made from values, the
// native object behind a wrapper, and a readable quad.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "tests/Support/MemoryBufferGfxDevice.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <initializer_list>
#include <string>

namespace ScriptMeshTesting
{
using OrvixEngine::Color;
using OrvixEngine::Color32;
using OrvixEngine::GameObject;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using OrvixEngine::Vector4;
template <class T> using ScriptList = System::Collections::Generic::List<T>;

template <class T> ScriptArray<T>* ArrayOf(std::initializer_list<T> values)
{
    auto* array = ScriptArrayNew<T>(static_cast<std::int32_t>(values.size()));
    std::int32_t i = 0;
    for (const T& value : values)
        array->AtUnchecked(i++) = value;
    return array;
}

template <class T> ScriptArray<T>* Filled(std::int32_t count, T value)
{
    auto* array = ScriptArrayNew<T>(count);
    for (std::int32_t i = 0; i < count; ++i)
        array->AtUnchecked(i) = value;
    return array;
}

inline std::string MeshText(System::String* text)
{
    return ScriptStringToUTF8(text);
}

template <class Native, class W> Native* NativeOf(W* wrapper)
{
    return dynamic_cast<Native*>(static_cast<Object*>(wrapper->m_CachedPtr));
}

// Mesh uploads land in memory; one device for the whole run.
inline MemoryBufferGfxDevice& MeshTestDevice()
{
    static MemoryBufferGfxDevice* s_Device = new MemoryBufferGfxDevice();
    return *s_Device;
}

class ScriptMeshWorld : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&MeshTestDevice());
        SetRealGfxDevice(&MeshTestDevice());
        ResetDeviceCaps();
    }
    void TearDown() override
    {
        ScriptWorldTest::TearDown();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        ResetDeviceCaps();
    }

    // A readable quad: four vertices, two triangles, one sub-mesh.
    OrvixEngine::Mesh* MakeQuad(const char* name = "quad")
    {
        auto* mesh = Keep(ScriptNew<OrvixEngine::Mesh>());
        mesh->set_name(Str(name));
        mesh->set_vertices(ArrayOf<Vector3>({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
        mesh->set_triangles(ArrayOf<std::int32_t>({0, 1, 2, 0, 2, 3}));
        return mesh;
    }

    Orvix::Material* MakeMaterial()
    {
        Orvix::Material* material = Orvix::Material::CreateMaterial(nullptr, 0);
        m_Made.push_back(material->GetInstanceID());
        return material;
    }
    OrvixEngine::Material* MaterialWrapper(Orvix::Material* material)
    {
        return WrapperOf<OrvixEngine::Material>(material);
    }
};
} // namespace ScriptMeshTesting
