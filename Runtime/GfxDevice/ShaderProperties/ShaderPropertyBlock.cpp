/*
 * Stores shader values as a list of descriptors, each giving an id, a shape and a start index into
 * one shared word buffer. All appends end in AppendValues; the setters search with FindDesc first
 * and append only when the id is absent. After InitFromArrays the descriptors are borrowed from
 * the caller until something is appended, a texture is set or the block is cleared. Edits do not
 * refresh the stored hash, so ComputeHash has to run after the last one.
 */
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Color/ColorSpace.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Base/Strings/MurmurHash.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"

#include <cstring>

const std::uint32_t kEmptyPropertyBlockHash = MurmurHash2(nullptr, 0, kMurmurSeedValueArray);

namespace
{
const char kShapeMismatch[] = "The material property is different from already stored property.";
constexpr int kActiveColorSpaceLinear = 1;
constexpr int kMaxColumns = 4;

// Copies the bit pattern instead of converting the number, so 1.0f becomes 0x3F800000. Going
// through memcpy avoids reading a float through an integer pointer.
std::uint32_t FloatWord(float value)
{
    std::uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}
} // namespace

ShaderPropertyBlock::ShaderPropertyBlock()
    : m_Descs(kMemShader), m_Values(kMemShader), m_Hash(kEmptyPropertyBlockHash)
{
}

// Adds the descriptor and makes room for its words, which the caller must fill. With 5 words
// stored, a 1x4 entry of count 1 gets valueIndex 5 and the buffer grows to 9. The returned pointer
// holds only until the next append, since growing may move the buffer; descriptors keep an index
// for that reason.
std::uint32_t* ShaderPropertyBlock::AppendValues(std::int32_t id, int rows, int columns, int count)
{
    const std::size_t first = m_Values.size();
    ShaderPropertyBlockDesc desc = {};
    desc.id = id;
    desc.rows = static_cast<std::uint8_t>(rows);
    desc.columns = static_cast<std::uint8_t>(columns);
    desc.count = count;
    desc.valueIndex = static_cast<std::int32_t>(first);
    m_Descs.push_back(desc);
    // resize reserves exactly the new size when it outgrows the capacity.
    m_Values.resize(first + static_cast<std::size_t>(rows) * columns * count);
    return m_Values.data() + first;
}

void ShaderPropertyBlock::AddProperty(std::int32_t id, const void* words, int rows, int columns, int count)
{
    const std::size_t wordCount = static_cast<std::size_t>(rows) * columns * count;
    std::uint32_t* destination = AppendValues(id, rows, columns, count);
    // An empty entry still gets its descriptor, but memcpy must not see a null source even for
    // zero bytes.
    if (wordCount != 0)
        std::memcpy(destination, words, wordCount * sizeof(std::uint32_t));
}

void ShaderPropertyBlock::AddFloat(std::int32_t id, float value)
{
    AddProperty(id, &value, 1, 1, 1);
}

void ShaderPropertyBlock::AddVector(std::int32_t id, const Vector4f& value)
{
    const float words[4] = {value.x, value.y, value.z, value.w};
    AddProperty(id, words, 1, 4, 1);
}

void ShaderPropertyBlock::AddTexture(std::int32_t id, int textureDimension, std::int32_t textureID)
{
    // The integer id is stored bit for bit in one word. Its shape equals that of a single float,
    // so the shape check cannot tell the two apart; only the dimension marks a texture.
    AddProperty(id, &textureID, 1, 1, 1);
    // The append above has made the descriptor array owned, so this write cannot reach a borrowed
    // view.
    m_Descs.back().textureDimension = static_cast<std::uint8_t>(textureDimension);
}

// The result may point into a borrowed view, so callers must not write through it unless they have
// taken ownership first, as SetTexture does. It is invalid once the array grows.
ShaderPropertyBlockDesc* ShaderPropertyBlock::FindDesc(std::int32_t id)
{
    for (ShaderPropertyBlockDesc& desc : m_Descs)
    {
        if (desc.id == id)
            return &desc;
    }
    return nullptr;
}

bool ShaderPropertyBlock::CheckShape(const ShaderPropertyBlockDesc& desc, int rows, int columns, int count)
{
    if (desc.rows == rows && desc.columns == columns && desc.count == count)
        return true;
    ReportLogMessage(kShapeMismatch, 0, __FILE__, __LINE__, kLogModeError, 0);
    return false;
}

void ShaderPropertyBlock::SetFloat(std::int32_t id, float value)
{
    SetFloatComponent(id, 1, 0, value);
}

void ShaderPropertyBlock::SetFloatComponent(std::int32_t id, int columns, int component, float value)
{
    // A component outside the entry's columns would land in the next entry's
    // words (or past the buffer): refused like any other shape mismatch.
    if (columns < 1 || columns > kMaxColumns || component < 0 || component >= columns)
    {
        ReportLogMessage(kShapeMismatch, 0, __FILE__, __LINE__, kLogModeError, 0);
        return;
    }
    if (ShaderPropertyBlockDesc* desc = FindDesc(id))
    {
        // With valueIndex 5 and component 2, word 7 is replaced and its neighbours stay as they
        // are.
        if (CheckShape(*desc, 1, columns, 1))
            m_Values[static_cast<std::size_t>(desc->valueIndex + component)] = FloatWord(value);
        return;
    }
    // Components not yet given start at 0: setting component 2 of 4 to 0.5 appends (0, 0, 0.5, 0),
    // and later calls fill in the rest.
    float words[kMaxColumns] = {};
    words[component] = value;
    AddProperty(id, words, 1, columns, 1);
}

void ShaderPropertyBlock::SetFloatGamma(std::int32_t id, int columns, int component, float value)
{
    // Converts whichever component is passed, a fourth one included, whereas GetColor converts
    // back only the first three. An alpha that must read back unchanged belongs in
    // SetFloatComponent.
    if (ShaderServices::GetActiveColorSpace() == kActiveColorSpaceLinear)
        value = GammaToLinearSpace(value);
    SetFloatComponent(id, columns, component, value);
}

void ShaderPropertyBlock::SetVector(std::int32_t id, const Vector4f& value)
{
    if (ShaderPropertyBlockDesc* desc = FindDesc(id))
    {
        if (!CheckShape(*desc, 1, 4, 1))
            return;
        const float words[4] = {value.x, value.y, value.z, value.w};
        std::memcpy(m_Values.data() + desc->valueIndex, words, sizeof(words));
        return;
    }
    AddVector(id, value);
}

void ShaderPropertyBlock::SetTexture(std::int32_t id, int textureDimension, std::int32_t textureID)
{
    // The dimension lives in the descriptor: never write into a borrowed view.
    if (!m_Descs.owns_data())
        m_Descs.reserve(m_Descs.size() + 1);
    // The search has to follow the reserve above, which may move the descriptors and would leave
    // an earlier pointer dangling.
    if (ShaderPropertyBlockDesc* desc = FindDesc(id))
    {
        if (!CheckShape(*desc, 1, 1, 1))
            return;
        std::memcpy(m_Values.data() + desc->valueIndex, &textureID, sizeof(textureID));
        desc->textureDimension = static_cast<std::uint8_t>(textureDimension);
        return;
    }
    AddTexture(id, textureDimension, textureID);
}

// An entry with the right id but another shape is skipped and the search goes on, while the
// setters stop at the first entry with the id. The pointer is valid until the value buffer changes
// size. For a texture entry the word holds integer bits, not a float.
const float* ShaderPropertyBlock::Find(std::int32_t id, int rows, int columns) const
{
    for (const ShaderPropertyBlockDesc& desc : m_Descs)
    {
        if (desc.id == id && desc.columns == columns && desc.rows == rows)
            return reinterpret_cast<const float*>(m_Values.data() + desc.valueIndex);
    }
    return nullptr;
}

// The output colour is left untouched when no 1x4 entry exists.
bool ShaderPropertyBlock::GetColor(std::int32_t id, ColorRGBAf& color) const
{
    const float* words = Find(id, 1, 4);
    if (words == nullptr)
        return false;
    color = ColorRGBAf(words[0], words[1], words[2], words[3]);
    if (ShaderServices::GetActiveColorSpace() == kActiveColorSpaceLinear)
    {
        color.r = LinearToGammaSpace(color.r);
        color.g = LinearToGammaSpace(color.g);
        color.b = LinearToGammaSpace(color.b);
    }
    return true;
}

std::uint32_t ShaderPropertyBlock::ComputeHash()
{
    // The hash covers bit patterns, so 0.0 and -0.0 give different results although they compare
    // equal.
    m_Hash = MurmurHash2(m_Values.data(), m_Values.size() * sizeof(std::uint32_t), kMurmurSeedValueArray);
    return m_Hash;
}

// Each descriptor's valueIndex must already fit the given values, since nothing is checked here.
// The hash keeps its previous value until ComputeHash runs.
void ShaderPropertyBlock::InitFromArrays(const ShaderPropertyBlockDesc* descs, int descCount,
                                         const std::uint32_t* values, int valueCount)
{
    // The view is never written: appending copies it into owned memory first,
    // SetTexture does so before touching a descriptor, and every other write
    // goes to the values, which are always owned.
    ShaderPropertyBlockDesc* view = const_cast<ShaderPropertyBlockDesc*>(descs);
    m_Descs.assign_external(view, view + descCount);
    m_Values.assign(values, values + valueCount);
}

void ShaderPropertyBlock::Clear()
{
    // A borrowed view is let go rather than emptied for reuse, so the block stops referring to the
    // caller's array.
    if (m_Descs.owns_data())
        m_Descs.clear();
    else
        m_Descs.clear_dealloc();
    m_Values.clear();
    m_Hash = kEmptyPropertyBlockHash;
}
