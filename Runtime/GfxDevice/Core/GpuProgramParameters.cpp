/*
 * Records the parameters a GPU program reads and makes its value parameters findable by name ID.
 * Vectors and matrices go to a loose list or to the list of a constant buffer, which must have
 * been added first; textures and buffers have lists of their own. Adding marks the set dirty, and
 * MakeReady then sorts the value lists and rebuilds the lookup that FindParam reads. So MakeReady
 * has to run after the last add and before the first FindParam.
 */
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"

#include <algorithm>
#include <cstring>

namespace
{
// Sizes are in bytes. A vector counts as a full 16 whatever its column count.
constexpr std::int32_t kVectorValueSize = 16;
// A 32-bit row count followed by a 4x4 float matrix.
constexpr std::int32_t kMatrixValueSize = 68;
// Texture unit, sampler unit, texture id.
constexpr std::int32_t kTextureValueSize = 12;
constexpr std::int32_t kBufferValueSize = 4;

bool IsGLRenderer(GfxDeviceRenderer renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}
} // namespace

// The suffix needs at least one character before it: "a[0]" passes, while "[0]" alone does not.
// The output flag reports the suffix only, so "weights" with an array size of 4 returns true but
// sets the flag to false. The name is read by length and needs no terminator.
bool IsArrayParameterName(const char* name, std::size_t length, std::int32_t arraySize, bool* endsWithIndex)
{
    const bool endsWithZero = name != nullptr && length >= 4 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    if (endsWithIndex != nullptr)
        *endsWithIndex = endsWithZero;
    return endsWithZero || arraySize > 1;
}

void GpuProgramParameters::Added(const char* name, std::int32_t nameID, std::int32_t size,
                                 GpuProgramPropertyNameCollector* collector)
{
    // This total grows on each add, even for a name the collector already knows.
    m_ValueSize += size;
    m_Status = kStatusDirty;
    Collect(name, nameID, size, collector);
}

// A negative index selects the loose parameters outside any constant buffer. The returned pointer
// goes into a vector, so it must be used before another constant buffer is added, which may move
// the lists.
std::vector<GpuProgramValueParameter>* GpuProgramParameters::BlockFor(std::int32_t constantBufferIndex)
{
    if (constantBufferIndex < 0)
        return &m_ValueParams;
    if (static_cast<std::size_t>(constantBufferIndex) >= m_ConstantBuffers.size())
    {
        ReportLogMessage("GPU program parameter added to a constant buffer that does not exist", 0, __FILE__,
                         __LINE__, kLogModeError, 0);
        return nullptr;
    }
    return &m_ConstantBuffers[static_cast<std::size_t>(constantBufferIndex)].valueParams;
}

void GpuProgramParameters::Collect(const char* name, std::int32_t nameID, std::int32_t size,
                                   GpuProgramPropertyNameCollector* collector)
{
    // Built-in properties have IDs from this start value upwards and are left out, as the
    // collector is meant for user properties.
    if (collector == nullptr || name == nullptr || nameID >= kGpuProgramBuiltinPropertyIDStart)
        return;
    // The insert succeeds only for a new name, so a name counts once: adding the same vector twice
    // grows the collector's size by 16, but m_ValueSize by 32.
    if (collector->names.insert(name).second)
        collector->valueSize += size;
}

void GpuProgramParameters::AddVectorParam(const char* name, std::int32_t nameID, std::int32_t location,
                                          std::int32_t valueType, std::int32_t columnCount,
                                          std::int32_t constantBufferIndex,
                                          GpuProgramPropertyNameCollector* collector)
{
    std::vector<GpuProgramValueParameter>* block = BlockFor(constantBufferIndex);
    // A missing buffer has been reported by now. Leaving before the push keeps the list, the size
    // and the collector in step.
    if (block == nullptr)
        return;
    GpuProgramValueParameter param;
    param.nameID = nameID;
    param.location = location;
    param.valueType = valueType;
    param.rowCount = 1;
    param.columnCount = static_cast<std::uint8_t>(columnCount);
    block->push_back(param);
    Added(name, nameID, kVectorValueSize, collector);
}

void GpuProgramParameters::AddMatrixParam(const char* name, std::int32_t nameID, std::int32_t location,
                                          std::int32_t valueType, std::int32_t rowCount,
                                          std::int32_t columnCount, std::int32_t constantBufferIndex,
                                          GpuProgramPropertyNameCollector* collector)
{
    std::vector<GpuProgramValueParameter>* block = BlockFor(constantBufferIndex);
    if (block == nullptr)
        return;
    // Stays 0 for a matrix outside any constant buffer.
    std::int32_t bufferWord = 0;
    if (constantBufferIndex >= 0)
    {
        const ConstantBufferDesc& cb = m_ConstantBuffers[static_cast<std::size_t>(constantBufferIndex)];
        // Packs the name ID into the low 16 bits and the byte size above them: ID 5 with 64 bytes
        // gives 0x00400005.
        bufferWord = (cb.name & 0xFFFF) | (cb.sizeBytes << 16);
    }
    // The device computes the per-object matrices for each draw; they only
    // need their slot.
    if (name != nullptr &&
        SetBuiltinPerObjectMatrixParam(m_BuiltinMatrixParams, name, location, static_cast<std::uint16_t>(rowCount),
                                       static_cast<std::uint16_t>(columnCount), bufferWord))
        return;

    // Built-in per-object matrices have returned above, so they take no room in the value size and
    // never reach the collector or FindParam.
    GpuProgramValueParameter param;
    param.nameID = nameID;
    param.location = location;
    param.valueType = valueType;
    param.rowCount = static_cast<std::uint8_t>(rowCount);
    param.columnCount = static_cast<std::uint8_t>(columnCount);
    param.isMatrix = 1;
    block->push_back(param);
    Added(name, nameID, kMatrixValueSize, collector);
}

void GpuProgramParameters::AddTextureParam(const char* name, std::int32_t nameID, std::int32_t location,
                                           std::int32_t samplerUnit, std::int32_t dimension,
                                           GpuProgramPropertyNameCollector* collector)
{
    // Textures stay in the order they were added and are not part of the lookup; FindTextureParam
    // scans this list directly.
    m_TextureParams.push_back(GpuProgramTextureParameter{nameID, location, samplerUnit, dimension});
    Added(name, nameID, kTextureValueSize, collector);
}

void GpuProgramParameters::AddBufferParam(std::int32_t slotIndex, const char* name, std::int32_t nameID,
                                          GpuProgramPropertyNameCollector* collector, std::int32_t value0,
                                          std::int32_t value1)
{
    const GpuProgramBufferParameter param{nameID, slotIndex, value0, value1};
    if (IsGLRenderer(m_Renderer))
    {
        if (slotIndex < 0)
        {
            ReportLogMessage("GPU program buffer parameter with a negative slot", 0, __FILE__, __LINE__,
                             kLogModeError, 0);
            return;
        }
        // On GL renderers the slot is the index into the list, so gaps are filled with default
        // entries that count towards the size. Slot 2 on an empty list adds three entries, or 12
        // bytes; a later slot 0 replaces its entry and adds nothing.
        const std::size_t needed = static_cast<std::size_t>(slotIndex) + 1;
        while (m_BufferParams.size() < needed)
        {
            m_BufferParams.push_back(GpuProgramBufferParameter{});
            m_ValueSize += kBufferValueSize;
        }
        m_BufferParams[static_cast<std::size_t>(slotIndex)] = param;
    }
    else
    {
        // Other renderers keep the order of the adds, and the slot is found in the entry rather
        // than from its position.
        m_BufferParams.push_back(param);
        m_ValueSize += kBufferValueSize;
    }
    // Added is not used here, because the size was already counted entry by entry above.
    m_Status = kStatusDirty;
    Collect(name, nameID, kBufferValueSize, collector);
}

std::int32_t GpuProgramParameters::AddConstantBuffer(std::int32_t nameID, std::int32_t sizeBytes)
{
    ConstantBufferDesc desc;
    desc.name = nameID;
    desc.sizeBytes = sizeBytes;
    m_ConstantBuffers.push_back(std::move(desc));
    m_Status = kStatusDirty;
    // The index returned is the one to pass as constantBufferIndex when adding this buffer's
    // parameters; the first buffer gets 0.
    return static_cast<std::int32_t>(m_ConstantBuffers.size()) - 1;
}

void GpuProgramParameters::MakeReady()
{
    // Cheap to call repeatedly: without an add since the last run there is nothing to rebuild.
    if (m_Status != kStatusDirty)
        return;
    m_Lookup.clear();
    const auto byID = [](const GpuProgramValueParameter& a, const GpuProgramValueParameter& b) {
        return a.nameID < b.nameID;
    };
    const auto addBlock = [&](std::vector<GpuProgramValueParameter>& block, std::int16_t blockIndex) {
        // Sorting has to come before the loop, since the lookup stores positions within the block.
        // It also moves parameters, so pointers from an earlier FindParam no longer point to the
        // same ones.
        std::sort(block.begin(), block.end(), byID);
        for (std::size_t i = 0; i < block.size(); ++i)
            m_Lookup.push_back(GpuProgramParamLookup{block[i].nameID, blockIndex, static_cast<std::int16_t>(i)});
    };
    addBlock(m_ValueParams, -1);
    for (std::size_t cb = 0; cb < m_ConstantBuffers.size(); ++cb)
        addBlock(m_ConstantBuffers[cb].valueParams, static_cast<std::int16_t>(cb));
    // Merges the entries of all blocks into one order by ID. The sort is not stable, so do not
    // rely on which of several equal IDs comes first.
    std::sort(m_Lookup.begin(), m_Lookup.end(),
              [](const GpuProgramParamLookup& a, const GpuProgramParamLookup& b) { return a.nameID < b.nameID; });
    m_Status = kStatusReady;
}

// Returns the first entry with this ID, or null. The index output is -1 for a loose parameter and
// is left untouched when nothing is found. The pointer holds until the parameters are next added
// to or sorted.
const GpuProgramValueParameter* GpuProgramParameters::FindParam(std::int32_t nameID,
                                                                std::int32_t* constantBufferIndex) const
{
    for (const GpuProgramParamLookup& entry : m_Lookup)
    {
        if (entry.nameID != nameID)
            continue;
        if (constantBufferIndex != nullptr)
            *constantBufferIndex = entry.constantBufferIndex;
        const std::vector<GpuProgramValueParameter>& block =
            entry.constantBufferIndex < 0 ? m_ValueParams
                                          : m_ConstantBuffers[static_cast<std::size_t>(entry.constantBufferIndex)].valueParams;
        return &block[static_cast<std::size_t>(entry.paramIndex)];
    }
    return nullptr;
}

const GpuProgramTextureParameter* GpuProgramParameters::FindTextureParam(std::int32_t nameID,
                                                                         std::int32_t dimension) const
{
    // Both ID and dimension must match, so one name can stand for textures of different
    // dimensions.
    for (const GpuProgramTextureParameter& param : m_TextureParams)
        if (param.nameID == nameID && param.dimension == dimension)
            return &param;
    return nullptr;
}

const GfxTextureBinding* GpuProgramParameters::ApplyTextures(const GfxTextureBinding* bindings, GfxDevice& device,
                                                             std::int32_t stage) const
{
    // A program without textures consumes no bindings and makes no device call, so the pointer may
    // be null in that case.
    if (m_TextureParams.empty())
        return bindings;
    const int count = static_cast<int>(m_TextureParams.size());
    device.SetTextures(stage, count, bindings);
    // Returns the position after the consumed bindings, so that the next program can continue in
    // the same array. With three textures that is bindings + 3, and the caller must supply at
    // least that many.
    return bindings + count;
}
