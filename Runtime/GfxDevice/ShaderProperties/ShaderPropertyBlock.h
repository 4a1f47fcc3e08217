// A short list of extra shader values applied on top of a material for one
// draw (a sprite's texture, a renderer's colour, a canvas clip rectangle).
// Each entry carries its own shape and points into one flat buffer of 32-bit
// words (floats, or integer texture ids). One thread at a time; the threaded
// device rebuilds a copy on the render thread with InitFromArrays.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstdint>

struct ColorRGBAf;
struct Vector4f;

struct ShaderPropertyBlockDesc
{
    std::int32_t id;
    std::uint8_t rows;
    std::uint8_t columns;
    // 2 "2D", 3 "3D", 4 cube for a texture entry; 0 otherwise.
    std::uint8_t textureDimension;
    std::uint8_t unused;
    std::int32_t count;
    std::int32_t valueIndex;
};
static_assert(sizeof(ShaderPropertyBlockDesc) == 16, "recorded in command streams as 16 bytes");

// The hash of a block with no values (MurmurHash2A of nothing, value-array
// seed); every user that clears a block gives it this hash.
extern const std::uint32_t kEmptyPropertyBlockHash;

class ShaderPropertyBlock
{
public:
    ShaderPropertyBlock();

    // Appenders: no search, so an id may end up twice.
    void AddProperty(std::int32_t id, const void* words, int rows, int columns, int count);
    void AddFloat(std::int32_t id, float value);
    void AddVector(std::int32_t id, const Vector4f& value);
    void AddTexture(std::int32_t id, int textureDimension, std::int32_t textureID);

    // Overwrite the first entry with the id, or append one. An entry of
    // another shape is reported and left as it is.
    void SetFloat(std::int32_t id, float value);
    void SetFloatComponent(std::int32_t id, int columns, int component, float value);
    // Converts the value to linear space first when the player renders linear.
    void SetFloatGamma(std::int32_t id, int columns, int component, float value);
    void SetVector(std::int32_t id, const Vector4f& value);
    void SetTexture(std::int32_t id, int textureDimension, std::int32_t textureID);

    // The first entry's words with that id, rows and columns (count not
    // compared), or null.
    const float* Find(std::int32_t id, int rows, int columns) const;
    const float* GetFloat(std::int32_t id) const { return Find(id, 1, 1); }
    const float* GetVector(std::int32_t id) const { return Find(id, 1, 4); }
    // In linear space r, g and b come back converted to gamma; a as stored.
    bool GetColor(std::int32_t id, ColorRGBAf& color) const;

    // MurmurHash2A of the value words; stored and returned. Descriptors do not
    // enter it.
    std::uint32_t ComputeHash();
    std::uint32_t GetHash() const { return m_Hash; }

    // The descriptors become a view of the caller's array (kept alive by the
    // caller, never freed here); the values are copied. No hash is computed.
    void InitFromArrays(const ShaderPropertyBlockDesc* descs, int descCount, const std::uint32_t* values,
                        int valueCount);

    // Both counts 0, hash kEmptyPropertyBlockHash; memory kept for reuse.
    void Clear();

    bool IsEmpty() const { return m_Descs.empty(); }
    int GetDescCount() const { return static_cast<int>(m_Descs.size()); }
    const ShaderPropertyBlockDesc* GetDescs() const { return m_Descs.data(); }
    int GetValueCount() const { return static_cast<int>(m_Values.size()); }
    const std::uint32_t* GetValues() const { return m_Values.data(); }

private:
    ShaderPropertyBlockDesc* FindDesc(std::int32_t id);
    // Reports the shape error when the entry does not have this shape.
    static bool CheckShape(const ShaderPropertyBlockDesc& desc, int rows, int columns, int count);
    std::uint32_t* AppendValues(std::int32_t id, int rows, int columns, int count);

    dynamic_array<ShaderPropertyBlockDesc> m_Descs;
    dynamic_array<std::uint32_t> m_Values;
    std::uint32_t m_Hash;
};
