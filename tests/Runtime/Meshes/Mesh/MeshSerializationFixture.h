// A fixture for tests that make meshes: the object model with the engine's
// classes, a recording device and the
// error messages logged during the test.
#pragma once

#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "tests/Runtime/Meshes/Mesh/MeshTestWorld.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class MeshObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Errors().clear();
        StartMeshTestWorld(Device(), nullptr, CollectLog);
    }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DestroyObjectNow(mesh);
        StopMeshTestWorld();
    }

    Mesh& NewMesh()
    {
        Mesh* mesh = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
        mesh->AllocateInstanceID();
        m_Meshes.push_back(mesh);
        return *mesh;
    }

    static std::vector<std::string>& Errors()
    {
        static std::vector<std::string> s_Errors;
        return s_Errors;
    }

    // Set before SetUp runs (in the derived fixture's constructor).
    std::vector<Mesh*> m_Meshes;

private:
    static RecordingGfxDevice& Device()
    {
        static RecordingGfxDevice* s_Device = new RecordingGfxDevice();
        return *s_Device;
    }
    static void CollectLog(const char* message, std::string&, std::string&, int, std::string&, int&, int mode,
                           std::int32_t)
    {
        if (mode == kLogModeError)
            Errors().emplace_back(message);
    }
};
