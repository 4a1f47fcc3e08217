// The world the shader asset tests run in: engine classes, a persistent
// manager behind the built-in resources (so the error shader can be made), a
// script mapper in its manager slot, an inert device, and the console lines
// captured. Shaders made by a test are destroyed after it.
#pragma once

#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Glintform/GlintformRecords.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "tests/Runtime/GfxDevice/GLES/TextureTestSupport.h"
#include "tests/Runtime/Services/Time/ManagerTestSupport.h"
#include "tests/Support/CountingGfxDevice.h"

#include <string>
#include <vector>

class ShaderTestDevice : public CountingDevice
{
public:
    void SetRendererType(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
};

// A pass whose one program is the given variant texts; the GLSL tags keep
// the null device from making GPU programs.
inline std::string TestPass(const std::string& head, const std::string& programs = "")
{
    const std::string program = programs.empty() ? "SubProgram \"gles \" { \"!!GLES\nvoid main() {}\" }" : programs;
    return "Pass { " + head + " Program \"vp\" { " + program + " } Program \"fp\" { " + program + " } }";
}

// The services loaded shaders need: files, asynchronous reads, a persistent
// manager behind the built-in resources, and a script mapper in its manager
// slot (returned).
inline ScriptMapper* CreateShaderServicesForTest()
{
    CreateFileSystem();
    AsyncReadManagerCreate();
    CreatePersistentManager();
    CreateBuiltinResources();
    InitializeBuiltinResources();
    auto* mapper = static_cast<ScriptMapper*>(
        Object::CreateByClassID(ScriptMapper::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    SetGlobalManager(kManagerScriptMapper, mapper);
    return mapper;
}

// Their end: the mapper and the manager slots, the built-in resources with the
// shader system, then the persistent manager and the files.
inline void DestroyShaderServicesForTest(ScriptMapper* mapper)
{
    DestroyObjectNow(mapper);
    ClearGlobalManagerPointers();
    GetBuiltinResources().UnloadAllResources();
    Shader::CleanupShaderSystem();
    DestroyBuiltinResources();
    DestroyPersistentManager();
    DestroyFileSystem();
}

class ShaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngineClassesOnce();
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        ClearGlobalManagerPointers();
        m_Mapper = CreateShaderServicesForTest();
    }
    void TearDown() override
    {
        for (auto it = m_Shaders.rbegin(); it != m_Shaders.rend(); ++it)
            DestroyObjectNow(FindObjectInInstanceIDMap(*it));
        DestroyShaderServicesForTest(m_Mapper);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        ResetDeviceCaps();
    }

    // A shader made at run time with the text parsed.
    Shader* MakeShader(const std::string& text)
    {
        Shader* shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        m_Shaders.push_back(shader->GetInstanceID());
        shader->SetScriptText(text, 0);
        return shader;
    }
    // The same, mapped under its parsed name.
    Shader* MakeMappedShader(const std::string& text)
    {
        Shader* shader = MakeShader(text);
        m_Mapper->AddShader(shader, shader->GetParsedName());
        return shader;
    }
    std::string Console() const { return m_Console.Text(); }

    ShaderTestDevice m_Device;
    ScriptMapper* m_Mapper = nullptr;
    std::vector<InstanceID> m_Shaders;
    mutable ConsoleCapture m_Console;
};
