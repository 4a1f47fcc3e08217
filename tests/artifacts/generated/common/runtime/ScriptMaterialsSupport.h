// The shader, material, sprite and harmonics tests of script code: one
// process-wide engine with the script runtime, the engine classes, the real
// binding bodies, a MonoManager listing the engine assembly and the global
// shader state; per test, the shader services over an inert device (or
// Mesa where pixels matter) and the objects the test made, destroyed after it.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/MonoManager.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ScriptMaterialTesting
{
// "Full.ClassName: message" of what the call raises, "" when it returns.
template <class F> std::string RaisedBy(F&& call)
{
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        return wrapper.what();
    }
    return "";
}

inline System::String* Text(const char* text)
{
    return ScriptStringNew(text);
}

template <class W> W* Wrap(Object* native)
{
    return reinterpret_cast<W*>(GetOrCreateManagedWrapper(native));
}

template <class Native, class W> Native* NativeOf(W* wrapper)
{
    return dynamic_cast<Native*>(static_cast<Object*>(wrapper->m_CachedPtr));
}

// Shader services over the inert device; the MonoManager keeps its slot
// through the services' own set-up and tear-down of the manager slots.
class ScriptShaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        MonoManager* mono = GetMonoManagerPtr();
        m_Mapper = CreateShaderServicesForTest();
        SetGlobalManager(kManagerMonoManager, mono);
    }
    void TearDown() override
    {
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
        {
            if (Object* object = FindObjectInInstanceIDMap(*it))
                DestroyObjectNow(object);
        }
        m_Made.clear();
        MonoManager* mono = GetMonoManagerPtr();
        DestroyShaderServicesForTest(m_Mapper);
        SetGlobalManager(kManagerMonoManager, mono);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        ResetDeviceCaps();
    }

    // Destroyed after the test (in reverse order of keeping).
    template <class T> T* Keep(T* object)
    {
        if (object != nullptr)
            m_Made.push_back(object->GetInstanceID());
        return object;
    }
    // A shader parsed from text and mapped under its name.
    Shader* MakeShader(const std::string& text)
    {
        Shader* shader = Keep(static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault)));
        shader->SetScriptText(text, 0);
        m_Mapper->AddShader(shader, shader->GetParsedName());
        return shader;
    }

    ShaderTestDevice m_Device;
    ScriptMapper* m_Mapper = nullptr;
    std::vector<InstanceID> m_Made;
};
} // namespace ScriptMaterialTesting
