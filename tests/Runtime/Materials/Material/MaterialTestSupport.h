// The material tests' world: the shader tests' fixture (classes, built-in
// resources, script mapper, inert device) plus the active colour space, and
// a few hand-written shaders.
#pragma once

#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Materials/Material/Material.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"

#include <cmath>

inline std::int32_t ID(const char* name)
{
    return GetPropertyNameID(name);
}

// Answers the active colour space the test chooses while alive.
class ColorSpaceOverride
{
public:
    ColorSpaceOverride() : m_Previous(GetShaderTextureServices())
    {
        ShaderTextureServices services = m_Previous;
        services.getActiveColorSpace = &ActiveColorSpace;
        SetShaderTextureServices(services);
        s_ColorSpace = 0;
    }
    ~ColorSpaceOverride() { SetShaderTextureServices(m_Previous); }
    ColorSpaceOverride(const ColorSpaceOverride&) = delete;
    ColorSpaceOverride& operator=(const ColorSpaceOverride&) = delete;

    static void SetLinear(bool linear) { s_ColorSpace = linear ? 1 : 0; }

private:
    static int ActiveColorSpace() { return s_ColorSpace; }
    static inline int s_ColorSpace = 0;
    ShaderTextureServices m_Previous;
};

// Materials made by a test, destroyed (before anything else) after it.
template <class Base> class MaterialTestBase : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        Shader::GetErrorShader();
    }
    void TearDown() override
    {
        for (auto it = m_Materials.rbegin(); it != m_Materials.rend(); ++it)
            DestroyObjectNow(FindObjectInInstanceIDMap(*it));
        m_Materials.clear();
        Base::TearDown();
    }

    Orvix::Material* Track(Orvix::Material* material)
    {
        if (material != nullptr)
            m_Materials.push_back(material->GetInstanceID());
        return material;
    }
    Orvix::Material* MakeMaterial(Shader* shader) { return Track(Orvix::Material::CreateMaterial(shader, 0)); }
    // A material constructed as loading makes it, before any data is read.
    Orvix::Material* MakeBlankMaterial()
    {
        return Track(static_cast<Orvix::Material*>(Object::CreateByClassID(
            Orvix::Material::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault)));
    }
    static void SetLinear(bool linear) { ColorSpaceOverride::SetLinear(linear); }

    std::vector<InstanceID> m_Materials;
    ColorSpaceOverride m_ColorSpace;
};

typedef MaterialTestBase<ShaderTest> MaterialTest;

// Properties: _Color (colour), _Level (gamma float), _Plain (float), _MainTex.
inline std::string PropertiesShaderText(const char* name, const char* extra = "")
{
    return std::string("Shader \"") + name +
           "\" { Properties { _Color (\"Color\", Color) = (1,0.5,0.25,1) [Gamma] _Level (\"Level\", Float) = 0.5 "
           "_Plain (\"Plain\", Float) = 2 _MainTex (\"Tex\", 2D) = \"white\" {} } SubShader { " +
           extra + TestPass("") + " } }";
}
