// The render settings tests' world: the shader tests' fixture (classes,
// persistent manager, built-in resources, inert device) plus the global
// shader state, the built-in shader names and a chosen colour space.
#pragma once

#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderKeywords/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "tests/Runtime/Materials/Material/MaterialTestSupport.h"

#include <memory>

class RenderSettingsTest : public ShaderTest
{
protected:
    void SetUp() override
    {
        ShaderTest::SetUp();
        if (!PropertyNameRegistry::Exists())
            PropertyNameRegistry::Create();
        InitBuiltinShaderParamNames();
        ShaderKeywordMap::Initialize();
        GlobalShaderState::Create();
        GetGlobalShaderState().m_Keywords.Reset();
        m_ColorSpace = std::make_unique<ColorSpaceOverride>();
    }
    void TearDown() override
    {
        m_ColorSpace.reset();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectNow(FindObjectInInstanceIDMap(*it));
        m_Objects.clear();
        ShaderTest::TearDown();
    }

    // Made through the class factory, neither reset nor loaded.
    RenderSettings& MakeSettings()
    {
        auto* settings = static_cast<RenderSettings*>(Object::CreateByClassID(
            RenderSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        m_Objects.push_back(settings->GetInstanceID());
        return *settings;
    }
    void Track(const Object* object)
    {
        if (object != nullptr)
            m_Objects.push_back(object->GetInstanceID());
    }
    Vector4f BuiltinVector(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(IsBuiltinVector(name, &index)) << name;
        return index >= 0 ? m_Device.GetBuiltinParamValues().GetVectorParam(index) : Vector4f();
    }
    static bool KeywordOn(int index) { return GetGlobalShaderState().m_Keywords.IsEnabled(index); }

    std::unique_ptr<ColorSpaceOverride> m_ColorSpace;
    std::vector<InstanceID> m_Objects;
};
