// A render-state value as shaders write it: a literal (id -1) or a reference
// to a float shader property. The parser's records and the runtime pass state
// both hold it.
#pragma once

#include <cstdint>

class GlobalShaderState;
namespace Glintform
{
class PropertySheet;
}

struct ShaderPropertyValue
{
    float value = 0.0f;
    std::int32_t id = -1;

    static ShaderPropertyValue Literal(float v) { return {v, -1}; }
    static ShaderPropertyValue Property(std::int32_t propertyID) { return {0.0f, propertyID}; }
    // The literal, or the property from the material, else the global sheet.
    float Read(const Glintform::PropertySheet* material, const GlobalShaderState& global) const;
    bool operator==(const ShaderPropertyValue& other) const { return value == other.value && id == other.id; }
};
