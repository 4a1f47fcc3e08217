// The binding state of one texture property: which texture is assigned, which
// one is actually bound (the default while none is assigned), its tiling and
// offset, and where its "_ST" companion lives in the owner sheet. Owned by
// the sheet whose texture entry points to it. One thread at a time.
#pragma once

#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"

#include <cstdint>

class Texture;

namespace Glintform
{
class PropertySheet;

enum TextureDimension
{
    kTexDimNone = 0,
    kTexDim1D = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDimAny = 5,
};
// "NONE", "1D", "2D", "3D", "cubemap", "any"; "unknown" outside that range.
const char* GetTextureDimensionName(int dimension);

struct TexEnvBinding
{
    int textureUnit;
    int samplerUnit;
    std::int32_t textureID;
};

// "_TexelSize" of a texture: (1 / width, 1 / height as stored, GL width, GL height).
Vector4f TextureTexelSizeValue(const Texture& texture);
// "_HDR" of a texture: its decode values, linear only in a linear colour space.
Vector4f TextureDecodeValue(const Texture& texture);

// Same field order and size as the device's built-in texture records.
class TexEnv
{
public:
    TexEnv() = default;

    // Stores the assigned id and resolves the bound id: the assigned one, or
    // while none is assigned the texture of the default name (a built-in
    // record of the device, or the global sheet's entry of that name).
    // Resets the UV scale. A texture of another dimension than the expected
    // one is reported and stays assigned.
    void SetTexture(std::int32_t textureID, int dimension, const Texture* texture, std::int32_t stOffset);
    // Values within 1e-6 of (1, 1) are stored as exactly (1, 1).
    void SetScale(float x, float y);
    // Values within 1e-6 of (0, 0) are stored as exactly (0, 0).
    void SetOffset(float x, float y);
    // Rewrites "_ST" in the owner sheet and marks the owner's material changed.
    void SetUVScale(float x, float y);
    // Falls back to the default texture of the expected dimension when
    // nothing resolved; a current dimension of none or any becomes 2D.
    TexEnvBinding PrepareBinding(int textureUnit, int samplerUnit);
    // For render loops binding textures to built-in parameters: the texel
    // size and decode values go to the outputs given and to the device's
    // built-in vectors whose indices are not -1.
    void SetTextureForBuiltin(const Texture* texture, Vector4f* texelSizeOut, int texelSizeBuiltin,
                              Vector4f* decodeOut, int decodeBuiltin);
    // From a parsed texture default: its default texture name ("" for none)
    // and dimension, which becomes both the expected and current dimension.
    void InitFromParsed(const char* defaultTextureName, int dimension);
    // A bound device texture with no "_ST" slot.
    void InitWithID(std::int32_t textureID, float uvScaleX, float uvScaleY);

    int GetCurrentDimension() const { return m_CurrentDimension; }
    int GetExpectedDimension() const { return m_ExpectedDimension; }
    void SetExpectedDimension(int dimension) { m_ExpectedDimension = dimension; }
    std::int32_t GetAssignedTextureID() const { return m_AssignedTextureID; }
    std::int32_t GetResolvedTextureID() const { return m_ResolvedTextureID; }
    PropertySheet* GetOwnerSheet() const { return m_OwnerSheet; }
    void SetOwnerSheet(PropertySheet* sheet) { m_OwnerSheet = sheet; }
    std::int32_t GetSTOffset() const { return m_STOffset; }
    float GetUVScaleX() const { return m_UVScale[0]; }
    float GetUVScaleY() const { return m_UVScale[1]; }
    float GetScaleX() const { return m_Scale[0]; }
    float GetScaleY() const { return m_Scale[1]; }
    float GetOffsetX() const { return m_Offset[0]; }
    float GetOffsetY() const { return m_Offset[1]; }
    // Component 0..3 of (scale x, scale y, offset x, offset y), stored as given.
    void SetScaleOffsetComponent(int component, float value);
    FastPropertyName GetDefaultTextureName() const { return m_DefaultTextureName; }
    void SetDefaultTextureName(FastPropertyName name) { m_DefaultTextureName = name; }
    // (scale x * UV scale x, scale y * UV scale y, offset x, offset y).
    Vector4f GetSTValue() const;

private:
    std::int32_t m_CurrentDimension = kTexDimNone;
    std::int32_t m_ExpectedDimension = kTexDimAny;
    std::int32_t m_AssignedTextureID = 0;
    std::int32_t m_ResolvedTextureID = 0;
    PropertySheet* m_OwnerSheet = nullptr;
    std::int32_t m_STOffset = -1;
    float m_UVScale[2] = {1.0f, 1.0f};
    float m_Scale[2] = {1.0f, 1.0f};
    float m_Offset[2] = {0.0f, 0.0f};
    FastPropertyName m_DefaultTextureName;
};
} // namespace Glintform
