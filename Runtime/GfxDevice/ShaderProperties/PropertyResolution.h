// Where pass state and program parameters read a property: the material's
// sheet, then the global sheet, then the device's built-in values. Each
// answer comes with its packed source (source in the high 32 bits; the value
// offset or built-in index in the low 32 bits).
#pragma once

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"

#include <cstdint>

class GlobalShaderState;
namespace Glintform
{
class PropertySheet;
class TexEnv;
}

enum PropertySourceKind
{
    kPropertySourceMaterial = 0,
    kPropertySourceGlobal = 1,
    kPropertySourceBuiltin = 2,
    kPropertySourceNoName = 3,
    kPropertySourceDefault = 4,
};

typedef std::uint64_t PropertySource;

inline PropertySource MakePropertySource(int kind, std::int32_t location)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(kind)) << 32) | static_cast<std::uint32_t>(location);
}
inline int GetPropertySourceKind(PropertySource source) { return static_cast<int>(source >> 32); }
inline std::int32_t GetPropertySourceLocation(PropertySource source)
{
    return static_cast<std::int32_t>(source & 0xFFFFFFFFu);
}

// Absent values read 0, the zero vector, the identity matrix or handle 0. A
// null material sheet is skipped. A compute buffer handle of 0 counts as absent.
float ResolveFloatProperty(const Glintform::PropertySheet* material, const GlobalShaderState& global,
                           Glintform::FastPropertyName name, PropertySource* source);
Vector4f ResolveVectorProperty(const Glintform::PropertySheet* material, const GlobalShaderState& global,
                               Glintform::FastPropertyName name, PropertySource* source);
Matrix4x4f ResolveMatrixProperty(const Glintform::PropertySheet* material, const GlobalShaderState& global,
                                 Glintform::FastPropertyName name, PropertySource* source);
std::int32_t ResolveComputeBufferProperty(const Glintform::PropertySheet* material, const GlobalShaderState& global,
                                          Glintform::FastPropertyName name, PropertySource* source);

// The texture environment behind a texture property for an expected
// dimension (5: any): a built-in record, the material's entry (or, when that
// does not fit, its built-in default texture), the global sheet's entry, or
// the dimension's fall-back record. Never null. An environment fits when a
// texture is assigned and its dimension matches.
Glintform::TexEnv* ResolveTextureProperty(const Glintform::PropertySheet* material, const GlobalShaderState& global,
                                          Glintform::FastPropertyName name, int expectedDimension,
                                          PropertySource* source);
