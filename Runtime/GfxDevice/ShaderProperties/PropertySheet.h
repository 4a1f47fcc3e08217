// The property values of one shader (its defaults), one material, or the
// global shader state: floats, vectors, matrices, textures and compute
// buffers keyed by property id. Ids sit in one array grouped by kind; values
// sit in one byte buffer in the order they were added and never move, so a
// find is a short scan of ints and a copy is a few block copies.
//
// A sheet is written by one thread at a time and shared with a render thread
// only through its atomic reference count.
#pragma once

#include "Runtime/Base/Containers/ThreadSharedObject.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"

#include <cstdint>
#include <cstring>

class Texture;

namespace Glintform
{
class TexEnv;

enum ShaderPropertyKind
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropComputeBuffer = 4,
    kShaderPropKindCount = 5,
};

enum ShaderPropertyFlags : std::uint8_t
{
    // A colour (or Gamma property) the material converts to linear space.
    kShaderPropFlagGamma = 1,
    // A texture's "_ST", "_TexelSize" or "_HDR" vector.
    kShaderPropFlagTextureCompanion = 2,
};

// The value of a texture property: its binding state (owned by the sheet) and
// the value offsets of its three companion vectors.
struct TexturePropertyEntry
{
    TexEnv* texEnv;
    std::int32_t stOffset;
    std::int32_t texelSizeOffset;
    std::int32_t hdrOffset;
};

// The material that owns a sheet; told when a texture's UV scale changes.
class PropertySheetOwner
{
public:
    virtual ~PropertySheetOwner() = default;
    virtual void SetPropertiesChanged() = 0;
};

class PropertySheet : public ThreadSharedObject
{
public:
    // Heap sheets with a reference count of 1, allocated with the label;
    // Release drops a reference and frees the last one with that label.
    static PropertySheet* Create(MemoryLabel label);
    static PropertySheet* CreateCopy(MemoryLabel label, const PropertySheet& source);
    void Release() { ThreadSharedObject::Release(m_Label); }

    explicit PropertySheet(MemoryLabel label);
    // Deep copy: every TexEnv is cloned and points at the new sheet.
    PropertySheet(MemoryLabel label, const PropertySheet& source);
    ~PropertySheet() override;

    // Drops this sheet's TexEnvs, copies everything (owner included), clones
    // the source's TexEnvs.
    void CopyFrom(const PropertySheet& source);

    // Value offset in the value buffer, or -1.
    int FindFloat(FastPropertyName name) const { return Find(kShaderPropFloat, name); }
    int FindVector(FastPropertyName name) const { return Find(kShaderPropVector, name); }
    int FindMatrix(FastPropertyName name) const { return Find(kShaderPropMatrix, name); }
    int FindTexture(FastPropertyName name) const { return Find(kShaderPropTexture, name); }
    int FindComputeBuffer(FastPropertyName name) const { return Find(kShaderPropComputeBuffer, name); }
    // Index over all kinds, or -1.
    int FindPropertyIndex(FastPropertyName name) const;

    // Setters add the property when the sheet lacks it.
    void SetFloat(FastPropertyName name, float value);
    void SetVector(FastPropertyName name, const Vector4f& value);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value);
    void SetComputeBuffer(FastPropertyName name, std::int32_t handle);

    void SetTexture(FastPropertyName name, const Texture* texture);
    void SetTextureByID(FastPropertyName name, std::int32_t textureID, int width, int height, float texelSizeX,
                        float texelSizeY, float uvScaleX, float uvScaleY);
    void SetTextureWithPlacement(FastPropertyName name, const Texture* texture, float scaleX, float scaleY,
                                 float offsetX, float offsetY);
    void SetTextureScale(FastPropertyName name, float x, float y);
    void SetTextureOffset(FastPropertyName name, float x, float y);
    // component 0..3 of (scale x, scale y, offset x, offset y).
    void SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value);

    // Adds the "_ST", "_TexelSize" and "_HDR" companions, then the texture
    // itself; the sheet takes ownership of the TexEnv.
    void AddTextureProperty(FastPropertyName name, TexEnv* texEnv);
    void SetGammaFlag(int propertyIndex);

    // The sheet object plus entry counts of the id and offset arrays plus the
    // byte sizes of the value buffer and the flag array.
    std::size_t GetMemoryUsage() const;

    int GetKindBegin(int kind) const { return m_KindBegin[kind]; }
    int GetKindEnd(int kind) const { return m_KindBegin[kind + 1]; }
    int GetPropertyCount() const { return m_KindBegin[kShaderPropKindCount]; }
    FastPropertyName GetPropertyName(int index) const { return FastPropertyName{m_Names[index]}; }
    int GetValueOffset(int index) const { return m_Offsets[index]; }
    std::uint8_t GetFlags(int index) const { return m_Flags[index]; }

    float GetFloatAt(int offset) const { return Read<float>(offset); }
    Vector4f GetVectorAt(int offset) const { return Read<Vector4f>(offset); }
    Matrix4x4f GetMatrixAt(int offset) const { return Read<Matrix4x4f>(offset); }
    std::int32_t GetComputeBufferAt(int offset) const { return Read<std::int32_t>(offset); }
    TexturePropertyEntry GetTextureEntry(int offset) const { return Read<TexturePropertyEntry>(offset); }
    void WriteVectorAt(int offset, const Vector4f& value) { Write(offset, value); }

    PropertySheetOwner* GetOwner() const { return m_Owner; }
    void SetOwner(PropertySheetOwner* owner) { m_Owner = owner; }
    MemoryLabel GetMemoryLabel() const { return m_Label; }

private:
    int Find(int kind, FastPropertyName name) const;
    int FindIndex(int kind, FastPropertyName name) const;
    // Inserts the id at the end of its kind's range and reserves the value.
    int AddNewProperty(FastPropertyName name, int kind, int size, int alignment);
    int AddTextureCompanion(const char* nameText, const Vector4f& value);
    TexturePropertyEntry GetOrAddTextureEntry(FastPropertyName name);
    void DeleteTexEnvs();
    void CloneTexEnvs();
    // The texture's id and dimension, or none.
    static void AssignTexture(const TexturePropertyEntry& entry, const Texture* texture);
    // "_TexelSize", "_HDR" and the dimension check for an assigned texture.
    void UpdateTextureCompanions(FastPropertyName name, const TexturePropertyEntry& entry, const Texture* texture);

    template <class T> T Read(int offset) const
    {
        T value;
        std::memcpy(static_cast<void*>(&value), m_Values.data() + offset, sizeof(T));
        return value;
    }
    template <class T> void Write(int offset, const T& value)
    {
        std::memcpy(m_Values.data() + offset, static_cast<const void*>(&value), sizeof(T));
    }

    std::int32_t m_KindBegin[kShaderPropKindCount + 1] = {0, 0, 0, 0, 0, 0};
    dynamic_array<std::int32_t> m_Names;
    dynamic_array<std::int32_t> m_Offsets;
    dynamic_array<std::uint8_t> m_Values;
    dynamic_array<std::uint8_t> m_Flags;
    PropertySheetOwner* m_Owner = nullptr;
    MemoryLabel m_Label;
};
} // namespace Glintform
