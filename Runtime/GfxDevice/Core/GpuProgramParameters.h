// What one compiled GPU program reads: its uniform values (global block and
// named constant buffers), textures and buffers, each with the shader
// property id it is fed from and the location it goes to. The back end fills
// it while creating the program; the device reads the per-object matrix slots
// and the constant buffers when it binds the program.
#pragma once

#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Property ids at or above this are the engine's built-in values.
constexpr std::int32_t kGpuProgramBuiltinPropertyIDStart = 0x40000000;

struct GpuProgramValueParameter
{
    std::int32_t nameID = 0;
    std::int32_t location = 0;
    std::int32_t arraySize = 1;
    std::int32_t valueType = 0;
    std::uint8_t rowCount = 1;
    std::uint8_t columnCount = 1;
    std::uint8_t isMatrix = 0;
};

struct GpuProgramTextureParameter
{
    std::int32_t nameID = 0;
    std::int32_t location = 0;
    std::int32_t samplerUnit = 0;
    std::int32_t dimension = 0;
};

struct GpuProgramBufferParameter
{
    std::int32_t nameID = -1;
    std::int32_t slotIndex = -1;
    std::int32_t value0 = -1;
    std::int32_t value1 = -1;
};

struct ConstantBufferDesc
{
    // Property name index of the buffer; the device's key is name | size << 16.
    std::int32_t name = 0;
    std::int32_t sizeBytes = 0;
    // -1: not bound.
    std::int32_t bindIndex = -1;
    std::vector<GpuProgramValueParameter> valueParams;
};

// One lookup entry: property id, constant-buffer index (-1: global block),
// position within that block.
struct GpuProgramParamLookup
{
    std::int32_t nameID = 0;
    std::int16_t constantBufferIndex = -1;
    std::int16_t paramIndex = 0;
};
static_assert(sizeof(GpuProgramParamLookup) == 8);

// Names of the user properties a set of programs reads, with the bytes their
// values take.
struct GpuProgramPropertyNameCollector
{
    std::set<std::string> names;
    std::int32_t valueSize = 0;
};

// Value type codes of value parameters.
enum GpuProgramValueType : std::int32_t
{
    kGpuValueFloat = 0,
    kGpuValueInt = 1,
    kGpuValueBool = 2,
    kGpuValueUInt = 5,
};

// Recognises uniform arrays: a name of at least four characters ending in
// "[0]", or an array size above one. endsWithIndex (when given) tells whether
// the name ended in "[0]".
bool IsArrayParameterName(const char* name, std::size_t length, std::int32_t arraySize,
                          bool* endsWithIndex);

class GfxDevice;
struct GfxTextureBinding;

class GpuProgramParameters
{
public:
    enum Status : std::int32_t
    {
        kStatusDirty = 1,
        kStatusReady = 2,
    };

    // The renderer decides how buffer parameters are stored: the GL renderers
    // index them by slot.
    explicit GpuProgramParameters(GfxDeviceRenderer renderer = kGfxRendererNull) : m_Renderer(renderer) {}

    // constantBufferIndex -1 is the global block. nameID is the property id
    // of name.
    void AddVectorParam(const char* name, std::int32_t nameID, std::int32_t location, std::int32_t valueType,
                        std::int32_t columnCount, std::int32_t constantBufferIndex,
                        GpuProgramPropertyNameCollector* collector);
    void AddMatrixParam(const char* name, std::int32_t nameID, std::int32_t location, std::int32_t valueType,
                        std::int32_t rowCount, std::int32_t columnCount, std::int32_t constantBufferIndex,
                        GpuProgramPropertyNameCollector* collector);
    void AddTextureParam(const char* name, std::int32_t nameID, std::int32_t location, std::int32_t samplerUnit,
                         std::int32_t dimension, GpuProgramPropertyNameCollector* collector);
    void AddBufferParam(std::int32_t slotIndex, const char* name, std::int32_t nameID,
                        GpuProgramPropertyNameCollector* collector, std::int32_t value0, std::int32_t value1);

    // Appends a named constant buffer and returns its index.
    std::int32_t AddConstantBuffer(std::int32_t nameID, std::int32_t sizeBytes);

    // Sorts each block by property id and rebuilds the sorted lookup.
    void MakeReady();

    // Value parameter of the global block or of a constant buffer (its index
    // goes to constantBufferIndex, -1 for the global block); null if absent.
    const GpuProgramValueParameter* FindParam(std::int32_t nameID, std::int32_t* constantBufferIndex) const;
    const GpuProgramTextureParameter* FindTextureParam(std::int32_t nameID, std::int32_t dimension) const;

    const std::vector<GpuProgramValueParameter>& GetValueParams() const { return m_ValueParams; }
    const std::vector<GpuProgramParamLookup>& GetLookup() const { return m_Lookup; }
    const std::vector<GpuProgramTextureParameter>& GetTextureParams() const { return m_TextureParams; }
    const std::vector<GpuProgramBufferParameter>& GetBufferParams() const { return m_BufferParams; }
    std::int32_t GetValueSize() const { return m_ValueSize; }
    Status GetStatus() const { return m_Status; }
    bool HasTextures() const { return !m_TextureParams.empty(); }

    BuiltinMatrixParamSlot* GetBuiltinMatrixParams() { return m_BuiltinMatrixParams; }
    const BuiltinMatrixParamSlot* GetBuiltinMatrixParams() const { return m_BuiltinMatrixParams; }
    std::vector<ConstantBufferDesc>& GetConstantBuffers() { return m_ConstantBuffers; }
    const std::vector<ConstantBufferDesc>& GetConstantBuffers() const { return m_ConstantBuffers; }

    // Hands this stage's texture binding records (as PrepareValues wrote
    // them, one per texture parameter) to the device and returns the records
    // that follow them.
    const GfxTextureBinding* ApplyTextures(const GfxTextureBinding* bindings, GfxDevice& device,
                                           std::int32_t stage) const;

private:
    std::vector<GpuProgramValueParameter>* BlockFor(std::int32_t constantBufferIndex);
    void Added(const char* name, std::int32_t nameID, std::int32_t size, GpuProgramPropertyNameCollector* collector);
    void Collect(const char* name, std::int32_t nameID, std::int32_t size, GpuProgramPropertyNameCollector* collector);

    GfxDeviceRenderer m_Renderer;
    std::vector<GpuProgramValueParameter> m_ValueParams;
    std::vector<GpuProgramParamLookup> m_Lookup;
    std::vector<GpuProgramTextureParameter> m_TextureParams;
    std::vector<GpuProgramBufferParameter> m_BufferParams;
    std::vector<ConstantBufferDesc> m_ConstantBuffers;
    BuiltinMatrixParamSlot m_BuiltinMatrixParams[kBuiltinPerObjectMatrixCount];
    std::int32_t m_ValueSize = 0;
    Status m_Status = kStatusReady;
};
