// Shared by the depth-based effect tests: reading the values an effect sent
// to its material, setting the camera's built-in values as a frame would,
// and the small vector arithmetic their references need.
#pragma once

#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Scripts/OrvixEngine/Material.h"

#include <gtest/gtest.h>

#include <cmath>

namespace DepthEffectTests
{
inline Vector4f VectorSent(OrvixEngine::Material* material, const char* name)
{
    const ColorRGBAf value =
        static_cast<Orvix::Material*>(ScriptNullCheck(material)->GetCachedPtr())
            ->GetColor(GetPropertyNameID(name));
    return Vector4f(value.r, value.g, value.b, value.a);
}

inline float FloatSent(OrvixEngine::Material* material, const char* name)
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
