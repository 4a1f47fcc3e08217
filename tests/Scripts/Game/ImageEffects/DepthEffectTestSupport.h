// Shared by the depth-based effect tests: reading the values an effect sent
// to its material, setting the camera's built-in values as a frame would,
// synthetic depth images, shaders built from a test's own text, and the
// small vector arithmetic their references need.
#pragma once

#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"
#include "tests/Scripts/Game/ImageEffects/Support/ReferenceImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace DepthEffectTests
{
inline Vector4f MaterialVector(OrvixEngine::Material* material, const char* name)
{
    const ColorRGBAf value =
        static_cast<Orvix::Material*>(ScriptNullCheck(material)->GetCachedPtr())
            ->GetColor(GetPropertyNameID(name));
    return Vector4f(value.r, value.g, value.b, value.a);
}

inline float MaterialFloat(OrvixEngine::Material* material, const char* name)
{
    return static_cast<Orvix::Material*>(ScriptNullCheck(material)->GetCachedPtr())
        ->GetFloat(GetPropertyNameID(name));
}

// A built-in value the camera sets for its frame; tests set it themselves.
inline void SetBuiltinVector(const char* name, const Vector4f& value)
{
    Glintform::FastPropertyName id{GetPropertyNameID(name)};
    ASSERT_TRUE(id.IsBuiltinVector()) << name;
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(id.BuiltinIndex(), value);
}

// The 8-bit depth image whose texel (x, y) holds the depth buffer value of
// the 0..1 linear depth linear01(x, y) for a camera of those planes.
inline EffectTests::ReferenceImage LinearDepthImage(int width, int height, float nearPlane,
                                                    float farPlane,
                                                    const std::function<float(int, int)>& linear01)
{
    float zb[4];
    EffectTests::ZBufferParamsFor(nearPlane, farPlane, zb);
    EffectTests::ReferenceImage depth(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float z = (1.0f / linear01(x, y) - zb[1]) / zb[0];
            depth.At(x, y) = EffectTests::Rgba{z, z, z, 1.0f};
        }
    return depth.Quantized8();
}

// A shader of the test's own source text, built as the data builder builds
// the game's; null with a failure when it does not build.
inline ::Shader* BuiltShader(const std::string& text, const char* fileName)
{
    ShaderBuildResult built;
    std::string error;
    if (!BuildShaderText(text, fileName, "", built, error))
    {
        ADD_FAILURE() << error;
        return nullptr;
    }
    auto* shader = static_cast<::Shader*>(Object::CreateByClassID(
        ::Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
    shader->SetScriptText(built.glintform, 0);
    return shader;
}

struct Vec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
inline Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(float k, Vec3 a)
{
    return {k * a.x, k * a.y, k * a.z};
}
inline float Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float Length(Vec3 a)
{
    return std::sqrt(Dot(a, a));
}
inline Vec3 Cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 Normalised(Vec3 a)
{
    return (1.0f / Length(a)) * a;
}
} // namespace DepthEffectTests
