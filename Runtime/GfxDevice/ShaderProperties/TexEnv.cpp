/*
 * Keeps the binding state of one texture property and turns it into what a draw needs. SetTexture
 * stores the assigned id and resolves the id to bind, from the assignment itself or from the
 * default name; PrepareBinding fills in a per-dimension default if that still gave 0. Scale,
 * offset and UV scale combine into one ST vector, which SetUVScale pushes into the owner sheet,
 * while the scale and offset setters just store their values. The path for built-in parameters
 * also publishes texel size and decode vectors to the device's value block.
 */
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"

#include <cmath>
#include <cstddef>

namespace Glintform
{
// A change in size stops the build here, but swapping two fields of equal size does not, so the
// field order has to be kept in step by hand.
static_assert(sizeof(TexEnv) == sizeof(BuiltinTexEnv), "texture records share one layout");
// With 8-byte pointers: four 32-bit fields (16), the owner pointer (24), the ST offset (28) and
// three float pairs of 8 bytes give 52.
static_assert(offsetof(BuiltinTexEnv, defaultTextureName) == 52, "texture records share one layout");

const char* GetTextureDimensionName(int dimension)
{
    static const char* const kNames[] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    return dimension >= 0 && dimension <= kTexDimAny ? kNames[dimension] : "unknown";
}

namespace
{
// Gives the id bound at this moment under the default name, or 0 if nothing is found. The caller
// stores a copy, so a later change of the built-in or global entry is not seen until SetTexture
// runs again.
std::int32_t ResolveDefaultTexture(FastPropertyName name)
{
    if (!name.IsValid())
        return 0;
    if (name.IsBuiltin())
    {
        const BuiltinShaderParamValues* builtins = ShaderServices::GetBuiltinValues();
        const int index = name.BuiltinIndex();
        if (builtins == nullptr || !name.IsBuiltinTexture() || index >= kBuiltinTextureCount)
            return 0;
        return builtins->GetTexEnvParam(index).resolvedTextureID;
    }
    const PropertySheet* global = GetGlobalShaderState().GetProperties();
    if (global == nullptr)
        return 0;
    const int offset = global->FindTexture(name);
    return offset >= 0 ? global->GetTextureEntry(offset).texEnv->GetResolvedTextureID() : 0;
}
// -1 means "no slot"; anything else outside the block is a caller's mistake.
bool IsBuiltinVectorSlot(int index)
{
    if (index == -1)
        return false;
    ORVIX_PRECONDITION(index >= 0 && index < kBuiltinVectorCount, false, "Built-in vector index %d out of range",
                       index);
    return true;
}
} // namespace

void TexEnv::SetTexture(std::int32_t textureID, int dimension, const Texture* texture, std::int32_t stOffset)
{
    m_STOffset = stOffset;
    m_AssignedTextureID = textureID;
    // The assigned id stays 0 while a default is bound, which keeps "nothing assigned" distinct
    // from "default in use".
    m_ResolvedTextureID = textureID != 0 ? textureID : ResolveDefaultTexture(m_DefaultTextureName);
    m_CurrentDimension = dimension;
    // The UV scale belongs to the texture being replaced; InitWithID therefore sets its own scale
    // after calling this.
    m_UVScale[0] = m_UVScale[1] = 1.0f;
    // The state is already stored, so a mismatch is merely reported. Calls without a texture
    // object, such as clearing or InitWithID, skip the check.
    if (texture != nullptr && m_ExpectedDimension != kTexDimAny && dimension != m_ExpectedDimension)
    {
        const std::string message =
            FormatString("Error assigning %s texture to %s texture property: Dimensions must match",
                         GetTextureDimensionName(dimension), GetTextureDimensionName(m_ExpectedDimension));
        ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
    }
}

void TexEnv::SetScale(float x, float y)
{
    // Both values must be close to 1 for the snap: (1.0000005, 2) is stored as given.
    if (std::fabs(x - 1.0f) <= 1e-6f && std::fabs(y - 1.0f) <= 1e-6f)
        x = y = 1.0f;
    m_Scale[0] = x;
    m_Scale[1] = y;
}

void TexEnv::SetOffset(float x, float y)
{
    if (std::fabs(x) <= 1e-6f && std::fabs(y) <= 1e-6f)
        x = y = 0.0f;
    m_Offset[0] = x;
    m_Offset[1] = y;
}

void TexEnv::SetScaleOffsetComponent(int component, float value)
{
    // The component must lie in 0..3, since it indexes the arrays directly; 3 lands in
    // m_Offset[1].
    if (component < 2)
        m_Scale[component] = value;
    else
        m_Offset[component - 2] = value;
}

Vector4f TexEnv::GetSTValue() const
{
    return Vector4f(m_Scale[0] * m_UVScale[0], m_Scale[1] * m_UVScale[1], m_Offset[0], m_Offset[1]);
}

void TexEnv::SetUVScale(float x, float y)
{
    m_UVScale[0] = x;
    m_UVScale[1] = y;
    if (m_OwnerSheet == nullptr)
        return;
    // An offset of -1 means the sheet has no ST entry; the owner is still told of the change
    // below.
    if (m_STOffset >= 0)
        m_OwnerSheet->WriteVectorAt(m_STOffset, GetSTValue());
    if (PropertySheetOwner* owner = m_OwnerSheet->GetOwner())
        owner->SetPropertiesChanged();
}

TexEnvBinding TexEnv::PrepareBinding(int textureUnit, int samplerUnit)
{
    // The fallback is kept in the resolved id, so later bindings reuse it until SetTexture
    // resolves afresh.
    if (m_ResolvedTextureID == 0)
    {
        m_ResolvedTextureID = ShaderServices::GetDefaultTextureForDimension(m_ExpectedDimension);
        if (m_CurrentDimension == kTexDimNone || m_CurrentDimension == kTexDimAny)
            m_CurrentDimension = kTexDim2D;
    }
    return TexEnvBinding{textureUnit, samplerUnit, m_ResolvedTextureID};
}

void TexEnv::SetTextureForBuiltin(const Texture* texture, Vector4f* texelSizeOut, int texelSizeBuiltin,
                                  Vector4f* decodeOut, int decodeBuiltin)
{
    // Clearing returns early: the outputs and the built-in vectors keep their former values.
    if (texture == nullptr)
    {
        SetTexture(0, kTexDimNone, nullptr, -1);
        return;
    }
    SetTexture(ShaderServices::GetTextureID(*texture), ShaderServices::GetDimension(*texture), texture, -1);
    const Vector4f texelSize = TextureTexelSizeValue(*texture);
    const Vector4f decode = TextureDecodeValue(*texture);
    BuiltinShaderParamValues* builtins = ShaderServices::GetBuiltinValues();
    if (texelSizeOut != nullptr)
        *texelSizeOut = texelSize;
    if (IsBuiltinVectorSlot(texelSizeBuiltin) && builtins != nullptr)
        builtins->SetVectorParam(texelSizeBuiltin, texelSize);
    if (decodeOut != nullptr)
        *decodeOut = decode;
    if (IsBuiltinVectorSlot(decodeBuiltin) && builtins != nullptr)
        builtins->SetVectorParam(decodeBuiltin, decode);
}

// Starting from a fresh record also drops the owner sheet and the ST offset, so both have to be
// set after this call.
void TexEnv::InitFromParsed(const char* defaultTextureName, int dimension)
{
    *this = TexEnv();
    m_ExpectedDimension = m_CurrentDimension = dimension;
    if (defaultTextureName != nullptr && defaultTextureName[0] != '\0')
        m_DefaultTextureName.index = GetPropertyNameID(defaultTextureName);
}

void TexEnv::InitWithID(std::int32_t textureID, float uvScaleX, float uvScaleY)
{
    SetTexture(textureID, kTexDim2D, nullptr, -1);
    m_UVScale[0] = uvScaleX;
    m_UVScale[1] = uvScaleY;
}

Vector4f TextureTexelSizeValue(const Texture& texture)
{
    return Vector4f(ShaderServices::GetTexelSizeX(texture), ShaderServices::GetTexelSizeY(texture),
                    static_cast<float>(ShaderServices::GetGLWidth(texture)),
                    static_cast<float>(ShaderServices::GetGLHeight(texture)));
}

Vector4f TextureDecodeValue(const Texture& texture)
{
    // Outside a linear colour space 0 is passed, whatever the texture itself stores.
    const int linear = ShaderServices::GetActiveColorSpace() == 1 ? ShaderServices::GetStoredColorSpace(texture) : 0;
    return ShaderServices::GetTextureDecodeValues(ShaderServices::GetUsageMode(texture), linear);
}
} // namespace Glintform
